// libFuzzer target: statements and blocks executed on a private server, as a
// user types them into a SQL window. The input is a script: statements
// separated by lines holding only "/". Each input gets a time bound (a Break
// after 2 s) and the session a memory bound; what it created is dropped
// before the next input. Any input must end in results or OraErrors: never a
// crash, a hang or another exception.
// An input leaves nothing allocated behind (no objects, no cached
// translations): libFuzzer runs an input that ends with more allocations than
// it began with a second time and then scans the heap for leaks, which
// costs ten times the input itself.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/Engine.h"
#include "engine/server/ServerImpl.h"

using namespace qm::engine;

namespace {

constexpr auto kTimeBound = std::chrono::seconds(2);
constexpr std::int64_t kMemoryBound = std::int64_t{256} << 20;
constexpr int kMaxRows = 1000;

struct Harness {
  std::string dir;
  std::shared_ptr<Server> server;
  std::unique_ptr<Session> session;
  std::atomic<std::int64_t> deadline{0};  // steady clock ticks; 0 = none
  std::atomic<bool> stop{false};
  std::thread watchdog;
  std::uint64_t cleanCatalog = 0;  // catalog version after the last reset

  Harness() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "qm-fuzz-XXXXXX").string();
    dir = ::mkdtemp(tmpl.data());
    ::setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
    ServerOptions o;
    o.lockTimeout = std::chrono::milliseconds(100);
    o.sessionMemoryLimit = kMemoryBound;
    o.passwordIterations = 1;  // hashing is not what is fuzzed, and takes seconds under ASan
    server = Server::openFile(":memory:", o);
    session = server->logon("DEMO", "demo");
    cleanCatalog = impl().catalogVersion();
    // past the deadline the running call is broken, again and again
    watchdog = std::thread([this] {
      while (!stop) {
        if (overdue()) session->breakExecution();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
  }
  void shutdown() {
    stop = true;
    watchdog.join();
    session.reset();
    server.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  qm::engine::server::ServerImpl& impl() { return dynamic_cast<qm::engine::server::ServerImpl&>(*server); }

  bool overdue() const {
    std::int64_t d = deadline.load();
    return d != 0 && std::chrono::steady_clock::now().time_since_epoch().count() > d;
  }

  void run(std::string_view sql) {
    if (overdue()) return;
    try {
      auto st = session->prepare(sql);
      for (const std::string& name : st->bindNames()) st->bind(name, Value::text("1"));
      st->execute();
      std::vector<Value> row;
      for (int i = 0; i < kMaxRows && st->fetch(row); ++i) {}
    } catch (const OraError&) {}
  }

  // Back to a fresh schema: the input's objects and session settings go.
  void reset() {
    deadline = 0;
    try {
      session->rollback();
    } catch (const OraError&) {}
    run("alter session set current_schema = DEMO");
    run("alter session set nls_date_format = 'DD-MON-RR'");
    // Without DDL since the last reset there is nothing to drop.
    if (impl().catalogVersion() != cleanCatalog) dropObjects();
    cleanCatalog = impl().catalogVersion();
    impl().dropTranslations();
  }

  void dropObjects() {
    std::vector<std::pair<std::string, std::string>> objects;
    try {
      auto st = session->prepare(
          "select object_type, object_name from user_objects where object_type in "
          "('TABLE', 'VIEW', 'SEQUENCE', 'SYNONYM', 'PROCEDURE', 'FUNCTION', 'PACKAGE', 'TYPE', 'TRIGGER')");
      st->execute();
      std::vector<Value> row;
      while (st->fetch(row)) objects.emplace_back(row[0].toString(), row[1].toString());
    } catch (const OraError&) {}
    for (const auto& [type, name] : objects) {
      std::string quoted = "\"";
      for (char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
      quoted += '"';
      run("drop " + type + " " + quoted + (type == "TABLE" ? " cascade constraints" : ""));
    }
  }
};

Harness* gHarness = nullptr;

Harness& harness() {
  if (!gHarness) {
    gHarness = new Harness();
    std::atexit([] { gHarness->shutdown(); });
  }
  return *gHarness;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  Harness& h = harness();
  std::string_view text(reinterpret_cast<const char*>(data), size);
  h.deadline = (std::chrono::steady_clock::now() + kTimeBound).time_since_epoch().count();
  auto runPiece = [&](std::string_view statement) {
    if (statement.find_first_not_of(" \t\r\n") != std::string_view::npos) h.run(statement);
  };
  std::size_t statementBegin = 0, pos = 0;
  for (;;) {
    std::size_t nl = text.find('\n', pos);
    std::size_t lineEnd = nl == std::string_view::npos ? text.size() : nl;
    std::string_view line = text.substr(pos, lineEnd - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line == "/") {
      runPiece(text.substr(statementBegin, pos - statementBegin));
      statementBegin = std::min(lineEnd + 1, text.size());
    }
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  runPiece(text.substr(statementBegin));
  h.reset();
  return 0;
}
