#include "shell/frmMDIMain.h"

#include <pwd.h>
#include <unistd.h>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QIcon>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMetaMethod>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QResizeEvent>
#include <QScreen>
#include <QSettings>
#include <QSysInfo>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "dataviews/FrameData.h"
#include "dataviews/dxGrExpt.h"
#include "dataviews/frmExportTableHTML.h"
#include "dataviews/frmExportTableSQL.h"
#include "dataviews/frmMasterDetail.h"
#include "debugger/DebugStarter.h"
#include "dictionary/DictLists.h"
#include "dictionary/DictTemplates.h"
#include "dictionary/MainWindowAccess.h"
#include "editors/FrameMessageView.h"
#include "editors/frmEditPLSQL.h"
#include "editors/frmSQL.h"
#include "editors/frmUserSQLs.h"
#include "explorer/Explorer.h"
#include "explorer/ExplorerImages.h"
#include "explorer/frmSearch.h"
#include "explorer/frmSessions.h"
#include "platform/dialogs/DialogService.h"
#include "platform/oda/ConnectDialog.h"
#include "platform/oda/Oda.h"
#include "platform/oda/OraSQLMonitor.h"
#include "platform/oda/OraSession.h"
#include "platform/print/ReportPrinter.h"
#include "platform/registry/RegFiles.h"
#include "platform/syn/SynEdit.h"
#include "platform/syn/SynHighlighterSQL.h"
#include "resources/Texts.h"
#include "services/AppErrors.h"
#include "services/Companions.h"
#include "services/EditorSettings.h"
#include "services/frmThread.h"
#include "services/mdMailSlot.h"
#include "services/uniRegistry.h"
#include "settings/PropsSaver.h"
#include "settings/PropsSaverNonPublishedProps.h"
#include "shell/About.h"
#include "shell/AboutBox.h"
#include "shell/AboutFormU.h"
#include "shell/CodeInsight.h"
#include "shell/MapiControl.h"
#include "shell/MenuBar.h"
#include "shell/NetMessages.h"
#include "shell/OpeningProgress.h"
#include "shell/StartUp.h"
#include "shell/UpdSqlEd.h"
#include "shell/frmOptions.h"

// The icons live in the static library: make sure its resources are registered.
static void initResources() { Q_INIT_RESOURCE(resources); }

