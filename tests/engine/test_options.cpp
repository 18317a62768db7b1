// Options every server in this test program opens with.
#include "engine/Engine.h"

namespace {

// Full-strength password hashing costs a fifth of a second per logon; the
// tests create databases and log on thousands of times.
const bool kWeakHashesForSpeed = [] {
  qm::engine::ServerOptions options = qm::engine::Server::defaultOptions();
  options.passwordIterations = 1000;
  qm::engine::Server::setDefaultOptions(options);
  return true;
}();

}  // namespace
