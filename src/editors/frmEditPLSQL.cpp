/*
 * Edits a PL/SQL package as two panes, specification and body, stacked and switched by the tabs or
 * the Change View action. A loaded text is split once: the specification goes to its pane, and the
 * body's lines go to fullBody_, kept without their closing "/" lines. In MultiSections mode the
 * body pane shows one method's section, and StoreSection writes that section back into fullBody_,
 * which must happen before anything reads the whole body: a compile, a save, a re-parse or a
 * breakpoint run. ParseMethods builds the method list from fullBody_, and bodyChanged_ and
 * parseStale_ mark when that parse is out of date. Compiles feed a message frame under each pane,
 * and per-pane debug plug-ins keep the breakpoints.
 */
#include "editors/frmEditPLSQL.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <tuple>

#include "dictionary/DictQuery.h"
#include "dictionary/DictText.h"
#include "dictionary/MainWindowAccess.h"
#include "editors/DebugSupport.h"
#include "editors/FrameMessageView.h"
#include "platform/dialogs/DialogService.h"
#include "platform/files/AtomicFile.h"
#include "platform/oda/Oda.h"
#include "platform/syn/SynAutoCorrect.h"
#include "platform/syn/SynCompletionProposal.h"
#include "platform/syn/SynEdit.h"
#include "services/ALStatusBar.h"
#include "services/AppErrors.h"
#include "services/EditorSettings.h"

