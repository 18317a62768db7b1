// One page of the master/detail window: a table chooser above a data view.
#pragma once

#include <QFrame>
#include <QStringList>

class QComboBox;
class QLabel;

namespace qm {

namespace oda {
class TOraDataSource;
class TOraSession;
class TSmartQuery;
}  // namespace oda

class TfraData;

class TfraMasterDetail : public QFrame {
  Q_OBJECT

public:
  explicit TfraMasterDetail(oda::TOraSession* session, QWidget* parent = nullptr);

  // Replaces the chooser's list, sorted without regard to case, with
  // nothing chosen.
  void setTables(const QStringList& tables);
  // The chosen table; empty when none.
  QString Table() const;

  QFrame* paBorder = nullptr;
  TfraData* fraData = nullptr;
  QWidget* paBar = nullptr;
  QLabel* labTable = nullptr;
  QComboBox* coboTable = nullptr;
  oda::TSmartQuery* smquData = nullptr;
  oda::TOraDataSource* dasoData = nullptr;
};

}  // namespace qm
