// The server's Statement kinds: translated SQL (queries and DML) and actions
// (DDL, transaction control, session statements, EXPLAIN PLAN).
#pragma once

#include <sqlite3.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/server/ServerSession.h"
#include "engine/sql/Lexer.h"
#include "engine/sql/Translator.h"

namespace qm::engine::server {

// Lets statements outlive their session safely: every call then fails ORA-03114.
struct SessionLife {
  std::atomic<bool> alive{true};
};

// Common bind handling: names upper-cased, one value per name.
class StatementBase : public Statement {
public:
  StatementBase(ServerSession& session, std::shared_ptr<SessionLife> life, std::string text,
                StatementKind kind, std::vector<std::string> bindNames);
  ~StatementBase() override;

  StatementKind kind() const override { return kind_; }
  const std::string& text() const override { return text_; }
  const std::vector<std::string>& bindNames() const override { return bindNames_; }
  void bind(std::string_view name, const Value& value, ParamDirection direction) override;
  void bindCursor(std::string_view name) override;
  const std::vector<ColumnDesc>& columns() const override { return columns_; }
  bool fetch(std::vector<Value>& row) override { return false; }
  std::int64_t rowsProcessed() const override { return rows_; }
  Value outValue(std::string_view name) const override;
  std::unique_ptr<Statement> outCursor(std::string_view name) override;

protected:
  ServerSession& session();  // ORA-03114 when the session is gone
  const Value* boundValue(const std::string& upperName) const;

  ServerSession* session_;
  std::shared_ptr<SessionLife> life_;
  std::string text_;
  StatementKind kind_;
  std::vector<std::string> bindNames_;
  std::map<std::string, Value> values_;
  std::vector<ColumnDesc> columns_;
  std::int64_t rows_ = 0;
  std::uint64_t address_ = 0;
};

// SELECT / INSERT / UPDATE / DELETE / MERGE through the translator.
class SqlStatement : public StatementBase {
public:
  SqlStatement(ServerSession& session, std::shared_ptr<SessionLife> life, std::string text,
               std::shared_ptr<const sql::Translation> translation);
  ~SqlStatement() override;

  void execute() override;
  bool fetch(std::vector<Value>& row) override;
  const std::vector<std::vector<Value>>& returnedRows() const override { return returned_; }
  // The ROWID of the row a FOR UPDATE query fetched last (WHERE CURRENT OF).
  Value currentRowid() const { return currentRowid_; }

  const sql::Translation& translation() const { return *translation_; }
  // Ends an unfinished query (DDL needs its table): the next fetch fails.
  void abandon();
  bool forUpdate() const { return translation_->forUpdate; }
  // Reads the rows not yet fetched into memory and ends the query's read of
  // the database: a session cannot begin writing while one of its cursors
  // still reads a state older than another session's commit. The cursor
  // goes on with those rows (and then with the error that ended the reading,
  // if one did).
  void readAhead();

private:
  void bindAll();
  void readRow(std::vector<Value>& row);
  void finishQuery();
  std::int64_t runMore(ServerSession& s);
  // Runs further SQLite statements with the statement's binds; the rows
  // they change, where `counting` and the translation counts them.
  std::int64_t runSteps(ServerSession& s, const std::vector<std::string>& steps, bool counting);
  void runAll(ServerSession& s);

  std::shared_ptr<const sql::Translation> translation_;
  sqlite3_stmt* stmt_ = nullptr;
  std::vector<std::vector<Value>> returned_;
  std::deque<std::vector<Value>> ahead_;  // rows read by readAhead, not yet fetched
  std::deque<Value> aheadRowids_;         // their ROWIDs, for WHERE CURRENT OF
  std::optional<OraError> aheadError_;    // what ended readAhead's reading early
  bool readAll_ = false;                  // readAhead reached the end: nothing more to step
  Value currentRowid_;
  bool pendingRow_ = false;
  bool done_ = true;
  bool abandoned_ = false;
};

// Anything that runs as one action at execute().
class ActionStatement : public StatementBase {
public:
  using Action = std::function<void(ServerSession&, ActionStatement&)>;
  ActionStatement(ServerSession& session, std::shared_ptr<SessionLife> life, std::string text,
                  StatementKind kind, Action action);
  void execute() override;
  void setRows(std::int64_t n) { rows_ = n; }

private:
  Action action_;
};

// DDL and session statements (in Ddl.cpp): parses `cls.tokens` at execute.
ActionStatement::Action ddlAction(const sql::Classification& cls, std::string text);
ActionStatement::Action sessionAction(const sql::Classification& cls, std::string text);
// EXPLAIN PLAN (in Explain.cpp).
ActionStatement::Action explainAction(const sql::Classification& cls, std::string text);

// Maps a dictionary type name to the interface's OraType.
OraType oraTypeFromName(const std::string& dataType);
// The dictionary's type name of a described column: "TIMESTAMP(6)",
// "INTERVAL DAY(2) TO SECOND(6)", "NUMBER", ...
std::string dataTypeName(const ColumnDesc& desc);

}  // namespace qm::engine::server
