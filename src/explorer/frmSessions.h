// The sessions window: the instance's user sessions with their I/O
// counters, coloured by status, and for the selected one its open cursors
// (with the chosen cursor's whole text), its locked objects and its
// connection information. Kill ends the selected session.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

class QPushButton;
class QSplitter;
class QTabWidget;

namespace qm {

namespace oda {
class TSmartQuery;
class TOraDataSource;
class TOraSession;
}  // namespace oda

class TfraData;
class TSynMemo;

// The background of a session row by its status; invalid keeps the grid's.
QColor SessionStatusColor(const QString& status);

// "ALTER SYSTEM KILL SESSION 'sid,serial#'"; empty values stay empty.
QString KillSessionStatement(const QString& sid, const QString& serial);

class TforSessions : public QWidget {
  Q_OBJECT
public:
  explicit TforSessions(QWidget* parent = nullptr);
  ~TforSessions() override;

  // Every query of the window runs on `session`.
  void setSession(oda::TOraSession* session);

  oda::TSmartQuery* smquSession = nullptr;
  oda::TSmartQuery* smquSQLs = nullptr;
  oda::TSmartQuery* smquSQL = nullptr;
  oda::TSmartQuery* smquLocked = nullptr;
  oda::TSmartQuery* smquConnectInfo = nullptr;
  oda::TOraDataSource* dasoSessions = nullptr;
  oda::TOraDataSource* dasoSQLs = nullptr;
  oda::TOraDataSource* oraLocked = nullptr;
  oda::TOraDataSource* dasoConnectInfo = nullptr;

  TfraData* fraSessions = nullptr;
  QTabWidget* pacoOthers = nullptr;
  QWidget* tashSQLs = nullptr;
  QWidget* tashLocked = nullptr;
  QWidget* tashConnectInfo = nullptr;
  TfraData* fraSQLs = nullptr;
  TSynMemo* ediSQL = nullptr;
  TfraData* fraLocked = nullptr;
  TfraData* fraConnectInfo = nullptr;
  QPushButton* butRefresh = nullptr;
  QPushButton* buKill = nullptr;

  void butRefreshClick();
  void buKillClick();
  void LoadSQLText();
  // The background of a cell of the session grid: its row's status colour.
  QColor fraSessionsdbgrDataCustomDrawCell(int sourceRow, int column) const;

private:
  void applySessionColumns();
  bool piecesOpen_ = false;  // Refresh opened the cursor's pieces
};

}  // namespace qm
