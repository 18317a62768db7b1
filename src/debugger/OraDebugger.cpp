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
#include <QSplitter>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolBar>
#include <QToolTip>
#include <QVBoxLayout>
#include <functional>

#include "debugger/BreakpointDialogs.h"
#include "platform/dialogs/DialogService.h"
#include "platform/syn/SynEdit.h"
#include "platform/syn/SynHighlighterSQL.h"
#include "shell/EditorSettings.h"

namespace qm::debugger {

namespace {

const char* const kNoSource = "--> Not source avaliable <--";
constexpr int kRowHeight = 18;

// Delphi's Trim: blanks and control characters off both ends.
QString trimControls(const QString& s) {
  int b = 0, e = static_cast<int>(s.size());
  while (b < e && s[b].unicode() <= ' ') ++b;
  while (e > b && s[e - 1].unicode() <= ' ') --e;
  return s.mid(b, e - b);
}

// The gutter's images, 11 x 14.
QPixmap glyph(const QColor& fill, const QColor& edge, bool arrow) {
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

QIcon icon(const char* name) { return QIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(name))); }

}  // namespace

// One column of text rows for the two grids.
class TRowListModel : public QAbstractListModel {
public:
  TRowListModel(std::function<QString(int)> text, QObject* parent)
      : QAbstractListModel(parent), text_(std::move(text)) {}
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : rows_; }
  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    return text_(index.row());
  }
  void SetRowCount(int rows) {
    beginResetModel();
    rows_ = rows;
    endResetModel();
  }
  void Changed() {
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
  TGridRowDelegate(bool lastRowHighlighted, QListView* view)
      : QStyledItemDelegate(view), lastRow_(lastRowHighlighted), view_(view) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const int rows = index.model()->rowCount();
    const bool current = view_->currentIndex() == index;
    const bool highlighted = lastRow_ ? index.row() == rows - 1 : current && view_->hasFocus();
    painter->save();
    painter->fillRect(option.rect, highlighted ? option.palette.highlight() : option.palette.base());
    painter->setPen(highlighted ? option.palette.highlightedText().color() : option.palette.text().color());
    painter->drawText(option.rect.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                      index.data(Qt::DisplayRole).toString());
    if (current && view_->hasFocus()) {
      QPen pen(option.palette.text().color(), 1, Qt::DotLine);
      painter->setPen(pen);
      painter->setBrush(Qt::NoBrush);
      painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
    }
    painter->restore();
  }
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    return QSize(lastRow_ ? 500 : 1000, kRowHeight);
  }

private:
  bool lastRow_;
  QListView* view_;
};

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

  tmrEvaluate = new QTimer(this);
  tmrEvaluate->setInterval(300);
  connect(tmrEvaluate, &QTimer::timeout, this, &TOraDebugger::hoverTick);
}

TOraDebugger::~TOraDebugger() {
  tmrEvaluate->stop();
  // The target's command runs on seRun: detach first, then let the data
  // sets go while the sessions still exist.
  debugger_->Detach();
  for (oda::TOraDataSet* ds : findChildren<oda::TOraDataSet*>(Qt::FindDirectChildrenOnly)) delete ds;
  debugger_.reset();
}

void TOraDebugger::buildActions() {
  auto make = [this](const QString& caption, const QKeySequence& key, const char* image, auto slot) {
    auto* a = new QAction(caption, this);
    if (!key.isEmpty()) a->setShortcut(key);
    a->setShortcutContext(Qt::WindowShortcut);
    if (image) a->setIcon(icon(image));
    connect(a, &QAction::triggered, this, slot);
    addAction(a);
    return a;
  };
  actRun = make(QStringLiteral("Run"), Qt::Key_F9, "execute", [this] { runStep(TRunKind::Run); });
  actStepInto =
      make(QStringLiteral("Step Into"), Qt::Key_F7, "step-into", [this] { runStep(TRunKind::StepInto); });
  actStepOver =
      make(QStringLiteral("Step Over"), Qt::Key_F8, "step-over", [this] { runStep(TRunKind::StepOver); });
  actStepOut = make(QStringLiteral("Step Out"), QKeySequence(Qt::SHIFT | Qt::Key_F7), "step-out",
                    [this] { runStep(TRunKind::StepOut); });
  actStop = make(QStringLiteral("Stop"), QKeySequence(Qt::CTRL | Qt::Key_F2), "stop", [this] {
    try {
      debugger_->StopRun();
    } catch (const std::exception&) {}
  });
  actEvaluate = make(QStringLiteral("Evalute..."), QKeySequence(Qt::CTRL | Qt::Key_F7), "evaluate",
                     [this] { evaluate(); });
  actAddWatch = make(QStringLiteral("Add Watch..."), QKeySequence(Qt::CTRL | Qt::Key_F5), "add-watch",
                     [this] { addWatchDialog(); });
  actAddBreakpoint = make(QStringLiteral("Add Breakpoint..."), QKeySequence(), "add-breakpoint",
                          [this] { addBreakpointDialog(); });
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
  actWatchAdd = watchAction(QStringLiteral("Add Watch..."), Qt::Key_Insert, [this] { addWatchDialog(); });
  actWatchEdit = watchAction(QStringLiteral("Edit Watch..."), Qt::Key_Return, [this] { editWatchDialog(); });
  actWatchDelete =
      watchAction(QStringLiteral("Delete Watch"), Qt::Key_Delete, [this] { deleteSelectedWatch(); });
  WatchMenu = new QMenu(this);
  WatchMenu->addActions({actWatchAdd, actWatchEdit, actWatchDelete});
}

