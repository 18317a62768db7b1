// The data dictionary: USER_/ALL_/DBA_ views and the V$ views, as SQLite views
// over the catalog tables (and over the live session registry for V$).
#pragma once

#include <sqlite3.h>

#include <string>
#include <vector>

namespace qm::engine::server {

class Catalog;

struct DictColumn {
  std::string name;
  std::string type;  // Oracle type text: VARCHAR2(30), NUMBER, DATE, LONG, RAW(8) ...
};

// Parses an Oracle type text ("VARCHAR2(30)", "NUMBER(10,2)", "DATE") into the
// catalog's (data_type, length, precision, scale).
struct TypeSpec {
  std::string dataType;
  int length = 0;
  int precision = -1;  // -1: none
  int scale = -1;
};
TypeSpec parseTypeText(const std::string& text);

// Creates the dictionary views (SYS-owned, public synonyms, grants) in a new
// catalog.
void createDictionary(sqlite3* db, Catalog& catalog);
// Gives the family views (USER_/ALL_/DBA_) of a database made by an earlier
// version today's text where it differs. Best effort: it takes the write lock
// only when a view is out of date, and never waits for it.
void refreshDictionaryViews(sqlite3* db);

// The V$ views' virtual table modules; registered on every connection.
struct VirtualTableSpec {
  std::string module;  // eponymous virtual table name, e.g. qm_v_session
  std::string view;    // V_$ view name, e.g. V_$SESSION
  std::vector<DictColumn> columns;
};
const std::vector<VirtualTableSpec>& virtualTableSpecs();

}  // namespace qm::engine::server
