/*
 * A window over a named-statement library file: a list of names with its description on the left,
 * a result grid and the statement text on the right. The store_ member reads and writes the
 * library. Picking a name, by mouse or arrow key, reads that entry's "\Desc" and "\Source"
 * sections into the panes and runs the source on the main session through runSource. The checkable
 * Edit action is the edit mode: checking it unlocks the panes, and unchecking it saves them back.
 * panesChanged_ marks unsaved text for the close prompt, and unreadable_ locks every change when
 * the library cannot be read.
 */
#include "editors/frmUserSQLs.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>
#include <functional>
#include <utility>

#include "dataviews/FrameData.h"
#include "dictionary/DictQuery.h"
#include "dictionary/MainWindowAccess.h"
#include "platform/dialogs/DialogService.h"
#include "platform/grid/DataGrid.h"
#include "platform/oda/Oda.h"
#include "platform/syn/SynEdit.h"
#include "services/EditorSettings.h"
#include "services/frmThread.h"

namespace qm {

namespace {

// Tells of each mouse press on the watched widget, before the widget sees it.
class PressWatch : public QObject {
public:
  using QObject::QObject;
  // Left unset, presses pass unreported; it receives the press position in the viewport's
  // coordinates.
  std::function<void(const QPoint&)> onPress;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonPress && onPress)
      onPress(static_cast<QMouseEvent*>(event)->position().toPoint());
    // The filter only watches: the base answer lets the press go on to the list as usual.
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

TforUserSQLs::TforUserSQLs(const QString& path, QWidget* parent)
    : QWidget(parent), store_(path.isEmpty() ? UserSqlsPath() : path) {
  setObjectName(QStringLiteral("forUserSQLs"));
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("User SQLs"));
  dict::IMainServices* main = dict::MainServices();

  actAdd = new QAction(QIcon(QStringLiteral(":/icons/new.svg")), QStringLiteral("Add ..."), this);
  actAdd->setToolTip(QStringLiteral("Add User SQL"));
  actDelete = new QAction(QIcon(QStringLiteral(":/icons/drop.svg")), QStringLiteral("Delete ..."), this);
  actDelete->setToolTip(QStringLiteral("Delete User SQL"));
  actEdit = new QAction(QIcon(QStringLiteral(":/icons/edit.svg")), QStringLiteral("Edit ..."), this);
  actEdit->setToolTip(QStringLiteral("Edit User SQL"));
  // The check state is the edit mode; a click flips it before triggered reaches EditClick.
  actEdit->setCheckable(true);
  connect(actAdd, &QAction::triggered, this, &TforUserSQLs::AddUserSQLClick);
  connect(actDelete, &QAction::triggered, this, &TforUserSQLs::DeleteClick);
  connect(actEdit, &QAction::triggered, this, &TforUserSQLs::EditClick);

  auto* left = new QSplitter(Qt::Vertical);
  auto* listPane = new QWidget;
  tobaUserSQL = new QToolBar(listPane);
  tobaUserSQL->setIconSize(QSize(16, 16));
  tobaUserSQL->addActions({actAdd, actDelete, actEdit});
  liboSQLs = new QListWidget(listPane);
  liboSQLs->setObjectName(QStringLiteral("liboSQLs"));
  pomeUserSQL = new QMenu(this);
  pomeUserSQL->addActions({actAdd, actDelete, actEdit});
  liboSQLs->setContextMenuPolicy(Qt::CustomContextMenu);
  // For a scroll area the position comes in viewport coordinates, so it is mapped from the
  // viewport.
  connect(liboSQLs, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { pomeUserSQL->exec(liboSQLs->viewport()->mapToGlobal(at)); });
  // Every new pick, by mouse or keyboard, loads and runs the entry; code that moves the current
  // row itself blocks the list's signals so nothing runs.
  connect(liboSQLs, &QListWidget::currentRowChanged, this, [this] { liboSQLsClick(); });
  // A click on the entry already picked runs it again (a new pick already ran).
  auto* presses = new PressWatch(liboSQLs);
  // The press is seen before the list moves its current item, so the comparison still sees the old
  // pick. Clicking row 5 while row 2 is current gives false, and currentRowChanged runs it;
  // clicking row 2 again gives true, and itemClicked runs it again.
  presses->onPress = [this](const QPoint& at) {
    QListWidgetItem* item = liboSQLs->itemAt(at);
    pressedOnCurrent_ = item && item == liboSQLs->currentItem();
  };
  // Mouse events go to the viewport, not the list widget itself.
  liboSQLs->viewport()->installEventFilter(presses);
  connect(liboSQLs, &QListWidget::itemClicked, this, [this] {
    // The flag is cleared on each click, so a stale true cannot rerun a later pick.
    if (std::exchange(pressedOnCurrent_, false)) liboSQLsClick();
  });
  auto* listLayout = new QVBoxLayout(listPane);
  listLayout->setContentsMargins(0, 0, 0, 0);
  listLayout->setSpacing(0);
  listLayout->addWidget(tobaUserSQL);
  listLayout->addWidget(liboSQLs);
  memDescription = new QPlainTextEdit;
  memDescription->setObjectName(QStringLiteral("memDescription"));
  memDescription->setReadOnly(true);
  left->addWidget(listPane);
  left->addWidget(memDescription);
  left->setSizes({300, 161});

