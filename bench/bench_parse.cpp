// Parsing and translating long texts against tokenising the same text: the
// ratio stays the same from one size to the next when the cost grows in
// proportion to the text. Long texts the server refuses cost next to nothing.
#include <benchmark/benchmark.h>

#include <string>

#include "BenchPairs.h"
#include "engine/OraError.h"
#include "engine/plsql/Parser.h"
#include "engine/sql/Lexer.h"
#include "engine/sql/Translator.h"

namespace {

using namespace qm::engine;

// Knows no objects: DUAL is the translator's own.
class NoObjects : public sql::Resolver {
public:
  std::optional<sql::ObjectRef> resolve(std::string_view, std::string_view) override { return std::nullopt; }
  std::string currentSchema() const override { return "DEMO"; }
};

// A query of `lists` IN lists of 1,000 numbers each (about 6 KB a list).
std::string sqlText(int lists) {
  std::string s = "select count(*) from dual where ";
  for (int l = 0; l < lists; ++l) {
    if (l) s += " or ";
    s += std::to_string(l) + " in (";
    for (int i = 0; i < 1000; ++i) s += (i ? ", " : "") + std::to_string(100000 + i);
    s += ")";
  }
  return s;
}

// An anonymous block of `bytes` of assignments, IFs and calls.
std::string plsqlText(std::size_t bytes) {
  std::string s = "declare x number := 0; y varchar2(100); begin\n";
  for (int i = 0; s.size() < bytes; ++i) {
    std::string n = std::to_string(i);
    s += "  x := x + " + n + " * 2;\n  if x > " + n + " then y := 'row ' || " + n +
         "; end if;\n  y := substr(y, 1, 10);\n";
  }
  return s + "end;";
}

void translateSql(const std::string& text) {
  NoObjects r;
  benchmark::DoNotOptimize(sql::translate(text, r));
}

void tokenize(const std::string& text) { benchmark::DoNotOptimize(sql::tokenize(text)); }

void sqlPair(benchmark::State& state, int lists, const char* baseline) {
  std::string text = sqlText(lists);
  qm::bench::runPair(
      state, baseline, [&] { translateSql(text); }, [&] { tokenize(text); });
  state.counters["text_kb"] = static_cast<double>(text.size()) / 1024;
}

void plsqlPair(benchmark::State& state, std::size_t bytes, const char* baseline) {
  std::string text = plsqlText(bytes);
  qm::bench::runPair(
      state, baseline, [&] { benchmark::DoNotOptimize(plsql::parseAnonymousBlock(text)); },
      [&] { tokenize(text); });
  state.counters["text_kb"] = static_cast<double>(text.size()) / 1024;
}

// ---- SQL: a quarter and a whole of the largest query the translator takes

void BM_TranslateSql300k(benchmark::State& state) { sqlPair(state, 50, "BM_TokenizeSql300k"); }
BENCHMARK(BM_TranslateSql300k)->Unit(benchmark::kMillisecond);

void BM_TokenizeSql300k(benchmark::State& state) {
  std::string text = sqlText(50);
  for (auto _ : state) tokenize(text);
}
BENCHMARK(BM_TokenizeSql300k)->Unit(benchmark::kMillisecond);

void BM_TranslateSql1200k(benchmark::State& state) { sqlPair(state, 200, "BM_TokenizeSql1200k"); }
BENCHMARK(BM_TranslateSql1200k)->Unit(benchmark::kMillisecond);

void BM_TokenizeSql1200k(benchmark::State& state) {
  std::string text = sqlText(200);
  for (auto _ : state) tokenize(text);
}
BENCHMARK(BM_TokenizeSql1200k)->Unit(benchmark::kMillisecond);

// ---- PL/SQL: 1 MB and 4 MB blocks

void BM_ParsePlsql1MB(benchmark::State& state) { plsqlPair(state, 1u << 20, "BM_TokenizePlsql1MB"); }
BENCHMARK(BM_ParsePlsql1MB)->Unit(benchmark::kMillisecond);

void BM_TokenizePlsql1MB(benchmark::State& state) {
  std::string text = plsqlText(1u << 20);
  for (auto _ : state) tokenize(text);
}
BENCHMARK(BM_TokenizePlsql1MB)->Unit(benchmark::kMillisecond);

void BM_ParsePlsql4MB(benchmark::State& state) { plsqlPair(state, 4u << 20, "BM_TokenizePlsql4MB"); }
BENCHMARK(BM_ParsePlsql4MB)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_TokenizePlsql4MB(benchmark::State& state) {
  std::string text = plsqlText(4u << 20);
  for (auto _ : state) tokenize(text);
}
BENCHMARK(BM_TokenizePlsql4MB)->Unit(benchmark::kMillisecond)->Iterations(5);

// ---- an 8 MB operator chain: refused after its first thousand operands

void BM_RefuseChain8MB(benchmark::State& state) {
  std::string text = "select 1";
  text.reserve(8u << 20);
  while (text.size() < (8u << 20)) text += "+1";
  text += " from dual";
  qm::bench::runPair(
      state, "BM_TokenizeChain8MB",
      [&] {
        try {
          translateSql(text);
        } catch (const OraError& e) {
          benchmark::DoNotOptimize(e.code());
        }
      },
      [&] { tokenize(text); });
}
BENCHMARK(BM_RefuseChain8MB)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
