// Code insight at scale. Ctrl+Space in a SQL window over 20,000 tables and
// the standard routines, opened and narrowed by two typed characters, next
// to copying and sorting those entries (what each open would cost without
// the sorted copy kept between opens); and the main window's load of its lists on the
// 20,000-table schema next to its four queries read to the end.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>

#include "BenchApp.h"
#include "BenchPairs.h"
#include "Schema20k.h"
#include "dictionary/DictQuery.h"
#include "dictionary/MainWindowAccess.h"
#include "editors/frmSQL.h"
#include "platform/oda/Oda.h"
#include "platform/syn/SynCompletionProposal.h"
#include "platform/syn/SynEdit.h"
#include "shell/CodeInsight.h"
#include "shell/frmMDIMain.h"

namespace {

using qm::bench::app;
using qm::bench::kTables;

// The main window's lists without a main window: 20,000 tables and the 50
// routines of STANDARD.
class Lists final : public qm::dict::IMainServices {
public:
  Lists() {
    for (int i = 0; i < kTables; ++i) users << QStringLiteral("t_%1 table").arg(i);
    for (int i = 0; i < 50; ++i) standard << QStringLiteral("std_routine_%1").arg(i);
  }
  const QStringList& StandardMethods() const override { return standard; }
  const QStringList& UserObjects() const override { return users; }
  const QStringList& ObjectMembers() const override { return members; }
  void RunComplete() override {}
  void RunParameters() override {}
  QIcon ExplorerImage(int) const override { return {}; }
  QStringList users, standard, members;
};

void sortCopy(const Lists& lists) {
  QStringList items = lists.users;
  for (const QString& m : lists.standard) items << m + QStringLiteral(" PLStandard");
  items.sort();
  benchmark::DoNotOptimize(items.size());
}

void key(QWidget* w, int k, Qt::KeyboardModifiers mods, const QString& text) {
  QKeyEvent press(QEvent::KeyPress, k, mods, text);
  QApplication::sendEvent(w, &press);
}

void BM_CompletionOpen20k(benchmark::State& state) {
  app();
  Lists lists;
  qm::dict::SetMainServices(&lists);
  qm::dict::GetMainCompletionItems();  // sorted at the first open after a load
  {
    qm::TforSQL window;
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();
    qm::TSynMemo* editor = window.ediSQL;
    editor->setFocus();
    qsizetype shown = 0;
    qm::bench::runPair(
        state, "completion_sort",
        [&] {
          key(editor, Qt::Key_Space, Qt::ControlModifier, QStringLiteral(" "));
          key(editor, Qt::Key_T, Qt::NoModifier, QStringLiteral("t"));
          key(editor, Qt::Key_Underscore, Qt::NoModifier, QStringLiteral("_"));
          shown = window.SynCompletion->VisibleItems().size();
        },
        [&] { sortCopy(lists); },
        [&] {
          window.SynCompletion->Close();
          editor->SetText(QStringLiteral("select "));
          editor->SetCaretXY({8, 1});
        });
    if (shown != kTables) state.SkipWithError("the narrowed list does not hold every table");
  }
  qm::dict::SetMainServices(nullptr);
  state.SetItemsProcessed(state.iterations() * (kTables + 50));
}
BENCHMARK(BM_CompletionOpen20k)->Unit(benchmark::kMillisecond)->Iterations(21);

void BM_CompletionSort20k(benchmark::State& state) {
  Lists lists;
  for (auto _ : state) sortCopy(lists);
  state.SetItemsProcessed(state.iterations() * (kTables + 50));
}
BENCHMARK(BM_CompletionSort20k)->Unit(benchmark::kMillisecond);

// BM_UserObjectsQueries20k's loop body: the loader's four queries read to
// the end.
void readLoaderQueries(qm::oda::TOraSession& session) {
  qsizetype chars = 0;
  auto read = [&](const QString& sql, const QList<qm::dict::Bind>& binds = {}) {
    qm::dict::DictQuery q(session);
    q.run(sql, binds);
    for (; !q.eof(); q.next())
      for (int f = 0; f < q.fieldCount(); ++f) chars += q.text(f).size();
  };
  read(qm::insight::kUserObjectsSql);
  read(qm::insight::kUserTypesSql);
  read(qm::insight::kSysObjectsSql);
  read(qm::insight::kStandardSql, {{QStringLiteral("ID"), QStringLiteral("STANDARD")},
                                   {QStringLiteral("OWNER"), QStringLiteral("SYS")}});
  benchmark::DoNotOptimize(chars);
}

void BM_UserObjectsQueries20k(benchmark::State& state) {
  app();
  qm::oda::TOraSession session;
  session.setConnectString("demo/demo@" + qm::bench::schema20k().path);
  session.Connect();
  readLoaderQueries(session);  // warm-up
  for (auto _ : state) readLoaderQueries(session);
  state.SetItemsProcessed(state.iterations() * kTables);
}
BENCHMARK(BM_UserObjectsQueries20k)->Unit(benchmark::kMillisecond);

void BM_GetUserObjects20k(benchmark::State& state) {
  app();
  const QString path = qm::bench::schema20k().path;
  qm::TforMDIMain main;
  main.orseMain->setConnectPrompt(false);
  main.orseMain->setConnectString("demo/demo@" + path);
  main.orseMain->Connect();  // loads once
  qm::bench::runPair(
      state, "user_objects_queries", [&] { main.GetUserObjectsExecute(); },
      [&] { readLoaderQueries(*main.orseMain); });
  if (qm::dict::GetMainUserObjects().size() < kTables) state.SkipWithError("not every table was loaded");
  state.SetItemsProcessed(state.iterations() * kTables);
}
BENCHMARK(BM_GetUserObjects20k)->Unit(benchmark::kMillisecond)->Iterations(21);

}  // namespace
