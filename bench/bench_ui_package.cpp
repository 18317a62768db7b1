// The package editor on a 10,000-line body with 300 methods: opening the
// package (split, method list, both panes; two versions in turn) and, in MultiSections after an
// edit, choosing another method (write back, list the methods again, load
// the section), each paired with the same body set into one editor made as
// the panes are (BM_EditorSetText10k's work) in the same iterations.
#include <benchmark/benchmark.h>

#include <QComboBox>
#include <QStringList>

#include "BenchApp.h"
#include "BenchPairs.h"
#include "editors/frmEditPLSQL.h"
#include "platform/syn/SynEdit.h"
#include "platform/syn/SynHighlighterSQL.h"

namespace {

using qm::bench::app;

constexpr int kMethods = 300;
constexpr int kBodyLines = 10000;
// "(General)" and the first 256 methods.
constexpr int kListed = qm::pkgtext::TBodyParse::kMaxMethods + 1;

QString Body() {
  QStringList lines{QStringLiteral("create or replace package body pay is")};
  lines << QStringLiteral("  g_total number := 0;") << QString();
  // 300 methods of 33 lines fill 9,900 lines; the rest is general text.
  for (int m = 0; m < kMethods; ++m) {
    lines << QStringLiteral("  -- method %1 adds its share").arg(m)
          << (m % 2 ? QStringLiteral("  procedure p_%1(p_id in number, p_name in varchar2) is").arg(m)
                    : QStringLiteral("  function f_%1(p_id in number) return number is").arg(m))
          << QStringLiteral("    v_sum number := 0; /* running sum */");
    lines << QStringLiteral("  begin");
    for (int i = 0; i < 26; ++i) lines << QStringLiteral("    v_sum := v_sum + p_id * %1; -- step %1").arg(i);
    lines << QStringLiteral("    g_total := g_total + v_sum;")
          << (m % 2 ? QStringLiteral("    null;") : QStringLiteral("    return v_sum;"))
          << QStringLiteral("  end;");
  }
  while (lines.size() < kBodyLines - 2) lines << QStringLiteral("  -- spare");
  lines << QStringLiteral("end pay;") << QStringLiteral("/");
  return lines.join(u'\n');
}

const QString& PackageText() {
  static const QString text =
      QStringLiteral("create or replace package pay is\n  g_total number;\nend pay;\n/\n") + Body();
  return text;
}

// The same package with one value changed: opening the two in turn sets the
// panes anew each time, as opening another package does.
const QString& OtherPackageText() {
  static const QString text =
      QString(PackageText())
          .replace(QStringLiteral("g_total number := 0;"), QStringLiteral("g_total number := 1;"));
  return text;
}

const QString& BodyText() {
  static const QString text = Body();
  return text;
}

qm::TSynSQLSyn& Highlighter() {
  static qm::TSynSQLSyn* h = new qm::TSynSQLSyn;
  return *h;
}

// An editor as the package editor makes its panes, never shown.
struct Memo {
  qm::TSynMemo memo;
  Memo() {
    memo.SetEditorFont(qm::DefaultEditorFont());
    memo.SetTabWidth(4);
    memo.SetWantTabs(true);
    memo.SetOptions(qm::SynOpt::AutoIndent | qm::SynOpt::DragDropEditing | qm::SynOpt::DropFiles |
                    qm::SynOpt::ScrollPastEol | qm::SynOpt::ShowScrollHint | qm::SynOpt::TrimTrailingSpaces);
    memo.SetHighlighter(&Highlighter());
  }
  void setText() {
    memo.SetText(BodyText());
    memo.ClearUndo();
  }
};

void highlight(qm::TforEditPLSQL& w) {
  for (qm::TSynMemo* pane : {w.ediSpec, w.ediBody}) pane->SetHighlighter(&Highlighter());
}

void BM_EditorSetText10k(benchmark::State& state) {
  app();
  Memo m;
  m.setText();
  for (auto _ : state) m.setText();
  state.SetItemsProcessed(state.iterations() * kBodyLines);
}
BENCHMARK(BM_EditorSetText10k)->Unit(benchmark::kMillisecond);

void BM_PackageOpen10k(benchmark::State& state) {
  app();
  Memo baseline;
  qm::TforEditPLSQL w;
  highlight(w);
  bool other = false;
  qm::bench::runPair(
      state, "editor_set_text",
      [&] {
        other = !other;
        w.LoadPackageSource(other ? OtherPackageText() : PackageText());
      },
      [&] { baseline.setText(); });
  if (w.coboMethods->count() != kListed || w.ediBody->LineCount() < kBodyLines)
    state.SkipWithError("the package was not opened whole");
  state.SetItemsProcessed(state.iterations() * kBodyLines);
}
BENCHMARK(BM_PackageOpen10k)->Unit(benchmark::kMillisecond)->Iterations(21);

void BM_PackageSectionSwitch10k(benchmark::State& state) {
  app();
  Memo baseline;
  qm::TforEditPLSQL w;
  highlight(w);
  w.LoadPackageSource(PackageText());
  w.MultiSectionsExecute();
  int from = 100;
  int listed = 0;
  qm::bench::runPair(
      state, "editor_set_text",
      [&] {
        w.coboMethods->setCurrentIndex(from + 1);
        w.coboMethodsChange();
        listed = w.coboMethods->count();
      },
      [&] { baseline.setText(); },
      [&] {
        // A method shown and edited: the switch writes it back.
        from = from == 100 ? 200 : 100;
        w.coboMethods->setCurrentIndex(from);
        w.coboMethodsChange();
        w.ediBody->SetCaretXY({1, 3});
        w.ediBody->SetSelText(QStringLiteral("    null;\n"));
      });
  if (!w.SectionMode() || listed != kListed) state.SkipWithError("the sections were not switched");
  state.SetItemsProcessed(state.iterations() * kBodyLines);
}
BENCHMARK(BM_PackageSectionSwitch10k)->Unit(benchmark::kMillisecond)->Iterations(21);

}  // namespace