namespace qm {

namespace {

// A function-local static holds the single window pointer: the constructor sets it, Instance()
// reads it, and the destructor clears it only while it still points at that window.
TforMDIMain*& instanceSlot() {
  static TforMDIMain* instance = nullptr;
  return instance;
}

// "Default" and "Home 0".."Home 3"; -1 for any other text.
int homeNumber(const QString& text) {
  // "Default" gives 0 and "Home i" gives i+1, so "Home 2" yields 3; LoadOptions passes any result
  // of 0 or more to setHome and leaves the home alone on -1.
  if (text == QLatin1String("Default")) return 0;
  for (int i = 0; i < 4; ++i)
    if (text == QStringLiteral("Home %1").arg(i)) return i + 1;
  return -1;
}

// Paints the application's SVG icon onto a transparent 64x64 pixmap, which becomes the about box
// picture.
QPixmap appPicture() {
  QPixmap pm(64, 64);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  QIcon(QStringLiteral(":/icons/app.svg")).paint(&p, pm.rect());
  return pm;
}

}  // namespace

// Adapter that answers dict::IMainServices by forwarding each call to the window it holds. The
// window owns it in services_ and unregisters it in its destructor, so w_ stays valid for as long
// as dictionary code can reach it.
class TforMDIMain::Services final : public dict::IMainServices {
public:
  explicit Services(TforMDIMain* w) : w_(w) {}
  const QStringList& StandardMethods() const override { return w_->StandardMethods; }
  const QStringList& UserObjects() const override { return w_->UserObjects; }
  const QStringList& ObjectMembers() const override { return w_->ObjectMembers; }
  // Triggers the action with this object name from acliMain, exactly as a menu click would; an
  // action that is not found makes the call do nothing.
  void RunComplete() override {
    if (QAction* a = w_->action(QStringLiteral("Complete"))) a->trigger();
  }
  void RunParameters() override {
    if (QAction* a = w_->action(QStringLiteral("Parameters"))) a->trigger();
  }
  QIcon ExplorerImage(int index) const override { return explorer::ExplorerImage(index); }
  oda::TOraSession* MainSession() const override { return w_->orseMain; }
  TSynSQLSyn* SqlHighlighter() const override { return w_->SynSQL; }
  QMenu* ButtonMenu() const override { return w_->pomeButton; }
  bool CheckSave(QWidget* form, const QString& caption, TSynMemo* editor) override {
    return w_->CheckSave(form, caption, editor);
  }
  void RefreshDbmsOutput() override { w_->DBMSOutPutRefreshExecute(); }
  void ShowDbmsOutput(const QString& text) override {
    // A shut pane is opened first: opening it later would replace this
    // text by what the main session's server kept, which has none of it.
    if (w_->paDBMSOutPut->isHidden()) {
      w_->DBMSOutPut->setChecked(true);
      w_->DBMSOutPutExecute();
    }
    w_->ediDBMSOutPut->SetText(text);
  }
  void OpenObjectEditor(const QString& objectType, const QString& objectName, const QString& caption,
                        const QString& text) override {
    w_->OpenObjectEditor(objectType, objectName, caption, text);
  }
  // Builds a package editor child. The source is loaded before the caption and package name are
  // set. peReadOnlyModified marks the editor as generated. peListErrors marks both spec and body
  // as compiled, so ShowCompileErrors lists their errors, and it runs through RunGuarded.
  void OpenPackageEditor(oda::TOraSession* session, const QString& packageName, const QString& caption,
                         const QString& text, int options) override {
    auto* editor = new TforEditPLSQL;
    editor->Session = session;
    editor->LoadPackageSource(text);
    editor->setWindowTitle(caption);
    editor->SetPackageName(packageName);
    if (options & dict::peReadOnlyModified) editor->SetGenerated();
    if (options & dict::peListErrors) {
      editor->SpecCompiled = true;
      editor->BodyCompiled = true;
      RunGuarded([editor] { editor->ShowCompileErrors(); });
    }
    w_->AddChild(editor);
  }
  dict::EditorBreakpoints PackageEditorBreakpoints() override { return w_->PackageEditorBreakpoints(); }
  QWidget* MainWindow() const override { return w_; }

private:
  TforMDIMain* w_;
};

TforMDIMain::TforMDIMain(QWidget* parent) : QMainWindow(parent), mdiArea_(new QMdiArea(this)) {
  initResources();
  setObjectName(QStringLiteral("forMDIMain"));
  mdiArea_->setObjectName(QStringLiteral("mdiArea"));
  setCentralWidget(mdiArea_);
  setWindowIcon(QIcon(QStringLiteral(":/icons/app.svg")));
  resize(1024, 700);

  TIAboutBox::Register();
  // orseMain is parented to the window, yet the destructor deletes it explicitly, after the
  // destroy hook has saved its options.
  orseMain = new oda::TOraSession(this);
  // A large database opens behind a progress window, the main window
  // painting and answering meanwhile.
  orseMain->setConnectWaiter([this](const auto& work) { RunConnectBehindProgress(this, work); });
  orseMain->setObjectName(QStringLiteral("orseMain"));
  // With auto-commit off, changes stay pending until Commit, Rollback or the AutoCommit option's
  // commit in FormClose.
  orseMain->setAutoCommit(false);
  codiMain = new oda::TConnectDialog(this);
  codiMain->setObjectName(QStringLiteral("codiMain"));
  codiMain->setConnection(orseMain);
  codiMain->setRetries(3);
  codiMain->setDialogClass(QStringLiteral("TIAboutBox"));
  codiMain->setCaption(QStringLiteral("Connect"));
  codiMain->setUsernameLabel(QStringLiteral("User Name"));
  codiMain->setPasswordLabel(QStringLiteral("Password"));
  codiMain->setServerLabel(QStringLiteral("Server"));
  codiMain->setConnectButton(QStringLiteral("Connect"));
  codiMain->setCancelButton(QStringLiteral("Cancel"));
  orseMain->setConnectDialog(codiMain);
  // orseMainConnectChange updates the connect actions, the caption and the explorer trees on every
  // connect and disconnect.
  connect(orseMain, &oda::TOraSession::OnConnectChange, this, &TforMDIMain::orseMainConnectChange);

  OraSQLMonitor = new oda::TOraSQLMonitor(this);
  connect(OraSQLMonitor, &oda::TOraSQLMonitor::sqlSent, this, &TforMDIMain::showSqlMonitor);

  SynSQL = new TSynSQLSyn(this);
  SynSQL->setObjectName(QStringLiteral("SynSQL"));
  paDBMSOutPut = new QDockWidget(QStringLiteral("DBMS OutPut"), this);
  paDBMSOutPut->setObjectName(QStringLiteral("paDBMSOutPut"));
  ediDBMSOutPut = new TSynMemo(paDBMSOutPut);
  ediDBMSOutPut->setObjectName(QStringLiteral("ediDBMSOutPut"));
  ediDBMSOutPut->SetReadOnly(true);
  ediDBMSOutPut->SetHighlighter(SynSQL);
  paDBMSOutPut->setWidget(ediDBMSOutPut);
  // The output docks only below the windows, 150 pixels high when it lands.
  paDBMSOutPut->setAllowedAreas(Qt::BottomDockWidgetArea);
  addDockWidget(Qt::BottomDockWidgetArea, paDBMSOutPut);
  // DBMSDocked records whether the pane is docked. Docking it again restores the 150-pixel height;
  // floating it defers FitFloatingOutput to a later pass of the event loop.
  connect(paDBMSOutPut, &QDockWidget::topLevelChanged, this, [this](bool floating) {
    DBMSDocked = !floating;
    if (!floating)
      resizeDocks({paDBMSOutPut}, {150}, Qt::Vertical);
    else  // once the drag has let go of it
      QTimer::singleShot(0, this, &TforMDIMain::FitFloatingOutput);
  });
  pomeButton = new QMenu(this);
  pomeButton->setObjectName(QStringLiteral("pomeButton"));
  ediDBMSOutPut->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(ediDBMSOutPut, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { pomeButton->popup(ediDBMSOutPut->mapToGlobal(p)); });

  // The slot is configured here but only opened later, by applyMailSlot from LoadOptions; incoming
  // messages go to MailSlotMessageAvail.
  MailSlot = new TmdMailSlot(this);
  MailSlot->setObjectName(QStringLiteral("MailSlot"));
  MailSlot->setServer(QStringLiteral("."));
  MailSlot->setSlot(QStringLiteral("QMRMail"));
  MailSlot->OnMessageAvail = [this](QObject* sender, const QString& msg) {
    MailSlotMessageAvail(sender, msg);
  };
  MRUManager = new TMRUManager(this);
  // The saver keeps its values under BaseKey in the current user's root. RunSaver calls its create
  // hook and the destructor calls its destroy hook.
  PropsSaver = new TPropsSaver(this);
  PropsSaver->BaseKey = QStringLiteral("\\Software\\Quillmoor");
  PropsSaver->RootKey = TRootKey::HKEY_CURRENT_USER;
  PropsSaver->SetLoadSavePerformerClassName(QStringLiteral("TRegistryLoadSavePerformer"));
  PropsSaver->SetAutoLoadProperties(aldAfterOnCreateForm);
  PropsSaver->SetAutoSaveProperties(asvAfterOnDestroyForm);
  AboutBox = new TAboutBox(this);
  AboutBox->AppName = QStringLiteral("Quillmoor");
  AboutBox->Picture = appPicture();

  // Single-shot 250 ms retry used by processHandOvers while a modal dialog or another holder of
  // the session blocks the queue.
  handOverTimer_ = new QTimer(this);
  handOverTimer_->setInterval(250);
  handOverTimer_->setSingleShot(true);
  connect(handOverTimer_, &QTimer::timeout, this, &TforMDIMain::processHandOvers);

  // The actions and menus must exist before RunSaver(false), because FormCreate's LoadOptions
  // reads DBMSOutPut and sets meitSendMessage.
  createActions();
  createMenus();
  // By default a dialog is run modally and its exec() result is returned.
  ExecDialog = [](QDialog* dialog) { return dialog->exec(); };
  // The handler holds a QPointer, so a confirmation asked after the window is gone does nothing;
  // the destructor also clears the handler.
  SetReplaceConfirmHandler([w = QPointer<TforMDIMain>(this)](TSynEdit* sender, const QString& search,
                                                             const QString& replace, int line, int column,
                                                             ReplaceAction& action) {
    if (w) w->ConfirmReplace(sender, search, replace, line, column, action);
  });
  // A cached flag for whether the clipboard holds text, kept current through dataChanged rather
  // than queried on each update.
  clipboardHasText_ = QApplication::clipboard()->text().size() > 0;
  connect(QApplication::clipboard(), &QClipboard::dataChanged, this,
          [this] { clipboardHasText_ = !QApplication::clipboard()->text().isEmpty(); });
  connect(mdiArea_, &QMdiArea::subWindowActivated, this, &TforMDIMain::subWindowActivated);
  // The filter sees the viewport's resizes, and eventFilter refits the child windows from them.
  mdiArea_->viewport()->installEventFilter(this);
  // Enabled states follow the focus; the timer stands in for the idle time
  // at which actions are brought up to date.
  updateTimer_ = new QTimer(this);
  updateTimer_->setInterval(150);
  connect(updateTimer_, &QTimer::timeout, this, &TforMDIMain::UpdateActions);
  updateTimer_->start();
  connect(qApp, &QApplication::focusChanged, this, [this] { UpdateActions(); });
  // The instance slot and the registered services are undone in the destructor only while they
  // still point at this window.
  instanceSlot() = this;
  services_ = std::make_unique<Services>(this);
  dict::SetMainServices(services_.get());
  dict::SetDebugStatementHandler(&debugger::DebugStatementPlain);
  ConfigurePropsSaver();
  // Saving editor settings elsewhere runs RunSaver(true), which writes every property registered
  // in ConfigurePropsSaver.
  SetEditorSettingsStore([this] { return RunSaver(true); });
  // The stored session options override those FormCreate read from \Options.
  RunSaver(false);
  ArrangeToolBars(this);
  UpdateActions();
}

// The values kept under \Editor (the template editor's settings) and \Main.
// Bars the window does not have yet are listed all the same and skipped.
void TforMDIMain::ConfigurePropsSaver() {
  const QString editorKey = PropsSaver->BaseKey + QStringLiteral("\\Editor");
  const QString mainKey = PropsSaver->BaseKey + QStringLiteral("\\Main");
  // The component helper registers an object under a key. The property helper copies that key, so
  // each property is stored beside its component.
  auto component = [this](QObject* object, const QString& baseKey) {
    TCompInfoItem* item = PropsSaver->AddComponent(object);
    item->BaseKey = baseKey;
    return item;
  };
  auto property = [](TCompInfoItem* item, const QString& itemName, const QString& propertyName) {
    TPropInfoItem* p = item->AddProperty(itemName, propertyName);
    p->BaseKey = item->BaseKey;
    return p;
  };
  // Registers a property under its own name plus one sub-property per entry, named "name.sub", for
  // example "Font.Size".
  auto withSubs = [&](TCompInfoItem* item, const QString& name, const QStringList& subs) {
    TPropInfoItem* p = property(item, name, name);
    for (const QString& sub : subs) p->AddSubProperty(name + QLatin1Char('.') + sub, sub);
    return p;
  };

  TCompInfoItem* editor = component(ediDBMSOutPut, editorKey);
  // The three keystroke sub-properties have an empty item name and are told apart only by their
  // property names.
  TPropInfoItem* keys = property(editor, QStringLiteral("Keystrokes"), QStringLiteral("Keystrokes"));
  keys->IfClassStoreAsLink = false;
  keys->ForceUseTranslator = true;
  for (const char* sub : {"+Command", "+ShortCut", "+ShortCut2"})
    keys->AddSubProperty(QString(), QString::fromLatin1(sub));
  withSubs(editor, QStringLiteral("Gutter"),
           {"AutoSize", "Color", "Cursor", "DigitCount", "LeadingZeros", "LeftOffset", "RightOffset",
            "ShowLineNumbers", "UseFontStyle", "Visible", "Width", "ZeroStart"});
  withSubs(editor, QStringLiteral("Font"), {"Charset", "Color", "Height", "Name", "Pitch", "Size", "Style"});
  withSubs(editor, QStringLiteral("BookMarkOptions"),
           {"DrawBookmarksFirst", "EnableKeys", "GlyphsVisible", "LeftMargin", "Xoffset"});
  withSubs(editor, QStringLiteral("SelectedColor"), {"Background", "Foreground"});
  for (const char* name : {"Options", "ExtraLineSpacing", "HideSelection", "InsertCaret", "OverwriteCaret",
                           "MaxLeftChar", "MaxUndo", "RightEdge", "RightEdgeColor", "TabWidth", "WantTabs"})
    property(editor, QString::fromLatin1(name), QString::fromLatin1(name));

  // Each of these four bars stores Left, Top and Visible under item names such as "tobaMain.Left".
  for (const char* bar : {"tobaEditTool", "tobaExport", "tobaMain", "tobaSQL"}) {
    const QString name = QString::fromLatin1(bar);
    TCompInfoItem* item = component(findChild<QToolBar*>(name), mainKey);
    for (const char* prop : {"Left", "Top", "Visible"})
      property(item, name + QLatin1Char('.') + QLatin1String(prop), QString::fromLatin1(prop));
  }
  // tobaWindow stores only its position. tobaPrint stores its position under the item names Left
  // and Top and its visibility under tobaPrint.Visible.
  TCompInfoItem* window = component(findChild<QToolBar*>(QStringLiteral("tobaWindow")), mainKey);
  property(window, QStringLiteral("tobaWindow.Left"), QStringLiteral("Left"));
  property(window, QStringLiteral("tobaWindow.Top"), QStringLiteral("Top"));
  TCompInfoItem* print = component(findChild<QToolBar*>(QStringLiteral("tobaPrint")), mainKey);
  property(print, QStringLiteral("Left"), QStringLiteral("Left"));
  property(print, QStringLiteral("Top"), QStringLiteral("Top"));
  property(print, QStringLiteral("tobaPrint.Visible"), QStringLiteral("Visible"));

  // The session's Options, with its UseOCI7 sub-property, and its Home are stored under \Main.
  // Loading them after FormCreate is what lets them override the values LoadOptions set.
  TCompInfoItem* session = component(orseMain, mainKey);
  property(session, QStringLiteral("orseMain.Options"), QStringLiteral("Options"))
      ->AddSubProperty(QStringLiteral("orseMain.Options.UseOCI7"), QStringLiteral("UseOCI7"));
  property(session, QStringLiteral("orseMain.Home"), QStringLiteral("Home"));
  // The main window's geometry is stored as forMDIMain.Left, Top, Height and Width.
  TCompInfoItem* self = component(this, mainKey);
  for (const char* prop : {"Left", "Top", "Height", "Width"})
    property(self, QStringLiteral("forMDIMain.") + QLatin1String(prop), QString::fromLatin1(prop));
  property(component(paDBMSOutPut, mainKey), QStringLiteral("paDBMSOutPut.Visible"),
           QStringLiteral("Visible"));
}

// The create and destroy hooks; a store that fails is reported, never fatal.
bool TforMDIMain::RunSaver(bool save) {
  // With save true every registered property is written; with false FormCreate runs inside the
  // create hook. A failed load is shown to the user, while a failed save only returns false to its
  // caller.
  try {
    if (save)
      PropsSaver->SaveProperties();
    else
      PropsSaver->FormCreateHook([this] { FormCreate(); });
    return true;
  } catch (const std::exception& e) {
    if (!save) ShowError(QString::fromUtf8(e.what()));
    return false;
  }
}

TforMDIMain* TforMDIMain::Instance() { return instanceSlot(); }

TforMDIMain::~TforMDIMain() {
  // Unregisters the services and the debug handler only if this window's adapter is still the
  // registered one, so a later registration stays in place.
  if (dict::MainServices() == services_.get()) {
    dict::SetMainServices(nullptr);
    dict::SetDebugStatementHandler({});
  }
  if (instanceSlot() == this) instanceSlot() = nullptr;
  // The template editor and the highlighter are window children about to be destroyed, so the
  // global references to them are cleared, but only if they still point here.
  if (EditorTemplate() == ediDBMSOutPut) SetEditorTemplate(nullptr);
  if (EditorHighlighter() == SynSQL) SetEditorHighlighter(nullptr);
  // Application-wide senders are disconnected so that focus or clipboard changes cannot call into
  // a window that is being destroyed.
  disconnect(qApp, nullptr, this, nullptr);
  disconnect(QApplication::clipboard(), nullptr, this, nullptr);
  // Children closing with the window must not reach back into it.
  disconnect(mdiArea_, nullptr, this, nullptr);
  // Stopping the timer keeps UpdateActions from running during teardown.
  updateTimer_->stop();
  // The session ends with the window; nothing may answer its last signal.
  disconnect(orseMain, nullptr, this, nullptr);
  // The global callbacks that capture this window are cleared before the destroy hook runs.
  SetEditorSettingsStore({});
  SetReplaceConfirmHandler({});
  // Saved right after the destroy handler, while the session and the bars
  // still exist.
  try {
    PropsSaver->FormDestroyHook([this] { FormDestroy(); });
  } catch (const std::exception&) {
    // Nothing can be shown any more; the stored values stay as they were.
  }
  delete orseMain;
}

// A linear search of acliMain by object name; it returns nullptr when no action has that name.
QAction* TforMDIMain::action(const QString& name) const {
  for (QAction* a : acliMain)
    if (a->objectName() == name) return a;
  return nullptr;
}

void TforMDIMain::FormCreate() {
  LoadOptions();
  MRUManager->Load();
  // Sets ChildCount to -1 before the caption is set.
  ChildCount = -1;
  UpdateCaption();
  // The code insight lists start empty; GetUserObjectsExecute fills them once a connection is
  // made.
  UserObjects.clear();
  ObjectMembers.clear();
  StandardMethods.clear();
  // The output pane docks at the bottom, below the windows and their grids;
  // the user may still float it.
  paDBMSOutPut->setFloating(false);
  paDBMSOutPut->hide();
  DBMSDocked = true;
  // First shown 150 pixels high, as a docked pane is; then as the user left it.
  auto sized = std::make_shared<QMetaObject::Connection>();
  *sized = connect(paDBMSOutPut, &QDockWidget::visibilityChanged, this, [this, sized](bool visible) {
    if (!visible || paDBMSOutPut->isFloating()) return;
    resizeDocks({paDBMSOutPut}, {150}, Qt::Vertical);
    disconnect(*sized);
  });
  // The highlighter's colours come from the Highlighter group under ProgramKey().
  auto settings = OpenRegistry();
  SynSQL->LoadFromRegistry(*settings, RegistryGroup(ProgramKey() + QStringLiteral("\\Highlighter")));
  // Every editor copies the output pane's settings and draws SynSQL.
  SetEditorHighlighter(SynSQL);
  SetEditorTemplate(ediDBMSOutPut);
  ApplyEditorSettings(ediDBMSOutPut);
}

void TforMDIMain::UpdateCaption() { setWindowTitle(QStringLiteral("Quillmoor ") + GetAppVersion()); }

void TforMDIMain::LoadOptions() {
  // Any stored value other than the three known modes falls back to cmNormal.
  int mode = ReadRegInt(QStringLiteral("ConnectMode"), 0);
  if (mode != oda::cmNormal && mode != oda::cmSysOper && mode != oda::cmSysDBA) mode = oda::cmNormal;
  orseMain->setConnectMode(oda::TConnectMode(mode));
  SetExecThreadSwitch(ReadOptionBool(QStringLiteral("ExecThread")));
  OraSQLMonitor->setActive(ReadOptionBool(QStringLiteral("SQLMonitor")));
  orseMain->Options().setUseOCI7(ReadOptionBool(QStringLiteral("UseOCI7")));
  orseMain->Options().setNet(ReadOptionBool(QStringLiteral("NetOption")));
  codiMain->setReadAliases(ReadOptionBool(QStringLiteral("ReadAlias")));
  codiMain->setSavePassword(ReadOptionBool(QStringLiteral("SavePassWord")));
  // A changed buffer size takes effect by switching the output off and on.
  if (DBMSOutPut->isChecked() && orseMain->Connected()) {
    dict::SetDbmsOutput(orseMain, false);
    dict::SetDbmsOutput(orseMain, true);
  }
  // An unrecognised OracleHome text gives -1 and leaves the session's home unchanged.
  const int home = homeNumber(ReadOption(QStringLiteral("OracleHome")));
  if (home >= 0) orseMain->setHome(home);
  SearchBackwards = ReadOptionBool(QStringLiteral("SearchBackwards"));
  SearchCaseSensitive = ReadOptionBool(QStringLiteral("SearchCaseSensitive"));
  SearchFromCaret = ReadOptionBool(QStringLiteral("SearchFromCaret"));
  SearchSelectionOnly = ReadOptionBool(QStringLiteral("SearchSelectionOnly"));
  SearchTextAtCaret = ReadOptionBool(QStringLiteral("SearchTextAtCaret"));
  SearchWholeWords = ReadOptionBool(QStringLiteral("SearchWholeWords"));
  // The find and replace histories are read from the MRU key, not from the options.
  FindTokens = ReadOption(QStringLiteral("FindTokens"), kMRUKey);
  ReplaceTokens = ReadOption(QStringLiteral("ReplaceTokens"), kMRUKey);
  // The mail slot is opened or closed to follow the NotifyActive option each time the options
  // load.
  applyMailSlot(ReadOptionBool(QStringLiteral("NotifyActive")));
  // The folder the file dialogs start in: the last one used, or the home
  // folder; one that is gone leaves it as it was.
  SetCurrentDirectory(ReadOption(QStringLiteral("QMRCurrentDirectory"), kMRUKey));
}

QString TforMDIMain::MessageHeader() {
  // The user name comes from $USER, falling back to the password database entry for the real uid,
  // and stays empty if both fail.
  QString user = qEnvironmentVariable("USER");
  if (user.isEmpty())
    if (const passwd* pw = ::getpwuid(::getuid())) user = QString::fromLocal8Bit(pw->pw_name);
  const QLocale locale = QLocale::system();
  const QDateTime now = QDateTime::currentDateTime();
  // The header reads "From <user> on <host> <short date> <long time> To All ", with the date and
  // time in the system locale.
  return QStringLiteral("From ") + user + QStringLiteral(" on ") + QSysInfo::machineHostName() +
         QLatin1Char(' ') + locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
         locale.toString(now.time(), QLocale::LongFormat) + QStringLiteral(" To All ");
}

void TforMDIMain::meitSendMessageClick() {
  const QString header = MessageHeader();
  QString answer;
  // A cancelled prompt or an empty answer sends nothing. Otherwise the header and the typed text
  // are sent, one line apart, addressed to "*" on the same slot name.
  if (!InputQuery(QStringLiteral("Send Message"), header, answer) || answer.isEmpty()) return;
  SendMailSlotString(QStringLiteral("*"), MailSlot->Slot(), header + QLatin1Char('\n') + answer);
}

void TforMDIMain::MailSlotMessageAvail(QObject* sender, const QString& msg) {
  // Any program of the network may send: listed as plain text in one window
  // that takes no focus, a few a minute per sender, beside the address the
  // network gives (no modal box per message, which a flood turns into
  // hundreds).
  if (!netMessages_) {
    // The message window is created on the first message and kept; each notification it raises
    // beeps.
    netMessages_ = new TfrmNetMessages(this);
    netMessages_->OnNotify = [] { MessageBeep(BeepKind::Default); };
  }
  // If the sender is not a TmdMailSlot, the message is listed with an empty QHostAddress.
  const auto* slot = qobject_cast<TmdMailSlot*>(sender);
  netMessages_->Add(slot ? slot->LastSender() : QHostAddress(), msg);
}

void TforMDIMain::applyMailSlot(bool active) {
  try {
    // Send Message is enabled only when the slot is actually active after the call; a throw
    // disables it instead.
    MailSlot->setActive(active);
    meitSendMessage->setEnabled(MailSlot->Active());
  } catch (const std::exception&) {
    meitSendMessage->setEnabled(false);  // another program holds the slot
  }
}

void TforMDIMain::ConnectDBExecute() {
  // Connecting is refused while a session is live, so uncommitted work is never replaced.
  if (orseMain->Connected()) {
    ShowMessage(texts::FirstDisconnect());
    return;
  }
  try {
    // setConnectPrompt(true) makes Connect show the connect dialog.
    orseMain->setConnectPrompt(true);
    orseMain->Connect();
  } catch (const oda::EAbort&) {
    // Cancel, or the last wrong password: the form has shown its errors.
  } catch (const std::exception& e) {
    ShowMessage(ErrorMessage(e));
  }
}

// Disconnect, Commit and Rollback act only on orseMain, and each goes through RunGuarded.
void TforMDIMain::DisconnectExecute() {
  RunGuarded([this] { orseMain->Disconnect(); });
}

void TforMDIMain::CommitExecute() {
  RunGuarded([this] { orseMain->Commit(); });
}

void TforMDIMain::RollbackExecute() {
  RunGuarded([this] { orseMain->Rollback(); });
}

void TforMDIMain::ViewSQLExecute() { AddChild(new TforSQL); }

void TforMDIMain::meitUserSQLsClick() { AddChild(new TforUserSQLs); }

// The object tree is built from the main session before the window is added as a child.
void TforMDIMain::ViewQuillmoorExecute() {
  auto* w = new TQuillmoorBeta;
  w->Session = orseMain;
  w->BuildObjectTree();
  AddChild(w);
}

void TforMDIMain::ViewMasterDetailExecute() { AddChild(new TforMasterDetail(orseMain)); }

void TforMDIMain::actObjectSearchExecute() {
  auto* w = new TforSearch;
  w->Session = orseMain;
  w->sqSearch->setSession(orseMain);
  AddChild(w);
}

// The sessions window gets a read-only SQL editor with the shared editor settings, and its list is
// refreshed once, after the window has been added.
void TforMDIMain::Sessions1Click() {
  auto* w = new TforSessions;
  w->setSession(orseMain);
  ApplyEditorSettings(w->ediSQL);
  w->ediSQL->SetReadOnly(true);
  AddChild(w);
  w->butRefreshClick();
}

void TforMDIMain::GetUserObjectsExecute() {
  // The lists are cleared first, so a failed load leaves them empty. ObjectMembers is not cleared
  // here.
  UserObjects.clear();
  StandardMethods.clear();
  QString error;
  // The load runs behind a progress window. Its error is captured in the lambda and shown only
  // after that window is gone; a QueryAlreadyReported is not shown a second time.
  insight::RunBehindProgress(this, [&](insight::LoadProgress* progress) {
    insight::LoadOptions options;
    // Which groups are loaded follows three option flags, read at each load.
    options.userObjects = ReadOptionBool(QStringLiteral("GetUserObjects"));
    options.sysObjects = ReadOptionBool(QStringLiteral("GetSysObjects"));
    options.standard = ReadOptionBool(QStringLiteral("GetStandarObjs"));
    try {
      insight::LoadUserObjects(*orseMain, options, UserObjects, StandardMethods, progress);
    } catch (const dict::QueryAlreadyReported&) {
      // The runner has shown it.
    } catch (const std::exception& e) {
      error = ErrorMessage(e);
    }
  });
  if (!error.isEmpty()) ShowMessage(error);
}

void TforMDIMain::CompleteExecute() {
  TSynMemo* editor = FocusedEditor();
  if (!editor) return;
  // ObjectMembers is cleared first, so a caret that names no known object leaves the list empty.
  ObjectMembers.clear();
  const RowCol caret = editor->CaretXY();
  // The line index is Row - 1, and the word is uppercased before it is looked up among the user
  // objects.
  const QString word = insight::WordBeforeDot(editor->LineText(caret.Row - 1), caret.Column).toUpper();
  if (word.isEmpty()) return;
  const insight::ObjectRef object = insight::FindUserObject(UserObjects, word, orseMain->Username());
  if (!object.found) return;
  ObjectMembers = insight::ObjectMembers(*orseMain, word, object);
}

void TforMDIMain::ParametersExecute() {
  TSynMemo* editor = FocusedEditor();
  if (!editor || UserObjects.isEmpty()) return;
  const RowCol caret = editor->CaretXY();
  const insight::CallName call = insight::CallBeforeParen(editor->LineText(caret.Row - 1), caret.Column);
  // With a prefix, such as a package name, the lookup uses the prefix; otherwise it uses the
  // called name itself.
  const QString key = call.prefix.isEmpty() ? call.name : call.prefix;
  insight::ObjectRef object = insight::FindUserObject(UserObjects, key, orseMain->Username());
  QString prefix = call.prefix;
  if (!object.found) {
    // Not the user's: perhaps a routine of STANDARD.
    if (!StandardMethods.contains(call.name.toLower())) return;
    prefix = QStringLiteral("STANDARD");
    object = {true, QStringLiteral("PACKAGE"), QStringLiteral("SYS")};
  } else if (call.name.isEmpty() ||
             !QStringList{"PROCEDURE", "FUNCTION", "PACKAGE", "OBJECT"}.contains(object.kind)) {
    return;
  }
  // A line breaks where it would grow wider than the screen.
  const QFontMetrics metrics(font());
  // The width function and the screen width let LoadParameterLines break lines; without a screen,
  // 800 pixels is assumed.
  const int screenWidth = screen() ? screen()->geometry().width() : 800;
  QString error;
  const QString lines = insight::LoadParameterLines(
      *orseMain, prefix, call.name, object, [&](const QString& t) { return metrics.horizontalAdvance(t); },
      screenWidth, &error);
  // Each non-empty line becomes a member entry, and the whole text becomes the editor's hint. A
  // load error is shown after that, with whatever was loaded still in place.
  ObjectMembers = lines.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  editor->Hint = lines;
  if (!error.isEmpty()) MessageDlg(error, MsgDlgType::Error, mbYes);
}

void TforMDIMain::DBMSOutPutExecute() {
  // The action toggled its check mark before this runs.
  const bool on = DBMSOutPut->isChecked();
  // Refresh is enabled together with the pane. The server side is switched only while connected,
  // and then immediately.
  DBMSOutPutRefresh->setEnabled(on);
  paDBMSOutPut->setVisible(on);
  if (!orseMain->Connected()) return;
  dict::SetDbmsOutput(orseMain, on);
  // Lines the server kept while the pane was shut (its window closed, which
  // leaves the output on, or a block that enabled it itself) show at once.
  // What ran while the output was off the server never kept.
  if (on) DBMSOutPutRefreshExecute();
}

void TforMDIMain::DBMSOutPutUpdate() {
  // Closing the floating pane unchecks the action here, without switching
  // the server's output off.
  const bool visible = !paDBMSOutPut->isHidden();
  // The check mark and the refresh action follow the pane's actual visibility on every update
  // pass.
  DBMSOutPut->setChecked(visible);
  DBMSOutPutRefresh->setEnabled(visible);
}

void TforMDIMain::DBMSOutPutRefreshExecute() {
  // Does nothing unless the output is on and the session is connected; otherwise it replaces the
  // pane's whole text with what GetDbmsOutput returned.
  if (!DBMSOutPut->isChecked() || !orseMain->Connected()) return;
  QString text;
  dict::GetDbmsOutput(orseMain, text);
  ediDBMSOutPut->SetText(text);
}

TforSQL* TforMDIMain::ActiveSQLWindow() const {
  // The current child, also while another application is active.
  QMdiSubWindow* sub = mdiArea_->currentSubWindow();
  // Returns nullptr when the current child is not a TforSQL, for example a package editor.
  return sub ? qobject_cast<TforSQL*>(sub->widget()) : nullptr;
}

TSynMemo* TforMDIMain::focusedEditorOf(TforSQL* window) const {
  if (!window) return nullptr;
  // The window's own focused control, also while the focus is elsewhere.
  return qobject_cast<TSynMemo*>(window->focusWidget());
}

void TforMDIMain::SQLSimpleUpdate() {
  TforSQL* w = ActiveSQLWindow();
  // Plain execution needs an SQL window whose focused control is its editor, and no object editor.
  SQLSimple->setEnabled(w && focusedEditorOf(w) && !w->IsObjectEditor);
}

void TforMDIMain::SQLSelectUpdate() {
  // With no children at all, Select is disabled.
  if (mdiArea_->subWindowList().isEmpty()) {
    SQLSelect->setEnabled(false);
    return;
  }
  TforSQL* w = ActiveSQLWindow();
  TSynMemo* editor = focusedEditorOf(w);
  // Any other child or focused control leaves the state as it was.
  if (!editor) return;
  SQLSelect->setEnabled(editor->SelAvail() && !w->IsObjectEditor);
}

void TforMDIMain::SQLScriptUpdate() {
  TforSQL* w = ActiveSQLWindow();
  SQLScript->setEnabled(w && focusedEditorOf(w));
}

void TforMDIMain::ExplanationPlanUpdate() {
  TforSQL* w = ActiveSQLWindow();
  ExplanationPlan->setEnabled(w && focusedEditorOf(w) && !w->IsObjectEditor);
}

void TforMDIMain::ExecSQLDebugUpdate() {
  TforSQL* w = ActiveSQLWindow();
  // Debugging additionally needs the session's Net option to be off.
  ExecSQLDebug->setEnabled(w && !orseMain->Options().Net() && focusedEditorOf(w) && !w->IsObjectEditor);
}

void TforMDIMain::actSendtoExecute() {
  TSynMemo* editor = FocusedEditor();
  if (!editor || editor->FileName.isEmpty()) return;
  // The file as saved is sent; the mail program's window asks for the rest.
  auto* mapi = new TMapiControl;
  mapi->ShowDialog = true;
  mapi->AutoDelete = true;
  mapi->AttachedFiles << editor->FileName;
  mapi->Subject = QFileInfo(editor->FileName).fileName();
  mapi->Body = mapi->Subject;
  // Error codes from the mail control become readable messages; any other code is reported with
  // its number.
  mapi->OnMapiError = [](QObject*, int code) {
    QString text;
    switch (code) {
      case TMapiControl::kNoMailProgram:
        text = QStringLiteral("No mail program is available (xdg-email was not found).");
        break;
      case 3: text = QStringLiteral("No mail program is set up on this desktop."); break;
      default:
        text = QStringLiteral("The mail program could not take the message (xdg-email ended with code %1).")
                   .arg(code);
    }
    MessageDlg(text, MsgDlgType::Error, mbOK);
  };
  mapi->Sendmail();
}

void TforMDIMain::AskAndExportGrid(const QString& defaultExt, const QString& filter, GridExportRoutine save,
                                   grid::DataGrid* grid, const QString& defaultFileName) {
  if (!grid) return;
  QString name = SaveFileDialog(this, QString(), defaultFileName, filter);
  if (name.isEmpty()) return;
  // The default extension is added only to a name that has no suffix and no existing file:
  // "report" becomes "report.xml", while "report.txt", or an existing "report", is kept as given.
  if (QFileInfo(name).suffix().isEmpty() && !QFileInfo::exists(name)) name += QLatin1Char('.') + defaultExt;
  try {
    // Any exception from the export routine is shown as an error, and no file name is remembered.
    save(grid, name, true);
  } catch (const std::exception& e) {
    ShowError(ErrorMessage(e));
  }
}

void TforMDIMain::ExportXMLExecute() {
  AskAndExportGrid(QStringLiteral("xml"), QStringLiteral("XML File (*.xml)"), dataviews::ExportGridToXML,
                   FocusedGrid(), QStringLiteral("ExpGrid.xml"));
}

void TforMDIMain::ExportXLSExecute() {
  AskAndExportGrid(QStringLiteral("xls"), QStringLiteral("Microsoft Excel 4.0 Worksheet (*.xls)"),
                   dataviews::ExportGridToXLS, FocusedGrid(), QStringLiteral("ExpGrid.xls"));
}

void TforMDIMain::ExportHTMLExecute() {
  AskAndExportGrid(QStringLiteral("htm"), QStringLiteral("HTML File (*.htm *.html)"),
                   dataviews::ExportGridToHTML, FocusedGrid(), QStringLiteral("ExpGrid.htm"));
}

void TforMDIMain::ExportTableData1Click() {
  dataviews::TforExportTableSQL dialog(orseMain);
  dialog.exec();
}

void TforMDIMain::ReportTablesHTML1Click() {
  dataviews::TforExportTableHTML dialog(orseMain);
  dialog.exec();
}

void TforMDIMain::GenerateSQLExecute() {
  // The dialog takes the focus: keep the editor it writes into.
  QPointer<TSynMemo> editor = FocusedEditor();
  if (!editor) return;
  TUpdateSQLEditForm dialog(orseMain);
  if (dialog.exec() != QDialog::Accepted || !editor) return;
  // Nothing generated inserts nothing, so the selection is not lost.
  if (const QString text = dialog.SQLText(); !text.isEmpty()) {
    // The generated text replaces the editor's selection, and the focus returns to that editor.
    editor->SetSelText(text);
    editor->setFocus();
  }
}

statements::Context TforMDIMain::statementContext() {
  // Statements run on the main session; after them the callback refreshes the DBMS output pane.
  return {orseMain, [this] { DBMSOutPutRefreshExecute(); }};
}

void TforMDIMain::SQLSimpleExecute() {
  if (TforSQL* w = ActiveSQLWindow()) statements::Execute(w, false, statementContext());
}

void TforMDIMain::SQLSelectExecute() {
  if (TforSQL* w = ActiveSQLWindow()) statements::Execute(w, true, statementContext());
}

void TforMDIMain::SQLScriptExecute() {
  if (TforSQL* w = ActiveSQLWindow()) statements::Script(w, statementContext(), ScriptErrors);
}

void TforMDIMain::ExplanationPlanExecute() {
  if (TforSQL* w = ActiveSQLWindow()) statements::ExplanationPlan(w, statementContext());
}

void TforMDIMain::ExecSQLDebugExecute() {
  TforSQL* w = ActiveSQLWindow();
  if (!w) return;
  // DebugBlock yields nothing when the window has nothing to debug; then no run starts.
  if (const std::optional<QString> block = statements::DebugBlock(w)) StartDebugRun(orseMain, *block, w);
}

void TforMDIMain::StartDebugRun(oda::TOraSession* session, const QString& sql, TforSQL* window) {
  RunGuarded([&] {
    // An SQL window's breakpoints are passed to the debugger. Without a window, a null pointer is
    // passed instead of an empty list.
    const dict::EditorBreakpoints breakpoints =
        window ? window->DebugBreakpoints() : dict::EditorBreakpoints();
    debugger::DebugStatement(session, sql, nullptr, window ? &breakpoints : nullptr);
  });
}

dict::EditorBreakpoints TforMDIMain::PackageEditorBreakpoints() {
  dict::EditorBreakpoints all;
  // The active window first, as the windows stand on one another.
  const QList<QMdiSubWindow*> children = mdiArea_->subWindowList(QMdiArea::StackingOrder);
  for (auto it = children.crbegin(); it != children.crend(); ++it) {
    // Only package editors add breakpoints, appended in that order; other children are skipped.
    if (auto* editor = qobject_cast<TforEditPLSQL*>((*it)->widget())) {
      dict::EditorBreakpoints one = editor->DebugBreakpoints();
      all.insert(all.end(), std::make_move_iterator(one.begin()), std::make_move_iterator(one.end()));
    }
  }
  return all;
}

TforSQL* TforMDIMain::OpenObjectEditor(const QString& objectType, const QString& objectName,
                                       const QString& caption, const QString& text) {
  auto* w = new TforSQL;
  w->SetObjectMode(objectType, objectName);
  w->ediSQL->SetText(text);
  // The loaded text must not count as a user edit: undo is emptied and the editor is marked
  // unmodified, so closing it does not ask to save.
  w->ediSQL->ClearUndo();
  w->ediSQL->SetModified(false);
  // After the text: filling the editor set the caption by the text rules.
  w->setWindowTitle(caption);
  AddChild(w);
  return w;
}

// Procedure1Click opens the function template and Procedure2Click the procedure template, both on
// the main session.
void TforMDIMain::Procedure1Click() { dict::NewObjectFromTemplate(orseMain, dict::tkFunction); }
void TforMDIMain::Procedure2Click() { dict::NewObjectFromTemplate(orseMain, dict::tkProcedure); }
void TforMDIMain::Package1Click() { dict::NewObjectFromTemplate(orseMain, dict::tkPackage); }
void TforMDIMain::Trigger1Click() { dict::NewObjectFromTemplate(orseMain, dict::tkTrigger); }

void TforMDIMain::EditorOptionsClick() { qm::EditorOptionsClick(this); }
void TforMDIMain::EditorOptions1Click() { qm::EditorOptions1Click(mdiArea_, this); }

bool TforMDIMain::CheckSave(QWidget* form, const QString& caption, TSynMemo* editor) {
  // Returns true when the caller may go on closing. An unmodified or missing editor needs no
  // question; Yes saves and returns the save's result; Cancel returns false.
  if (!editor || !editor->Modified()) return true;
  // An editor never saved to a file is named in the question by the window's caption.
  const QString name = editor->FileName.isEmpty() ? caption : editor->FileName;
  switch (MessageDlg(QStringLiteral("Save changes to '") + name + QStringLiteral("'?"),
                     MsgDlgType::Confirmation, mbYesNoCancel)) {
    case mrYes: return SaveFileExecute(form, editor);
    case mrNo: return true;
    default: return false;
  }
}

bool TforMDIMain::SaveFileExecute(QWidget* form, TSynMemo* editor) {
  if (!form || !editor) return true;
  // An editor with no file name goes through Save As instead.
  if (editor->FileName.isEmpty()) return SaveAsFileExecute(form, editor);
  // BeginUpdate and EndUpdate bracket the save, and they are balanced on both the success and the
  // failure path.
  editor->BeginUpdate();
  const bool saved = SaveFile(form, editor);
  if (saved) editor->SetModified(false);
  editor->EndUpdate();
  return saved;
}

bool TforMDIMain::SaveAsFileExecute(QWidget* form, TSynMemo* editor) {
  if (!form || !editor) return true;
  const bool packageEditor = qobject_cast<TforEditPLSQL*>(form) != nullptr;
  const QString filter =
      packageEditor ? QStringLiteral(
                          "Package files (*.pkg);;SQL files (*.sql);;Plain text files (*.txt);;All files (*)")
                    : QStringLiteral("SQL files (*.sql);;Plain text files (*.txt);;All files (*)");
  // A package editor offers its package name as the initial file name and lists package files
  // first in the filter.
  const QString initial = packageEditor ? qobject_cast<TforEditPLSQL*>(form)->PackageName : QString();
  QString name = SaveFileDialog(this, QString(), initial, filter);
  // A cancelled dialog saved nothing: a close waiting on it must stop.
  if (name.isEmpty()) return false;
  // A package saved without an extension must open as a package again.
  if (QFileInfo(name).suffix().isEmpty() && !QFileInfo::exists(name))
    name += packageEditor ? QStringLiteral(".pkg") : QStringLiteral(".sql");
  editor->BeginUpdate();
  bool saved = false;
  // SQL windows and package editors save through SaveFile, which writes to editor->FileName. The
  // new name is therefore set first and, if the write fails, put back.
  if (qobject_cast<TforSQL*>(form) || packageEditor) {
    // The document keeps its own file until the new one is written.
    const QString previous = editor->FileName;
    editor->FileName = name;
    saved = SaveFile(form, editor);
    if (!saved) editor->FileName = previous;
  } else {
    QString error;
    // Any other editor writes its text directly to the chosen name and shows the error if that
    // fails.
    saved = editor->SaveToFile(name, &error);
    if (!saved) ShowError(error);
  }
  if (saved) {
    // After a successful save, an editor that is not read-only takes the new name as its file; the
    // name also joins the MRU list and the editor becomes unmodified.
    if (!editor->ReadOnly()) editor->FileName = name;
    MRUManager->Add(name);
    editor->SetModified(false);
  }
  editor->EndUpdate();
  return saved;
}

bool TforMDIMain::SaveFile(QWidget* form, TSynMemo* editor) {
  if (!form || !editor) return true;
  // A package editor writes the whole package through SavePackageToFile, and any exception is
  // shown and turned into false.
  if (auto* package = qobject_cast<TforEditPLSQL*>(form)) {
    try {
      package->SavePackageToFile(editor->FileName);
    } catch (const std::exception& e) {
      ShowError(ErrorMessage(e));
      return false;
    }
    return true;
  }
  QString error;
  if (!editor->SaveToFile(editor->FileName, &error)) {
    ShowError(QStringLiteral("Cannot create file \"%1\". %2").arg(editor->FileName, error));
    return false;
  }
  // An SQL window keeps the age of the file it has just written in FileAge.
  if (auto* sql = qobject_cast<TforSQL*>(form)) sql->FileAge = FileAgeOf(editor->FileName);
  return true;
}

void TforMDIMain::Close1Click() { close(); }

void TforMDIMain::meitGeneralClick() {
  TforOptions dialog(this);
  // Options are reloaded only when the dialog is accepted, which also reapplies the session,
  // search and mail slot settings.
  if (dialog.exec() == QDialog::Accepted) LoadOptions();
}

QString TforMDIMain::InformationText() const {
  // Each call that may throw without a client library or connection yields an empty string
  // instead, so the report is always complete.
  auto safe = [](const std::function<QString()>& f) {
    try {
      return f();
    } catch (const std::exception&) {
      return QString();  // nothing to report without a client or connection
    }
  };
  // Call style 1, 2 or 3 gives the name at that index, so 2 gives "OCI80"; any other value,
  // including a failed call read as 0, leaves the field empty.
  const int style = safe([this] { return QString::number(orseMain->OCICallStyle()); }).toInt();
  const char* styles[] = {"", "OCI73", "OCI80", "OCI81"};
  QStringList lines;
  lines << QStringLiteral("Oci version : ") + safe([this] { return orseMain->ClientVersion(); })
        << QStringLiteral("DLL : ") + safe([this] { return orseMain->LibraryName(); })
        << QStringLiteral("OCI Version : ") +
               QString::fromLatin1(style >= 1 && style <= 3 ? styles[style] : "")
        << QStringLiteral("Call Style : ") +
               QString::fromLatin1(orseMain->Options().UseOCI7() ? "OCI73" : "OCI80")
        << QStringLiteral("Oracle version : ") +
               safe([this] { return orseMain->Connected() ? orseMain->ServerVersion() : QString(); })
        << QStringLiteral("Home : ") + orseMain->HomeName();
  return lines.join(QLatin1Char('\n'));
}

void TforMDIMain::Information1Click() { MessageDlg(InformationText(), MsgDlgType::Information, mbOK); }

void TforMDIMain::About1Click() { AboutBox->Execute(this); }

namespace {
// A dynamic property on a sub-window that holds the geometry the user gave it while it is shown
// clipped to fit; it is absent whenever the window stands where it was wanted.
const char kWantedGeometry[] = "qmWantedGeometry";
}

QRect TforMDIMain::FitInside(const QRect& wanted, const QSize& minimum, const QSize& area) {
  QRect g = wanted;
  if (QRect(QPoint(0, 0), area).contains(g)) return g;
  // The size is capped at the area but never shrunk below the minimum, itself capped at the wanted
  // size. With a 900-pixel-wide minimum, a 1000-pixel-wide window in an 800-pixel area becomes 900
  // wide and is placed at x 0.
  g.setSize(g.size().boundedTo(area).expandedTo(minimum.boundedTo(g.size())));
  // The position is clamped to [0, area - size]: in an 800x600 area, a window wanted at (700,500)
  // and sized 300x200 moves to (500,400).
  g.moveLeft(std::max(0, std::min(g.x(), area.width() - g.width())));
  g.moveTop(std::max(0, std::min(g.y(), area.height() - g.height())));
  return g;
}

void TforMDIMain::KeepInside(QMdiSubWindow* sub) {
  const QSize area = mdiArea_->viewport()->size();
  // Minimised and maximised windows are left alone, as are areas smaller than 200x150.
  if (!sub || sub->isMinimized() || sub->isMaximized() || area.width() < 200 || area.height() < 150) return;
  const QVariant kept = sub->property(kWantedGeometry);
  // The remembered wanted geometry is fitted rather than the current one, so a window shrunk by a
  // smaller area grows back when the area grows.
  const QRect wanted = kept.isValid() ? kept.toRect() : sub->geometry();
  const QRect fitted = FitInside(wanted, sub->minimumSizeHint(), area);
  if (fitted != sub->geometry()) {
    // fitting_ tells eventFilter that this move and resize come from the fit and not from the
    // user, so the wanted geometry survives.
    fitting_ = true;
    sub->setGeometry(fitted);
    fitting_ = false;
  }
  // The wanted geometry is remembered only when the fit changed it.
  sub->setProperty(kWantedGeometry, fitted == wanted ? QVariant() : QVariant(wanted));
}

bool TforMDIMain::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  // On a resize of the viewport, windows are refitted; the first resize, which has no valid old
  // size, is skipped.
  if (watched == mdiArea_->viewport() && type == QEvent::Resize) {
    const auto* resize = static_cast<QResizeEvent*>(event);
    const QRect before(QPoint(0, 0), resize->oldSize());
    // Only windows that were wholly visible, or that were made to fit: one
    // the user pushed partly out stays where it is.
    if (resize->oldSize().isValid())
      for (QMdiSubWindow* sub : mdiArea_->subWindowList())
        if (sub->property(kWantedGeometry).isValid() || before.contains(sub->geometry())) KeepInside(sub);
  } else if ((type == QEvent::Move || type == QEvent::Resize) && !fitting_) {
    // Moved or sized by the user (or tiled): that is where it wants to be.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(watched)) sub->setProperty(kWantedGeometry, QVariant());
  }
  return QMainWindow::eventFilter(watched, event);
}

