// An index's page: its columns and its storage.
#pragma once

#include "explorer/PropertyPage.h"

class QTabWidget;
class QTreeWidget;

namespace qm::explorer {

// Its tabs follow LoadCurrentTab's numbering: tashColumnsIndex is tab 0 and tashStorage is tab 1,
// each with its own list.
class TfraIndexProperties : public TPropertyPage {
  Q_OBJECT
public:
  explicit TfraIndexProperties(QWidget* owner);

  PageClass pageClass() const override { return PageClass::Index; }

  void ShowIndex(const QString& name) override;
  // 0 columns, 1 storage.
  void LoadCurrentTab();
  void liviColumnClick(QTreeWidget* list, int column);

  QString ObjectName;
  // Starts at -1, an index no column has, so no column is chosen for sorting at first.
  int SortColumnIndex = -1;
  bool SortDescending = false;

  QTabWidget* pacoIndex;
  QWidget* tashColumnsIndex;
  QTreeWidget* liviColumnsIndex;
  QWidget* tashStorage;
  QTreeWidget* liviStorage;
};

}  // namespace qm::explorer
