/*
 * Prints the whole grid. collectLines flattens the model's node tree into one list of lines: group
 * rows, data rows, group footers after a group's last row, and the summary footer last. measure
 * turns the device's page, resolution and the grid's font into Metrics: row height, one indent per
 * grouping level, column widths and lines per page. Print then paints each page in turn: the title
 * band, the header row, that page's slice of lines, and the page-number band. Every public entry
 * calls collectLines before measure, because measure reads lines_ and columns_.
 */
#include "platform/grid/GridPrinter.h"

#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "platform/grid/DataGrid.h"

namespace qm::grid {

namespace {

// Both bands are converted with the vertical resolution in measure, so their size on paper does
// not depend on the printer's dpi.
constexpr double kBandMm = 6.35;  // the title and page-number bands
constexpr double kIndentMm = 4;   // a grouping level
constexpr std::size_t kMeasuredLines = 500;
constexpr double kPadding = 0.25;  // of a line's height, left and right of a cell's text

// Example: 6.35 mm at 600 dpi gives 6.35 / 25.4 * 600 = 150 device pixels.
double mmToDevice(double mm, int dpi) { return mm / 25.4 * dpi; }

QFont paperFont(QFont f, bool bold = false) {
  // A pixel size would shrink to nothing at a printer's resolution.
  if (f.pointSizeF() <= 0) f.setPointSizeF(9);
  // The bold variant differs only in weight. It is used for captions, group rows and the summary
  // footer.
  f.setBold(bold);
  return f;
}

// An appearance colour left unset, which is an invalid QColor, falls back to the printer's own
// default.
QColor orDefault(const QColor& c, const QColor& fallback) { return c.isValid() ? c : fallback; }

}  // namespace

// All sizes are in device pixels. x and width have one entry per entry of columns_, in the same
// order, and x already starts at dataLeft.
struct GridPrinter::Metrics {
  QSizeF page;  // the printable area, in device pixels
  double band = 0, rowHeight = 0, indent = 0, padding = 0;
  std::vector<double> x, width;  // per printed column
  double dataLeft = 0;
  // Kept at least 1 so the page count in measure never divides by zero.
  int linesPerPage = 1;
  int pages = 1;
  QFont font, boldFont;
};

// The lines are rebuilt from scratch on each call, after fetchAll, so the tree walk sees every
// row. A data line's level is groupCount. After it come the footers of the groups that close below
// it, innermost first, each at its group's level. groupFootersBelow returns none when group
// footers are hidden.
void GridPrinter::collectLines() {
  GridModel* m = grid_->gridModel();
  m->fetchAll();
  columns_ = grid_->visibleColumns();
  lines_.clear();
  m->forEachNode([&](const GridNode& n) {
    if (n.kind == GridNode::Group) {
      lines_.push_back({Line::Group, n.id, m->levelOf(n)});
      return;
    }
    lines_.push_back({Line::Data, n.id, m->groupCount()});
    for (int g : m->groupFootersBelow(n))
      lines_.push_back({Line::GroupFooter, g, m->levelOf({GridNode::Group, g})});
  });
  // The summary footer has no id and level 0. It is always the last line, which measure relies on
  // when it measures the footer apart from the first lines.
  if (grid_->showFooter()) lines_.push_back({Line::Footer, -1, 0});
}

GridPrinter::Metrics GridPrinter::measure(QPagedPaintDevice& device) const {
  Metrics mt;
  // Heights use the vertical dpi and the page size the horizontal one. Example: a font height of
  // 50 px gives rowHeight ceil(70) = 70 and padding 17.5.
  const int dpi = device.logicalDpiY();
  mt.page = device.pageLayout().paintRectPixels(device.logicalDpiX()).size();
  mt.band = mmToDevice(kBandMm, dpi);
  mt.font = paperFont(grid_->appearance().font);
  mt.boldFont = paperFont(grid_->appearance().font, true);
  const QFontMetricsF fm(mt.font, &device);
  mt.rowHeight = std::ceil(fm.height() * 1.4);
  mt.padding = mt.rowHeight * kPadding;

  // Each column as wide as its caption and texts need on paper, however
  // narrow it is on screen; then the page's whole width is shared out.
  const GridModel* m = grid_->gridModel();
  const int groups = m->groupCount();
  mt.indent = mmToDevice(kIndentMm, dpi);
  // Data columns start right of one indent per grouping level, which leaves room for the nested
  // group rows' steps. Only the width after that is shared out.
  mt.dataLeft = groups * mt.indent;
  const QFontMetricsF bold(mt.boldFont, &device);
  // A cell needs its widest text line plus padding on both sides plus 2 px. Example: text 100 px
  // wide with padding 17.5 needs 137.
  auto widthOf = [&](const QFontMetricsF& metrics, const QString& text) {
    double w = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
      w = std::max(w, metrics.horizontalAdvance(line));
    return w + 2 * mt.padding + 2;
  };
  std::vector<double> need;
  // Captions are measured in bold because paintHeaderRow draws them in bold.
  for (int c : columns_) need.push_back(widthOf(bold, m->column(c).caption));
  auto measureLine = [&](const Line& line) {
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      const int c = columns_[i];
      switch (line.kind) {
        case Line::Data:
          need[i] = std::max(need[i], widthOf(fm, m->nodeDisplayText({GridNode::Data, line.id}, c)));
          break;
        case Line::GroupFooter:
          if (m->hasGroupFooterCell(line.id, c))
            need[i] = std::max(need[i], widthOf(fm, m->groupFooterText(line.id, c)));
          break;
        case Line::Footer: need[i] = std::max(need[i], widthOf(bold, m->footerText(c))); break;
        // Group rows span the whole line rather than single columns, so they widen none.
        case Line::Group: break;
      }
    }
  };
  // As the screen's best fit does: the first lines, never a walk over all.
  for (std::size_t i = 0; i < std::min(lines_.size(), kMeasuredLines); ++i) measureLine(lines_[i]);
  // The footer may lie beyond the measured lines. It is measured on its own so its summaries get
  // room.
  if (!lines_.empty() && lines_.back().kind == Line::Footer) measureLine(lines_.back());
  double x = mt.dataLeft;
  for (double w : ShareWidth(need, mt.page.width() - mt.dataLeft)) {
    mt.x.push_back(x);
    mt.width.push_back(w);
    x += w;
  }
  // The body is the page less both bands and the header row. Example: page 6000, band 150,
  // rowHeight 70 gives body 5630 and 80 lines per page. Then 161 lines give (161 + 79) / 80 = 3
  // pages.
  const double body = mt.page.height() - 2 * mt.band - mt.rowHeight;
  mt.linesPerPage = std::max(1, static_cast<int>(body / mt.rowHeight));
  const int n = static_cast<int>(lines_.size());
  mt.pages = std::max(1, (n + mt.linesPerPage - 1) / mt.linesPerPage);
  return mt;
}

