// The plan table the server provides to every user.
#pragma once

#include <sqlite3.h>

#include <string>
#include <utility>
#include <vector>

namespace qm::engine::server {

class ServerSession;

// SYS.PLAN_TABLE$ (EXPLAIN PLAN's target), reached through the public synonym
// PLAN_TABLE. Its rows are private to each session, like those of a global
// temporary table that preserves rows on commit. Kept when it exists.
void createSharedPlanTable(ServerSession& s);

// Gives a new connection its own, empty rows of the session-private tables:
// a temporary table of the same name hides the shared one on it.
// Returns the tables attached, with true for those whose rows go at commit.
std::vector<std::pair<std::string, bool>> attachSessionTables(sqlite3* db);
// Gives the connection its own copy of temporary table `physical` (its
// indexes and checks too) unless it has one. True when it made one.
bool attachTemporaryCopy(sqlite3* db, const std::string& physical);

}  // namespace qm::engine::server
