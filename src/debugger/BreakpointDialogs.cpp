/*
 * Dialogs that act on a TDebugRunControl. They include a breakpoint list with add and delete, a
 * form for adding a breakpoint by owner, name, namespace and line, a watch editor, and an
 * evaluate/modify window. Each dialog calls the debugger directly and wraps the calls in reported,
 * so an error appears in the error box and does not escape a slot. The list model keeps its own
 * row count, so whoever changes the breakpoints must call Renew afterwards.
 */
#include "debugger/BreakpointDialogs.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QToolBar>
#include <QVBoxLayout>

#include "debugger/DebugRunControl.h"
#include "platform/dialogs/DialogService.h"
#include "platform/oda/OdaTypes.h"

namespace qm::debugger {

namespace {

// Runs `fn`; an error goes to the error box and answers false.
template <class F>
bool reported(F&& fn) {
  try {
    fn();
    return true;
  } catch (const oda::EDatabaseError& e) {
    ShowError(e.Message());
  } catch (const std::exception& e) {
    ShowError(QString::fromUtf8(e.what()));
  }
  return false;
}

// Carries the message for the user. It is caught in TBreakpointProp::Apply, outside reported, so
// it never reaches the generic handler.
struct ConversionError : std::exception {
  explicit ConversionError(QString t) : text(std::move(t)) {}
  const char* what() const noexcept override { return "conversion"; }
  QString text;
};

int toInteger(const QString& text) {
  bool ok = false;
  // Surrounding blanks are allowed ("12 " gives 12). Empty or non-numeric text throws and quotes
  // the text as typed.
  int v = text.trimmed().toInt(&ok);
  if (!ok) throw ConversionError(QStringLiteral("'%1' is not a valid integer value").arg(text));
  return v;
}

void centre(QDialog& d) {
  d.setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
  // Needs the layout already set on the dialog. Fixing the size to the layout's hint is why the
  // frame gets no resize handle.
  d.layout()->setSizeConstraint(QLayout::SetFixedSize);
  if (QScreen* s = QGuiApplication::primaryScreen())
    d.move(s->availableGeometry().center() - d.rect().center());
}

// The form above an "Ok" (default) and "Cancel" row.
void okCancel(QDialog& d, QFormLayout* form, QPushButton*& ok, QPushButton*& cancel) {
  ok = new QPushButton(QStringLiteral("Ok"), &d);
  ok->setDefault(true);
  cancel = new QPushButton(QStringLiteral("Cancel"), &d);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  // Installs the dialog's layout, which centre needs afterwards.
  auto* layout = new QVBoxLayout(&d);
  layout->addLayout(form);
  layout->addLayout(buttons);
}

}  // namespace

// ---- the breakpoint list ----

namespace BreakpointList {

TBreakpointListModel::TBreakpointListModel(TDebugRunControl& debugger, QObject* parent)
    : QAbstractListModel(parent), debugger_(debugger) {
  // The count is cached; rowCount reports this value until Renew is called.
  rows_ = static_cast<int>(debugger_.Breakpoints().size());
}

// A flat list: only the invisible root has children.
int TBreakpointListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

QVariant TBreakpointListModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid()) return {};
  const auto& list = debugger_.Breakpoints();
  // Guards against the breakpoint list having shrunk before Renew was called.
  if (index.row() >= static_cast<int>(list.size())) return {};
  return BreakpointListText(*list[static_cast<std::size_t>(index.row())]);
}

void TBreakpointListModel::Renew() {
  beginResetModel();
  rows_ = static_cast<int>(debugger_.Breakpoints().size());
  endResetModel();
}

void TBreakpointRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
  QStyleOptionViewItem o = option;
  initStyleOption(&o, index);
  bool selected = option.state & QStyle::State_Selected;
  painter->save();
  if (selected) painter->fillRect(option.rect, option.palette.highlight());
  painter->setPen(selected ? option.palette.highlightedText().color() : option.palette.text().color());
  // The text is inset 2 pixels from the top-left. The selection fill and pen colours come from the
  // palette by hand, not from the style.
  painter->drawText(option.rect.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop, o.text);
  painter->restore();
}

QSize TBreakpointRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
  // Every row has the same fixed size, which matches setUniformItemSizes on the view.
  return QSize(400, 18);
}

