// The embedded server against raw SQLite in the same run: a 1,000,000-row
// scan, and a dictionary query repeated 10,000 times.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <thread>

#include "BenchPairs.h"
#include "engine/Engine.h"
#include "engine/Number.h"
#include "engine/server/Functions.h"
#include "engine/server/ServerImpl.h"
#include "engine/server/ServerSession.h"
#include "engine/sql/Translator.h"

namespace {

using namespace qm::engine;

constexpr int kScanRows = 1000000;
constexpr int kDictRepeats = 10000;

const char* kDictQuery =
    "select column_name, nullable, Data_type,\nDecode(data_Type,'NUMBER',data_precision,data_length)\n"
    "Length, data_precision Precision, Data_scale Scale, data_Default\nfrom user_tab_columns where  "
    "table_name = :id";

struct Fixture {
  std::string dir;
  std::shared_ptr<Server> server;
  std::unique_ptr<Session> session;
  std::string physical;  // SQLite name of the big table

  Fixture() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "qm-bench-XXXXXX").string();
    dir = ::mkdtemp(tmpl.data());
    ::setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
    server = Server::openFile(dir + "/bench.db");
    session = server->logon("DEMO", "demo");
    auto run = [&](const std::string& sql) {
      auto st = session->prepare(sql);
      st->execute();
    };
    run("create table big (id number(10) primary key, name varchar2(30), val number)");
    run("create table amounts (v number(20,4))");
    auto st = session->prepare(
        "select object_id from user_objects where object_name = 'BIG' and object_type = 'TABLE'");
    st->execute();
    std::vector<Value> row;
    st->fetch(row);
    physical = "t" + row[0].toString();
    // Bulk load through SQLite directly (with the server's functions the
    // table's checks call): the benchmark measures reading.
    sqlite3* db = nullptr;
    sqlite3_open((dir + "/bench.db").c_str(), &db);
    server::registerServerFunctions(db, dynamic_cast<server::ServerImpl*>(server.get()));
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    std::string sql = "INSERT INTO " + physical + "(\"ID\", \"NAME\", \"VAL\") VALUES (?, ?, ?)";
    sqlite3_prepare_v2(db, sql.c_str(), -1, &ins, nullptr);
    for (int i = 1; i <= kScanRows; ++i) {
      std::string name = "NAME" + std::to_string(i);
      sqlite3_bind_int(ins, 1, i);
      sqlite3_bind_text(ins, 2, name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_double(ins, 3, i * 0.5);
      if (sqlite3_step(ins) != SQLITE_DONE) std::abort();
      sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    loadDecimals(db);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }

  // A NUMBER(20,4) column of a million values, most of them with 17 to 20
  // significant digits (a double holds 15): stored as the server stores
  // them, INTEGER, REAL or a Decimal's BLOB.
  void loadDecimals(sqlite3* db) {
    auto st = session->prepare(
        "select object_id from user_objects where object_name = 'AMOUNTS' and object_type = 'TABLE'");
    st->execute();
    std::vector<Value> row;
    st->fetch(row);
    const std::string table = "t" + row[0].toString();
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db, ("INSERT INTO " + table + "(\"V\") VALUES (?)").c_str(), -1, &ins, nullptr);
    for (int i = 1; i <= kScanRows; ++i) {
      const std::string text = std::to_string(1234567890123LL + 987654321987LL * (i % 9973) + i) + "." +
                               std::to_string(1000 + i % 9000);
      const Value v = *num::parse(text);
      if (v.kind() == Value::Kind::Integer)
        sqlite3_bind_int64(ins, 1, v.asInteger());
      else if (v.kind() == Value::Kind::Real)
        sqlite3_bind_double(ins, 1, v.asReal());
      else
        sqlite3_bind_blob(ins, 1, v.asDecimal().bytes, v.asDecimal().size, SQLITE_TRANSIENT);
      if (sqlite3_step(ins) != SQLITE_DONE) std::abort();
      sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
  }
  ~Fixture() {
    session.reset();
    server.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// The client reads every row and column of the big table.
void engineScan(Fixture& f, benchmark::State& state) {
  auto st = f.session->prepare("select id, name, val from big");
  st->execute();
  std::vector<Value> row;
  std::int64_t n = 0;
  while (st->fetch(row)) ++n;
  if (n != kScanRows) state.SkipWithError("wrong row count");
  benchmark::DoNotOptimize(row);
}

void BM_EngineScan1M(benchmark::State& state) {
  Fixture& f = fixture();
  engineScan(f, state);  // warm-up: the first scan reads the file cold
  for (auto _ : state) engineScan(f, state);
  state.SetItemsProcessed(state.iterations() * kScanRows);
}
BENCHMARK(BM_EngineScan1M)->Unit(benchmark::kMillisecond);

// SUM and AVG, exact, over a million NUMBER(20,4) values, paired with the
// scan of as many rows (vs_engine_scan).
void BM_DecimalSum1M(benchmark::State& state) {
  Fixture& f = fixture();
  std::string total;
  qm::bench::runPair(
      state, "engine_scan",
      [&] {
        auto st = f.session->prepare("select sum(v), avg(v) from amounts");
        st->execute();
        std::vector<Value> row;
        if (!st->fetch(row)) state.SkipWithError("no row");
        total = row[0].toString();
      },
      [&] { engineScan(f, state); });
  // the exact sum: 20 and more digits
  if (total.size() < 20) state.SkipWithError(("inexact sum " + total).c_str());
  state.SetItemsProcessed(state.iterations() * kScanRows);
}
BENCHMARK(BM_DecimalSum1M)->Unit(benchmark::kMillisecond)->Iterations(9);

void BM_SqliteScan1M(benchmark::State& state) {
  Fixture& f = fixture();
  sqlite3* db = nullptr;
  sqlite3_open_v2((f.dir + "/bench.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  std::string sql = "SELECT \"ID\", \"NAME\", \"VAL\" FROM " + f.physical;
  for (auto _ : state) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
    std::int64_t n = 0;
    std::int64_t id = 0;
    std::string name;
    double val = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
      // The same work a client does: copy each value out.
      id = sqlite3_column_int64(st, 0);
      name.assign(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)),
                  static_cast<std::size_t>(sqlite3_column_bytes(st, 1)));
      val = sqlite3_column_double(st, 2);
      ++n;
    }
    sqlite3_finalize(st);
    if (n != kScanRows) state.SkipWithError("wrong row count");
    benchmark::DoNotOptimize(id);
    benchmark::DoNotOptimize(name);
    benchmark::DoNotOptimize(val);
  }
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations() * kScanRows);
}
BENCHMARK(BM_SqliteScan1M)->Unit(benchmark::kMillisecond);

