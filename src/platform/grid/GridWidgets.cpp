/*
 * Builds the widgets around the result grid's table: a column header with its own sort arrow and
 * filter glyph, a narrow row-indicator header, the table view with group bands and incremental
 * search, the group panel of chips, the footer of summaries, the filter bar and the column
 * chooser. Column drags between header, group panel and chooser carry one MIME payload,
 * "origin:column", written by columnMimeData and read by columnFromMime, and each drop target
 * decides by that origin what the drop means. The widgets keep almost no column state of their
 * own: they read and change everything through DataGrid and its GridModel.
 */
#include "platform/grid/GridWidgets.h"

#include <QApplication>
#include <QDrag>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyleOptionHeader>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/grid/DataGrid.h"
#include "platform/grid/GridDelegate.h"

namespace qm::grid {

namespace {

// Used three ways: the header reserves it per glyph, sectionSizeFromContents adds it twice, and
// group chips reserve it for their order arrow.
constexpr int kGlyph = 12;  // width kept for the sort arrow and for the filter glyph
// Pixels per group nesting level for the expand glyph; a level-2 group row puts its glyph at x = 4
// + 2 * 16 = 36, less the horizontal scroll.
constexpr int kLevelIndent = 16;

// Fills a triangle 8 px wide centred in r, pointing up or down. It serves as the sort arrow, the
// filter glyph (always down) and the chip order arrow. save/restore keeps antialiasing from
// leaking into the caller's later painting.
void drawArrow(QPainter* p, const QRect& r, bool up, const QColor& color) {
  const QPointF c = QRectF(r).center();
  QPainterPath path;
  if (up) {
    path.moveTo(c.x() - 4, c.y() + 2);
    path.lineTo(c.x() + 4, c.y() + 2);
    path.lineTo(c.x(), c.y() - 3);
  } else {
    path.moveTo(c.x() - 4, c.y() - 2);
    path.lineTo(c.x() + 4, c.y() - 2);
    path.lineTo(c.x(), c.y() + 3);
  }
  path.closeSubpath();
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  p->fillPath(path, color);
  p->restore();
}

}  // namespace

// Stores "origin:column" as UTF-8 under kColumnMime; column 3 dragged from the header gives
// "header:3".
QMimeData* columnMimeData(int column, const QString& origin) {
  auto* mime = new QMimeData;
  mime->setData(QString::fromLatin1(kColumnMime),
                (origin + QLatin1Char(':') + QString::number(column)).toUtf8());
  return mime;
}

// Splits at the last colon, so "panel:7" yields origin "panel" and 7. Returns -1 for no data, the
// wrong format, no colon or a non-numeric tail; origin is filled even when the number fails. The
// index is not checked against the column count here, so callers check it.
int columnFromMime(const QMimeData* mime, QString* origin) {
  if (!mime || !mime->hasFormat(QString::fromLatin1(kColumnMime))) return -1;
  const QString text = QString::fromUtf8(mime->data(QString::fromLatin1(kColumnMime)));
  const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
  if (colon < 0) return -1;
  if (origin) *origin = text.left(colon);
  bool ok = false;
  const int c = text.mid(colon + 1).toInt(&ok);
  return ok ? c : -1;
}

// ---------------------------------------------------------------- GridHeader

GridHeader::GridHeader(DataGrid* grid, QWidget* parent) : QHeaderView(Qt::Horizontal, parent), grid_(grid) {
  // Sections move so the user can reorder columns. Qt's sort indicator is off because paintSection
  // draws its own arrow. Drops are accepted from the chooser and the group panel.
  setSectionsMovable(true);
  setSectionsClickable(true);
  setHighlightSections(false);
  setSortIndicatorShown(false);
  setStretchLastSection(false);
  setSectionResizeMode(QHeaderView::Interactive);
  setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  setAcceptDrops(true);
}

// The rightmost kGlyph pixels of a section. Painting and the hit test in mousePressEvent both use
// this, so the clickable area matches what is drawn.
QRect GridHeader::filterGlyphRect(const QRect& section) {
  return QRect(section.right() - kGlyph, section.top(), kGlyph, section.height());
}

void GridHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
  if (!rect.isValid()) return;
  QStyleOptionHeader opt;
  initStyleOption(&opt);
  initStyleOptionForIndex(&opt, logicalIndex);
  opt.rect = rect;
  // Keeps the style from drawing its own sort indicator next to the custom arrow.
  opt.sortIndicator = QStyleOptionHeader::None;
  style()->drawControl(QStyle::CE_HeaderSection, &opt, painter, this);

