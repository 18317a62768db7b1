#include "explorer/Explorer.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressDialog>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "dictionary/Dictionary.h"
#include "explorer/ExplorerImages.h"
#include "explorer/ExplorerModel.h"
#include "explorer/ExplorerNodes.h"
#include "explorer/PropertyPage.h"
#include "explorer/frmDataAccess.h"
#include "platform/dialogs/DialogService.h"
#include "platform/oda/Oda.h"
#include "platform/views/ViewKind.h"
#include "services/frmThread.h"
#include "services/uniRegistry.h"

namespace qm {

using namespace explorer;

namespace {

// Synonym rows use this so the text shown in the tree (owner and name joined with a dot) is held
// apart from the owner and name stored on the node.
TExplorerNode newNode(QString text, int kind, int role, const QString& owner = {}, const QString& name = {}) {
  TExplorerNode n(std::move(text), kind, role);
  n.setOwnerAndName(owner, name);
  return n;
}

// A child with kind -1 and role nrPlaceholder. Found as a node's first child, it marks children
// not read yet: trviObjectsExpanding removes it and runs the matching fill.
TExplorerNode placeholder() { return TExplorerNode(kPlaceholder, -1, nrPlaceholder); }

// Folders whose children are subfolders added at once (Java Objects, Object Types) pass
// withPlaceholder false, so expanding them runs no query.
TExplorerNode folder(const QString& caption, int role, bool withPlaceholder) {
  TExplorerNode f(caption, okFolder, role);
  if (withPlaceholder) f.addChild(placeholder());
  return f;
}

// Null gives nrNone, so callers can test a parent or grandparent without checking it for null
// first.
int roleOf(const TExplorerNode* n) { return n ? n->Role : nrNone; }

bool isPlaceholder(const TExplorerNode* n) { return roleOf(n) == nrPlaceholder; }

// The hourglass while the tree waits for the server.
struct WaitCursor {
  // Qt keeps override cursors on a stack, so nested WaitCursors put back the previous cursor in
  // reverse order.
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// The caption also serves as tooltip and status tip; image picks the icon through ExplorerImage.
// The action is owned by owner and deleted with it.
QAction* makeAction(QObject* owner, const char* name, const QString& caption, int image) {
  auto* a = new QAction(ExplorerImage(image), caption, owner);
  a->setObjectName(QLatin1String(name));
  a->setToolTip(caption);
  a->setStatusTip(caption);
  return a;
}

// Neither pane of the window is squeezed below this.
constexpr int kMinPaneWidth = 40;

// Object types that FillSynonyms puts after "object_type in"; each of the five is mapped to a node
// kind in its row callback.
const char* kFillObjects = "('TABLE','PACKAGE','PROCEDURE','FUNCTION','VIEW')";

}  // namespace

// ---------------------------------------------------------------- window

TQuillmoorBeta::TQuillmoorBeta(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("QuillmoorBeta"));
  // The window deletes itself once closed, so closeEvent runs before the destructor.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Quillmoor"));
  // The width 742 is also used when the stored tree width is read at the end of the constructor;
  // the two must change together.
  resize(742, 416);

  RefreshTreeObjects = makeAction(this, "RefreshTreeObjects", QStringLiteral("Refresh"), 8);
  // The icon given by makeAction is replaced at once by the SVG resource.
  RefreshTreeObjects->setIcon(QIcon(QStringLiteral(":/icons/refresh.svg")));
  CompileInvalidObjects =
      makeAction(this, "CompileInvalidObjects", QStringLiteral("Compile Invalid Objects"), 10);
  DeleteObject = makeAction(this, "DeleteObject", QStringLiteral("Delete Object"), 5);
  CompileDebug = makeAction(this, "CompileDebug", QStringLiteral("Compile with debug info ..."), 30);
  Compile = makeAction(this, "Compile", QStringLiteral("Compile"), 6);
  DataAccessMasive = makeAction(this, "DataAccessMasive", QStringLiteral("Data Access Masive"), 31);
  connect(RefreshTreeObjects, &QAction::triggered, this, [this] { RefreshTreeObjectsExecute(); });
  connect(CompileInvalidObjects, &QAction::triggered, this, [this] { CompileInvalidObjectsExecute(); });
  connect(DeleteObject, &QAction::triggered, this, [this] { DeleteObjectExecute(); });
  connect(CompileDebug, &QAction::triggered, this, [this] { CompileDebugExecute(); });
  connect(Compile, &QAction::triggered, this, [this] { CompileExecute(); });
  connect(DataAccessMasive, &QAction::triggered, this, [this] { DataAccessMasiveExecute(); });

  splExplorer = new QSplitter(Qt::Horizontal, this);
  splExplorer->setObjectName(QStringLiteral("splExplorer"));
  splExplorer->setHandleWidth(3);
  // Neither pane can be dragged down to nothing; together with kMinPaneWidth this keeps both
  // visible.
  splExplorer->setChildrenCollapsible(false);

  // Made without a parent; the splitter takes it over when it is added below.
  paTree = new QWidget;
  paTree->setObjectName(QStringLiteral("paTree"));
  auto* treeLayout = new QVBoxLayout(paTree);
  treeLayout->setContentsMargins(0, 0, 0, 0);
  treeLayout->setSpacing(0);

  tobaAllObjects = new QToolBar(paTree);
  tobaAllObjects->setObjectName(QStringLiteral("tobaAllObjects"));
  tobaAllObjects->setIconSize(QSize(16, 16));
  tobaAllObjects->addSeparator();
  tobaAllObjects->addAction(RefreshTreeObjects);
  tobaAllObjects->addSeparator();
  tobaAllObjects->addAction(CompileInvalidObjects);
  tobaAllObjects->addAction(Compile);
  tobaAllObjects->addAction(CompileDebug);
  tobaAllObjects->addSeparator();
  tobaAllObjects->addAction(DeleteObject);
  tobaAllObjects->addSeparator();
  tobaAllObjects->addAction(DataAccessMasive);
  treeLayout->addWidget(tobaAllObjects);

  paExplorer = new QWidget(paTree);
  paExplorer->setObjectName(QStringLiteral("paExplorer"));
  auto* explorerLayout = new QVBoxLayout(paExplorer);
  explorerLayout->setContentsMargins(0, 0, 0, 0);
  explorerLayout->setSpacing(0);
  treeLayout->addWidget(paExplorer, 1);

  paFilter = new QWidget(paExplorer);
  paFilter->setObjectName(QStringLiteral("paFilter"));
  paFilter->setToolTip(QStringLiteral("Show filter"));
  auto* filterLayout = new QVBoxLayout(paFilter);
  filterLayout->setContentsMargins(0, 0, 0, 0);
  filterLayout->setSpacing(0);
  spbuFilter = new QToolButton(paFilter);
  spbuFilter->setObjectName(QStringLiteral("spbuFilter"));
  // A raised strip with an arrow: the user must see that it opens something.
  spbuFilter->setArrowType(Qt::UpArrow);
  // The strip stays 9 pixels high and takes the full width of the tree pane.
  spbuFilter->setFixedHeight(9);
  spbuFilter->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  spbuFilter->setToolTip(QStringLiteral("Show filter"));
  ediFilter = new QComboBox(paFilter);
  ediFilter->setObjectName(QStringLiteral("ediFilter"));
  ediFilter->setEditable(true);
  // The drop-down keeps at most ten remembered filters, matching the ten read back from the
  // registry below; a text the user enters goes to the top, and a text already in the list is not
  // added again.
  ediFilter->setMaxCount(10);
  ediFilter->setMaxVisibleItems(10);
  ediFilter->setInsertPolicy(QComboBox::InsertAtTop);
  ediFilter->setDuplicatesEnabled(false);
  // Only a click gives the filter focus, so tabbing through the window skips it; spbuFilterClick
  // gives it focus when it unfolds.
  ediFilter->setFocusPolicy(Qt::ClickFocus);
  ediFilter->setFrame(false);
  // Shown from the start: hidden behind the thin strip, few ever found it.
  // The strip still folds it away.
  ediFilter->lineEdit()->setPlaceholderText(QStringLiteral("Name filter"));
  ediFilter->setToolTip(QStringLiteral("Name filter"));
  filterLayout->addWidget(spbuFilter);
  filterLayout->addWidget(ediFilter);
  explorerLayout->addWidget(paFilter);