namespace qm {

namespace {

// The line break that parse_.Text() and StoreSection's flattened body use; offsets there count two
// characters for each line break.
const QString kCrLf = QStringLiteral("\r\n");

// The method list runs the body's bookkeeping before it opens.
class TMethodCombo : public QComboBox {
public:
  using QComboBox::QComboBox;
  // Run just before the list opens; the constructor points it at coboMethodsDropDown, so an edited
  // body is parsed again before its methods are offered.
  std::function<void()> OnDropDown;
  void showPopup() override {
    if (OnDropDown) OnDropDown();
    QComboBox::showPopup();
  }
};

// An error list that shows gets its 80 pixels, also when its pane was laid
// out while the list was hidden.
void giveErrorsRoom(QSplitter* panel, QWidget* errors) {
  // A hidden list or a splitter with no height yet has no sizes worth changing.
  if (errors->isHidden() || panel->height() <= 0) return;
  const QList<int> sizes = panel->sizes();
  // A list already given 40 pixels or more keeps its size. Example: sizes {500, 0} give a total of
  // 500 and become {420, 80}; a total of 50 becomes {0, 50}.
  if (sizes.value(1) >= 40) return;
  const int total = sizes.value(0) + sizes.value(1);
  panel->setSizes({std::max(0, total - 80), std::min(80, total)});
}

// A letter first, then letters, digits, "_", "$" or "#": "PKG_A" passes, while "my pkg" or "1X"
// does not, and such a name is treated as quoted.
bool isPlainName(const QString& name) {
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z][A-Za-z0-9_$#]*$"));
  return plain.match(name).hasMatch();
}

// Whether the pane's text is these UTF-8 bytes, compared in the editor's
// own buffer.
bool holdsText(TSynMemo* pane, const QByteArray& bytes) {
  // A different length means a different text, and checking it first keeps the memcmp below from
  // reading past either buffer.
  if (pane->SendScintilla(QsciScintillaBase::SCI_GETLENGTH) != bytes.size()) return false;
  const auto* held =
      reinterpret_cast<const char*>(pane->SendScintilla(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
  return held && std::memcmp(held, bytes.constData(), bytes.size()) == 0;
}

// A server error that only says the unit compiled with errors: the lists
// show them.
bool compiledWithErrors(const std::exception& e) {
  // dynamic_cast yields null for any other exception type, so only database errors carrying this
  // code count.
  const auto* ora = dynamic_cast<const oda::EOraError*>(&e);
  return ora && ora->ErrorCode() == 24344;
}

}  // namespace

// Builds the actions, the control bar, the menu, the two split panes and the status bar, then
// wires their signals; FormCreate comes last because it uses the frames and panes made here.
TforEditPLSQL::TforEditPLSQL(QWidget* parent) : TEditorForm(parent, 262) {
  setObjectName(QStringLiteral("forEditPLSQL"));
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Edit Package PLSQL"));

  // makeAction also adds each action to the window so its shortcut works, and runs its handler
  // through RunGuarded.
  CompileSpecification = makeAction("CompileSpecification", QStringLiteral("Compile Specification"),
                                    QStringLiteral("Compile Specification"), QStringLiteral("Shift+F7"),
                                    "compile-spec", &TforEditPLSQL::CompileSpecificationExecute);
  CompileBody = makeAction("CompileBody", QStringLiteral("Compile Body"), QStringLiteral("Compile Body"),
                           QStringLiteral("Shift+F8"), "compile-body", &TforEditPLSQL::CompileBodyExecute);
  CompileAll = makeAction("CompileAll", QStringLiteral("Compile All"), QStringLiteral("Compile All"),
                          QStringLiteral("Shift+F9"), "compile-all", &TforEditPLSQL::CompileAllExecute);
  MultiSections =
      makeAction("MultiSections", QStringLiteral("MultiSections"), QStringLiteral("MultiSections"), QString(),
                 "sections", &TforEditPLSQL::MultiSectionsExecute);
  // MultiSectionsUpdate keeps the checked state equal to sectionMode_.
  MultiSections->setCheckable(true);
  ChangeView = makeAction("ChangeView", QStringLiteral("Change view"), QStringLiteral("Change View"),
                          QStringLiteral("Ctrl+B"), "change-view", &TforEditPLSQL::ChangeViewExecute);
  DebugInformation = makeAction("DebugInformation", QStringLiteral("Debug information"),
                                QStringLiteral("Generate Debug information"), QString(), "debug",
                                &TforEditPLSQL::DebugInformationExecute);

  // The control bar: the method list with its view buttons, then the
  // compile buttons.
  cobaMain = new QWidget(this);
  cobaMain->setObjectName(QStringLiteral("cobaMain"));
  tobaMethods = new QToolBar(cobaMain);
  tobaMethods->setObjectName(QStringLiteral("tobaMethods"));
  tobaMethods->setIconSize(QSize(16, 16));
  paSep = new QLabel(QStringLiteral("Methods :"), tobaMethods);
  paSep->setObjectName(QStringLiteral("paSep"));
  paSep->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  paSep->setContentsMargins(4, 0, 4, 0);
  auto* combo = new TMethodCombo(tobaMethods);
  combo->OnDropDown = [this] { coboMethodsDropDown(); };
  coboMethods = combo;
  coboMethods->setObjectName(QStringLiteral("coboMethods"));
  coboMethods->setFixedWidth(199);
  coboMethods->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  tobaMethods->addWidget(paSep);
  tobaMethods->addWidget(coboMethods);
  tobaMethods->addSeparator();
  tobaMethods->addAction(MultiSections);
  tobaMethods->addSeparator();
  tobaMethods->addAction(ChangeView);
  tobaMethods->addSeparator();
  tobaMethods->addAction(DebugInformation);
  tobaSQL = new QToolBar(cobaMain);
  tobaSQL->setObjectName(QStringLiteral("tobaSQL"));
  tobaSQL->setIconSize(QSize(16, 16));
  for (QAction* a : {CompileSpecification, CompileBody, CompileAll}) tobaSQL->addAction(a);
  auto* barLayout = new QHBoxLayout(cobaMain);
  barLayout->setContentsMargins(0, 0, 0, 0);
  barLayout->setSpacing(6);
  barLayout->addWidget(tobaMethods);
  barLayout->addWidget(tobaSQL);
  barLayout->addStretch(1);

  PopupMenu = new QMenu(this);
  PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
  PopupMenu->addAction(ChangeView);
  PopupMenu->addSeparator();
  PopupMenu->addActions({CompileSpecification, CompileBody, CompileAll});
  PopupMenu->addSeparator();
  PopupMenu->addAction(MultiSections);
  PopupMenu->addSeparator();
  PopupMenu->addAction(DebugInformation);
  // The menu's actions are brought up to date each time it opens.
  connect(PopupMenu, &QMenu::aboutToShow, this, &TforEditPLSQL::updateActions);

  pacoEditors = new QStackedWidget(this);
  pacoEditors->setObjectName(QStringLiteral("pacoEditors"));
  paSpec = new QSplitter(Qt::Vertical, pacoEditors);
  paSpec->setObjectName(QStringLiteral("paSpec"));
  paBody = new QSplitter(Qt::Vertical, pacoEditors);
  paBody->setObjectName(QStringLiteral("paBody"));
  // makePane fills the message panel, frame and splitter handle through the pointers, so the names
  // set below rely on this call coming first.
  ediSpec = makePane(paSpec, "ediSpec", &paMessageSpec, &fraMessageSpec, "fraMessageSpec", &splErrorsSpec);
  ediBody = makePane(paBody, "ediBody", &paMessageBody, &fraMessageBody, "fraMessageBody", &splErrorsBody);
  paMessageSpec->setObjectName(QStringLiteral("paMessageSpec"));
  paMessageBody->setObjectName(QStringLiteral("paMessageBody"));
  splErrorsSpec->setObjectName(QStringLiteral("splErrorsSpec"));
  splErrorsBody->setObjectName(QStringLiteral("splErrorsBody"));
  pacoEditors->addWidget(paSpec);
  pacoEditors->addWidget(paBody);

  stbaSQL = new TALStatusBar(this);
  stbaSQL->setObjectName(QStringLiteral("stbaSQL"));
  stbaSQL->setSizeGripEnabled(false);
  // Panel 0 shows the caret's line and column, panel 1 the modified state, panel 2 read-only,
  // insert or overwrite; ediBodyStatusChange fills them and PanelText reads them.
  for (int i = 0; i < 3; ++i) {
    panels_[i] = new QLabel(stbaSQL);
    panels_[i]->setObjectName(QStringLiteral("stbaSQLPanel%1").arg(i));
    panels_[i]->setMinimumWidth(70);
    stbaSQL->AddControl(panels_[i]);
  }
  Tabs = new QTabBar(stbaSQL);
  Tabs->setObjectName(QStringLiteral("Tabs"));
  Tabs->setShape(QTabBar::RoundedSouth);
  Tabs->setDrawBase(false);
  Tabs->setExpanding(false);
  // Tab 0 is the specification and tab 1 the body; TabsChange and ShowPane rely on this order.
  Tabs->addTab(QStringLiteral("Specification"));
  Tabs->addTab(QStringLiteral("Body"));
  stbaSQL->AddControl(Tabs, 1);
  connect(Tabs, &QTabBar::currentChanged, this, &TforEditPLSQL::TabsChange);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(cobaMain);
  layout->addWidget(pacoEditors, 1);
  layout->addWidget(stbaSQL);

  // Only a choice made by the user fires activated: the body pane is shown first, then the chosen
  // method is loaded or reached.
  connect(coboMethods, &QComboBox::activated, this, [this] {
    coboMethodsClick();
    coboMethodsChange();
  });
  connect(ediSpec, &TSynEdit::GutterClick, this, &TforEditPLSQL::ediSpecGutterClick);
  connect(ediBody, &TSynEdit::GutterClick, this, &TforEditPLSQL::ediBodyGutterClick);
  for (TSynMemo* pane : {ediSpec, ediBody}) {
    connect(pane, &TSynEdit::StatusChange, this,
            [this, pane](int changes) { ediBodyStatusChange(pane, changes); });
    connect(pane, &QsciScintilla::textChanged, this, [this, pane] {
      // setPaneText raises loadingPane_ while it fills a pane, so loading a text counts as no
      // edit.
      if (loadingPane_) return;
      // bodyChanged_ tells syncBody and coboMethodsChange that the method list must be parsed
      // again.
      if (pane == ediBody) bodyChanged_ = true;
      setErrorLine(pane, -1);  // an edit ends the error line's mark
    });
    pane->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(pane, &QWidget::customContextMenuRequested, this,
            [this, pane](const QPoint& p) { PopupMenu->popup(pane->mapToGlobal(p)); });
    WatchEditor(pane);
  }

  // The package editor chooses errors itself: a body error in MultiSections
  // lies in the whole body, not in the section shown.
  disconnect(fraMessageSpec->liviMessage, &QTreeWidget::itemClicked, fraMessageSpec, nullptr);
  disconnect(fraMessageBody->liviMessage, &QTreeWidget::itemClicked, fraMessageBody, nullptr);
  connect(fraMessageSpec->liviMessage, &QTreeWidget::itemClicked, this,
          &TforEditPLSQL::fraMessageSpecliviMessageClick);
  connect(fraMessageBody->liviMessage, &QTreeWidget::itemClicked, this,
          &TforEditPLSQL::fraMessageliviMessageClick);
  connect(fraMessageSpec, &TfraMessageView::errorMoved, this,
          [this] { setErrorLine(ediSpec, fraMessageSpec->ErrorLine); });
  connect(fraMessageBody, &TfraMessageView::errorMoved, this,
          [this] { setErrorLine(ediBody, fraMessageBody->ErrorLine); });
  // The body frame asks this window to place the caret for an error, and gets back the row the
  // caret ended on.
  fraMessageBody->MoveCaret = [this](int line, int column) { return moveToBodyError(line, column); };

  FormCreate();
}

TforEditPLSQL::~TforEditPLSQL() {
  // The lists go before the panes and their plug-ins.
  for (TDebugSupportPlugin* p : debugSupport_)
    if (p) p->List = nullptr;
}

// Example: the icon "compile-spec" loads ":/icons/compile-spec.svg". Each trigger calls the member
// handler inside RunGuarded.
QAction* TforEditPLSQL::makeAction(const char* name, const QString& caption, const QString& hint,
                                   const QString& shortcut, const char* icon,
                                   void (TforEditPLSQL::*handler)()) {
  auto* a = new QAction(caption, this);
  a->setObjectName(QString::fromLatin1(name));
  a->setToolTip(hint);
  a->setStatusTip(hint);
  a->setIcon(QIcon(QStringLiteral(":/icons/%1.svg").arg(QString::fromLatin1(icon))));
  // An empty shortcut leaves the action without keys.
  if (!shortcut.isEmpty()) {
    a->setShortcut(QKeySequence(shortcut));
    // The keys belong to this window, not to its neighbours.
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  }
  addAction(a);
  connect(a, &QAction::triggered, this,
          [this, handler] { RunGuarded([this, handler] { (this->*handler)(); }); });
  return a;
}

// Builds one vertical splitter: an editor panel above and a message panel with its frame below;
// returns the editor and hands back the panel, the frame and the handle between the two through
// the pointers.
TSynMemo* TforEditPLSQL::makePane(QSplitter* panel, const char* editorName, QWidget** messagePanel,
                                  TfraMessageView** frame, const char* frameName, QWidget** handle) {
  dict::IMainServices* main = dict::MainServices();
  auto* editorPanel = new QWidget(panel);
  editorPanel->setObjectName(panel == paSpec ? QStringLiteral("Panel2") : QStringLiteral("paEditBody"));
  auto* pane = new TSynMemo(editorPanel);
  pane->setObjectName(QString::fromLatin1(editorName));
  pane->SetEditorFont(DefaultEditorFont());
  pane->SetTabWidth(4);
  pane->SetWantTabs(true);
  pane->SetOptions(SynOpt::AutoIndent | SynOpt::DragDropEditing | SynOpt::DropFiles | SynOpt::ScrollPastEol |
                   SynOpt::ShowScrollHint | SynOpt::TrimTrailingSpaces);
  pane->setFrameShape(QFrame::NoFrame);
  // The highlighter is set only when the main services exist and give one.
  if (TSynSQLSyn* highlighter = main ? main->SqlHighlighter() : nullptr) pane->SetHighlighter(highlighter);
  auto* editorLayout = new QVBoxLayout(editorPanel);
  editorLayout->setContentsMargins(0, 0, 0, 0);
  editorLayout->addWidget(pane);

  *messagePanel = new QWidget(panel);
  *frame = new TfraMessageView(*messagePanel);
  (*frame)->setObjectName(QString::fromLatin1(frameName));
  auto* messageLayout = new QVBoxLayout(*messagePanel);
  messageLayout->setContentsMargins(0, 0, 0, 0);
  messageLayout->addWidget(*frame);
  // Stretch factor 1 on the editor gives it any extra height; the 80 pixels below match what
  // giveErrorsRoom restores.
  panel->setChildrenCollapsible(false);
  panel->setStretchFactor(0, 1);
  panel->setSizes({400, 80});
  *handle = panel->handle(1);
  return pane;
}

// Sets up the breakpoint lists and plug-ins, completion, the error frames and an empty package;
// runs once, from the constructor.
void TforEditPLSQL::FormCreate() {
  specBreakpoints_ = std::make_unique<TBreakpointList>();
  bodyBreakpoints_ = std::make_unique<TBreakpointList>();
  // Index 0 belongs to the specification and index 1 to the body, matching every later lookup by
  // pane.
  for (int k = 0; k < 2; ++k) {
    auto* support = new TDebugSupportPlugin(k == 0 ? ediSpec : ediBody);
    support->List = k == 0 ? specBreakpoints_.get() : bodyBreakpoints_.get();
    support->NameSpace = k == 0 ? 1 : 2;
    // Owner and name are asked for when the plug-in needs them, so a later rename applies to them.
    support->Owner = [this] { return BreakpointOwner(); };
    support->Name = [this] { return BreakpointName(); };
    debugSupport_[k] = support;
  }
  SynCompletion->SetEditor(ediSpec);
  SynCompletion->ItemList = dict::GetMainUserObjects();
  AutoCorrect->SetEditor(ediSpec);
  SpecCompiled = false;
  BodyCompiled = false;
  // Each frame is bound to its own pane, message panel and splitter handle.
  for (auto [frame, pane, panel, handle] :
       {std::tuple{fraMessageSpec, ediSpec, paMessageSpec, splErrorsSpec},
        std::tuple{fraMessageBody, ediBody, paMessageBody, splErrorsBody}}) {
    frame->Editor = pane;
    frame->ErrorSplitter = handle;
    frame->ErrorPanel = panel;
    frame->SelectLine = false;
    panel->hide();  // its splitter handle hides with it
  }
  // Cleared so the empty load below starts from no body.
  fullBody_.clear();
  LoadPackageSource(QString());
  sectionMode_ = false;
  SpecErrorLine = -1;
  BodyErrorLine = -1;
  ApplyEditorSettings(ediSpec);
  ApplyEditorSettings(ediBody);
  LoadAutoCorrectWords();
  // The specification shows first, and ShowPane points completion at it.
  ShowPane(paSpec);
  updateActions();
}

QString TforEditPLSQL::PanelText(int panel) const {
  // A panel number outside 0 to 2 gives an empty text.
  return panel >= 0 && panel < 3 ? panels_[panel]->text() : QString();
}

// ---- the package text

void TforEditPLSQL::setPaneText(TSynMemo* pane, const QStringList& lines) {
  // Joined with the pane's own line break, so the text matches the pane's storage and the
  // same-text check in the overload can succeed.
  setPaneText(pane, lines.join(LineBreakText(pane->DocumentLineBreak())));
}

void TforEditPLSQL::setPaneText(TSynMemo* pane, const QString& text) {
  // A new text ends the error line and any undo history (whose steps
  // belong to another text), and keeps the modified state.
  const bool modified = pane->Modified();
  // A read-only pane is opened for the new text and closed again below.
  const bool readOnly = pane->ReadOnly();
  loadingPane_ = true;
  setErrorLine(pane, -1);
  if (readOnly) pane->setReadOnly(false);
  // A new text is no edit: the breakpoints keep their lines.
  TDebugSupportPlugin* support = debugSupport_[pane == ediSpec ? 0 : 1];
  // Suspended keeps the plug-in from moving breakpoints while the text is replaced.
  if (support) support->Suspended = true;
  // A pane that does not hold UTF-8 takes the text through SetText, without the byte comparison.
  if (!pane->isUtf8()) {
    pane->SetText(text);
  } else if (const QByteArray bytes = text.toUtf8(); holdsText(pane, bytes)) {
    // The pane holds this text already: only the view starts over, as it
    // would with the text set again.
    pane->SendScintilla(QsciScintillaBase::SCI_SETEMPTYSELECTION, 0L);
    pane->SendScintilla(QsciScintillaBase::SCI_SETFIRSTVISIBLELINE, 0L);
  } else {
    // The undo history is cleared below: the old text and the new one are
    // not copied into it first.
    const long undo = pane->SendScintilla(QsciScintillaBase::SCI_GETUNDOCOLLECTION);
    // Undo collection is switched off for SETTEXT and then restored to whatever it was before.
    pane->SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 0L);
    pane->SendScintilla(QsciScintillaBase::SCI_SETTEXT, bytes.constData());
    pane->SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION, undo);
  }
  if (support) support->Suspended = false;
  if (readOnly) pane->setReadOnly(true);
  // Runs on every path, including the one where the text was already there.
  pane->ClearUndo();
  pane->SetModified(modified);
  loadingPane_ = false;
  // Breakpoints are drawn again for the new text, with the body's section offset.
  showBreakpoints(pane);
}

// For a loaded section the plug-in learns the body lines above it and below it. Example: a body of
// 100 lines, offset 40 and a pane of 15 lines give LinesBelow 45.
void TforEditPLSQL::showBreakpoints(TSynMemo* pane) {
  TDebugSupportPlugin* support = debugSupport_[pane == ediSpec ? 0 : 1];
  if (!support) return;
  if (pane == ediBody) {
    const bool section = sectionMode_ && sectionLoaded_;
    support->LineOffset = section ? sectionOffset_ : 0;
    support->LinesBelow =
        section ? std::max(0, static_cast<int>(fullBody_.size()) - sectionOffset_ - ediBody->LineCount()) : 0;
  }
  support->Refresh();
}

// The owner written in the header, in dictionary form; otherwise the session's user in upper case;
// with no session, an empty name.
QString TforEditPLSQL::BreakpointOwner() const {
  const pkgtext::TPackageName header = HeaderName();
  if (!header.owner.isEmpty()) return pkgtext::DictionaryName(header.owner, header.ownerQuoted);
  return Session ? dict::upperAscii(Session->Username()) : QString();
}

dict::EditorBreakpoints TforEditPLSQL::DebugBreakpoints() {
  // Brings fullBody_ up to date with the shown section before the body's breakpoints are counted
  // against it.
  StoreSection();
  // The server counts a unit's lines from its keyword's line.
  const int specShift = pkgtext::UnitKeywordLine(ediSpec->Lines()) - 1;
  const int bodyShift = pkgtext::UnitKeywordLine(sectionMode_ ? fullBody_ : ediBody->Lines()) - 1;
  dict::EditorBreakpoints out =
      specBreakpoints_->ForDebugRun(specShift, [this] { debugSupport_[0]->Refresh(); });
  dict::EditorBreakpoints body =
      bodyBreakpoints_->ForDebugRun(bodyShift, [this] { debugSupport_[1]->Refresh(); });
  // The specification's breakpoints come first, then the body's.
  out.insert(out.end(), std::make_move_iterator(body.begin()), std::make_move_iterator(body.end()));
  return out;
}

// Splits a package text into the specification pane and fullBody_, takes off the body's closer,
// parses the methods and, outside section mode, fills the body pane.
void TforEditPLSQL::LoadPackageSource(const QString& text) {
  shownSection_.clear();
  sectionLoaded_ = false;
  // The old body's lines go before the new ones are made: the allocator
  // hands their memory straight back.
  fullBody_ = QStringList();
  parse_ = pkgtext::TBodyParse();
  // A text with no CR at all is split by LF alone.
  const bool lfOnly = !text.contains(u'\r');
  const pkgtext::TPackageSplit split =
      pkgtext::SplitPackageText(lfOnly ? pkgtext::LfTextLines(text) : pkgtext::TextLines(text));
  setPaneText(ediSpec, split.spec);
  fullBody_ = split.body;
  // Only a text that was split into two units has a closer taken off.
  bodyCloser_ = split.separated ? pkgtext::TakeBodyCloser(fullBody_) : QStringList();
  ParseMethods();
  coboMethods->setEnabled(true);
  if (!sectionMode_) {
    // A text broken by LF alone holds the body as the pane would show it:
    // set from there, not joined again from its lines.
    qsizetype bodyAt = -1;
    // bodyAt is where the body starts in the text. Example: specification lines "A" and "BB" give
    // 2 + 2 + 3 = 7, the length of "A\nBB\n/\n".
    if (split.separated && ediBody->DocumentLineBreak() == LineBreak::LF && lfOnly) {
      bodyAt = split.spec.size() + 2;  // the "/" line and every line's LF
      for (const QString& l : split.spec) bodyAt += l.size();
    }
    if (bodyAt >= 0) {
      // Example: after bodyAt the text "x\n/\n" with closer {"/"} has size 4, then 3 after the
      // last break, then 1 after the closer: "x".
      qsizetype size = std::max<qsizetype>(0, text.size() - bodyAt);
      if (size > 0 && text.endsWith(u'\n')) --size;  // the last line's break
      // The closer's lines, each with the break before it (none before the
      // first line of an empty body).
      for (const QString& l : std::as_const(bodyCloser_)) size -= l.size() + 1;
      // An empty body has no break before the closer's first line, so one is added back; "/\n"
      // alone ends at 0.
      if (!bodyCloser_.isEmpty() && fullBody_.isEmpty()) ++size;
      size = std::max<qsizetype>(0, size);
      // fromRawData makes no copy: the view reads from the parameter, which lives for the whole
      // call.
      setPaneText(ediBody, size > 0 ? QString::fromRawData(text.constData() + bodyAt, size) : QString());
    } else {
      setPaneText(ediBody, fullBody_);
    }
    sectionOffset_ = 0;
    showBreakpoints(ediBody);
  }
  bodyChanged_ = false;
  // A freshly loaded package has nothing to save.
  for (TSynMemo* pane : {ediSpec, ediBody}) pane->SetModified(false);
  // -2 matches no entry, so coboMethodsChange below acts on entry 0.
  methodTag_ = -2;
  coboMethods->setCurrentIndex(0);
  coboMethodsChange();
}

// Keeps the owner and quoting parsed from the specification when its name is the same one: exact
// for a quoted name, ignoring case otherwise. Example: a specification naming "pkg" and the name
// "PKG" match. Any other name gets only its quoting.
void TforEditPLSQL::SetPackageName(const QString& name) {
  const pkgtext::TPackageName found = pkgtext::GetPackageName(ediSpec->Text());
  const bool same =
      found.nameQuoted ? found.name == name : found.name.compare(name, Qt::CaseInsensitive) == 0;
  if (found.found() && same) {
    name_ = found;
    name_.name = name;
  } else {
    name_ = {};
    name_.name = name;
    name_.nameQuoted = !name.isEmpty() && !isPlainName(name);
  }
  PackageName = name;
  updateActions();
}

// Both panes become read-only and modified, so the generated text counts as unsaved.
void TforEditPLSQL::SetGenerated() {
  for (TSynMemo* pane : {ediSpec, ediBody}) {
    pane->SetReadOnly(true);
    pane->SetModified(true);
  }
}

void TforEditPLSQL::LoadPackageFromFile(oda::TOraSession* session, const QString& fileName) {
  Session = session;
  DecodedText decoded;
  QString error;
  // A failed read throws before any of the window's state changes.
  if (!ReadTextFile(fileName, decoded, &error)) throw EFileOpenError(fileName, error);
  QStringList lines = decoded.lines;
  // A final line break leaves an empty last entry, which is no line of the text.
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();  // the last line's break
  for (TSynMemo* pane : {ediSpec, ediBody}) {
    pane->FileName = fileName;
    pane->SetReadOnly(false);
  }
  encoding_ = decoded.encoding;
  fileProblem_ = decoded.problem;
  loadedFile_ = QFileInfo(fileName).absoluteFilePath();
  FileAge = FileAgeOf(fileName);
  const QString text = lines.join(u'\n');
  // The name is taken before loading; LoadPackageSource does not set it.
  name_ = pkgtext::GetPackageName(text);
  PackageName = name_.name;
  LoadPackageSource(text);
  setWindowTitle(QStringLiteral("Package ") + PackageName);
  if (!fileProblem_.isEmpty()) {
    // Part of the file could not be read: what shows must never replace it.
    for (TSynMemo* pane : {ediSpec, ediBody}) pane->SetReadOnly(true);
    WarnIfOpenedReadOnly(fileProblem_, fileName);
  }
  updateActions();
}

void TforEditPLSQL::SavePackageToFile(const QString& fileName) {
  // An empty file name saves nothing.
  if (fileName.isEmpty()) return;
  // The shown section goes back into fullBody_ before the body is written from it.
  StoreSection();
  // A file that was only partly read is never overwritten by the text shown from it; saving to
  // another path is allowed.
  if (!fileProblem_.isEmpty() && QFileInfo(fileName).absoluteFilePath() == loadedFile_)
    throw std::runtime_error(
        QStringLiteral("Cannot create file \"%1\". The text shown is not the file's whole "
                       "content: %2.")
            .arg(fileName, fileProblem_)
            .toStdString());
  QStringList lines = pkgtext::JoinPackageText(ediSpec->Lines(), fullBody_);
  // The body's closing "/" goes back, unless the body now ends with its own.
  QStringList body = fullBody_;
  // TakeBodyCloser works on a copy: a body that now ends with its own closer does not get the
  // stored one a second time.
  if (pkgtext::TakeBodyCloser(body).isEmpty()) lines += bodyCloser_;
  // Spaces and tabs at the end of each line are cut when the specification pane trims trailing
  // spaces.
  if (ediSpec->Options() & SynOpt::TrimTrailingSpaces) {
    for (QString& l : lines) {
      qsizetype n = l.size();
      while (n > 0 && (l[n - 1] == u' ' || l[n - 1] == u'\t')) --n;
      l.truncate(n);
    }
  }
  lines << QString();  // CR LF after the last line too
  QString error;
  // encoding_ is the one the file was read with, so the file keeps its encoding.
  if (!WriteFileAtomically(fileName, EncodeText(lines, LineBreak::CRLF, encoding_), &error))
    throw std::runtime_error(
        QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, error).toStdString());
  FileAge = FileAgeOf(fileName);
  for (TSynMemo* pane : {ediSpec, ediBody}) {
    pane->SetModified(false);
    pane->FileName = fileName;
  }
  // A save to another path clears the problem, so later saves are no longer refused.
  if (QFileInfo(fileName).absoluteFilePath() != loadedFile_) fileProblem_.clear();
}