  const GridModel* model = grid_->gridModel();
  // A logical index past the model's columns gets a plain section with no label icon and no
  // glyphs.
  const bool valid = logicalIndex < model->gridColumnCount();
  const GridColumn* col = valid ? &model->column(logicalIndex) : nullptr;
  const bool filterable = col && !col->disableFilter;
  const bool sorted = col && col->sortState != SortState::None;
  QStyleOptionHeader label = opt;
  // The label gives up 4 px on each side plus 12 per glyph; a 100 px section that is filterable
  // and sorted keeps 100 - 8 - 24 = 68 px for its caption.
  label.rect = rect.adjusted(4, 0, -(4 + (filterable ? kGlyph : 0) + (sorted ? kGlyph : 0)), 0);
  if (col && !col->headerIcon.isNull()) {
    label.icon = col->headerIcon;
    label.iconAlignment = Qt::AlignLeft | Qt::AlignVCenter;
  }
  style()->drawControl(QStyle::CE_HeaderLabel, &label, painter, this);

  const QColor fg = opt.palette.color(QPalette::ButtonText);
  if (sorted) {
    // The sort arrow sits left of the filter glyph: with both shown it starts at right - 12 - 12 -
    // 2.
    QRect arrow(rect.right() - (filterable ? kGlyph : 0) - kGlyph - 2, rect.top(), kGlyph, rect.height());
    drawArrow(painter, arrow, col->sortState == SortState::Ascending, fg);
  }
  if (filterable) {
    // The filter glyph is highlighted while the column has a non-empty filter, otherwise it is
    // drawn in the Mid colour.
    const bool active = !model->columnFilter(logicalIndex).isEmpty();
    drawArrow(painter, filterGlyphRect(rect).adjusted(0, 0, -2, 0), false,
              active ? opt.palette.color(QPalette::Highlight) : opt.palette.color(QPalette::Mid));
  }
}

QSize GridHeader::sectionSizeFromContents(int logicalIndex) const {
  QSize s = QHeaderView::sectionSizeFromContents(logicalIndex);
  // Reserves room for both glyphs so sections sized to their contents never clip the caption, even
  // when no glyph is shown.
  s.rwidth() += 2 * kGlyph;
  return s;
}

// A left press on the filter glyph of a filterable column opens the filter menu and never reaches
// QHeaderView, so it neither sorts nor starts a section move. Any other left press records the
// section and point for the drag-out check in mouseMoveEvent.
void GridHeader::mousePressEvent(QMouseEvent* event) {
  glyphPressed_ = false;
  if (event->button() == Qt::LeftButton) {
    const int section = logicalIndexAt(event->position().toPoint());
    if (section >= 0 && section < grid_->columnCount() && !grid_->column(section).disableFilter) {
      // Builds the section rectangle in the same viewport coordinates that paintSection receives,
      // so the glyph hit test lines up.
      const QRect r(sectionViewportPosition(section), 0, sectionSize(section), height());
      const QRect glyph = filterGlyphRect(r);
      if (glyph.contains(event->position().toPoint())) {
        glyphPressed_ = true;
        // The list may take seconds on a large result: the hourglass is on
        // screen before the work starts, in the next turn of the event loop.
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        // The timer is tied to the grid, so it is dropped if the grid goes away. The section is
        // checked again because the columns may change before the call runs. The menu opens at the
        // glyph's bottom-left corner in screen coordinates.
        QTimer::singleShot(0, grid_, [grid = grid_, section, at = mapToGlobal(glyph.bottomLeft())] {
          QGuiApplication::restoreOverrideCursor();
          if (section < grid->columnCount()) grid->showFilterMenu(section, at);
        });
        return;
      }
    }
    // pressed_ is -1 when the press lands outside every section.
    pressed_ = section;
    pressPos_ = event->position().toPoint();
  }
  QHeaderView::mousePressEvent(event);
}

void GridHeader::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  // The drag-out starts only once the pointer is more than 10 px above or below the header;
  // movement inside that band stays an ordinary section move.
  if (pressed_ >= 0 && (event->buttons() & Qt::LeftButton) && (pos.y() < -10 || pos.y() > height() + 10)) {
    // Leaving the header: end its own column move where it began, then drag
    // the column to the group panel or the column chooser.
    const int column = pressed_;
    pressed_ = -1;
    // A synthetic release at the press point ends QHeaderView's move where it started, so the
    // section stays in place. Signals are blocked so this release emits none of the header's
    // signals.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(pressPos_), mapToGlobal(QPointF(pressPos_)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    blockSignals(true);
    QHeaderView::mouseReleaseEvent(&release);
    blockSignals(false);
    auto* drag = new QDrag(this);
    drag->setMimeData(columnMimeData(column, QStringLiteral("header")));
    const QRect r(sectionViewportPosition(column), 0, sectionSize(column), height());
    // The drag image is a snapshot of the section being dragged.
    drag->setPixmap(viewport()->grab(r));
    // exec blocks until the drop ends; the target decides the effect, and returning skips the base
    // move handling.
    drag->exec(Qt::MoveAction);
    return;
  }
  QHeaderView::mouseMoveEvent(event);
}

void GridHeader::mouseReleaseEvent(QMouseEvent* event) {
  pressed_ = -1;
  // The release that follows a glyph press is swallowed, because its press never reached
  // QHeaderView.
  if (glyphPressed_) {
    glyphPressed_ = false;
    return;
  }
  QHeaderView::mouseReleaseEvent(event);
}