  ObjectsModel = new TExplorerModel(this);
  trviObjects = new QTreeView(paExplorer);
  trviObjects->setObjectName(QStringLiteral("trviObjects"));
  SetViewKind(trviObjects, ViewKind::TreeList);
  trviObjects->setModel(ObjectsModel);
  trviObjects->header()->setSectionsMovable(false);
  // Only the indicator is shown: sorting is not switched on in the view, and the order comes from
  // the node lists being sorted before they join the model.
  trviObjects->header()->setSortIndicator(0, Qt::AscendingOrder);
  trviObjects->header()->setSortIndicatorShown(true);
  // Fitting the column measures the rows in view, not every row of a large folder.
  trviObjects->header()->setResizeContentsPrecision(0);
  trviObjects->setIndentation(10);
  trviObjects->setIconSize(QSize(32, 16));
  // A double click runs the popup's default action instead (trviObjectsDblClick); expanding stays
  // with the arrow and the keys.
  trviObjects->setExpandsOnDoubleClick(false);
  trviObjects->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Rows of one height let the view skip measuring each row, which matters for folders of
  // thousands of objects.
  trviObjects->setUniformRowHeights(true);
  trviObjects->setContextMenuPolicy(Qt::CustomContextMenu);
  // The tree itself is watched for key presses and its viewport for tooltips; both are handled in
  // eventFilter.
  trviObjects->installEventFilter(this);
  trviObjects->viewport()->installEventFilter(this);
  explorerLayout->addWidget(trviObjects, 1);

  pomeAllObjects = new QMenu(this);
  pomeAllObjects->setObjectName(QStringLiteral("pomeAllObjects"));
  pomeAllObjects->addAction(Compile);
  pomeAllObjects->addAction(CompileDebug);
  pomeAllObjects->addAction(CompileInvalidObjects);
  pomeAllObjects->addSeparator();
  pomeAllObjects->addAction(DeleteObject);
  pomeAllObjects->addSeparator();
  pomeAllObjects->addAction(DataAccessMasive);
  pomeAllObjects->addSeparator();
  pomeAllObjects->addAction(RefreshTreeObjects);
  // However the popup opens, its actions are enabled for the node current at that moment.
  connect(pomeAllObjects, &QMenu::aboutToShow, this, [this] { UpdateActions(); });

  paProperties = new QWidget;
  paProperties->setObjectName(QStringLiteral("paProperties"));
  auto* propertiesLayout = new QVBoxLayout(paProperties);
  propertiesLayout->setContentsMargins(2, 0, 2, 2);
  propertiesLayout->setSpacing(0);
  // The legend built by buildLegend; ShowProperties hides it once a page exists and
  // BuildObjectTree shows it again.
  paDesc = new QFrame(paProperties);
  paDesc->setObjectName(QStringLiteral("paDesc"));
  propertiesLayout->addWidget(paDesc);
  // Thin border strips painted in the palette's Mid colour. They are not put in any layout:
  // layoutLines places them along the panel's edges and raises them above the page.
  auto line = [this](const char* name) {
    auto* f = new QFrame(paProperties);
    f->setObjectName(QLatin1String(name));
    f->setFrameShape(QFrame::NoFrame);
    f->setAutoFillBackground(true);
    f->setBackgroundRole(QPalette::Mid);
    return f;
  };
  paLeftLine = line("paLeftLine");
  paRigthLine = line("paRigthLine");
  paBottomLine = line("paBottomLine");
  // The lines follow the panel's own size, which the splitter sets after the window's.
  paProperties->installEventFilter(this);

  splExplorer->addWidget(paTree);
  splExplorer->addWidget(paProperties);
  // No stretch factors: both panes keep their share as the window grows
  // (maximised too) or shrinks.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(splExplorer);

  tmrUpdateTree = new QTimer(this);
  tmrUpdateTree->setObjectName(QStringLiteral("tmrUpdateTree"));
  // Work waits for a tick on which TimerPhase is already true: after a filter edit the first tick
  // only flips the phase and the second acts, about 900 ms later.
  tmrUpdateTree->setInterval(450);
  connect(tmrUpdateTree, &QTimer::timeout, this, [this] { tmrUpdateTreeTimer(); });

  connect(trviObjects, &QTreeView::expanded, this,
          [this](const QModelIndex& i) { trviObjectsExpanding(ObjectsModel->nodeOf(i)); });
  connect(trviObjects->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
    // A new current row schedules the click through the timer rather than loading its page at
    // once.
    trviObjectsChangeNode();
    UpdateActions();
  });
  // A mouse click shows the page at once; the later tick from the selection change finds the same
  // node in LastNode and does nothing.
  connect(trviObjects, &QTreeView::clicked, this, [this] { trviObjectsClick(); });
  connect(trviObjects, &QTreeView::doubleClicked, this, [this] { trviObjectsDblClick(); });
  connect(trviObjects, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { trviObjectsContextPopup(pos); });
  connect(ediFilter, &QComboBox::editTextChanged, this, [this](const QString& text) {
    // MatchesFilter reads filterBoxText_, so the filter in use is whatever the box shows, even
    // before the timed refresh runs.
    filterBoxText_ = text;
    ediFilterChange();
  });
  // Watched for Enter; the event is not consumed, so the combo box still handles it.
  ediFilter->lineEdit()->installEventFilter(this);
  connect(spbuFilter, &QToolButton::clicked, this, [this] { spbuFilterClick(); });

  // FormCreate: remembered filters, tree width, header, legend.
  const QStringList filters = ReadRegString(QStringLiteral("Filter"), QString(), kMRUKey)
                                  .split(QRegularExpression(QStringLiteral("\r?\n")), Qt::SkipEmptyParts);
  {
    // The MRU list is stored as one newline-separated string (written by closeEvent) and split on
    // LF or CRLF with blank lines dropped. Signals are blocked so filling the list and clearing
    // the text do not set RefreshPending before any tree exists.
    const QSignalBlocker block(ediFilter);
    ediFilter->addItems(filters.mid(0, 10));
    ediFilter->setEditText(QString());
  }
  // A stored width the window cannot show is held to what the splitter allows.
  const int panes = 742 - splExplorer->handleWidth();
  // With the splitter's 3 pixel handle, panes is 739, so the tree width is read between 40 and 699
  // with 185 as default, and the property pane gets the rest: 185 leaves it 554.
  const int width =
      ReadRegInt(QStringLiteral("ExplorerTreeWidth"), 185, kMinPaneWidth, panes - kMinPaneWidth);
  splExplorer->setSizes({width, panes - width});
  // The header shows unless the stored setting turns it off.
  trviObjects->setHeaderHidden(!ReadRegBool(QStringLiteral("ShowExplorerHeader"), true));
  buildLegend();
  // The timer starts in its waiting phase; scheduled work needs one tick to flip it.
  TimerPhase = false;
  UpdateActions();
}

TQuillmoorBeta::~TQuillmoorBeta() {
  // The tree's last signals must not reach a window half gone.
  disconnect(trviObjects, nullptr, this, nullptr);
  disconnect(trviObjects->selectionModel(), nullptr, this, nullptr);
  // No tick may reach the tree once the window starts to go.
  tmrUpdateTree->stop();
  // The page is deleted here while the popup it may have added actions to still exists.
  freePage();
}

