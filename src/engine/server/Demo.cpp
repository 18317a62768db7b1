#include "engine/server/Demo.h"

#include "engine/server/ServerImpl.h"

namespace qm::engine::server {

void createDemoSchema(ServerImpl& server) { (void)server; }

}  // namespace qm::engine::server
