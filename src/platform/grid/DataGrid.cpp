/*
 * A data grid widget built from a result model, a grid model on top of it that sorts, groups,
 * filters and totals, and a table view with its own header, delegate and side panels; the grid's
 * public operations are passed on to these parts. Column order, visibility and widths live in the
 * header, and hiddenWidths_ keeps the widths of hidden columns. Captions, alignment, sort and
 * group state live in the grid model's columns. Sorting, grouping and filtering first post a
 * pending edit and stop if that fails. A layout is saved as versioned JSON and restored only after
 * all of it has been read and checked.
 */
#include "platform/grid/DataGrid.h"

#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QGridLayout>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QRadioButton>
#include <QScrollBar>
#include <QSettings>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/dialogs/DialogService.h"
#include "platform/files/AtomicFile.h"
#include "platform/grid/GridDelegate.h"
#include "platform/grid/GridWidgets.h"

namespace qm::grid {

namespace {

// The hourglass while a sort, group or filter reads every row.
struct WaitCursor {
  // Override cursors stack, so nested waits undo each other correctly as each destructor pops one.
  WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
};

// A layout carrying any other version number is refused by restoreLayout.
constexpr int kLayoutVersion = 1;
// Best fit never makes a column wider than this many pixels, however long its text.
constexpr int kBestFitCap = 400;
// The largest width accepted from a saved layout.
constexpr int kMaxStoredWidth = 4096;
// Best fit measures this many rows from the top, and at most about as many on screen when the
// view's bottom row cannot be found.
constexpr int kBestFitSample = 100;

}  // namespace

DataGrid::DataGrid(QWidget* parent) : QWidget(parent) {
  result_ = new ResultModel(this);
  // The view sees only the grid model; its row numbers are turned into result rows through
  // sourceRow and rowOfSourceRow.
  model_ = new GridModel(this);
  model_->setSourceModel(result_);

  view_ = new GridView(this);
  // The cast depends on GridView creating a GridHeader as its horizontal header.
  header_ = static_cast<GridHeader*>(view_->horizontalHeader());
  delegate_ = new GridDelegate(this);
  view_->setItemDelegate(delegate_);
  view_->setModel(model_);
  groupPanel_ = new GroupPanel(this);
  footer_ = new FooterBar(this);
  filterBar_ = new FilterBar(this);
  chooser_ = new ColumnChooser(this);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(groupPanel_);
  layout->addWidget(view_, 1);
  layout->addWidget(filterBar_);
  layout->addWidget(footer_);

  connect(header_, &QHeaderView::sectionClicked, this, &DataGrid::headerClicked);
  // The footer's cells follow the header's sections, so it repaints whenever a section is resized
  // or moved, or the grid scrolls sideways.
  auto footerUpdate = [this] { footer_->update(); };
  connect(header_, &QHeaderView::sectionResized, this, [this] {
    footer_->update();
    // Resizing and moving count as layout changes, as do setColumnVisible and restoreLayout.
    emit layoutChanged();
  });
  connect(header_, &QHeaderView::sectionMoved, this, [this] {
    footer_->update();
    emit layoutChanged();
  });
  connect(view_->horizontalScrollBar(), &QScrollBar::valueChanged, footer_, footerUpdate);
  connect(model_, &GridModel::footerChanged, footer_, footerUpdate);
  connect(model_, &GridModel::groupingChanged, this, [this] {
    groupPanel_->updateGeometry();
    groupPanel_->update();
  });
  connect(model_, &GridModel::filterChanged, filterBar_, &FilterBar::refresh);
  connect(model_, &GridModel::columnsReset, this, &DataGrid::onColumnsReset);
  // Around a reset the current record is remembered by its source row, because the view's row
  // numbers change with sorting, grouping and filtering.
  connect(model_, &QAbstractItemModel::modelAboutToBeReset, this, &DataGrid::onAboutToReset);
  connect(model_, &QAbstractItemModel::modelReset, this, &DataGrid::onReset);
  connect(model_, &QAbstractItemModel::rowsInserted, this, &DataGrid::scheduleRowHeights);
  connect(model_, &QAbstractItemModel::dataChanged, this, &DataGrid::scheduleRowHeights);
  connect(chooser_, &ColumnChooser::visibilityChanged, this, &DataGrid::columnChooserVisibilityChanged);

  // A header's mouse events reach its viewport, not the header itself.
  const QList<QWidget*> watched = {header_,
                                   header_->viewport(),
                                   view_->viewport(),
                                   view_->verticalHeader(),
                                   view_->verticalHeader()->viewport(),
                                   footer_,
                                   groupPanel_};
  // A right-button release on any of these becomes contextMenuRequested; a resize of the view's
  // viewport schedules new row heights.
  for (QWidget* w : watched) w->installEventFilter(this);

  // The defaults come from the palette, so a grid whose appearance was never set follows the
  // system colours.
  const QPalette pal = palette();
  appearance_.font = view_->font();
  appearance_.headerFont = header_->font();
  appearance_.bandFont = header_->font();
  appearance_.fontColor = pal.color(QPalette::Text);
  appearance_.headerFontColor = appearance_.bandFontColor = pal.color(QPalette::ButtonText);
  appearance_.color = pal.color(QPalette::Base);
  appearance_.headerColor = appearance_.bandColor = appearance_.groupNodeColor = appearance_.rowFooterColor =
      pal.color(QPalette::Button);
  appearance_.groupNodeTextColor = appearance_.rowFooterTextColor = pal.color(QPalette::ButtonText);
  appearance_.gridLineColor = pal.color(QPalette::Mid);
  // Handled as a fresh set of columns, so the header starts in logical order with hidden fields
  // hidden.
  onColumnsReset(true);
}

DataGrid::~DataGrid() = default;

void DataGrid::setSource(RowSource* source) { result_->setSource(source); }
RowSource* DataGrid::source() const { return result_->source(); }
QWidget* DataGrid::footerBar() const { return footer_; }
QWidget* DataGrid::groupPanel() const { return groupPanel_; }
QWidget* DataGrid::columnChooser() const { return chooser_; }

void DataGrid::beginUpdate() { model_->beginUpdate(); }

void DataGrid::endUpdate() {
  WaitCursor wait;
  model_->endUpdate();
}

// ---------------------------------------------------------------- columns

int DataGrid::columnCount() const { return model_->gridColumnCount(); }
const GridColumn& DataGrid::column(int c) const { return model_->column(c); }
void DataGrid::setColumn(int c, const GridColumn& column) {
  model_->setColumn(c, column);
  header_->viewport()->update();
  groupPanel_->update();
  chooser_->refresh();
}
int DataGrid::columnByField(const QString& fieldName) const { return model_->columnByField(fieldName); }

void DataGrid::setupDefaultColumns() {
  model_->resetColumns();  // onColumnsReset lays the header out again
  bestFitAll();
}

void DataGrid::onColumnsReset(bool fresh) {
  if (!fresh) {  // the same fields again: the header keeps order, widths and hidden columns
    refreshPanels();
    return;
  }
  // A new set of fields makes the remembered widths of hidden columns meaningless.
  hiddenWidths_.clear();
  // Logical order, every column shown unless its field is hidden.
  for (int c = 0; c < header_->count(); ++c) {
    // Moving each section into its own slot in turn restores logical order. Example: visual order
    // 2,0,1: section 0 moves from slot 1 to 0, giving 0,2,1; then section 1 moves from slot 2 to
    // 1, giving 0,1,2.
    if (header_->visualIndex(c) != c) header_->moveSection(header_->visualIndex(c), c);
    header_->setSectionHidden(c, !result_->field(c).visible);
  }
  refreshPanels();
}

void DataGrid::refreshPanels() {
  groupPanel_->updateGeometry();
  groupPanel_->update();
  footer_->update();
  filterBar_->refresh();
  // The chooser is rebuilt only while it is shown; showColumnChooser refreshes it before showing
  // it.
  if (chooser_->isVisible()) chooser_->refresh();
  header_->viewport()->update();
}

bool DataGrid::isColumnVisible(int c) const {
  return c >= 0 && c < header_->count() && !header_->isSectionHidden(c);
}

void DataGrid::setColumnVisible(int c, bool visible) {
  if (c < 0 || c >= header_->count() || isColumnVisible(c) == visible) return;
  if (!visible) {
    if (visibleColumnCount() <= 1) return;  // the last column stays
    // The width is kept here because columnWidth and a later show read a hidden column's width
    // from this map.
    hiddenWidths_[c] = header_->sectionSize(c);
  }
  header_->setSectionHidden(c, !visible);
  // take() removes the entry, so a shown column never has one in hiddenWidths_.
  if (visible && hiddenWidths_.contains(c)) header_->resizeSection(c, hiddenWidths_.take(c));
  chooser_->refresh();
  footer_->update();
  emit layoutChanged();
}

int DataGrid::visibleColumnCount() const {
  int n = 0;
  for (int c = 0; c < header_->count(); ++c)
    if (!header_->isSectionHidden(c)) ++n;
  return n;
}

std::vector<int> DataGrid::visibleColumns() const {
  std::vector<int> out;
  for (int v = 0; v < header_->count(); ++v) {
    // Walks the visual slots, so the logical numbers come out in their on-screen order.
    const int c = header_->logicalIndex(v);
    if (c >= 0 && !header_->isSectionHidden(c)) out.push_back(c);
  }
  return out;
}

int DataGrid::columnWidth(int c) const {
  if (c < 0 || c >= header_->count()) return 0;
  // A hidden column with no remembered width, such as one hidden from the start, reports the
  // header's default size.
  if (header_->isSectionHidden(c)) return hiddenWidths_.value(c, header_->defaultSectionSize());
  return header_->sectionSize(c);
}

void DataGrid::setColumnWidth(int c, int width) {
  if (c < 0 || c >= header_->count()) return;
  // Held to the header's minimum, so a saved width of 0 cannot make a column disappear.
  width = std::max(width, header_->minimumSectionSize());
  if (header_->isSectionHidden(c))
    hiddenWidths_[c] = width;
  else
    header_->resizeSection(c, width);
}

int DataGrid::columnPosition(int c) const { return header_->visualIndex(c); }

void DataGrid::moveColumn(int c, int position) {
  if (c < 0 || c >= header_->count()) return;
  // A position out of range goes to the first or last slot.
  position = std::clamp(position, 0, header_->count() - 1);
  header_->moveSection(header_->visualIndex(c), position);
}

ColumnAlignment DataGrid::columnAlignment(int c) const { return column(c).alignment; }

void DataGrid::setColumnAlignment(int c, ColumnAlignment alignment) {
  if (c < 0 || c >= columnCount()) return;
  GridColumn col = column(c);
  col.alignment = alignment;
  model_->setColumn(c, col);
  footer_->update();
}

void DataGrid::bestFit(int c) {
  if (c < 0 || c >= columnCount()) return;
  const QFontMetrics fm(view_->font());
  // Starts from the header's own size hint, so the caption is not cut.
  int width = header_->sectionSizeHint(c);
  auto measure = [&](int row) {
    // Group header rows are not this column's cells and are skipped.
    if (model_->rowKind(row) == RowKind::GroupHeader) return;
    const QString text = delegate_->cellText(model_->index(row, c));
    // Text with several lines is measured line by line; 12 pixels cover the cell's margins.
    // Example: lines of 80 and 130 pixels give 142.
    for (const QString& line : text.split(QLatin1Char('\n')))
      width = std::max(width, fm.horizontalAdvance(line) + 12);
  };
  // The first rows and the rows on screen: never a walk over every row.
  const int rows = model_->rowCount();
  for (int r = 0; r < std::min(rows, kBestFitSample); ++r) measure(r);
  const int top = view_->rowAt(0);
  // The rows on screen are measured separately only when the top visible row lies past the first
  // sample.
  if (top >= kBestFitSample) {
    int bottom = view_->rowAt(view_->viewport()->height() - 1);
    // rowAt answers -1 when the viewport reaches below the last row; then rows from the top are
    // measured up to 100 more, within the row count.
    if (bottom < 0) bottom = std::min(rows - 1, top + kBestFitSample);
    for (int r = top; r <= bottom; ++r) measure(r);
  }
  // The footer's total must not be cut either.
  if (showFooter_) width = std::max(width, footerTextWidth(c));
  // Example: content that needs 520 pixels gets 400.
  setColumnWidth(c, std::min(width, kBestFitCap));
}

int DataGrid::footerTextWidth(int c) const {
  const QString text = model_->footerText(c);
  // The footer cell's frame and margins (see FooterBar::paintEvent).
  return text.isEmpty() ? 0 : footer_->fontMetrics().horizontalAdvance(text) + 12;
}

void DataGrid::widenToFooter(int c) {
  // Only ever widens, and only while the footer is shown.
  if (c < 0 || c >= columnCount() || !showFooter_) return;
  const int need = footerTextWidth(c);
  if (need > columnWidth(c)) setColumnWidth(c, need);
}

void DataGrid::bestFitAll() {
  for (int c = 0; c < columnCount(); ++c) bestFit(c);
}

// ---------------------------------------------------------------- sort, group, filter

void DataGrid::headerClicked(int section) {
  if (section < 0 || section >= columnCount()) return;
  // An installed handler replaces the built-in click sorting completely.
  if (headerClickHandler_) {
    headerClickHandler_(section);
    return;
  }
  const Qt::KeyboardModifiers mods = QGuiApplication::keyboardModifiers();
  // Ctrl+click removes this column's sort and keeps every other one.
  if (mods & Qt::ControlModifier) {
    sortBy(section, SortState::None, true);
    return;
  }
  // Ascending becomes descending and anything else becomes ascending; with Shift the other sort
  // columns stay, so this one joins a multi-column sort.
  const SortState now = column(section).sortState;
  sortBy(section, now == SortState::Ascending ? SortState::Descending : SortState::Ascending,
         mods & Qt::ShiftModifier);
}

void DataGrid::sortBy(int c, SortState state, bool keepOthers) {
  // A pending edit is posted first; if the post fails, the sort is dropped and the row stays in
  // edit.
  if (source() && source()->isEditing() && !post()) return;
  WaitCursor wait;
  model_->setSortState(c, state, keepOthers);
  header_->viewport()->update();
  groupPanel_->update();
}

void DataGrid::setSortMark(int c, SortState state) {
  model_->setSortMark(c, state);
  header_->viewport()->update();
}

// A column counts as grouped when its groupIndex is 0 or more.
bool DataGrid::isGrouped() const {
  for (int c = 0; c < columnCount(); ++c)
    if (column(c).groupIndex >= 0) return true;
  return false;
}

void DataGrid::setHeaderIcon(int c, const QIcon& icon) {
  if (c < 0 || c >= columnCount()) return;
  GridColumn col = column(c);
  col.headerIcon = icon;
  setColumn(c, col);
  header_->viewport()->update();
}

void DataGrid::clearSorting() {
  WaitCursor wait;
  model_->clearSorting();
  header_->viewport()->update();
}

bool DataGrid::canGroupBy(int c) const { return model_->canGroupBy(c); }

void DataGrid::groupBy(int c, int level) {
  // Posts a pending edit first, as sortBy does; ungrouping and clearing do not.
  if (source() && source()->isEditing() && !post()) return;
  WaitCursor wait;
  model_->groupBy(c, level);
}

void DataGrid::ungroup(int c) {
  WaitCursor wait;
  model_->ungroup(c);
}

void DataGrid::clearGrouping() {
  WaitCursor wait;
  model_->clearGrouping();
}

void DataGrid::setColumnFilter(int c, const ColumnFilter& filter) {
  if (source() && source()->isEditing() && !post()) return;
  WaitCursor wait;
  model_->setColumnFilter(c, filter);
  header_->viewport()->update();
}

void DataGrid::clearFilter() {
  WaitCursor wait;
  model_->clearFilter();
  header_->viewport()->update();
}

bool DataGrid::isFiltered() const { return model_->isFiltered(); }

namespace {

struct OpChoice {
  const char* text;
  FilterOp op;
};
// Menu texts with their operators, in the order the custom filter dialog lists them.
constexpr OpChoice kOps[] = {
    {"equals", FilterOp::Equal},
    {"does not equal", FilterOp::NotEqual},
    {"is less than", FilterOp::Less},
    {"is less than or equal to", FilterOp::LessEqual},
    {"is greater than", FilterOp::Greater},
    {"is greater than or equal to", FilterOp::GreaterEqual},
    {"is like", FilterOp::Like},
    {"is not like", FilterOp::NotLike},
    {"is blank", FilterOp::IsNull},
    {"is not blank", FilterOp::IsNotNull},
};

}  // namespace

void DataGrid::showFilterMenu(int c, const QPoint& globalPos) {
  QVariantList values;
  {
    WaitCursor wait;
    values = model_->distinctValues(c);
  }
  const FieldType type = column(c).fieldType;
  const ColumnFilter current = model_->columnFilter(c);
  QMenu menu(this);
  menu.addAction(QStringLiteral("(All)"), this, [this, c] { setColumnFilter(c, {}); });
  menu.addAction(QStringLiteral("(Custom...)"), this, [this, c] { editCustomFilter(c); });
  menu.addSeparator();
  for (const QVariant& v : values) {
    const bool isNull = !v.isValid() || v.isNull();
    QAction* a = menu.addAction(isNull ? QStringLiteral("(Null)") : displayText(v, type));
    a->setCheckable(true);
    // An entry is checked only when the current filter is exactly one condition that matches it:
    // IsNull for the null entry, or Equal with an equal value.
    a->setChecked(current.conditions.size() == 1 &&
                  ((isNull && current.conditions[0].op == FilterOp::IsNull) ||
                   (!isNull && current.conditions[0].op == FilterOp::Equal &&
                    compareValues(current.conditions[0].value, v, type) == 0)));
    connect(a, &QAction::triggered, this, [this, c, v] { setColumnFilter(c, ColumnFilter::equalTo(v)); });
  }
  menu.exec(globalPos);
}

void DataGrid::editCustomFilter(int c) {
  const GridColumn& col = column(c);
  QDialog dialog(this);
  dialog.setWindowTitle(QStringLiteral("Custom Filter"));
  auto* layout = new QGridLayout(&dialog);
  layout->addWidget(new QLabel(QStringLiteral("Show rows where %1").arg(col.caption), &dialog), 0, 0, 1, 2);
  // The second operator box starts with an empty item that has no data, meaning no second
  // condition.
  QComboBox* ops[2];
  QLineEdit* values[2];
  for (int i = 0; i < 2; ++i) {
    ops[i] = new QComboBox(&dialog);
    if (i == 1) ops[i]->addItem(QString());
    // Each item stores its FilterOp as int data, which the OK handler reads back with
    // currentData().
    for (const OpChoice& o : kOps) ops[i]->addItem(QString::fromLatin1(o.text), static_cast<int>(o.op));
    values[i] = new QLineEdit(&dialog);
    layout->addWidget(ops[i], 1 + i * 2, 0);
    layout->addWidget(values[i], 1 + i * 2, 1);
  }
  auto* andButton = new QRadioButton(QStringLiteral("And"), &dialog);
  auto* orButton = new QRadioButton(QStringLiteral("Or"), &dialog);
  andButton->setChecked(true);
  auto* joins = new QHBoxLayout;
  joins->addWidget(andButton);
  joins->addWidget(orButton);
  joins->addStretch();
  layout->addLayout(joins, 2, 0, 1, 2);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  layout->addWidget(buttons, 5, 0, 1, 2);
  // Cancel closes at once; OK goes through the handler below, which can keep the dialog open.
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

  ColumnFilter filter;
  // Captures by reference, which holds because the dialog, the boxes and `filter` are locals that
  // outlive exec().
  connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
    std::vector<std::pair<FilterOp, QString>> typed;
    for (int i = 0; i < 2; ++i) {
      const QVariant op = ops[i]->currentData();
      // Invalid data means the empty choice, so the second row counts only when an operator was
      // picked.
      if (op.isValid()) typed.emplace_back(static_cast<FilterOp>(op.toInt()), values[i]->text());
    }
    QString bad;
    // A checked Or joins the conditions with or, otherwise with and; `bad` receives the typed text
    // that could not be read as the column's type.
    if (!buildColumnFilter(typed, orButton->isChecked(), col.fieldType, &filter, &bad)) {
      ShowError(QStringLiteral("'%1' is not a valid value for %2").arg(bad, col.caption));
      return;  // the dialog stays open with what was typed
    }
    dialog.accept();
  });
  // The filter is applied only after the dialog has closed with OK.
  if (dialog.exec() == QDialog::Accepted) setColumnFilter(c, filter);
}

