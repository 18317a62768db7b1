// Context menus of the result grids: the column header menu (sort, group,
// remove, column selector, alignment, best fit) and the footer menu of the
// summary kinds, for the footer panel and for group footers. One manager,
// shared by every grid of the program, hit-tests the grid and shows them.
#pragma once

#include <QPoint>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <stdexcept>

#include "platform/grid/DataGrid.h"

class QAction;
class QMenu;

namespace qm::dataviews {

// Raised by the menus' checks ("Parameter column is NULL") and by an unknown
// manager request.
class EGridMenuError : public std::runtime_error {
public:
  explicit EGridMenuError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

class TdxCustomDBGridPopupMenu {
public:
  virtual ~TdxCustomDBGridPopupMenu();

  QMenu* PopupMenu() const { return menu_.get(); }
  qm::grid::DataGrid* Grid() const { return grid_; }
  int Column() const { return column_; }  // logical column, -1 when none

  // Binds the menu to a column of a grid, updates its items and shows it
  // at a screen point (without waiting for a choice).
  void Popup(qm::grid::DataGrid* grid, int column, const QPoint& globalPos);
  void PopupAtCursor(qm::grid::DataGrid* grid, int column);
  // The items as the next pop-up would show them, without showing it.
  void Prepare(qm::grid::DataGrid* grid, int column);

  // Appends an item to `parent` (the menu's root when null); a "-" caption
  // makes a separator with tag -1.
  QAction* AddMenuItem(QMenu* parent, const QString& caption, int tag, std::function<void()> click);

protected:
  TdxCustomDBGridPopupMenu();
  virtual void CreateItems() = 0;
  virtual void UpdateItems() {}
  // The bound column, or the assertion "Parameter column is NULL".
  int checkedColumn() const;

private:
  std::unique_ptr<QMenu> menu_;
  QPointer<qm::grid::DataGrid> grid_;
  int column_ = -1;
};

class TdxDBGridHeaderPopupMenu : public TdxCustomDBGridPopupMenu {
public:
  TdxDBGridHeaderPopupMenu();

  QAction* sortAscending() const { return sortAscending_; }
  QAction* sortDescending() const { return sortDescending_; }
  QAction* removeItem() const { return remove_; }
  QAction* groupByItem() const { return groupBy_; }
  QAction* columnSelectorItem() const { return selector_; }
  QAction* alignmentItem(int alignment) const { return align_[alignment]; }  // 0 left, 1 right, 2 centre

protected:
  void CreateItems() override;
  void UpdateItems() override;

private:
  QAction* sortAscending_ = nullptr;
  QAction* sortDescending_ = nullptr;
  QAction* remove_ = nullptr;
  QAction* groupBy_ = nullptr;
  QAction* selector_ = nullptr;
  QAction* align_[3] = {};
};

class TdxDBGridFooterPopupMenu : public TdxCustomDBGridPopupMenu {
public:
  TdxDBGridFooterPopupMenu();

  bool IsGroupFooter = false;
  int SummaryItem = -1;  // index into the grid's group summary items (group footer only)

  QAction* kindItem(int kind) const { return kinds_[kind]; }  // 0 None ... 5 Average

protected:
  void CreateItems() override;
  void UpdateItems() override;

private:
  void choose(int kind);
  QAction* kinds_[6] = {};
};

class TdxDBGridPopupMenuManager {
public:
  TdxDBGridPopupMenuManager();
  ~TdxDBGridPopupMenuManager();

  // 0: the current manager (null when none); 1: the current one, created
  // when there is none; 2: forget the current one without freeing it;
  // anything else raises "Illegal request %d in AccessInstance".
  static TdxDBGridPopupMenuManager* AccessInstance(int request);
  static TdxDBGridPopupMenuManager* Instance() { return AccessInstance(1); }
  // Frees the current manager; the program's end runs it.
  static void Release();

  TdxDBGridHeaderPopupMenu* HeaderMenu() const { return header_.get(); }
  TdxDBGridFooterPopupMenu* FooterMenu() const { return footer_.get(); }

  // Hit-tests the grid under the mouse cursor and shows the header menu or
  // a footer menu for the column there; true when a column was found.
  bool ShowGridPopup(qm::grid::DataGrid* grid);
  // The same at a point of the grid, the menu shown at `globalPos`.
  bool ShowGridPopupAt(qm::grid::DataGrid* grid, const QPoint& gridPos, const QPoint& globalPos);

private:
  std::unique_ptr<TdxDBGridHeaderPopupMenu> header_;
  std::unique_ptr<TdxDBGridFooterPopupMenu> footer_;
};

}  // namespace qm::dataviews
