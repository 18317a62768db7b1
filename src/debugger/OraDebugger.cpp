/*
 * The debugger window: it builds the source pane, the output pane, the watch and call-stack grids
 * and four status panels, and passes itself to the run control as that control's IDebugView.
 * Toolbar, menu and key actions call into TDebugRunControl for steps, stop, breakpoints, watches
 * and evaluation. The run control answers through runStateChanged, showCallStack, showSource,
 * showWatches and showOutput, which refresh the grids and the gutter marks. The grids hold no rows
 * of their own; they read each row from the run control through TRowListModel. A hover timer shows
 * the value of the identifier under the mouse at a stop, and closing the window first asks the run
 * control to end the run.
 */
#include "debugger/OraDebugger.h"

#include <algorithm>

#include <QAbstractListModel>
#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <QSplitter>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolBar>
#include <QToolTip>
#include <QVBoxLayout>
#include <functional>

#include "debugger/BreakpointDialogs.h"
#include "engine/DebugProtocol.h"
#include "platform/dialogs/DialogService.h"
#include "platform/syn/SynEdit.h"
#include "platform/syn/SynHighlighterSQL.h"
#include "services/EditorSettings.h"

namespace qm::debugger {

namespace {

// The fixed height of every grid row; with uniform item sizes each row in both grids is 18 pixels
// high.
constexpr int kRowHeight = 18;
// The status panels' designed widths: server version, probe, unit, reason.
constexpr int kPanelWidths[4] = {100, 80, 200, 100};

// The gutter's images, 11 x 14.
QPixmap glyph(const QColor& fill, const QColor& edge, bool arrow) {
  // Transparent 11 x 14 canvas. The circle spans y 2.5 to 12.5, so it sits centred in the 14-pixel
  // height. The arrow is a seven-point outline pointing right, with its tip at (10.5, 7).
  QPixmap p(11, 14);
  p.fill(Qt::transparent);
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  g.setPen(edge);
  g.setBrush(fill);
  if (arrow) {
    const QPointF tip[] = {{1, 3}, {6, 3}, {6, 1}, {10.5, 7}, {6, 13}, {6, 11}, {1, 11}};
    g.drawPolygon(tip, 7);
  } else {
    g.drawEllipse(QRectF(0.5, 2.5, 10, 10));
  }
  return p;
}

// Builds a resource path from the name: "stop" gives ":/icons/stop.svg".
QIcon icon(const char* name) { return QIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(name))); }

}  // namespace

// One column of text rows for the two grids.
class TRowListModel : public QAbstractListModel {
public:
  // Holds only a row count. Each row's text comes from the callback on demand, so the rows always
  // show the run control's current data.
  TRowListModel(std::function<QString(int)> text, QObject* parent)
      : QAbstractListModel(parent), text_(std::move(text)) {}
  // A valid parent means a child row is asked for. Returning 0 keeps the model a flat list.
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : rows_; }
  QVariant data(const QModelIndex& index, int role) const override {
    // the whole text also as the tooltip, for a row the grid cuts
    if ((role != Qt::DisplayRole && role != Qt::ToolTipRole) || !index.isValid()) return {};
    // Display and tooltip get the same text, so the tooltip shows a row in full where the grid
    // cuts it off.
    return text_(index.row());
  }
  void SetRowCount(int rows) {
    // A reset drops the view's current index, so callers set it again after a count change (see
    // showCallStack and showWatches).
    beginResetModel();
    rows_ = rows;
    endResetModel();
  }
  void Changed() {
    // For new texts under an unchanged count. With zero rows there is no valid index range, so
    // nothing is emitted.
    if (rows_ > 0) emit dataChanged(index(0), index(rows_ - 1));
  }

private:
  std::function<QString(int)> text_;
  int rows_ = 0;
};