// Reloads with the session the window already holds.
void TforEditPLSQL::ReloadFile(const QString& path) { LoadPackageFromFile(Session, path); }

bool TforEditPLSQL::DocumentModified() const { return ediSpec->Modified() || ediBody->Modified(); }

void TforEditPLSQL::captionForName() {
  // An empty name leaves the title as it is.
  if (!PackageName.isEmpty()) setWindowTitle(QStringLiteral("Package ") + PackageName);
}

// ---- the method list and the sections

void TforEditPLSQL::ParseMethods() {
  // Parses fullBody_, not the pane, so the body must be stored first.
  parse_ = pkgtext::TBodyParse(fullBody_);
  parseStale_ = false;
  methodOffsets_ = parse_.Offsets();
  // Blocked so that refilling and setting the index do not run coboMethodsChange.
  const QSignalBlocker block(coboMethods);
  // An edit inside a method mostly leaves the list as it was.
  const QStringList& items = parse_.Items();
  bool same = coboMethods->count() == items.size();
  for (int i = 0; same && i < items.size(); ++i) same = coboMethods->itemText(i) == items[i];
  if (!same) {
    coboMethods->clear();
    coboMethods->addItems(items);
  }
  coboMethods->setCurrentIndex(0);
}

// Outside section mode the pane's lines become the body; in section mode only the characters of
// the shown section are replaced in the flattened body.
void TforEditPLSQL::StoreSection() {
  if (!sectionMode_) {
    fullBody_ = ediBody->Lines();
    // An empty pane still shows one line; the body has none.
    if (fullBody_ == QStringList{QString()}) fullBody_.clear();
    parseStale_ = true;
    return;
  }
  if (!sectionLoaded_) return;
  // Written back where the section was taken from, whatever text stands
  // elsewhere in the body.
  const QString pane = ediBody->Lines().join(kCrLf);
  // The section gets back its final line break if it was shown without one, except when an empty
  // pane stands for an empty section.
  const QString section = pane + (shownBreak_ && !(pane.isEmpty() && shown_.length == 0) ? kCrLf : QString());
  // Only the lines the section touches are taken apart: from the one its
  // start lies on to the one holding the character after its end.
  const int from = shown_.start - 1;
  const int to = from + shown_.length;
  const int rows = static_cast<int>(fullBody_.size());
  int row = 0;
  int at = 0;
  auto lineEnd = [&] { return at + static_cast<int>(std::as_const(fullBody_)[row].size()) + 2; };
  while (row < rows && lineEnd() <= from) at = lineEnd(), ++row;
  const int first = row;
  const int firstAt = at;
  while (row < rows && lineEnd() <= to) at = lineEnd(), ++row;
  // The end row is clamped, so a section reaching the body's end stays inside it.
  const int last = std::min(row, rows - 1);
  QString window = pkgtext::FlatText(fullBody_.mid(first, std::max(0, last - first + 1)));
  // An unchanged section leaves fullBody_ and the parse as they are.
  if (window.mid(from - firstAt, shown_.length) != section) {
    window.replace(from - firstAt, shown_.length, section);
    const QStringList lines = pkgtext::TextLines(window);
    QStringList body;
    body.reserve(rows - (last - first + 1) + lines.size());
    body.append(fullBody_.mid(0, first));
    body.append(lines);
    body.append(fullBody_.mid(last + 1));
    fullBody_ = std::move(body);
    parseStale_ = true;
  }
  // The new length makes the next store replace the right span; the start stays.
  shown_.length = static_cast<int>(section.size());
  shownSection_ = pane;
}