void TforMDIMain::FitFloatingOutput() {
  // Does nothing while a mouse button is still held or once the pane is docked again.
  if (!paDBMSOutPut->isFloating() || QApplication::mouseButtons() != Qt::NoButton) return;
  QScreen* s = QGuiApplication::screenAt(paDBMSOutPut->frameGeometry().topLeft());
  if (!s) s = screen();
  if (!s) return;
  const QRect available = s->availableGeometry();
  // The frame is the difference between the outer and inner sizes, so the target size applies to
  // the content and the frame is added on top.
  const QSize frame = paDBMSOutPut->frameGeometry().size() - paDBMSOutPut->size();
  // Half the main window wide and a quarter of it high, as it first floats.
  const QSize wanted(std::max(300, width() / 2), std::max(150, height() / 4));
  const QSize size = wanted.boundedTo(available.size() - frame);
  QRect g(paDBMSOutPut->frameGeometry().topLeft(), size + frame);
  // The frame is kept wholly on the available area of the screen it is on, moved left or up as
  // needed.
  g.moveLeft(std::max(available.left(), std::min(g.left(), available.right() + 1 - g.width())));
  g.moveTop(std::max(available.top(), std::min(g.top(), available.bottom() + 1 - g.height())));
  paDBMSOutPut->resize(size);
  paDBMSOutPut->move(g.topLeft());
}