// ---------------------------------------------------------------- panels and options

void DataGrid::setShowGroupPanel(bool show) {
  showGroupPanel_ = show;
  groupPanel_->setVisible(show);
}

void DataGrid::setShowFooter(bool show) {
  showFooter_ = show;
  footer_->setVisible(show);
}

bool DataGrid::showGroupFooters() const { return model_->showGroupFooters(); }
void DataGrid::setShowGroupFooters(bool show) { model_->setShowGroupFooters(show); }

void DataGrid::setAutoSearch(bool on) {
  autoSearch_ = on;
  view_->clearSearch();
  // The edit triggers depend on auto-search, so they are set again.
  setEditingAllowed(editing_);
}

void DataGrid::setEditingAllowed(bool on) {
  editing_ = on;
  QAbstractItemView::EditTriggers triggers = QAbstractItemView::NoEditTriggers;
  if (on) {
    // A double click or the edit key starts an editor; with auto-search on, typed keys search
    // instead of editing.
    triggers = QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed;
    if (!autoSearch_) triggers |= QAbstractItemView::AnyKeyPressed;  // typing starts the editor
  }
  view_->setEditTriggers(triggers);
}

QString DataGrid::searchText() const { return view_->searchText(); }

void DataGrid::setCellBackground(CellColorFunction color) {
  cellBackground_ = std::move(color);
  view_->viewport()->update();
}