void TforEditPLSQL::loadSection(int index) {
  // The section's start counts from 1 in the parse's flat text.
  const pkgtext::TSection s = parse_.Section(index);
  QString text = parse_.Text().mid(s.start - 1, s.length);
  // Without its final line break the section shows no empty line below
  // its last; an empty one before more text gets one when filled.
  shownBreak_ = text.endsWith(kCrLf) || (text.isEmpty() && s.start - 1 < parse_.Text().size());
  // The break is dropped so the pane shows no empty line below the section's last.
  if (text.endsWith(kCrLf)) text.chop(2);
  setPaneText(ediBody, SplitLines(text));
  shownSection_ = text;
  shown_ = s;
  sectionLoaded_ = true;
  sectionOffset_ = s.lineOffset;
  showBreakpoints(ediBody);
  // A freshly loaded section opens with the caret at its top.
  ediBody->SetCaretXY({1, 1});
  bodyChanged_ = false;
}

// Example: "procedure B" was entry 3 and, after a method was added above it, is entry 4: 4 is
// returned. When no header matches, the old index is clamped into the list.
int TforEditPLSQL::chooseAfterParse(int index, const QString& text) const {
  const QStringList& items = parse_.Items();
  if (index >= 0 && index < items.size() && items[index] == text) return index;
  // The same header elsewhere (a method added or removed above it); of
  // equal headers the one nearest to where it was.
  int best = -1;
  for (int i = 0; i < items.size(); ++i)
    if (items[i] == text && (best < 0 || std::abs(i - index) < std::abs(best - index))) best = i;
  if (best >= 0) return best;
  return std::clamp(index, 0, static_cast<int>(items.size()) - 1);
}