void BM_EngineDictQuery(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    for (int i = 0; i < kDictRepeats; ++i) {
      auto st = f.session->prepare(kDictQuery);
      st->bind("id", Value::text("BIG"));
      st->execute();
      std::vector<Value> row;
      int n = 0;
      while (st->fetch(row)) ++n;
      if (n != 3) state.SkipWithError("wrong row count");
    }
  }
  state.SetItemsProcessed(state.iterations() * kDictRepeats);
}
BENCHMARK(BM_EngineDictQuery)->Unit(benchmark::kMillisecond);

void BM_SqliteDictQuery(benchmark::State& state) {
  Fixture& f = fixture();
  // The same SQL the server runs, prepared and stepped on the same connection.
  auto* ss = dynamic_cast<server::ServerSession*>(f.session.get());
  std::string sql = ss->translate(kDictQuery)->sqlite;
  sqlite3* db = ss->db();
  for (auto _ : state) {
    for (int i = 0; i < kDictRepeats; ++i) {
      sqlite3_stmt* st = nullptr;
      sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
      sqlite3_bind_text(st, 1, "BIG", -1, SQLITE_STATIC);
      int n = 0;
      while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
          benchmark::DoNotOptimize(sqlite3_column_text(st, c));
        }
        ++n;
      }
      sqlite3_finalize(st);
      if (n != 3) state.SkipWithError("wrong row count");
    }
  }
  state.SetItemsProcessed(state.iterations() * kDictRepeats);
}
BENCHMARK(BM_SqliteDictQuery)->Unit(benchmark::kMillisecond);

// The same, with the statement prepared once: SQLite's floor for this query.
void BM_SqliteDictQueryPrepared(benchmark::State& state) {
  Fixture& f = fixture();
  auto* ss = dynamic_cast<server::ServerSession*>(f.session.get());
  std::string sql = ss->translate(kDictQuery)->sqlite;
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(ss->db(), sql.c_str(), -1, &st, nullptr);
  for (auto _ : state) {
    for (int i = 0; i < kDictRepeats; ++i) {
      sqlite3_reset(st);
      sqlite3_bind_text(st, 1, "BIG", -1, SQLITE_STATIC);
      int n = 0;
      while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
          benchmark::DoNotOptimize(sqlite3_column_text(st, c));
        }
        ++n;
      }
      if (n != 3) state.SkipWithError("wrong row count");
    }
  }
  sqlite3_finalize(st);
  state.SetItemsProcessed(state.iterations() * kDictRepeats);
}
BENCHMARK(BM_SqliteDictQueryPrepared)->Unit(benchmark::kMillisecond);

