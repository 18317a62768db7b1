// A result grid on paper: the title and "Page n of m" in the header and
// footer bands, the column headers on every page, grid lines, group rows
// and group footers, the summary footer last, and the columns scaled to the
// page's width. Every row is fetched first and printed, whatever is
// collapsed on screen.
#pragma once

#include <QString>
#include <vector>

class QPagedPaintDevice;
class QPainter;
class QRectF;

namespace qm::grid {

class DataGrid;

class GridPrinter {
public:
  explicit GridPrinter(DataGrid* grid) : grid_(grid) {}

  QString Title;

  // Lays the grid out on the device's pages and paints them; answers the
  // number of pages.
  int Print(QPagedPaintDevice& device);
  // The number of pages without painting.
  int PageCount(QPagedPaintDevice& device);
  // The printed columns' widths on the device, in its pixels, visible
  // columns in screen order.
  std::vector<double> ColumnWidths(QPagedPaintDevice& device);

  // Widths for columns that need `need` on a line `available` wide: all of
  // it shared in proportion when it is enough; otherwise the widest columns
  // give way first, down to a common width, so narrow ones stay whole.
  static std::vector<double> ShareWidth(const std::vector<double>& need, double available);

private:
  struct Line {
    enum Kind { Data, Group, GroupFooter, Footer } kind;
    int id;     // the node's id (data, group) or the group of a footer
    int level;  // indent in grouping levels
  };
  struct Metrics;

  void collectLines();
  Metrics measure(QPagedPaintDevice& device) const;
  void paintPage(QPainter& p, const Metrics& m, int page, int pages) const;
  void paintHeaderRow(QPainter& p, const Metrics& m, double y) const;
  void paintLine(QPainter& p, const Metrics& m, const Line& line, double y) const;

  DataGrid* grid_;
  std::vector<Line> lines_;
  std::vector<int> columns_;
};

}  // namespace qm::grid