// Fills paDesc with a logo and title over a coloured rule, then group boxes of icon and caption
// pairs for the server, the object kinds and the object states.
void TQuillmoorBeta::buildLegend() {
  paDesc->setAutoFillBackground(true);
  paDesc->setBackgroundRole(QPalette::Base);
  paDesc->setFrameShape(QFrame::StyledPanel);
  paDesc->setFrameShadow(QFrame::Sunken);
  auto* v = new QVBoxLayout(paDesc);
  v->setContentsMargins(5, 5, 5, 5);
  auto* head = new QHBoxLayout;
  auto* logo = new QLabel(paDesc);
  logo->setObjectName(QStringLiteral("imgLogo"));
  logo->setPixmap(QIcon(QStringLiteral(":/icons/app.svg")).pixmap(32, 32));
  auto* title = new QLabel(QStringLiteral("Database Objects"), paDesc);
  title->setObjectName(QStringLiteral("labTitle"));
  QFont f(QStringLiteral("Verdana"));
  f.setBold(true);
  f.setPointSize(12);
  title->setFont(f);
  head->addWidget(logo);
  head->addWidget(title, 1);
  v->addLayout(head);
  auto* rule = new QFrame(paDesc);
  rule->setFixedHeight(2);
  rule->setAutoFillBackground(true);
  QPalette rp = rule->palette();
  rp.setColor(QPalette::Window, QColor(0x69, 0x6C, 0xFC));
  rule->setPalette(rp);
  v->addWidget(rule);

  // Lays the entries out row by row, columns pairs per row, each pair taking two grid columns.
  // With columns 3, entry 4 goes to row 1, grid columns 2 and 3. Stretching the last text column
  // keeps the pairs packed to the left.
  auto group = [this](const QString& caption, const QList<std::pair<QString, QIcon>>& entries, int columns) {
    auto* box = new QGroupBox(caption, paDesc);
    auto* grid = new QGridLayout(box);
    int i = 0;
    for (const auto& [text, icon] : entries) {
      auto* img = new QLabel(box);
      img->setPixmap(icon.pixmap(16, 16));
      auto* lab = new QLabel(text, box);
      grid->addWidget(img, i / columns, (i % columns) * 2);
      grid->addWidget(lab, i / columns, (i % columns) * 2 + 1);
      ++i;
    }
    grid->setColumnStretch(columns * 2 - 1, 1);
    return box;
  };
  auto* server =
      group(QStringLiteral("Server"), {{QStringLiteral("Database"), ExplorerImage(okDatabase)}}, 1);
  // The first label in the box is the database icon, placed before its caption; it is given its
  // own object name.
  server->findChildren<QLabel*>().first()->setObjectName(QStringLiteral("imgDataBase"));
  v->addWidget(server);
  // Each caption is paired with the ExplorerImage index of its icon.
  const QList<std::pair<QString, int>> objects = {{"Function", 15},
                                                  {"Procedure", 17},
                                                  {"Table", 11},
                                                  {"Package", 16},
                                                  {"Trigger", 19},
                                                  {"View", 20},
                                                  {"Tablespace", 22},
                                                  {"Index", 29},
                                                  {"Abstract Data", 24},
                                                  {"Array", 25},
                                                  {"Object Table", 26},
                                                  {"Nested Table", 27},
                                                  {"Nested Child Table", 28},
                                                  {"Java Source", 32},
                                                  {"Java Class", 33},
                                                  {"Java Resource", 34},
                                                  {"Sequences", 35}};
  QList<std::pair<QString, QIcon>> objectEntries;
  for (const auto& [text, kind] : objects) objectEntries.append({text, ExplorerImage(kind)});
  v->addWidget(group(QStringLiteral("Objects"), objectEntries, 3));
  v->addWidget(group(QStringLiteral("States"),
                     {{QStringLiteral("Disable"), StateImage(osDisabled)},
                      {QStringLiteral("Invalid"), StateImage(osInvalid)},
                      {QStringLiteral("Invalid and disable"), StateImage(osInvalidDisabled)},
                      {QStringLiteral("Invalid body"), StateImage(osInvalidBody)}},
                     2));
  // The stretch keeps the groups at the top of the panel however tall it is.
  v->addStretch(1);
}

// Empty without a session; BuildObjectTree only asks when a connected session exists.
QString TQuillmoorBeta::ServerVersionText() const { return Session ? Session->ServerVersion() : QString(); }

QString TQuillmoorBeta::loginOwner() const {
  // The owner used for objects of the login's own schema, upper-cased in ASCII; empty without a
  // session.
  return Session ? dict::upperAscii(Session->Username()) : QString();
}

void TQuillmoorBeta::beginUpdate() {
  // Calls nest by count, so only the outermost pair turns painting off and on. A refresh (depth 1)
  // that expands a folder (depth 2) keeps painting off until its own endUpdate. tmrUpdateTreeTimer
  // also skips ticks while the depth is above zero.
  if (updateDepth_++ == 0) trviObjects->setUpdatesEnabled(false);
}

void TQuillmoorBeta::endUpdate() {
  // An unmatched endUpdate leaves the depth at zero instead of driving it negative.
  if (updateDepth_ > 0 && --updateDepth_ == 0) trviObjects->setUpdatesEnabled(true);
}

int TQuillmoorBeta::Level(const TExplorerNode* node) {
  // Counts the parents above the node; null gives 0.
  int level = 0;
  for (const TExplorerNode* p = node ? node->parent() : nullptr; p; p = p->parent()) ++level;
  return level;
}

// Null gives -1, and StateOf gives osNone, so callers can pass CurrentNode() unchecked.
int TQuillmoorBeta::KindOf(const TExplorerNode* node) { return node ? node->Kind : -1; }

int TQuillmoorBeta::StateOf(const TExplorerNode* node) { return node ? node->State : int(osNone); }

void TQuillmoorBeta::SetState(TExplorerNode* node, int state) {
  if (!node) return;
  ObjectsModel->setState(node, state);  // repaints it when it is in the tree
}

TExplorerNode* TQuillmoorBeta::CurrentNode() const {
  return ObjectsModel->nodeOf(trviObjects->currentIndex());
}

void TQuillmoorBeta::SetCurrentNode(TExplorerNode* node) {
  trviObjects->setCurrentIndex(ObjectsModel->indexOf(node));
}

bool TQuillmoorBeta::IsExpanded(const TExplorerNode* node) const {
  // A node the model does not hold has no valid index and reads as collapsed; SetExpanded then
  // does nothing.
  const QModelIndex i = ObjectsModel->indexOf(node);
  return i.isValid() && trviObjects->isExpanded(i);
}

void TQuillmoorBeta::SetExpanded(TExplorerNode* node, bool expanded) {
  const QModelIndex i = ObjectsModel->indexOf(node);
  if (!i.isValid()) return;
  if (expanded)
    trviObjects->expand(i);
  else
    trviObjects->collapse(i);
}

bool TQuillmoorBeta::underSynonyms(const TExplorerNode* node) const {
  // True only for a direct child of the Synonyms folder; a package member reached through a
  // synonym has to ask about its parent.
  return node && node->parent() && roleOf(node->parent()) == nrSynonyms;
}

void TQuillmoorBeta::forgetLastNodeWithin(TExplorerNode* node) {
  // Clears LastNode when it is node or lies anywhere below it, before node's children are changed.
  // For example, a table under Tables is forgotten by a call on Tables, so a later click compares
  // against no dangling pointer.
  for (TExplorerNode* p = LastNode; p; p = p->parent())
    if (p == node) {
      LastNode = nullptr;
      return;
    }
}

void TQuillmoorBeta::freePage() {
  if (!CurrentPage) return;
  // The popup's default action may belong to the page, so it is dropped before the page and its
  // actions are deleted.
  pomeAllObjects->setDefaultAction(nullptr);
  delete CurrentPage;  // its actions leave the tree's popup with it
  CurrentPage = nullptr;
}

// ---------------------------------------------------------------- tree

TExplorerNode* TQuillmoorBeta::AddRootNode(const QString& text) {
  // The node is moved into the model, so the pointer is taken from the model after the append, not
  // from the local vector.
  TExplorerNode* root = ObjectsModel->root();
  std::vector<TExplorerNode> one;
  one.emplace_back(text, -1, nrNone);
  ObjectsModel->appendChildren(root, std::move(one));
  return root->child(root->childCount() - 1);
}

TExplorerNode* TQuillmoorBeta::AddChildNode(TExplorerNode* parent, const QString& text) {
  // A null parent adds nothing and returns null.
  if (!parent) return nullptr;
  // the siblings move in their storage
  forgetLastNodeWithin(parent);
  return ObjectsModel->addSorted(parent, TExplorerNode(text, -1, nrNone));
}