void TforMDIMain::FreeChildKeys(QMdiSubWindow* sub) {
  QMenu* menu = sub ? sub->systemMenu() : nullptr;
  if (!menu) return;
  // Only the main window's own direct-child actions count as taken keys.
  const QList<QAction*> own = findChildren<QAction*>(Qt::FindDirectChildrenOnly);
  auto taken = [&own](const QKeySequence& key) {
    return std::any_of(own.cbegin(), own.cend(), [&key](const QAction* a) { return a->shortcut() == key; });
  };
  const QList<QKeySequence> close = QKeySequence::keyBindings(QKeySequence::Close);
  const QKeySequence ctrlF4(QKeyCombination(Qt::ControlModifier, Qt::Key_F4));
  for (QAction* a : menu->actions()) {
    // A system menu shortcut that clashes with a main window action is cleared. A Close binding
    // moves to Ctrl+F4 instead, when no main window action uses Ctrl+F4.
    if (a->shortcut().isEmpty() || !taken(a->shortcut())) continue;
    // Closing keeps the key it has everywhere.
    a->setShortcut(close.contains(a->shortcut()) && !taken(ctrlF4) ? ctrlF4 : QKeySequence());
  }
}

void TforMDIMain::AddChild(QWidget* child) {
  // A window without a size of its own (a SQL window) takes most of the
  // area rather than the few rows its layout asks for.
  const bool sized = child->testAttribute(Qt::WA_Resized);
  const QSize designed = child->size();
  QMdiSubWindow* sub = mdiArea_->addSubWindow(child);
  sub->setAttribute(Qt::WA_DeleteOnClose);
  const QSize area = mdiArea_->viewport()->size();
  if (!sized && area.width() >= 400 && area.height() >= 300)
    sub->resize(sub->size().expandedTo(QSize(area.width() * 4 / 5, area.height() * 5 / 6)));
  child->show();
  sub->show();
  // A window with a size of its own opens at that size, its frame added.
  if (sized) sub->resize(sub->size() + designed - child->size());
  // Never beyond the work area: a part outside it cannot be reached.
  KeepInside(sub);
  // The filter is installed only after the initial sizing, so those moves are not taken for the
  // user's wishes.
  sub->installEventFilter(this);
  FreeChildKeys(sub);
  // A new child is the active one, also while the program is in the background.
  mdiArea_->setActiveSubWindow(sub);
}