void DataGrid::setAppearance(const GridAppearance& appearance) {
  appearance_ = appearance;
  view_->setFont(appearance.font);
  header_->setFont(appearance.headerFont);
  view_->setShowGrid(appearance.showGrid);
  header_->setVisible(appearance.showHeader);
  view_->viewport()->update();
}

void DataGrid::setRowAutoHeight(bool on) {
  if (rowAutoHeight_ == on) return;
  rowAutoHeight_ = on;
  view_->setWordWrap(on);
  if (on)
    scheduleRowHeights();
  else
    view_->verticalHeader()->setDefaultSectionSize(
        view_->verticalHeader()->defaultSectionSize());  // every row back
  view_->viewport()->update();
}

void DataGrid::scheduleRowHeights() {
  // Many inserts or changes within one pass of the event loop lead to a single measurement: the
  // flag stays set until the timer has run.
  if (!rowAutoHeight_ || heightsPending_) return;
  heightsPending_ = true;
  QTimer::singleShot(0, this, &DataGrid::updateRowHeights);
}

void DataGrid::updateRowHeights() {
  // Cleared first, so a change made while measuring schedules another pass.
  heightsPending_ = false;
  if (!rowAutoHeight_) return;
  // Only the rows on screen: measuring every row of a large result is what
  // makes a table view slow.
  const int rows = model_->rowCount();
  const int top = std::max(0, view_->rowAt(0));
  int bottom = view_->rowAt(view_->viewport()->height() - 1);
  // When the viewport reaches below the last row, the top row and up to 100 after it are measured,
  // never past the row count.
  if (bottom < 0) bottom = std::min(rows - 1, top + 100);
  // Only data rows are sized to their content; group rows keep their height.
  for (int r = top; r <= bottom && r < rows; ++r)
    if (model_->rowKind(r) == RowKind::Data) view_->resizeRowToContents(r);
}

