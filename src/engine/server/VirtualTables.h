// The V$ views' rows come from the live session registry through SQLite
// virtual tables (qm_v_session, qm_v_sess_io, ...), registered per connection.
#pragma once

#include <sqlite3.h>

namespace qm::engine::server {

class ServerImpl;

void registerVirtualTables(sqlite3* db, ServerImpl* server);

}  // namespace qm::engine::server
