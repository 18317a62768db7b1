#include "dictionary/ListUpdate.h"

#include <QHeaderView>
#include <QTreeWidget>
#include <algorithm>

#include "dictionary/MainWindowAccess.h"

namespace qm::dict {

ListUpdate::ListUpdate(QTreeWidget* list)
    : list_(list), updates_(list->updatesEnabled()), signals_(list->signalsBlocked()) {
  list_->setUpdatesEnabled(false);
  list_->blockSignals(true);
}

ListUpdate::~ListUpdate() {
  // A column keeps the width it was given and grows to its caption and its
  // widest text, within reason: a long comment may still be cut, a column
  // name never.
  constexpr int kWidest = 400;
  for (int c = 0; c < list_->columnCount(); ++c) {
    const int given = list_->columnWidth(c);
    const int caption = list_->header()->sectionSizeHint(c);
    list_->resizeColumnToContents(c);
    list_->setColumnWidth(c, std::max({given, caption, std::min(list_->columnWidth(c), kWidest)}));
  }
  list_->blockSignals(signals_);
  list_->setUpdatesEnabled(updates_);
}

void setItemImage(QTreeWidgetItem* item, int index) {
  item->setData(0, ImageIndexRole, index);
  if (IMainServices* main = MainServices()) item->setIcon(0, main->ExplorerImage(index));
}

}  // namespace qm::dict