// ---------------------------------------------------------------- column chooser

void DataGrid::showColumnChooser() {
  chooser_->refresh();
  // A chooser that is already open stays where it is; only a newly shown one is placed at the
  // grid's top right.
  if (!chooser_->isVisible()) {
    chooser_->move(mapToGlobal(QPoint(width() - chooser_->width(), 0)));
    chooser_->show();
  }
  chooser_->raise();
}

void DataGrid::hideColumnChooser() { chooser_->hide(); }
bool DataGrid::isColumnChooserVisible() const { return chooser_->isVisible(); }

// ---------------------------------------------------------------- hit test and events

GridHit DataGrid::hitTest(const QPoint& pos) const {
  GridHit hit;
  // `pos` is mapped into each part in turn; a hidden part never matches.
  auto inside = [&](const QWidget* w, QPoint* local) {
    if (!w->isVisible()) return false;
    *local = w->mapFrom(this, pos);
    return w->rect().contains(*local);
  };
  QPoint local;
  if (inside(groupPanel_, &local)) {
    hit.area = GridHit::GroupPanel;
    const int level = groupPanel_->chipAt(local);
    // chipAt answers a grouping level, or -1 between chips; the level indexes groupColumns().
    if (level >= 0) hit.column = model_->groupColumns()[static_cast<std::size_t>(level)];
    return hit;
  }
  if (inside(header_, &local)) {
    hit.area = GridHit::Header;
    hit.column = header_->logicalIndexAt(local);
    return hit;
  }
  if (inside(footer_, &local)) {
    hit.area = GridHit::Footer;
    hit.column = footer_->columnAt(local.x());
    return hit;
  }
  if (inside(view_->verticalHeader(), &local)) {
    hit.area = GridHit::Indicator;
    hit.row = view_->rowAt(local.y());
    return hit;
  }
  if (inside(view_->viewport(), &local)) {
    hit.row = view_->rowAt(local.y());
    hit.column = view_->columnAt(local.x());
    // Below the last row nothing is hit: the area keeps its default and the column is cleared.
    if (hit.row < 0) {
      hit.column = -1;
      return hit;
    }
    switch (model_->rowKind(hit.row)) {
      case RowKind::Data: hit.area = GridHit::Cell; break;
      case RowKind::GroupHeader: hit.area = GridHit::GroupRow; break;
      case RowKind::GroupFooter: hit.area = GridHit::GroupFooter; break;
    }
    // The group the row belongs to, for data rows and group rows alike.
    hit.groupId = model_->groupOfRow(hit.row);
  }
  return hit;
}

