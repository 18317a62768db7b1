// A tiny catalog over an in-memory SQLite database for the SQL translator's
// tests: tables are created in SQLite and described to the translator by a
// fake Resolver.
#pragma once

#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "engine/sql/Lexer.h"
#include "engine/sql/Translator.h"

namespace qm::engine::sql::testing {

// One column for FakeDb::table. Every field is copied unchanged into the catalog's column
// description; only type also picks the SQLite affinity.
struct ColSpec {
  std::string name;
  OraType type;
  int size = 0;
  int precision = 0;
  int scale = -127;
  bool nullable = true;
};

// Resolver over an in-memory SQLite database. objects_ maps "OWNER.NAME" to the description handed
// to the translator, and each table's rows live in a physical SQLite table named "OWNER_NAME". run
// translates Oracle text through this resolver and executes the result on the same connection.
class FakeDb : public Resolver {
public:
  FakeDb() {
    sqlite3_open(":memory:", &db_);
    registerFunctions(db_);
    // ora_user answers SCOTT, matching currentSchema and resolve's default owner.
    sqlite3_create_function_v2(
        db_, "ora_user", 0, SQLITE_UTF8, nullptr,
        [](sqlite3_context* c, int, sqlite3_value**) { sqlite3_result_text(c, "SCOTT", -1, SQLITE_STATIC); },
        nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(
        db_, "ora_uid", 0, SQLITE_UTF8, nullptr,
        [](sqlite3_context* c, int, sqlite3_value**) { sqlite3_result_int(c, 42); }, nullptr, nullptr,
        nullptr);
    // qm_seq holds one counter per sequence; sequence() adds a row, and the two functions below
    // bump and read it.
    exec("CREATE TABLE qm_seq(owner TEXT, name TEXT, value INTEGER, PRIMARY KEY(owner, name))");
    // The connection itself is passed as user data so the callbacks can run SQL on it.
    sqlite3_create_function_v2(db_, "ora_nextval", 2, SQLITE_UTF8, db_, seqNext, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db_, "ora_currval", 2, SQLITE_UTF8, db_, seqCurr, nullptr, nullptr, nullptr);
  }
  ~FakeDb() override { sqlite3_close(db_); }

  sqlite3* db() const { return db_; }

  // Throws with SQLite's message and the failing text; err is freed before the throw.
  void exec(const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
      std::string m = err ? err : "?";
      sqlite3_free(err);
      throw std::runtime_error("setup failed: " + m + " in " + sql);
    }
  }

  // Creates table OWNER.NAME (physical "OWNER_NAME") with the columns given.
  void table(const std::string& name, const std::vector<ColSpec>& cols, const std::string& owner = "SCOTT",
             ObjectRef::Kind kind = ObjectRef::Kind::Table) {
    ObjectRef o;
    o.kind = kind;
    o.owner = owner;
    o.name = name;
    // For example, owner SCOTT and name PLAN_TABLE give the physical table "SCOTT_PLAN_TABLE",
    // which the tests insert into directly.
    o.physical = quoteSqliteName(owner + "_" + name);
    // Ids count up from 5000 in creation order.
    o.objectId = nextId_++;
    std::string ddl = "CREATE TABLE " + o.physical + " (";
    for (std::size_t i = 0; i < cols.size(); ++i) {
      CatalogColumn c;
      c.name = cols[i].name;
      c.desc.name = cols[i].name;
      c.desc.type = cols[i].type;
      c.desc.size = cols[i].size;
      c.desc.precision = cols[i].precision;
      c.desc.scale = cols[i].scale;
      c.desc.nullable = cols[i].nullable;
      o.columns.push_back(c);
      if (i) ddl += ", ";
      // Number gets NUMBER (numeric affinity), Raw gets BLOB, and every other type, including Date
      // and Long, is stored as TEXT.
      const char* aff = cols[i].type == OraType::Number ? "NUMBER"
                        : cols[i].type == OraType::Raw  ? "BLOB"
                                                        : "TEXT";
      ddl += quoteSqliteName(c.name) + " " + aff;
    }
    ddl += ")";
    // Creating the same physical table twice fails here and throws, so an existing objects_ entry
    // is not overwritten.
    exec(ddl);
    objects_[owner + "." + name] = o;
  }
  void sequence(const std::string& name, const std::string& owner = "SCOTT") {
    ObjectRef o;
    o.kind = ObjectRef::Kind::Sequence;
    o.owner = owner;
    o.name = name;
    o.objectId = nextId_++;
    objects_[owner + "." + name] = o;
    // The counter starts at 0, so the first nextval returns 1.
    exec("INSERT INTO qm_seq VALUES ('" + owner + "', '" + name + "', 0)");
  }
  void publicSynonym(const std::string& name, const std::string& owner, const std::string& target) {
    // One target per synonym name; a later call replaces the earlier one.
    synonyms_[name] = owner + "." + target;
  }

  std::optional<ObjectRef> resolve(std::string_view owner, std::string_view name) override {
    // An empty owner means the current schema, SCOTT.
    std::string key = (owner.empty() ? std::string("SCOTT") : std::string(owner)) + "." + std::string(name);
    auto it = objects_.find(key);
    if (it != objects_.end()) return it->second;
    // Synonyms are tried only for unqualified names and only after the SCOTT lookup misses. A
    // synonym whose target is not in objects_ resolves to nothing.
    if (owner.empty()) {
      auto s = synonyms_.find(std::string(name));
      if (s != synonyms_.end()) {
        auto t = objects_.find(s->second);
        if (t != objects_.end()) return t->second;
      }
    }
    return std::nullopt;
  }
  std::string currentSchema() const override { return "SCOTT"; }

