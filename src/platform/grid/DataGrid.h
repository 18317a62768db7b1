// The result grid widget: a table view over GridModel with a group panel
// above it, a summary footer below it, a column chooser, header sorting and
// filter drop-downs, memo, date, mask and large-object columns, incremental
// search and a saved layout. Every result set of the program shows in one.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

#include "platform/grid/GridModel.h"

class QLabel;
class QToolButton;

namespace qm::grid {

class ColumnChooser;
class FilterBar;
class FooterBar;
class GridDelegate;
class GridHeader;
class GridView;
class GroupPanel;

// What lies under a point of the grid.
struct GridHit {
  enum Area { Nowhere, Header, Cell, GroupRow, GroupFooter, Footer, GroupPanel, Indicator };
  Area area = Nowhere;
  int column = -1;   // logical column, -1 when none
  int row = -1;      // display row (cells, group rows, group footers)
  int groupId = -1;  // group rows and group footers
};

// The grid's look as the export writers read it; an invalid colour means
// none. Defaults come from the palette and font of the widget.
struct GridAppearance {
  QFont font, headerFont, bandFont;
  QColor fontColor, headerFontColor, bandFontColor;  // the text colours of the three fonts
  QColor color, headerColor, bandColor, groupNodeColor, groupNodeTextColor;
  QColor rowFooterColor, rowFooterTextColor, gridLineColor;
  bool showBands = false;
  bool showHeader = true;
  bool showGrid = true;
  bool ctl3D = true;
  bool borderSingle = true;
};

class DataGrid : public QWidget {
  Q_OBJECT

public:
  explicit DataGrid(QWidget* parent = nullptr);
  ~DataGrid() override;

  // The rows shown; not owned. Null shows nothing.
  void setSource(RowSource* source);
  RowSource* source() const;
  GridModel* gridModel() const { return model_; }
  ResultModel* resultModel() const { return result_; }
  GridView* view() const { return view_; }
  QWidget* footerBar() const;
  QWidget* groupPanel() const;
  QWidget* columnChooser() const;

  // Update bracket: column, sort, group and filter changes inside it take
  // effect once, at the end.
  void beginUpdate();
  void endUpdate();

  // ---- columns (logical indexes: one per field)
  int columnCount() const;
  const GridColumn& column(int c) const;
  void setColumn(int c, const GridColumn& column);
  int columnByField(const QString& fieldName) const;
  // Fresh default columns for the source's fields, each best-fitted; drops
  // sorting, grouping, filters and summaries.
  void setupDefaultColumns();
  bool isColumnVisible(int c) const;
  void setColumnVisible(int c, bool visible);
  int visibleColumnCount() const;
  std::vector<int> visibleColumns() const;  // in display order
  int columnWidth(int c) const;
  void setColumnWidth(int c, int width);
  int columnPosition(int c) const;  // display position among all columns
  void moveColumn(int c, int position);
  ColumnAlignment columnAlignment(int c) const;
  void setColumnAlignment(int c, ColumnAlignment alignment);
  // Best fit measures the cells, the header and the footer's total.
  void bestFit(int c);
  void bestFitAll();
  // Widens a column whose footer total is cut; never narrows one.
  void widenToFooter(int c);

  // ---- sorting, grouping, filtering (each works on all rows)
  void sortBy(int c, SortState state, bool keepOthers = false);
  // A click on a column's header calls `handler` instead of sorting the
  // rows; null brings the grid's own sorting back.
  using HeaderClickHandler = std::function<void(int column)>;
  void setHeaderClickHandler(HeaderClickHandler handler) { headerClickHandler_ = std::move(handler); }
  // The arrow of a column's header without reordering the rows.
  void setSortMark(int c, SortState state);
  bool isGrouped() const;
  // An icon before a column's caption (kept while the same fields reopen).
  void setHeaderIcon(int c, const QIcon& icon);
  void clearSorting();
  bool canGroupBy(int c) const;
  void groupBy(int c, int level = -1);
  void ungroup(int c);
  void clearGrouping();
  void setColumnFilter(int c, const ColumnFilter& filter);
  void clearFilter();
  bool isFiltered() const;

