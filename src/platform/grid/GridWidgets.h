// The parts of DataGrid: its header, view, indicator column, group panel,
// footer, filter bar and column chooser.
#pragma once

#include <QFrame>
#include <QHeaderView>
#include <QTableView>
#include <QWidget>

class QLabel;
class QListWidget;
class QListWidgetItem;

namespace qm::grid {

class DataGrid;

// Drag payload of a column: its logical index.
inline constexpr char kColumnMime[] = "application/x-qm-grid-column";
QMimeData* columnMimeData(int column, const QString& origin);
// The column a payload carries (-1 when none) and where it came from.
int columnFromMime(const QMimeData* mime, QString* origin = nullptr);

// Column headers: sort arrows for every sorted column (click order shown by
// a number when several), a filter glyph, and dragging a column out to the
// group panel or the column chooser.
class GridHeader : public QHeaderView {
  Q_OBJECT

public:
  GridHeader(DataGrid* grid, QWidget* parent);
  // The filter glyph's rectangle inside a section's rectangle.
  static QRect filterGlyphRect(const QRect& section);

protected:
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
  QSize sectionSizeFromContents(int logicalIndex) const override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

public:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

private:
  DataGrid* grid_;
  int pressed_ = -1;
  QPoint pressPos_;
  bool glyphPressed_ = false;
};

// The row indicator: an arrow at the current row, a pencil mark while the
// row is edited.
class IndicatorHeader : public QHeaderView {
  Q_OBJECT

public:
  IndicatorHeader(DataGrid* grid, QWidget* parent);

protected:
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
  QSize sizeHint() const override;

private:
  DataGrid* grid_;
};

class GridView : public QTableView {
  Q_OBJECT

public:
  explicit GridView(DataGrid* grid);

  QString searchText() const { return search_; }
  void clearSearch();
  // The band of a group row, for painting and hit tests (viewport coordinates).
  QRect groupBandRect(int row) const;
  QRect expandGlyphRect(int row) const;

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

private:
  bool autoSearchKey(QKeyEvent* event);
  bool findFrom(int startRow, const QString& text);
  void toggleGroup(int row);

  DataGrid* grid_;
  QString search_;
  bool moving_ = false;
};

// Group panel: a chip per grouped column, in level order; drop a column
// header here to group by it, drag a chip away to ungroup.
class GroupPanel : public QFrame {
  Q_OBJECT

public:
  explicit GroupPanel(DataGrid* grid);
  QRect chipRect(int level) const;
  int chipAt(const QPoint& pos) const;  // level, -1 when none
  int dropLevel(const QPoint& pos) const;
  QSize sizeHint() const override;

  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  DataGrid* grid_;
  int pressedLevel_ = -1;
  QPoint pressPos_;
};

// The summary footer, its cells lined up with the header sections.
class FooterBar : public QWidget {
  Q_OBJECT

public:
  explicit FooterBar(DataGrid* grid);
  int columnAt(int x) const;
  QRect cellRect(int column) const;
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  int offset() const;
  DataGrid* grid_;
};

// The active filter as text, with a button that clears it.
class FilterBar : public QFrame {
  Q_OBJECT

public:
  explicit FilterBar(DataGrid* grid);
  void refresh();
  QString text() const;

private:
  DataGrid* grid_;
  QLabel* label_;
};

// The column chooser: a tool window listing the hidden columns; double-click
// or drag one onto the header to show it, drag a header here to hide it.
class ColumnChooser : public QWidget {
  Q_OBJECT

public:
  explicit ColumnChooser(DataGrid* grid);
  void refresh();
  QListWidget* list() const { return list_; }
  QStringList captions() const;

  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

signals:
  void visibilityChanged(bool visible);

protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  DataGrid* grid_;
  QListWidget* list_;
  QPoint pressPos_;
};

}  // namespace qm::grid
