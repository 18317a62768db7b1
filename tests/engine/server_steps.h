// Statements run in order on one session, each compared with what Oracle
// gives: the table-of-steps form of the server's tests.
#pragma once

#include <cstdio>

#include "server_fixture.h"

namespace qm::engine::testing {

struct Step {
  const char* sql;
  // Rows as "a|b;c|d" (NULL as "~"), "rows N" for DML and DDL, or "ORA-nnnnn".
  const char* expect;
};

class ServerFidelity : public ServerTest {
protected:
  std::string outcome(const std::string& sql) {
    try {
      auto st = demo_->prepare(sql);
      st->execute();
      if (st->kind() != StatementKind::Select) return "rows " + std::to_string(st->rowsProcessed());
      std::string out;
      std::vector<Value> row;
      while (st->fetch(row)) {
        if (!out.empty()) out += ";";
        for (std::size_t i = 0; i < row.size(); ++i) {
          if (i) out += "|";
          out += row[i].isNull() ? "~" : row[i].toString();
        }
      }
      return out;
    } catch (const OraError& e) {
      char code[16];
      std::snprintf(code, sizeof code, "ORA-%05d", e.code());
      return code;
    }
  }
  void steps(const std::vector<Step>& list) {
    for (const Step& s : list) {
      std::string got = outcome(s.sql);
      EXPECT_EQ(got, s.expect) << s.sql;
      // an internal error is never the answer to what a user wrote
      EXPECT_NE(got, "ORA-00600") << s.sql;
    }
  }
};

}  // namespace qm::engine::testing
