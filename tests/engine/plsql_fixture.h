// Fixture for the PL/SQL tests: the server fixture plus DBMS_OUTPUT helpers.
#pragma once

#include "server_fixture.h"

namespace qm::engine::testing {

class PlsqlTest : public ServerTest {
protected:
  // Every line DBMS_OUTPUT holds, read the way the program reads it.
  std::vector<std::string> readOutput() {
    std::vector<std::string> lines;
    for (int guard = 0; guard < 100000; ++guard) {
      auto st = demo_->prepare("begin sys.dbms_output.get_line(:Line, :Status); end; ");
      st->bind("Line", Value::text(""), ParamDirection::InOut);
      st->bind("Status", Value::integer(0), ParamDirection::InOut);
      st->execute();
      Value status = st->outValue("STATUS");
      if (status.kind() == Value::Kind::Integer && status.asInteger() == 1) break;
      lines.push_back(st->outValue("LINE").toString());
    }
    return lines;
  }
  std::vector<std::string> runWithOutput(const std::string& block) {
    exec(*demo_, " begin  sys.dbms_output.enable(:buffer);  end;", {{"buffer", "20000"}});
    exec(*demo_, block);
    return readOutput();
  }
  // The full error text a statement fails with ("" on success).
  std::string errorText(const std::string& sql) {
    try {
      exec(*demo_, sql);
    } catch (const OraError& e) {
      return e.what();
    }
    return "";
  }
};

}  // namespace qm::engine::testing
