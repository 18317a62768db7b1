// Transaction control, ALTER SESSION, ALTER SYSTEM and LOCK TABLE.
#include <set>

#include "engine/server/ServerSession.h"
#include "engine/server/Sqlite.h"
#include "engine/server/Statements.h"
#include "engine/server/Tables.h"
#include "engine/sql/Translator.h"

namespace qm::engine::server {

namespace {

using sql::Token;
using sql::TokenType;

// Reads a token list whose last token is the end marker; the list must hold at least that token.
struct Cursor {
  const std::vector<Token>& t;
  std::size_t i = 0;
  // Positions past the end clamp to the last token; with tokens (a, b, end) and i = 1, peek(5)
  // returns end.
  const Token& peek(std::size_t k = 0) const { return t[std::min(i + k, t.size() - 1)]; }
  const Token& next() {
    const Token& x = peek();
    // The cursor never moves past the end token, so repeated next() calls at the end keep
    // returning it.
    if (i < t.size() - 1) ++i;
    return x;
  }
  // Consumes the token only when it matches.
  bool accept(std::string_view w) {
    if (!peek().is(w)) return false;
    next();
    return true;
  }
  // Errors point at the offset of the token being looked at.
  [[noreturn]] void fail(int code, const std::string& msg) const { throw OraError(code, msg, peek().offset); }
  void expectEnd() const {
    if (peek().isEnd()) return;
    // A trailing ';' gives ORA-00911; any other leftover token gives ORA-00933.
    if (peek().isOp(";")) fail(911, "invalid character");
    fail(933, "SQL command not properly ended");
  }
  // Statements read loosely still end without a ';'.
  void noSemicolon() const {
    // Scans the whole statement, including tokens already read, so a ';' anywhere is refused.
    for (const Token& tok : t) {
      if (tok.isOp(";")) throw OraError(911, "invalid character", tok.offset);
    }
  }
};

// The server's own savepoints (a PL/SQL call's, a RETURNING's) may be set in
// a trigger; a user's may not.
bool isInternalSavepoint(const std::string& name) { return name.rfind("QM$", 0) == 0; }

// SET CONSTRAINT[S] ALL | [schema.]name [, ...] DEFERRED | IMMEDIATE: ORA-02448
// for a constraint that does not exist, ORA-02447 to defer one that is not
// deferrable.
void setConstraints(ServerSession& s, Cursor& c) {
  // Skips SET and CONSTRAINT(S); transaction() has already checked both by peeking.
  c.next();
  c.next();
  std::vector<std::pair<std::string, std::string>> names;
  std::vector<int> offsets;
  if (!c.accept("ALL")) {
    do {
      const Token& first = c.next();
      if (!first.isName()) c.fail(2448, "constraint does not exist");
      // An unqualified name belongs to the session's current schema.
      std::pair<std::string, std::string> name{s.currentSchema(), first.text};
      // Offsets are kept parallel to names, so a failed lookup can point at the name it concerns.
      offsets.push_back(first.offset);
      if (c.peek().isOp(".")) {
        c.next();
        const Token& second = c.next();
        if (!second.isName()) c.fail(2448, "constraint does not exist");
        name = {first.text, second.text};
      }
      names.push_back(name);
    } while (c.peek().isOp(",") && (c.next(), true));
  }
  bool deferred = c.accept("DEFERRED");
  if (!deferred && !c.accept("IMMEDIATE")) c.fail(905, "missing keyword");
  c.expectEnd();
  // Lookups run only after the whole statement has parsed, so syntax errors come first; with ALL
  // the list is empty and nothing is checked.
  for (std::size_t i = 0; i < names.size(); ++i) {
    // A NULL can_defer counts as not deferrable, and only C, P, U and R constraints are found; any
    // other kind reports ORA-02448.
    auto row = queryText(s.db(),
                         "SELECT coalesce(can_defer, 'NOT DEFERRABLE') FROM qm_cons WHERE owner = ? AND "
                         "constraint_name = ? AND constraint_type IN ('C', 'P', 'U', 'R')",
                         {names[i].first, names[i].second});
    if (!row) throw OraError(2448, "constraint does not exist", offsets[i]);
    // IMMEDIATE accepts constraints that are not deferrable.
    if (deferred && *row != "DEFERRABLE")
      throw OraError(2447, "cannot defer a constraint that is not deferrable", offsets[i]);
  }
  // Reached only when every named constraint passed both checks.
  s.setConstraints(names, deferred);
}

void transaction(ServerSession& s, Cursor& c) {
  if (c.accept("COMMIT")) {
    c.accept("WORK");
    // The comment text token is skipped without being checked.
    if (c.accept("COMMENT")) c.next();
    c.expectEnd();
    s.ddlCommit();
    return;
  }
  if (c.accept("ROLLBACK")) {
    c.accept("WORK");
    if (c.accept("TO")) {
      c.accept("SAVEPOINT");
      // Any token is taken as the savepoint name, unlike SAVEPOINT, which demands a name.
      std::string name = c.next().text;
      c.expectEnd();
      // Inside a trigger only user savepoints are checked; ROLLBACK TO QM$X at trigger depth 1
      // skips the check.
      if (s.triggerDepth > 0 && !isInternalSavepoint(name)) s.checkTransactionControlAllowed("ROLLBACK");
      s.rollbackTo(name);
      return;
    }
    c.expectEnd();
    // A full ROLLBACK is always checked, whatever the trigger depth.
    s.checkTransactionControlAllowed("ROLLBACK");
    s.rollback();
    return;
  }
  if (c.accept("SAVEPOINT")) {
    const Token& n = c.next();
    if (!n.isName()) c.fail(905, "missing keyword");
    c.expectEnd();
    if (s.triggerDepth > 0 && !isInternalSavepoint(n.text)) s.checkTransactionControlAllowed("SET SAVEPOINT");
    s.savepoint(n.text);
    return;
  }
  // Looks two tokens ahead before SET is consumed, so SET CONSTRAINTS is told apart from SET
  // TRANSACTION.
  if (c.peek().is("SET") && (c.peek(1).is("CONSTRAINT") || c.peek(1).is("CONSTRAINTS"))) {
    setConstraints(s, c);
    return;
  }
  // SET TRANSACTION READ ONLY holds; READ WRITE, ISOLATION LEVEL and USE
  // ROLLBACK SEGMENT are accepted.
  if (c.accept("SET")) {
    c.noSemicolon();
    c.accept("TRANSACTION");
    // Everything except READ ONLY, ISOLATION LEVEL included, leads to read-write; the remaining
    // tokens are not read.
    if (c.peek().is("READ") && c.peek(1).is("ONLY")) {
      // Only READ ONLY is checked against transaction control.
      s.checkTransactionControlAllowed();
      s.setTransactionReadOnly();
    } else {
      s.setTransactionReadWrite();
    }
    return;
  }
  c.fail(900, "invalid SQL statement");
}

}  // namespace

ActionStatement::Action sessionAction(const sql::Classification& clsIn, std::string textIn) {
  // The classification is copied into shared ownership, so the returned action can be run any
  // number of times.
  auto cls = std::make_shared<sql::Classification>(clsIn);
  (void)textIn;
  return [cls](ServerSession& s, ActionStatement&) {
    // A fresh cursor for each run, so every execution parses from the first token.
    Cursor c{cls->tokens};
    if (cls->kind == StatementKind::Transaction) {
      transaction(s, c);
      return;
    }
    if (c.accept("LOCK")) {
      c.noSemicolon();
      c.accept("TABLE");
      // The owner stays empty for an unqualified name, and resolve receives it that way.
      std::string owner, name = c.next().text;
      if (c.peek().isOp(".")) {
        c.next();
        owner = name;
        name = c.next().text;
      }
      bool nowait = false;
      // Remaining tokens are scanned only for NOWAIT; in LOCK TABLE t IN EXCLUSIVE MODE NOWAIT the
      // lock mode is passed over.
      while (!c.peek().isEnd()) {
        if (c.peek().is("NOWAIT")) nowait = true;
        c.next();
      }
      auto ref = s.resolve(owner, name);
      // Resolution comes before beginWrite, so a missing table raises ORA-00942 before any write
      // starts.
      if (!ref) throw OraError(942, "table or view does not exist", cls->nameOffset);
      s.beginWrite(nowait);
      s.noteWork();
      s.noteLocked(ref->objectId);
      return;
    }
    if (c.accept("SET")) {
      // SET ROLE ...: roles are fixed per account here.
      c.noSemicolon();
      return;
    }
    // ALTER is optional here.
    c.accept("ALTER");
    if (c.accept("SESSION")) {
      if (c.accept("SET")) {
        // Reads NAME = value pairs until the end, with no separators; each setting takes effect as
        // it is read, so settings before a failing pair stay applied.
        while (!c.peek().isEnd()) {
          const Token& param = c.next();
          if (!param.isName()) c.fail(922, "missing or invalid option");
          if (!c.peek().isOp("=")) c.fail(922, "missing or invalid option");
          c.next();
          const Token& value = c.next();
          if (value.isEnd()) c.fail(922, "missing or invalid option");
          std::string p = param.text;
          if (p == "CURRENT_SCHEMA") {
            // CURRENT_SCHEMA must name an existing user in qm_user.
            if (!queryInt(s.db(), "SELECT 1 FROM qm_user WHERE username = ?", {value.text})) {
              throw OraError(1435, "user does not exist", value.offset);
            }
            s.setCurrentSchema(value.text);
          } else if (p == "CONSTRAINTS") {
            // DEFAULT clears the session-level setting instead of choosing a mode.
            if (value.is("DEFERRED") || value.is("IMMEDIATE"))
              s.setSessionConstraints(value.is("DEFERRED"));
            else if (value.is("DEFAULT"))
              s.setSessionConstraints(std::nullopt);
            else
              throw OraError(922, "missing or invalid option", value.offset);
          } else if (p == "PLSQL_DEBUG") {
            // Any value other than TRUE stores false.
            s.extension("plsql_debug") = value.is("TRUE");
          } else if (p == "NLS_DATE_FORMAT") {
            // Only NLS_DATE_FORMAT requires a quoted string and is passed to the database; other
            // NLS_ parameters store the token text as given.
            if (value.type != TokenType::String) c.fail(922, "missing or invalid option");
            sql::setNlsDateFormat(s.db(), value.text);
            s.extension(p) = value.text;
          } else if (p.rfind("NLS_", 0) == 0) {
            s.extension(p) = value.text;
          } else {
            // Built once; these parameters are accepted and ignored.
            static const std::set<std::string> known = {"SQL_TRACE",
                                                        "OPTIMIZER_MODE",
                                                        "OPTIMIZER_GOAL",
                                                        "TIME_ZONE",
                                                        "EVENTS",
                                                        "SORT_AREA_SIZE",
                                                        "HASH_AREA_SIZE",
                                                        "SKIP_UNUSABLE_INDEXES",
                                                        "ISOLATION_LEVEL",
                                                        "CURSOR_SHARING",
                                                        "GLOBAL_NAMES",
                                                        "STATISTICS_LEVEL",
                                                        "TIMED_STATISTICS",
                                                        "PLSQL_WARNINGS",
                                                        "PLSQL_CODE_TYPE",
                                                        "QUERY_REWRITE_ENABLED",
                                                        "DB_FILE_MULTIBLOCK_READ_COUNT",
                                                        "MAX_DUMP_FILE_SIZE",
                                                        "WORKAREA_SIZE_POLICY",
                                                        "PLSQL_COMPILER_FLAGS"};
            // The error points at the parameter name, not at its value.
            if (!known.count(p)) throw OraError(2248, "invalid option for ALTER SESSION", param.offset);
          }
        }
        return;
      }
      // ALTER SESSION ENABLE/DISABLE ... and CLOSE DATABASE LINK: accepted.
      return;
    }
    if (c.accept("SYSTEM")) {
      // The privilege check comes before KILL is parsed, so a non-DBA gets ORA-01031 even for
      // malformed text.
      if (!s.isDba()) throw OraError(1031, "insufficient privileges");
      if (c.accept("KILL")) {
        if (!c.accept("SESSION")) c.fail(905, "missing keyword");
        const Token& id = c.next();
        // The session ID must be one quoted 'sid,serial' string.
        if (id.type != TokenType::String) throw OraError(26, "missing or invalid session ID", id.offset);
        const std::string& v = id.text;
        auto comma = v.find(',');
        // Drops spaces, then accepts 1 to 9 digits, which keeps stoi within int; ' 12 , 345 '
        // gives 12 and 345, anything else gives -1.
        auto digits = [](const std::string& x) {
          std::string t;
          for (char ch : x) {
            if (ch != ' ') t += ch;
          }
          if (t.empty() || t.size() > 9) return -1;
          for (char ch : t) {
            if (ch < '0' || ch > '9') return -1;
          }
          return std::stoi(t);
        };
        // Without a comma both parts are -1, so ORA-00026 follows.
        int sid = comma == std::string::npos ? -1 : digits(v.substr(0, comma));
        int serial = comma == std::string::npos ? -1 : digits(v.substr(comma + 1));
        if (sid < 0 || serial < 0) throw OraError(26, "missing or invalid session ID", id.offset);
        // Both options are optional, and only in this order.
        c.accept("IMMEDIATE");
        c.accept("POST_TRANSACTION");
        c.expectEnd();
        // The caller's own sid is passed along with the target.
        s.serverImpl().killSession(sid, serial, s.sid());
        return;
      }
      // Other ALTER SYSTEM commands have nothing to do in an embedded server.
      return;
    }
    c.fail(900, "invalid SQL statement");
  };
}

}  // namespace qm::engine::server
