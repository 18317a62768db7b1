// A sequence's page: its settings and the grants on it.
#pragma once

#include "explorer/PropertyPage.h"

class QTabWidget;
class QTreeWidget;

namespace qm::explorer {

class TfraSequence : public TPropertyPage {
  Q_OBJECT
public:
  explicit TfraSequence(QWidget* owner);

  PageClass pageClass() const override { return PageClass::Sequence; }

  void ShowSequence(const QString& name) override;
  // 0 information, 1 grants.
  void LoadCurrentTab();
  void liviColumnClick(QTreeWidget* list, int column);

  QString ObjectName;
  int SortColumnIndex = -1;
  bool SortDescending = false;

  QTabWidget* pacoIndex;
  QWidget* tashSeq;
  QTreeWidget* liviSeq;
  QWidget* tashGrants;
  QTreeWidget* liviGrants;
};

}  // namespace qm::explorer