namespace {

// Rows 18 high, the text 2 pixels in; the highlighted row is the grid's
// current one (watches) or its last one (the call stack).
class TGridRowDelegate : public QStyledItemDelegate {
public:
  // `lastRowHighlighted` is true for the call stack, whose current frame is its last row.
  TGridRowDelegate(bool lastRowHighlighted, QListView* view)
      : QStyledItemDelegate(view), lastRow_(lastRowHighlighted), view_(view) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const int rows = index.model()->rowCount();
    const bool current = view_->currentIndex() == index;
    // The stack grid always marks its last row. The watch grid marks its current row, and only
    // while it has the focus.
    const bool highlighted = lastRow_ ? index.row() == rows - 1 : current && view_->hasFocus();
    painter->save();
    painter->fillRect(option.rect, highlighted ? option.palette.highlight() : option.palette.base());
    painter->setPen(highlighted ? option.palette.highlightedText().color() : option.palette.text().color());
    // Text is drawn 2 pixels in from the left and top edges, without the style's own item
    // painting.
    painter->drawText(option.rect.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                      index.data(Qt::DisplayRole).toString());
    // The dotted focus frame is drawn in both grids whenever the current row's grid has the focus.
    if (current && view_->hasFocus()) {
      QPen pen(option.palette.text().color(), 1, Qt::DotLine);
      painter->setPen(pen);
      painter->setBrush(Qt::NoBrush);
      painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
    }
    painter->restore();
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // as wide as the text, so that the grid scrolls to a long one's end
    const int text = option.fontMetrics.horizontalAdvance(index.data(Qt::DisplayRole).toString()) + 6;
    // At least 500 pixels wide for the stack and 1000 for the watches, so a horizontal scroll
    // range is there even for short rows.
    return QSize(std::max(lastRow_ ? 500 : 1000, text), kRowHeight);
  }

private:
  bool lastRow_;
  QListView* view_;
};

// A read-only, single-selection list used as a one-column grid. Its vertical bar is always shown,
// and showCallStack adds that bar's width when sizing the stack.
QListView* makeGrid(QWidget* parent, const char* name) {
  auto* grid = new QListView(parent);
  grid->setObjectName(QLatin1String(name));
  grid->setUniformItemSizes(true);
  grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  return grid;
}

}  // namespace

