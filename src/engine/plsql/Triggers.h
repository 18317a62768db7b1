// Row and statement triggers written in PL/SQL, fired from the DML the
// server runs in SQLite.
#pragma once

#include <sqlite3.h>

namespace qm::engine::server { class ServerSession; }

namespace qm::engine::plsql {

}  // namespace qm::engine::plsql