// Each call repeats the full collect and measure, so the count reflects the grid as it stands at
// that moment.
int GridPrinter::PageCount(QPagedPaintDevice& device) {
  collectLines();
  return measure(device).pages;
}

std::vector<double> GridPrinter::ColumnWidths(QPagedPaintDevice& device) {
  collectLines();
  return measure(device).width;
}

// Proportional example: need {100, 200} on 600 gives {200, 400}. Capped example: need {50, 100,
// 400} on 300. At k=0 the cap is 100 and 50 fits, so below becomes 50. At k=1 the cap is 125 and
// 100 fits, so below becomes 150. At k=2 the cap is 150 and 400 exceeds it, so the result is {50,
// 100, 150}.
std::vector<double> GridPrinter::ShareWidth(const std::vector<double>& need, double available) {
  double total = 0;
  for (double n : need) total += n;
  std::vector<double> out(need.size());
  // With no columns, or no width left, every width is 0.
  if (need.empty() || available <= 0) return out;
  if (total <= available) {
    for (std::size_t i = 0; i < need.size(); ++i) out[i] = need[i] * available / total;
    return out;
  }
  // The common width `cap` at which the narrower columns' own needs and the
  // capped wider ones fill the line exactly.
  std::vector<double> sorted = need;
  std::sort(sorted.begin(), sorted.end());
  double below = 0;  // the needs of the columns under the cap
  double cap = available / static_cast<double>(sorted.size());
  for (std::size_t k = 0; k < sorted.size(); ++k) {
    const double rest = static_cast<double>(sorted.size() - k);
    cap = (available - below) / rest;
    // The first column wider than the current cap ends the search. It and every wider column are
    // cut to cap, and all narrower ones keep their need.
    if (sorted[k] > cap) break;
    below += sorted[k];
  }
  for (std::size_t i = 0; i < need.size(); ++i) out[i] = std::min(need[i], cap);
  return out;
}