// The run control is created first, with this window as its view. The actions come before the
// layout because the toolbar and menus add them.
TOraDebugger::TOraDebugger(QWidget* parent)
    : QDialog(parent), debugger_(std::make_unique<TDebugRunControl>(this)) {
  setObjectName(QStringLiteral("OraDebugger"));
  setWindowTitle(QStringLiteral("PL/SQL Debugger"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                 Qt::WindowCloseButtonHint);
  buildActions();
  buildLayout();
  // The screen's size also where no window manager maximises it.
  if (QScreen* s = screen()) resize(s->availableGeometry().size());
  setWindowState(windowState() | Qt::WindowMaximized);

  // Drives the hover: every mouse move restarts it, and hoverTick decides when the mouse has
  // rested.
  tmrEvaluate = new QTimer(this);
  tmrEvaluate->setInterval(300);
  connect(tmrEvaluate, &QTimer::timeout, this, &TOraDebugger::hoverTick);
}

TOraDebugger::~TOraDebugger() {
  // Stopped first, so no hover tick reaches the run control while it is being torn down.
  tmrEvaluate->stop();
  // The run control breaks off a call still waiting and detaches, which
  // disconnects both sessions; then the data sets go.
  debugger_.reset();
  for (oda::TOraDataSet* ds : findChildren<oda::TOraDataSet*>(Qt::FindDirectChildrenOnly)) delete ds;
}

void TOraDebugger::buildActions() {
  // Every main action is added to the dialog with a window-wide shortcut, so its key works from
  // any pane.
  auto make = [this](const QString& caption, const QKeySequence& key, const char* image, auto slot) {
    auto* a = new QAction(caption, this);
    if (!key.isEmpty()) a->setShortcut(key);
    a->setShortcutContext(Qt::WindowShortcut);
    if (image) a->setIcon(icon(image));
    connect(a, &QAction::triggered, this, slot);
    addAction(a);
    return a;
  };
  // All step actions go through runStep to ContinueRun, which ignores a step while a call waits.
  actRun = make(QStringLiteral("Run"), Qt::Key_F9, "execute", [this] { runStep(TRunKind::Run); });
  actStepInto =
      make(QStringLiteral("Step Into"), Qt::Key_F7, "step-into", [this] { runStep(TRunKind::StepInto); });
  actStepOver =
      make(QStringLiteral("Step Over"), Qt::Key_F8, "step-over", [this] { runStep(TRunKind::StepOver); });
  actStepOut = make(QStringLiteral("Step Out"), QKeySequence(Qt::SHIFT | Qt::Key_F7), "step-out",
                    [this] { runStep(TRunKind::StepOut); });
  // Stop calls StopRun directly; runStateChanged keeps it enabled while the program runs.
  actStop = make(QStringLiteral("Stop"), QKeySequence(Qt::CTRL | Qt::Key_F2), "stop",
                 [this] { debugger_->StopRun(); });
  actEvaluate = make(QStringLiteral("Evalute..."), QKeySequence(Qt::CTRL | Qt::Key_F7), "evaluate",
                     [this] { evaluate(); });
  actAddWatch = make(QStringLiteral("Add Watch..."), QKeySequence(Qt::CTRL | Qt::Key_F5), "add-watch",
                     [this] { addWatchDialog(); });
  actAddBreakpoint = make(QStringLiteral("Add Breakpoint..."), QKeySequence(), "add-breakpoint",
                          [this] { addBreakpointDialog(); });
  // The caret line is passed, but toggleBreakpointAt ignores it; the run control reads the caret
  // itself.
  actToggleBreakpoint = make(QStringLiteral("Toggle Breakpoint"), Qt::Key_F5, "toggle-breakpoint",
                             [this] { toggleBreakpointAt(caretLine()); });
  actViewBreakpoints =
      make(QStringLiteral("View Breakpoints"), QKeySequence(), "breakpoints", [this] { viewBreakpoints(); });

  actRun->setToolTip(QStringLiteral("Run (F9)"));
  actStop->setToolTip(QStringLiteral("Stop (Ctrl+F2)"));
  actStepInto->setToolTip(QStringLiteral("Step Into (F7)"));
  actStepOver->setToolTip(QStringLiteral("Step Over (F8)"));
  actStepOut->setToolTip(QStringLiteral("Step Out (Shift+F7)"));
  actEvaluate->setToolTip(QStringLiteral("Evalute/Modify (Ctrl+F7)"));
  actViewBreakpoints->setToolTip(QStringLiteral("View Breakpoint "));
  actToggleBreakpoint->setToolTip(QStringLiteral("Toggle Breakpoint (F5)"));
  actAddBreakpoint->setToolTip(QStringLiteral("Add Breakpoint"));
  actAddWatch->setToolTip(QStringLiteral("Add Watch (Ctrl+F5)"));

  // The context menu shared by the source pane, the output pane, the stack grid and the window
  // itself.
  DebugMenu = new QMenu(this);
  DebugMenu->addActions({actRun, actStepInto, actStepOver, actStepOut, actStop});
  DebugMenu->addSeparator();
  DebugMenu->addActions({actEvaluate, actAddWatch, actAddBreakpoint, actToggleBreakpoint});

  // The watch menu's keys work while the watch grid has the focus.
  auto watchAction = [this](const QString& caption, const QKeySequence& key, auto slot) {
    auto* a = new QAction(caption, this);
    a->setShortcut(key);
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(a, &QAction::triggered, this, slot);
    return a;
  };
  // These actions are added only to the watch grid (see buildLayout), so Insert, Return and Delete
  // act only while that grid or its children have the focus.
  actWatchAdd = watchAction(QStringLiteral("Add Watch..."), Qt::Key_Insert, [this] { addWatchDialog(); });
  actWatchEdit = watchAction(QStringLiteral("Edit Watch..."), Qt::Key_Return, [this] { editWatchDialog(); });
  actWatchDelete =
      watchAction(QStringLiteral("Delete Watch"), Qt::Key_Delete, [this] { deleteSelectedWatch(); });
  WatchMenu = new QMenu(this);
  WatchMenu->addActions({actWatchAdd, actWatchEdit, actWatchDelete});
}

void TOraDebugger::buildLayout() {
  // Top to bottom: toolbar, main splitter, status bar. The main splitter holds the source pane
  // above a horizontal splitter of output, watches and stack.
  ToolBar = new QToolBar(this);
  ToolBar->setObjectName(QStringLiteral("ToolBar"));
  ToolBar->setFixedHeight(31);
  ToolBar->setIconSize(QSize(16, 16));
  ToolBar->addActions({actRun, actStop, actStepInto, actStepOver, actStepOut});
  ToolBar->addSeparator();
  ToolBar->addActions({actEvaluate, actViewBreakpoints, actToggleBreakpoint});
  ToolBar->addSeparator();
  ToolBar->addActions({actAddBreakpoint, actAddWatch});

  meSource = new TSynMemo(this);
  meSource->setObjectName(QStringLiteral("meSource"));
  ApplyEditorSettings(meSource);
  // The source cannot be edited. Breakpoints come only from a gutter click, F5 or the breakpoint
  // dialogs.
  meSource->SetReadOnly(true);
  meSource->SetWantTabs(true);
  meSource->setFrameShape(QFrame::NoFrame);
  // Red circle for an accepted breakpoint, green circle for one the server refused, blue arrow for
  // the line where the run stands.
  meSource->SetLineMarkGlyph(LineMark::Breakpoint, glyph(Qt::red, QColor(0x80, 0, 0), false));
  meSource->SetLineMarkGlyph(LineMark::RefusedBreakpoint,
                             glyph(QColor(0, 0x80, 0), QColor(0, 0x40, 0), false));
  meSource->SetLineMarkGlyph(LineMark::ExecutionPoint, glyph(QColor(0, 0, 0xFF), QColor(0, 0, 0x80), true));
  for (LineMark k : {LineMark::Breakpoint, LineMark::RefusedBreakpoint, LineMark::ExecutionPoint})
    meSource->SetLineMarkColors(k, DefaultLineColors(k));
  meSource->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(meSource, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { DebugMenu->popup(meSource->mapToGlobal(p)); });
  connect(meSource, &TSynEdit::GutterClick, this, [this](int line) {
    // The caret moves to the clicked line first, because the run control's ToggleBreakpoint takes
    // its line from the caret.
    meSource->SetCaretXY({1, line});
    toggleBreakpointAt(line);
  });
  // Mouse tracking delivers moves with no button pressed. The event filter turns them into hover
  // evaluation.
  meSource->viewport()->setMouseTracking(true);
  meSource->viewport()->installEventFilter(this);

  OutputPanel = new QWidget(this);
  OutputPanel->setObjectName(QStringLiteral("OutputPanel"));
  auto* outLayout = new QVBoxLayout(OutputPanel);
  outLayout->setContentsMargins(0, 0, 0, 0);
  outLayout->setSpacing(0);
  auto* outCaption = new QLabel(QStringLiteral("DBMS OutPut"), OutputPanel);
  outCaption->setContentsMargins(4, 1, 0, 1);
  synOutput = new TSynMemo(OutputPanel);
  synOutput->setObjectName(QStringLiteral("synOutput"));
  ApplyEditorSettings(synOutput);
  synOutput->SetReadOnly(true);
  synOutput->setToolTip(QStringLiteral("Debug Output"));
  synOutput->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(synOutput, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { DebugMenu->popup(synOutput->mapToGlobal(p)); });
  outLayout->addWidget(outCaption);
  outLayout->addWidget(synOutput);

  Watch = makeGrid(this, "Watch");
  // Watch rows are formatted by WatchText from the run control's watch list.
  watchModel_ = new TRowListModel([this](int row) { return WatchText(row); }, this);
  Watch->setModel(watchModel_);
  Watch->setItemDelegate(new TGridRowDelegate(false, Watch));
  Watch->addActions({actWatchAdd, actWatchEdit, actWatchDelete});
  Watch->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(Watch, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { WatchMenu->popup(Watch->viewport()->mapToGlobal(p)); });
  connect(Watch, &QAbstractItemView::doubleClicked, this, [this] { editWatchDialog(); });

  Stack = makeGrid(this, "Stack");
  // QStringList::value returns an empty string for a row beyond the list, so a stale row count
  // cannot read past the end.
  stackModel_ = new TRowListModel([this](int row) { return debugger_->CallStack().value(row); }, this);
  Stack->setModel(stackModel_);
  Stack->setItemDelegate(new TGridRowDelegate(true, Stack));
  Stack->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(Stack, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { DebugMenu->popup(Stack->viewport()->mapToGlobal(p)); });

  splBottom = new QSplitter(Qt::Horizontal, this);
  splBottom->setObjectName(QStringLiteral("splBottom"));
  splBottom->setHandleWidth(2);
  splBottom->setChildrenCollapsible(false);
  splBottom->addWidget(OutputPanel);
  splBottom->addWidget(Watch);
  splBottom->addWidget(Stack);
  // Only the output pane stretches; the two grids keep their widths. These sizes are the starting
  // point, and showEvent replaces them once the real width is known.
  splBottom->setStretchFactor(0, 1);
  splBottom->setStretchFactor(1, 0);
  splBottom->setStretchFactor(2, 0);
  splBottom->setSizes({400, 214, 261});

  // The source pane takes all extra height; the bottom row starts at 95 pixels.
  splMain = new QSplitter(Qt::Vertical, this);
  splMain->setObjectName(QStringLiteral("splMain"));
  splMain->setHandleWidth(2);
  splMain->setChildrenCollapsible(false);
  splMain->addWidget(meSource);
  splMain->addWidget(splBottom);
  splMain->setStretchFactor(0, 1);
  splMain->setStretchFactor(1, 0);
  splMain->setSizes({400, 95});

  StatusBar = new QStatusBar(this);
  StatusBar->setObjectName(QStringLiteral("StatusBar"));
  StatusBar->setSizeGripEnabled(false);
  // Each panel starts at its designed width. setPanelText widens one for a longer text.
  for (int i = 0; i < 4; ++i) {
    Panels[i] = new QLabel(StatusBar);
    Panels[i]->setMinimumWidth(kPanelWidths[i]);
    Panels[i]->setFrameShape(QFrame::Panel);
    Panels[i]->setFrameShadow(QFrame::Sunken);
    StatusBar->addWidget(Panels[i]);
  }

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(ToolBar);
  layout->addWidget(splMain, 1);
  layout->addWidget(StatusBar);

  // The window's own context menu is the debug menu too.
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { DebugMenu->popup(mapToGlobal(p)); });
}

