/*
 * Keeps one statement's text, macros and binds, and runs it on the session it was given or, when
 * none was given, the default one. setSQL drops any prepared command and rebuilds macros and binds
 * from the text. Prepare expands the macros, prepares the statement on the session and adds the
 * binds that only the server reported. Execute prepares if needed, binds, reports to the monitor,
 * runs, reads outputs back and lets the session commit when AutoCommit is on.
 */
#include "platform/oda/OraSQL.h"

#include "platform/oda/OraSession.h"
#include "platform/oda/SqlText.h"

namespace qm::oda {

TOraSQL::TOraSQL(QObject* parent) : QObject(parent) {}

TOraSQL::~TOraSQL() { UnPrepare(); }

TOraSession* TOraSQL::Session() const { return session_ ? session_.data() : TOraSession::DefaultSession(); }

TOraSession& TOraSQL::session() const {
  TOraSession* s = Session();
  if (!s) throw EDatabaseError(QStringLiteral("Session is not defined"));
  return *s;
}

void TOraSQL::setSession(TOraSession* s) {
  if (s == session_) return;
  UnPrepare();
  QObject::disconnect(sessionConn_);
  session_ = s;
  // The direct connection drops the command while the session still has its connection, so no
  // prepared command outlives it.
  if (s)
    sessionConn_ = connect(
        s, &TOraSession::BeforeDisconnect, this, [this] { UnPrepare(); }, Qt::DirectConnection);
}

void TOraSQL::setSQL(const QString& text) {
  UnPrepare();
  sql_ = text;
  macros_.Rebuild(sqltext::macroNames(text));
  params_.Rebuild(sqltext::bindNames(macros_.Expand(text)));
}

void TOraSQL::Prepare() {
  if (cmd_) return;
  // Reset only when a real prepare happens; an already prepared statement keeps the last offset.
  errorOffset_ = 0;
  const QString text = sqltext::toCrLf(macros_.Expand(sql_));
  if (text.trimmed().isEmpty()) throw EDatabaseError(QStringLiteral("SQL statement is empty"));
  try {
    cmd_ = session().prepare(text);
  } catch (const EOraError& e) {
    errorOffset_ = e.ErrorOffset() > 0 ? e.ErrorOffset() : 0;
    throw;
  }
  sent_ = text;
  detail::mergeServerBinds(*cmd_, params_);
}

void TOraSQL::UnPrepare() { cmd_.reset(); }

TStatementKind TOraSQL::StatementKind() const {
  return cmd_ ? detail::statementKind(cmd_->kind()) : skUnknown;
}

void TOraSQL::Execute() {
  Prepare();
  detail::bindParams(*cmd_, params_, false);
  session().notifyMonitor(sent_, params_.Describe());
  try {
    cmd_->execute();
  } catch (const EOraError& e) {
    errorOffset_ = e.ErrorOffset() > 0 ? e.ErrorOffset() : 0;
    emit AfterExecute(false);
    throw;
  }
  rowsProcessed_ = cmd_->rowsProcessed();
  detail::readOutParams(*cmd_, params_, false);
  if (autoCommit_) session().afterExecute(cmd_->kind());
  emit AfterExecute(true);
}

void TOraSQL::Break() {
  if (TOraSession* s = Session()) s->BreakExecution();
}

}  // namespace qm::oda