// Answers 0 without painting when the painter cannot start on the device. Otherwise the page count
// is returned. The first page is the one the painter opened, and newPage precedes each later one.
int GridPrinter::Print(QPagedPaintDevice& device) {
  collectLines();
  const Metrics mt = measure(device);
  QPainter p(&device);
  if (!p.isActive()) return 0;
  for (int page = 0; page < mt.pages; ++page) {
    if (page > 0) device.newPage();
    paintPage(p, mt, page, mt.pages);
  }
  p.end();
  return mt.pages;
}

// page is 0-based and printed as page + 1. Lines are sliced by linesPerPage, as in measure's page
// count, so the last page may be partly filled.
void GridPrinter::paintPage(QPainter& p, const Metrics& mt, int page, int pages) const {
  // A pen equal to the painter's own is skipped, while the PDF engine may
  // still fill text in another colour: set it afresh.
  p.setPen(Qt::NoPen);
  p.setPen(QColor(0, 0, 0));
  p.setFont(mt.boldFont);
  p.drawText(QRectF(0, 0, mt.page.width(), mt.band), Qt::AlignHCenter | Qt::AlignVCenter, Title);
  p.setFont(mt.font);
  p.drawText(QRectF(0, mt.page.height() - mt.band, mt.page.width(), mt.band),
             Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Page %1 of %2").arg(page + 1).arg(pages));
  // The header row repeats on every page directly under the title band, and the lines start one
  // row below it.
  double y = mt.band;
  paintHeaderRow(p, mt, y);
  y += mt.rowHeight;
  const std::size_t first = static_cast<std::size_t>(page) * mt.linesPerPage;
  const std::size_t last = std::min(lines_.size(), first + mt.linesPerPage);
  for (std::size_t i = first; i < last; ++i, y += mt.rowHeight) paintLine(p, mt, lines_[i], y);
}

void GridPrinter::paintHeaderRow(QPainter& p, const Metrics& mt, double y) const {
  const GridAppearance& look = grid_->appearance();
  // The right edge is the end of the last column, or dataLeft when no column is visible, so fills
  // cover only the columns.
  const double right = mt.x.empty() ? mt.dataLeft : mt.x.back() + mt.width.back();
  p.fillRect(QRectF(0, y, right, mt.rowHeight), orDefault(look.headerColor, QColor(0xE0, 0xE0, 0xE0)));
  p.setFont(mt.boldFont);
  p.setPen(Qt::black);
  const GridModel* m = grid_->gridModel();
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    const GridColumn& col = m->column(columns_[i]);
    const QRectF cell(mt.x[i], y, mt.width[i], mt.rowHeight);
    const QRectF text = cell.adjusted(mt.padding, 0, -mt.padding, 0);
    // A caption that does not fit is cut with an ellipsis rather than wrapped.
    const QString caption = p.fontMetrics().elidedText(col.caption, Qt::ElideRight, int(text.width()));
    p.drawText(text, toQtAlignment(col.headerAlignment) | Qt::AlignVCenter, caption);
    // Header borders use the black pen set above, whatever showGrid says.
    p.drawRect(cell);
  }
  p.setFont(mt.font);
}

