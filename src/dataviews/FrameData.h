// The frame every result set shows in: a record navigator, the result grid
// on the page "Grid" and a record page "Data View" with one label and one
// edit box per field, built when the data set opens. It owns no data set:
// its owner binds a data source, calls ClearDataView before it (re)opens the
// data set and BuildDataView (and SetupGridColumns) once it is open.
#pragma once

#include <QFrame>
#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <QToolBar>
#include <QWidget>
#include <memory>
#include <vector>

#include "platform/grid/DataGrid.h"
#include "platform/oda/OraDataSet.h"

class QAction;
class QLabel;
class QMenu;
class QScrollArea;
class QTabWidget;

namespace qm::oda {
class TOraRowSource;
}

namespace qm {

// The pure arithmetic of the record page, testable without widgets.
struct DataViewField {
  QString name;
  oda::TFieldType type = oda::ftUnknown;
  int size = 0;  // characters of a string field
};

struct DataViewSlot {
  int labelTop = 0;
  int editLeft = 0;
  int editTop = 0;
  int editWidth = 0;
  int maxLength = 0;
};

struct DataViewLayout {
  int labelWidth = 10;              // w: the left of every edit box
  std::vector<DataViewSlot> items;  // one per laid-out field (ROWID skipped)
  int panelHeight = 25;             // the last y + 15
};

// Lays out the labels and edit boxes: labelWidths[i] is the text width of
// field i's label, fontHeight the edit font's height in pixels (a negative
// value, as point-sized fonts report it, counts by its magnitude).
DataViewLayout layoutDataView(const std::vector<DataViewField>& fields, const std::vector<int>& labelWidths,
                              int fontHeight, int panelWidth);
// The most characters an edit box of the field takes: a string's size.
int dataViewMaxLength(const DataViewField& field);

// Where a data set's current record stands, for a record counter: its
// number and the count ("?" while rows remain to fetch); in a filtered grid
// both count the rows the grid shows. `none` when there is no record.
struct RecordPosition {
  bool none = true;
  bool allFetched = false;
  QString number;
  QString count;
};
RecordPosition CurrentRecordPosition(const oda::TOraDataSet& ds, const grid::DataGrid* grid);

// Which summary kinds the footer menu offers for a field type.
bool summaryItemEnabled(oda::TFieldType type, grid::SummaryKind kind);

// The record navigator: First, Prior, Next, Last, Insert, Delete, Edit,
// Post, Cancel, Refresh, enabled by the data set's state. Refresh runs the
// statement once more on the query runner's worker (Cancel stops it).
class TDBNavigator : public QToolBar {
  Q_OBJECT

public:
  enum Button { nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh };

  explicit TDBNavigator(QWidget* parent = nullptr);
  void setDataSource(oda::TOraDataSource* source);
  oda::TOraDataSource* DataSource() const { return source_; }
  QAction* button(Button b) const { return buttons_[b]; }
  // Runs a button's action (Delete asks first); data errors go to the
  // dialog service.
  void BtnClick(Button b);
  void updateButtons();

signals:
  // Before a button acts: edit boxes write their pending text.
  void beforeAction(qm::TDBNavigator::Button button);
  // A button's action failed; its error has been shown.
  void actionFailed(qm::TDBNavigator::Button button);

private:
  QPointer<oda::TOraDataSource> source_;
  QMetaObject::Connection c1_, c2_;
  QAction* buttons_[10] = {};
};

// A data-aware edit box: shows a field of the data set's current record and
// writes what is typed back to the record (the data set goes into edit).
class TDBEdit : public QLineEdit {
  Q_OBJECT

public:
  TDBEdit(oda::TOraDataSource* source, const QString& fieldName, QWidget* parent = nullptr);
  QString DataField() const { return fieldName_; }
  oda::TOraDataSource* DataSource() const { return source_; }
  // Writes a pending change to the record; false when the value was refused.
  bool UpdateRecord();
  void refresh();

signals:
  void entered(qm::TDBEdit* edit);

protected:
  void focusInEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  QPointer<oda::TOraDataSource> source_;
  QString fieldName_;
  bool modified_ = false;
  bool updating_ = false;
};

class TfraData : public QFrame {
  Q_OBJECT

public:
  explicit TfraData(QWidget* parent = nullptr);
  ~TfraData() override;

  // The owner binds the frame once; not owned.
  void setDataSource(oda::TOraDataSource* source);
  oda::TOraDataSource* DataSource() const { return source_; }
  // The grid's row source over the bound data set.
  oda::TOraRowSource* RowSource() const { return rowSource_.get(); }

  void ClearDataView();
  void BuildDataView();
  void SetupGridColumns(const QString& keyField);
  // Puts a column of another kind in the place of column `column`, with the
  // same visibility, field, caption and width; answers its index.
  int ReplaceGridColumn(grid::ColumnKind kind, int column);

  // The record page's edit boxes, in field order.
  const std::vector<TDBEdit*>& dataViewEdits() const { return edits_; }
  void ScrollEditIntoView(TDBEdit* edit);

  // The grid's right button release (`gridPos` in the grid's coordinates).
  void dbgrDataMouseUp(const grid::GridHit& hit, const QPoint& gridPos, const QPoint& globalPos,
                       Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
  // Prepares pomeSummary for a footer click without showing it; false when
  // no menu applies (the click went elsewhere or found no column).
  bool prepareSummaryMenu(const grid::GridHit& hit);
  void FindColumnSummary();
  void miNoneClick(QAction* sender);

  // The summary state of the last footer click: a column index valid for the
  // grid generation it was taken in.
  int summaryColumn() const;
  grid::SummaryKind SummaryKind() const { return summaryKind_; }
  bool summaryOnGroup() const { return summaryGroup_; }

  // Components, by their names.
  QWidget* paNav = nullptr;
  TDBNavigator* navData = nullptr;
  QLabel* labRecord = nullptr;
  QTabWidget* pacoData = nullptr;
  QWidget* tashGrid = nullptr;
  QFrame* paBrowser = nullptr;
  grid::DataGrid* dbgrData = nullptr;
  QWidget* tashColumns = nullptr;
  QScrollArea* pascData = nullptr;
  QWidget* paData = nullptr;
  QMenu* pomeSummary = nullptr;
  QAction* miSum = nullptr;
  QAction* miMin = nullptr;
  QAction* miMax = nullptr;
  QAction* miCount = nullptr;
  QAction* miAverage = nullptr;
  QAction* N1 = nullptr;
  QAction* miNone = nullptr;

  bool WantsReturns = false;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void quickType(TDBNavigator::Button button);
  void syncGridToDataSet();
  void syncDataSetToGrid(int sourceRow);
  bool flushEdits();

  QPointer<oda::TOraDataSource> source_;
  std::unique_ptr<oda::TOraRowSource> rowSource_;
  QMetaObject::Connection dsConn_[4];
  std::vector<QLabel*> labels_;
  std::vector<TDBEdit*> edits_;
  int summaryColumn_ = -1;
  quint64 summaryGeneration_ = 0;
  grid::SummaryKind summaryKind_ = grid::cstNone;
  bool summaryGroup_ = false;
  bool syncing_ = false;
};

}  // namespace qm
