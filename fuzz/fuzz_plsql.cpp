// libFuzzer target: the PL/SQL parser, for blocks and for stored units.
// Any input must end in a tree or a SyntaxError: never a crash, a hang or
// another exception.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/plsql/Parser.h"

using namespace qm::engine::plsql;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    parseAnonymousBlock(text);
  } catch (const SyntaxError&) {}
  try {
    parseUnit(text);
  } catch (const SyntaxError&) {}
  return 0;
}