bool DataGrid::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease) {
    auto* me = static_cast<QMouseEvent*>(event);
    if (me->button() == Qt::RightButton) {
      auto* w = static_cast<QWidget*>(watched);
      // Mapped from the watched widget into the grid's coordinates, which hitTest expects; the
      // event still goes on to the widget.
      const QPoint pos = w->mapTo(this, me->position().toPoint());
      emit contextMenuRequested(hitTest(pos), me->globalPosition().toPoint(), me->modifiers());
    }
  }
  // A taller viewport shows more rows, and those need measuring.
  if (watched == view_->viewport() && event->type() == QEvent::Resize) scheduleRowHeights();
  return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- records

int DataGrid::currentRow() const {
  return view_->currentIndex().isValid() ? view_->currentIndex().row() : -1;
}
// Turns the view row into a result row; the view's row numbers change with sorting, grouping and
// filtering.
int DataGrid::currentSourceRow() const { return model_->sourceRow(currentRow()); }

int DataGrid::focusedColumn() const {
  if (view_->currentIndex().isValid()) return view_->currentIndex().column();
  // With no current cell the leftmost visible column is used.
  const std::vector<int> v = visibleColumns();
  return v.empty() ? -1 : v.front();
}

void DataGrid::setCurrentSourceRow(int sourceRow) {
  const int row = model_->rowOfSourceRow(sourceRow);
  const int c = focusedColumn();
  // A source row that the grid does not show gives -1, and the current cell stays where it is.
  if (row < 0 || c < 0) return;
  view_->setCurrentIndex(model_->index(row, c));
  view_->scrollTo(model_->index(row, c));
}