void GridHeader::dragEnterEvent(QDragEnterEvent* event) {
  QString origin;
  // Header drags are refused here because moves within the header are handled by section moving;
  // only panel and chooser drags are taken. dragMoveEvent below applies the same rule.
  if (columnFromMime(event->mimeData(), &origin) >= 0 && origin != QLatin1String("header"))
    event->acceptProposedAction();
  else
    event->ignore();
}

void GridHeader::dragMoveEvent(QDragMoveEvent* event) {
  QString origin;
  if (columnFromMime(event->mimeData(), &origin) >= 0 && origin != QLatin1String("header"))
    event->acceptProposedAction();
  else
    event->ignore();
}

// A chip dropped from the panel removes that column's grouping. A chooser column becomes visible
// and moves to the visual slot of the section under the drop point. Any other origin is accepted
// and changes nothing.
void GridHeader::dropEvent(QDropEvent* event) {
  QString origin;
  const int c = columnFromMime(event->mimeData(), &origin);
  if (c < 0 || c >= grid_->columnCount()) return event->ignore();
  if (origin == QLatin1String("panel")) {
    grid_->ungroup(c);
  } else if (origin == QLatin1String("chooser")) {
    const int target = logicalIndexAt(event->position().toPoint());
    grid_->setColumnVisible(c, true);
    // A drop past the last section gives -1, so the column keeps the place that setColumnVisible
    // gives it.
    if (target >= 0) grid_->moveColumn(c, visualIndex(target));
  }
  event->acceptProposedAction();
}

// ---------------------------------------------------------------- IndicatorHeader

IndicatorHeader::IndicatorHeader(DataGrid* grid, QWidget* parent)
    : QHeaderView(Qt::Vertical, parent), grid_(grid) {
  setSectionsClickable(true);
  setHighlightSections(false);
  setSectionResizeMode(QHeaderView::Interactive);
}

QSize IndicatorHeader::sizeHint() const {
  QSize s = QHeaderView::sizeHint();
  // The width is fixed at 14 px, whatever the base class would size it to.
  s.setWidth(14);
  return s;
}

// Only the current row gets a mark: "I" while the source is editing that row, a right-pointing
// triangle otherwise. The view row is mapped to a source row because group rows shift positions,
// and a negative source row means it is not a data row.
void IndicatorHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
  QStyleOptionHeader opt;
  initStyleOption(&opt);
  opt.rect = rect;
  opt.section = logicalIndex;
  style()->drawControl(QStyle::CE_HeaderSection, &opt, painter, this);
  if (!grid_->view() || grid_->view()->currentIndex().row() != logicalIndex) return;
  const QColor fg = opt.palette.color(QPalette::ButtonText);
  const RowSource* src = grid_->source();
  const int sourceRow = grid_->gridModel()->sourceRow(logicalIndex);
  if (src && src->isEditing() && src->editingRow() == sourceRow && sourceRow >= 0) {
    painter->save();
    painter->setPen(fg);
    painter->drawText(rect, Qt::AlignCenter, QStringLiteral("I"));
    painter->restore();
    return;
  }
  const QPointF c = QRectF(rect).center();
  QPainterPath path;
  path.moveTo(c.x() - 2, c.y() - 4);
  path.lineTo(c.x() + 2, c.y());
  path.lineTo(c.x() - 2, c.y() + 4);
  path.closeSubpath();
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  painter->fillPath(path, fg);
  painter->restore();
}

// ---------------------------------------------------------------- GridView

GridView::GridView(DataGrid* grid) : QTableView(grid), grid_(grid) {
  setHorizontalHeader(new GridHeader(grid, this));
  setVerticalHeader(new IndicatorHeader(grid, this));
  // Whole rows are selected. Qt's own sorting is off because sorting goes through the grid.
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSortingEnabled(false);
  setWordWrap(false);
  setTabKeyNavigation(true);
  setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                  QAbstractItemView::AnyKeyPressed);
  // Rows default to the font height plus 6 px, and the user cannot shrink them below the font
  // height plus 2 px.
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  verticalHeader()->setMinimumSectionSize(fontMetrics().height() + 2);
}

void GridView::clearSearch() {
  // Does nothing when no search text is held, so there is no repaint.
  if (search_.isEmpty()) return;
  search_.clear();
  viewport()->update();
}

QRect GridView::groupBandRect(int row) const {
  // A group band spans the full viewport width, whatever the columns are, at the row's viewport y.
  return QRect(0, rowViewportPosition(row), viewport()->width(), rowHeight(row));
}

QRect GridView::expandGlyphRect(int row) const {
  const int level = model()->index(row, 0).data(NodeLevelRole).toInt();
  const QRect band = groupBandRect(row);
  // The glyph is a 9x9 square, indented by the row's NodeLevelRole and shifted by the horizontal
  // scroll so it moves with the content. It is centred vertically in the band.
  return QRect(4 + level * kLevelIndent - horizontalOffset(), band.center().y() - 4, 9, 9);
}