// ---- the run ----

void TOraDebugger::runStep(TRunKind kind) { debugger_->ContinueRun(kind); }

void TOraDebugger::toggleBreakpointAt(int line) {
  Q_UNUSED(line);  // the run control reads the caret line through the view
  // Toggling asks the server, so it is done only at a stop.
  if (!debugger_->Stopped()) return;
  try {
    debugger_->ToggleBreakpoint();
  } catch (const oda::EDatabaseError& e) {
    ShowError(e.Message());
  }
  // The marks are redrawn whether the toggle succeeded or raised an error.
  markSource();
}

void TOraDebugger::runStateChanged(TRunState state) {
  // Steps and the commands that ask the server wait for a stop; Stop works
  // while the program runs too.
  const bool stopped = state == TRunState::Stopped;
  // Every state except Detached and Ended has a run that can be stopped.
  const bool live = state == TRunState::Attached || stopped || state == TRunState::Starting ||
                    state == TRunState::Running || state == TRunState::Stopping;
  for (QAction* a : {actRun, actStepInto, actStepOver, actStepOut, actEvaluate, actAddBreakpoint,
                     actToggleBreakpoint, actViewBreakpoints})
    a->setEnabled(stopped || (state == TRunState::Attached && a != actEvaluate));
  actStop->setEnabled(live);
  // Outside a stop no hover tick may ask the server.
  if (!stopped) tmrEvaluate->stop();
}

