// A schema of 20,000 tables for the benchmarks of the dictionary readers:
// one made by the server, the others' catalog rows copied straight into
// SQLite (the benchmarks measure reading them). Made once per run.
#pragma once

#include <sqlite3.h>

#include <QString>
#include <QTemporaryDir>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/Engine.h"

namespace qm::bench {

constexpr int kTables = 20000;

struct Schema20k {
  QTemporaryDir dir;
  QString path;
  std::shared_ptr<qm::engine::Server> server;

  Schema20k() {
    // The server writes its first passwords beside the user's settings.
    setenv("XDG_CONFIG_HOME", dir.filePath("config").toLocal8Bit().constData(), 1);
    setenv("XDG_DATA_HOME", dir.filePath("data").toLocal8Bit().constData(), 1);
    path = dir.filePath("explorer.qdb");
    const std::string file = path.toStdString();
    server = qm::engine::Server::openFile(file);
    server->logon("DEMO", "demo")->prepare("create table t_0 (id number)")->execute();
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(
        db,
        "INSERT INTO qm_obj(owner, name, type, status, created, last_ddl, generated, temporary, "
        "physical, tablespace) SELECT owner, ?, type, status, created, last_ddl, generated, "
        "temporary, physical, tablespace FROM qm_obj WHERE owner = 'DEMO' AND name = 'T_0' "
        "AND type = 'TABLE'",
        -1, &ins, nullptr);
    for (int i = 1; i < kTables; ++i) {
      const std::string name = "T_" + std::to_string(i);
      sqlite3_bind_text(ins, 1, name.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(ins) != SQLITE_DONE) std::abort();
      sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
};

inline Schema20k& schema20k() {
  static Schema20k s;
  return s;
}

}  // namespace qm::bench