void GridView::toggleGroup(int row) {
  GridModel* m = grid_->gridModel();
  const int g = m->groupOfRow(row);
  // groupOfRow gives -1 for rows outside groups, and only group header rows toggle.
  if (g >= 0 && m->rowKind(row) == RowKind::GroupHeader) m->setExpanded(g, !m->isExpanded(g));
}

// Searches the current column, or the first visible column when there is no current cell, for a
// data row whose displayed text starts with text, ignoring case. Each row is visited once,
// wrapping: with 10 rows and start 7 the order is 7, 8, 9, 0…6. The start row itself comes first,
// so a longer prefix that still matches keeps the same row. With zero rows the loop never runs.
bool GridView::findFrom(int startRow, const QString& text) {
  GridModel* m = grid_->gridModel();
  const int rows = m->rowCount();
  int c = currentIndex().isValid() ? currentIndex().column() : -1;
  if (c < 0) {
    const std::vector<int> visible = grid_->visibleColumns();
    if (visible.empty()) return false;
    c = visible.front();
  }
  auto* delegate = qobject_cast<GridDelegate*>(itemDelegate());
  for (int i = 0; i < rows; ++i) {
    // A startRow of -1, meaning no current row, is treated as row 0.
    const int r = (std::max(startRow, 0) + i) % rows;
    if (m->rowKind(r) != RowKind::Data) continue;
    const QModelIndex idx = m->index(r, c);
    // The delegate's cellText is preferred, so the match is made against what the cell shows.
    const QString t = delegate ? delegate->cellText(idx) : idx.data().toString();
    if (t.startsWith(text, Qt::CaseInsensitive)) {
      // moving_ tells currentChanged that this move belongs to the search, so it keeps the search
      // text.
      moving_ = true;
      setCurrentIndex(idx);
      moving_ = false;
      scrollTo(idx);
      return true;
    }
  }
  return false;
}

// Returns true when the key was used. A printable character is appended only if the longer prefix
// is found; otherwise it beeps and keeps the old text. Backspace shortens the text without
// searching again. Ctrl, Alt and Meta combinations pass through, but Shift does not stop it.
bool GridView::autoSearchKey(QKeyEvent* event) {
  if (!grid_->autoSearch()) return false;
  if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  if (event->key() == Qt::Key_Backspace) {
    if (search_.isEmpty()) return false;
    search_.chop(1);
    viewport()->update();
    return true;
  }
  const QString text = event->text();
  // Keys with no text or with a control character, such as arrows, Tab and Enter, are left to
  // normal handling.
  if (text.isEmpty() || !text.at(0).isPrint()) return false;
  const QString candidate = search_ + text;
  if (findFrom(currentIndex().row(), candidate))
    search_ = candidate;
  else
    QApplication::beep();
  viewport()->update();
  return true;
}

void GridView::keyPressEvent(QKeyEvent* event) {
  // While an editor is open every key goes to Qt, so the shortcuts below cannot interrupt typing.
  if (state() == QAbstractItemView::EditingState) return QTableView::keyPressEvent(event);
  GridModel* m = grid_->gridModel();
  const QModelIndex cur = currentIndex();
  if (event->matches(QKeySequence::Copy)) {
    grid_->copySelection();
    return;
  }
  // On a group header row, Left or minus collapses, Right or plus expands, and Enter toggles.
  // Other keys continue to the general handling.
  if (cur.isValid() && m->rowKind(cur.row()) == RowKind::GroupHeader) {
    const int g = m->groupOfRow(cur.row());
    switch (event->key()) {
      case Qt::Key_Left:
      case Qt::Key_Minus: m->setExpanded(g, false); return;
      case Qt::Key_Right:
      case Qt::Key_Plus: m->setExpanded(g, true); return;
      case Qt::Key_Return:
      case Qt::Key_Enter: toggleGroup(cur.row()); return;
      default: break;
    }
  }
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Enter opens the editor only on an editable cell when the grid allows editing. Otherwise it
      // falls through, and auto-search ignores its control character.
      if (cur.isValid() && (m->flags(cur) & Qt::ItemIsEditable) && grid_->editingAllowed()) {
        edit(cur, QAbstractItemView::EditKeyPressed, event);
        return;
      }
      break;
    case Qt::Key_Escape:
      // Escape first clears a pending search, then cancels a record edit, and only then reaches
      // Qt.
      if (!search_.isEmpty()) {
        clearSearch();
        return;
      }
      if (grid_->source() && grid_->source()->isEditing()) {
        grid_->cancelEdit();
        return;
      }
      break;
    case Qt::Key_Insert:
      // Only a plain Insert adds a record.
      if (event->modifiers() == Qt::NoModifier) {
        grid_->insertRecord();
        return;
      }
      break;
    case Qt::Key_Delete:
      // Only Ctrl+Delete deletes a record; plain Delete falls through.
      if (event->modifiers() == Qt::ControlModifier) {
        grid_->deleteRecord();
        return;
      }
      break;
    default: break;
  }
  if (autoSearchKey(event)) return;
  QTableView::keyPressEvent(event);
}

