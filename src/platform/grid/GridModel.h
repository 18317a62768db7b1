// The grid's own proxy over a ResultModel: filter, multi-column sort and
// grouping flattened into one list of group rows, data rows and group-footer
// rows, plus the footer and group summaries.
//
// Memory: with nothing sorted, filtered or grouped it is a pass-through and
// keeps nothing per row. Otherwise it keeps one int per shown row (the source
// rows in display order), a small node per group, and, when grouped, one
// 32-bit entry per displayed line. Values are read from the source on demand.
// Sorting, filtering and grouping always work on all rows: the rest is
// fetched first.
#pragma once

#include <QAbstractProxyModel>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/grid/GridColumn.h"
#include "platform/grid/ResultModel.h"

namespace qm::grid {

enum class RowKind { Data = 0, GroupHeader = 1, GroupFooter = 2 };

// A node of the grid's tree: a group, or a data row (id = its position in
// display order over all shown rows, whatever is collapsed).
struct GridNode {
  enum Kind { None, Group, Data };
  Kind kind = None;
  int id = -1;
  bool isValid() const { return kind != None; }
  friend bool operator==(const GridNode&, const GridNode&) = default;
};

class GridModel : public QAbstractProxyModel {
  Q_OBJECT

public:
  explicit GridModel(QObject* parent = nullptr);

  void setSourceModel(QAbstractItemModel* model) override;  // a ResultModel
  ResultModel* resultModel() const { return result_; }
  RowSource* rowSource() const { return result_ ? result_->source() : nullptr; }

  // Columns: one per field of the source, rebuilt on a source reset (the
  // settings of a field of the same name are kept).
  int gridColumnCount() const { return static_cast<int>(columns_.size()); }
  const GridColumn& column(int c) const { return columns_.at(c); }
  // Changes a column's settings (not its sort or group state).
  void setColumn(int c, const GridColumn& column);
  int columnByName(const QString& name) const;
  int columnByField(const QString& fieldName) const;
  // Fresh default columns for the fields; drops sort, groups, filters and summaries.
  void resetColumns();

  // Update bracket: sorting, filtering and grouping inside it rebuild once at the end.
  void beginUpdate();
  void endUpdate();

  // Sorting. With keepOthers false every other column that is not grouped
  // loses its sort first. Sorting a grouped column changes its group order.
  void setSortState(int c, SortState state, bool keepOthers = false);
  // Only the arrow a header shows: the rows keep their order (an owner that
  // orders them elsewhere, e.g. on the server, shows its order so).
  void setSortMark(int c, SortState state);
  void clearSorting();
  std::vector<int> sortColumns() const { return sortKeys_; }

  // Filtering.
  void setColumnFilter(int c, const ColumnFilter& filter);  // an empty filter clears
  ColumnFilter columnFilter(int c) const;
  void setCustomFilter(std::function<bool(const RowSource&, int sourceRow)> accept,
                       const QString& description);
  void clearFilter();
  bool isFiltered() const;
  QString filterText() const;
  // The distinct values of a column over all rows, in sort order, NULL last.
  QVariantList distinctValues(int c, int limit = 1000);

  // Grouping.
  bool canGroupBy(int c) const;
  void groupBy(int c, int level = -1);  // -1: the last level
  void ungroup(int c);
  void clearGrouping();
  const std::vector<int>& groupColumns() const { return groups_; }
  int groupCount() const { return static_cast<int>(groups_.size()); }
  void setExpanded(int groupId, bool expanded);
  bool isExpanded(int groupId) const;
  void expandAll(bool expanded);
  bool showGroupFooters() const { return showGroupFooters_; }
  void setShowGroupFooters(bool show);

  // Summaries over all shown rows (footer) or a group's rows.
  void setFooterSummary(int c, SummaryKind kind, const QString& fieldName = {});
  QVariant footerSummary(int c) const;
  QString footerText(int c) const;  // empty for none
  std::vector<GroupSummaryItem>& groupSummaryItems() { return groupItems_; }
  const std::vector<GroupSummaryItem>& groupSummaryItems() const { return groupItems_; }
  int findGroupSummaryItem(int c) const;          // first item of the column, -1 when none
  void setGroupSummary(int c, SummaryKind kind);  // adds the item when missing
  void summariesChanged();                        // after changing items directly
  bool hasGroupFooterCell(int groupId, int c) const;
  QString groupFooterText(int groupId, int c) const;
  QVariant groupSummary(int groupId, int itemIndex) const;
  bool needsAllRows() const;  // a sort, filter, group or footer summary is set

