// A private server for the benchmarks: its database in a temporary folder,
// and the copies of catalog rows that give a schema its many objects
// without compiling each one.
#pragma once

#include <sqlite3.h>

#include <QString>
#include <QTemporaryDir>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/Engine.h"

namespace qm::bench {

// The server writes its first passwords beside the user's settings.
inline void settingsIn(const QTemporaryDir& dir) {
  setenv("XDG_CONFIG_HOME", dir.filePath("config").toLocal8Bit().constData(), 1);
  setenv("XDG_DATA_HOME", dir.filePath("data").toLocal8Bit().constData(), 1);
}

struct ServerFile {
  QTemporaryDir dir;
  QString path;
  std::shared_ptr<qm::engine::Server> server;

  explicit ServerFile(const QString& fileName) {
    settingsIn(dir);
    path = dir.filePath(fileName);
    server = qm::engine::Server::openFile(path.toStdString());
  }
};

// Adds DEMO's object `<prefix>0` of `type` again under the names <prefix>1
// up to <prefix><count - 1>, straight into the catalog (inside the caller's
// transaction): the benchmarks read those rows, they never use the objects.
inline void copyObjectRow(sqlite3* db, const std::string& prefix, const std::string& type, int count) {
  sqlite3_stmt* ins = nullptr;
  const std::string sql =
      "INSERT INTO qm_obj(owner, name, type, status, created, last_ddl, generated, temporary, "
      "physical, tablespace) SELECT owner, ?, type, status, created, last_ddl, generated, "
      "temporary, physical, tablespace FROM qm_obj WHERE owner = 'DEMO' AND name = ? AND type = ?";
  sqlite3_prepare_v2(db, sql.c_str(), -1, &ins, nullptr);
  const std::string first = prefix + "0";
  sqlite3_bind_text(ins, 2, first.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(ins, 3, type.c_str(), -1, SQLITE_TRANSIENT);
  for (int i = 1; i < count; ++i) {
    const std::string name = prefix + std::to_string(i);
    sqlite3_bind_text(ins, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(ins) != SQLITE_DONE) std::abort();
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
}

}  // namespace qm::bench