  auto* right = new QSplitter(Qt::Vertical);
  fraData = new TfraData;
  fraData->setObjectName(QStringLiteral("fraData"));
  fraData->dbgrData->setShowGroupPanel(false);
  ediSource = new TSynMemo;
  ediSource->setObjectName(QStringLiteral("ediSource"));
  ediSource->SetEditorFont(DefaultEditorFont());
  ediSource->SetOptions(SynOpt::AutoIndent | SynOpt::DragDropEditing | SynOpt::DropFiles |
                        SynOpt::ScrollPastEol | SynOpt::ShowScrollHint | SynOpt::SmartTabs |
                        SynOpt::TrimTrailingSpaces);
  // The highlighter is set only when main services exist and offer one.
  if (TSynSQLSyn* highlighter = main ? main->SqlHighlighter() : nullptr)
    ediSource->SetHighlighter(highlighter);
  ApplyEditorSettings(ediSource);
  // Source stays read-only until edit mode unlocks it.
  ediSource->SetReadOnly(true);
  right->addWidget(fraData);
  right->addWidget(ediSource);
  right->setSizes({400, 150});

  auto* split = new QSplitter(Qt::Horizontal, this);
  split->addWidget(left);
  split->addWidget(right);
  split->setSizes({201, 600});
  // The right pane takes any growth of the window.
  split->setStretchFactor(1, 1);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(split);

  smquSQLs = new oda::TSmartQuery(this);
  smquSQLs->setObjectName(QStringLiteral("smquSQLs"));
  if (main) smquSQLs->setSession(main->MainSession());
  smquSQLs->setCheckMode(oda::cmNone);
  smquSQLs->setLockMode(oda::lmLockImmediate);
  ordaData = new oda::TOraDataSource(this);
  ordaData->setDataSet(smquSQLs);
  fraData->setDataSource(ordaData);

