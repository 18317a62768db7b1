// The server at scale against its baselines: one CREATE TABLE in a database
// of 20,000 tables against one in an empty database, and opening and logging
// on to that database against plain SQLite opening the same file and reading
// its schema.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "BenchPairs.h"
#include "engine/Engine.h"

namespace {

using namespace qm::engine;

constexpr int kTables = 20000;

// The password hash costs the same at any size, a fifth of a second by
// design: these pairs measure what grows with the tables.
ServerOptions options() {
  ServerOptions o = Server::defaultOptions();
  o.passwordIterations = 1000;
  return o;
}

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
    server = Server::openFile(path, options());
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
  // One CREATE TABLE; dropLast takes it away again, untimed.
  void createOne() {
    run("create table bench_" + std::to_string(++created) +
        " (id number primary key, name varchar2(30), created date)");
  }
  void dropLast() {
    if (created > dropped) run("drop table bench_" + std::to_string(++dropped));
  }
  int dropped = 0;
};

// Open the file and read its schema, as the first statement does.
void sqliteOpenSchema(const std::string& path) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master", -1, &st, nullptr);
  while (sqlite3_step(st) == SQLITE_ROW) benchmark::DoNotOptimize(sqlite3_column_int(st, 0));
  sqlite3_finalize(st);
  sqlite3_close(db);
}

Database& empty() {
  static Database d(0);
  return d;
}

Database& big() {
  static Database d(kTables);
  return d;
}

void BM_CreateTableAt0(benchmark::State& state) {
  Database& d = empty();
  for (auto _ : state) {
    d.createOne();
    state.PauseTiming();
    d.dropLast();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CreateTableAt0)->Unit(benchmark::kMillisecond);

// Paired with one CREATE TABLE in the empty database (vs_BM_CreateTableAt0).
void BM_CreateTableAt20k(benchmark::State& state) {
  Database& d = big();
  Database& e = empty();
  qm::bench::runPair(
      state, "BM_CreateTableAt0", [&] { d.createOne(); }, [&] { e.createOne(); },
      [&] {
        d.dropLast();
        e.dropLast();
      });
}
BENCHMARK(BM_CreateTableAt20k)->Unit(benchmark::kMillisecond);

// Paired with plain SQLite opening the same file (vs_BM_SqliteOpenSchema20k).
void BM_OpenLogon20k(benchmark::State& state) {
  Database& d = big();
  std::string path = d.path;
  d.session.reset();
  d.server.reset();
  qm::bench::runPair(
      state, "BM_SqliteOpenSchema20k",
      [&] {
        auto server = Server::openFile(path, options());
        auto session = server->logon("DEMO", "demo");
        benchmark::DoNotOptimize(session->sid());
      },
      [&] { sqliteOpenSchema(path); });
  d.server = Server::openFile(path, options());
  d.session = d.server->logon("DEMO", "demo");
}
BENCHMARK(BM_OpenLogon20k)->Unit(benchmark::kMillisecond);

void BM_SqliteOpenSchema20k(benchmark::State& state) {
  Database& d = big();
  for (auto _ : state) sqliteOpenSchema(d.path);
}
BENCHMARK(BM_SqliteOpenSchema20k)->Unit(benchmark::kMillisecond);

}  // namespace
