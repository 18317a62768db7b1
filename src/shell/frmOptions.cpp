/*
 * Shows a fixed-size dialog with two tabs of database and other options. The constructor builds
 * and lays out the widgets, connects the buttons, loads the stored values through FormCreate, then
 * sizes the dialog and centres it on the primary screen. OK first checks the DBMS output buffer
 * size and, only if it passes, writes every control back. Cancel rejects without writing anything.
 * The external editor field is read-only and changes only through the "..." button, which takes an
 * existing executable file.
 */
#include "shell/frmOptions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>

#include "platform/dialogs/DialogService.h"
#include "resources/Texts.h"
#include "services/frmThread.h"
#include "services/uniRegistry.h"

namespace qm {

namespace {
// The same bounds check the typed size and are passed when the stored size is read.
constexpr int kMinBuffer = kDbmsOutputBufferMin;
constexpr int kMaxBuffer = kDbmsOutputBufferMax;

// The caption is UTF-8, and "&" in it marks the mnemonic. The object name is Latin-1.
QCheckBox* check(const char* caption, const char* name, QWidget* parent) {
  auto* box = new QCheckBox(QString::fromUtf8(caption), parent);
  box->setObjectName(QString::fromLatin1(name));
  return box;
}
}  // namespace

// Leading and trailing spaces are ignored. Text that is not a number, or that lies outside the
// bounds, fails and leaves size as it was: "abc" returns false, and size keeps its old value.
bool TforOptions::ValidBufferSize(const QString& text, int& size) {
  bool ok = false;
  const int n = text.trimmed().toInt(&ok);
  if (!ok || n < kMinBuffer || n > kMaxBuffer) return false;
  size = n;
  return true;
}

TforOptions::TforOptions(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("forOptions"));
  setWindowTitle(QStringLiteral("Options ..."));
  // The fixed-size hint, together with the SetFixedSize constraint set further down, keeps the
  // dialog from being resized.
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);

  pcOptions = new QTabWidget(this);
  // The two pages are created without a parent; addTab reparents them to the tab widget.
  auto* database = new QWidget;
  auto* others = new QWidget;
  pcOptions->addTab(database, QStringLiteral("&Database"));
  pcOptions->addTab(others, QStringLiteral("&Others"));

  chboAutoCommit = check("&Auto Commit on exit", "chboAutoCommit", database);
  chboSQLMonitor = check("&SQL Monitor", "chboSQLMonitor", database);
  chboUseOCI7 = check("&Use OCI 7", "chboUseOCI7", database);
  chboExecThread = check("&Execution in Thread", "chboExecThread", database);
  chboNetOption = check("&Net Option", "chboNetOption", database);
  chboReadAlias = check("&Read Alias (TNSNames.Ora)", "chboReadAlias", database);
  chboSavePassWord = check("&Save PassWord", "chboSavePassWord", database);
  coboOracleHome = new QComboBox(database);
  coboOracleHome->setObjectName(QStringLiteral("coboOracleHome"));
  coboOracleHome->addItems({QStringLiteral("Default"), QStringLiteral("Home 0"), QStringLiteral("Home 1"),
                            QStringLiteral("Home 2"), QStringLiteral("Home 3")});
  edDBMSOutPutBuffer = new QLineEdit(database);
  edDBMSOutPutBuffer->setObjectName(QStringLiteral("edDBMSOutPutBuffer"));
  // Up to seven characters can be typed; the range itself is checked only on OK.
  edDBMSOutPutBuffer->setMaxLength(7);
  edDBMSOutPutBuffer->setToolTip(QStringLiteral("2000 to 1000000"));
  {
    auto* checks = new QVBoxLayout;
    for (QCheckBox* b : {chboAutoCommit, chboSQLMonitor, chboUseOCI7, chboExecThread, chboNetOption,
                         chboReadAlias, chboSavePassWord})
      checks->addWidget(b);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Oracle Home"), coboOracleHome);
    form->addRow(QStringLiteral("DBMS_OutPut Buffer"), edDBMSOutPutBuffer);
    auto* page = new QVBoxLayout(database);
    page->addLayout(checks);
    page->addLayout(form);
    page->addStretch();
  }

  auto* onStart = new QGroupBox(QStringLiteral("On Start Get"), others);
  chboUserObjects = check("User Objects", "chboUserObjects", onStart);
  chboSysObjects = check("Sys Objects", "chboSysObjects", onStart);
  chboStandarObjs = check("PL/SQL Standar Methods", "chboStandarObjs", onStart);
  auto* explorer = new QGroupBox(QStringLiteral("Explorer"), others);
  chboShowExplorerHeader = check("Show Explorer Header", "chboShowExplorerHeader", explorer);
  chboCommentColumns = check("Get Comments for Table Columns", "chboCommentColumns", explorer);
  auto* grid = new QGroupBox(QStringLiteral("&Grid"), others);
  chboWantsReturns = check("Edit Text With Returns", "chboWantsReturns", grid);
  chboRowAutoHeight = check("&Row Auto Height", "chboRowAutoHeight", grid);
  chboAutoSearch = check("&Auto Search", "chboAutoSearch", grid);
  auto* notify = new QGroupBox(QStringLiteral("&Internal Notify"), others);
  chboNotifyActive = check("Active", "chboNotifyActive", notify);
  edExternalEditor = new QLineEdit(others);
  edExternalEditor->setObjectName(QStringLiteral("edExternalEditor"));
  // Read-only, so only the picker can change it. A stored command line is still shown here as it
  // stands.
  edExternalEditor->setReadOnly(true);
  butExternalEditor = new QPushButton(QStringLiteral("..."), others);
  butExternalEditor->setObjectName(QStringLiteral("butExternalEditor"));
  // Not auto-default, so Enter still triggers OK, the default button, even while this button has
  // focus.
  butExternalEditor->setAutoDefault(false);
  butExternalEditor->setFixedWidth(32);
  {
    auto fill = [](QGroupBox* g, std::initializer_list<QCheckBox*> boxes) {
      auto* l = new QVBoxLayout(g);
      for (QCheckBox* b : boxes) l->addWidget(b);
    };
    fill(onStart, {chboUserObjects, chboSysObjects, chboStandarObjs});
    fill(explorer, {chboShowExplorerHeader, chboCommentColumns});
    fill(grid, {chboWantsReturns, chboRowAutoHeight, chboAutoSearch});
    fill(notify, {chboNotifyActive});
    auto* editorLabel = new QLabel(QStringLiteral("External &Editor"), others);
    editorLabel->setBuddy(edExternalEditor);
    auto* editorRow = new QHBoxLayout;
    editorRow->addWidget(edExternalEditor);
    editorRow->addWidget(butExternalEditor);
    // The four group boxes fill two columns. The label and the editor row span both columns, and
    // the stretch in row 4 keeps everything at the top.
    auto* page = new QGridLayout(others);
    page->addWidget(onStart, 0, 0);
    page->addWidget(explorer, 0, 1);
    page->addWidget(grid, 1, 0);
    page->addWidget(notify, 1, 1);
    page->addWidget(editorLabel, 2, 0, 1, 2);
    page->addLayout(editorRow, 3, 0, 1, 2);
    page->setRowStretch(4, 1);
  }

  btOK = new QPushButton(QStringLiteral("&OK"), this);
  btOK->setObjectName(QStringLiteral("btOK"));
  btOK->setDefault(true);
  btCancel = new QPushButton(QStringLiteral("&Cancel"), this);
  btCancel->setObjectName(QStringLiteral("btCancel"));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btOK);
  buttons->addWidget(btCancel);
  auto* main = new QVBoxLayout(this);
  main->addWidget(pcOptions);
  main->addLayout(buttons);
  main->setSizeConstraint(QLayout::SetFixedSize);

  connect(btOK, &QPushButton::clicked, this, &TforOptions::btOKClick);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(butExternalEditor, &QPushButton::clicked, this, &TforOptions::butExternalEditorClick);

  // The values are loaded before adjustSize, so the fixed size fits them, and the centring uses
  // the final size. With no primary screen the dialog keeps its default position.
  FormCreate();
  adjustSize();
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

