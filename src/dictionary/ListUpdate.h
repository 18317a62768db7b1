// Helpers of the fillers for list and tree widgets.
#pragma once

class QTreeWidget;
class QTreeWidgetItem;

namespace qm::dict {

// Holds back painting and signals of a list while a filler rebuilds it.
class ListUpdate {
public:
  explicit ListUpdate(QTreeWidget* list);
  ~ListUpdate();
  ListUpdate(const ListUpdate&) = delete;
  ListUpdate& operator=(const ListUpdate&) = delete;

private:
  QTreeWidget* list_;
  bool updates_;
  bool signals_;
};

// Gives the item the explorer image `index` (kept in ImageIndexRole too).
void setItemImage(QTreeWidgetItem* item, int index);

}  // namespace qm::dict