  // These also fire on text the code loads itself, so liboSQLsClick clears the flag after loading.
  connect(memDescription, &QPlainTextEdit::textChanged, this, [this] { panesChanged_ = true; });
  connect(ediSource, &QsciScintilla::textChanged, this, [this] { panesChanged_ = true; });
  resize(800, 500);
  // Runs after every widget exists, since it fills the list and sets the actions' states.
  FormCreate();
}

TforUserSQLs::~TforUserSQLs() = default;

bool TforUserSQLs::EditMode() const { return actEdit->isChecked(); }

void TforUserSQLs::loadError(const QString& error) {
  MessageDlg(QStringLiteral("Can't load file \"") + store_.Path() + QStringLiteral("\".\n") + error +
                 QStringLiteral("\nError loading User SQLs"),
             MsgDlgType::Error, mbOK);
}

void TforUserSQLs::FormCreate() {
  QStringList names;
  QString error;
  // A failed read marks the library unreadable, and actAddUpdate then disables Add, Delete and
  // Edit.
  unreadable_ = !store_.Names(names, error);
  if (unreadable_) loadError(error);
  // Filling the list fires no currentRowChanged, so opening the window runs no entry.
  const QSignalBlocker block(liboSQLs);
  liboSQLs->addItems(names);
  actAddUpdate();
}

QString TforUserSQLs::selectedName() const {
  const QListWidgetItem* item = liboSQLs->currentItem();
  return item ? item->text() : QString();
}

// In edit mode Add, Delete and the list are off, so the pick cannot change under unsaved text;
// Edit stays on so edit mode can be left.
void TforUserSQLs::actAddUpdate() {
  actAdd->setEnabled(!EditMode() && !unreadable_);
  actDelete->setEnabled(!EditMode() && !unreadable_);
  actEdit->setEnabled(!unreadable_);
  liboSQLs->setEnabled(!EditMode());
}

void TforUserSQLs::liboSQLsClick() {
  const QString name = selectedName();
  if (name.isEmpty()) return;
  std::optional<QString> description, source;
  QString error;
  // Both sections are read before any pane changes, so a read failure leaves the panes as they
  // were.
  if (!store_.Section(name + QStringLiteral("\\Desc"), description, error) ||
      !store_.Section(name + QStringLiteral("\\Source"), source, error)) {
    loadError(error);
    return;
  }
  // The description is cleared first, so an entry with no description shows an empty pane.
  memDescription->clear();
  if (description) memDescription->setPlainText(*description);
  if (source) ediSource->SetText(*source);
  // Cleared after the loads, whose own text changes set it.
  panesChanged_ = false;
  runSource();
}

void TforUserSQLs::runSource() {
  try {
    // The last result is closed first; blank source then stops with nothing run.
    smquSQLs->Close();
    smquSQLs->setSQL(ediSource->Text());
    if (ediSource->Text().trimmed().isEmpty()) return;
    // Prepare lets IsQuery classify the statement before anything executes.
    smquSQLs->Prepare();
    // Arrowing through the list must not change data: only a query runs
    // at once (DDL would even commit the session's pending work).
    if (!smquSQLs->IsQuery() &&
        MessageDlg(
            QStringLiteral("\"") + selectedName() +
                QStringLiteral("\" is not a query: it may change data or commit pending work. Run it?"),
            MsgDlgType::Confirmation, mbYesNo) != mrYes)
      return;
    fraData->ClearDataView();
    // On the runner's worker: a runaway statement can be cancelled.
    oda::TSmartQuery* q = smquSQLs;
    // The work and the cancel capture only the query; a cancel calls Break on it.
    ExecuteInThread(
        q->Session(), ExecutingLabel(*q), [q] { q->Execute(); }, [q] { q->Break(); }, q);
    // The grid is rebuilt only when the run left a result set open.
    if (smquSQLs->Active()) fraData->BuildDataView();
  } catch (const std::exception& e) {
    // An error from any step is shown here and goes no further.
    MessageDlg(dict::errorText(e), MsgDlgType::Error, mbOK);
  }
}

void TforUserSQLs::AddUserSQLClick() {
  QString name;
  // Cancel or an empty name adds nothing.
  if (!InputQuery(QStringLiteral("New User SQL"), QStringLiteral("Name :"), name) || name.isEmpty()) return;
  QStringList names;
  for (int i = 0; i < liboSQLs->count(); ++i) names << liboSQLs->item(i)->text();
  // CheckName checks the new name against the list's names and answers empty when it is
  // acceptable, otherwise the reason.
  if (const QString why = TUserSqlStore::CheckName(name, names); !why.isEmpty()) {
    MessageDlg(why, MsgDlgType::Error, mbOK);
    return;
  }
  QString error;
  // The store is written first, so a failed write leaves the list unchanged.
  if (!store_.Add(name, error)) {
    loadError(error);
    return;
  }
  // In sorted place; the new entry starts with empty panes for the user.
  int row = 0;
  while (row < liboSQLs->count() && liboSQLs->item(row)->text().compare(name, Qt::CaseInsensitive) < 0) ++row;
  {
    // Blocked so selecting the new, still empty entry runs nothing.
    const QSignalBlocker block(liboSQLs);
    liboSQLs->insertItem(row, name);
    liboSQLs->setCurrentRow(row);
  }
  memDescription->clear();
  ediSource->SetText(QString());
  smquSQLs->Close();
  // setChecked does not emit triggered, so EditClick is called here to apply edit mode.
  actEdit->setChecked(true);
  EditClick();
}

bool TforUserSQLs::saveEntry() {
  QString error;
  // The panes are saved under the current name; only a successful save clears the unsaved mark.
  if (store_.Save(selectedName(), memDescription->toPlainText(), ediSource->Text(), error)) {
    panesChanged_ = false;
    return true;
  }
  MessageDlg(QStringLiteral("Cannot save \"") + store_.Path() + QStringLiteral("\".\n") + error,
             MsgDlgType::Error, mbOK);
  return false;
}

void TforUserSQLs::EditClick() {
  // The action has flipped its check mark already.
  if (!EditMode() && !selectedName().isEmpty() && !saveEntry()) {
    actEdit->setChecked(true);  // keep the typed text on screen
  }
  // With no entry picked, edit mode cannot stay on.
  if (selectedName().isEmpty()) actEdit->setChecked(false);
  ediSource->SetReadOnly(!EditMode());
  memDescription->setReadOnly(!EditMode());
  actAddUpdate();
}

void TforUserSQLs::DeleteClick() {
  const QString name = selectedName();
  if (name.isEmpty()) return;
  if (MessageDlg(QStringLiteral("Delete ") + name + QStringLiteral("?"), MsgDlgType::Confirmation, mbYesNo) !=
      mrYes)
    return;
  QString error;
  // The store entry goes first; a failed removal keeps the list and panes as they are.
  if (!store_.Remove(name, error)) {
    loadError(error);
    return;
  }
  // Nothing of the deleted entry stays on screen.
  memDescription->clear();
  ediSource->SetText(QString());
  panesChanged_ = false;
  smquSQLs->Close();
  smquSQLs->setSQL(QString());
  fraData->ClearDataView();
  // Blocked so removing the current item and clearing the pick run nothing.
  const QSignalBlocker block(liboSQLs);
  delete liboSQLs->takeItem(liboSQLs->currentRow());
  liboSQLs->setCurrentRow(-1);
}

void TforUserSQLs::closeEvent(QCloseEvent* event) {
  // Asks only when unsaved text exists in edit mode for a picked entry; a failed save or Cancel
  // keeps the window open.
  if (EditMode() && panesChanged_ && !selectedName().isEmpty()) {
    switch (MessageDlg(QStringLiteral("Save changes to ") + selectedName() + QStringLiteral("?"),
                       MsgDlgType::Confirmation, mbYesNoCancel)) {
      case mrYes:
        if (!saveEntry()) return event->ignore();
        break;
      case mrNo: break;
      default: return event->ignore();
    }
  }
  // The result set is closed before the window goes; WA_DeleteOnClose deletes it after the accept.
  smquSQLs->Close();
  event->accept();
}

}  // namespace qm