void TQuillmoorBeta::BuildObjectTree() {
  // Counts every rebuild. The model and LastNode are cleared first; without a connected session
  // the tree stays empty and only the caption is reset.
  ++BuildCount;
  beginUpdate();
  try {
    LastNode = nullptr;
    ObjectsModel->clear();
    if (!Session || !Session->Connected()) {
      setWindowTitle(QStringLiteral("Quillmoor"));
    } else {
      // The root and its folders join the tree in one piece, sorted.
      TExplorerNode top(Session->Username() + QLatin1Char('@') + Session->Server(), okDatabase, nrRoot);
      // The caption reads user@server, the root node's text.
      setWindowTitle(top.text(0));
      std::vector<TExplorerNode> folders;
      folders.push_back(folder(QStringLiteral("Tables"), nrTables, true));
      folders.push_back(folder(QStringLiteral("Sequences"), nrSequences, true));
      folders.push_back(folder(QStringLiteral("Functions"), nrFunctions, true));
      folders.push_back(folder(QStringLiteral("Packages"), nrPackages, true));
      folders.push_back(folder(QStringLiteral("Procedures"), nrProcedures, true));
      folders.push_back(folder(QStringLiteral("Views"), nrViews, true));
      folders.push_back(folder(QStringLiteral("Triggers"), nrTriggers, true));
      folders.push_back(folder(QStringLiteral("Synonyms"), nrSynonyms, true));
      folders.push_back(folder(QStringLiteral("Tablespaces"), nrTablespaces, true));
      folders.push_back(folder(QStringLiteral("Indexes"), nrIndexes, true));
      // Compared as numbers: "10.2.0.1.0" is a newer server than "8.0.5".
      if (VersionAtLeast(ServerVersionText(), QStringLiteral("8.0.5"))) {
        TExplorerNode java = folder(QStringLiteral("Java Objects"), nrJavaObjects, false);
        java.addChild(folder(QStringLiteral("Class"), nrJavaClass, true));
        java.addChild(folder(QStringLiteral("Source"), nrJavaSource, true));
        java.addChild(folder(QStringLiteral("Resource"), nrJavaResource, true));
        TExplorerNode types = folder(QStringLiteral("Object Types"), nrObjectTypes, false);
        types.addChild(folder(QStringLiteral("Abstract Data"), nrAbstractData, true));
        types.addChild(folder(QStringLiteral("Array"), nrArray, true));
        types.addChild(folder(QStringLiteral("Object Tables"), nrObjectTables, true));
        types.addChild(folder(QStringLiteral("Nested Table"), nrNestedTable, true));
        types.addChild(folder(QStringLiteral("Nested Child Table"), nrNestedChildTable, true));
        folders.push_back(std::move(java));
        folders.push_back(std::move(types));
      }
      // Folders are sorted before one append, so the view takes them in a single insertion.
      TExplorerNode::sortNodes(folders);
      std::vector<TExplorerNode> tops;
      tops.push_back(std::move(top));
      ObjectsModel->appendChildren(ObjectsModel->root(), std::move(tops));
      // After the clear, the database node is the model root's only child.
      TExplorerNode* root = ObjectsModel->root()->child(0);
      ObjectsModel->appendChildren(root, std::move(folders));
      // Expanding the root shows its folders, which look expandable because of their placeholders.
      SetExpanded(root, true);
    }
  } catch (const std::exception& e) {
    // Only the error is reported; the steps after it still run, so the endUpdate below always
    // matches the beginUpdate above.
    ShowError(dict::errorText(e));
  }
  // Any page belongs to the old tree, so it goes and the legend comes back.
  freePage();
  LastNode = nullptr;
  paDesc->show();
  endUpdate();
  UpdateActions();
}

bool TQuillmoorBeta::MatchesFilter(const QString& name) {
  const QString& text = filterBoxText_;  // the box's text, kept as it changes
  // An empty filter lets every name through.
  if (text.isEmpty()) return true;
  // One compile per filter text; the answer is the same as compiling anew.
  if (text != filterText_) {
    // The pattern is compiled once for each new text and matched case-insensitively. A text that
    // does not compile turns red in the box and then lets every name through, so a half-typed
    // pattern never empties the tree.
    filterText_ = text;
    filterRegex_ = QRegularExpression(text, QRegularExpression::CaseInsensitiveOption);
    filterValid_ = filterRegex_.isValid();
    if (filterValid_) filterRegex_.optimize();
    // The simple matcher is tried only when the text is also a valid pattern.
    simpleValid_ = filterValid_ && simpleFilter_.compile(text);
    QPalette p = ediFilter->lineEdit()->palette();
    p.setColor(QPalette::Text, filterValid_ ? palette().color(QPalette::WindowText) : QColor(Qt::red));
    ediFilter->lineEdit()->setPalette(p);
  }
  if (!filterValid_) return true;
  // The regular expression's fixed cost per call outweighs a whole folder's
  // query; most filters need no more than a plain comparison.
  if (simpleValid_) {
    const int m = simpleFilter_.match(name);
    // A result of 1 or 0 is the final answer; a negative result means the simple matcher cannot
    // decide, and the regular expression is used.
    if (m >= 0) return m == 1;
  }
  // Skipping Qt's UTF-16 check of the subject saves time on every row of a large folder.
  return filterRegex_
      .match(name, 0, QRegularExpression::NormalMatch, QRegularExpression::DontCheckSubjectStringMatchOption)
      .hasMatch();
}

void TQuillmoorBeta::trviObjectsExpanding(TExplorerNode* node) {
  if (!node) return;
  // A table gets its Indexes and Triggers folders on its first expansion only, once it has no
  // children yet. Its indicator is then dropped because real children now show; each folder reads
  // its rows when it is opened in turn.
  if (roleOf(node) == nrTable && node->childCount() == 0) {
    node->ShowIndicator = false;
    std::vector<TExplorerNode> folders;
    folders.push_back(folder(QStringLiteral("Indexes"), nrTableIndexes, true));
    folders.push_back(folder(QStringLiteral("Triggers"), nrTableTriggers, true));
    ObjectsModel->appendChildren(node, std::move(folders));
  }
  // Only a node whose first child is the placeholder is read; a node already read is just made
  // current again.
  if (node->childCount() > 0 && isPlaceholder(node->child(0))) {
    WaitCursor wait;
    beginUpdate();
    // All children are removed, which here is the placeholder alone.
    ObjectsModel->removeChildren(node);  // the placeholder
    try {
      const int role = roleOf(node);
      switch (role) {
        case nrTables: FillTables(node); break;
        case nrPackages: FillCodeObjects(node, QStringLiteral("PACKAGE")); break;
        case nrProcedures: FillCodeObjects(node, QStringLiteral("PROCEDURE")); break;
        case nrFunctions: FillCodeObjects(node, QStringLiteral("FUNCTION")); break;
        case nrViews: FillViews(node); break;
        case nrSequences: FillSequences(node); break;
        case nrTriggers: FillTriggers(node); break;
        case nrTableTriggers: FillTableTriggers(node); break;
        case nrSynonyms: FillSynonyms(node); break;
        case nrTablespaces: FillTablespaces(node); break;
        case nrAbstractData:
          FillTypes(node, okAbstractData,
                    QStringLiteral("SELECT TYPE_NAME FROM user_TYPES WHERE TYPECODE = 'OBJECT'"));
          break;
        case nrArray:
          FillTypes(
              node, okArray,
              QStringLiteral("SELECT TYPE_NAME FROM User_COLL_TYPES WHERE COLL_TYPE = 'VARYING ARRAY'"));
          break;
        case nrObjectTables:
          FillTypes(node, okObjectTable,
                    QStringLiteral("SELECT TABLE_NAME FROM USER_OBJECT_TABLES WHERE NESTED = 'NO'"));
          break;
        case nrNestedTable:
          FillTypes(node, okNestedTable,
                    QStringLiteral("SELECT TYPE_NAME FROM user_COLL_TYPES WHERE COLL_TYPE = 'TABLE'"));
          break;
        case nrNestedChildTable:
          FillTypes(node, okNestedChildTable,
                    QStringLiteral("SELECT TABLE_NAME FROM user_OBJECT_TABLES WHERE NESTED = 'YES'"));
          break;
        case nrIndexes:
        case nrTableIndexes: FillIndexes(node); break;
        case nrJavaClass: FillCodeObjects(node, QStringLiteral("JAVA CLASS")); break;
        case nrJavaSource: FillCodeObjects(node, QStringLiteral("JAVA SOURCE")); break;
        case nrJavaResource: FillCodeObjects(node, QStringLiteral("JAVA RESOURCE")); break;
        default:
          // A package node (role nrObject) falls through to the default case; it reads its members
          // when expanded.
          if (KindOf(node) == okPackage) FillPackageMembers(node);
          break;
      }
    } catch (const std::exception& e) {
      ShowError(dict::errorText(e));
    }
    // With a resize precision of 0, the fit measures only the rows in view.
    trviObjects->resizeColumnToContents(0);
    endUpdate();
  }
  // The expanded node becomes current, which also schedules its click through the timer.
  SetCurrentNode(node);
}

void TQuillmoorBeta::fill(TExplorerNode* node, const QString& sql, const QList<dict::Bind>& binds,
                          const std::function<void(dict::DictQuery&, std::vector<TExplorerNode>&)>& row) {
  // Without a session no rows are read and the placeholder, already removed, is not put back.
  if (!Session) return;
  // A fill started while another waits for the server gets rows of its own.
  std::vector<TExplorerNode> own;
  // fillRows_ is reused between fills. A fill that starts while another is still reading (events
  // run while the server answers) takes a local vector instead, and only the fill that took the
  // shared vector clears fillRowsBusy_.
  std::vector<TExplorerNode>& rows = fillRowsBusy_ ? own : fillRows_;
  const bool shared = !fillRowsBusy_;
  fillRowsBusy_ = true;
  rows.clear();
  try {
    dict::DictQuery q(*Session);
    q.run(sql, binds);
    // The callback may skip a row (for example one the name filter rejects) or add one node for
    // it.
    for (; !q.eof(); q.next()) row(q, rows);
  } catch (const dict::QueryAlreadyReported&) {
  } catch (const std::exception& e) {
    ShowError(dict::errorText(e));
  }
  // Sorted before they join the tree, so the view takes them in one step.
  std::vector<TExplorerNode> children = TExplorerNode::sortedOut(rows);
  rows.clear();
  if (shared) fillRowsBusy_ = false;
  ObjectsModel->appendChildren(node, std::move(children));
}

