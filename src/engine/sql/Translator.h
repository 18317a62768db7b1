// Oracle SQL -> SQLite SQL. The server owns the catalog; the translator asks it
// about names through Resolver and returns SQLite text, the bind order and the
// result columns as Oracle would describe them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Engine.h"

struct sqlite3;

namespace qm::engine::sql {

// A column of a table or view as the catalog records it.
struct CatalogColumn {
  std::string name;  // dictionary name (upper-case unless quoted)
  ColumnDesc desc;   // Oracle type, size, precision, scale, nullable
};

// A table, view or sequence a statement names, as the server resolved it.
struct ObjectRef {
  enum class Kind { Table, View, Sequence, Dual };
  Kind kind = Kind::Table;
  std::string owner;                  // dictionary owner
  std::string name;                   // dictionary name
  std::string physical;               // SQLite identifier, already quoted
  std::int64_t objectId = 0;          // OBJECT_ID; part of ROWID texts
  std::vector<CatalogColumn> columns; // in COLUMN_ID order (tables and views)
};

class Resolver {
public:
  virtual ~Resolver() = default;
  // `owner` empty: the current schema first, then public synonyms. Synonyms
  // are followed. nullopt when there is no such object the session may see.
  virtual std::optional<ObjectRef> resolve(std::string_view owner, std::string_view name) = 0;
  virtual std::string currentSchema() const = 0;
};

struct Translation {
  std::string sqlite;                // SQLite statement text
  StatementKind kind = StatementKind::Other;
  // For each SQLite parameter ?1..?n: the Oracle bind name, upper-cased.
  std::vector<std::string> params;
  // Distinct bind names in order of first appearance.
  std::vector<std::string> bindNames;
  // Result columns of a query.
  std::vector<ColumnDesc> columns;
  // Objects the statement reads or writes (dependencies, locks, V$ views).
  std::vector<ObjectRef> objects;
  bool forUpdate = false;
  bool nowait = false;
};

// Translates SELECT / WITH / INSERT / UPDATE / DELETE / MERGE. Throws OraError
// with the 0-based character offset into `text` for parse and name errors.
Translation translate(std::string_view text, Resolver& resolver);

// Translates a column expression or condition (CHECK, DEFAULT) written
// against `table` to SQLite text.
std::string translateExpression(std::string_view text, const ObjectRef& table, Resolver& resolver);

// Registers the Oracle functions, aggregates and collations the translated
// text calls. The server registers, per connection, the session-bound ones:
// ora_nextval(owner, name), ora_currval(owner, name), ora_user(), ora_uid().
void registerFunctions(sqlite3* db);

}  // namespace qm::engine::sql
