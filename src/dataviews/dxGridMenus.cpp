/*
 * Builds and drives the result grids' context menus. The base class owns a QMenu, binds it to a
 * grid and a logical column on each pop-up, and has the subclass refresh check marks and enabled
 * states before the menu shows. The header menu sorts, groups, hides, aligns and fits columns; the
 * footer menu sets the summary kind of the footer panel or of one group summary item. A single
 * process-wide manager hit-tests a point of the grid and picks which menu to show. Item clicks
 * re-read the bound grid and column when they fire, so they act on the target of the latest
 * pop-up.
 */
#include "dataviews/dxGridMenus.h"

#include <QActionGroup>
#include <QCoreApplication>
#include <QCursor>
#include <QMenu>

namespace qm::dataviews {

using qm::grid::ColumnAlignment;
using qm::grid::DataGrid;
using qm::grid::GridHit;
using qm::grid::SortState;
using qm::grid::SummaryKind;

// ---------------------------------------------------------------- base

TdxCustomDBGridPopupMenu::TdxCustomDBGridPopupMenu() : menu_(std::make_unique<QMenu>()) {}
TdxCustomDBGridPopupMenu::~TdxCustomDBGridPopupMenu() = default;

QAction* TdxCustomDBGridPopupMenu::AddMenuItem(QMenu* parent, const QString& caption, int tag,
                                               std::function<void()> click) {
  // A null parent means the root menu. A "-" caption never becomes a visible item, only a
  // separator whose data is -1.
  QMenu* into = parent ? parent : menu_.get();
  if (caption == QLatin1String("-")) {
    QAction* separator = into->addSeparator();
    separator->setData(-1);
    return separator;
  }
  QAction* action = into->addAction(caption);
  action->setData(tag);
  // The action itself is the connection's context object, so the handler goes away with the
  // action; an empty `click` leaves the item with no handler.
  if (click) QObject::connect(action, &QAction::triggered, action, [click] { click(); });
  return action;
}

// The grid and column must be stored before UpdateItems, which reads them through checkedColumn; a
// bad column throws there, so Popup never shows a menu for it.
void TdxCustomDBGridPopupMenu::Prepare(DataGrid* grid, int column) {
  grid_ = grid;
  column_ = column;
  UpdateItems();
}

void TdxCustomDBGridPopupMenu::Popup(DataGrid* grid, int column, const QPoint& globalPos) {
  Prepare(grid, column);
  // popup returns at once, and the choice arrives later through `triggered`, by which time the
  // grid may be gone or its columns changed.
  menu_->popup(globalPos);
}

void TdxCustomDBGridPopupMenu::PopupAtCursor(DataGrid* grid, int column) {
  Popup(grid, column, QCursor::pos());
}

// grid_ is a QPointer, so a destroyed grid reads as null and fails here like an out-of-range
// column; valid columns lie in [0, columnCount).
int TdxCustomDBGridPopupMenu::checkedColumn() const {
  if (!grid_ || column_ < 0 || column_ >= grid_->columnCount())
    throw EGridMenuError(QStringLiteral("Parameter column is NULL"));
  return column_;
}

// ---------------------------------------------------------------- header menu

TdxDBGridHeaderPopupMenu::TdxDBGridHeaderPopupMenu() { CreateItems(); }

void TdxDBGridHeaderPopupMenu::CreateItems() {
  // Each click acts on the column bound at the last pop-up; a grid gone in
  // between (or columns rebuilt) makes it do nothing.
  auto act = [this](std::function<void(DataGrid*, int)> f) {
    // The grid and column are read at click time, not when the menu is built; both menus are built
    // once and reused across grids.
    return [this, f] {
      DataGrid* grid = Grid();
      if (grid && Column() >= 0 && Column() < grid->columnCount()) f(grid, Column());
    };
  };
  auto sort = [act](int tag) {
    // Tags 1 and 2 are cast straight to SortState, so they must match that enum's ascending and
    // descending values.
    return act([tag](DataGrid* g, int c) { g->sortBy(c, static_cast<SortState>(tag), false); });
  };
  sortAscending_ = AddMenuItem(nullptr, QStringLiteral("Sort &Ascending"), 1, sort(1));
  sortDescending_ = AddMenuItem(nullptr, QStringLiteral("Sort &Descending"), 2, sort(2));
  sortAscending_->setCheckable(true);
  sortDescending_->setCheckable(true);
  // Both sort items start hidden; UpdateItems only sets their check marks.
  sortAscending_->setVisible(false);
  sortDescending_->setVisible(false);
  AddMenuItem(nullptr, QStringLiteral("-"), -1, nullptr);
  groupBy_ = AddMenuItem(nullptr, QStringLiteral("&Group By This Column"), -1,
                         act([](DataGrid* g, int c) { g->groupBy(c); }));
  remove_ = AddMenuItem(nullptr, QStringLiteral("&Remove This Column"), -1,
                        act([](DataGrid* g, int c) { g->setColumnVisible(c, false); }));
  selector_ = AddMenuItem(nullptr, QStringLiteral("Column &Selector..."), -1, act([](DataGrid* g, int) {
                            if (g->isColumnChooserVisible())
                              g->hideColumnChooser();
                            else
                              g->showColumnChooser();
                          }));
  selector_->setCheckable(true);
  AddMenuItem(nullptr, QStringLiteral("-"), -1, nullptr);
  QMenu* alignment = PopupMenu()->addMenu(QStringLiteral("&Alignment"));
  // The submenu is added directly rather than through AddMenuItem, so its action is given the
  // separator tag -1 by hand.
  alignment->menuAction()->setData(-1);
  // A QActionGroup is exclusive by default, so the three alignment items act as radio items.
  auto* radio = new QActionGroup(alignment);
  const char* captions[] = {"Align &Left", "Align &Right", "Align &Center"};
  // The loop index is the item's tag and the ColumnAlignment value at once: 0 left, 1 right, 2
  // centre.
  for (int tag = 0; tag < 3; ++tag) {
    align_[tag] = AddMenuItem(
        alignment, QString::fromLatin1(captions[tag]), tag,
        act([tag](DataGrid* g, int c) { g->setColumnAlignment(c, static_cast<ColumnAlignment>(tag)); }));
    align_[tag]->setCheckable(true);
    radio->addAction(align_[tag]);
  }
  AddMenuItem(nullptr, QStringLiteral("Best &Fit"), -1, act([](DataGrid* g, int c) { g->bestFit(c); }));
  AddMenuItem(nullptr, QStringLiteral("-"), -1, nullptr);
  AddMenuItem(nullptr, QStringLiteral("Best Fit (All Columns)"), -1,
              act([](DataGrid* g, int) { g->bestFitAll(); }));
}

void TdxDBGridHeaderPopupMenu::UpdateItems() {
  const int c = checkedColumn();
  DataGrid* grid = Grid();
  const qm::grid::GridColumn& col = grid->column(c);
  sortAscending_->setChecked(col.sortState == SortState::Ascending);
  sortDescending_->setChecked(col.sortState == SortState::Descending);
  // Remove is disabled while only one column is visible, so the grid cannot be left with none.
  remove_->setEnabled(grid->visibleColumnCount() > 1);
  groupBy_->setEnabled(grid->canGroupBy(c));
  selector_->setChecked(grid->isColumnChooserVisible());
  for (int tag = 0; tag < 3; ++tag) align_[tag]->setChecked(static_cast<int>(col.alignment) == tag);
}

// ---------------------------------------------------------------- footer menu

TdxDBGridFooterPopupMenu::TdxDBGridFooterPopupMenu() { CreateItems(); }

void TdxDBGridFooterPopupMenu::CreateItems() {
  auto* radio = new QActionGroup(PopupMenu());
  const char* captions[] = {"None", "Summary", "Minimum", "Maximum", "Count", "Average"};
  // The array index, the tag and the SummaryKind value are the same number; UpdateItems and choose
  // rely on that when indexing kinds_ by cst constants.
  for (int kind = 0; kind < 6; ++kind) {
    kinds_[kind] =
        AddMenuItem(nullptr, QString::fromLatin1(captions[kind]), kind, [this, kind] { choose(kind); });
    kinds_[kind]->setCheckable(true);
    radio->addAction(kinds_[kind]);
  }
  AddMenuItem(nullptr, QStringLiteral("-"), -1, nullptr);
  // "None" goes last, below the separator.
  PopupMenu()->removeAction(kinds_[0]);
  PopupMenu()->addAction(kinds_[0]);
}

void TdxDBGridFooterPopupMenu::UpdateItems() {
  const int c = checkedColumn();
  DataGrid* grid = Grid();
  int current = grid->column(c).summaryFooterType;
  // For a group footer the checked kind comes from the bound summary item instead; an index
  // outside the list checks None.
  if (IsGroupFooter) {
    const auto& items = grid->gridModel()->groupSummaryItems();
    current = SummaryItem >= 0 && SummaryItem < static_cast<int>(items.size())
                  ? items[static_cast<std::size_t>(SummaryItem)].kind
                  : qm::grid::cstNone;
  }
  for (int kind = 0; kind < 6; ++kind) kinds_[kind]->setChecked(kind == current);
  const qm::grid::FieldType type = grid->column(c).fieldType;
  // Minimum, Maximum, Sum and Average depend on the column's field type; None and Count are always
  // enabled.
  kinds_[qm::grid::cstMin]->setEnabled(qm::grid::summaryKindAllowed(type, qm::grid::cstMin));
  kinds_[qm::grid::cstMax]->setEnabled(qm::grid::summaryKindAllowed(type, qm::grid::cstMax));
  kinds_[qm::grid::cstSum]->setEnabled(qm::grid::summaryKindAllowed(type, qm::grid::cstSum));
  kinds_[qm::grid::cstAvg]->setEnabled(qm::grid::summaryKindAllowed(type, qm::grid::cstAvg));
  kinds_[qm::grid::cstNone]->setEnabled(true);
  kinds_[qm::grid::cstCount]->setEnabled(true);
}

void TdxDBGridFooterPopupMenu::choose(int kind) {
  DataGrid* grid = Grid();
  if (!grid || Column() < 0 || Column() >= grid->columnCount()) return;
  qm::grid::GridModel* model = grid->gridModel();
  if (IsGroupFooter) {
    auto& items = model->groupSummaryItems();
    // A group summary item removed since the pop-up makes the choice do nothing rather than write
    // past the list.
    if (SummaryItem < 0 || SummaryItem >= static_cast<int>(items.size())) return;
    items[static_cast<std::size_t>(SummaryItem)].kind = static_cast<SummaryKind>(kind);
    // The item is edited in place, so the model must be told its summaries changed.
    model->summariesChanged();
  } else {
    model->setFooterSummary(Column(), static_cast<SummaryKind>(kind));
  }
}

// ---------------------------------------------------------------- manager

namespace {
// The one manager of the process, or null; only AccessInstance reads or writes it.
TdxDBGridPopupMenuManager* currentManager = nullptr;
}  // namespace

TdxDBGridPopupMenuManager::TdxDBGridPopupMenuManager()
    : header_(std::make_unique<TdxDBGridHeaderPopupMenu>()),
      footer_(std::make_unique<TdxDBGridFooterPopupMenu>()) {}

TdxDBGridPopupMenuManager::~TdxDBGridPopupMenuManager() {
  // Only the current manager clears the pointer, so deleting any other instance leaves the current
  // one registered.
  if (AccessInstance(0) == this) AccessInstance(2);
}

TdxDBGridPopupMenuManager* TdxDBGridPopupMenuManager::AccessInstance(int request) {
  switch (request) {
    case 0: return currentManager;
    case 1:
      if (!currentManager) {
        currentManager = new TdxDBGridPopupMenuManager;
        // The post routine runs when the QCoreApplication is destroyed; after a Release, the next
        // request creates a new manager and registers the routine again.
        qAddPostRoutine(&TdxDBGridPopupMenuManager::Release);
      }
      return currentManager;
    case 2: currentManager = nullptr; return nullptr;
    default: throw EGridMenuError(QStringLiteral("Illegal request %1 in AccessInstance").arg(request));
  }
}

// The destructor resets the pointer; with no manager this deletes null, which does nothing.
void TdxDBGridPopupMenuManager::Release() { delete AccessInstance(0); }

bool TdxDBGridPopupMenuManager::ShowGridPopup(DataGrid* grid) {
  if (!grid) return false;
  const QPoint global = QCursor::pos();
  return ShowGridPopupAt(grid, grid->mapFromGlobal(global), global);
}

bool TdxDBGridPopupMenuManager::ShowGridPopupAt(DataGrid* grid, const QPoint& gridPos,
                                                const QPoint& globalPos) {
  if (!grid) return false;
  const GridHit hit = grid->hitTest(gridPos);
  // A point outside every column shows nothing, whatever area it falls in.
  if (hit.column < 0) return false;
  switch (hit.area) {
    case GridHit::Header: header_->Popup(grid, hit.column, globalPos); return true;
    case GridHit::GroupFooter: {
      // The footer cell edits the group summary item of its column; a
      // column without one gets an item of kind none first.
      qm::grid::GridModel* model = grid->gridModel();
      // Example: a click on the group footer of column 3, which has no item, while two items
      // exist, appends {3, none, field name} and binds item index 2, so the menu opens with None
      // checked.
      int item = model->findGroupSummaryItem(hit.column);
      if (item < 0) {
        model->groupSummaryItems().push_back(
            {hit.column, qm::grid::cstNone, grid->column(hit.column).fieldName});
        model->summariesChanged();
        item = static_cast<int>(model->groupSummaryItems().size()) - 1;
      }
      footer_->IsGroupFooter = true;
      footer_->SummaryItem = item;
      footer_->Popup(grid, hit.column, globalPos);
      return true;
    }
    case GridHit::Footer:
      footer_->IsGroupFooter = false;
      footer_->SummaryItem = -1;
      footer_->Popup(grid, hit.column, globalPos);
      return true;
    // Cells and any other area show no menu.
    default: return false;
  }
}

}  // namespace qm::dataviews
