/*
 * Builds one page of the master/detail window: a smart query on the given session feeds a data
 * source, and a TfraData frame bound to that source sits under a bar holding the table chooser.
 * The query locks rows immediately, does not commit by itself, and refreshes each posted row from
 * the table. setTables fills the chooser and Table reads the choice back.
 */
#include "dataviews/FrameMasterDetail.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

#include "dataviews/FrameData.h"
#include "platform/oda/OraDataSet.h"

namespace qm {

// The query and data source are children of this frame, so they are deleted with it; the data
// frame is bound once here, before any data set is opened.
TfraMasterDetail::TfraMasterDetail(oda::TOraSession* session, QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("fraMasterDetail"));
  smquData = new oda::TSmartQuery(this);
  smquData->setObjectName(QStringLiteral("smquData"));
  smquData->setSession(session);
  smquData->setCheckMode(oda::cmNone);
  smquData->setLockMode(oda::lmLockImmediate);
  // A posted row shows what the table holds (a NUMBER's scale, CHAR's blanks, triggers).
  smquData->setDMLRefresh(true);
  smquData->setAutoCommit(false);
  dasoData = new oda::TOraDataSource(this);
  dasoData->setObjectName(QStringLiteral("dasoData"));
  dasoData->setDataSet(smquData);

  paBorder = new QFrame(this);
  paBorder->setObjectName(QStringLiteral("paBorder"));
  paBorder->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  paBar = new QWidget(paBorder);
  paBar->setObjectName(QStringLiteral("paBar"));
  paBar->setFixedHeight(32);
  labTable = new QLabel(QStringLiteral("Table"), paBar);
  labTable->setObjectName(QStringLiteral("labTable"));
  coboTable = new QComboBox(paBar);
  coboTable->setObjectName(QStringLiteral("coboTable"));
  coboTable->setEditable(false);
  coboTable->setFixedWidth(217);
  labTable->setBuddy(coboTable);
  auto* bar = new QHBoxLayout(paBar);
  bar->setContentsMargins(8, 4, 8, 4);
  bar->addWidget(labTable);
  bar->addWidget(coboTable);
  bar->addStretch(1);

  fraData = new TfraData(paBorder);
  fraData->setObjectName(QStringLiteral("fraData"));
  fraData->setDataSource(dasoData);

  auto* inner = new QVBoxLayout(paBorder);
  inner->setContentsMargins(1, 1, 1, 1);
  inner->setSpacing(0);
  inner->addWidget(paBar);
  // The data frame takes all the height left over after the fixed 32-pixel bar.
  inner->addWidget(fraData, 1);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(paBorder);
}

void TfraMasterDetail::setTables(const QStringList& tables) {
  QStringList sorted = tables;
  // A stable sort keeps names that differ only in case in the order given, e.g. "emp" before "EMP"
  // when passed that way.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
  coboTable->clear();
  coboTable->addItems(sorted);
  // With nothing chosen, Table answers empty until the user picks a table.
  coboTable->setCurrentIndex(-1);
}

QString TfraMasterDetail::Table() const {
  return coboTable->currentIndex() >= 0 ? coboTable->currentText() : QString();
}

}  // namespace qm