// Reads every user table and keeps those the name filter lets through.
void TQuillmoorBeta::FillTables(TExplorerNode* node) {
  fill(node, QStringLiteral("select table_name from user_tables"), {},
       [this](dict::DictQuery& q, std::vector<TExplorerNode>& out) {
         QString name = q.text(0);
         if (!MatchesFilter(name)) return;
         // The table's two folders are made when it is first opened: a schema
         // of many thousand tables fills at the speed of its query.
         out.emplace_back(std::move(name), okTable, nrTable).ShowIndicator = true;
       });
}

void TQuillmoorBeta::FillCodeObjects(TExplorerNode* node, const QString& typeWord) {
  if (typeWord == QLatin1String("PACKAGE")) {
    // The outer join keeps a package without a body, leaving its body status empty; PackageState
    // combines the two statuses into the node's state.
    fill(node,
         QStringLiteral("select a.object_name, a.status, b.status Body\nfrom user_objects a, user_objects b\n"
                        "where a.object_type = :TYPE and\nb.object_type(+) = 'PACKAGE BODY' and\n"
                        "a.object_name = b.Object_name(+)"),
         {{QStringLiteral("TYPE"), typeWord}}, [this](dict::DictQuery& q, std::vector<TExplorerNode>& out) {
           const QString name = q.text(0);
           if (!MatchesFilter(name)) return;
           TExplorerNode& n = out.emplace_back(name, okPackage, nrObject);
           n.State = PackageState(q.text(1), q.text(2));
           // The placeholder lets the package be expanded later into its members.
           n.addChild(placeholder());
         });
    return;
  }
  // FUNCTION and any word not matched below give okFunction.
  int kind = okFunction;
  if (typeWord == QLatin1String("PROCEDURE"))
    kind = okProcedure;
  else if (typeWord == QLatin1String("JAVA SOURCE"))
    kind = okJavaSource;
  else if (typeWord == QLatin1String("JAVA CLASS"))
    kind = okJavaClass;
  else if (typeWord == QLatin1String("JAVA RESOURCE"))
    kind = okJavaResource;
  fill(node, QStringLiteral("select object_name, status from user_objects  where object_type = :type"),
       {{QStringLiteral("TYPE"), typeWord}},
       [this, kind](dict::DictQuery& q, std::vector<TExplorerNode>& out) {
         const QString name = q.text(0);
         if (!MatchesFilter(name)) return;
         TExplorerNode& n = out.emplace_back(name, kind, nrObject);
         // Only the status INVALID marks the node; any other status keeps the default state.
         if (q.text(1) == QLatin1String("INVALID")) n.State = osInvalid;
       });
}

void TQuillmoorBeta::FillPackageMembers(TExplorerNode* node) {
  // A package reached through a synonym is read in its own schema.
  const QString owner = underSynonyms(node) ? node->owner() : loginOwner();
  const QString name = node->objectName();
  fill(node,
       QStringLiteral(
           "select distinct object_name  from all_arguments  where package_name = :ID and  OWNER = :OWNER"),
       {{QStringLiteral("ID"), name}, {QStringLiteral("OWNER"), dict::upperAscii(owner)}},
       [](dict::DictQuery& q, std::vector<TExplorerNode>& out) {
         // Members are not passed through the name filter; DISTINCT in the query keeps overloaded
         // names to one row each.
         out.emplace_back(q.text(QStringLiteral("object_name")), okPackageMember, nrObject);
       });
}

void TQuillmoorBeta::FillViews(TExplorerNode* node) {
  // Columns are read by name here and by position in most of the other fills.
  fill(node, QStringLiteral("Select object_name, status from user_objects where object_type = 'VIEW'"), {},
       [this](dict::DictQuery& q, std::vector<TExplorerNode>& out) {
         const QString name = q.text(QStringLiteral("object_name"));
         if (!MatchesFilter(name)) return;
         TExplorerNode& n = out.emplace_back(name, okView, nrObject);
         if (q.text(QStringLiteral("STATUS")) == QLatin1String("INVALID")) n.State = osInvalid;
       });
}

void TQuillmoorBeta::FillSequences(TExplorerNode* node) {
  fill(node, QStringLiteral("SELECT sequence_name FROM user_sequences"), {},
       [this](dict::DictQuery& q, std::vector<TExplorerNode>& out) {
         const QString name = q.text(QStringLiteral("sequence_name"));
         if (MatchesFilter(name)) out.emplace_back(name, okSequence, nrObject);
       });
}

namespace {
// Shared by FillTriggers and FillTableTriggers; the second appends a table condition. TriggerState
// combines the object's status with the trigger's own status.
const char* kTriggers =
    "Select object_name,\nuser_objects.status, user_triggers.status statetrigger\nfrom user_objects, user_triggers\n"
    "WHERE object_type='TRIGGER'\nand object_name = trigger_name";
}

void TQuillmoorBeta::FillTriggers(TExplorerNode* node) {
  fill(node, QLatin1String(kTriggers), {}, [this](dict::DictQuery& q, std::vector<TExplorerNode>& out) {
    const QString name = q.text(0);
    if (!MatchesFilter(name)) return;
    out.emplace_back(name, okTrigger, nrObject).State = TriggerState(q.text(1), q.text(2));
  });
}

void TQuillmoorBeta::FillTableTriggers(TExplorerNode* node) {
  // The node is a table's Triggers folder, so its parent is the table. The rows are not passed
  // through the name filter.
  const QString table = node->parent() ? node->parent()->objectName() : QString();
  fill(node, QLatin1String(kTriggers) + QStringLiteral(" and\nuser_triggers.table_name = :NAME"),
       {{QStringLiteral("NAME"), table}}, [](dict::DictQuery& q, std::vector<TExplorerNode>& out) {
         out.emplace_back(q.text(0), okTrigger, nrObject).State = TriggerState(q.text(1), q.text(2));
       });
}

void TQuillmoorBeta::FillTablespaces(TExplorerNode* node) {
  // Tablespaces are read from dba_tablespaces and are not filtered.
  fill(node, QStringLiteral("select tablespace_name from dba_tablespaces"), {},
       [](dict::DictQuery& q, std::vector<TExplorerNode>& out) {
         out.emplace_back(q.text(QStringLiteral("tablespace_name")), okTablespace, nrObject);
       });
}

void TQuillmoorBeta::FillTypes(TExplorerNode* node, int kind, const QString& queryText) {
  // The query's first column names each node; all rows get the same kind and none are filtered.
  fill(node, queryText, {}, [kind](dict::DictQuery& q, std::vector<TExplorerNode>& out) {
    out.emplace_back(q.text(0), kind, nrObject);
  });
}

void TQuillmoorBeta::FillIndexes(TExplorerNode* node) {
  // Under a table's Indexes folder the parent is the table, and only that table's indexes are
  // read, unfiltered. Under the top-level Indexes folder, all the user's indexes are read and
  // filtered by name.
  TExplorerNode* parent = node->parent();
  if (parent && KindOf(parent) == okTable) {
    fill(node, QStringLiteral("select index_name from user_indexes where table_name = :id"),
         {{QStringLiteral("id"), parent->objectName()}},
         [](dict::DictQuery& q, std::vector<TExplorerNode>& out) {
           out.emplace_back(q.text(0), okIndex, nrObject);
         });
    return;
  }
  fill(node, QStringLiteral("select index_name from user_indexes"), {},
       [this](dict::DictQuery& q, std::vector<TExplorerNode>& out) {
         const QString name = q.text(0);
         if (MatchesFilter(name)) out.emplace_back(name, okIndex, nrObject);
       });
}

