// The demo database's sample schema.
#pragma once

namespace qm::engine::server {

class ServerImpl;

// Fills a newly created demo database: DEMO's tables, constraints, comments,
// indexes, sequences, views, synonyms and rows. What an interrupted earlier
// run left is removed first.
void createDemoSchema(ServerImpl& server);

}  // namespace qm::engine::server