void TforEditPLSQL::selectMethod(int index) {
  const QSignalBlocker block(coboMethods);
  coboMethods->setCurrentIndex(index);
}

// Parses the body again after an edit, keeping the list on the same method.
void TforEditPLSQL::syncBody() {
  if (!bodyChanged_ && !parseStale_) return;
  const int index = coboMethods->currentIndex();
  const QString text = coboMethods->currentText();
  StoreSection();
  ParseMethods();
  bodyChanged_ = false;
  int chosen = chooseAfterParse(index, text);
  if (sectionMode_ && sectionLoaded_) {
    // The entry whose section is the one shown, when there still is one.
    for (int k = 0; k < parse_.Count(); ++k)
      if (parse_.Section(k).start == shown_.start) chosen = k;
  }
  selectMethod(chosen);
  // methodTag_ equal to the choice keeps coboMethodsChange from loading it again.
  methodTag_ = chosen;
}

void TforEditPLSQL::coboMethodsChange() {
  int index = coboMethods->currentIndex();
  // No entry, or the one already shown: nothing to do.
  if (index < 0 || index == methodTag_) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const QString text = coboMethods->itemText(index);
  // The chosen entry is looked up again in a fresh parse, because edits may have moved it.
  if (bodyChanged_ || parseStale_) {
    StoreSection();
    ParseMethods();
    bodyChanged_ = false;
    index = chooseAfterParse(index, text);
  }
  if (sectionMode_) {
    loadSection(index);
  } else {
    ediBody->BeginUpdate();
    // value() gives offset 0 for an index the offsets do not hold.
    bodyCaretTo(methodOffsets_.value(index));
    ediBody->EndUpdate();
  }
  selectMethod(index);
  wirePane();
  methodTag_ = index;
  QApplication::restoreOverrideCursor();
}

