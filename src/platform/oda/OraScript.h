// Runs a script statement by statement (see sqltext::splitScript); each
// failing statement raises OnError, whose handler may let the script go on.
#pragma once

#include <QObject>
#include <QPointer>
#include <QVector>
#include <atomic>

#include "platform/oda/OdaTypes.h"
#include "platform/oda/OraParams.h"
#include "platform/oda/SqlText.h"

namespace qm::oda {

class TOraSession;

class TOraScript : public QObject {
  Q_OBJECT
public:
  explicit TOraScript(QObject* parent = nullptr) : QObject(parent) {}

  TOraSession* Session() const;  // the default session when none was set
  void setSession(TOraSession* session) { session_ = session; }
  QString SQL() const { return sql_; }
  void setSQL(const QString& text);
  TOraMacros& Macros() { return macros_; }
  TOraMacro& MacroByName(const QString& name) { return macros_.MacroByName(name); }

  // The statements the script will run (macros substituted).
  QVector<sqltext::ScriptStatement> Statements() const;

  // Runs every statement. Without a handler that continues, the first
  // error stops the script and is thrown (eaFail / eaException); eaAbort
  // stops silently.
  void Execute();
  // From any thread: the running statement fails with ORA-01013 and no
  // further one starts; the script throws that error whatever OnError
  // says. A break before Execute stops the script at its first statement.
  // The server may drop a break that comes between two calls: send it again
  // until Execute has returned.
  void Break();

  // The statement that failed last and its error offset within it.
  int ErrorOffset() const { return errorOffset_; }
  int ErrorLine() const { return errorLine_; }

signals:
  void BeforeExecute(const QString& sql);
  void AfterExecute(const QString& sql);
  // Default action eaFail; set *action to eaContinue to go on.
  void OnError(const qm::oda::EDatabaseError& error, const QString& sql, qm::oda::TErrorAction* action);

private:
  QPointer<TOraSession> session_;
  QString sql_;
  TOraMacros macros_;
  int errorOffset_ = 0;
  int errorLine_ = 0;
  std::atomic<bool> broken_{false};
};

}  // namespace qm::oda