  // Runs Oracle text; rows as "a|b" joined by ";", NULL shown as "~".
  std::string run(const std::string& oracle, const std::map<std::string, std::string>& binds = {},
                  Translation* out = nullptr) {
    // out receives its copy before execution, so the translation is still available when execution
    // throws.
    Translation t = translate(oracle, *this);
    if (out) *out = t;
    std::string result = runOne(t.sqlite, t.params, binds);
    // Extra statements run after the main one with the same params and binds. Their rows are
    // discarded; only the first statement's result is returned.
    for (const auto& more : t.moreSqlite) runOne(more, t.params, binds);
    return result;
  }

  // params[i] names the i-th placeholder and is bound at index i + 1. Names beyond the statement's
  // placeholder count are ignored, and placeholders without a name stay unbound, which SQLite
  // treats as NULL.
  std::string runOne(const std::string& sql, const std::vector<std::string>& params,
                     const std::map<std::string, std::string>& binds) {
    Translation t;
    t.sqlite = sql;
    t.params = params;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, t.sqlite.c_str(), -1, &st, nullptr) != SQLITE_OK) {
      std::string m = sqlite3_errmsg(db_);
      throw std::runtime_error("prepare failed: " + m + "\n  " + t.sqlite);
    }
    int count = sqlite3_bind_parameter_count(st);
    for (std::size_t i = 0; i < t.params.size() && static_cast<int>(i) < count; ++i) {
      auto b = binds.find(t.params[i]);
      // Missing or empty values bind as NULL, so a test cannot bind an empty string.
      if (b == binds.end() || b->second.empty())
        sqlite3_bind_null(st, static_cast<int>(i + 1));
      else
        sqlite3_bind_text(st, static_cast<int>(i + 1), b->second.c_str(), -1, SQLITE_TRANSIENT);
    }
    std::string result;
    int rc;
    bool firstRow = true;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      if (!firstRow) result += ";";
      firstRow = false;
      int n = sqlite3_column_count(st);
      for (int i = 0; i < n; ++i) {
        if (i) result += "|";
        switch (sqlite3_column_type(st, i)) {
          case SQLITE_NULL: result += "~"; break;
          case SQLITE_INTEGER: result += std::to_string(sqlite3_column_int64(st, i)); break;
          case SQLITE_FLOAT: {
            char buf[40];
            // Doubles print with 15 significant digits; whole numbers stored as integers take the
            // INTEGER branch instead.
            std::snprintf(buf, sizeof buf, "%.15g", sqlite3_column_double(st, i));
            result += buf;
            break;
          }
          case SQLITE_BLOB: {
            const auto* p = static_cast<const unsigned char*>(sqlite3_column_blob(st, i));
            // Blobs print as upper-case hex, e.g. X'00AB' becomes "00AB".
            static const char* hex = "0123456789ABCDEF";
            for (int k = 0; k < sqlite3_column_bytes(st, i); ++k) {
              result += hex[p[k] >> 4];
              result += hex[p[k] & 15];
            }
            break;
          }
          default: result += reinterpret_cast<const char*>(sqlite3_column_text(st, i)); break;
        }
      }
    }
    // The message is copied before finalize, then converted by errorFromSqlite into the exception
    // that is thrown.
    if (rc != SQLITE_DONE) {
      std::string m = sqlite3_errmsg(db_);
      sqlite3_finalize(st);
      throw errorFromSqlite(m);
    }
    sqlite3_finalize(st);
    return result;
  }

private:
  // Bumps the counter, then answers through seqCurr with the new value. For an unknown sequence
  // the update changes nothing and seqCurr finds no row, which leaves the result NULL.
  static void seqNext(sqlite3_context* c, int, sqlite3_value** a) {
    sqlite3* db = static_cast<sqlite3*>(sqlite3_user_data(c));
    std::string o = reinterpret_cast<const char*>(sqlite3_value_text(a[0]));
    std::string n = reinterpret_cast<const char*>(sqlite3_value_text(a[1]));
    std::string sql = "UPDATE qm_seq SET value = value + 1 WHERE owner='" + o + "' AND name='" + n + "'";
    sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    seqCurr(c, 2, a);
  }
  static void seqCurr(sqlite3_context* c, int, sqlite3_value** a) {
    sqlite3* db = static_cast<sqlite3*>(sqlite3_user_data(c));
    std::string o = reinterpret_cast<const char*>(sqlite3_value_text(a[0]));
    std::string n = reinterpret_cast<const char*>(sqlite3_value_text(a[1]));
    sqlite3_stmt* st;
    std::string sql = "SELECT value FROM qm_seq WHERE owner='" + o + "' AND name='" + n + "'";
    sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
    if (sqlite3_step(st) == SQLITE_ROW) sqlite3_result_int64(c, sqlite3_column_int64(st, 0));
    sqlite3_finalize(st);
  }

  sqlite3* db_ = nullptr;
  // Keyed "OWNER.NAME"; synonyms_ maps a synonym name to such a key.
  std::map<std::string, ObjectRef> objects_;
  std::map<std::string, std::string> synonyms_;
  std::int64_t nextId_ = 5000;
};

}  // namespace qm::engine::sql::testing
