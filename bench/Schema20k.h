// A schema of 20,000 tables for the benchmarks of the dictionary readers:
// one made by the server, the others' catalog rows copied straight into
// SQLite (the benchmarks measure reading them). Made once per run.
#pragma once

#include <sqlite3.h>

#include "BenchServer.h"

namespace qm::bench {

constexpr int kTables = 20000;

struct Schema20k : ServerFile {
  Schema20k() : ServerFile("explorer.qdb") {
    server->logon("DEMO", "demo")->prepare("create table t_0 (id number)")->execute();
    sqlite3* db = nullptr;
    sqlite3_open(path.toStdString().c_str(), &db);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    copyObjectRow(db, "T_", "TABLE", kTables);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
};

inline Schema20k& schema20k() {
  static Schema20k s;
  return s;
}

}  // namespace qm::bench