void TforEditPLSQL::bodyCaretTo(int index) {
  // The parse knows where the pane's lines start while it holds their text;
  // asking the pane would copy its whole text.
  if (sectionMode_ || bodyChanged_ || parseStale_)
    ediBody->SetSelStart(index);
  else
    ediBody->SetSelStartAt(parse_.RowColOf(index));
}

void TforEditPLSQL::coboMethodsClick() {
  // The body is shown before the chosen method is loaded.
  ShowPane(paBody);
  ediBody->setFocus();
}

void TforEditPLSQL::coboMethodsDropDown() {
  // Only an edited body needs the parse made again.
  if (!bodyChanged_) return;
  const QSignalBlocker block(coboMethods);
  syncBody();
}

// index is a character offset from 0 in the whole body. In section mode the section holding it is
// loaded; methodTag_ -1 forces the reload even for the same entry. Example: section start 101 and
// index 130 give pane offset 30.
void TforEditPLSQL::GotoBodyPosition(int index) {
  if (!sectionMode_) {
    bodyCaretTo(index);
    return;
  }
  const int k = parse_.SectionIndexAt(index);
  selectMethod(k);
  methodTag_ = -1;
  coboMethodsChange();
  ediBody->SetSelStart(std::max(0, index - (shown_.start - 1)));
}

