// The demo database's sample schema.
#pragma once

namespace qm::engine::server {

class ServerImpl;

// Fills a newly created demo database: DEMO's tables, constraints, comments,
// indexes, sequences, views, synonyms and rows.
void createDemoSchema(ServerImpl& server);

}  // namespace qm::engine::server
