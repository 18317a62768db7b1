// The PL/SQL interpreter against plain C++ and against a plain SQL scan of
// the same rows through the server.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "BenchPairs.h"
#include "engine/Engine.h"

namespace {

using namespace qm::engine;

constexpr int kCursorRows = 100000;

struct PlsqlFixture {
  std::string dir;
  std::shared_ptr<Server> server;
  std::unique_ptr<Session> session;

  PlsqlFixture() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "qm-bench-plsql-XXXXXX").string();
    dir = ::mkdtemp(tmpl.data());
    ::setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
    server = Server::openFile(dir + "/bench.db");
    session = server->logon("DEMO", "demo");
    run("create table rows100k (id number(10) primary key, name varchar2(30), val number)");
    run("begin for i in 1.." + std::to_string(kCursorRows) +
        " loop insert into rows100k values (i, 'name ' || i, mod(i, 97)); end loop; commit; end;");
  }
  ~PlsqlFixture() {
    session.reset();
    server.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  void run(const std::string& sql) {
    auto st = session->prepare(sql);
    st->execute();
  }
};

// One run of a block that hands its result back through :r.
void runBlock(PlsqlFixture& f, const char* block) {
  auto st = f.session->prepare(block);
  st->bind("R", Value(), ParamDirection::Out);
  st->execute();
  benchmark::DoNotOptimize(st->outValue("R"));
}

PlsqlFixture& fixture() {
  static PlsqlFixture f;
  return f;
}

// 1,000,000 iterations of arithmetic and a function call.
void BM_PlsqlLoop1M(benchmark::State& state) {
  auto& f = fixture();
  const char* block =
      "declare\n"
      "  s number := 0;\n"
      "  function sq(x number) return number is begin return x * x; end;\n"
      "begin\n"
      "  for i in 1..1000000 loop\n"
      "    s := s + mod(sq(i), 7) + i / 2;\n"
      "  end loop;\n"
      "  :r := s;\n"
      "end;";
  for (auto _ : state) {
    runBlock(f, block);
  }
}
BENCHMARK(BM_PlsqlLoop1M)->Unit(benchmark::kMillisecond);

double sq(double x) { return x * x; }

void BM_CppLoop1M(benchmark::State& state) {
  for (auto _ : state) {
    double s = 0;
    for (long long i = 1; i <= 1000000; ++i) {
      benchmark::DoNotOptimize(i);
      s += static_cast<double>(static_cast<long long>(sq(static_cast<double>(i))) % 7) +
           static_cast<double>(i) / 2;
    }
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_CppLoop1M)->Unit(benchmark::kMillisecond);

// A cursor FOR loop reading every row and column.
void BM_PlsqlCursor100k(benchmark::State& state) {
  auto& f = fixture();
  const char* block =
      "declare n number := 0; t number := 0; begin\n"
      "  for r in (select id, name, val from rows100k) loop\n"
      "    n := n + 1; t := t + r.val;\n"
      "  end loop;\n"
      "  :r := n;\n"
      "end;";
  for (auto _ : state) {
    runBlock(f, block);
  }
  state.SetItemsProcessed(state.iterations() * kCursorRows);
}
BENCHMARK(BM_PlsqlCursor100k)->Unit(benchmark::kMillisecond);

// A long block read, compiled and run once per call (too long to be kept
// compiled): 20,000 statements of assignments, IFs, loops and calls.
void BM_PlsqlLongBlock(benchmark::State& state) {
  auto& f = fixture();
  std::string block =
      "declare x number := 0; s varchar2(100);\n"
      "  procedure p(a number) is begin s := to_char(a); end;\n"
      "begin\n";
  for (int i = 0; i < 5000; ++i)
    block +=
        "  x := x + 1;\n"
        "  if x > 10 then x := 0; else s := s || 'y'; end if;\n"
        "  for i in 1 .. 2 loop p(i + x); end loop;\n";
  block += "  :r := x;\nend;";
  for (auto _ : state) {
    runBlock(f, block.c_str());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(block.size()));
}
BENCHMARK(BM_PlsqlLongBlock)->Unit(benchmark::kMillisecond);

// A CLOB variable grown by 1,000 pieces of 32 KB (32 MB): by concatenation,
// paired with DBMS_LOB.WRITEAPPEND of the same pieces
// (vs_BM_LobWriteAppend1000). Both cost in proportion to what they append.
const char* kClobConcat =
    "declare v clob; s varchar2(32767) := rpad('x', 32767, 'x'); begin\n"
    "  for i in 1 .. 1000 loop v := v || s; end loop;\n"
    "  :r := length(v);\n"
    "end;";
const char* kClobWriteAppend =
    "declare v clob; s varchar2(32767) := rpad('x', 32767, 'x'); begin\n"
    "  dbms_lob.createtemporary(v, true);\n"
    "  for i in 1 .. 1000 loop dbms_lob.writeappend(v, 32767, s); end loop;\n"
    "  :r := dbms_lob.getlength(v);\n"
    "end;";

void runClobBlock(benchmark::State& state, const char* block) {
  auto st = fixture().session->prepare(block);
  st->bind("R", Value(), ParamDirection::Out);
  st->execute();
  if (st->outValue("R").toString() != "32767000") state.SkipWithError("wrong CLOB length");
}

void BM_LobWriteAppend1000(benchmark::State& state) {
  fixture();
  for (auto _ : state) runClobBlock(state, kClobWriteAppend);
}
BENCHMARK(BM_LobWriteAppend1000)->Unit(benchmark::kMillisecond);

void BM_ClobAppend1000(benchmark::State& state) {
  qm::bench::runPair(
      state, "BM_LobWriteAppend1000", [&] { runClobBlock(state, kClobConcat); },
      [&] { runClobBlock(state, kClobWriteAppend); });
}
BENCHMARK(BM_ClobAppend1000)->Unit(benchmark::kMillisecond);

// The same rows read by the client through the server.
void BM_EngineScan100k(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    auto st = f.session->prepare("select id, name, val from rows100k");
    st->execute();
    std::vector<Value> row;
    long long n = 0;
    while (st->fetch(row)) ++n;
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations() * kCursorRows);
}
BENCHMARK(BM_EngineScan100k)->Unit(benchmark::kMillisecond);

// A CONNECT BY row generator of as many rows, paired with the scan
// (vs_BM_EngineScan100k).
void BM_ConnectByLevel100k(benchmark::State& state) {
  auto& f = fixture();
  auto readAll = [&](const char* sql) {
    auto st = f.session->prepare(sql);
    st->execute();
    std::vector<Value> row;
    long long n = 0;
    while (st->fetch(row)) ++n;
    if (n != kCursorRows) state.SkipWithError("wrong row count");
  };
  qm::bench::runPair(
      state, "BM_EngineScan100k", [&] { readAll("select level from dual connect by level <= 100000"); },
      [&] { readAll("select id, name, val from rows100k"); });
  state.SetItemsProcessed(state.iterations() * kCursorRows);
}
BENCHMARK(BM_ConnectByLevel100k)->Unit(benchmark::kMillisecond);

}  // namespace