void TforMDIMain::OpenFileByName(const QString& name) {
  if (ClassifyArgument(name) == ArgumentKind::ConnectString) {
    // Connecting over a live session would end it and its uncommitted work.
    if (orseMain->Connected()) {
      ShowMessage(texts::FirstDisconnect());
      return;
    }
    // The Net option is switched off and back to its own value before the connect string is set.
    const bool net = orseMain->Options().Net();
    orseMain->Options().setNet(false);
    orseMain->Options().setNet(net);
    orseMain->setConnectString(name);
    try {
      orseMain->PerformConnect();
    } catch (const std::exception& e) {
      // user@server only: the string itself carries the password.
      ShowError(texts::CannotConnectTo() + orseMain->Username() + QLatin1Char('@') + orseMain->Server() +
                QLatin1Char('\n') + ErrorMessage(e));
    }
    return;
  }
  // A .pkg suffix, in any case, opens a package editor on the main session; any other file opens
  // in an SQL window.
  if (QFileInfo(name).suffix().toUpper() == QLatin1String("PKG")) {
    // unique_ptr deletes the window if loading throws. In that case the name is not added to the
    // MRU list, and the exception reaches the caller.
    auto editor = std::make_unique<TforEditPLSQL>();
    editor->LoadPackageFromFile(orseMain, name);
    AddChild(editor.release());
  } else {
    auto window = std::make_unique<TforSQL>();
    window->LoadFromFile(name);
    AddChild(window.release());
  }
  MRUManager->Add(name);
}