void TQuillmoorBeta::FillSynonyms(TExplorerNode* node) {
  // The filter is applied to OWNER.NAME, so a pattern can match the schema as well as the object.
  // Each of the five types in kFillObjects maps to its node kind, and package nodes get a
  // placeholder for their members.
  fill(node,
       // joined on the target's name: a synonym may be named otherwise
       QStringLiteral("select /*+ CHOOSE */ distinct object_name, object_type, all_objects.owner\n"
                      "from all_objects, all_synonyms\nwhere object_name = table_name and\n"
                      "all_objects.owner  = table_owner and\nobject_type in ") +
           QLatin1String(kFillObjects),
       {}, [this](dict::DictQuery& q, std::vector<TExplorerNode>& out) {
         const QString name = q.text(0), type = q.text(1), owner = q.text(2);
         const QString text = owner + QLatin1Char('.') + name;
         if (!MatchesFilter(text)) return;
         int kind = -1;
         if (type == QLatin1String("TABLE"))
           kind = okTable;
         else if (type == QLatin1String("FUNCTION"))
           kind = okFunction;
         else if (type == QLatin1String("VIEW"))
           kind = okView;
         else if (type == QLatin1String("PROCEDURE"))
           kind = okProcedure;
         else if (type == QLatin1String("PACKAGE"))
           kind = okPackage;
         TExplorerNode& n = out.emplace_back(newNode(text, kind, nrObject, owner, name));
         if (kind == okPackage) n.addChild(placeholder());
       });
}

// ---------------------------------------------------------------- timer, filter

void TQuillmoorBeta::trviObjectsChangeNode() {
  // TimerPhase is not reset here, so if the timer is already in its acting phase the click runs on
  // the next tick.
  ClickPending = true;
  if (!tmrUpdateTree->isActive()) tmrUpdateTree->start();
}

void TQuillmoorBeta::tmrUpdateTreeTimer() {
  // A tick inside a fill or a compile (the runner's wait lets timers run)
  // must not rebuild the tree under it, nor reach the session while someone
  // else holds it; the work waits for a later tick.
  if (updateDepth_ > 0) return;
  // With a session, a tick that cannot lease it returns before flipping the phase; the timer keeps
  // running and the same work is tried on the next tick. Without a session no lease is needed.
  oda::TOraSessionLease lease;
  if (Session) {
    lease = Session->TryLease(QStringLiteral("the explorer"));
    if (!lease) return;
  }
  if (ClickPending && TimerPhase) {
    ClickPending = false;
    trviObjectsClick();
  }
  if (RefreshPending && TimerPhase) {
    RefreshPending = false;
    RefreshTreeObjectsExecute();
  }
  // Ticks alternate. A waiting tick turns the phase true and keeps the timer going; an acting tick
  // turns it false and stops the timer until new work is scheduled.
  TimerPhase = !TimerPhase;
  if (TimerPhase) {
    if (!tmrUpdateTree->isActive()) tmrUpdateTree->start();
  } else {
    tmrUpdateTree->stop();
  }
}

void TQuillmoorBeta::ediFilterChange() {
  // Resetting the phase makes each keystroke push the refresh back, so typing a word refreshes
  // once after the typing pauses rather than once per letter.
  TimerPhase = false;
  RefreshPending = true;
  if (!tmrUpdateTree->isActive()) tmrUpdateTree->start();
}

void TQuillmoorBeta::ediFilterKeyDown(int key) {
  if (key != Qt::Key_Return && key != Qt::Key_Enter) return;
  QLineEdit* edit = ediFilter->lineEdit();
  // Any selected text is deleted first, so the refresh filters on the unselected text alone.
  if (edit->hasSelectedText()) edit->del();
  TimerPhase = false;
  RefreshPending = true;
  if (!tmrUpdateTree->isActive()) tmrUpdateTree->start();
}

void TQuillmoorBeta::spbuFilterClick() {
  // Toggles the box; the arrow points down while it is folded away, and an unfolded box takes
  // focus.
  ediFilter->setVisible(ediFilter->isHidden());
  spbuFilter->setArrowType(ediFilter->isHidden() ? Qt::DownArrow : Qt::UpArrow);
  if (!ediFilter->isHidden()) ediFilter->setFocus();
}

// ---------------------------------------------------------------- pages

TQuillmoorBeta::Identity TQuillmoorBeta::ResolveNode(TExplorerNode* node) const {
  // Gives owner, container and name for the page. An own-schema object takes the login as owner;
  // its container is its parent's text, or for a package member its package's name. Reached
  // through Synonyms, directly or via a package, the owner comes from the synonym node. For
  // example, member P1 of PKG in the own schema gives the login's owner, container PKG and name
  // P1. Null or parentless nodes give an empty Identity.
  Identity id;
  if (!node || !node->parent()) return id;
  TExplorerNode* parent = node->parent();
  const bool viaSynonym =
      roleOf(parent) == nrSynonyms || (parent->parent() && roleOf(parent->parent()) == nrSynonyms);
  const QString name = node->objectName();
  if (viaSynonym) {
    if (KindOf(node) == okPackageMember) {
      id.owner = parent->owner();
      id.container = parent->objectName();
      id.name = name;
    } else {
      id.owner = node->owner();
      id.name = name;
      id.container = parent->text(0);
    }
    return id;
  }
  id.name = name;
  id.container = KindOf(node) == okPackageMember ? parent->objectName() : parent->text(0);
  id.owner = loginOwner();
  return id;
}

void TQuillmoorBeta::trviObjectsClick() {
  TExplorerNode* node = CurrentNode();
  // Clicking the node shown last does nothing, so the click from the mouse and the later one from
  // the timer load the page only once.
  if (!node || node == LastNode) return;
  WaitCursor wait;
  trviObjects->scrollTo(ObjectsModel->indexOf(node));
  // The caption names what the page shows: a node without a page (a folder,
  // the root) leaves both as they are, unless no page is shown yet.
  if (PageClassOfKind(KindOf(node)) != PageClass::None || !CurrentPage) setWindowTitle(node->text(0));
  // Folders are not remembered, so clicking one again always runs ShowProperties, which for them
  // only places the border lines.
  if (KindOf(node) != okFolder) LastNode = node;
  ShowProperties(node);
}

void TQuillmoorBeta::CopyMenuItems(QMenu* source, QMenu* target) {
  if (!source || !target) return;
  const QList<QAction*> items = source->actions();
  // Each source action goes in before the target's action at the same position, so the page's
  // actions lead the popup in their own order. With a target of Compile, CompileDebug and a source
  // of A, B, the result starts A, B, Compile, CompileDebug.
  for (int i = 0; i < items.size(); ++i) {
    // The page's own actions: they leave this menu when the page goes.
    const QList<QAction*> now = target->actions();
    target->insertAction(i < now.size() ? now[i] : nullptr, items[i]);
    // The page's default action also becomes the popup's default, which a double click runs.
    if (source->defaultAction() == items[i]) target->setDefaultAction(items[i]);
  }
}

void TQuillmoorBeta::ShowProperties(TExplorerNode* node) {
  if (!node) return;
  const Identity id = ResolveNode(node);
  const int kind = KindOf(node);
  const PageClass pageClass = PageClassOfKind(kind);
  try {
    if (pageClass != PageClass::None) {
      // A page is kept while the nodes clicked share its class and replaced when the class
      // changes; only Table, Procs and Views pages add their actions to the popup.
      if (!CurrentPage || CurrentPage->pageClass() != pageClass) {
        freePage();
        CurrentPage = CreatePropertyPage(pageClass, paProperties);
        if (pageClass == PageClass::Table || pageClass == PageClass::Procs || pageClass == PageClass::Views)
          CopyMenuItems(CurrentPage->pomeActions(), pomeAllObjects);
        // When the page's menu has no default, the popup's default is dropped as well.
        if (CurrentPage->pomeActions() && !CurrentPage->pomeActions()->defaultAction())
          pomeAllObjects->setDefaultAction(nullptr);
      }
      TPropertyPage* page = CurrentPage;
      // The page is put in the panel's layout once, below the legend, with all the stretch.
      if (auto* layout = qobject_cast<QVBoxLayout*>(paProperties->layout());
          layout && layout->indexOf(page) < 0)
        layout->addWidget(page, 1);
      page->show();
      // The session is given only to a page that has none.
      if (!page->Session) page->Session = Session;
      const bool parentIsSynonyms = underSynonyms(node);
      switch (pageClass) {
        case PageClass::Table:
          page->UseOwner = parentIsSynonyms;
          page->Owner = id.owner;
          page->ShowTable(id.name);
          break;
        case PageClass::Procs: {
          const char* def = (kind == okPackage || kind == okPackageMember) ? "ediPackage" : "EditSource";
          // Package nodes and members default to the action named ediPackage, other code to
          // EditSource. The popup takes it as default only when the action was copied into it.
          if (QMenu* menu = page->pomeActions()) {
            QAction* a = menu->findChild<QAction*>(QLatin1String(def));
            menu->setDefaultAction(a);
            pomeAllObjects->setDefaultAction(a && pomeAllObjects->actions().contains(a) ? a : nullptr);
          }
          // A package member counts as reached through a synonym when its package is; only then
          // does the page get an owner.
          const bool viaSynonym = parentIsSynonyms || (node->parent() && underSynonyms(node->parent()));
          page->UseOwner = viaSynonym;
          page->Owner = viaSynonym ? id.owner : QString();
          page->ShowProc(id.name, id.container, kind);
          break;
        }
        case PageClass::Triggers: page->ShowTrigger(node->objectName()); break;
        case PageClass::Views:
          page->UseOwner = parentIsSynonyms;
          page->Owner = id.owner;
          page->ShowView(id.name);
          break;
        case PageClass::TBS: page->ShowTablespace(id.name); break;
        case PageClass::AD:
          page->Owner.clear();
          page->ShowType(id.name);
          break;
        case PageClass::Index:
          page->Owner.clear();
          page->ShowIndex(id.name);
          break;
        case PageClass::Sequence:
          page->Owner.clear();
          page->ShowSequence(id.name);
          break;
        case PageClass::None: break;
      }
    }
    // Once a page exists, the legend is hidden for good until BuildObjectTree brings it back.
    if (CurrentPage) paDesc->hide();
  } catch (const std::exception& e) {
    ShowError(dict::errorText(e));
  }
  // A new page would otherwise cover the border lines; layoutLines raises them again.
  layoutLines();
}

