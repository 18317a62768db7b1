// A statement (usually a PL/SQL block) with named, typed binds, executed
// directly on its session.
#pragma once

#include <QObject>
#include <QPointer>
#include <memory>

#include "platform/oda/OdaTypes.h"
#include "platform/oda/OraDriver.h"
#include "platform/oda/OraParams.h"

namespace qm::oda {

// Forward declaration only; the session's members are used in the .cpp.
class TOraSession;

class TOraSQL : public QObject {
  Q_OBJECT
public:
  explicit TOraSQL(QObject* parent = nullptr);
  ~TOraSQL() override;

  TOraSession* Session() const;  // the default session when none was set
  void setSession(TOraSession* session);
  QString SQL() const { return sql_; }
  void setSQL(const QString& text);
  TOraParams& Params() { return params_; }
  TOraParam& ParamByName(const QString& name) { return params_.ParamByName(name); }
  TOraMacros& Macros() { return macros_; }
  bool AutoCommit() const { return autoCommit_; }
  void setAutoCommit(bool on) { autoCommit_ = on; }

  void Prepare();
  // True from a successful Prepare until setSQL, a session change, a disconnect or UnPrepare.
  bool Prepared() const { return cmd_ != nullptr; }
  void UnPrepare();
  TStatementKind StatementKind() const;
  void Execute();
  void Break();

  // -1 until an Execute succeeds; a failed execute keeps the previous count.
  qint64 RowsProcessed() const { return rowsProcessed_; }
  int ErrorOffset() const { return errorOffset_; }

signals:
  // false is emitted only for a server error, before it is rethrown; true comes after outputs and
  // any auto-commit.
  void AfterExecute(bool success);

private:
  TOraSession& session() const;

  QPointer<TOraSession> session_;
  QMetaObject::Connection sessionConn_;
  QString sql_;
  // The expanded CRLF text as prepared; Execute reports it to the monitor.
  QString sent_;
  TOraParams params_;
  TOraMacros macros_;
  bool autoCommit_ = true;
  std::unique_ptr<TOraDriverCommand> cmd_;
  qint64 rowsProcessed_ = -1;
  int errorOffset_ = 0;
};

}  // namespace qm::oda