void TOraDebugger::buildLayout() {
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
  meSource->SetReadOnly(true);
  meSource->SetWantTabs(true);
  meSource->setFrameShape(QFrame::NoFrame);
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
    meSource->SetCaretXY({1, line});
    toggleBreakpointAt(line);
  });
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
  watchModel_ = new TRowListModel([this](int row) { return WatchText(row); }, this);
  Watch->setModel(watchModel_);
  Watch->setItemDelegate(new TGridRowDelegate(false, Watch));
  Watch->addActions({actWatchAdd, actWatchEdit, actWatchDelete});
  Watch->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(Watch, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { WatchMenu->popup(Watch->viewport()->mapToGlobal(p)); });
  connect(Watch, &QAbstractItemView::doubleClicked, this, [this] { editWatchDialog(); });

  Stack = makeGrid(this, "Stack");
  stackModel_ = new TRowListModel(
      [this](int row) { return row >= 0 && row < StackLines.size() ? StackLines[row] : QString(); }, this);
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
  splBottom->setStretchFactor(0, 1);
  splBottom->setStretchFactor(1, 0);
  splBottom->setStretchFactor(2, 0);
  splBottom->setSizes({400, 214, 261});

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
  const int widths[4] = {100, 80, 200, 100};
  for (int i = 0; i < 4; ++i) {
    Panels[i] = new QLabel(StatusBar);
    Panels[i]->setFixedWidth(widths[i]);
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

  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { DebugMenu->popup(mapToGlobal(p)); });
}

// ---- the run ----

void TOraDebugger::runStep(TRunKind kind) { debugger_->ContinueRun(kind); }

void TOraDebugger::toggleBreakpointAt(int line) {
  Q_UNUSED(line);  // the run control reads the caret line through the view
  try {
    debugger_->ToggleBreakpoint();
  } catch (const oda::EDatabaseError& e) {
    ShowError(e.Message());
  }
  markSource();
}

// ---- the call stack ----

void TOraDebugger::BackTrace() {
  debugger_->CheckActive();
  oda::TOraSQL& sq = DebugModule().sqPrintBackTrace;
  sq.ParamByName("Listing").setAsString(QString());
  sq.Execute();
  const QString listing = sq.ParamByName("Listing").AsString();
  // The listing names the current frame first: the grid shows it last.
  QStringList lines;
  qsizetype start = 0;
  for (qsizetype lf = listing.indexOf('\n'); lf >= 0; lf = listing.indexOf('\n', start)) {
    lines.prepend(trimControls(listing.mid(start, lf - start)));
    start = lf + 1;
  }
  StackLines = lines;
  stackModel_->SetRowCount(static_cast<int>(StackLines.size()));
  if (!StackLines.isEmpty())
    Stack->setCurrentIndex(stackModel_->index(static_cast<int>(StackLines.size()) - 1));
  Stack->viewport()->update();
}

void TOraDebugger::clearCallStack() {
  StackLines.clear();
  stackModel_->SetRowCount(0);
}

// ---- the source ----

QString TOraDebugger::ShowSource() {
  try {
    return debugger_->ShowSource();
  } catch (const std::exception&) {
    return QString::fromLatin1(kNoSource);
  }
}

QString TOraDebugger::CutLineNumbers(const QString& listing) {
  // one pass over the characters: a long unit is listed at every step into it
  QString out(listing.size(), Qt::Uninitialized);
  QChar* to = out.data();
  const QChar* at = listing.constData();
  const QChar* const end = at + listing.size();
  for (;;) {
    const QChar* eol = std::find(at, end, u'\n');
    const QChar* dot = std::find(at, eol, u'.');
    const QChar* from = dot != eol ? dot + 1 : at;
    to = std::copy(from, eol, to);
    if (eol == end) break;
    *to++ = u'\n';
    at = eol + 1;
  }
  out.truncate(to - out.constData());
  return out;
}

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
    if (body.match(QStringView(text).mid(from, 512), at - from, QRegularExpression::NormalMatch,
                   QRegularExpression::AnchorAtOffsetMatchOption)
            .hasMatch())
      return 2;
  }
  return 1;
}