void TQuillmoorBeta::trviObjectsDblClick() {
  QAction* a = pomeAllObjects->defaultAction();
  // Without a default action a double click does nothing.
  if (!a) return;
  // The page's own rule decides whether its command may run now.
  if (a->isEnabled()) a->trigger();
}

void TQuillmoorBeta::trviObjectsContextPopup(const QPoint& pos) {
  // Right-clicking a row makes it current and shows its page before the menu opens; over empty
  // space the menu serves the node already current.
  if (TExplorerNode* node = ObjectsModel->nodeOf(trviObjects->indexAt(pos))) {
    SetCurrentNode(node);
    trviObjectsClick();
  }
  UpdateActions();
  pomeAllObjects->popup(trviObjects->viewport()->mapToGlobal(pos));
}

// Keys handled here return true so the view does not also act on them. Escape schedules a click
// after a waiting tick; Delete refreshes the actions first so the drop is allowed only for the
// node current now.
bool TQuillmoorBeta::trviObjectsKeyDown(int key) {
  TExplorerNode* node = CurrentNode();
  switch (key) {
    case Qt::Key_Escape:
      TimerPhase = false;
      ClickPending = true;
      if (!tmrUpdateTree->isActive()) tmrUpdateTree->start();
      return true;
    case Qt::Key_Delete:
      UpdateActions();
      if (DeleteObject->isEnabled()) DeleteObject->trigger();
      return true;
    default: break;
  }
  if (!node) return false;
  switch (key) {
    case Qt::Key_Left:
      // Left collapses an expanded node, otherwise moves to the row above; Right expands a node
      // with children, otherwise moves to the row below; Backspace moves to the parent.
      if (IsExpanded(node)) {
        SetExpanded(node, false);
        SetCurrentNode(node);
      } else if (TExplorerNode* above =
                     ObjectsModel->nodeOf(trviObjects->indexAbove(ObjectsModel->indexOf(node)))) {
        SetCurrentNode(above);
      }
      return true;
    case Qt::Key_Right:
      if (!IsExpanded(node) && ObjectsModel->hasChildren(ObjectsModel->indexOf(node))) {
        SetExpanded(node, true);
        SetCurrentNode(node);
      } else if (TExplorerNode* below =
                     ObjectsModel->nodeOf(trviObjects->indexBelow(ObjectsModel->indexOf(node)))) {
        SetCurrentNode(below);
      }
      return true;
    case Qt::Key_Backspace:
      if (node->parent()) SetCurrentNode(node->parent());
      return true;
    default: return false;
  }
}