void GridView::mousePressEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  const int row = rowAt(pos.y());
  // The glyph's hit area is widened by 3 px on each side. Such a press makes the row current,
  // keeping the column or using column 0, and is not passed on, so it starts no selection.
  if (event->button() == Qt::LeftButton && row >= 0 &&
      grid_->gridModel()->rowKind(row) == RowKind::GroupHeader &&
      expandGlyphRect(row).adjusted(-3, -3, 3, 3).contains(pos)) {
    setCurrentIndex(model()->index(row, std::max(0, currentIndex().column())));
    toggleGroup(row);
    return;
  }
  QTableView::mousePressEvent(event);
}

void GridView::mouseDoubleClickEvent(QMouseEvent* event) {
  const int row = rowAt(event->position().toPoint().y());
  // A double-click anywhere on a group header row toggles the group instead of starting an edit.
  if (row >= 0 && grid_->gridModel()->rowKind(row) == RowKind::GroupHeader) {
    toggleGroup(row);
    return;
  }
  QTableView::mouseDoubleClickEvent(event);
}

// Qt paints the cells first, then every visible group header row is overpainted with a full-width
// band, a box glyph and the group text from column 0.
void GridView::paintEvent(QPaintEvent* event) {
  QTableView::paintEvent(event);
  GridModel* m = grid_->gridModel();
  if (m->groupCount() == 0 || m->rowCount() == 0) return;
  QPainter p(viewport());
  const int first = std::max(0, rowAt(0));
  // rowAt gives -1 below the last row, so the last model row then ends the loop.
  int last = rowAt(viewport()->height() - 1);
  if (last < 0) last = m->rowCount() - 1;
  const QPalette pal = palette();
  for (int r = first; r <= last; ++r) {
    if (m->rowKind(r) != RowKind::GroupHeader) continue;
    const QRect band = groupBandRect(r);
    const bool selected = selectionModel() && selectionModel()->isRowSelected(r, QModelIndex());
    const GridAppearance& look = grid_->appearance();
    p.fillRect(band, selected ? pal.color(QPalette::Highlight) : look.groupNodeColor);
    p.setPen(pal.color(QPalette::Mid));
    p.drawLine(band.bottomLeft(), band.bottomRight());
    const QRect glyph = expandGlyphRect(r);
    const QColor fg = selected ? pal.color(QPalette::HighlightedText) : look.groupNodeTextColor;
    p.setPen(fg);
    p.drawRect(glyph);
    p.drawLine(glyph.left() + 2, glyph.center().y(), glyph.right() - 2, glyph.center().y());
    // A vertical stroke turns the minus into a plus while the group is collapsed.
    if (!m->index(r, 0).data(GroupExpandedRole).toBool())
      p.drawLine(glyph.center().x(), glyph.top() + 2, glyph.center().x(), glyph.bottom() - 2);
    // The group text starts 6 px right of the glyph and runs to the band's end.
    const QRect text(glyph.right() + 6, band.top(), band.width() - glyph.right() - 8, band.height());
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, m->index(r, 0).data().toString());
  }
}

void GridView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTableView::currentChanged(current, previous);
  // A move made by findFrom keeps the search text; any other move clears it. The indicator header
  // is repainted so its mark follows the current row.
  if (!moving_) clearSearch();
  verticalHeader()->viewport()->update();
  GridModel* m = grid_->gridModel();
  RowSource* src = grid_->source();
  const int sourceRow = current.isValid() ? m->sourceRow(current.row()) : -1;
  // Leaving an edited row posts it; when the source refuses, go back to it.
  if (src && src->isEditing() && src->editingRow() != sourceRow) {
    const int editing = src->editingRow();
    if (!grid_->post()) {
      // A persistent index stays valid if rows shift before the deferred call. The move back
      // happens in the next event-loop turn, not inside this handler.
      const QPersistentModelIndex back = m->index(m->rowOfSourceRow(editing), std::max(0, current.column()));
      QTimer::singleShot(0, this, [this, back] {
        if (back.isValid()) setCurrentIndex(back);
      });
    }
  }
  // The signal is sent even when the current row is about to be moved back after a refused post.
  emit grid_->currentSourceRowChanged(sourceRow);
}

