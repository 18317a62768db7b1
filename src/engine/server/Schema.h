// The tables every schema the server creates starts with.
#pragma once

#include <string>

namespace qm::engine::server {

class ServerSession;

// PLAN_TABLE (EXPLAIN PLAN's target) and TMPPACKGEN (the package generators'
// work table) in `owner`'s schema; existing ones are kept.
void createSchemaTables(ServerSession& s, const std::string& owner);

}  // namespace qm::engine::server