void TforMDIMain::HandOver(const QString& argument, std::function<void()> done) {
  // The argument is queued and tried at once; done runs after it has been processed, also when
  // opening failed.
  handOvers_.push_back({argument, std::move(done)});
  processHandOvers();
}

void TforMDIMain::processHandOvers() {
  while (!handOvers_.empty()) {
    // A modal dialog may be in the middle of something, and the session may
    // be someone else's (the query runner's worker): wait.
    oda::TOraSessionLease lease;
    // No lease is taken while a modal dialog is open, so a failed lease and an open dialog both
    // lead to the retry timer, with the queue left intact.
    if (!QApplication::activeModalWidget()) lease = orseMain->TryLease(QStringLiteral("a hand-over"));
    if (!lease) {
      handOverTimer_->start();
      return;
    }
    // The lease lasts for one pass of the loop, so the session stays with this window while the
    // entry is opened.
    PendingHandOver next = std::move(handOvers_.front());
    handOvers_.pop_front();
    // The window is restored, raised and activated before each entry opens, so the new child and
    // any error appear in front.
    if (isMinimized())
      showNormal();
    else
      show();
    raise();
    activateWindow();
    try {
      OpenFileByName(next.argument);
    } catch (const std::exception& e) {
      ShowError(OpeningErrorText(next.argument, e));
    }
    if (next.done) next.done();
  }
}