void TforOptions::FormCreate() {
  // The Database tab is always shown first.
  pcOptions->setCurrentIndex(0);
  auto set = [](QCheckBox* box, const char* name) {
    box->setChecked(ReadOptionBool(QString::fromLatin1(name)));
  };
  set(chboAutoCommit, "AutoCommit");
  set(chboSQLMonitor, "SQLMonitor");
  set(chboUseOCI7, "UseOCI7");
  set(chboExecThread, "ExecThread");
  set(chboNetOption, "NetOption");
  set(chboReadAlias, "ReadAlias");
  set(chboSavePassWord, "SavePassWord");
  // A stored home that is none of the choices leaves the list without selection.
  coboOracleHome->setCurrentIndex(coboOracleHome->findText(ReadOption(QStringLiteral("OracleHome"))));
  // Defaults to 20000 when nothing is stored. The bounds passed are the same ones ValidBufferSize
  // checks.
  edDBMSOutPutBuffer->setText(
      QString::number(ReadRegInt(QStringLiteral("DBMSOutPutBuffer"), 20000, kMinBuffer, kMaxBuffer)));
  set(chboUserObjects, "GetUserObjects");
  set(chboSysObjects, "GetSysObjects");
  set(chboStandarObjs, "GetStandarObjs");
  set(chboShowExplorerHeader, "ShowExplorerHeader");
  set(chboCommentColumns, "CommentColumns");
  set(chboWantsReturns, "WantsReturns");
  set(chboRowAutoHeight, "RowAutoHeight");
  set(chboAutoSearch, "AutoSearch");
  set(chboNotifyActive, "NotifyActive");
  // Shown as stored, whether a program file or a command line.
  edExternalEditor->setText(ReadOption(QStringLiteral("ExternalEditor")));
}