// Only data rows are edited. Blob columns never get an inline editor: a double-click or the edit
// key opens a modal BlobViewer, read-only unless editing is allowed, the source and field are
// writable. Saved empty data becomes NULL, and the result stays false because no inline editor was
// opened.
bool GridView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
  if (!index.isValid()) return false;
  GridModel* m = grid_->gridModel();
  if (m->rowKind(index.row()) != RowKind::Data) return false;
  const GridColumn& col = grid_->column(index.column());
  if (col.kind == ColumnKind::Blob) {
    if (trigger != DoubleClicked && trigger != EditKeyPressed) return false;
    const bool writable = grid_->editingAllowed() && grid_->source() && !grid_->source()->isReadOnly() &&
                          !grid_->resultModel()->field(index.column()).readOnly;
    BlobViewer viewer(index.data(RawValueRole).toByteArray(), !writable, this);
    if (viewer.exec() == QDialog::Accepted && viewer.changed() && writable)
      m->setData(index, viewer.data().isEmpty() ? QVariant() : QVariant(viewer.data()), Qt::EditRole);
    return false;
  }
  // Every other column needs editing to be allowed on the grid.
  if (!grid_->editingAllowed()) return false;
  return QTableView::edit(index, trigger, event);
}

void GridView::scrollContentsBy(int dx, int dy) {
  QTableView::scrollContentsBy(dx, dy);
  // The footer is repainted on horizontal scroll because its cells follow the header's section
  // positions. Vertical scroll schedules a new row-height pass.
  if (dx && grid_->footerBar()) grid_->footerBar()->update();
  if (dy) grid_->scheduleRowHeights();
}

// ---------------------------------------------------------------- GroupPanel

GroupPanel::GroupPanel(DataGrid* grid) : QFrame(grid), grid_(grid) {
  setAcceptDrops(true);
  setFrameShape(QFrame::StyledPanel);
  setBackgroundRole(QPalette::Dark);
  setAutoFillBackground(true);
}

// Chips form a staircase, each level half a chip lower. With a chip height of 22 and three levels
// the height is 12 + 22 + 2 * 11 = 56, and no grouping still reserves one level.
QSize GroupPanel::sizeHint() const {
  const int chip = fontMetrics().height() + 8;
  const int levels = std::max(1, grid_->gridModel()->groupCount());
  return QSize(200, 12 + chip + (levels - 1) * (chip / 2));
}

// x adds the width of each earlier chip plus an 8 px gap; each width is the caption plus 24 px for
// padding and the arrow. A level past the last group gives a zero-width rectangle at the next x.
QRect GroupPanel::chipRect(int level) const {
  const std::vector<int>& groups = grid_->gridModel()->groupColumns();
  const int h = fontMetrics().height() + 8;
  int x = 6;
  for (int i = 0; i < level && i < static_cast<int>(groups.size()); ++i)
    x += fontMetrics().horizontalAdvance(grid_->column(groups[i]).caption) + 24 + 8;
  const int w = level < static_cast<int>(groups.size())
                    ? fontMetrics().horizontalAdvance(grid_->column(groups[level]).caption) + 24
                    : 0;
  return QRect(x, 6 + level * (h / 2), w, h);
}

int GroupPanel::chipAt(const QPoint& pos) const {
  // Returns the first chip that contains pos, or -1 when none does.
  for (int i = 0; i < grid_->gridModel()->groupCount(); ++i)
    if (chipRect(i).contains(pos)) return i;
  return -1;
}

// The insertion level is the number of chips whose centre lies left of pos: with centres at 40 and
// 120, x = 80 gives level 1.
int GroupPanel::dropLevel(const QPoint& pos) const {
  int level = 0;
  for (int i = 0; i < grid_->gridModel()->groupCount(); ++i)
    if (chipRect(i).center().x() < pos.x()) level = i + 1;
  return level;
}