  // ---- panels and options
  bool showGroupPanel() const { return showGroupPanel_; }
  void setShowGroupPanel(bool show);
  bool showFooter() const { return showFooter_; }
  void setShowFooter(bool show);
  bool showGroupFooters() const;
  void setShowGroupFooters(bool show);
  QString keyField() const { return keyField_; }
  void setKeyField(const QString& field) { keyField_ = field; }
  bool autoSearch() const { return autoSearch_; }
  void setAutoSearch(bool on);
  bool rowAutoHeight() const { return rowAutoHeight_; }
  void setRowAutoHeight(bool on);
  bool editingAllowed() const { return editing_; }
  void setEditingAllowed(bool on);
  QString searchText() const;
  // Colours the background of data cells; an invalid colour keeps the
  // grid's. Null removes it.
  using CellColorFunction = std::function<QColor(int sourceRow, int column)>;
  void setCellBackground(CellColorFunction color);
  const CellColorFunction& cellBackground() const { return cellBackground_; }
  const GridAppearance& appearance() const { return appearance_; }
  void setAppearance(const GridAppearance& appearance);

  // ---- column chooser
  void showColumnChooser();
  void hideColumnChooser();
  bool isColumnChooserVisible() const;

  // ---- hit test, in the grid's own coordinates
  GridHit hitTest(const QPoint& pos) const;

  // ---- records
  int currentRow() const;        // display row, -1 when none
  int currentSourceRow() const;  // -1 on a group row or when none
  void setCurrentSourceRow(int sourceRow);
  int focusedColumn() const;
  std::vector<GridNode> selectedNodes() const;  // in selection order
  // The selected rows as tab-separated text, one line per row, visible
  // columns in display order (what Ctrl+C copies).
  QString selectedText() const;
  void copySelection() const;
  bool post();  // the row being edited; false when the source refused
  void cancelEdit();
  bool insertRecord();  // an empty row before the current one
  bool deleteRecord();  // the current row, after a confirmation

  // ---- layout: column order, widths, visibility, captions, alignment,
  // sort, groups, summaries and panel options, by field name.
  QByteArray saveLayout() const;
  // Bad data leaves the grid as it was and answers false with the reason.
  bool restoreLayout(const QByteArray& data, QString* error = nullptr);
  bool saveLayoutToFile(const QString& path, QString* error = nullptr) const;
  bool loadLayoutFromFile(const QString& path, QString* error = nullptr);
  // Under a key of the program's settings; a missing key changes nothing.
  void saveLayoutToSettings(const QString& key) const;
  bool restoreLayoutFromSettings(const QString& key, QString* error = nullptr);

signals:
  // A right button was released over the grid (header, cells, footers,
  // group panel); the frame decides which menu to show.
  void contextMenuRequested(const qm::grid::GridHit& hit, const QPoint& globalPos,
                            Qt::KeyboardModifiers modifiers);
  void columnChooserVisibilityChanged(bool visible);
  void currentSourceRowChanged(int sourceRow);
  void layoutChanged();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  friend class GridView;
  friend class GridHeader;
  friend class GroupPanel;
  friend class ColumnChooser;
  friend class FooterBar;

  void headerClicked(int section);
  void onAboutToReset();
  void onReset();
  void onColumnsReset(bool fresh);
  void refreshPanels();
  void scheduleRowHeights();
  void updateRowHeights();
  void showFilterMenu(int c, const QPoint& globalPos);
  void editCustomFilter(int c);
  int dataRowCount() const;
  int footerTextWidth(int c) const;

  ResultModel* result_ = nullptr;
  GridModel* model_ = nullptr;
  GridView* view_ = nullptr;
  GridHeader* header_ = nullptr;
  GridDelegate* delegate_ = nullptr;
  GroupPanel* groupPanel_ = nullptr;
  FooterBar* footer_ = nullptr;
  FilterBar* filterBar_ = nullptr;
  ColumnChooser* chooser_ = nullptr;
  QString keyField_;
  bool showGroupPanel_ = true;
  bool showFooter_ = true;
  bool autoSearch_ = false;
  bool rowAutoHeight_ = false;
  bool editing_ = true;
  bool heightsPending_ = false;
  int savedSourceRow_ = -1;
  int savedColumn_ = -1;
  QHash<int, int> hiddenWidths_;
  GridAppearance appearance_;
  CellColorFunction cellBackground_;
  HeaderClickHandler headerClickHandler_;  // widths of hidden columns, for showing and saving
};

}  // namespace qm::grid
