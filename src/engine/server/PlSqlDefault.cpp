#include "engine/server/PlSqlHandler.h"

namespace qm::engine::server {

// Overridden by the PL/SQL engine's strong definition.
__attribute__((weak)) std::shared_ptr<PlSqlHandler> createPlSqlHandler() { return nullptr; }

}  // namespace qm::engine::server