void GroupPanel::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  QPainter p(this);
  const std::vector<int>& groups = grid_->gridModel()->groupColumns();
  // With no grouping, the panel shows only a hint text.
  if (groups.empty()) {
    p.setPen(palette().color(QPalette::BrightText));
    p.drawText(rect().adjusted(8, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Drop a column header here to group by that column"));
    return;
  }
  for (int i = 0; i < static_cast<int>(groups.size()); ++i) {
    const QRect r = chipRect(i);
    if (i > 0) {  // a connector from the chip above
      const QRect prev = chipRect(i - 1);
      p.setPen(palette().color(QPalette::Shadow));
      p.drawLine(prev.left() + 8, prev.bottom(), prev.left() + 8, r.center().y());
      p.drawLine(prev.left() + 8, r.center().y(), r.left(), r.center().y());
    }
    QStyleOptionHeader opt;
    opt.initFrom(this);
    opt.rect = r;
    opt.text = grid_->column(groups[i]).caption;
    opt.textAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    opt.state |= QStyle::State_Raised;
    style()->drawControl(QStyle::CE_HeaderSection, &opt, &p, this);
    QStyleOptionHeader label = opt;
    label.rect = r.adjusted(4, 0, -kGlyph - 4, 0);
    style()->drawControl(QStyle::CE_HeaderLabel, &label, &p, this);
    // The arrow points up unless the column is Descending, so an unsorted group shows as
    // ascending.
    drawArrow(&p, QRect(r.right() - kGlyph - 2, r.top(), kGlyph, r.height()),
              grid_->column(groups[i]).sortState != SortState::Descending,
              palette().color(QPalette::ButtonText));
  }
}

void GroupPanel::mousePressEvent(QMouseEvent* event) {
  // Only a left press on a chip can become a click or a drag; any other press clears
  // pressedLevel_.
  pressedLevel_ = event->button() == Qt::LeftButton ? chipAt(event->position().toPoint()) : -1;
  pressPos_ = event->position().toPoint();
  QFrame::mousePressEvent(event);
}

void GroupPanel::mouseMoveEvent(QMouseEvent* event) {
  // A drag starts once the pointer moves startDragDistance from the press. The payload's "panel"
  // origin makes a drop on the header ungroup the column.
  if (pressedLevel_ >= 0 && (event->buttons() & Qt::LeftButton) &&
      (event->position().toPoint() - pressPos_).manhattanLength() >= QApplication::startDragDistance()) {
    const int column = grid_->gridModel()->groupColumns()[static_cast<std::size_t>(pressedLevel_)];
    pressedLevel_ = -1;
    auto* drag = new QDrag(this);
    drag->setMimeData(columnMimeData(column, QStringLiteral("panel")));
    drag->exec(Qt::MoveAction);
    return;
  }
  QFrame::mouseMoveEvent(event);
}

void GroupPanel::mouseReleaseEvent(QMouseEvent* event) {
  // A release on the chip that was pressed counts as a click. Descending becomes Ascending, and
  // anything else becomes Descending, which reverses the arrow shown.
  if (pressedLevel_ >= 0 && chipAt(event->position().toPoint()) == pressedLevel_) {
    // A click on a chip turns its group order around.
    const int column = grid_->gridModel()->groupColumns()[static_cast<std::size_t>(pressedLevel_)];
    const SortState now = grid_->column(column).sortState;
    grid_->sortBy(column, now == SortState::Descending ? SortState::Ascending : SortState::Descending, true);
  }
  pressedLevel_ = -1;
  QFrame::mouseReleaseEvent(event);
}

void GroupPanel::dragEnterEvent(QDragEnterEvent* event) {
  const int c = columnFromMime(event->mimeData());
  // Any origin is accepted for a column that can be grouped or is already grouped; the latter lets
  // chips be reordered. dragMoveEvent below applies the same test.
  if (c >= 0 && c < grid_->columnCount() && (grid_->canGroupBy(c) || grid_->column(c).groupIndex >= 0))
    event->acceptProposedAction();
  else
    event->ignore();
}

void GroupPanel::dragMoveEvent(QDragMoveEvent* event) {
  const int c = columnFromMime(event->mimeData());
  if (c >= 0 && c < grid_->columnCount() && (grid_->canGroupBy(c) || grid_->column(c).groupIndex >= 0))
    event->acceptProposedAction();
  else
    event->ignore();
}

void GroupPanel::dropEvent(QDropEvent* event) {
  const int c = columnFromMime(event->mimeData());
  if (c < 0 || c >= grid_->columnCount()) return event->ignore();
  int level = dropLevel(event->position().toPoint());
  const int current = grid_->column(c).groupIndex;
  // The column's own chip leaves its place first: grouped at level 0 and dropped after all three
  // chips, dropLevel 3 becomes 2, the last place.
  if (current >= 0 && current < level) --level;  // moving a chip right past itself
  grid_->groupBy(c, level);
  event->acceptProposedAction();
}

// ---------------------------------------------------------------- FooterBar

FooterBar::FooterBar(DataGrid* grid) : QWidget(grid), grid_(grid) {
  setBackgroundRole(QPalette::Button);
  setAutoFillBackground(true);
}

QSize FooterBar::sizeHint() const { return QSize(200, fontMetrics().height() + 10); }

// The horizontal distance from the footer's left edge to the view's viewport, both mapped into the
// grid. Footer cells therefore line up with the columns past the indicator header and the frames.
int FooterBar::offset() const {
  const QWidget* viewport = grid_->view()->viewport();
  return viewport->mapTo(grid_, QPoint(0, 0)).x() - mapTo(grid_, QPoint(0, 0)).x();
}

QRect FooterBar::cellRect(int column) const {
  const QHeaderView* header = grid_->view()->horizontalHeader();
  // Hidden or out-of-range columns get an empty rectangle, which paintEvent skips.
  if (column < 0 || column >= header->count() || header->isSectionHidden(column)) return {};
  // x follows the header's section position, so the footer scrolls with the columns; the cell is
  // inset 2 px at top and bottom.
  return QRect(offset() + header->sectionViewportPosition(column), 2, header->sectionSize(column),
               height() - 4);
}

int FooterBar::columnAt(int x) const {
  const QHeaderView* header = grid_->view()->horizontalHeader();
  // Gives -1 when x falls outside every section.
  return header->logicalIndexAt(x - offset());
}

void FooterBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const GridModel* model = grid_->gridModel();
  const QWidget* viewport = grid_->view()->viewport();
  const int left = offset();
  // The clip limits drawing to the viewport's span, so cells scrolled left never paint over the
  // area beside the indicator header.
  p.setClipRect(QRect(left, 0, viewport->width(), height()));
  for (int c : grid_->visibleColumns()) {
    const QRect r = cellRect(c);
    if (!r.isValid()) continue;
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(r.adjusted(1, 0, -1, -1));
    const QString text = model->footerText(c);
    if (text.isEmpty()) continue;
    p.setPen(palette().color(QPalette::ButtonText));
    // Summary text is aligned like its column and elided to the cell width less 8 px of padding.
    p.drawText(r.adjusted(4, 0, -4, 0), static_cast<int>(toQtAlignment(model->column(c).alignment)),
               fontMetrics().elidedText(text, Qt::ElideRight, r.width() - 8));
  }
}

