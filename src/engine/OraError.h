// Errors as Oracle reports them: a code, Oracle's message text and, for
// parse errors, a 0-based character offset into the statement text.
#pragma once

#include <stdexcept>
#include <string>

namespace qm::engine {

class OraError : public std::runtime_error {
public:
  // `message` is the text after "ORA-nnnnn: ". Code 0 is an error Oracle has
  // no number for: its text stands alone.
  OraError(int code, std::string message, int offset = -1);

  int code() const { return code_; }
  const std::string& message() const { return message_; }
  // 0-based character offset into the statement as sent; -1 when none.
  int offset() const { return offset_; }
  void setOffset(int offset) { offset_ = offset; }

  // "ORA-00942: table or view does not exist"; code 0: the message alone
  static std::string format(int code, const std::string& message);

private:
  int code_;
  std::string message_;
  int offset_;
};

}  // namespace qm::engine