// ---- the call stack ----

void TOraDebugger::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Runs only on the first show; later shows keep the user's splitter sizes.
  if (bottomSized_) return;
  bottomSized_ = true;
  // Activating the layout gives the splitter its real width before the sizes are read.
  layout()->activate();
  const int total = splBottom->width() - 2 * splBottom->handleWidth();
  // Example: a 1200-pixel splitter with 2-pixel handles gives total 1196, and sizes {721, 214,
  // 261}. Below 675 the designed sizes stay.
  if (total >= 214 + 261 + 200) splBottom->setSizes({total - 214 - 261, 214, 261});
}

void TOraDebugger::showCallStack() {
  const QStringList& lines = debugger_->CallStack();
  stackModel_->SetRowCount(static_cast<int>(lines.size()));
  // The current frame is the last row, so it becomes the grid's current one.
  if (!lines.isEmpty()) Stack->setCurrentIndex(stackModel_->index(static_cast<int>(lines.size()) - 1));
  // wide enough for its longest line, as far as the window lets it
  int widest = 0;
  for (const QString& line : lines) widest = std::max(widest, Stack->fontMetrics().horizontalAdvance(line));
  // 12 pixels of margin plus the always-shown vertical scroll bar.
  const int want = widest + 12 + Stack->verticalScrollBar()->sizeHint().width();
  QList<int> sizes = splBottom->sizes();
  if (sizes.size() == 3 && want > sizes[2]) {
    const int room = sizes[0] + sizes[2] - 100;  // the output keeps a little
    // Example: sizes {700, 214, 261} and want 400 give room 861, grow 139, and new sizes {561,
    // 214, 400}. With {120, 214, 261} room is 281, grow 20, giving {100, 214, 281}.
    const int grow = std::min(want, std::max(sizes[2], room)) - sizes[2];
    sizes[0] -= grow;
    sizes[2] += grow;
    splBottom->setSizes(sizes);
  }
  Stack->viewport()->update();
}

// ---- the source ----