bool TQuillmoorBeta::eventFilter(QObject* watched, QEvent* event) {
  // The border lines follow the panel's own size, which the splitter can change without the window
  // resizing.
  if (watched == paProperties && event->type() == QEvent::Resize) layoutLines();
  if (watched == trviObjects && event->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(event);
    // Only unmodified and keypad keys are taken, so Shift, Ctrl and Alt combinations reach the
    // view as usual.
    if (k->modifiers() == Qt::NoModifier || k->modifiers() == Qt::KeypadModifier)
      if (trviObjectsKeyDown(k->key())) return true;
  } else if (watched == trviObjects->viewport() && event->type() == QEvent::ToolTip) {
    // The tooltip shows the full text of the row under the mouse, or hides over empty space; the
    // event is always consumed.
    auto* h = static_cast<QHelpEvent*>(event);
    if (TExplorerNode* node = ObjectsModel->nodeOf(trviObjects->indexAt(h->pos())))
      QToolTip::showText(h->globalPos(), node->text(0), trviObjects->viewport());
    else
      QToolTip::hideText();
    return true;
  } else if (watched == ediFilter->lineEdit() && event->type() == QEvent::KeyPress) {
    // Passed on without being consumed, so the combo box still records the entered text.
    ediFilterKeyDown(static_cast<QKeyEvent*>(event)->key());
  }
  return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- actions

void TQuillmoorBeta::UpdateActions() {
  // While running_ is set, every action is off. Delete needs a node of a droppable kind, even one
  // reached through a synonym. Compile needs a node whose parent is not Synonyms and a code kind
  // or Java source or class. Compile with debug also needs the debugger closed and excludes the
  // Java kinds.
  TExplorerNode* node = CurrentNode();
  const int kind = KindOf(node);
  const bool idle = !running_;
  const bool ownObject = node && node->parent() && roleOf(node->parent()) != nrSynonyms;
  RefreshTreeObjects->setEnabled(idle);
  CompileInvalidObjects->setEnabled(idle);
  DataAccessMasive->setEnabled(idle);
  static const QList<int> droppable = {okTable,      okFunction,  okPackage,      okProcedure, okTrigger,
                                       okJavaSource, okJavaClass, okJavaResource, okSequence};
  DeleteObject->setEnabled(idle && node && droppable.contains(kind));
  // Every kind value from okFunction to okTrigger is taken as compilable code.
  const bool code = kind >= okFunction && kind <= okTrigger;
  CompileDebug->setEnabled(idle && ownObject && code && !dict::IsDebuggerOpen());
  Compile->setEnabled(idle && ownObject && (code || kind == okJavaSource || kind == okJavaClass));
}

void TQuillmoorBeta::RefreshTreeObjectsExecute() {
  // With no current node the whole tree is rebuilt.
  TExplorerNode* node = CurrentNode();
  if (!node) {
    BuildObjectTree();
    return;
  }
  const bool expanded = IsExpanded(node);
  const int kind = KindOf(node);
  // An object node re-reads its parent's children: the old ones go, a placeholder goes back, and
  // expanding reads the rows again. An already expanded parent fires no expanded signal, so it is
  // filled directly.
  if (kind != okFolder && kind != okDatabase && node->parent()) {
    TExplorerNode* parent = node->parent();
    beginUpdate();
    const int index = parent->indexOfChild(node);
    SetCurrentNode(parent);
    forgetLastNodeWithin(parent);
    if (LastNode == parent) LastNode = nullptr;
    // the parent itself stays; only its children go
    ObjectsModel->removeChildren(parent);
    std::vector<TExplorerNode> again;
    again.push_back(placeholder());
    ObjectsModel->appendChildren(parent, std::move(again));
    if (IsExpanded(parent))
      trviObjectsExpanding(parent);
    else
      SetExpanded(parent, true);
    // The row at the old position is selected again, which after a change may be another object:
    // refreshing the third of five tables after one was dropped selects the one that followed it.
    if (index < parent->childCount()) {
      TExplorerNode* child = parent->child(index);
      SetCurrentNode(child);
      trviObjects->scrollTo(ObjectsModel->indexOf(child));
      if (expanded) SetExpanded(child, true);
    }
    endUpdate();
    return;
  }
  // A folder or the database node rebuilds the whole tree, then selects the root's child at the
  // node's old position and re-expands it if it was expanded.
  const int index = Level(node) == 1 ? node->parent()->indexOfChild(node) : -1;
  BuildObjectTree();
  TExplorerNode* root = ObjectsModel->root()->child(0);
  if (index >= 0 && root && index < root->childCount()) {
    TExplorerNode* child = root->child(index);
    SetCurrentNode(child);
    trviObjects->scrollTo(ObjectsModel->indexOf(child));
    if (expanded) SetExpanded(child, true);
  }
}

void TQuillmoorBeta::DeleteObjectExecute() {
  TExplorerNode* node = CurrentNode();
  if (!node || !Session) return;
  // Only a node reached through a synonym passes an owner; an empty statement means the kind
  // cannot be dropped.
  const QString owner = underSynonyms(node) ? node->owner() : QString();
  const QString statement = DropStatement(KindOf(node), owner, node->objectName());
  if (statement.isEmpty()) return;
  if (MessageDlg(statement + QLatin1Char('?'), MsgDlgType::Confirmation, mbYesNo) != mrYes) return;
  try {
    // On failure the error is shown and the tree is left as it is; on success the parent folder is
    // read again.
    Session->ExecSQL(statement);
  } catch (const std::exception& e) {
    ShowError(dict::errorText(e));
    return;
  }
  RefreshTreeObjectsExecute();
}

namespace {

// Oracle's answer to a unit that compiled with errors: a warning, which the
// validity and the error list report instead.
bool compiledWithErrors(const std::exception& e) {
  // Any other exception, or an Oracle error with another code, counts as a real failure.
  if (const auto* db = dynamic_cast<const oda::EOraError*>(&e)) return db->ErrorCode() == 24344;
  return false;
}

}  // namespace

void TQuillmoorBeta::CompileObject(bool debug) {
  TExplorerNode* node = CurrentNode();
  if (!node || !Session) return;
  const int kind = KindOf(node);
  QString owner, name;
  // A synonym node compiles the target in its owner's schema. A package member compiles its
  // package. Anything else compiles under the login's owner.
  if (underSynonyms(node)) {
    owner = node->owner();
    name = node->objectName();
  } else if (kind == okPackageMember && node->parent()) {
    // a member compiles its package, in the package's own schema
    TExplorerNode* package = node->parent();
    name = package->objectName();
    owner = underSynonyms(package) ? package->owner() : loginOwner();
  } else {
    name = node->objectName();
    owner = loginOwner();
  }
  // Each pass runs its statement, then checks validity and reads the errors under its own check
  // type.
  const QList<CompilePass> passes = CompileStatements(kind, owner, name, debug);
  try {
    for (const CompilePass& pass : passes) {
      oda::TSmartQuery q;
      q.setSession(Session);
      q.setSQL(pass.statement);
      try {
        // With the worker the runner shows a failure itself; the object's
        // validity and errors are reported all the same.
        ExecuteQuery(&q);
      } catch (const std::exception& e) {
        // A failure other than a compile with errors stops the remaining passes after a warning.
        if (!compiledWithErrors(e)) {
          MessageDlg(dict::errorText(e), MsgDlgType::Warning, mbOK);
          return;
        }
      }
      QString errors;
      if (dict::IsObjectValid(*Session, pass.checkType, name, owner)) {
        SetState(node, osNone);
      } else {
        // A body pass that leaves the object invalid marks only the body, and only when no state
        // was set before.
        if (pass.bodyPass && StateOf(node) == osNone) SetState(node, osInvalidBody);
        dict::GetCompileErrors(*Session, pass.checkType, name, owner, errors);
      }
      if (!errors.isEmpty())
        ShowMessage(pass.checkType + QLatin1Char(' ') + name + QStringLiteral(" Errors !") +
                    QLatin1Char('\n') + errors);
    }
  } catch (const std::exception& e) {
    MessageDlg(dict::errorText(e), MsgDlgType::Warning, mbOK);
  }
}

void TQuillmoorBeta::CompileInvalidObjectsExecute() {
  if (running_) return;
  // Zero for both minimum and maximum shows a busy bar until the number of invalid objects is
  // known.
  QProgressDialog dialog(this);
  dialog.setObjectName(QStringLiteral("RAProgressForm"));
  dialog.setMinimum(0);
  dialog.setMaximum(0);
  dialog.setValue(0);
  dialog.setAutoClose(false);
  dialog.setAutoReset(false);
  dialog.setMinimumDuration(0);
  dialog.setWindowModality(Qt::ApplicationModal);
  // The work starts from the dialog's own event loop once exec is running; closing the dialog ends
  // exec.
  QTimer::singleShot(0, &dialog, [this, &dialog] {
    CompileInvalidObjectsRun(&dialog);
    dialog.close();
  });
  dialog.exec();
}

void TQuillmoorBeta::CompileInvalidObjectsRun(QProgressDialog* dialog) {
  if (!Session || running_) return;
  running_ = true;
  UpdateActions();
  // The destructor clears running_ and re-enables the actions on every way out: finishing, cancel,
  // or an exception.
  struct Done {
    TQuillmoorBeta* w;
    ~Done() {
      w->running_ = false;
      w->UpdateActions();
    }
  } done{this};
  // Events are processed so the dialog repaints and its Cancel button is seen; true means the user
  // cancelled, and the run stops without refreshing.
  auto pump = [dialog] {
    QApplication::processEvents();
    return dialog->wasCanceled();
  };
  dialog->setWindowTitle(QStringLiteral("Compiling invalid objects"));
  try {
    dict::DictQuery q(*Session);
    q.run(
        QStringLiteral("select object_name, object_type from user_objects  where status = 'INVALID' and  "
                       "object_type in ('PACKAGE','PACKAGE BODY','PROCEDURE','FUNCTION','TRIGGER') "));
    // RecordCount is the number of invalid objects; it sets the bar's range and the title.
    const int count = q.query().RecordCount();
    dialog->setMaximum(count);
    dialog->setWindowTitle(QStringLiteral("Compiling ") + QString::number(count) +
                           QStringLiteral(" Objects"));
    bool useFilter = false;
    const QString filter = ediFilter->currentText();
    // The filter question is asked only when there is work and the box holds text.
    if (count > 0 && !filter.isEmpty() &&
        MessageDlg(QStringLiteral("Do you want compile objects appling object filter?"),
                   MsgDlgType::Confirmation, mbYesNo) == mrYes) {
      useFilter = true;
      dialog->setWindowTitle(QStringLiteral("Compiling invalided Objects '") + filter + QLatin1Char('\''));
    }
    int row = 0;
    for (; !q.eof(); q.next()) {
      const QString name = q.text(0);
      // Every row moves the bar, including rows the filter skips.
      dialog->setValue(++row);
      if (pump()) return;
      if (useFilter && !MatchesFilter(name)) continue;
      const QString type = q.text(1);
      dialog->setLabelText(name + QLatin1Char(' ') + type);
      if (pump()) return;
      try {
        Session->ExecSQL(CompileInvalidStatement(type, name));
      } catch (const std::exception&) {
        // one object's failure does not stop the others
      }
      if (pump()) return;
    }
    // The tree is refreshed and Finished shown only when there was something to compile and the
    // run was not cancelled.
    if (count > 0) {
      RefreshTreeObjectsExecute();
      ShowMessage(QStringLiteral("Finished!"));
    }
  } catch (const dict::QueryAlreadyReported&) {
  } catch (const std::exception& e) {
    MessageDlg(dict::errorText(e), MsgDlgType::Warning, mbOK);
  }
}

void TQuillmoorBeta::DataAccessMasiveExecute() {
  // The dialog gets the window's session and runs modally.
  TforDataAccess dialog(Session);
  dialog.exec();
}

// ---------------------------------------------------------------- form

void TQuillmoorBeta::layoutLines() {
  // Two-pixel strips along the left, bottom and right edges of the panel. For a 550 by 416 panel
  // the bottom strip sits at y 414 across all 550 pixels and the right strip at x 548. They are
  // raised above the page shown there.
  const int w = paProperties->width(), h = paProperties->height();
  paLeftLine->setGeometry(0, 0, 2, h);
  paBottomLine->setGeometry(0, h - 2, w, 2);
  paRigthLine->setGeometry(w - 2, 0, 2, h);
  paLeftLine->raise();
  paBottomLine->raise();
  paRigthLine->raise();
}

void TQuillmoorBeta::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutLines();
}

void TQuillmoorBeta::closeEvent(QCloseEvent* event) {
  QStringList entries;
  for (int i = 0; i < ediFilter->count(); ++i) entries << ediFilter->itemText(i);
  // The remembered filters are saved newline-separated, the form the constructor splits back.
  WriteRegString(QStringLiteral("Filter"), entries.join(QLatin1Char('\n')), kMRUKey);
  WriteRegString(QStringLiteral("ExplorerTreeWidth"),
                 QString::number(splExplorer->sizes().value(0, paTree->width())));
  event->accept();
}

}  // namespace qm
