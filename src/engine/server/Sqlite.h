// Small RAII helpers over the SQLite C API for the server's own catalog work.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/OraError.h"

namespace qm::engine::server {

// An SQLite failure the server did not expect: reported as ORA-00600 with the
// SQLite text, so a bug is visible rather than silently swallowed.
[[noreturn]] void throwSqlite(sqlite3* db, std::string_view context);

// Runs one or more statements without results.
void execSql(sqlite3* db, std::string_view sql);

class Query {
public:
  Query(sqlite3* db, std::string_view sql);
  ~Query();
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  Query& bind(int i, std::int64_t v);
  Query& bind(int i, int v) { return bind(i, static_cast<std::int64_t>(v)); }
  Query& bind(int i, long long v) { return bind(i, static_cast<std::int64_t>(v)); }
  Query& bind(int i, std::string_view v);
  Query& bind(int i, const char* v) { return bind(i, std::string_view(v)); }
  Query& bind(int i, const std::string& v) { return bind(i, std::string_view(v)); }
  Query& bind(int i, double v);
  Query& bindNull(int i);
  Query& bindOpt(int i, const std::optional<std::string>& v) { return v ? bind(i, *v) : bindNull(i); }
  Query& bindOpt(int i, const std::optional<int>& v) {
    return v ? bind(i, static_cast<std::int64_t>(*v)) : bindNull(i);
  }

  // Steps once: true when a row is available.
  bool step();
  // Steps to completion (for statements without rows).
  void run();
  void reset();

  bool isNull(int col) const;
  std::int64_t integer(int col) const;
  double real(int col) const;
  std::string text(int col) const;
  std::optional<std::string> optText(int col) const;
  std::optional<int> optInt(int col) const;

  sqlite3_stmt* handle() const { return stmt_; }

private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

// One value from a query with up to a few text binds; nullopt when no row.
std::optional<std::string> queryText(sqlite3* db, std::string_view sql,
                                     std::initializer_list<std::string_view> binds = {});
std::optional<std::int64_t> queryInt(sqlite3* db, std::string_view sql,
                                     std::initializer_list<std::string_view> binds = {});

}  // namespace qm::engine::server
