/*
 * Proxies a ResultModel for the grid view and adds filtering, multi-key sorting, nested grouping
 * with collapsible headers and optional footers, and summaries. With no sort, group or filter set,
 * rows pass straight through and incremental fetching stays on. Otherwise rebuild fetches every
 * row, and computeOrder builds order_, the source rows in shown order. buildGroups then splits
 * order_ into a tree of Group nodes over position ranges, and flattenGroup lays the expanded tree
 * into flat_, whose entries carry their row kind in the top two bits. Row mappings go through
 * order_, flat_ and a lazily built inverse; summaries stay cached until invalidateSummaries, and
 * calls between beginUpdate and endUpdate collapse into one rebuild.
 */
#include "platform/grid/GridModel.h"

#include <QDateTime>
#include <algorithm>
#include <set>

namespace qm::grid {

namespace {

// A flat_ entry keeps its row kind in the top two bits (0 data, 1 group header, 2 group footer)
// and a position in order_ or a group id in the low 30 bits.
constexpr std::uint32_t kKindShift = 30;
constexpr std::uint32_t kIndexMask = (1u << kKindShift) - 1;
constexpr std::uint32_t kHeader = 1u << kKindShift;
constexpr std::uint32_t kFooter = 2u << kKindShift;

bool isNullVariant(const QVariant& v) { return !v.isValid() || v.isNull(); }

// A date keys on its midnight in milliseconds since the epoch, a time on milliseconds since
// midnight, and anything else through toDateTime.
qint64 dateKey(const QVariant& v) {
  if (v.typeId() == QMetaType::QDate) return v.toDate().startOfDay().toMSecsSinceEpoch();
  if (v.typeId() == QMetaType::QTime) return v.toTime().msecsSinceStartOfDay();
  return v.toDateTime().toMSecsSinceEpoch();
}

template <typename T>
int threeWay(const T& a, const T& b) {
  // Needs only operator<: -1 or 1 by the side that is less, 0 when neither is.
  return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

// One sort key, read once from the source for the length of a rebuild and
// indexed by source row; freed when the rebuild ends.
struct GridModel::KeyColumn {
  // Selects which of the parallel vectors below is filled; a Real column also fills texts once a
  // text value turns up.
  enum Kind { Int, Real, Date, Text, Bytes };
  Kind kind = Text;
  bool desc = false;
  // One NULL flag per source row for every kind; the vectors of other kinds stay empty.
  std::vector<std::uint8_t> null;
  std::vector<qint64> ints;
  std::vector<double> reals;
  std::vector<QString> texts;
  std::vector<QByteArray> bytes;

  // NULL is greater than every value (Oracle's NULLS LAST ascending, FIRST descending).
  int compare(int a, int b) const {
    const bool na = null[a], nb = null[b];
    int c;
    if (na || nb) {
      c = na == nb ? 0 : (na ? 1 : -1);
    } else {
      switch (kind) {
        case Int:
        case Date: c = threeWay(ints[a], ints[b]); break;
        case Real:
          c = threeWay(reals[a], reals[b]);
          // Equal doubles fall back to the exact digit texts when both rows have one, so two long
          // numbers that round to the same double still get an order.
          if (c == 0 && !texts.empty() && !texts[a].isEmpty() && !texts[b].isEmpty())
            c = compareNumberTexts(texts[a], texts[b]);
          break;
        case Bytes: c = threeWay(bytes[a], bytes[b]); break;
        case Text:
        default: {
          const int t = QString::compare(texts[a], texts[b], Qt::CaseSensitive);
          c = t < 0 ? -1 : (t > 0 ? 1 : 0);
        }
      }
    }
    return desc ? -c : c;
  }

  // Reads one value for each of the first rows source rows, whether or not a filter hides them, so
  // compare can index by source row. Types that are not integer, float, date or large object
  // compare as case-sensitive text.
  static KeyColumn read(const RowSource& src, int column, FieldType type, bool desc, int rows) {
    KeyColumn k;
    k.desc = desc;
    k.null.resize(static_cast<std::size_t>(rows));
    if (isIntegerType(type))
      k.kind = Int;
    else if (isFloatType(type))
      k.kind = Real;
    else if (isDateType(type))
      k.kind = Date;
    else if (isLargeObjectType(type))
      k.kind = Bytes;
    switch (k.kind) {
      case Int:
      case Date: k.ints.resize(static_cast<std::size_t>(rows)); break;
      case Real: k.reals.resize(static_cast<std::size_t>(rows)); break;
      case Text: k.texts.resize(static_cast<std::size_t>(rows)); break;
      case Bytes: k.bytes.resize(static_cast<std::size_t>(rows)); break;
    }
    for (int r = 0; r < rows; ++r) {
      const QVariant v = src.value(r, column);
      if (isNullVariant(v)) {
        k.null[r] = 1;
        continue;
      }
      switch (k.kind) {
        case Int: k.ints[r] = v.toLongLong(); break;
        case Date: k.ints[r] = dateKey(v); break;
        case Real:
          k.reals[r] = v.toDouble();
          // Numbers of more digits than a double holds come as text; kept for ties.
          if (v.typeId() == QMetaType::QString) {
            // Sized on the first text value only, so a Real column without text values leaves
            // texts empty and compare skips the tie-break.
            if (k.texts.empty()) k.texts.resize(static_cast<std::size_t>(rows));
            k.texts[r] = v.toString();
          }
          break;
        case Text: k.texts[r] = v.toString(); break;
        case Bytes: k.bytes[r] = v.toByteArray(); break;
      }
    }
    return k;
  }
};

GridModel::GridModel(QObject* parent) : QAbstractProxyModel(parent) {}

void GridModel::setSourceModel(QAbstractItemModel* model) {
  // Connections to the old source are dropped first so it no longer drives this model.
  if (result_) disconnect(result_, nullptr, this, nullptr);
  // A model that is not a ResultModel leaves the proxy with no source, since the cast yields null.
  result_ = qobject_cast<ResultModel*>(model);
  QAbstractProxyModel::setSourceModel(result_);
  if (result_) {
    connect(result_, &QAbstractItemModel::modelReset, this, &GridModel::onSourceReset);
    connect(result_, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this](const QModelIndex&, int first, int last) {
              // In pass-through, inserts map one to one and are forwarded as a begin/end pair, the
              // end coming in onSourceInserted; a transformed layout lays the rows out there
              // instead.
              if (!transformed_) beginInsertRows({}, first, last);
            });
    connect(result_, &QAbstractItemModel::rowsInserted, this, &GridModel::onSourceInserted);
    connect(result_, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) {
              if (!transformed_) beginRemoveRows({}, first, last);
            });
    connect(result_, &QAbstractItemModel::rowsRemoved, this, &GridModel::onSourceRemoved);
    connect(result_, &QAbstractItemModel::dataChanged, this, &GridModel::onSourceChanged);
  }
  // Builds the columns from the new source at once.
  onSourceReset();
}

// ---------------------------------------------------------------- columns

QString GridModel::uniqueName(const QString& fieldName, const std::vector<GridColumn>& taken) const {
  // Prefixes "col", keeps ASCII letters, digits and underscores, turns every other character into
  // '_', then appends 2, 3 and so on until no taken name matches, ignoring case. Example: field
  // "Emp No" gives "colEmp_No", then "colEmp_No2" if that is taken.
  QString base = QStringLiteral("col");
  for (const QChar ch : fieldName)
    base += (ch.isLetterOrNumber() && ch.unicode() < 128) || ch == QLatin1Char('_') ? ch : QLatin1Char('_');
  QString name = base;
  for (int n = 2;; ++n) {
    const bool used = std::any_of(taken.begin(), taken.end(), [&](const GridColumn& c) {
      return c.name.compare(name, Qt::CaseInsensitive) == 0;
    });
    if (!used) return name;
    name = base + QString::number(n);
  }
}

GridColumn GridModel::defaultColumn(int field) const {
  const FieldInfo f = result_->field(field);
  GridColumn c;
  c.fieldName = f.name;
  c.fieldType = f.type;
  c.fieldSize = f.size;
  c.caption = f.label();
  // Numeric fields align right; memo, large-object and date fields get their own column kinds.
  c.alignment = isNumericType(f.type) ? ColumnAlignment::Right : ColumnAlignment::Left;
  if (f.type == FieldType::Memo)
    c.kind = ColumnKind::Memo;
  else if (isLargeObjectType(f.type))
    c.kind = ColumnKind::Blob;
  else if (isDateType(f.type))
    c.kind = ColumnKind::Date;
  c.disableGrouping = c.kind == ColumnKind::Blob;
  c.disableFilter = c.kind == ColumnKind::Blob;  // bytes have no values to pick from
  return c;
}

// Replaces a column's settings but keeps sortState and groupIndex, which the model maintains, and
// keeps the old name when the new one is empty. No rebuild happens here.
void GridModel::setColumn(int c, const GridColumn& column) {
  if (c < 0 || c >= gridColumnCount()) return;
  GridColumn& target = columns_[c];
  const SortState sort = target.sortState;
  const int group = target.groupIndex;
  const QString name = target.name;
  target = column;
  target.sortState = sort;
  target.groupIndex = group;
  if (target.name.isEmpty()) target.name = name;
  invalidateSummaries();
  emit headerDataChanged(Qt::Horizontal, c, c);
  // Every cell of the column is reported as changed, since kind, alignment or display length can
  // change how each one paints.
  if (rowCount() > 0) emit dataChanged(index(0, c), index(rowCount() - 1, c));
  emit footerChanged();
}

// Case-insensitive; the first match wins and -1 means none.
int GridModel::columnByName(const QString& name) const {
  for (int i = 0; i < gridColumnCount(); ++i)
    if (columns_[i].name.compare(name, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

// Case-insensitive; the first match wins and -1 means none.
int GridModel::columnByField(const QString& fieldName) const {
  for (int i = 0; i < gridColumnCount(); ++i)
    if (columns_[i].fieldName.compare(fieldName, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

// Discards the sort keys, groups, filters and group summaries, builds default columns from the
// source's fields and returns to the pass-through layout.
void GridModel::resetColumns() {
  beginResetModel();
  columns_.clear();
  sortKeys_.clear();
  groups_.clear();
  filters_.clear();
  groupItems_.clear();
  const int n = result_ ? result_->columnCount() : 0;
  for (int i = 0; i < n; ++i) {
    GridColumn c = defaultColumn(i);
    c.name = uniqueName(c.fieldName, columns_);
    columns_.push_back(c);
  }
  transformed_ = groupedLayout_ = false;
  layoutGroups_ = 0;
  // Swapping with an empty vector also releases the capacity, which clear would keep.
  std::vector<int>().swap(order_);
  std::vector<std::uint32_t>().swap(flat_);
  groupNodes_.clear();
  topGroups_.clear();
  leafGroups_.clear();
  invalidateInverse();
  invalidateSummaries();
  // A queued rebuild still waiting sees the new generation and does nothing.
  ++generation_;
  endResetModel();
  emit columnsReset(true);
  emit footerChanged();
}

void GridModel::onSourceReset() {
  // Columns of fields that are still there keep their settings, so an owner
  // that reopens its data set keeps its layout, sort and groups.
  std::vector<GridColumn> old = std::move(columns_);
  // Maps each old column index to its new one, or -1 when its field is gone.
  std::vector<int> remap(old.size(), -1);
  columns_.clear();
  const int n = result_ ? result_->columnCount() : 0;
  for (int i = 0; i < n; ++i) {
    GridColumn fresh = defaultColumn(i);
    auto it = std::find_if(old.begin(), old.end(), [&](const GridColumn& c) {
      return c.fieldName.compare(fresh.fieldName, Qt::CaseInsensitive) == 0;
    });
    bool kept = false;
    if (it != old.end()) {
      const auto oldIndex = static_cast<std::size_t>(it - old.begin());
      // Each old column is claimed at most once, so a second new field with the same name gets
      // fresh defaults.
      if (remap[oldIndex] < 0) {
        remap[oldIndex] = i;
        GridColumn c = *it;
        // Type and size come from the new field; everything else comes from the old column.
        c.fieldName = fresh.fieldName;
        c.fieldType = fresh.fieldType;
        c.fieldSize = fresh.fieldSize;
        columns_.push_back(c);
        kept = true;
      }
    }
    if (!kept) {
      fresh.name = uniqueName(fresh.fieldName, columns_);
      columns_.push_back(fresh);
    }
  }
  // Drops entries whose column vanished and renumbers the rest, keeping their order.
  auto mapList = [&](std::vector<int>& list) {
    std::vector<int> out;
    for (int c : list)
      if (c >= 0 && c < static_cast<int>(remap.size()) && remap[c] >= 0) out.push_back(remap[c]);
    list = out;
  };
  mapList(sortKeys_);
  mapList(groups_);
  // Group indexes are renumbered from the surviving group list; the next loop clears groupIndex on
  // kept columns that are no longer in it.
  for (std::size_t i = 0; i < groups_.size(); ++i) columns_[groups_[i]].groupIndex = static_cast<int>(i);
  for (GridColumn& c : columns_)
    if (c.groupIndex >= 0 && std::find(groups_.begin(), groups_.end(), &c - columns_.data()) == groups_.end())
      c.groupIndex = -1;
  std::map<int, ColumnFilter> filters;
  for (auto& [c, f] : filters_)
    if (c < static_cast<int>(remap.size()) && remap[c] >= 0) filters[remap[c]] = f;
  filters_ = std::move(filters);
  std::vector<GroupSummaryItem> items;
  for (GroupSummaryItem item : groupItems_)
    if (item.column >= 0 && item.column < static_cast<int>(remap.size()) && remap[item.column] >= 0) {
      item.column = remap[item.column];
      items.push_back(item);
    }
  groupItems_ = std::move(items);
  // same holds only when every field kept its place; columnsReset(!same) reports whether the
  // column set changed.
  bool same = static_cast<int>(old.size()) == n;
  for (std::size_t i = 0; same && i < remap.size(); ++i) same = remap[i] == static_cast<int>(i);

  // The layout returns to pass-through; the remapped settings take effect only in the queued
  // rebuild.
  beginResetModel();
  transformed_ = groupedLayout_ = false;
  layoutGroups_ = 0;
  std::vector<int>().swap(order_);
  std::vector<std::uint32_t>().swap(flat_);
  groupNodes_.clear();
  topGroups_.clear();
  leafGroups_.clear();
  invalidateInverse();
  invalidateSummaries();
  ++generation_;
  endResetModel();
  emit columnsReset(!same);
  emit footerChanged();
  // The sort, groups, filter or footer of the old rows apply to the new ones
  // once the source has finished opening: fetching from inside its own reset
  // notice would re-enter it. A newer reset or rebuild makes this one moot.
  if (needsAllRows())
    QMetaObject::invokeMethod(
        this,
        [this, generation = generation_] {
          if (generation == generation_) rebuild();
        },
        Qt::QueuedConnection);
}

// ---------------------------------------------------------------- updates

void GridModel::beginUpdate() { ++updateDepth_; }

void GridModel::endUpdate() {
  // Calls at depth 0 are ignored; the last closing call runs a single rebuild if one was asked for
  // inside.
  if (updateDepth_ > 0 && --updateDepth_ == 0 && pending_) {
    pending_ = false;
    rebuild();
  }
}

void GridModel::fetchAll() {
  if (!result_) return;
  // Ends when the source has no more rows or a fetch adds none.
  while (result_->canFetchMore({})) {
    const int before = result_->rowCount();
    result_->fetchMore({});
    if (result_->rowCount() == before) break;
  }
}

bool GridModel::needsAllRows() const {
  // Sorting, grouping, filtering and footer summaries each depend on the full result, so all of
  // them need every row.
  if (!sortKeys_.empty() || !groups_.empty() || isFiltered()) return true;
  return std::any_of(columns_.begin(), columns_.end(),
                     [](const GridColumn& c) { return c.summaryFooterType != cstNone; });
}

// The central relayout: postponed while an update is open; otherwise it fetches every row when
// needed, recomputes order_, the group tree and flat_, and resets the view.
void GridModel::rebuild() {
  if (!result_) return;
  if (updateDepth_ > 0) {
    pending_ = true;
    return;
  }
  if (needsAllRows()) {
    // Rows arriving now are laid out by the rebuild below.
    fetching_ = true;
    fetchAll();
    fetching_ = false;
  }
  // Groups the user collapsed stay collapsed, found again by their values.
  std::set<QString> collapsed;
  // Read before the reset because groupNodes_ is cleared below.
  for (int id = 0; id < static_cast<int>(groupNodes_.size()); ++id)
    if (!groupNodes_[static_cast<std::size_t>(id)].expanded) collapsed.insert(groupPath(id));
  beginResetModel();
  transformed_ = !sortKeys_.empty() || !groups_.empty() || isFiltered();
  groupedLayout_ = transformed_ && !groups_.empty();
  // The depth that data rows report through NodeLevelRole.
  layoutGroups_ = groupedLayout_ ? static_cast<int>(groups_.size()) : 0;
  std::vector<int>().swap(order_);
  std::vector<std::uint32_t>().swap(flat_);
  groupNodes_.clear();
  topGroups_.clear();
  leafGroups_.clear();
  if (transformed_) computeOrder();
  // Group ids are renumbered, so collapsed groups are matched again by their path.
  if (!collapsed.empty())
    for (int id = 0; id < static_cast<int>(groupNodes_.size()); ++id)
      if (collapsed.count(groupPath(id))) groupNodes_[static_cast<std::size_t>(id)].expanded = false;
  // Only a grouped layout uses flat_; a sorted or filtered one reads order_ directly.
  if (groupedLayout_)
    for (int id : topGroups_) flattenGroup(id, flat_);
  invalidateInverse();
  invalidateSummaries();
  ++generation_;
  endResetModel();
  emit footerChanged();
}

// A group's grouped columns and values from the top level down, as one text.
QString GridModel::groupPath(int id) const {
  // Walks from a group up through its parents and prepends "column=value" and a separator
  // character for each level, reading the value from the group's first row. NULL gets its own
  // marker so it differs from empty text. Example: column 2 value 10 above column 5 value CLERK
  // gives "2=10", separator, "5=CLERK", separator.
  const RowSource* src = rowSource();
  QString path;
  for (; id >= 0; id = groupNodes_[static_cast<std::size_t>(id)].parent) {
    const Group& g = groupNodes_[static_cast<std::size_t>(id)];
    // Empty when groups_ or order_ no longer cover the node, as when rebuild reads the old tree
    // after the groups changed.
    if (g.level >= static_cast<int>(groups_.size()) || g.first >= static_cast<int>(order_.size())) return {};
    const int column = groups_[static_cast<std::size_t>(g.level)];
    const int row = order_[static_cast<std::size_t>(g.first)];
    if (!src || row >= src->rowCount()) return {};
    const QVariant v = src->value(row, column);
    path.prepend(QString::number(column) +
                 (isNullVariant(v) ? QStringLiteral("=\x01") : QLatin1Char('=') + v.toString()) +
                 QChar(0x1F));
  }
  return path;
}

// Filters first, then one stable sort on the group keys followed by the sort keys, so rows inside
// a group follow the sort keys and fully equal rows keep source order; groups are then cut from
// the sorted positions.
void GridModel::computeOrder() {
  const RowSource* src = rowSource();
  const int n = result_->rowCount();
  if (!src) return;
  order_.reserve(static_cast<std::size_t>(n));
  for (int r = 0; r < n; ++r) {
    bool pass = true;
    // The column filters are joined by AND, and the custom filter is asked only about rows they
    // pass.
    for (const auto& [c, f] : filters_)
      if (!f.accepts(src->value(r, c), columns_[c].fieldType)) {
        pass = false;
        break;
      }
    if (pass && customFilter_ && !customFilter_(*src, r)) pass = false;
    if (pass) order_.push_back(r);
  }
  // Keys cover all n source rows, not just the ones that passed, because compare indexes by source
  // row.
  std::vector<KeyColumn> keys;
  for (int c : groups_)
    keys.push_back(
        KeyColumn::read(*src, c, columns_[c].fieldType, columns_[c].sortState == SortState::Descending, n));
  for (int c : sortKeys_)
    keys.push_back(
        KeyColumn::read(*src, c, columns_[c].fieldType, columns_[c].sortState == SortState::Descending, n));
  if (!keys.empty())
    std::stable_sort(order_.begin(), order_.end(), [&keys](int a, int b) {
      for (const KeyColumn& k : keys)
        if (const int c = k.compare(a, b)) return c < 0;
      return false;
    });
  if (!groups_.empty()) buildGroups(keys, 0, 0, static_cast<int>(order_.size()), -1);
}

// Splits the sorted range [first, end) into runs equal on this level's key and recurses into each
// run for the next level. keys[level] is this level's group column because group keys come first
// in keys. Example: positions 0 to 4 with values A,A,B,B,B give groups [0,2) and [2,5).
void GridModel::buildGroups(const std::vector<KeyColumn>& keys, int level, int first, int end, int parent) {
  if (level >= static_cast<int>(groups_.size())) return;
  const KeyColumn& key = keys[static_cast<std::size_t>(level)];
  int sibling = 0;
  for (int i = first; i < end;) {
    int j = i + 1;
    while (j < end && key.compare(order_[i], order_[j]) == 0) ++j;
    const int id = static_cast<int>(groupNodes_.size());
    Group g;
    g.level = level;
    g.parent = parent;
    g.index = sibling++;
    g.first = i;
    g.end = j;
    groupNodes_.push_back(g);
    if (parent < 0)
      topGroups_.push_back(id);
    else
      groupNodes_[parent].children.push_back(id);
    // Leaf groups are appended in position order, which the binary search in leafGroupOf needs.
    if (level == static_cast<int>(groups_.size()) - 1) leafGroups_.push_back(id);
    buildGroups(keys, level + 1, i, j, id);
    i = j;
  }
}

// Emits the header, then, if the group is expanded, its child groups or its data positions, then a
// footer when footers are shown and a group summary exists. A collapsed group contributes only its
// header.
void GridModel::flattenGroup(int id, std::vector<std::uint32_t>& out) const {
  const Group& g = groupNodes_[id];
  out.push_back(kHeader | static_cast<std::uint32_t>(id));
  if (!g.expanded) return;
  if (!g.children.empty()) {
    for (int child : g.children) flattenGroup(child, out);
  } else {
    // Data entries hold positions in order_, not source rows.
    for (int p = g.first; p < g.end; ++p) out.push_back(static_cast<std::uint32_t>(p));
  }
  if (showGroupFooters_ && !groupItems_.empty()) out.push_back(kFooter | static_cast<std::uint32_t>(id));
}

// Lays flat_ out again from the existing tree without recomputing the order, for changes to
// expansion or footers alone.
void GridModel::resetFlat() {
  beginResetModel();
  flat_.clear();
  for (int id : topGroups_) flattenGroup(id, flat_);
  invalidateInverse();
  ++generation_;
  endResetModel();
}

void GridModel::onSourceInserted(const QModelIndex&, int first, int last) {
  invalidateSummaries();
  const int count = last - first + 1;
  if (!transformed_) {
    // Closes the begin issued by the rowsAboutToBeInserted handler.
    endInsertRows();
    emit footerChanged();
    return;
  }
  // Rows fetched inside rebuild are placed by that rebuild.
  if (fetching_) return;
  if (groupedLayout_) {
    rebuild();
    return;
  }
  // Sorted or filtered: the new rows stand where the row they were inserted
  // before stands (at the end when appended); they are not re-sorted.
  int before = static_cast<int>(order_.size());
  for (std::size_t i = 0; i < order_.size(); ++i) {
    if (order_[i] == first) before = static_cast<int>(i);
  }
  // Existing entries at or after the insert point move down by the count.
  for (int& r : order_)
    if (r >= first) r += count;
  beginInsertRows({}, before, before + count - 1);
  std::vector<int> added(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) added[static_cast<std::size_t>(i)] = first + i;
  order_.insert(order_.begin() + before, added.begin(), added.end());
  invalidateInverse();
  endInsertRows();
  emit footerChanged();
}

void GridModel::onSourceRemoved(const QModelIndex&, int first, int last) {
  invalidateSummaries();
  const int count = last - first + 1;
  if (!transformed_) {
    endRemoveRows();
    emit footerChanged();
    return;
  }
  if (fetching_) return;
  if (groupedLayout_) {
    rebuild();
    return;
  }
  // Removed source rows are marked -1, and later ones shift down by the count.
  for (int& r : order_) {
    if (r > last)
      r -= count;
    else if (r >= first)
      r = -1;
  }
  invalidateInverse();
  // Marked positions are erased back to front, one begin/end pair each, so the positions not yet
  // visited stay valid.
  for (int i = static_cast<int>(order_.size()) - 1; i >= 0; --i) {
    if (order_[static_cast<std::size_t>(i)] >= 0) continue;
    beginRemoveRows({}, i, i);
    order_.erase(order_.begin() + i);
    endRemoveRows();
  }
  emit footerChanged();
}

void GridModel::onSourceChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight) {
  invalidateSummaries();
  // A posted row takes its place in the order, its group and the filter, as
  // the grid's figures do; not while it is edited, where the row would jump
  // from under the typing. Queued: the view is still moving its current row.
  const RowSource* src = rowSource();
  // relayoutQueued_ folds many change notices into one queued rebuild, which checks again that the
  // source is not being edited.
  if (transformed_ && src && !src->isEditing() && !relayoutQueued_) {
    relayoutQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          relayoutQueued_ = false;
          const RowSource* s = rowSource();
          if (transformed_ && s && !s->isEditing()) rebuild();
        },
        Qt::QueuedConnection);
  }
  const int rows = rowCount();
  if (rows > 0) {
    if (!transformed_) {
      emit dataChanged(index(topLeft.row(), topLeft.column()),
                       index(bottomRight.row(), bottomRight.column()));
    } else if (groupedLayout_ || bottomRight.row() - topLeft.row() > 64) {
      // Group footers may change with any row.
      emit dataChanged(index(0, 0), index(rows - 1, columnCount() - 1));
    } else {
      // Small sorted or filtered ranges are mapped row by row, skipping rows the filter hides
      // (-1).
      for (int r = topLeft.row(); r <= bottomRight.row(); ++r) {
        const int row = rowOfSourceRow(r);
        if (row >= 0) emit dataChanged(index(row, topLeft.column()), index(row, bottomRight.column()));
      }
    }
  }
  emit footerChanged();
}

// ---------------------------------------------------------------- sorting

void GridModel::setSortState(int c, SortState state, bool keepOthers) {
  // Without keepOthers every other sort key is cleared first.
  if (c < 0 || c >= gridColumnCount()) return;
  if (!keepOthers) {
    for (int other : sortKeys_)
      if (other != c) columns_[other].sortState = SortState::None;
    sortKeys_.clear();
  }
  // Taking c out before adding it back moves it to the end, making it the least significant key.
  sortKeys_.erase(std::remove(sortKeys_.begin(), sortKeys_.end(), c), sortKeys_.end());
  GridColumn& col = columns_[c];
  if (col.groupIndex >= 0) {
    // A grouped column stays out of sortKeys_ because its group key already sorts it.
    col.sortState = state == SortState::None ? SortState::Ascending : state;  // groups stay sorted
  } else {
    col.sortState = state;
    if (state != SortState::None) sortKeys_.push_back(c);
  }
  emit headerDataChanged(Qt::Horizontal, 0, gridColumnCount() - 1);
  emit sortingChanged();
  rebuild();
}

// Changes only the header mark; sortKeys_ and the order are untouched.
void GridModel::setSortMark(int c, SortState state) {
  if (c < 0 || c >= gridColumnCount()) return;
  columns_[c].sortState = state;
  emit headerDataChanged(Qt::Horizontal, c, c);
}

void GridModel::clearSorting() {
  // Group columns keep their sortState because they are not in sortKeys_.
  for (int c : sortKeys_) columns_[c].sortState = SortState::None;
  sortKeys_.clear();
  // std::max keeps the header range valid when there are no columns.
  emit headerDataChanged(Qt::Horizontal, 0, std::max(0, gridColumnCount() - 1));
  emit sortingChanged();
  rebuild();
}

// ---------------------------------------------------------------- filtering

void GridModel::setColumnFilter(int c, const ColumnFilter& filter) {
  if (c < 0 || c >= gridColumnCount()) return;
  if (filter.isEmpty())
    filters_.erase(c);
  else
    filters_[c] = filter;
  emit filterChanged();
  rebuild();
}

ColumnFilter GridModel::columnFilter(int c) const {
  const auto it = filters_.find(c);
  return it == filters_.end() ? ColumnFilter{} : it->second;
}

void GridModel::setCustomFilter(std::function<bool(const RowSource&, int)> accept,
                                const QString& description) {
  customFilter_ = std::move(accept);
  // A null function clears the custom filter and its description.
  customFilterText_ = customFilter_ ? description : QString();
  emit filterChanged();
  rebuild();
}

void GridModel::clearFilter() {
  if (!isFiltered()) return;
  filters_.clear();
  customFilter_ = nullptr;
  customFilterText_.clear();
  emit filterChanged();
  rebuild();
}

bool GridModel::isFiltered() const { return !filters_.empty() || static_cast<bool>(customFilter_); }

QString GridModel::filterText() const {
  QStringList parts;
  for (const auto& [c, f] : filters_) {
    const QString t = f.text(columns_[c].caption, columns_[c].fieldType);
    // A filter with several conditions is parenthesised so its own and/or reads correctly inside
    // the outer "and"; the custom filter's description comes last.
    parts << (f.conditions.size() > 1 ? QLatin1Char('(') + t + QLatin1Char(')') : t);
  }
  if (customFilter_) parts << customFilterText_;
  return parts.join(QStringLiteral(" and "));
}

// Fetches and scans every source row, ignoring the current filters, sorts with compareValues and
// keeps the first of each run of equal values, up to limit. NULL, when present, comes last and
// only if room remains; a limit of 0 or less gives an empty list.
QVariantList GridModel::distinctValues(int c, int limit) {
  QVariantList out;
  const RowSource* src = rowSource();
  if (!src || c < 0 || c >= gridColumnCount()) return out;
  fetchAll();
  const FieldType type = columns_[c].fieldType;
  std::vector<QVariant> values;
  bool hasNull = false;
  for (int r = 0, n = result_->rowCount(); r < n; ++r) {
    QVariant v = src->value(r, c);
    if (isNullVariant(v))
      hasNull = true;
    else
      values.push_back(std::move(v));
  }
  std::sort(values.begin(), values.end(),
            [type](const QVariant& a, const QVariant& b) { return compareValues(a, b, type) < 0; });
  for (std::size_t i = 0; i < values.size() && out.size() < limit; ++i)
    if (i == 0 || compareValues(values[i - 1], values[i], type) != 0) out.push_back(values[i]);
  if (hasNull && out.size() < limit) out.push_back(QVariant());
  return out;
}

// ---------------------------------------------------------------- grouping

bool GridModel::canGroupBy(int c) const {
  // A column that is already grouped is rejected here; groupBy moves such a column itself.
  if (c < 0 || c >= gridColumnCount()) return false;
  const GridColumn& col = columns_[c];
  return !col.disableGrouping && col.kind != ColumnKind::Blob && !isLargeObjectType(col.fieldType) &&
         col.groupIndex < 0;
}

void GridModel::groupBy(int c, int level) {
  if (c < 0 || c >= gridColumnCount()) return;
  const bool already = columns_[c].groupIndex >= 0;
  if (!already && !canGroupBy(c)) return;
  groups_.erase(std::remove(groups_.begin(), groups_.end(), c), groups_.end());
  // An out-of-range level appends the column as the innermost group.
  if (level < 0 || level > static_cast<int>(groups_.size())) level = static_cast<int>(groups_.size());
  groups_.insert(groups_.begin() + level, c);
  // A grouped column leaves the sort keys because its group key already sorts it.
  sortKeys_.erase(std::remove(sortKeys_.begin(), sortKeys_.end(), c), sortKeys_.end());
  for (std::size_t i = 0; i < groups_.size(); ++i) columns_[groups_[i]].groupIndex = static_cast<int>(i);
  if (columns_[c].sortState == SortState::None) columns_[c].sortState = SortState::Ascending;
  emit headerDataChanged(Qt::Horizontal, 0, gridColumnCount() - 1);
  emit groupingChanged();
  rebuild();
}

void GridModel::ungroup(int c) {
  if (c < 0 || c >= gridColumnCount() || columns_[c].groupIndex < 0) return;
  groups_.erase(std::remove(groups_.begin(), groups_.end(), c), groups_.end());
  columns_[c].groupIndex = -1;
  // The sort mark is cleared too; the column does not go back among the sort keys.
  columns_[c].sortState = SortState::None;
  for (std::size_t i = 0; i < groups_.size(); ++i) columns_[groups_[i]].groupIndex = static_cast<int>(i);
  emit headerDataChanged(Qt::Horizontal, 0, gridColumnCount() - 1);
  emit groupingChanged();
  rebuild();
}

void GridModel::clearGrouping() {
  if (groups_.empty()) return;
  for (int c : groups_) {
    columns_[c].groupIndex = -1;
    columns_[c].sortState = SortState::None;
  }
  groups_.clear();
  emit headerDataChanged(Qt::Horizontal, 0, gridColumnCount() - 1);
  emit groupingChanged();
  rebuild();
}

bool GridModel::isExpanded(int groupId) const {
  return groupId >= 0 && groupId < static_cast<int>(groupNodes_.size()) && groupNodes_[groupId].expanded;
}

// Edits flat_ in place with insert or remove notices instead of a full reset.
void GridModel::setExpanded(int groupId, bool expanded) {
  if (!groupedLayout_ || groupId < 0 || groupId >= static_cast<int>(groupNodes_.size())) return;
  Group& g = groupNodes_[groupId];
  if (g.expanded == expanded) return;
  const auto it = std::find(flat_.begin(), flat_.end(), kHeader | static_cast<std::uint32_t>(groupId));
  // Only the flag changes; the content appears when the parent expands.
  if (it == flat_.end()) {  // inside a collapsed parent
    g.expanded = expanded;
    return;
  }
  const int header = static_cast<int>(it - flat_.begin());
  std::vector<std::uint32_t> content;
  if (expanded) {
    g.expanded = true;
    // flattenGroup yields the header followed by the content; the header is already in flat_, so
    // only the entries after it are inserted.
    flattenGroup(groupId, content);
    if (content.size() <= 1) return;
    beginInsertRows({}, header + 1, header + static_cast<int>(content.size()) - 1);
    flat_.insert(flat_.begin() + header + 1, content.begin() + 1, content.end());
    invalidateInverse();
    endInsertRows();
  } else {
    // Flattened while still expanded, so the content length is exactly the span to remove.
    flattenGroup(groupId, content);
    g.expanded = false;
    if (content.size() <= 1) return;
    beginRemoveRows({}, header + 1, header + static_cast<int>(content.size()) - 1);
    flat_.erase(flat_.begin() + header + 1, flat_.begin() + header + static_cast<int>(content.size()));
    invalidateInverse();
    endRemoveRows();
  }
}

void GridModel::expandAll(bool expanded) {
  for (Group& g : groupNodes_) g.expanded = expanded;
  if (groupedLayout_) resetFlat();
}

void GridModel::setShowGroupFooters(bool show) {
  if (showGroupFooters_ == show) return;
  showGroupFooters_ = show;
  if (groupedLayout_) resetFlat();
}

// ---------------------------------------------------------------- summaries

void GridModel::invalidateSummaries() {
  // Sized to the current column count so footerSummary can index it.
  footerCache_.assign(columns_.size(), std::nullopt);
  groupCache_.clear();
}

int GridModel::summaryField(int c, const QString& fieldName) const {
  // -1 when no column has the named field.
  if (fieldName.isEmpty()) return c;
  return columnByField(fieldName);
}

int GridModel::positionCount() const {
  // Positions are entries of order_ when transformed, and source rows otherwise.
  return transformed_ ? static_cast<int>(order_.size()) : (result_ ? result_->rowCount() : 0);
}

int GridModel::shownRowCount() const { return positionCount(); }

int GridModel::positionOfSourceRow(int sourceRow) const {
  if (sourceRow < 0 || sourceRow >= (result_ ? result_->rowCount() : 0)) return -1;
  if (!transformed_) return sourceRow;
  const auto it = std::find(order_.begin(), order_.end(), sourceRow);
  return it == order_.end() ? -1 : static_cast<int>(it - order_.begin());
}

// Count counts the non-NULL values over positions [first, end); every other kind goes through a
// SummaryAccumulator of the field's type.
QVariant GridModel::summaryOver(SummaryKind kind, int fieldColumn, int first, int end) const {
  const RowSource* src = rowSource();
  if (kind == cstNone || !src || fieldColumn < 0 || fieldColumn >= gridColumnCount()) return {};
  if (kind == cstCount) {
    qint64 n = 0;
    for (int p = first; p < end; ++p)
      if (!src->isNull(positionToSource(p), fieldColumn)) ++n;
    return QVariant::fromValue(n);
  }
  SummaryAccumulator acc(columns_[fieldColumn].fieldType);
  for (int p = first; p < end; ++p) acc.add(src->value(positionToSource(p), fieldColumn));
  return acc.result(kind);
}

void GridModel::setFooterSummary(int c, SummaryKind kind, const QString& fieldName) {
  if (c < 0 || c >= gridColumnCount()) return;
  columns_[c].summaryFooterType = kind;
  // An empty field name stores the column's own field; a footer summary needs every row, hence
  // fetchAll.
  columns_[c].summaryFooterField = fieldName.isEmpty() ? columns_[c].fieldName : fieldName;
  if (kind != cstNone) fetchAll();
  invalidateSummaries();
  emit footerChanged();
}

QVariant GridModel::footerSummary(int c) const {
  if (c < 0 || c >= gridColumnCount()) return {};
  if (footerCache_.size() != columns_.size()) footerCache_.assign(columns_.size(), std::nullopt);
  auto& cached = footerCache_[static_cast<std::size_t>(c)];
  // Computed on first request over all shown positions and cached until invalidateSummaries; the
  // cache is resized if the column count changed.
  if (!cached) {
    const GridColumn& col = columns_[c];
    cached = summaryOver(col.summaryFooterType, summaryField(c, col.summaryFooterField), 0, positionCount());
  }
  return *cached;
}

QString GridModel::footerText(int c) const {
  if (c < 0 || c >= gridColumnCount() || columns_[c].summaryFooterType == cstNone) return {};
  const GridColumn& col = columns_[c];
  const int fc = summaryField(c, col.summaryFooterField);
  if (fc < 0) return {};
  // Formatted with the summed field's type, which can differ from the column's own.
  return summaryText(col.summaryFooterType, footerSummary(c), columns_[fc].fieldType);
}

int GridModel::findGroupSummaryItem(int c) const {
  for (std::size_t i = 0; i < groupItems_.size(); ++i)
    if (groupItems_[i].column == c) return static_cast<int>(i);
  return -1;
}

void GridModel::setGroupSummary(int c, SummaryKind kind) {
  if (c < 0 || c >= gridColumnCount()) return;
  const int i = findGroupSummaryItem(c);
  // One item per column: an existing one changes kind, otherwise a new item sums the column's own
  // field.
  if (i >= 0)
    groupItems_[static_cast<std::size_t>(i)].kind = kind;
  else
    groupItems_.push_back({c, kind, columns_[c].fieldName});
  summariesChanged();
}

void GridModel::summariesChanged() {
  invalidateSummaries();
  // Footer rows enter or leave flat_ as the item list fills or empties, hence resetFlat.
  if (groupedLayout_) resetFlat();
  emit footerChanged();
}

QVariant GridModel::groupSummary(int groupId, int itemIndex) const {
  if (groupId < 0 || groupId >= static_cast<int>(groupNodes_.size()) || itemIndex < 0 ||
      itemIndex >= static_cast<int>(groupItems_.size()))
    return {};
  // Cached with the group id in the high 32 bits and the item index in the low 32.
  const std::uint64_t key =
      (static_cast<std::uint64_t>(groupId) << 32) | static_cast<std::uint32_t>(itemIndex);
  const auto it = groupCache_.find(key);
  if (it != groupCache_.end()) return it->second;
  const GroupSummaryItem& item = groupItems_[static_cast<std::size_t>(itemIndex)];
  const Group& g = groupNodes_[groupId];
  const QVariant v = summaryOver(item.kind, summaryField(item.column, item.fieldName), g.first, g.end);
  groupCache_.emplace(key, v);
  return v;
}

bool GridModel::hasGroupFooterCell(int groupId, int c) const {
  (void)groupId;
  return findGroupSummaryItem(c) >= 0;
}

QString GridModel::groupFooterText(int groupId, int c) const {
  QStringList parts;
  for (std::size_t i = 0; i < groupItems_.size(); ++i) {
    const GroupSummaryItem& item = groupItems_[i];
    if (item.column != c || item.kind == cstNone) continue;
    const int fc = summaryField(item.column, item.fieldName);
    if (fc < 0) continue;
    // Items with kind None are skipped, and several items on one column are joined by commas.
    parts << summaryText(item.kind, groupSummary(groupId, static_cast<int>(i)), columns_[fc].fieldType);
  }
  return parts.join(QStringLiteral(", "));
}

// ---------------------------------------------------------------- rows and nodes

RowKind GridModel::rowKind(int row) const {
  // Every row outside a grouped layout is a data row.
  if (!groupedLayout_ || row < 0 || row >= static_cast<int>(flat_.size())) return RowKind::Data;
  return static_cast<RowKind>(entry(row) >> kKindShift);
}

int GridModel::sourceRow(int row) const {
  if (row < 0 || row >= rowCount()) return -1;
  if (groupedLayout_) {
    const std::uint32_t e = entry(row);
    // Header and footer rows have no source row; a data entry holds a position that order_ turns
    // into a source row.
    if (e >> kKindShift) return -1;
    return order_[e & kIndexMask];
  }
  return transformed_ ? order_[static_cast<std::size_t>(row)] : row;
}

int GridModel::groupOfRow(int row) const {
  if (!groupedLayout_ || row < 0 || row >= static_cast<int>(flat_.size())) return -1;
  const std::uint32_t e = entry(row);
  return (e >> kKindShift) ? static_cast<int>(e & kIndexMask) : -1;
}

// Group nodes carry a group id, footer rows included; data nodes carry a position in order_, not a
// view row or source row.
GridNode GridModel::nodeOfRow(int row) const {
  if (row < 0 || row >= rowCount()) return {};
  if (groupedLayout_) {
    const std::uint32_t e = entry(row);
    if (e >> kKindShift) return {GridNode::Group, static_cast<int>(e & kIndexMask)};
    return {GridNode::Data, static_cast<int>(e & kIndexMask)};
  }
  return {GridNode::Data, row};
}

int GridModel::rowOfNode(const GridNode& node) const {
  if (node.kind == GridNode::Group) {
    // A group's row is its header entry, -1 when the group sits inside a collapsed parent.
    const auto it = std::find(flat_.begin(), flat_.end(), kHeader | static_cast<std::uint32_t>(node.id));
    return it == flat_.end() ? -1 : static_cast<int>(it - flat_.begin());
  }
  if (node.kind == GridNode::Data) {
    if (node.id < 0 || node.id >= positionCount()) return -1;
    if (!groupedLayout_) return node.id;
    return rowOfSourceRow(order_[static_cast<std::size_t>(node.id)]);
  }
  return -1;
}

int GridModel::rowOfSourceRow(int sourceRow) const {
  if (!result_ || sourceRow < 0 || sourceRow >= result_->rowCount()) return -1;
  if (!transformed_) return sourceRow;
  // Rebuilt on demand after a layout change by walking every view row once; rows that are not
  // shown stay -1.
  if (!inverseValid_) {
    inverse_.assign(static_cast<std::size_t>(result_->rowCount()), -1);
    const int rows = rowCount();
    for (int r = 0; r < rows; ++r) {
      const int s = this->sourceRow(r);
      if (s >= 0 && s < static_cast<int>(inverse_.size())) inverse_[static_cast<std::size_t>(s)] = r;
    }
    inverseValid_ = true;
  }
  return sourceRow < static_cast<int>(inverse_.size()) ? inverse_[static_cast<std::size_t>(sourceRow)] : -1;
}

int GridModel::topLevelCount() const {
  return groupedLayout_ ? static_cast<int>(topGroups_.size()) : positionCount();
}

GridNode GridModel::topLevelNode(int i) const {
  if (i < 0 || i >= topLevelCount()) return {};
  if (groupedLayout_) return {GridNode::Group, topGroups_[static_cast<std::size_t>(i)]};
  return {GridNode::Data, i};
}

// Binary search over the leaf groups ordered by first position, giving the last leaf that starts
// at or before pos. Example: leaves starting at 0, 3 and 7 place position 5 in the second.
int GridModel::leafGroupOf(int pos) const {
  const auto it = std::upper_bound(leafGroups_.begin(), leafGroups_.end(), pos,
                                   [this](int p, int id) { return p < groupNodes_[id].first; });
  if (it == leafGroups_.begin()) return -1;
  return *(it - 1);
}

GridNode GridModel::parentOf(const GridNode& node) const {
  if (node.kind == GridNode::Group) {
    const int p = groupNodes_[node.id].parent;
    return p < 0 ? GridNode{} : GridNode{GridNode::Group, p};
  }
  if (node.kind == GridNode::Data && groupedLayout_) {
    const int g = leafGroupOf(node.id);
    return g < 0 ? GridNode{} : GridNode{GridNode::Group, g};
  }
  return {};
}

int GridModel::levelOf(const GridNode& node) const {
  if (node.kind == GridNode::Group) return groupNodes_[node.id].level;
  // Data nodes sit one level below the innermost group, at the number of group levels.
  return layoutGroups_;
}

int GridModel::childCount(const GridNode& node) const {
  if (node.kind != GridNode::Group) return 0;
  const Group& g = groupNodes_[node.id];
  // A leaf group's children are its data positions.
  return g.children.empty() ? g.end - g.first : static_cast<int>(g.children.size());
}

GridNode GridModel::childOf(const GridNode& node, int i) const {
  if (i < 0 || i >= childCount(node)) return {};
  const Group& g = groupNodes_[node.id];
  if (!g.children.empty()) return {GridNode::Group, g.children[static_cast<std::size_t>(i)]};
  return {GridNode::Data, g.first + i};
}

int GridModel::indexOf(const GridNode& node) const {
  if (node.kind == GridNode::Group) return groupNodes_[node.id].index;
  if (node.kind == GridNode::Data) {
    if (!groupedLayout_) return node.id;
    const int g = leafGroupOf(node.id);
    // A data node's index is its offset inside its leaf group.
    return g < 0 ? node.id : node.id - groupNodes_[g].first;
  }
  return -1;
}

int GridModel::dataNodeSourceRow(const GridNode& node) const {
  if (node.kind != GridNode::Data || node.id < 0 || node.id >= positionCount()) return -1;
  return positionToSource(node.id);
}

QVariant GridModel::nodeValue(const GridNode& node, int c) const {
  const RowSource* src = rowSource();
  if (!src || c < 0 || c >= gridColumnCount()) return {};
  // A group's value is read from its first row, which for its own column is the shared key.
  if (node.kind == GridNode::Group) return src->value(positionToSource(groupNodes_[node.id].first), c);
  const int r = dataNodeSourceRow(node);
  return r < 0 ? QVariant() : src->value(r, c);
}

QString GridModel::nodeDisplayText(const GridNode& node, int c) const {
  const RowSource* src = rowSource();
  if (!src || c < 0 || c >= gridColumnCount()) return {};
  if (node.kind == GridNode::Group) return src->displayText(positionToSource(groupNodes_[node.id].first), c);
  const int r = dataNodeSourceRow(node);
  return r < 0 ? QString() : src->displayText(r, c);
}

// Visits every node in tree order, collapsed groups included, unlike flat_.
void GridModel::forEachNode(const std::function<void(const GridNode&)>& visit) const {
  if (!groupedLayout_) {
    for (int p = 0, n = positionCount(); p < n; ++p) visit({GridNode::Data, p});
    return;
  }
  std::function<void(int)> walk = [&](int id) {
    visit({GridNode::Group, id});
    const Group& g = groupNodes_[id];
    if (!g.children.empty())
      for (int child : g.children) walk(child);
    else
      for (int p = g.first; p < g.end; ++p) visit({GridNode::Data, p});
  };
  for (int id : topGroups_) walk(id);
}

// Collects the groups whose footers follow this data node by walking up while the node is its
// parent's last child, innermost first. Example: the last row of the last inner group in an outer
// group yields the inner group's id, then the outer's.
std::vector<int> GridModel::groupFootersBelow(const GridNode& node) const {
  std::vector<int> out;
  if (!showGroupFooters_ || groupItems_.empty() || node.kind != GridNode::Data || !groupedLayout_) return out;
  GridNode n = node;
  for (GridNode p = parentOf(n); p.isValid(); p = parentOf(n)) {
    if (indexOf(n) != childCount(p) - 1) break;
    out.push_back(p.id);
    n = p;
  }
  return out;
}

// ---------------------------------------------------------------- QAbstractItemModel

QModelIndex GridModel::index(int row, int column, const QModelIndex& parent) const {
  if (parent.isValid() || row < 0 || column < 0 || row >= rowCount() || column >= columnCount()) return {};
  return createIndex(row, column);
}

// The model is flat; no index has a parent.
QModelIndex GridModel::parent(const QModelIndex&) const { return {}; }

int GridModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid() || !result_) return 0;
  if (groupedLayout_) return static_cast<int>(flat_.size());
  if (transformed_) return static_cast<int>(order_.size());
  return result_->rowCount();
}

int GridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : gridColumnCount();
}

QModelIndex GridModel::mapToSource(const QModelIndex& proxyIndex) const {
  if (!result_ || !proxyIndex.isValid()) return {};
  const int s = sourceRow(proxyIndex.row());
  return s < 0 ? QModelIndex() : result_->index(s, proxyIndex.column());
}

QModelIndex GridModel::mapFromSource(const QModelIndex& sourceIndex) const {
  if (!sourceIndex.isValid()) return {};
  // -1, and so an invalid index, for rows that are filtered out or inside a collapsed group.
  const int row = rowOfSourceRow(sourceIndex.row());
  return row < 0 ? QModelIndex() : index(row, sourceIndex.column());
}

QVariant GridModel::data(const QModelIndex& idx, int role) const {
  if (!idx.isValid() || !result_) return {};
  const int row = idx.row(), c = idx.column();
  const RowKind kind = rowKind(row);
  if (role == RowKindRole) return static_cast<int>(kind);
  if (kind == RowKind::Data) {
    if (role == NodeLevelRole) return layoutGroups_;
    // Alignment comes from the column settings, not the source.
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(toQtAlignment(columns_[c].alignment));
    const int s = sourceRow(row);
    if (s < 0) return {};
    return result_->data(result_->index(s, c), role);
  }
  const int gid = groupOfRow(row);
  const Group& g = groupNodes_[gid];
  if (role == NodeLevelRole) return g.level;
  if (role == GroupExpandedRole) return g.expanded;
  if (kind == RowKind::GroupHeader) {
    if (role == Qt::DisplayRole && c == 0) {
      const int gc = groups_.size() > static_cast<std::size_t>(g.level) ? groups_[g.level] : -1;
      if (gc < 0) return {};
      // The header shows "caption : value", with the value read from the group's first row.
      return columns_[gc].caption + QStringLiteral(" : ") + nodeDisplayText({GridNode::Group, gid}, gc);
    }
    if (role == RawValueRole && g.level < static_cast<int>(groups_.size()))
      return nodeValue({GridNode::Group, gid}, groups_[g.level]);
    return {};
  }
  // Group footer.
  if (role == Qt::DisplayRole) return groupFooterText(gid, c);
  // Footer cells take the column's alignment.
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(toQtAlignment(columns_[c].alignment));
  return {};
}

// Header and footer rows map to no source index, so an edit there returns false.
bool GridModel::setData(const QModelIndex& idx, const QVariant& value, int role) {
  const QModelIndex s = mapToSource(idx);
  return s.isValid() && result_->setData(s, value, role);
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal) {
    if (section < 0 || section >= gridColumnCount()) return {};
    if (role == Qt::DisplayRole) return columns_[section].caption;
    if (role == Qt::TextAlignmentRole)
      return QVariant::fromValue(toQtAlignment(columns_[section].headerAlignment));
    return {};
  }
  return {};
}

Qt::ItemFlags GridModel::flags(const QModelIndex& idx) const {
  if (!idx.isValid()) return Qt::NoItemFlags;
  // Header and footer rows are enabled and selectable but not editable.
  if (rowKind(idx.row()) != RowKind::Data) return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  const QModelIndex s = mapToSource(idx);
  if (!s.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = result_->flags(s);
  // Blob columns are never editable in place.
  if (columns_[idx.column()].kind == ColumnKind::Blob) f &= ~Qt::ItemIsEditable;
  return f;
}

bool GridModel::canFetchMore(const QModelIndex& parent) const {
  // Fetching on demand applies only in pass-through; a transformed layout has already fetched
  // every row.
  return !transformed_ && result_ && result_->canFetchMore(parent);
}

void GridModel::fetchMore(const QModelIndex& parent) {
  if (!transformed_ && result_) result_->fetchMore(parent);
}

}  // namespace qm::grid
