// Shared fixture for the server's tests: a private database in a temporary
// folder, with the XDG folders pointed there so no test touches the real home.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/Engine.h"

namespace qm::engine::testing {

inline std::string makeTempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "qm-server-XXXXXX").string();
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  char* d = ::mkdtemp(buf.data());
  return d ? std::string(d) : std::string();
}

using Rows = std::vector<std::vector<std::string>>;

// A lock wait that no call comes near, however loaded the machine: a test
// that a call does not wait for a lock sets it (LongLockWait) and checks that
// the call came back sooner, instead of timing the call against a bound.
inline constexpr std::chrono::milliseconds kLongLockTimeout{20000};

class ServerTest : public ::testing::Test {
public:
  // Runs a statement; binds by name as text.
  static std::int64_t exec(Session& s, const std::string& sql,
                           const std::vector<std::pair<std::string, std::string>>& binds = {}) {
    auto st = s.prepare(sql);
    for (auto& [n, v] : binds) st->bind(n, Value::text(v));
    st->execute();
    return st->rowsProcessed();
  }
  // All rows of a query, each value as the client's text.
  static Rows query(Session& s, const std::string& sql,
                    const std::vector<std::pair<std::string, std::string>>& binds = {}) {
    auto st = s.prepare(sql);
    for (auto& [n, v] : binds) st->bind(n, Value::text(v));
    st->execute();
    Rows out;
    std::vector<Value> row;
    while (st->fetch(row)) {
      std::vector<std::string> r;
      for (auto& v : row) r.push_back(v.toString());
      out.push_back(r);
    }
    return out;
  }

protected:
  void SetUp() override {
    dir_ = makeTempDir();
    ::setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dir_ + "/data").c_str(), 1);
    ServerOptions o = Server::defaultOptions();
    o.lockTimeout = lockTimeout();
    server_ = Server::openFile(dir_ + "/test.db", o);
    demo_ = server_->logon("demo", "demo");
  }
  void TearDown() override {
    demo_.reset();
    server_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  static std::vector<std::string> columnNames(Session& s, const std::string& sql) {
    auto st = s.prepare(sql);
    std::vector<std::string> names;
    for (auto& c : st->columns()) names.push_back(c.name);
    return names;
  }
  // The ORA code a statement fails with (0 when it succeeds).
  static int errorOf(Session& s, const std::string& sql,
                     const std::vector<std::pair<std::string, std::string>>& binds = {}) {
    try {
      exec(s, sql, binds);
    } catch (const OraError& e) {
      return e.code();
    }
    return 0;
  }

  // The demo session's rows of a query, each row's values joined by '|',
  // rows by ';'.
  std::string rows(const std::string& sql) {
    std::string out;
    for (auto& r : query(*demo_, sql)) {
      if (!out.empty()) out += ';';
      for (std::size_t i = 0; i < r.size(); ++i) out += (i ? "|" : "") + r[i];
    }
    return out;
  }

  // Each case's query gives its `want` rows as rows() joins them; a failure
  // names its query.
  template <class Cases>
  void expectRows(const Cases& cases) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.sql);
      try {
        EXPECT_EQ(rows(c.sql), c.want);
      } catch (const OraError& e) {
        ADD_FAILURE() << e.what();
      }
    }
  }

  // How long a writer waits for another session's lock before ORA-00054:
  // short, so that the tests of that wait are quick.
  virtual std::chrono::milliseconds lockTimeout() const { return std::chrono::milliseconds(300); }
  // Fails the test when the call since `start` took the whole lock timeout.
  void expectDidNotWaitForTheLock(std::chrono::steady_clock::time_point start) const {
    EXPECT_LT(std::chrono::steady_clock::now() - start, lockTimeout()) << "waited for the lock timeout";
  }

  std::string dir_;
  std::shared_ptr<Server> server_;
  std::unique_ptr<Session> demo_;
};

// `Fixture` with writers waiting kLongLockTimeout for a lock.
template <class Fixture>
class LongLockWait : public Fixture {
protected:
  std::chrono::milliseconds lockTimeout() const override { return kLongLockTimeout; }
};

}  // namespace qm::engine::testing
