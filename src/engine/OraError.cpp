/*
 * Builds the exception's what() text once, at construction, while code and message stay separately
 * readable.
 */
#include "engine/OraError.h"

#include <cstdio>

namespace qm::engine {

OraError::OraError(int code, std::string message, int offset)
    : std::runtime_error(format(code, message)), code_(code), message_(std::move(message)), offset_(offset) {}

std::string OraError::format(int code, const std::string& message) {
  if (code == 0) return message;
  char prefix[16];
  // %05d pads the code to five digits: 942 gives "ORA-00942: ".
  std::snprintf(prefix, sizeof prefix, "ORA-%05d: ", code);
  return prefix + message;
}

}  // namespace qm::engine
