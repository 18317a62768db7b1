// A tablespace's page: its status, first data file, space, extent settings
// and free-space summary, and a chart with one bar of free and used
// megabytes per data file. It reads the DBA_ views.
#pragma once

#include "explorer/PropertyPage.h"

class QBarCategoryAxis;
class QBarSet;
class QChartView;
class QHorizontalStackedBarSeries;
class QLabel;
class QLineEdit;
class QTabWidget;
class QValueAxis;

namespace qm::explorer {

class TfraTBSProperties : public TPropertyPage {
  Q_OBJECT
public:
  explicit TfraTBSProperties(QWidget* owner);

  PageClass pageClass() const override { return PageClass::TBS; }

  void ShowTablespace(const QString& name) override;
  void LoadCurrentTab();
  // Fills the tab; the tab stays stale, so every show reads it again.
  void LoadTablespaceInfo();

  QString TablespaceName;

  QTabWidget* pacoTableSpace;
  QWidget* tashInfoTBS;
  QWidget* paEdit;
  QLabel* labStatus;
  QLabel* labDatafile;
  QLineEdit* ediUsedSpace;
  QLineEdit* ediFreeSpace;
  QLineEdit* ediTotalSpace;
  QLineEdit* ediInitial;
  QLineEdit* ediNext;
  QLineEdit* ediMin;
  QLineEdit* ediMax;
  QLineEdit* ediPCT;
  QLineEdit* ediBlocks;
  QLineEdit* ediMinFS;
  QLineEdit* ediAveFS;
  QLineEdit* ediMaxFS;
  QLineEdit* ediTotalFS;
  QChartView* chaTBS;
  QHorizontalStackedBarSeries* series;
  QBarSet* serFree;
  QBarSet* serUsed;
  QBarCategoryAxis* axisFiles;
  QValueAxis* axisValues;

private:
  void fill();
};

}  // namespace qm::explorer