TBreakpointList::TBreakpointList(TDebugRunControl& debugger, QWidget* parent)
    : QDialog(parent), debugger_(debugger) {
  setWindowTitle(QStringLiteral("Breakpoint List"));
  setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                 Qt::WindowCloseButtonHint);
  model_ = new TBreakpointListModel(debugger_, this);
  list_ = new QListView(this);
  list_->setObjectName(QStringLiteral("List"));
  list_->setModel(model_);
  list_->setItemDelegate(new TBreakpointRowDelegate(list_));
  list_->setUniformItemSizes(true);
  list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Actions added to the list appear as its context menu. WindowShortcut below lets Insert, Delete
  // and Escape work anywhere in the dialog.
  list_->setContextMenuPolicy(Qt::ActionsContextMenu);

  add_ = new QAction(QStringLiteral("Add Breakpoint"), this);
  add_->setShortcut(QKeySequence(Qt::Key_Insert));
  delete_ = new QAction(QStringLiteral("Delete Breakpoint"), this);
  delete_->setShortcut(QKeySequence(Qt::Key_Delete));
  deleteAll_ = new QAction(QStringLiteral("Delete All"), this);
  deleteAll_->setEnabled(false);
  close_ = new QAction(QStringLiteral("Close"), this);
  close_->setShortcut(QKeySequence(Qt::Key_Escape));
  for (QAction* a : {add_, delete_, deleteAll_, close_}) {
    a->setShortcutContext(Qt::WindowShortcut);
    list_->addAction(a);
  }
  connect(add_, &QAction::triggered, this, &TBreakpointList::AddBreakpoint);
  connect(delete_, &QAction::triggered, this, &TBreakpointList::DeleteBreakpoint);
  connect(close_, &QAction::triggered, this, &QDialog::reject);

  toolBar_ = new QToolBar(this);
  for (QAction* a : {add_, delete_, close_}) {
    a->setToolTip(a->text());
    toolBar_->addAction(a);
  }
  // The toolbar is hidden, so the actions are reached through the context menu and shortcuts.
  toolBar_->hide();

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(toolBar_);
  layout->addWidget(list_);
  resize(420, 260);
}

void TBreakpointList::AddBreakpoint() {
  TBreakpointProp dialog(debugger_, this);
  // The list is renewed only when a breakpoint was accepted.
  if (dialog.exec() != QDialog::Accepted) return;
  model_->Renew();
  list_->viewport()->update();
}

void TBreakpointList::DeleteBreakpoint() {
  int row = list_->currentIndex().isValid() ? list_->currentIndex().row() : -1;
  const auto& list = debugger_.Breakpoints();
  if (row < 0 || row >= static_cast<int>(list.size())) return;
  // Breakpoints are deleted by their number, not by row. The model is renewed even when the delete
  // was refused.
  int number = list[static_cast<std::size_t>(row)]->Number;
  reported([&] { debugger_.DeleteBreakpoint(number); });
  model_->Renew();
  list_->viewport()->update();
}

}  // namespace BreakpointList

// ---- add breakpoint ----

TBreakpointProp::TBreakpointProp(TDebugRunControl& debugger, QWidget* parent)
    : QDialog(parent), debugger_(debugger) {
  setWindowTitle(QStringLiteral("Add Breakpoint"));
  edOwner = new QLineEdit(this);
  edOwner->setMinimumWidth(200);
  edName = new QLineEdit(this);
  edLineNo = new QLineEdit(this);
  ediNameSpace = new QLineEdit(QStringLiteral("1"), this);
  const QString hint =
      QStringLiteral("1 - Package Specification, Function, trigger or Procedure\n2 - Package Body");
  ediNameSpace->setToolTip(hint);
  auto* nsLabel = new QLabel(QStringLiteral("Name Space"), this);
  nsLabel->setToolTip(hint);
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Proc Owner"), edOwner);
  form->addRow(QStringLiteral("Proc Name"), edName);
  form->addRow(QStringLiteral("Line Number"), edLineNo);
  form->addRow(nsLabel, ediNameSpace);
  okCancel(*this, form, btnOk, btnCancel);
  connect(btnOk, &QPushButton::clicked, this, [this] {
    if (Apply()) accept();
  });
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  edOwner->setText(debugger_.UnitOwner());
  edName->setText(debugger_.UnitName());
  // The line under the caret of the current view, or 0 when there is no view.
  edLineNo->setText(QString::number(debugger_.View() ? debugger_.View()->caretLine() : 0));
  centre(*this);
  edOwner->setFocus();
}

