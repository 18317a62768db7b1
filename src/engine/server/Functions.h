// SQL functions the server's own catalog SQL, dictionary views and generated
// table triggers call (the Oracle functions themselves come from the SQL
// translator).
#pragma once

#include <sqlite3.h>

namespace qm::engine::server {

class ServerImpl;
class ServerSession;

// Connection-level functions: the SQL translator's Oracle functions (which
// table triggers call too: ora_num_fit), ora_seq_last, ora_err_len,
// ora_num_ok; and placeholders for the session-bound ones until a session
// installs its own.
void registerServerFunctions(sqlite3* db, ServerImpl* server);
// ora_user(), ora_uid(), ora_sees_all(), ora_nextval(owner, name),
// ora_currval(owner, name), bound to `session`.
void registerSessionFunctions(sqlite3* db, ServerSession* session);

}  // namespace qm::engine::server
