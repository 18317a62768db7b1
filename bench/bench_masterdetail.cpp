// The master/detail window stepping its master one row down over a
// 1,000-row parent, so that a 1,000,000-row child, indexed on its key,
// re-opens with the next key and shows its first rows (BM_MasterDetailStep),
// paired with the same detail select re-opened into a bare data-view frame
// as the SQL window does it (BM_DetailFrameReopen's work) in the same
// iterations: vs_detail_frame_reopen is the pair's figure (see BenchPairs.h).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QComboBox>
#include <QTemporaryDir>
#include <cstdlib>
#include <memory>

#include "BenchApp.h"
#include "BenchPairs.h"
#include "BenchServer.h"
#include "dataviews/FrameData.h"
#include "dataviews/FrameMasterDetail.h"
#include "dataviews/frmMasterDetail.h"
#include "engine/Engine.h"
#include "engine/server/Functions.h"
#include "engine/server/ServerImpl.h"
#include "platform/oda/Oda.h"

namespace {

// Children are spread evenly over the parents: child i gets parent (i - 1) % kParents + 1, so each
// parent key has 1,000 children.
constexpr int kParents = 1000;
constexpr int kChildren = 1000000;

// Creates both tables and the 1,000 parents through the embedded server, so its catalog knows
// them, then loads the million children straight into CHILD's physical SQLite table.
struct Tables : qm::bench::ServerFile {
  Tables() : ServerFile("md.qdb") {
    const std::string file = path.toStdString();
    auto s = server->logon("DEMO", "demo");
    auto run = [&](const std::string& sql) { s->prepare(sql)->execute(); };
    run("create table parent (id number(10) constraint pk_parent primary key, name varchar2(30))");
    run("create table child (id number(10) constraint pk_child primary key, parent_id number(10) "
        "constraint fk_child_parent references parent, name varchar2(30))");
    // The direct insert below targets a table named "t" followed by CHILD's object_id, read here
    // from user_objects.
    auto st = s->prepare("select object_id from user_objects where object_name = 'CHILD'");
    st->execute();
    std::vector<qm::engine::Value> row;
    st->fetch(row);
    const std::string child = "t" + row[0].toString();
    run("create index child_parent_ix on child (parent_id)");
    for (int i = 1; i <= kParents; ++i)
      run("insert into parent values (" + std::to_string(i) + ", 'PARENT" + std::to_string(i) + "')");
    // Committed before a second connection opens the same file, since that connection sees only
    // committed work.
    s->commit();
    // Bulk load straight into SQLite: the benchmark measures reading.
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    qm::engine::server::registerServerFunctions(db,
                                                dynamic_cast<qm::engine::server::ServerImpl*>(server.get()));
    // One transaction and one prepared statement for all million rows: each row is bound, stepped
    // and reset. SQLITE_TRANSIENT makes SQLite copy the name, whose string dies at the end of each
    // pass. Any failed step aborts the run.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    const std::string sql = "INSERT INTO " + child + "(\"ID\", \"PARENT_ID\", \"NAME\") VALUES (?, ?, ?)";
    sqlite3_prepare_v2(db, sql.c_str(), -1, &ins, nullptr);
    for (int i = 1; i <= kChildren; ++i) {
      const std::string name = "CHILD" + std::to_string(i);
      sqlite3_bind_int(ins, 1, i);
      // Cycles 1..kParents: i = 1000 gives 1000, and i = 1001 gives 1 again.
      sqlite3_bind_int(ins, 2, (i - 1) % kParents + 1);
      sqlite3_bind_text(ins, 3, name.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(ins) != SQLITE_DONE) std::abort();
      sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
};

// Built once on first use and shared by both benchmarks. The first call comes before any timed
// loop.
Tables& tables() {
  static Tables t;
  return t;
}

// Selects the table by its text in the page's combo box, then calls the change handler directly.
// If the text is absent, findText gives -1 and the combo is left with no current item.
void pick(qm::TforMasterDetail& w, int page, const QString& table) {
  QComboBox* c = w.FrameOnPage(page)->coboTable;
  c->setCurrentIndex(c->findText(table));
  w.fraMastercoboTableChange(c);
}

// BM_MasterDetailStep checks that the window builds exactly this text, so the bare frame runs the
// same select, double space included.
const char kDetail[] = "select CHILD.*, rowid from CHILD  Where PARENT_ID=:P1";

// The SQL window's flow over a bare frame: clear, open, build, set columns up.
struct BareFrame {
  qm::oda::TOraSession session;
  qm::oda::TSmartQuery query;
  qm::oda::TOraDataSource source;
  qm::TfraData frame;
  // The parent key of the last reopen. It is 0 before the first one.
  int key = 0;

  BareFrame() {
    session.setConnectString("demo/demo@" + tables().path);
    session.Connect();
    query.setSession(&session);
    query.setSQL(kDetail);
    query.setKeepPrepared(true);
    source.setDataSet(&query);
    frame.resize(1000, 700);
    frame.setDataSource(&source);
    frame.show();
  }
  void reopen() {
    // Steps through 1..kParents and wraps: 0 gives 1, and 1000 gives 1.
    key = key % kParents + 1;
    frame.ClearDataView();
    frame.dbgrData->clearFilter();
    query.Close();
    query.ParamByName("P1").setAsInteger(key);
    query.Open();
    frame.BuildDataView();
    frame.SetupGridColumns(QStringLiteral("ROWID"));
    QApplication::processEvents();
  }
};

void BM_DetailFrameReopen(benchmark::State& state) {
  qm::bench::app();
  BareFrame bare;
  // Untimed first reopen, so the timed loop starts warm.
  bare.reopen();
  for (auto _ : state) bare.reopen();
}

void BM_MasterDetailStep(benchmark::State& state) {
  qm::bench::app();
  qm::oda::TOraSession session;
  session.setConnectString("demo/demo@" + tables().path);
  session.Connect();
  qm::TforMasterDetail w(&session);
  w.resize(1000, 700);
  w.show();
  pick(w, 0, "PARENT");
  pick(w, 1, "CHILD");
  // The pair compares like with like only when the window's detail select matches kDetail.
  if (w.fraDetail->smquData->SQL() != kDetail) state.SkipWithError("unexpected detail select");
  qm::oda::TSmartQuery* master = w.fraMaster->smquData;
  BareFrame bare;
  qm::bench::runPair(
      state, "detail_frame_reopen",
      [&] {
        // Moves the master one row down and wraps to the first row at the end. processEvents lets
        // the window react and re-open its detail for the new key.
        master->Next();
        if (master->Eof()) master->First();
        QApplication::processEvents();
      },
      [&] { bare.reopen(); });
  // Checked once after the run: an empty detail would mean the steps re-opened nothing worth
  // timing.
  if (w.fraDetail->smquData->RecordCount() == 0) state.SkipWithError("the detail shows no rows");
}

// A fixed 50 iterations each, so both walk the same number of parent keys.
BENCHMARK(BM_DetailFrameReopen)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_MasterDetailStep)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace
