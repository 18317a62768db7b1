// The editor's text layer on a 20,000-line script: highlighting every line
// next to a plain split into words (the least any tokenizer must do), and a
// replace-all with word boundaries next to QString::replace, which knows no
// boundaries. The main window's Replace on that script in a SQL window is
// paired with the text layer's replace-all, and one copy of the whole script
// as RTF and HTML with the highlighting alone.
#include <benchmark/benchmark.h>

#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdlib>

#include "BenchApp.h"
#include "BenchPairs.h"
#include "BenchServer.h"
#include "dataviews/SynExportHTML.h"
#include "dataviews/SynExportRTF.h"
#include "editors/dlgConfirmReplace.h"
#include "editors/dlgReplaceText.h"
#include "editors/frmSQL.h"
#include "platform/syn/SynEdit.h"
#include "platform/syn/SynHighlighterSQL.h"
#include "platform/syn/SynSearch.h"
#include "shell/frmMDIMain.h"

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

// The two documents a copy of the whole script builds (the clipboard
// hand-over aside), paired with highlighting the script once.
void BM_EditorCopyExport20k(benchmark::State& state) {
  const QStringList lines = Script();
  const auto& words = qm::SqlWordLists::Oracle();
  qm::TSynSQLSyn syn;
  size_t bytes = 0;
  qm::bench::runPair(
      state, "BM_EditorHighlightScript",
      [&] {
        qm::dataviews::TSynExporterRTF rtf;
        rtf.SetHighlighter(&syn);
        qm::dataviews::TSynExporterHTML html;
        html.SetHighlighter(&syn);
        qm::dataviews::TSynCustomExporter::ExportRange({&rtf, &html}, lines, {1, 1}, {INT32_MAX, INT32_MAX});
        bytes = rtf.Buffer().size() + html.Buffer().size();
      },
      [&] {
        int sqlState = qm::SqlLineState::Normal;
        size_t tokens = 0;
        for (const QString& l : lines) tokens += qm::TokenizeSqlLine(l, sqlState, words).size();
        benchmark::DoNotOptimize(tokens);
      });
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_EditorCopyExport20k)->Unit(benchmark::kMillisecond)->Iterations(21);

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

// Replace in a SQL window: v_name by v_full_name, whole words, the entire
// text, "Yes to all" at the first question: 6,000 replacements.
void BM_EditorReplaceAll20k(benchmark::State& state) {
  qm::bench::app();
  static QTemporaryDir dir;
  qm::bench::settingsIn(dir);
  const QString text = Script().join(u'\n');
  const auto options = qm::SearchOpt::Replace | qm::SearchOpt::ReplaceAll | qm::SearchOpt::WholeWord |
                       qm::SearchOpt::EntireScope;
  qm::SearchDocument expected{text, 0, 0, 0};
  qm::SearchReplace(expected, "v_name", "v_full_name", options);

  qm::TforMDIMain main;
  main.ViewSQLExecute();
  auto* window = qobject_cast<qm::TforSQL*>(main.mdiArea()->currentSubWindow()->widget());
  qm::TSynMemo* editor = window->ediSQL;
  int asked = 0;
  main.ExecDialog = [&](QDialog* dialog) {
    if (auto* replace = qobject_cast<qm::TTextReplaceDialog*>(dialog)) {
      replace->SetSearchText("v_name");
      replace->SetReplaceText("v_full_name");
      replace->SetSearchWholeWords(true);
      replace->SetSearchFromCursor(false);
      replace->done(QDialog::Accepted);
      return int(QDialog::Accepted);
    }
    ++asked;
    return int(qm::crAll);
  };
  qm::bench::runPair(
      state, "EditorReplaceAllWholeWords", [&] { main.ShowSearchDialog(true, editor); },
      [&] {
        qm::SearchDocument doc{text, 0, 0, 0};
        benchmark::DoNotOptimize(qm::SearchReplace(doc, "v_name", "v_full_name", options));
      },
      [&] {
        editor->SetText(text);
        editor->ClearUndo();
        editor->SetCaretXY({1, 1});
        asked = 0;
      });
  if (editor->Lines().join(u'\n') != expected.text || asked != 1)
    state.SkipWithError("the replace left another text or asked more than once");
}
BENCHMARK(BM_EditorReplaceAll20k)->Unit(benchmark::kMillisecond);

}  // namespace
