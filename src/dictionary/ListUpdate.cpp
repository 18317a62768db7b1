#include "dictionary/ListUpdate.h"

#include <QTreeWidget>

#include "dictionary/MainWindowAccess.h"

namespace qm::dict {

ListUpdate::ListUpdate(QTreeWidget* list)
    : list_(list), updates_(list->updatesEnabled()), signals_(list->signalsBlocked()) {
  list_->setUpdatesEnabled(false);
  list_->blockSignals(true);
}

ListUpdate::~ListUpdate() {
  list_->blockSignals(signals_);
  list_->setUpdatesEnabled(updates_);
}

void setItemImage(QTreeWidgetItem* item, int index) {
  item->setData(0, ImageIndexRole, index);
  if (IMainServices* main = MainServices()) item->setIcon(0, main->ExplorerImage(index));
}

}  // namespace qm::dict