void TforEditPLSQL::MultiSectionsExecute() {
  if (!sectionMode_) {
    // The whole pane becomes the body before it is parsed and split.
    fullBody_ = ediBody->Lines();
    const int caret = ediBody->GetSelStart() - 1;
    sectionMode_ = true;
    ParseMethods();
    coboMethods->setEnabled(true);
    loadSection(0);
    methodTag_ = 0;
    GotoBodyPosition(caret);
  } else {
    StoreSection();
    // Example: section start 201 and pane position 11 give body offset 210.
    const int caret = (sectionLoaded_ ? shown_.start - 1 : 0) + ediBody->GetSelStart() - 1;
    sectionMode_ = false;
    sectionLoaded_ = false;
    shownSection_.clear();
    ParseMethods();
    // The whole body goes back into the pane in place of the section.
    setPaneText(ediBody, fullBody_);
    sectionOffset_ = 0;
    showBreakpoints(ediBody);
    bodyChanged_ = false;
    const int k = parse_.SectionIndexAt(caret);
    selectMethod(k);
    methodTag_ = k;
    GotoBodyPosition(caret);
  }
  MultiSectionsUpdate();
  ediBody->StatusAll();
}

void TforEditPLSQL::MultiSectionsUpdate() { MultiSections->setChecked(sectionMode_); }

// Up or PageUp on the first row loads the previous section with the caret on its last row; Down or
// PageDown on the last row loads the next with the caret on row 1. True means the key was used.
bool TforEditPLSQL::sectionKey(int key) {
  const int index = coboMethods->currentIndex();
  const RowCol caret = ediBody->CaretXY();
  if ((key == Qt::Key_PageUp || key == Qt::Key_Up) && caret.Row == 1 && index >= 1) {
    selectMethod(index - 1);
    coboMethodsChange();
    ediBody->SetCaretXY({caret.Column, std::max(1, ediBody->LineCount())});
    return true;
  }
  if ((key == Qt::Key_PageDown || key == Qt::Key_Down) && caret.Row == ediBody->LineCount() &&
      index + 1 < coboMethods->count()) {
    selectMethod(index + 1);
    coboMethodsChange();
    ediBody->SetCaretXY({caret.Column, 1});
    return true;
  }
  return false;
}

// ---- the panes

TSynMemo* TforEditPLSQL::visiblePane() const {
  // The body pane counts as visible only while its splitter is the stacked widget's current page.
  return pacoEditors->currentWidget() == paBody ? ediBody : ediSpec;
}

void TforEditPLSQL::TabsChange(int index) { ShowPane(index == 1 ? paBody : paSpec); }

// Both error lists get room, as either may have been laid out while hidden.
void TforEditPLSQL::ShowPane(QWidget* panel) {
  pacoEditors->setCurrentWidget(panel);
  giveErrorsRoom(paSpec, paMessageSpec);
  giveErrorsRoom(paBody, paMessageBody);
  {
    // Blocked so that setting the tab does not run TabsChange again.
    const QSignalBlocker block(Tabs);
    Tabs->setCurrentIndex(panel == paSpec ? 0 : 1);
  }
  wirePane();
}

void TforEditPLSQL::ChangeViewExecute() { ShowPane(visiblePane() == ediSpec ? paBody : paSpec); }

void TforEditPLSQL::wirePane() {
  TSynMemo* pane = visiblePane();
  // A caret placed while the pane was hidden scrolled it sideways.
  pane->SendScintilla(QsciScintillaBase::SCI_SETXOFFSET, 0L);
  pane->ensureCursorVisible();
  // Focus is taken only while the window shows.
  if (isVisible()) pane->setFocus();
  // Completion and correction follow whichever pane is visible.
  SynCompletion->SetEditor(pane);
  AutoCorrect->SetEditor(pane);
  pane->StatusAll();
}

TSynMemo* TforEditPLSQL::CodeInsightEditor() const { return visiblePane(); }

bool TforEditPLSQL::StartsCodeInsight(QChar key) const {
  // "(" always starts it; "." only when there are user objects to offer.
  return key == u'(' || (key == u'.' && !dict::GetMainUserObjects().isEmpty());
}

void TforEditPLSQL::ediBodyStatusChange(TSynMemo* pane, int changes) {
  const int which = pane == ediSpec ? 0 : 1;
  // A move away from the chosen error ends its mark; scrolling does not.
  if (errorMarks_[which] >= 0 && pane->CaretXY() != markCarets_[which]) setErrorLine(pane, -1);
  // Only the visible pane writes the status panels.
  if (pane != visiblePane()) return;
  const RowCol caret = pane->CaretXY();
  const int line = caret.Row + (pane == ediBody ? sectionOffset_ : 0);
  panels_[0]->setText(QStringLiteral("  %1:%2").arg(line).arg(caret.Column));
  if (changes & SynStatus::Modified)
    panels_[1]->setText(pane->Modified() ? QStringLiteral("Modified") : QString());
  if (changes & (SynStatus::InsertMode | SynStatus::ReadOnly))
    panels_[2]->setText(pane->ReadOnly()     ? QStringLiteral("ReadOnly")
                        : pane->InsertMode() ? QStringLiteral("Insert")
                                             : QStringLiteral("Overwrite"));
  HintFollowsCaret(changes);
}

void TforEditPLSQL::ediSpecGutterClick(int line) { debugSupport_[0]->ToggleLine(line); }

// In a section the plug-in adds the lines above it: entries keep body lines.
void TforEditPLSQL::ediBodyGutterClick(int line) { debugSupport_[1]->ToggleLine(line); }

// Removes the old mark and records the line in SpecErrorLine or BodyErrorLine; a line below 1 only
// clears.
void TforEditPLSQL::setErrorLine(TSynMemo* pane, int line) {
  const int which = pane == ediSpec ? 0 : 1;
  if (errorMarks_[which] >= 0) pane->RemoveLineMark(errorMarks_[which]);
  errorMarks_[which] = -1;
  (which == 0 ? SpecErrorLine : BodyErrorLine) = line;
  if (line < 1) return;
  errorMarks_[which] = pane->AddLineMark(line, LineMark::ErrorLine);
  // The caret at marking time lets ediBodyStatusChange tell when it moves away.
  markCarets_[which] = pane->CaretXY();
}

bool TforEditPLSQL::eventFilter(QObject* watched, QEvent* event) {
  // Only the body pane in section mode, with completion closed, is filtered.
  if (watched == ediBody && event->type() == QEvent::KeyPress && sectionMode_ && !SynCompletion->Active()) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Only keys without modifiers, the keypad flag aside, can move between sections.
    if ((key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && sectionKey(key->key())) return true;
  }
  return TEditorForm::eventFilter(watched, event);
}

