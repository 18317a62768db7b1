// The hook through which the server hands PL/SQL to the PL/SQL engine.
//
// The server classifies every prepared text. Anonymous blocks (BEGIN /
// DECLARE / CALL), CREATE [OR REPLACE] of a PL/SQL unit (PACKAGE [BODY],
// PROCEDURE, FUNCTION, TRIGGER, TYPE [BODY]), ALTER <unit> ... COMPILE and
// DROP <unit> go to the installed handler, which returns its own Statement.
// Without a handler, blocks answer ORA-06550 and unit DDL ORA-00900.
//
// The handler runs SQL on the same session through ServerSession::prepare
// (re-entrant on the calling thread), writes the catalog through
// ServerSession::catalog() (see Catalog.h for the tables it fills) and calls
// ServerSession::ddlCommit() before it changes the catalog.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "engine/Engine.h"
#include "engine/sql/Lexer.h"
#include "engine/sql/Translator.h"

namespace qm::engine::server {

class ServerSession;
class ServerImpl;

class PlSqlHandler {
public:
  virtual ~PlSqlHandler() = default;
  // `cls` is the statement's classification (verb, object type, name, tokens).
  virtual std::unique_ptr<Statement> prepare(ServerSession& session, std::string_view text,
                                             const sql::Classification& cls) = 0;
  // A new connection of a session: PL/SQL row triggers hook into its DML here.
  virtual void connectionOpened(ServerImpl& server, sqlite3* db) {}
  // The database is open (and created when new): the built-in packages enter
  // the dictionary here, so that they are there from the first logon.
  virtual void databaseOpened(ServerImpl& server) {}
  // Rows a DML statement changed through triggers that rewrote the row
  // (SQLite does not count them); taken once by the statement.
  virtual std::int64_t takeTriggerRows(ServerSession& session) { return 0; }
  // A DML statement on table `tableId` is about to run. True when the table
  // has statement triggers: the server then runs fireStatementTriggers before
  // and after the statement, all under one savepoint undone on error.
  virtual bool dmlStarting(ServerSession& session, std::int64_t tableId) { return false; }
  virtual void fireStatementTriggers(ServerSession& session, std::int64_t tableId, StatementKind kind,
                                     bool before) {}
  // A stored (package) function called from SQL; see sql::Resolver.
  virtual std::optional<sql::FunctionRef> resolveFunction(ServerSession& session, std::string_view schema,
                                                          std::string_view package, std::string_view name) {
    return std::nullopt;
  }
  // An object or collection type for SQL; see sql::Resolver.
  virtual std::optional<sql::TypeRef> resolveType(ServerSession& session, std::string_view owner,
                                                  std::string_view name) {
    return std::nullopt;
  }
};

// The PL/SQL engine defines this (a strong definition overrides the server's
// weak default, which returns nullptr). Called once per opened server.
std::shared_ptr<PlSqlHandler> createPlSqlHandler();

// For tests and embedders: a factory used instead of createPlSqlHandler() by
// servers opened afterwards. nullptr restores the default.
using PlSqlHandlerFactory = std::shared_ptr<PlSqlHandler> (*)();
void setPlSqlHandlerFactory(PlSqlHandlerFactory factory);

}  // namespace qm::engine::server