// ---------------------------------------------------------------- FilterBar

FilterBar::FilterBar(DataGrid* grid) : QFrame(grid), grid_(grid) {
  setFrameShape(QFrame::StyledPanel);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(4, 1, 4, 1);
  auto* clear = new QToolButton(this);
  clear->setText(QStringLiteral("x"));
  clear->setAutoRaise(true);
  clear->setToolTip(QStringLiteral("Clear the filter"));
  label_ = new QLabel(this);
  layout->addWidget(clear);
  layout->addWidget(label_, 1);
  connect(clear, &QToolButton::clicked, grid_, &DataGrid::clearFilter);
  // The bar starts hidden; refresh shows it once a filter exists.
  hide();
}

void FilterBar::refresh() {
  const QString t = grid_->gridModel()->filterText();
  label_->setText(t);
  // Shown only while the model reports a non-empty filter text, so refresh must follow each filter
  // change.
  setVisible(!t.isEmpty());
}

QString FilterBar::text() const { return label_->text(); }

// ---------------------------------------------------------------- ColumnChooser

ColumnChooser::ColumnChooser(DataGrid* grid) : QWidget(grid, Qt::Tool), grid_(grid) {
  setWindowTitle(QStringLiteral("Column Selector"));
  setAcceptDrops(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  list_ = new QListWidget(this);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  // The viewport's events are filtered so drags start here. The list takes no drops itself, so
  // drops land on the chooser.
  list_->viewport()->installEventFilter(this);
  list_->setAcceptDrops(false);
  layout->addWidget(list_);
  connect(list_, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem* item) { grid_->setColumnVisible(item->data(Qt::UserRole).toInt(), true); });
  resize(180, 240);
}

// Rebuilds the list from scratch with every hidden column, storing each logical index under
// UserRole. It runs on each show, and the list changes only when refresh is called.
void ColumnChooser::refresh() {
  list_->clear();
  for (int c = 0; c < grid_->columnCount(); ++c) {
    if (grid_->isColumnVisible(c)) continue;
    auto* item = new QListWidgetItem(grid_->column(c).caption, list_);
    item->setData(Qt::UserRole, c);
  }
}

QStringList ColumnChooser::captions() const {
  QStringList out;
  for (int i = 0; i < list_->count(); ++i) out << list_->item(i)->text();
  return out;
}

void ColumnChooser::showEvent(QShowEvent* event) {
  refresh();
  QWidget::showEvent(event);
  emit visibilityChanged(true);
}

void ColumnChooser::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  emit visibilityChanged(false);
}

// Records the press point. Once the left button has moved startDragDistance from it, a drag starts
// for the item under that point, and the move is consumed so the list starts no selection drag of
// its own.
bool ColumnChooser::eventFilter(QObject* watched, QEvent* event) {
  if (watched == list_->viewport()) {
    if (event->type() == QEvent::MouseButtonPress) {
      pressPos_ = static_cast<QMouseEvent*>(event)->position().toPoint();
    } else if (event->type() == QEvent::MouseMove) {
      auto* me = static_cast<QMouseEvent*>(event);
      QListWidgetItem* item = list_->itemAt(pressPos_);
      if (item && (me->buttons() & Qt::LeftButton) &&
          (me->position().toPoint() - pressPos_).manhattanLength() >= QApplication::startDragDistance()) {
        auto* drag = new QDrag(this);
        drag->setMimeData(columnMimeData(item->data(Qt::UserRole).toInt(), QStringLiteral("chooser")));
        drag->exec(Qt::MoveAction);
        return true;
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

void ColumnChooser::dragEnterEvent(QDragEnterEvent* event) {
  QString origin;
  // Only columns dragged from the header are taken, so dropping here hides a visible column.
  if (columnFromMime(event->mimeData(), &origin) >= 0 && origin == QLatin1String("header"))
    event->acceptProposedAction();
  else
    event->ignore();
}

void ColumnChooser::dropEvent(QDropEvent* event) {
  QString origin;
  const int c = columnFromMime(event->mimeData(), &origin);
  if (c < 0 || origin != QLatin1String("header")) return event->ignore();
  grid_->setColumnVisible(c, false);
  event->acceptProposedAction();
}

}  // namespace qm::grid