void TforMDIMain::orseMainConnectChange(bool connected) {
  Disconnect->setEnabled(connected);
  ConnectDB->setEnabled(!connected);
  if (connected) {
    // The caption shows user@server and the server version while connected; UpdateCaption restores
    // the plain title on disconnect.
    setWindowTitle(QStringLiteral("Quillmoor ") + GetAppVersion() + QStringLiteral(" - ") +
                   orseMain->Username() + QLatin1Char('@') + orseMain->Server() + QLatin1Char(' ') +
                   orseMain->ServerVersion());
    // The last connection's settings become the next start's defaults.
    if (ReadRegBool(QStringLiteral("NetOption"), false) != orseMain->Options().Net())
      WriteRegBool(QStringLiteral("NetOption"), orseMain->Options().Net());
    if (ReadRegInt(QStringLiteral("ConnectMode"), 0) != int(orseMain->ConnectMode()))
      WriteRegString(QStringLiteral("ConnectMode"), QString::number(int(orseMain->ConnectMode())));
    // The code insight lists are reloaded for the new connection; any failure is kept inside
    // RunGuarded.
    RunGuarded([this] { GetUserObjectsExecute(); });
    // A new server session starts with its output off, so the output is switched on again if the
    // pane's action is checked.
    if (DBMSOutPut->isChecked()) dict::SetDbmsOutput(orseMain, true);
    try {
      // The module name is registered through dbms_application_info; a failure is ignored.
      orseMain->ExecSQL(QStringLiteral("begin\ndbms_application_info.set_module('") + texts::ModuleName() +
                        QStringLiteral("','');\nend;"));
    } catch (const std::exception&) {
      // Without access to the package the module simply stays unnamed.
    }
  } else {
    UpdateCaption();
  }
  const QList<QMdiSubWindow*> children = mdiArea_->subWindowList(QMdiArea::StackingOrder);
  for (QMdiSubWindow* sub : children)  // bottom-most first: the last index first
    if (auto* explorer = qobject_cast<TQuillmoorBeta*>(sub->widget())) explorer->BuildObjectTree();
}