int TOraDebugger::DetectNameSpace() const { return DetectNameSpace(meSource->Text()); }

void TOraDebugger::UpdateSource() {
  const int row = Stack->currentIndex().isValid() ? Stack->currentIndex().row() : 0;
  // The unit the run stands in, as the server names it; a stop in another
  // unit at the same depth and with the same reason needs its own text.
  const QString owner = debugger_->UnitOwner(), name = debugger_->UnitName();
  int nameSpace = 0;
  try {
    nameSpace = static_cast<int>(DebugModule().sqGetRI.ParamByName("UnitNameSpace").AsInteger());
  } catch (const std::exception&) {}
  const bool otherUnit =
      !sourceLoaded_ || owner != loadedOwner_ || name != loadedName_ || nameSpace != loadedNameSpace_;
  if (row != LastStackRow || debugger_->ReasonChanged() || otherUnit) {
    meSource->BeginUpdate();
    QString source;
    try {
      source = CutLineNumbers(ShowSource());
      meSource->SetText(source);
    } catch (const std::exception&) {
      source = meSource->Text();
    }
    debugger_->SetUnitNameSpace(DetectNameSpace(source));
    meSource->EndUpdate();
    loadedOwner_ = owner;
    loadedName_ = name;
    loadedNameSpace_ = nameSpace;
    sourceLoaded_ = true;
  }
  LastStackRow = row;
  CurrentLine = debugger_->RuntimeLine();
  if (CurrentLine >= 1) {
    meSource->SetCaretXY({1, CurrentLine});
    meSource->ensureLineVisible(CurrentLine - 1);
  }
  markSource();
}

void TOraDebugger::markSource() {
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
  markSource();
  meSource->viewport()->update();
}

// ---- watches ----

QString TOraDebugger::GetWatch(int index) const {
  return index >= 0 && index < WatchCount() ? Watches[static_cast<std::size_t>(index)].Expression : QString();
}

QString TOraDebugger::WatchText(int index) const {
  if (index < 0 || index >= WatchCount()) return QString();
  const TWatchItem& w = Watches[static_cast<std::size_t>(index)];
  return w.Expression + ": [" + w.Value + "]";
}

void TOraDebugger::AddWatch(const QString& expression) { debugger_->AddWatch(expression); }

void TOraDebugger::EditWatch(int index, const QString& expression) {
  debugger_->EditWatch(index, expression);
}

void TOraDebugger::DeleteWatch(int index) {
  if (index < 0 || index >= WatchCount()) return;
  Watches.erase(Watches.begin() + index);
  deletingWatch_ = true;
  debugger_->DeleteWatch(index);
  deletingWatch_ = false;
  setWatchRows();
}

void TOraDebugger::setWatchRows() {
  const QModelIndex current = Watch->currentIndex();
  watchModel_->SetRowCount(WatchCount());
  if (current.isValid() && current.row() < WatchCount())
    Watch->setCurrentIndex(watchModel_->index(current.row()));
  else if (WatchCount() > 0)
    Watch->setCurrentIndex(watchModel_->index(WatchCount() - 1));
}

void TOraDebugger::RefreshWatches() {
  if (deletingWatch_) return;
  // The expressions are the run control's (the watch dialog adds and edits
  // there); the values are read here.
  const int count = debugger_->WatchCount();
  const bool added = count > WatchCount();
  if (count != WatchCount()) {
    Watches.resize(static_cast<std::size_t>(count));
    watchModel_->SetRowCount(count);
  }
  for (int i = 0; i < count; ++i) Watches[static_cast<std::size_t>(i)].Expression = debugger_->GetWatch(i);
  if (added) Watch->setCurrentIndex(watchModel_->index(count - 1));
  // Only a stopped program has values to read.
  if (debugger_->Active() && !debugger_->Terminated()) {
    for (TWatchItem& w : Watches) {
      try {
        w.Value = debugger_->GetVariableValue(w.Expression);
      } catch (const oda::EDatabaseError& e) {
        w.Value = e.Message();
      }
    }
  }
  if (count > 0) {
    watchModel_->Changed();
    Watch->viewport()->update();
  }
}

void TOraDebugger::addWatchDialog() {
  TWatchProp dialog(*debugger_, -1, selectedText(), this);
  dialog.exec();
}