void DataGrid::onAboutToReset() {
  // Saved before the reset, because afterwards the view's index no longer points at the same
  // record.
  savedSourceRow_ = currentSourceRow();
  savedColumn_ = view_->currentIndex().isValid() ? view_->currentIndex().column() : -1;
}

void DataGrid::onReset() {
  if (savedSourceRow_ >= 0) {
    const int row = model_->rowOfSourceRow(savedSourceRow_);
    // Falls back to the focused column when the saved one no longer exists.
    const int column = savedColumn_ >= 0 && savedColumn_ < columnCount() ? savedColumn_ : focusedColumn();
    if (row >= 0 && savedColumn_ >= 0 && savedColumn_ < columnCount()) {
      view_->setCurrentIndex(model_->index(row, savedColumn_));
    } else if (row < 0 && model_->isFiltered() && column >= 0) {
      // A filter hid the current row: the first row it shows takes its place.
      for (int r = 0; r < model_->rowCount(); ++r) {
        if (model_->rowKind(r) != RowKind::Data) continue;
        view_->setCurrentIndex(model_->index(r, column));
        break;
      }
    }
  }
  // Both are cleared so that a later reset with nothing saved moves nothing.
  savedSourceRow_ = savedColumn_ = -1;
  refreshPanels();
  scheduleRowHeights();
}

std::vector<GridNode> DataGrid::selectedNodes() const {
  std::vector<GridNode> out;
  // Without a selection model there is nothing selected.
  if (!view_->selectionModel()) return out;
  for (const QModelIndex& i : view_->selectionModel()->selectedRows())
    out.push_back(model_->nodeOfRow(i.row()));
  return out;
}