int TOraDebugger::DetectNameSpace(const QString& text) {
  // BODY as a word, an optionally owner-qualified and quoted name, IS or AS:
  // "cursor c_body1 is" is not a package body.
  static const QRegularExpression body(QStringLiteral(R"(\bBODY\s+("?[\w$#]+"?\.)?"?[\w$#]+"?\s+(IS|AS)\s)"),
                                       QRegularExpression::CaseInsensitiveOption);
  // the expression only where the word stands: a long unit is read once
  for (qsizetype at = text.indexOf(QLatin1String("body"), 0, Qt::CaseInsensitive); at >= 0;
       at = text.indexOf(QLatin1String("body"), at + 4, Qt::CaseInsensitive)) {
    // on a short view: the expression engine checks the whole subject first
    // (one character before it for the word boundary)
    const qsizetype from = at > 0 ? at - 1 : 0;
    // The view starts one character before "body" so that \b can see the preceding character. The
    // match is anchored at the word itself. "c_body1" fails because "_" is a word character. The
    // match must end within 512 characters of the word.
    if (body.match(QStringView(text).mid(from, 512), at - from, QRegularExpression::NormalMatch,
                   QRegularExpression::AnchorAtOffsetMatchOption)
            .hasMatch())
      return qm::engine::dbgproto::kNamespacePkgBody;
  }
  // No "BODY name IS|AS" anywhere: a specification, routine, trigger or block.
  return qm::engine::dbgproto::kNamespacePkgSpecOrToplevel;
}

// The same detection on the text the source pane currently shows.
int TOraDebugger::DetectNameSpace() const { return DetectNameSpace(meSource->Text()); }

void TOraDebugger::showSource(bool reloaded) {
  // The text is replaced only when the run control loaded a new unit. The name space is then
  // detected again, so breakpoint commands use the one matching this text.
  if (reloaded) {
    meSource->BeginUpdate();
    meSource->SetText(debugger_->Source());
    meSource->EndUpdate();
    debugger_->SetUnitNameSpace(DetectNameSpace(debugger_->Source()));
  }
  CurrentLine = debugger_->RuntimeLine();
  if (CurrentLine >= 1) {
    meSource->SetCaretXY({1, CurrentLine});
    meSource->ensureLineVisible(CurrentLine - 1);
  }
  markSource();
}

// Asks the server for the listing directly. A failed call shows a placeholder text instead, also
// passed through CutLineNumbers.
void TOraDebugger::ReloadSource() {
  QString source;
  try {
    source = CutLineNumbers(debugger_->ShowSource());
  } catch (const std::exception&) {
    source = CutLineNumbers(QStringLiteral("--> Not source avaliable <--"));
  }
  meSource->BeginUpdate();
  meSource->SetText(source);
  meSource->EndUpdate();
  debugger_->SetUnitNameSpace(DetectNameSpace(source));
  // `false`, since the text is already set; this only places the caret and redraws the marks.
  showSource(false);
}

void TOraDebugger::markSource() {
  // All marks are rebuilt from scratch. Breakpoints match the unit by upper-cased owner and name
  // plus the detected name space.
  meSource->ClearAllLineMarks();
  const QString owner = debugger_->UnitOwner().toUpper(), name = debugger_->UnitName().toUpper();
  const int ns = debugger_->UnitNameSpace();
  auto here = [&](const TBreakpoint& b) { return b.Owner == owner && b.Name == name && b.NameSpace == ns; };
  for (const auto& b : debugger_->Breakpoints())
    if (here(*b)) meSource->AddLineMark(b->Line, LineMark::Breakpoint);
  for (const auto& b : debugger_->InvalidBreakpoints())
    if (here(*b) && !meSource->LineMarksAt(b->Line).contains(LineMark::Breakpoint))
      meSource->AddLineMark(b->Line, LineMark::RefusedBreakpoint);
  if (CurrentLine >= 1) meSource->AddLineMark(CurrentLine, LineMark::ExecutionPoint);
}

void TOraDebugger::repaintSource() {
  // Marks first, then a viewport repaint so the gutter shows them at once.
  markSource();
  meSource->viewport()->update();
}

// ---- watches ----

QString TOraDebugger::WatchText(int index) const {
  // An index outside the list gives an empty row instead of reading past the end.
  if (index < 0 || index >= WatchCount()) return QString();
  const TWatchItem& w = debugger_->Watches()[static_cast<std::size_t>(index)];
  // E.g. expression "v_count" with value "42" gives "v_count: [42]".
  return w.Expression + ": [" + w.Value + "]";
}

void TOraDebugger::showWatches() {
  const int count = WatchCount();
  // The current row is read before any reset, which would drop it.
  const bool added = count > watchModel_->rowCount();
  const QModelIndex current = Watch->currentIndex();
  // The model is reset only when the count changed, so refreshed values keep the user's selection.
  if (count != watchModel_->rowCount()) watchModel_->SetRowCount(count);
  // A new watch selects the last row. Otherwise the same row stays current if it still exists;
  // failing that, the last row becomes current.
  if (added)
    Watch->setCurrentIndex(watchModel_->index(count - 1));
  else if (current.isValid() && current.row() < count)
    Watch->setCurrentIndex(watchModel_->index(current.row()));
  else if (count > 0)
    Watch->setCurrentIndex(watchModel_->index(count - 1));
  // Unchanged count but new values: rows are repainted through dataChanged.
  if (count > 0) watchModel_->Changed();
  Watch->viewport()->update();
}

template <class Dialog>
int TOraDebugger::runDialog(Dialog& dialog) {
  // The focus before the modal dialog, so it can be given back afterwards.
  QWidget* hadFocus = focusWidget();
  const int result = dialog.exec();
  dialogClosed(hadFocus);
  return result;
}

void TOraDebugger::dialogClosed(QWidget* hadFocus) {
  activateWindow();
  raise();
  // Focus goes back only to a visible widget of this window; otherwise it goes to the source pane.
  QWidget* to = hadFocus && hadFocus->window() == this && hadFocus->isVisible() ? hadFocus : meSource;
  to->setFocus(Qt::OtherFocusReason);
}

void TOraDebugger::addWatchDialog() {
  // Index -1 opens the dialog for a new watch, with the source's selected text as the starting
  // expression.
  TWatchProp dialog(*debugger_, -1, selectedText(), this);
  runDialog(dialog);
}

void TOraDebugger::editWatchDialog() {
  // Editing, like deleting below, needs a valid current row; without one nothing happens.
  const int row = Watch->currentIndex().isValid() ? Watch->currentIndex().row() : -1;
  if (row < 0 || row >= WatchCount()) return;
  TWatchProp dialog(*debugger_, row, QString(), this);
  runDialog(dialog);
}

void TOraDebugger::deleteSelectedWatch() {
  const int row = Watch->currentIndex().isValid() ? Watch->currentIndex().row() : -1;
  if (row < 0 || row >= WatchCount()) return;
  DeleteWatch(row);
}

void TOraDebugger::evaluate() {
  // Evaluation asks the server, so only at a stop.
  if (!debugger_->Stopped()) return;
  {
    // Scoped, so the dialog is destroyed before the watches are read again.
    TEvaluteForm dialog(*debugger_, selectedText(), this);
    runDialog(dialog);
  }
  // The watches then show the values as they stand after the dialog.
  debugger_->RefreshWatchValues();
}

void TOraDebugger::addBreakpointDialog() {
  // Allowed in the same two states in which runStateChanged enables the action.
  if (!debugger_->Stopped() && debugger_->State() != TRunState::Attached) return;
  TBreakpointProp dialog(*debugger_, this);
  runDialog(dialog);
  markSource();
}

void TOraDebugger::viewBreakpoints() {
  BreakpointList::TBreakpointList dialog(*debugger_, this);
  runDialog(dialog);
  // The list dialog can add or delete breakpoints, so the gutter marks are rebuilt afterwards.
  markSource();
}

// ---- output ----

void TOraDebugger::showOutput(const QString& text) {
  // Output is appended, not replaced. The caret and view follow the last line; an empty text
  // changes nothing.
  if (text.isEmpty()) return;
  synOutput->SetText(synOutput->Text() + text);
  const int last = synOutput->LineCount();
  synOutput->SetCaretXY({1, last});
  synOutput->ensureLineVisible(last - 1);
}

void TOraDebugger::hideOutputPane() {
  // For probes without output (below 2.3). Stretch factor 1 lets the watch grid take the freed
  // width.
  OutputPanel->hide();
  // the watch grid takes the free width
  Watch->setMaximumWidth(QWIDGETSIZE_MAX);
  splBottom->setStretchFactor(1, 1);
}

// ---- the hover ----

bool TOraDebugger::eventFilter(QObject* watched, QEvent* e) {
  if (watched == meSource->viewport() && e->type() == QEvent::MouseMove) {
    // Each move sets Hovering and restarts the 300 ms timer. The event still goes on to the
    // viewport.
    Hovering = true;
    HoverPos = static_cast<QMouseEvent*>(e)->position().toPoint();
    tmrEvaluate->start();
  }
  return QDialog::eventFilter(watched, e);
}

void TOraDebugger::hoverTick() {
  // The repeating timer needs two ticks: the first after a move only clears the flag, the second
  // shows the hint. The mouse must therefore rest about 600 ms.
  if (Hovering) {
    Hovering = false;  // still moving
    return;
  }
  tmrEvaluate->stop();
  // A refused breakpoint's reason in the gutter has priority over a value in the text.
  QString hint = GutterHintAt(HoverPos);
  if (hint.isEmpty()) hint = EvaluateAt(HoverPos);
  if (hint.isEmpty())
    QToolTip::hideText();
  else
    QToolTip::showText(meSource->viewport()->mapToGlobal(HoverPos), hint, meSource->viewport());
}

QString TOraDebugger::GutterHintAt(const QPoint& viewportPos) const {
  // Only points inside the gutter's width count.
  if (viewportPos.x() < 0 || viewportPos.x() >= meSource->GutterWidth()) return QString();
  // the line beside the gutter point
  const long pos = meSource->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMPOINT,
                                           static_cast<unsigned long>(meSource->GutterWidth()),
                                           static_cast<long>(viewportPos.y()));
  int line = 0, index = 0;
  meSource->LineIndexOf(pos, &line, &index);
  ++line;
  const QString owner = debugger_->UnitOwner().toUpper(), name = debugger_->UnitName().toUpper();
  for (const auto& b : debugger_->InvalidBreakpoints())
    if (b->Line == line && b->Owner == owner && b->Name == name && b->NameSpace == debugger_->UnitNameSpace())
      return BreakpointStatusText(b->Status);
  return QString();
}

QString TOraDebugger::EvaluateAt(const QPoint& viewportPos) {
  sourceHint_.clear();
  // A timer asks only a program that stands at a stop.
  if (!debugger_->Stopped()) return sourceHint_;
  // The "close" variant returns -1 away from any character, so empty space shows no hint.
  const long pos = meSource->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMPOINTCLOSE, viewportPos.x(),
                                           viewportPos.y());
  if (pos < 0) return sourceHint_;
  int line = 0, index = 0;
  meSource->LineIndexOf(pos, &line, &index);
  // 1-based column and row for the highlighter and word lookup.
  const RowCol rc{index + 1, line + 1};
  const TSynSQLSyn* syn = meSource->Highlighter() ? meSource->Highlighter() : EditorHighlighter();
  // Only identifier tokens are evaluated, so keywords and literals show no hint.
  if (!syn || syn->TokenAttributeAt(meSource->Lines(), rc.Row, rc.Column).Name != QLatin1String("Identifier"))
    return sourceHint_;
  const QString word = meSource->WordAtRowCol(rc);
  if (word.isEmpty()) return sourceHint_;
  QString value;
  try {
    value = debugger_->GetVariableValue(word);
  } catch (const oda::EDatabaseError& e) {
    // The server's error text is shown in place of the value.
    value = e.Message();
  }
  // E.g. "v_count=42". Kept in sourceHint_ as well as returned.
  sourceHint_ = word + "=" + value;
  return sourceHint_;
}