bool TBreakpointProp::Apply() {
  try {
    // An empty namespace means 1; anything else must parse as an integer.
    int ns = ediNameSpace->text().trimmed().isEmpty() ? 1 : toInteger(ediNameSpace->text());
    int line = toInteger(edLineNo->text());
    // A non-zero result means the breakpoint already exists; returning false keeps the dialog
    // open.
    if (debugger_.FindBreakpoint(edOwner->text(), edName->text(), ns, line) != 0) {
      ShowError(QStringLiteral("Breakpoint has already been set"));
      return false;
    }
    // accepted or refused, the dialog has done its part; a refusal says why,
    // as the refused glyph's tooltip does in the source pane
    return reported([&] {
      if (debugger_.SetBreakpoint(edOwner->text(), edName->text(), ns, line)) return;
      const auto& refused = debugger_.InvalidBreakpoints();
      // The most recent refusal is taken to be the last entry of InvalidBreakpoints.
      const QString why = refused.empty() ? QString() : BreakpointStatusText(refused.back()->Status);
      MessageDlg(QStringLiteral("The breakpoint was not set: %1").arg(why), MsgDlgType::Warning, mbOK);
    });
  } catch (const ConversionError& e) {
    // Bad number text shows its message and keeps the dialog open.
    ShowError(e.text);
    return false;
  }
}

// ---- watch ----

TWatchProp::TWatchProp(TDebugRunControl& debugger, int index, const QString& text, QWidget* parent)
    : QDialog(parent), debugger_(debugger), index_(index) {
  setWindowTitle(QStringLiteral("Watch Properties"));
  edExpresion = new QLineEdit(this);
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Variable"), edExpresion);
  okCancel(*this, form, btnOk, btnCancel);
  edExpresion->setMinimumWidth(260);
  // A non-negative index edits that watch, starting from its current text; otherwise the given
  // text starts a new one.
  edExpresion->setText(index_ >= 0 ? debugger_.GetWatch(index_) : text);
  connect(btnOk, &QPushButton::clicked, this, [this] {
    // The dialog closes whatever the debugger did with the watch.
    Apply();
    accept();
  });
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  centre(*this);
  edExpresion->setFocus();
}

void TWatchProp::Apply() {
  // A negative index means a new watch.
  if (index_ < 0)
    debugger_.AddWatch(edExpresion->text());
  else
    debugger_.EditWatch(index_, edExpresion->text());
}

// ---- evaluate / modify ----

TEvaluteForm::TEvaluteForm(TDebugRunControl& debugger, const QString& expression, QWidget* parent)
    : QDialog(parent), debugger_(debugger) {
  setWindowTitle(QStringLiteral("Evalute/Modify"));
  edExpresion = new QLineEdit(expression, this);
  meResult = new QPlainTextEdit(this);
  meResult->setReadOnly(true);
  meResult->setFixedHeight(90);
  edNewValue = new QLineEdit(this);
  auto* grid = new QVBoxLayout;
  grid->addWidget(new QLabel(QStringLiteral("Variable"), this));
  grid->addWidget(edExpresion);
  grid->addWidget(new QLabel(QStringLiteral("Result"), this));
  grid->addWidget(meResult);
  grid->addWidget(new QLabel(QStringLiteral("New value:"), this));
  grid->addWidget(edNewValue);
  btnEvalute = new QPushButton(QStringLiteral("Evalute"), this);
  btnEvalute->setDefault(true);
  btnModify = new QPushButton(QStringLiteral("Modify"), this);
  btnClose = new QPushButton(QStringLiteral("Close"), this);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnEvalute);
  buttons->addWidget(btnModify);
  buttons->addWidget(btnClose);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttons);
  edExpresion->setMinimumWidth(320);
  connect(btnEvalute, &QPushButton::clicked, this, &TEvaluteForm::Evalute);
  connect(btnModify, &QPushButton::clicked, this, &TEvaluteForm::Modify);
  connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
  centre(*this);
  edExpresion->setFocus();
}

void TEvaluteForm::Evalute() {
  reported([&] {
    meResult->setPlainText(debugger_.GetVariableValue(edExpresion->text()));
    // The result is copied into the new-value field as a starting point for Modify.
    edNewValue->setText(meResult->toPlainText());
  });
}

void TEvaluteForm::Modify() {
  reported([&] {
    QString error = debugger_.SetVariableValue(edExpresion->text(), edNewValue->text());
    // An empty string means the value was set, so it is read back to show what the debugger now
    // holds; otherwise the error text is shown.
    meResult->setPlainText(error.isEmpty() ? debugger_.GetVariableValue(edExpresion->text()) : error);
  });
}

}  // namespace qm::debugger
