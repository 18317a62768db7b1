// An object type's page: its specification and body, and Edit, which opens
// them in a SQL window of their own.
#pragma once

#include "explorer/PropertyPage.h"

class QAction;
class QTabWidget;
class QToolBar;

namespace qm {

class TSynMemo;

namespace explorer {

class TfraADProperties : public TPropertyPage {
  Q_OBJECT
public:
  explicit TfraADProperties(QWidget* owner);

  PageClass pageClass() const override { return PageClass::AD; }

  void ShowType(const QString& name) override;
  void actEditExecute();

  QString ObjectName;

  QToolBar* tobaAbstractData;
  QTabWidget* pacoAbstractData;
  QWidget* tashSourceAbstractData;
  TSynMemo* ediAbstractData;
  QAction* actEdit;

private:
  void loadSource();
};

}  // namespace explorer
}  // namespace qm