void TforOptions::btOKClick() {
  // Checked before anything is written, so a bad size never leaves the
  // options half stored.
  int buffer = 0;
  if (!ValidBufferSize(edDBMSOutPutBuffer->text(), buffer)) {
    ShowError(texts::OutputBufferRange());
    pcOptions->setCurrentIndex(0);
    edDBMSOutPutBuffer->setFocus();
    edDBMSOutPutBuffer->selectAll();
    return;
  }
  auto put = [](const char* name, QCheckBox* box) {
    WriteRegBool(QString::fromLatin1(name), box->isChecked());
  };
  put("AutoCommit", chboAutoCommit);
  put("SQLMonitor", chboSQLMonitor);
  put("UseOCI7", chboUseOCI7);
  // Applied at once, as well as stored on the next line.
  SetExecThreadSwitch(chboExecThread->isChecked());
  put("ExecThread", chboExecThread);
  put("NetOption", chboNetOption);
  put("ReadAlias", chboReadAlias);
  put("SavePassWord", chboSavePassWord);
  // When no choice is selected, currentText is empty, so an empty home is stored.
  WriteRegString(QStringLiteral("OracleHome"), coboOracleHome->currentText());
  // Stored as the text of the checked number.
  WriteRegString(QStringLiteral("DBMSOutPutBuffer"), QString::number(buffer));
  put("GetUserObjects", chboUserObjects);
  put("GetSysObjects", chboSysObjects);
  put("GetStandarObjs", chboStandarObjs);
  put("ShowExplorerHeader", chboShowExplorerHeader);
  put("CommentColumns", chboCommentColumns);
  WriteRegString(QStringLiteral("ExternalEditor"), edExternalEditor->text());
  put("WantsReturns", chboWantsReturns);
  put("RowAutoHeight", chboRowAutoHeight);
  put("AutoSearch", chboAutoSearch);
  put("NotifyActive", chboNotifyActive);
  // Closes the dialog only after every option has been written.
  accept();
}

void TforOptions::butExternalEditorClick() {
  // The program set so far, when it is a file rather than a command line.
  const QString shown = edExternalEditor->text();
  // The picker starts at the current program only when it is an existing file. A command line such
  // as "code --wait" gives no start file.
  const QString file = OpenFileDialog(this, QString(), QFileInfo(shown).isFile() ? shown : QString(),
                                      QStringLiteral("Programs (*)"));
  if (file.isEmpty()) return;
  const QFileInfo fi(file);
  // A pick that is not an existing executable file beeps and leaves the field as it was. An
  // accepted pick is stored as an absolute path.
  if (!fi.exists() || !fi.isFile() || !fi.isExecutable()) {
    MessageBeep(BeepKind::Warning);  // only a program can edit
    return;
  }
  edExternalEditor->setText(fi.absoluteFilePath());
}

}  // namespace qm