// ---- the view's rest ----

void TOraDebugger::setPanelText(int index, const QString& text) {
  // Only panels 0 to 3 exist; other indexes are ignored.
  if (index < 0 || index >= 4) return;
  QLabel* panel = Panels[index];
  panel->setText(text);
  // a long text widens its panel instead of being cut; the tooltip has it whole
  const int need = panel->fontMetrics().horizontalAdvance(text) + 2 * panel->frameWidth() + 8;
  panel->setMinimumWidth(std::max(kPanelWidths[index], need));
  panel->setToolTip(text);
}

QString TOraDebugger::panelText(int index) const {
  return index >= 0 && index < 4 ? Panels[index]->text() : QString();
}

// The caret row, which is 1-based.
int TOraDebugger::caretLine() const { return meSource->CaretY(); }

QString TOraDebugger::selectedText() const { return meSource->SelText(); }

void TOraDebugger::closeWindow() { close(); }

// Left empty so that Escape does not close the dialog.
void TOraDebugger::reject() {
  // Escape does not end a debug run; the window's close does.
}

void TOraDebugger::closeEvent(QCloseEvent* e) {
  // The run is stopped first; its end closes the window again.
  tmrEvaluate->stop();
  // While the run goes on, the close is refused. The run control closes the window again through
  // closeWindow once the run has ended.
  if (!debugger_->RequestClose()) {
    e->ignore();
    return;
  }
  e->accept();
  // The modal exec in the starter then returns Accepted.
  setResult(QDialog::Accepted);
}

}  // namespace qm::debugger