  // Display rows.
  RowKind rowKind(int row) const;
  int sourceRow(int row) const;   // -1 for group and footer rows
  int groupOfRow(int row) const;  // the group of a header or footer row, -1 for data
  GridNode nodeOfRow(int row) const;
  int rowOfNode(const GridNode& node) const;  // -1 when collapsed away
  int rowOfSourceRow(int sourceRow) const;    // -1 when filtered or collapsed

  // The node tree, for the exporters: expansion does not matter here.
  int topLevelCount() const;
  GridNode topLevelNode(int i) const;
  GridNode parentOf(const GridNode& node) const;
  int levelOf(const GridNode& node) const;  // data rows: groupCount()
  int childCount(const GridNode& node) const;
  GridNode childOf(const GridNode& node, int i) const;
  int indexOf(const GridNode& node) const;  // among its siblings
  bool hasChildren(const GridNode& node) const { return childCount(node) > 0; }
  int dataNodeSourceRow(const GridNode& node) const;
  QVariant nodeValue(const GridNode& node, int c) const;
  QString nodeDisplayText(const GridNode& node, int c) const;
  // Depth first, every group followed by its rows and sub-groups.
  void forEachNode(const std::function<void(const GridNode&)>& visit) const;
  // The groups whose footers close below a node, innermost first (only for
  // the last data row of a group, and only when group footers are shown).
  std::vector<int> groupFootersBelow(const GridNode& node) const;
  int shownRowCount() const;  // data rows passing the filter
  // Where a source row stands among them (0-based), -1 when filtered out.
  int positionOfSourceRow(int sourceRow) const;

  // Bumped by every rebuild, so a menu opened before one can tell.
  quint64 generation() const { return generation_; }
  // Makes sure every row is fetched (the source's errors are reported).
  void fetchAll();

  // QAbstractItemModel
  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
  QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;

signals:
  // The columns were rebuilt: `fresh` when they are new (different fields,
  // or resetColumns), false when the same fields came back with their settings.
  void columnsReset(bool fresh);
  void sortingChanged();
  void groupingChanged();
  void filterChanged();
  void footerChanged();

private:
  struct Group {
    int level = 0;
    int parent = -1;
    int index = 0;  // among its siblings
    int first = 0;  // range of display positions
    int end = 0;
    std::vector<int> children;
    bool expanded = true;
  };
  struct KeyColumn;

  QString groupPath(int id) const;
  void onSourceReset();
  void onSourceInserted(const QModelIndex&, int first, int last);
  void onSourceRemoved(const QModelIndex&, int first, int last);
  void onSourceChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);
  void rebuild();
  void computeOrder();
  void buildGroups(const std::vector<KeyColumn>& keys, int level, int first, int end, int parent);
  void flattenGroup(int id, std::vector<std::uint32_t>& out) const;
  void invalidateSummaries();
  void invalidateInverse() { inverseValid_ = false; }
  bool transformed() const { return transformed_; }
  void resetFlat();
  std::uint32_t entry(int row) const { return flat_[static_cast<std::size_t>(row)]; }
  int positionCount() const;
  int positionToSource(int pos) const { return transformed_ ? order_[pos] : pos; }
  int leafGroupOf(int pos) const;
  QVariant summaryOver(SummaryKind kind, int fieldColumn, int first, int end) const;
  int summaryField(int c, const QString& fieldName) const;
  GridColumn defaultColumn(int field) const;
  QString uniqueName(const QString& fieldName, const std::vector<GridColumn>& taken) const;

  ResultModel* result_ = nullptr;
  std::vector<GridColumn> columns_;
  std::vector<int> sortKeys_;  // non-grouped sorted columns, in click order
  std::vector<int> groups_;    // grouped columns by level
  std::map<int, ColumnFilter> filters_;
  std::function<bool(const RowSource&, int)> customFilter_;
  QString customFilterText_;
  std::vector<GroupSummaryItem> groupItems_;
  bool showGroupFooters_ = true;

  bool transformed_ = false;
  bool groupedLayout_ = false;
  int layoutGroups_ = 0;
  std::vector<int> order_;         // source rows in display order
  std::vector<Group> groupNodes_;  // preorder
  std::vector<int> topGroups_;
  std::vector<int> leafGroups_;       // deepest level, in order
  std::vector<std::uint32_t> flat_;   // grouped: kind << 30 | position or group id
  mutable std::vector<int> inverse_;  // source row -> display row
  mutable bool inverseValid_ = false;
  mutable std::vector<std::optional<QVariant>> footerCache_;
  mutable std::unordered_map<std::uint64_t, QVariant> groupCache_;
  int updateDepth_ = 0;
  bool pending_ = false;
  bool relayoutQueued_ = false;  // a posted change waits to be sorted, filtered and grouped in
  bool fetching_ = false;        // a rebuild is fetching the rest
  quint64 generation_ = 0;
};

}  // namespace qm::grid