void BM_BreakLatency(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    auto st = f.session->prepare("select count(*) from big a, big b where a.id < b.id");
    std::atomic<bool> started{false};
    std::chrono::steady_clock::time_point requested;
    std::thread breaker([&] {
      while (!started) std::this_thread::yield();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      requested = std::chrono::steady_clock::now();
      f.session->breakExecution();
    });
    started = true;
    try {
      st->execute();
      std::vector<Value> row;
      st->fetch(row);
    } catch (const OraError&) {}
    auto stopped = std::chrono::steady_clock::now();
    breaker.join();
    state.SetIterationTime(std::chrono::duration<double>(stopped - requested).count());
  }
}
BENCHMARK(BM_BreakLatency)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// A sorted query of 1,000,000 rows fetched row by row as the query runner
// does, broken at a different moment in each iteration (while it sorts,
// while it hands out rows): the time from the first break to the end of the
// call, with the break sent again every 100 ms as the runner's Cancel does.
// The iteration time is the mean; max_ms the longest.
void BM_BreakSortedFetch(benchmark::State& state) {
  Fixture& f = fixture();
  const int delaysMs[] = {5, 30, 80, 150, 250, 400, 600, 900};
  double longest = 0;
  int i = 0;
  for (auto _ : state) {
    const int delay = delaysMs[i++ % std::size(delaysMs)];
    std::atomic<bool> done{false};
    std::chrono::steady_clock::time_point requested{};
    std::atomic<bool> sent{false};
    std::thread breaker([&] {
      auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(delay);
      while (!done && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      for (int n = 0; !done; ++n) {
        if (n % 100 == 0) {
          if (!sent) requested = std::chrono::steady_clock::now();
          sent = true;
          f.session->breakExecution();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    std::int64_t rows = 0;
    try {
      auto st = f.session->prepare("select id, name, val from big order by name desc");
      st->execute();
      std::vector<Value> row;
      std::string copy;
      while (st->fetch(row)) {
        copy = row[1].toString();  // the client's own work on each row
        ++rows;
      }
    } catch (const OraError&) {}
    const auto stopped = std::chrono::steady_clock::now();
    done = true;
    breaker.join();
    const double ms = sent ? std::chrono::duration<double, std::milli>(stopped - requested).count() : 0;
    longest = std::max(longest, ms);
    state.SetIterationTime(ms / 1000);
    if (!sent && rows != kScanRows) state.SkipWithError("stopped without a break");
  }
  state.counters["max_ms"] = longest;
}
BENCHMARK(BM_BreakSortedFetch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(16);

// The break benchmark's sorted query fetched to its end, paired with the same
// query on a connection whose sorter sorts in 32 MB chunks, as it did with the
// server's larger page cache (vs_BM_SortedFetch1MBigChunks).
void BM_SortedFetch1M(benchmark::State& state) {
  Fixture& f = fixture();
  static std::unique_ptr<Session> big = [&] {
    auto s = f.server->logon("DEMO", "demo");
    sqlite3_exec(dynamic_cast<server::ServerSession&>(*s).db(), "PRAGMA cache_size=-32768", nullptr, nullptr,
                 nullptr);
    return s;
  }();
  auto fetchAll = [](Session& session) {
    auto st = session.prepare("select id, name, val from big order by name desc");
    st->execute();
    std::vector<Value> row;
    std::int64_t rows = 0;
    while (st->fetch(row)) ++rows;
    if (rows != kScanRows) std::abort();
  };
  qm::bench::runPair(
      state, "BM_SortedFetch1MBigChunks", [&] { fetchAll(*f.session); }, [&] { fetchAll(*big); });
}
BENCHMARK(BM_SortedFetch1M)->Unit(benchmark::kMillisecond)->Iterations(6);

// A writing statement checks for a break at every row of each table it reads
// (ora_go in its SQLite text). The pairs run the server's SQLite text for an
// INSERT ... SELECT and an UPDATE of the million rows against the same text
// without the checks, on the session's connection; each run undoes its rows.
// The SQLite text as it would be without the break checks.
std::string withoutBreakChecks(const std::string& sql) {
  const std::string check = R"(\(?likelihood\(ora_go\([^()]*\), 1\.0\)\)?)";
  return std::regex_replace(std::regex_replace(sql, std::regex(check + " AND "), ""),
                            std::regex(" WHERE " + check), "");
}

struct WithAndWithout {
  std::string checked, plain;
};

WithAndWithout breakCheckPair(Fixture& f, const std::string& statement) {
  auto& session = dynamic_cast<server::ServerSession&>(*f.session);
  WithAndWithout sql;
  sql.checked = session.translate(statement)->sqlite;
  sql.plain = withoutBreakChecks(sql.checked);
  if (sql.plain == sql.checked) std::abort();  // no check found
  return sql;
}

void runUndone(Fixture& f, const std::string& sql) {
  sqlite3* db = dynamic_cast<server::ServerSession&>(*f.session).db();
  const std::string all = "SAVEPOINT qm_bench; " + sql + "; ROLLBACK TO qm_bench; RELEASE qm_bench";
  if (sqlite3_exec(db, all.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
}

// big_copy: the big table's columns, no rows.
void makeCopyTable(Fixture& f) {
  static const bool made = [&] {
    f.session->prepare("create table big_copy (id number(10), name varchar2(30), val number)")->execute();
    return true;
  }();
  (void)made;
}

void breakCheckBench(benchmark::State& state, const std::string& baseline, const std::string& statement) {
  Fixture& f = fixture();
  makeCopyTable(f);
  const WithAndWithout sql = breakCheckPair(f, statement);
  qm::bench::runPair(
      state, baseline, [&] { runUndone(f, sql.checked); }, [&] { runUndone(f, sql.plain); });
  state.SetItemsProcessed(state.iterations() * kScanRows);
}

// Into a table whose triggers check its columns: SQLite gathers the query's
// rows first, then inserts them.
void BM_InsertSelectWithBreakCheck(benchmark::State& state) {
  breakCheckBench(state, "BM_InsertSelectPlain", "insert into big_copy select id, name, val from big");
}
BENCHMARK(BM_InsertSelectWithBreakCheck)->Unit(benchmark::kMillisecond)->Iterations(6);

void BM_UpdateWithBreakCheck(benchmark::State& state) {
  breakCheckBench(state, "BM_UpdatePlain", "update big set val = val + 1, name = lower(name)");
}
BENCHMARK(BM_UpdateWithBreakCheck)->Unit(benchmark::kMillisecond)->Iterations(6);

// Writing statements in a transaction that already holds a change, broken
// at different moments: the time from the break to the end of the call.
// The statement stops at its next row; undoing what it wrote takes longer
// the more it wrote. The iteration time is the mean; max_ms the longest.
void BM_BreakWritingStatement(benchmark::State& state) {
  Fixture& f = fixture();
  makeCopyTable(f);
  const char* statements[] = {
      "insert into big_copy select a.id, b.name, a.val from big a, big b where a.val < b.id",
      "update big set val = val + 1, name = lower(name)",
      "delete from big where mod(id, 2) = 0",
      "merge into big_copy c using big b on (c.id = b.id) when not matched then insert values (b.id, b.name, "
      "b.val)",
  };
  const int delaysMs[] = {20, 100, 250};
  double longest = 0;
  int i = 0;
  for (auto _ : state) {
    const char* sql = statements[i % std::size(statements)];
    const int delay = delaysMs[(i / std::size(statements)) % std::size(delaysMs)];
    ++i;
    f.session->prepare("insert into big_copy values (0, 'kept', 0)")->execute();
    std::chrono::steady_clock::time_point requested;
    std::thread breaker([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(delay));
      requested = std::chrono::steady_clock::now();
      f.session->breakExecution();
    });
    bool broken = false;
    try {
      f.session->prepare(sql)->execute();
    } catch (const OraError& e) {
      broken = e.code() == 1013;
    }
    const auto stopped = std::chrono::steady_clock::now();
    breaker.join();
    f.session->rollback();
    if (!broken) state.SkipWithError("a statement ended without the break");
    const double ms = std::chrono::duration<double, std::milli>(stopped - requested).count();
    longest = std::max(longest, ms);
    state.SetIterationTime(ms / 1000);
  }
  state.counters["max_ms"] = longest;
}
BENCHMARK(BM_BreakWritingStatement)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(12);

}  // namespace
