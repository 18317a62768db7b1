// A trigger's page: its CREATE text, and Edit, which opens it in a SQL
// window of its own.
#pragma once

#include "explorer/PropertyPage.h"

class QAction;
class QTabWidget;
class QToolBar;

namespace qm {

class TSynMemo;

namespace explorer {

class TfraTriggersProperties : public TPropertyPage {
  Q_OBJECT
public:
  explicit TfraTriggersProperties(QWidget* owner);

  PageClass pageClass() const override { return PageClass::Triggers; }

  void ShowTrigger(const QString& name) override;
  void actEditExecute();

  QString ObjectName;

  QToolBar* tobaTrigger;
  QTabWidget* pacoTrigger;
  QWidget* tashSourceTrigger;
  TSynMemo* ediTrigger;
  QAction* actEdit;

private:
  void loadSource();
};

}  // namespace explorer
}  // namespace qm
