/*
 * Runs a macro-expanded script one statement at a time on its session, letting the session
 * auto-commit after each. Execute checks the break flag before every statement, reports each to
 * the monitor, and on a database error records offset and line, then lets the OnError handler
 * continue, stop quietly or rethrow. After a break, errors are always rethrown.
 */
#include "platform/oda/OraScript.h"

#include "platform/oda/OraSession.h"

namespace qm::oda {

TOraSession* TOraScript::Session() const {
  return session_ ? session_.data() : TOraSession::DefaultSession();
}

void TOraScript::setSQL(const QString& text) {
  sql_ = text;
  macros_.Rebuild(sqltext::macroNames(text));
}

QVector<sqltext::ScriptStatement> TOraScript::Statements() const {
  return sqltext::splitScript(macros_.Expand(sql_));
}

void TOraScript::Break() {
  broken_ = true;
  if (TOraSession* s = Session()) s->BreakExecution();
}

void TOraScript::Execute() {
  // A break counts for this run only, however it ends.
  struct Unbreak {
    std::atomic<bool>& flag;
    ~Unbreak() { flag = false; }
  } unbreak{broken_};
  TOraSession* s = Session();
  if (!s) throw EDatabaseError(QStringLiteral("Session is not defined"));
  errorOffset_ = 0;
  errorLine_ = 0;
  for (const sqltext::ScriptStatement& st : Statements()) {
    // broken_ is atomic because Break may set it from another thread between statements.
    if (broken_) throw EOraError::cancelled();
    emit BeforeExecute(st.text);
    const QString sent = sqltext::toCrLf(st.text);
    try {
      std::unique_ptr<TOraDriverCommand> cmd = s->prepare(sent);
      s->notifyMonitor(sent, {});
      cmd->execute();
      s->afterExecute(cmd->kind());
    } catch (const EDatabaseError& e) {
      // Only server errors carry an offset; other database errors keep the offset and line of the
      // last server error in this run, or 0.
      if (auto* ora = dynamic_cast<const EOraError*>(&e)) {
        errorOffset_ = ora->ErrorOffset() > 0 ? ora->ErrorOffset() : 0;
        errorLine_ = st.line;
      }
      if (broken_) throw;  // a broken script does not go on
      TErrorAction action = eaFail;
      emit OnError(e, st.text, &action);
      if (action == eaContinue) continue;
      // eaAbort returns without AfterExecute for the failed statement; eaException and eaFail both
      // rethrow.
      if (action == eaAbort) return;
      throw;
    }
    emit AfterExecute(st.text);
  }
}

}  // namespace qm::oda
