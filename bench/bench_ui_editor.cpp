// The editor's text layer on a 20,000-line script: highlighting every line
// next to a plain split into words (the least any tokenizer must do), and a
// replace-all with word boundaries next to QString::replace, which knows no
// boundaries.
#include <benchmark/benchmark.h>

#include <QStringList>

#include "platform/syn/SynHighlighterSQL.h"
#include "platform/syn/SynSearch.h"

namespace {

QStringList Script() {
  QStringList lines;
  for (int i = 0; i < 2000; ++i) {
    lines << "create or replace procedure p_emp_" + QString::number(i) + " (p_id in number) is"
          << "  v_name varchar2(30) := 'emp''s name'; -- the name"
          << "begin"
          << "  select ename into v_name from emp where empno = p_id and deptno = :dept;"
          << "  /* a comment"
          << "     over two lines */ dbms_output.put_line(to_char(sysdate) || v_name);"
          << "exception"
          << "  when no_data_found then null;"
          << "end;"
          << "/";
  }
  return lines;
}

void BM_EditorHighlightScript(benchmark::State& state) {
  const QStringList lines = Script();
  const auto& words = qm::SqlWordLists::Oracle();
  for (auto _ : state) {
    int sqlState = qm::SqlLineState::Normal;
    size_t tokens = 0;
    for (const QString& l : lines) tokens += qm::TokenizeSqlLine(l, sqlState, words).size();
    benchmark::DoNotOptimize(tokens);
  }
  state.SetItemsProcessed(state.iterations() * lines.size());
}
BENCHMARK(BM_EditorHighlightScript)->Unit(benchmark::kMillisecond);

void BM_EditorHighlightBaselineSplit(benchmark::State& state) {
  const QStringList lines = Script();
  for (auto _ : state) {
    size_t parts = 0;
    for (const QString& l : lines) parts += l.split(u' ', Qt::SkipEmptyParts).size();
    benchmark::DoNotOptimize(parts);
  }
  state.SetItemsProcessed(state.iterations() * lines.size());
}
BENCHMARK(BM_EditorHighlightBaselineSplit)->Unit(benchmark::kMillisecond);

void BM_EditorReplaceAllWholeWords(benchmark::State& state) {
  const QString text = Script().join(u'\n');
  for (auto _ : state) {
    qm::SearchDocument doc{text, 0, 0, 0};
    const int n = qm::SearchReplace(doc, "v_name", "v_full_name",
                                    qm::SearchOpt::Replace | qm::SearchOpt::ReplaceAll |
                                        qm::SearchOpt::WholeWord | qm::SearchOpt::EntireScope);
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_EditorReplaceAllWholeWords)->Unit(benchmark::kMillisecond);

void BM_EditorReplaceAllBaselineQString(benchmark::State& state) {
  const QString text = Script().join(u'\n');
  for (auto _ : state) {
    QString copy = text;
    copy.replace("v_name", "v_full_name", Qt::CaseInsensitive);
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_EditorReplaceAllBaselineQString)->Unit(benchmark::kMillisecond);

}  // namespace
