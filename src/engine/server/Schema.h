// The plan table the server provides to every user.
#pragma once

#include <sqlite3.h>

namespace qm::engine::server {

class ServerSession;

// SYS.PLAN_TABLE$ (EXPLAIN PLAN's target), reached through the public synonym
// PLAN_TABLE. Its rows are private to each session, like those of a global
// temporary table that preserves rows on commit. Kept when it exists.
void createSharedPlanTable(ServerSession& s);

// Gives a new connection its own, empty rows of the session-private tables:
// a temporary table of the same name hides the shared one on it.
void attachSessionTables(sqlite3* db);

}  // namespace qm::engine::server