void GridPrinter::paintLine(QPainter& p, const Metrics& mt, const Line& line, double y) const {
  const GridAppearance& look = grid_->appearance();
  const GridModel* m = grid_->gridModel();
  const double right = mt.x.empty() ? mt.dataLeft : mt.x.back() + mt.width.back();
  const QColor gridPen = orDefault(look.gridLineColor, QColor(0xA0, 0xA0, 0xA0));
  // cellText pads and elides the text, and resets the pen to black because cellLines may have left
  // the grid-line pen set.
  auto cellText = [&](std::size_t i, const QString& s, Qt::Alignment align) {
    const QRectF text = QRectF(mt.x[i], y, mt.width[i], mt.rowHeight).adjusted(mt.padding, 0, -mt.padding, 0);
    p.setPen(Qt::black);
    p.drawText(text, align | Qt::AlignVCenter,
               p.fontMetrics().elidedText(s, Qt::ElideRight, int(text.width())));
  };
  auto cellLines = [&] {
    // Body cell borders are drawn only when the grid shows lines.
    if (!look.showGrid) return;
    p.setPen(gridPen);
    for (std::size_t i = 0; i < columns_.size(); ++i)
      p.drawRect(QRectF(mt.x[i], y, mt.width[i], mt.rowHeight));
  };
  switch (line.kind) {
    case Line::Group: {
      // The band starts one indent per level, so nested groups step right, and it reaches the
      // columns' right edge.
      const double left = line.level * mt.indent;
      const QRectF band(left, y, right - left, mt.rowHeight);
      p.fillRect(band, orDefault(look.groupNodeColor, QColor(0xF0, 0xF0, 0xF0)));
      p.setPen(gridPen);
      p.drawRect(band);
      // A group line's level is its grouping level, which indexes groupColumns. The text is that
      // column's caption and the group's value.
      const int gc = m->groupColumns()[static_cast<std::size_t>(line.level)];
      const QString text =
          m->column(gc).caption + QStringLiteral(" : ") + m->nodeDisplayText({GridNode::Group, line.id}, gc);
      p.setPen(Qt::black);
      p.setFont(mt.boldFont);
      p.drawText(band.adjusted(mt.padding, 0, -mt.padding, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
      p.setFont(mt.font);
      break;
    }
    case Line::Data: {
      const GridNode node{GridNode::Data, line.id};
      cellLines();
      for (std::size_t i = 0; i < columns_.size(); ++i)
        cellText(i, m->nodeDisplayText(node, columns_[i]), toQtAlignment(m->column(columns_[i]).alignment));
      break;
    }
    case Line::GroupFooter: {
      // A group footer starts one level deeper than its group, in line with the group's contents.
      const double left = (line.level + 1) * mt.indent;
      p.fillRect(QRectF(left, y, right - left, mt.rowHeight),
                 orDefault(look.rowFooterColor, QColor(0xF4, 0xF4, 0xF4)));
      cellLines();
      for (std::size_t i = 0; i < columns_.size(); ++i)
        if (m->hasGroupFooterCell(line.id, columns_[i]))
          cellText(i, m->groupFooterText(line.id, columns_[i]),
                   toQtAlignment(m->column(columns_[i]).alignment));
      break;
    }
    case Line::Footer: {
      // The summary footer's fill starts at dataLeft and uses a fixed grey rather than an
      // appearance colour.
      p.fillRect(QRectF(mt.dataLeft, y, right - mt.dataLeft, mt.rowHeight), QColor(0xE0, 0xE0, 0xE0));
      cellLines();
      p.setFont(mt.boldFont);
      for (std::size_t i = 0; i < columns_.size(); ++i)
        cellText(i, m->footerText(columns_[i]), toQtAlignment(m->column(columns_[i]).alignment));
      p.setFont(mt.font);
      break;
    }
  }
}

}  // namespace qm::grid
