// The PL/SQL engine as the server's PL/SQL handler.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "engine/plsql/Interp.h"
#include "engine/server/PlSqlHandler.h"

namespace qm::engine::server {
class ServerSession;
}

namespace qm::engine::plsql {

class ServerHandler : public server::PlSqlHandler {
public:
  std::unique_ptr<Statement> prepare(server::ServerSession& session, std::string_view text,
                                     const sql::Classification& cls) override;

  // The session's interpreter (created on first use).
  Vm& vmOf(server::ServerSession& s);

  // DDL on stored units.
  void create(server::ServerSession& s, const std::string& text, const sql::Classification& cls);
  void alter(server::ServerSession& s, const std::string& text, const sql::Classification& cls);
  void drop(server::ServerSession& s, const std::string& text, const sql::Classification& cls);
  // Compiles a stored unit again from its source; true when it has no errors.
  // `onUse`: compiled again because a call found it invalid; the caller's
  // transaction stays open.
  bool recompile(server::ServerSession& s, std::int64_t objId, bool debug, bool onUse = false);

  // Changes whenever the unit is replaced, recompiled or dropped.
  std::uint64_t stamp(std::int64_t objId);

  void connectionOpened(server::ServerImpl& server, sqlite3* db) override;
  void databaseOpened(server::ServerImpl& server) override;
  std::int64_t takeTriggerRows(server::ServerSession& session) override;
  bool dmlStarting(server::ServerSession& session, std::int64_t tableId) override;
  void fireStatementTriggers(server::ServerSession& session, std::int64_t tableId, StatementKind kind,
                             bool before) override;
  std::optional<sql::FunctionRef> resolveFunction(server::ServerSession& session, std::string_view schema,
                                                  std::string_view package, std::string_view name) override;
  std::optional<sql::TypeRef> resolveType(server::ServerSession& session, std::string_view owner,
                                          std::string_view name) override;
  void callFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv);

  // Row trigger plumbing called from SQLite (see Triggers.cpp).
  struct TriggerCall;
  void fire(sqlite3_context* ctx, int argc, sqlite3_value** argv);
  void newValue(sqlite3_context* ctx, int argc, sqlite3_value** argv);
  void rowChanged(sqlite3_context* ctx, bool pop);

private:
  void bump(std::int64_t objId);
  void store(server::ServerSession& s, std::int64_t id, const CompiledUnit& u, const std::string* source);
  void writeArguments(server::ServerSession& s, std::int64_t id, const Unit& unit);
  // STANDARD and the DBMS_ packages in the dictionary (source, arguments,
  // synonyms), once per database; `wait` waits for another writer.
  void installSysPackages(server::ServerImpl& server, bool wait);
  void ensureSysPackages(server::ServerSession& s);
  void triggersChanged(server::ServerSession& s);

  void syncTriggers(sqlite3* db);
  server::ServerSession* sessionOf(sqlite3* db);

  server::ServerImpl* server_ = nullptr;
  std::uint64_t triggerGeneration_ = 1;
  // per connection: trigger generation and catalog version its TEMP triggers match
  std::map<sqlite3*, std::pair<std::uint64_t, std::uint64_t>> connectionGeneration_;
  // per connection: tables with enabled statement triggers
  std::map<sqlite3*, std::set<std::int64_t>> statementTables_;
  std::mutex mu_;
  std::map<std::int64_t, std::uint64_t> stamps_;
  std::uint64_t stampCounter_ = 0;
  bool sysDone_ = false;
  std::chrono::steady_clock::time_point nextSysTry_{};
};

}  // namespace qm::engine::plsql
