// A table's page: its rows (edited in place, ordered on the server by a
// header click), columns, references, storage and CREATE script, with the
// commands that generate a data-access or a form-services package and the
// truncate command. Tabs load when first shown for the table.
#pragma once

#include "explorer/PropertyPage.h"

class QAction;
class QLabel;
class QTabWidget;
class QToolBar;
class QTreeWidget;

namespace qm {

class TSynMemo;
class TfraData;

namespace oda {
class TSmartQuery;
class TOraDataSource;
}  // namespace oda

namespace explorer {

class TfraTableProperties : public TPropertyPage {
  Q_OBJECT
public:
  explicit TfraTableProperties(QWidget* owner);
  ~TfraTableProperties() override;

  PageClass pageClass() const override { return PageClass::Table; }
  QMenu* pomeActions() const override { return pomeActions_; }

  // Marks every tab stale and loads the active one.
  void ShowTable(const QString& name) override;
  // 0 data, 1 columns, 2 references, 3 storage, 4 script.
  void LoadCurrentTab();

  // The statements the page sends for a table (its owner's when it is
  // reached through a synonym).
  static QString DataSql(const QString& table, const QString& owner, bool useOwner);
  static QString OrderSql(const QString& table, const QString& owner, bool useOwner, const QString& column,
                          bool descending);
  static QString TruncateSql(const QString& table, const QString& owner);

  // The comment, type and nullable flag of a column from the columns tab:
  // "comment\nType : type\nNull : Y"; empty for a column it does not list.
  QString ColumnHint(const QString& fieldName) const;

  // Handlers.
  void dbgrDataColumnClick(int column);
  void OrderAscExecute() { order(false); }
  void OrderDescExecute() { order(true); }
  void GenBasicPackageExecute() { generatePackage(true); }
  void GenFormPackageExecute() { generatePackage(false); }
  void actTruncateExecute();
  void liviColumnClick(QTreeWidget* list, int column);

  QString TableName;
  // The option CommentColumns, read at each show: load the columns with
  // the data and give the grid its column hints.
  bool ShowColumnInfo = false;
  int SortColumnIndex = -1;
  bool SortDescending = false;
  QString OrderColumn;

  QToolBar* tobaTable;
  QTabWidget* pacoTable;
  QWidget* tashData;
  TfraData* fraTableData;
  QWidget* tashColumnsTable;
  QLabel* labTable;
  QTreeWidget* liviColumnsTable;
  QWidget* tashReferencesTable;
  QTreeWidget* trviUseTable;
  QTreeWidget* trviUseByTable;
  QWidget* tashStorage;
  QTreeWidget* liviStorage;
  QWidget* tashScript;
  TSynMemo* ediScript;
  oda::TSmartQuery* smquData;
  oda::TOraDataSource* dasoExplorerData;

  QAction* OrderAsc;
  QAction* OrderDesc;
  QAction* GenBasicPackage;
  QAction* GenFormPackage;
  QAction* Data;
  QAction* Columns;
  QAction* References;
  QAction* actStorage;
  QAction* actScript;
  QAction* actTruncate;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void loadData();
  void loadColumns();
  void loadReferences();
  void loadStorage();
  void loadScript();
  void order(bool descending);
  void generatePackage(bool dataAccess);
  void showTab(QAction* action);
  void updateRecordLabel();
  bool gridHint(QEvent* event);

  QMenu* pomeActions_;
};

}  // namespace explorer
}  // namespace qm