QString DataGrid::selectedText() const {
  std::vector<int> rows;
  if (view_->selectionModel())
    for (const QModelIndex& i : view_->selectionModel()->selectedRows()) rows.push_back(i.row());
  // With nothing selected, the current row alone is copied.
  if (rows.empty() && currentRow() >= 0) rows.push_back(currentRow());
  // Sorting puts the lines in grid order, whatever order the rows were selected in.
  std::sort(rows.begin(), rows.end());
  const std::vector<int> columns = visibleColumns();
  QStringList lines;
  for (int r : rows) {
    // A group header row becomes one line, the text of its column 0; every other row becomes its
    // visible cells joined by tabs, in on-screen order.
    if (model_->rowKind(r) == RowKind::GroupHeader) {
      lines << model_->index(r, 0).data().toString();
      continue;
    }
    QStringList cells;
    for (int c : columns) cells << delegate_->cellText(model_->index(r, c));
    lines << cells.join(QLatin1Char('\t'));
  }
  // Every line ends in a newline, the last one too; nothing to copy gives an empty string, which
  // copySelection leaves off the clipboard.
  return lines.isEmpty() ? QString() : lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void DataGrid::copySelection() const {
  const QString text = selectedText();
  if (!text.isEmpty()) QApplication::clipboard()->setText(text);
}

bool DataGrid::post() {
  const bool ok = result_->post();
  view_->verticalHeader()->viewport()->update();
  return ok;
}

void DataGrid::cancelEdit() {
  result_->cancel();
  view_->verticalHeader()->viewport()->update();
}

bool DataGrid::insertRecord() {
  if (!editing_ || result_->isReadOnly()) return false;
  const int current = currentSourceRow();
  // The new row goes at the current record's position, or at the end when there is none; a
  // negative answer means the row was not inserted.
  const int row = result_->insertRow(current >= 0 ? current : result_->rowCount());
  if (row < 0) return false;
  setCurrentSourceRow(row);
  return true;
}

bool DataGrid::deleteRecord() {
  if (!editing_ || result_->isReadOnly()) return false;
  const int row = currentSourceRow();
  if (row < 0) return false;
  // Only an OK answer deletes.
  if (MessageDlg(QStringLiteral("Delete record?"), MsgDlgType::Confirmation, mbOKCancel) != mrOk)
    return false;
  return result_->deleteRow(row);
}

// ---------------------------------------------------------------- layout

QByteArray DataGrid::saveLayout() const {
  // Every column is saved, hidden ones with their remembered width, and keyed by field name so it
  // can be matched again after the fields change order.
  QJsonArray columns;
  for (int c = 0; c < columnCount(); ++c) {
    const GridColumn& col = column(c);
    QJsonObject o;
    o[QStringLiteral("field")] = col.fieldName;
    o[QStringLiteral("caption")] = col.caption;
    o[QStringLiteral("visible")] = isColumnVisible(c);
    o[QStringLiteral("width")] = columnWidth(c);
    o[QStringLiteral("position")] = columnPosition(c);
    o[QStringLiteral("alignment")] = static_cast<int>(col.alignment);
    o[QStringLiteral("sort")] = static_cast<int>(col.sortState);
    o[QStringLiteral("group")] = col.groupIndex;
    o[QStringLiteral("footer")] = static_cast<int>(col.summaryFooterType);
    o[QStringLiteral("footerField")] = col.summaryFooterField;
    columns.append(o);
  }
  QJsonArray sorts;
  // The sort order is saved separately because the column entries alone do not say which sort
  // comes first.
  for (int c : model_->sortColumns()) sorts.append(column(c).fieldName);
  QJsonArray items;
  for (const GroupSummaryItem& item : model_->groupSummaryItems()) {
    // Summary items that point at a column that no longer exists are left out.
    if (item.column < 0 || item.column >= columnCount()) continue;
    QJsonObject o;
    o[QStringLiteral("column")] = column(item.column).fieldName;
    o[QStringLiteral("kind")] = static_cast<int>(item.kind);
    o[QStringLiteral("field")] = item.fieldName;
    items.append(o);
  }
  QJsonObject root;
  root[QStringLiteral("version")] = kLayoutVersion;
  root[QStringLiteral("columns")] = columns;
  root[QStringLiteral("sortOrder")] = sorts;
  root[QStringLiteral("groupSummaries")] = items;
  root[QStringLiteral("showGroupPanel")] = showGroupPanel_;
  root[QStringLiteral("showFooter")] = showFooter_;
  root[QStringLiteral("showGroupFooters")] = showGroupFooters();
  root[QStringLiteral("rowAutoHeight")] = rowAutoHeight_;
  return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

bool DataGrid::restoreLayout(const QByteArray& data, QString* error) {
  auto fail = [error](const QString& why) {
    if (error) *error = QStringLiteral("Invalid grid layout: ") + why;
    return false;
  };
  QJsonParseError parseError;
  const QJsonDocument doc = QJsonDocument::fromJson(data, &parseError);
  // Every failure up to beginUpdate returns with the grid unchanged.
  if (doc.isNull()) return fail(parseError.errorString());
  if (!doc.isObject()) return fail(QStringLiteral("not an object"));
  const QJsonObject root = doc.object();
  // A missing version reads as 0 and is refused as well.
  if (root.value(QStringLiteral("version")).toInt() != kLayoutVersion)
    return fail(QStringLiteral("unknown version"));
  if (!root.value(QStringLiteral("columns")).isArray()) return fail(QStringLiteral("no columns"));

  // Read everything first, so bad data changes nothing.
  struct Entry {
    int column;
    QJsonObject o;
  };
  std::vector<Entry> entries;
  for (const QJsonValue& v : root.value(QStringLiteral("columns")).toArray()) {
    if (!v.isObject()) return fail(QStringLiteral("a column is not an object"));
    const QJsonObject o = v.toObject();
    const int sort = o.value(QStringLiteral("sort")).toInt();
    const int footer = o.value(QStringLiteral("footer")).toInt();
    const int alignment = o.value(QStringLiteral("alignment")).toInt();
    // Each value must lie in its range (sort 0 to 2, footer 0 to 5, alignment 0 to 2) before it is
    // cast to its enum; a missing key reads as 0.
    if (sort < 0 || sort > 2 || footer < 0 || footer > 5 || alignment < 0 || alignment > 2)
      return fail(QStringLiteral("a column setting is out of range"));
    const int c = columnByField(o.value(QStringLiteral("field")).toString());
    if (c >= 0) entries.push_back({c, o});  // fields no longer there are skipped
  }
  std::vector<int> sortOrder;
  // A missing or malformed sortOrder reads as empty.
  for (const QJsonValue& v : root.value(QStringLiteral("sortOrder")).toArray()) {
    const int c = columnByField(v.toString());
    if (c >= 0) sortOrder.push_back(c);
  }
  std::vector<GroupSummaryItem> items;
  for (const QJsonValue& v : root.value(QStringLiteral("groupSummaries")).toArray()) {
    // An entry that is not an object reads as empty and matches no column, so it is dropped once
    // its kind has been checked.
    const QJsonObject o = v.toObject();
    const int c = columnByField(o.value(QStringLiteral("column")).toString());
    const int kind = o.value(QStringLiteral("kind")).toInt();
    if (kind < 0 || kind > 5) return fail(QStringLiteral("a summary kind is out of range"));
    if (c >= 0)
      items.push_back({c, static_cast<SummaryKind>(kind), o.value(QStringLiteral("field")).toString()});
  }

  beginUpdate();
  // Cleared first, so the saved grouping and sorting replace the current ones instead of adding to
  // them.
  model_->clearGrouping();
  model_->clearSorting();
  for (const Entry& e : entries) {
    GridColumn col = column(e.column);
    // A missing caption keeps the current one; a missing footer field becomes empty.
    col.caption = e.o.value(QStringLiteral("caption")).toString(col.caption);
    col.alignment = static_cast<ColumnAlignment>(e.o.value(QStringLiteral("alignment")).toInt());
    col.summaryFooterType = static_cast<SummaryKind>(e.o.value(QStringLiteral("footer")).toInt());
    col.summaryFooterField = e.o.value(QStringLiteral("footerField")).toString();
    model_->setColumn(e.column, col);
    // A hand-edited width past any screen is held to one.
    setColumnWidth(
        e.column, std::min(e.o.value(QStringLiteral("width")).toInt(columnWidth(e.column)), kMaxStoredWidth));
  }
  // Show before hiding, so the last visible column is never refused.
  for (const Entry& e : entries)
    if (e.o.value(QStringLiteral("visible")).toBool(true)) setColumnVisible(e.column, true);
  for (const Entry& e : entries)
    if (!e.o.value(QStringLiteral("visible")).toBool(true)) setColumnVisible(e.column, false);
  std::vector<Entry> byPosition = entries;
  // The stable sort keeps file order for equal positions; moving each entry to slot i in turn
  // rebuilds the saved order. Example: fields A, B, C at positions 2, 0, 1 come out B, C, A.
  std::stable_sort(byPosition.begin(), byPosition.end(), [](const Entry& a, const Entry& b) {
    return a.o.value(QStringLiteral("position")).toInt() < b.o.value(QStringLiteral("position")).toInt();
  });
  for (std::size_t i = 0; i < byPosition.size(); ++i) moveColumn(byPosition[i].column, static_cast<int>(i));
  std::vector<Entry> byGroup;
  for (const Entry& e : entries)
    if (e.o.value(QStringLiteral("group")).toInt(-1) >= 0) byGroup.push_back(e);
  std::stable_sort(byGroup.begin(), byGroup.end(), [](const Entry& a, const Entry& b) {
    return a.o.value(QStringLiteral("group")).toInt() < b.o.value(QStringLiteral("group")).toInt();
  });
  for (const Entry& e : byGroup) {
    model_->groupBy(e.column);
    // A grouped column gets its sort direction right after it is grouped.
    model_->setSortState(e.column, static_cast<SortState>(e.o.value(QStringLiteral("sort")).toInt()), true);
  }
  // The remaining ungrouped columns are sorted in the saved order, each one kept alongside those
  // before it.
  for (int c : sortOrder) {
    const auto it =
        std::find_if(entries.begin(), entries.end(), [c](const Entry& e) { return e.column == c; });
    if (it != entries.end() && column(c).groupIndex < 0)
      model_->setSortState(c, static_cast<SortState>(it->o.value(QStringLiteral("sort")).toInt()), true);
  }
  model_->groupSummaryItems() = items;
  model_->summariesChanged();
  endUpdate();

  // Options missing from the layout keep their current values.
  setShowGroupPanel(root.value(QStringLiteral("showGroupPanel")).toBool(showGroupPanel_));
  setShowFooter(root.value(QStringLiteral("showFooter")).toBool(showFooter_));
  setShowGroupFooters(root.value(QStringLiteral("showGroupFooters")).toBool(showGroupFooters()));
  setRowAutoHeight(root.value(QStringLiteral("rowAutoHeight")).toBool(rowAutoHeight_));
  refreshPanels();
  emit layoutChanged();
  return true;
}

bool DataGrid::saveLayoutToFile(const QString& path, QString* error) const {
  QString reason;
  // Written through a temporary file, so a failed save leaves any earlier layout file whole.
  if (WriteFileAtomically(path, saveLayout(), &reason)) return true;
  if (error) *error = QStringLiteral("Cannot create file \"%1\". %2").arg(path, reason);
  return false;
}

bool DataGrid::loadLayoutFromFile(const QString& path, QString* error) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    if (error) *error = QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString());
    return false;
  }
  // A file that cannot be read fails with its path; a bad layout fails with restoreLayout's
  // reason.
  return restoreLayout(file.readAll(), error);
}

void DataGrid::saveLayoutToSettings(const QString& key) const { QSettings().setValue(key, saveLayout()); }

bool DataGrid::restoreLayoutFromSettings(const QString& key, QString* error) {
  const QVariant value = QSettings().value(key);
  // With no stored layout the answer is false and the error empty, which tells "nothing saved"
  // apart from a bad layout.
  if (!value.isValid()) {
    if (error) error->clear();
    return false;
  }
  return restoreLayout(value.toByteArray(), error);
}

int DataGrid::dataRowCount() const { return model_->shownRowCount(); }

}  // namespace qm::grid
