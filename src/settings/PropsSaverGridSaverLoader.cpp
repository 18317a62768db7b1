/*
 * Saves and loads a QTableWidget's column widths and row heights alongside its ordinary
 * properties. GridSave and GridLoad first run the generic component path on the item. They then
 * wrap the grid in a TColumnComponent, whose ColWidths and RowHeights properties expose the sizes
 * as string lists, and run the generic path again on a temporary item bound to that wrapper. On
 * load, the loaded lists reach the grid only through Apply, and a refused list is reported
 * afterwards unless the saver ignores errors.
 */
#include "settings/PropsSaverGridSaverLoader.h"

#include <QHeaderView>
#include <QTableWidget>

#include "settings/PropsSaver.h"

namespace qm {

namespace {

bool allSizes(const QStringList& list) {
  for (const QString& s : list) {
    bool ok = false;
    // Only trimmed integer text passes, so " 80" is accepted and "80px" is not. An empty list
    // passes.
    s.trimmed().toInt(&ok);
    if (!ok) return false;
  }
  return true;
}

// The temporary item of the two lists, with the grid item's keys.
std::unique_ptr<TCompInfoItem> listsItem(TCompInfoItem& item, TColumnComponent& columns) {
  // The temporary item shares the grid item's RootKey and BaseKey, so the two lists are stored
  // beside the grid's own properties as Name.ColWidths and Name.RowHeights.
  auto temp = std::make_unique<TCompInfoItem>(item.Saver());
  temp->RootKey = item.RootKey;
  temp->BaseKey = item.BaseKey;
  temp->SetComponent(&columns);
  for (const char* name : {"ColWidths", "RowHeights"}) {
    TPropInfoItem* p =
        temp->AddProperty(item.ItemName + QLatin1Char('.') + QLatin1String(name), QLatin1String(name));
    p->IfClassStoreAsLink = false;
  }
  return temp;
}

}  // namespace

QStringList TColumnComponent::ColWidths() {
  // The list is read from the grid only once. After a setter has run, the flag is already set and
  // the loaded list is returned, which is how Apply sees loaded values.
  if (!widthsBuilt_) {
    for (int c = 0; c < grid_->columnCount(); ++c) widths_ << QString::number(grid_->columnWidth(c));
    widthsBuilt_ = true;
  }
  return widths_;
}

// A list with an entry that is no integer changes nothing and is reported
// (setters must not throw through the meta-object system).
void TColumnComponent::SetColWidths(const QStringList& widths) {
  if (!allSizes(widths)) {
    Refused = true;
    return;
  }
  widths_ = widths;
  widthsBuilt_ = true;
}

QStringList TColumnComponent::RowHeights() {
  if (!heightsBuilt_) {
    for (int r = 0; r < grid_->rowCount(); ++r) heights_ << QString::number(grid_->rowHeight(r));
    heightsBuilt_ = true;
  }
  return heights_;
}

void TColumnComponent::SetRowHeights(const QStringList& heights) {
  if (!allSizes(heights)) {
    Refused = true;
    return;
  }
  heights_ = heights;
  heightsBuilt_ = true;
}

void TColumnComponent::Apply() {
  const QStringList widths = ColWidths(), heights = RowHeights();
  // Each loop stops at the shorter of the list and the grid: five stored widths on a 3-column grid
  // set columns 0 to 2. A list that was never loaded holds the grid's own sizes and sets them
  // unchanged.
  for (int c = 0; c < widths.size() && c < grid_->columnCount(); ++c)
    grid_->setColumnWidth(c, widths[c].trimmed().toInt());
  for (int r = 0; r < heights.size() && r < grid_->rowCount(); ++r)
    grid_->setRowHeight(r, heights[r].trimmed().toInt());
}

void GridSave(TCompInfoItem& item, TLoadSavePerformer& performer) {
  GenericComponentSave(item, performer);
  auto* grid = qobject_cast<QTableWidget*>(item.Component());
  // A component that is not a QTableWidget gets only the generic save.
  if (!grid) return;
  TColumnComponent columns(grid);
  auto temp = listsItem(item, columns);
  GenericComponentSave(*temp, performer);
}

void GridLoad(TCompInfoItem& item, TLoadSavePerformer& performer) {
  GenericComponentLoad(item, performer);
  auto* grid = qobject_cast<QTableWidget*>(item.Component());
  if (!grid) return;
  TColumnComponent columns(grid);
  auto temp = listsItem(item, columns);
  GenericComponentLoad(*temp, performer);
  // Sizes are applied only after both lists have been loaded.
  columns.Apply();
  if (columns.Refused && !item.Saver()->IgnoreErrors) item.Saver()->Report(EPropsSaver(1, item.ItemName));
}

}  // namespace qm