void TOraDebugger::editWatchDialog() {
  const int row = Watch->currentIndex().isValid() ? Watch->currentIndex().row() : -1;
  if (row < 0 || row >= WatchCount()) return;
  TWatchProp dialog(*debugger_, row, QString(), this);
  dialog.exec();
}

void TOraDebugger::deleteSelectedWatch() {
  const int row = Watch->currentIndex().isValid() ? Watch->currentIndex().row() : -1;
  if (row < 0 || row >= WatchCount()) return;
  DeleteWatch(row);
  Watch->viewport()->update();
}

void TOraDebugger::evaluate() {
  {
    TEvaluteForm dialog(*debugger_, selectedText(), this);
    dialog.exec();
  }
  RefreshWatches();
}

void TOraDebugger::addBreakpointDialog() {
  TBreakpointProp dialog(*debugger_, this);
  dialog.exec();
  markSource();
}

void TOraDebugger::viewBreakpoints() {
  BreakpointList::TBreakpointList dialog(*debugger_, this);
  dialog.exec();
  markSource();
}

// ---- output ----

void TOraDebugger::DebugOutputToPane() {
  const QString text = debugger_->ReadDebugOutput(DebugModule().seDebug);
  if (text.isEmpty()) return;
  synOutput->SetText(synOutput->Text() + text);
  const int last = synOutput->LineCount();
  synOutput->SetCaretXY({1, last});
  synOutput->ensureLineVisible(last - 1);
}

void TOraDebugger::hideOutputPane() {
  OutputPanel->hide();
  // the watch grid takes the free width
  Watch->setMaximumWidth(QWIDGETSIZE_MAX);
  splBottom->setStretchFactor(1, 1);
}

// ---- the hover ----

bool TOraDebugger::eventFilter(QObject* watched, QEvent* e) {
  if (watched == meSource->viewport() && e->type() == QEvent::MouseMove) {
    Hovering = true;
    HoverPos = static_cast<QMouseEvent*>(e)->position().toPoint();
    tmrEvaluate->start();
  }
  return QDialog::eventFilter(watched, e);
}

void TOraDebugger::hoverTick() {
  if (Hovering) {
    Hovering = false;  // still moving
    return;
  }
  tmrEvaluate->stop();
  QString hint = GutterHintAt(HoverPos);
  if (hint.isEmpty()) hint = EvaluateAt(HoverPos);
  if (hint.isEmpty())
    QToolTip::hideText();
  else
    QToolTip::showText(meSource->viewport()->mapToGlobal(HoverPos), hint, meSource->viewport());
}

QString TOraDebugger::GutterHintAt(const QPoint& viewportPos) const {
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
  // A timer must not ask a server that is gone or a program that has ended.
  if (!debugger_->Active() || debugger_->Terminated()) return sourceHint_;
  const long pos = meSource->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMPOINTCLOSE, viewportPos.x(),
                                           viewportPos.y());
  if (pos < 0) return sourceHint_;
  int line = 0, index = 0;
  meSource->LineIndexOf(pos, &line, &index);
  const RowCol rc{index + 1, line + 1};
  const TSynSQLSyn* syn = meSource->Highlighter() ? meSource->Highlighter() : EditorHighlighter();
  if (!syn || syn->TokenAttributeAt(meSource->Lines(), rc.Row, rc.Column).Name != QLatin1String("Identifier"))
    return sourceHint_;
  const QString word = meSource->WordAtRowCol(rc);
  if (word.isEmpty()) return sourceHint_;
  QString value;
  try {
    value = debugger_->GetVariableValue(word);
  } catch (const oda::EDatabaseError& e) {
    value = e.Message();
  }
  sourceHint_ = word + "=" + value;
  return sourceHint_;
}

// ---- the view's rest ----

void TOraDebugger::setPanelText(int index, const QString& text) {
  if (index >= 0 && index < 4) Panels[index]->setText(text);
}

QString TOraDebugger::panelText(int index) const {
  return index >= 0 && index < 4 ? Panels[index]->text() : QString();
}

int TOraDebugger::caretLine() const { return meSource->CaretY(); }

QString TOraDebugger::selectedText() const { return meSource->SelText(); }

void TOraDebugger::closeWindow() { close(); }

void TOraDebugger::reject() {
  // Escape does not end a debug run; the window's close does.
}

void TOraDebugger::closeEvent(QCloseEvent* e) {
  // Stopping the program ends it, and its end asks this window to close.
  if (closing_) {
    e->ignore();
    return;
  }
  closing_ = true;
  tmrEvaluate->stop();
  if (debugger_->Active() && !debugger_->Terminated()) {
    try {
      debugger_->StopRun();
    } catch (const std::exception&) {}
  }
  e->accept();
  setResult(QDialog::Accepted);
  closing_ = false;
}

}  // namespace qm::debugger