bool TforMDIMain::event(QEvent* e) {
  if (e->type() == QEvent::WindowActivate) {
    // Activating the application makes every child check its file, through FormActivate.
    FormActivate();
  } else if (e->type() == QEvent::WindowDeactivate) {
    // Leaving the program is a real activation change for every child.
    for (QMdiSubWindow* sub : mdiArea_->subWindowList())
      if (QWidget* w = sub->widget(); w && w->metaObject()->indexOfMethod("ArmFileCheck()") >= 0)
        QMetaObject::invokeMethod(w, "ArmFileCheck");
  }
  return QMainWindow::event(e);
}

void TforMDIMain::FormActivate() {
  // Every child checks its file, the last index first.
  const QList<QMdiSubWindow*> children = mdiArea_->subWindowList(QMdiArea::CreationOrder);
  for (auto it = children.crbegin(); it != children.crend(); ++it) {
    QWidget* w = (*it)->widget();
    // Only widgets that declare PostFileCheck() are called, and each is invoked by name.
    if (w && w->metaObject()->indexOfMethod("PostFileCheck()") >= 0)
      QMetaObject::invokeMethod(w, "PostFileCheck");
  }
}

void TforMDIMain::subWindowActivated(QMdiSubWindow* sub) {
  // A repeated signal for the same window is ignored. Otherwise the old window is deactivated
  // before the new one activates, and a null sub-window activates nothing.
  if (sub == lastActive_) return;
  if (lastActive_ && lastActive_->widget() &&
      lastActive_->widget()->metaObject()->indexOfMethod("FormDeactivate()") >= 0)
    QMetaObject::invokeMethod(lastActive_->widget(), "FormDeactivate");
  lastActive_ = sub;
  if (sub && sub->widget() && sub->widget()->metaObject()->indexOfMethod("FormActivate()") >= 0)
    QMetaObject::invokeMethod(sub->widget(), "FormActivate");
  // Actions are refreshed at once rather than waiting for the timer tick.
  UpdateActions();
}

bool TforMDIMain::FormCloseQuery() {
  // Pending events are handled first, so the children see the current state before they are asked
  // to close.
  QCoreApplication::processEvents();
  // From the last index to the first: the topmost child closes last, and the
  // first child that refuses stops the loop and the main window's close.
  const QList<QMdiSubWindow*> children = mdiArea_->subWindowList(QMdiArea::StackingOrder);
  for (QMdiSubWindow* sub : children)
    if (!sub->close()) return false;
  return true;
}

void TforMDIMain::FormClose() {
  // The commit happens only with the AutoCommit option set and a live session. A failed commit is
  // shown, but the close goes on.
  if (ReadOptionBool(QStringLiteral("AutoCommit")) && orseMain->Connected()) {
    try {
      orseMain->Commit();
    } catch (const std::exception& e) {
      ShowError(ErrorMessage(e));
    }
  }
  WriteRegBool(QStringLiteral("SearchBackwards"), SearchBackwards);
  WriteRegBool(QStringLiteral("SearchCaseSensitive"), SearchCaseSensitive);
  WriteRegBool(QStringLiteral("SearchFromCaret"), SearchFromCaret);
  WriteRegBool(QStringLiteral("SearchSelectionOnly"), SearchSelectionOnly);
  WriteRegBool(QStringLiteral("SearchTextAtCaret"), SearchTextAtCaret);
  WriteRegBool(QStringLiteral("SearchWholeWords"), SearchWholeWords);
  WriteRegString(QStringLiteral("FindTokens"), FindTokens, kMRUKey);
  WriteRegString(QStringLiteral("ReplaceTokens"), ReplaceTokens, kMRUKey);
  // The current directory is stored with a trailing slash.
  WriteRegString(QStringLiteral("QMRCurrentDirectory"), CurrentDirectory() + QLatin1Char('/'), kMRUKey);
  // The mail slot is closed so that messages stop arriving while the window shuts down.
  applyMailSlot(false);
}

void TforMDIMain::closeEvent(QCloseEvent* e) {
  // FormClose runs only after every child has closed; a refusal leaves the window open and
  // unchanged.
  if (!FormCloseQuery()) {
    e->ignore();
    return;
  }
  FormClose();
  e->accept();
}

void TforMDIMain::FormDestroy() {
  // The MRU list is stored and the code insight lists are emptied during the destroy hook.
  MRUManager->Store();
  UserObjects.clear();
  ObjectMembers.clear();
  StandardMethods.clear();
}

void TforMDIMain::showSqlMonitor(const QString& session, const QString& text, const QString& binds) {
  // Statements are ignored while the monitor is inactive. The window is created on the first shown
  // statement and then reused.
  if (!OraSQLMonitor->Active()) return;
  if (!sqlMonitorView_) {
    // A Qt::Window dialog owned by the main window, so it floats as its own top-level window and
    // is destroyed with the main window.
    auto* window = new QDialog(this, Qt::Window);
    window->setObjectName(QStringLiteral("SQLMonitor"));
    window->setWindowTitle(QStringLiteral("SQL Monitor"));
    sqlMonitorView_ = new QPlainTextEdit(window);
    sqlMonitorView_->setReadOnly(true);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(sqlMonitorView_);
    window->resize(560, 320);
  }
  // Each statement is appended as "session: text", with its binds on an indented line below when
  // there are any.
  sqlMonitorView_->appendPlainText(session + QStringLiteral(": ") + text +
                                   (binds.isEmpty() ? QString() : QStringLiteral("\n  ") + binds));
  // The window is shown again for each statement, so closing it hides it only until the next one.
  sqlMonitorView_->window()->show();
}

}  // namespace qm
