// The debugger's small windows: the list of server breakpoints, the
// add-breakpoint dialog, the watch dialog and the evaluate/modify dialog.
#pragma once

#include <QAbstractListModel>
#include <QDialog>
#include <QStyledItemDelegate>

class QLineEdit;
class QListView;
class QPlainTextEdit;
class QPushButton;
class QToolBar;
class QAction;

namespace qm::debugger {

class TDebugRunControl;

namespace BreakpointList {

// One row per accepted breakpoint.
class TBreakpointListModel : public QAbstractListModel {
  Q_OBJECT
public:
  explicit TBreakpointListModel(TDebugRunControl& debugger, QObject* parent = nullptr);
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  // The row count follows the debugger's list again.
  void Renew();

private:
  TDebugRunControl& debugger_;
  int rows_ = 0;
};

// Rows 18 pixels high, the text 2 pixels in from the cell's corner.
class TBreakpointRowDelegate : public QStyledItemDelegate {
  Q_OBJECT
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class TBreakpointList : public QDialog {
  Q_OBJECT
public:
  explicit TBreakpointList(TDebugRunControl& debugger, QWidget* parent = nullptr);

  QListView* List() const { return list_; }
  QAction* actAdd() const { return add_; }
  QAction* actDelete() const { return delete_; }
  QAction* actDeleteAll() const { return deleteAll_; }
  QAction* actClose() const { return close_; }
  QToolBar* ToolBar() const { return toolBar_; }

  void AddBreakpoint();
  void DeleteBreakpoint();

private:
  TDebugRunControl& debugger_;
  TBreakpointListModel* model_;
  QListView* list_;
  QToolBar* toolBar_;
  QAction *add_, *delete_, *deleteAll_, *close_;
};

}  // namespace BreakpointList

// "Add Breakpoint".
class TBreakpointProp : public QDialog {
  Q_OBJECT
public:
  explicit TBreakpointProp(TDebugRunControl& debugger, QWidget* parent = nullptr);
  QLineEdit* edOwner;
  QLineEdit* edName;
  QLineEdit* edLineNo;
  QLineEdit* ediNameSpace;
  QPushButton* btnOk;
  QPushButton* btnCancel;
  // "Ok": sets the breakpoint unless it is already set; false keeps the dialog open.
  bool Apply();

private:
  TDebugRunControl& debugger_;
};

// "Watch Properties": Index -1 adds a watch, otherwise edits that one.
class TWatchProp : public QDialog {
  Q_OBJECT
public:
  TWatchProp(TDebugRunControl& debugger, int index, const QString& text = QString(),
             QWidget* parent = nullptr);
  QLineEdit* edExpresion;
  QPushButton* btnOk;
  QPushButton* btnCancel;
  int Index() const { return index_; }
  void Apply();

private:
  TDebugRunControl& debugger_;
  int index_;
};

// "Evalute/Modify".
class TEvaluteForm : public QDialog {
  Q_OBJECT
public:
  TEvaluteForm(TDebugRunControl& debugger, const QString& expression = QString(), QWidget* parent = nullptr);
  QLineEdit* edExpresion;
  QPlainTextEdit* meResult;
  QLineEdit* edNewValue;
  QPushButton* btnEvalute;
  QPushButton* btnModify;
  QPushButton* btnClose;
  void Evalute();
  void Modify();

private:
  TDebugRunControl& debugger_;
};

}  // namespace qm::debugger
