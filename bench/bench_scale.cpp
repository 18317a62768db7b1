// The server at scale against its baselines: a CONNECT BY row generator
// against a plain scan of as many rows (BM_EngineScan100k), one CREATE TABLE
// in a database of 20,000 tables against one in an empty database, and
// opening and logging on to that database against plain SQLite opening the
// same file and reading its schema.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/Engine.h"

namespace {

using namespace qm::engine;

constexpr int kTables = 20000;
constexpr int kLevels = 100000;

struct Database {
  std::string dir;
  std::string path;
  std::shared_ptr<Server> server;
  std::unique_ptr<Session> session;
  int created = 0;

  explicit Database(int tables) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "qm-bench-scale-XXXXXX").string();
    dir = ::mkdtemp(tmpl.data());
    ::setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
    path = dir + "/scale.db";
    server = Server::openFile(path);
    session = server->logon("DEMO", "demo");
    if (tables > 0) {
      // the way a user makes them: DDL from a PL/SQL loop
      run("begin for i in 1.." + std::to_string(tables) +
          " loop execute immediate 'create table t' || i || ' (id number primary key, name varchar2(30))'; "
          "end loop; end;");
    }
  }
  ~Database() {
    session.reset();
    server.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  void run(const std::string& sql) {
    auto st = session->prepare(sql);
    st->execute();
  }
  // One CREATE TABLE timed; its DROP is not.
  void createOne(benchmark::State& state) {
    std::string name = "bench_" + std::to_string(++created);
    run("create table " + name + " (id number primary key, name varchar2(30), created date)");
    state.PauseTiming();
    run("drop table " + name);
    state.ResumeTiming();
  }
};

Database& empty() {
  static Database d(0);
  return d;
}

Database& big() {
  static Database d(kTables);
  return d;
}

void BM_ConnectByLevel100k(benchmark::State& state) {
  Database& d = empty();
  for (auto _ : state) {
    auto st = d.session->prepare("select level from dual connect by level <= " + std::to_string(kLevels));
    st->execute();
    std::vector<Value> row;
    long long n = 0;
    while (st->fetch(row)) ++n;
    if (n != kLevels) state.SkipWithError("wrong row count");
  }
  state.SetItemsProcessed(state.iterations() * kLevels);
}
BENCHMARK(BM_ConnectByLevel100k)->Unit(benchmark::kMillisecond);

void BM_CreateTableAt0(benchmark::State& state) {
  Database& d = empty();
  for (auto _ : state) d.createOne(state);
}
BENCHMARK(BM_CreateTableAt0)->Unit(benchmark::kMillisecond);

void BM_CreateTableAt20k(benchmark::State& state) {
  Database& d = big();
  for (auto _ : state) d.createOne(state);
}
BENCHMARK(BM_CreateTableAt20k)->Unit(benchmark::kMillisecond);

void BM_OpenLogon20k(benchmark::State& state) {
  Database& d = big();
  std::string path = d.path;
  d.session.reset();
  d.server.reset();
  for (auto _ : state) {
    auto server = Server::openFile(path);
    auto session = server->logon("DEMO", "demo");
    benchmark::DoNotOptimize(session->sid());
  }
  d.server = Server::openFile(path);
  d.session = d.server->logon("DEMO", "demo");
}
BENCHMARK(BM_OpenLogon20k)->Unit(benchmark::kMillisecond);

void BM_SqliteOpenSchema20k(benchmark::State& state) {
  Database& d = big();
  for (auto _ : state) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(d.path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    // the first statement reads the whole schema
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) benchmark::DoNotOptimize(sqlite3_column_int(st, 0));
    sqlite3_finalize(st);
    sqlite3_close(db);
  }
}
BENCHMARK(BM_SqliteOpenSchema20k)->Unit(benchmark::kMillisecond);

}  // namespace