void TforEditPLSQL::FormActivate() {
  TEditorForm::FormActivate();
  updateActions();
}

void TforEditPLSQL::closeEvent(QCloseEvent* event) {
  dict::IMainServices* main = dict::MainServices();
  // The body is checked when modified, otherwise the specification.
  TSynMemo* editor = ediBody->Modified() ? ediBody : ediSpec;
  // Without main services the window closes without asking.
  if (main && !main->CheckSave(this, windowTitle(), editor)) {
    event->ignore();
    return;
  }
  event->accept();
}

void TforEditPLSQL::updateActions() {
  MultiSectionsUpdate();
  DebugInformationUpdate();
}

// ---- compiling

void TforEditPLSQL::CompileSpecificationExecute() {
  // Stores the section first, so fullBody_ is current for the error offsets in ShowCompileErrors.
  StoreSection();
  SpecCompiled = true;
  ExecuteScript(ediSpec->Text());
  ShowCompileErrors();
}

void TforEditPLSQL::CompileBodyExecute() {
  StoreSection();
  // In section mode the whole body, joined by LF, is compiled, not the section shown.
  ExecuteScript(sectionMode_ ? fullBody_.join(u'\n') : ediBody->Text());
  BodyCompiled = true;
  ShowCompileErrors();
}

void TforEditPLSQL::CompileAllExecute() {
  StoreSection();
  ExecuteScript(ediSpec->Text());
  // StoreSection copies the pane outside section mode too, so fullBody_ is current either way.
  ExecuteScript(fullBody_.join(u'\n'));
  SpecCompiled = true;
  BodyCompiled = true;
  ShowCompileErrors();
}

void TforEditPLSQL::ExecuteScript(const QString& text) {
  // The name is read again from the specification before every run, so errors are looked up under
  // the current name.
  name_ = pkgtext::GetPackageName(ediSpec->Text());
  PackageName = name_.name;
  captionForName();
  updateActions();
  oda::TOraScript script;
  script.setSession(Session);
  script.setSQL(text);
  // A unit stored with errors is a success: the lists show the errors, and
  // the script goes on.
  connect(&script, &oda::TOraScript::OnError, &script,
          [](const oda::EDatabaseError& e, const QString&, oda::TErrorAction* action) {
            if (compiledWithErrors(e)) *action = oda::eaContinue;
          });
  // Any other failure is shown in a dialog and not passed on.
  try {
    script.Execute();
  } catch (const std::exception& e) {
    MessageDlg(dict::errorText(e), MsgDlgType::Error, mbOK);
  }
}

pkgtext::TPackageName TforEditPLSQL::HeaderName() const {
  pkgtext::TPackageName name = name_;
  // A name set from outside that differs from the parsed one drops the parsed owner and quoting.
  if (name.name != PackageName) {
    // Set from outside: a plain name as typed, anything else as stored.
    name = {};
    name.name = PackageName;
    name.nameQuoted = !PackageName.isEmpty() && !isPlainName(PackageName);
  }
  return name;
}

QString TforEditPLSQL::DebugStatement() const { return pkgtext::DebugInformationStatement(HeaderName()); }

void TforEditPLSQL::ShowCompileErrors() {
  const pkgtext::TPackageName header = HeaderName();
  const QString name = pkgtext::DictionaryName(header.name, header.nameQuoted);
  const QString owner =
      header.owner.isEmpty() ? QString() : pkgtext::DictionaryName(header.owner, header.ownerQuoted);
  // Another user's package: its errors are in ALL_ERRORS under its owner.
  const bool withOwner = !owner.isEmpty() && Session && owner != dict::upperAscii(Session->Username());
  if (SpecCompiled) {
    fraMessageSpec->LineOffset = pkgtext::UnitKeywordLine(ediSpec->Lines()) - 1;
    fraMessageSpec->LoadErrors(Session, owner, name, QStringLiteral("PACKAGE"), withOwner);
    giveErrorsRoom(paSpec, paMessageSpec);
    setErrorLine(ediSpec, fraMessageSpec->ErrorLine);
  }
  if (BodyCompiled) {
    fraMessageBody->LineOffset = pkgtext::UnitKeywordLine(sectionMode_ ? fullBody_ : ediBody->Lines()) - 1;
    fraMessageBody->LoadErrors(Session, owner, name, QStringLiteral("PACKAGE BODY"), withOwner);
    giveErrorsRoom(paBody, paMessageBody);
    setErrorLine(ediBody, fraMessageBody->ErrorLine);
  }
  visiblePane()->setFocus();
}

int TforEditPLSQL::moveToBodyError(int line, int column) {
  if (!sectionMode_) {
    const int row = std::clamp(line, 1, std::max(1, ediBody->LineCount()));
    ediBody->SetCaretXY({std::max(1, column), row});
    return ediBody->CaretY();
  }
  // The error's line counts in the whole body: load the section holding it.
  syncBody();
  // The line and column are made an offset in the whole body, and its section is loaded.
  GotoBodyPosition(parse_.IndexOf({std::max(1, column), std::max(1, line)}));
  return ediBody->CaretY();
}

void TforEditPLSQL::fraMessageSpecliviMessageClick() {
  // The frame moves the caret first; then the error line is marked where it landed.
  fraMessageSpec->liviMessageClick();
  setErrorLine(ediSpec, fraMessageSpec->ErrorLine);
  ediSpec->setFocus();
}

void TforEditPLSQL::fraMessageliviMessageClick() {
  fraMessageBody->liviMessageClick();
  setErrorLine(ediBody, fraMessageBody->ErrorLine);
  ediBody->setFocus();
}

void TforEditPLSQL::DebugInformationExecute() {
  const QString statement = DebugStatement();
  // Without a statement or a session nothing is run.
  if (statement.isEmpty() || !Session) return;
  try {
    Session->ExecSQL(statement);
  } catch (const std::exception& e) {
    if (compiledWithErrors(e)) {
      // the body is stored with errors: they are listed under it, as a
      // compile of the body lists them
      BodyCompiled = true;
      if (visiblePane() != ediBody) ChangeViewExecute();
      ShowCompileErrors();
      return;
    }
    MessageDlg(
        QStringLiteral("Error generating debug information.\nVerify package status\n") + dict::errorText(e),
        MsgDlgType::Error, mbOK);
  }
}

void TforEditPLSQL::DebugInformationUpdate() {
  // Enabled only while no debugger is open and the package has a name.
  DebugInformation->setEnabled(!dict::IsDebuggerOpen() && !PackageName.isEmpty());
}

}  // namespace qm
