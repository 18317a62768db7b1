// The query runner against the embedded server: directly or on its worker
// behind the "Executing ..." dialog, errors, Cancel and the busy refusal.
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <functional>
#include <vector>
#include "platform/syn/SynTestPrint.h"

#include "platform/oda/OdaFixture.h"
#include "services/frmThread.h"
#include "support/ScriptedDialogs.h"

using namespace qm;
using namespace qm::oda;
using odatest::OdaServerTest;

namespace {

class QueryRunnerTest : public OdaServerTest {
protected:
  void SetUp() override {
    OdaServerTest::SetUp();
    // If the base setup failed fatally, return before touching the session, so no table is created
    // and no rows are inserted.
    if (HasFatalFailure()) return;
    exec("create table t (n number)");
    exec("insert into t values (1)");
    exec("insert into t values (2)");
    // Commit the rows, so every test starts with rows 1 and 2 in t; the cancelled insert case
    // later expects the count to still be 2.
    session_.Commit();
    q.setSession(&session_);
    q.setFetchAll(true);
    // Which thread the statement ran on.
    QObject::connect(
        &q, &TOraDataSet::BeforeOpen, &q, [this] { ranOn = QThread::currentThread(); }, Qt::DirectConnection);
  }
  // SetExecThreadSwitch is set through a free function, not on the fixture, so it is turned off
  // here before the next test.
  void TearDown() override { SetExecThreadSwitch(false); }

  // Calls `step` with the runner's dialog every few milliseconds while a
  // dialog is up.
  void watchDialog(const std::function<void(TforThread&)>& step) {
    // The timer is a child of q, so it lasts as long as the fixture's query; tests that add
    // several watchers remove them with qDeleteAll(q.findChildren<QTimer*>()).
    auto* timer = new QTimer(&q);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [step] {
      // The step fires only while the active modal widget is a TforThread, so it never acts on an
      // error box or any other modal dialog.
      if (auto* dialog = qobject_cast<TforThread*>(QApplication::activeModalWidget())) step(*dialog);
    });
    timer->start();
  }

  test::ScriptedDialogs dialogs;
  TSmartQuery q;
  // Set by the BeforeOpen handler. Its direct connection runs on the emitting thread, so this
  // names the thread that opened the statement. It stays null until some statement opens.
  QThread* ranOn = nullptr;
};

TEST_F(QueryRunnerTest, WithoutTheWorkerTheErrorReachesTheCaller) {
  struct Case {
    const char* name;
    bool execThread;
    bool net;
  };
  // There are two routes that keep the statement on the calling thread: the worker switch off, or
  // the switch on with the session in network mode. Both must throw EOraError to the caller and
  // show no dialog.
  for (const Case& c : {Case{"ExecThread off", false, false}, Case{"network mode", true, true}}) {
    SCOPED_TRACE(c.name);
    if (c.net) {
      session_.Options().setNet(true);
      session_.Connect();
    }
    SetExecThreadSwitch(c.execThread);
    q.setSQL("select * from no_such_view");
    EXPECT_THROW(ExecuteQuery(&q), EOraError);
    EXPECT_FALSE(session_.Leased());  // given back on the way out
    q.setSQL("select n from t order by n");
    EXPECT_EQ(ExecuteQuery(&q), QueryRun::Ran);
    // If ranOn equals the test thread, the statement did not go through the worker.
    EXPECT_EQ(ranOn, QThread::currentThread());
    EXPECT_EQ(q.RecordCount(), 2);
    EXPECT_TRUE(dialogs.shown().empty());
  }
}

TEST_F(QueryRunnerTest, TheWorkerRunsTheQueryAndLeavesItOpen) {
  SetExecThreadSwitch(true);
  q.setSQL("select n from t order by n");
  EXPECT_EQ(ExecuteQuery(&q), QueryRun::Ran);
  EXPECT_NE(ranOn, nullptr);
  // A non-null ranOn that differs from the test thread proves the statement ran on the worker.
  EXPECT_NE(ranOn, QThread::currentThread());
  // ASSERT here, because Fields(0) below needs an open dataset.
  ASSERT_TRUE(q.Active());
  EXPECT_EQ(q.RecordCount(), 2);
  EXPECT_EQ(q.Fields(0)->AsString(), "1");
  EXPECT_TRUE(dialogs.shown().empty());
  EXPECT_FALSE(session_.Leased());

  // A statement that returns no rows is executed.
  q.setSQL("update t set n = n + 10");
  EXPECT_EQ(ExecuteQuery(&q), QueryRun::Ran);
  // The sum is (1+10) + (2+10) = 23, which shows the update ran once over both rows.
  EXPECT_EQ(scalar(session_, "select sum(n) from t"), "23");
}

// "Executing ..." shows only once a call has run for a while: quick ones
// (every click in the explorer) never flash it.
TEST_F(QueryRunnerTest, TheDialogShowsOnlyForASlowCall) {
  struct ShowWatch : QObject {
    int shows = 0;
    QElapsedTimer clock;
    qint64 firstShownAt = -1;
    bool eventFilter(QObject* o, QEvent* e) override {
      if (e->type() == QEvent::Show && qobject_cast<TforThread*>(o)) {
        if (shows++ == 0) firstShownAt = clock.elapsed();
      }
      return false;
    }
  } watch;
  qApp->installEventFilter(&watch);
  SetExecThreadSwitch(true);
  for (int i = 0; i < 5; ++i) {
    q.setSQL("select n from t order by n");
    EXPECT_EQ(ExecuteQuery(&q), QueryRun::Ran);
  }
  // Five quick runs on the worker must never show the dialog.
  EXPECT_EQ(watch.shows, 0);

  watchDialog([](TforThread& d) { d.butCancel->click(); });
  // Counting 300000000 generated rows runs long enough to pass kDialogDelayMs. The watcher then
  // clicks Cancel, which gives Failed.
  q.setSQL("select count(*) from dual connect by level <= 300000000");
  watch.clock.start();
  EXPECT_EQ(ExecuteQuery(&q), QueryRun::Failed);
  qApp->removeEventFilter(&watch);
  EXPECT_EQ(watch.shows, 1);
  // The dialog first shows no earlier than kDialogDelayMs after the start. The 20 ms allowance
  // covers timer granularity.
  EXPECT_GE(watch.firstShownAt, kDialogDelayMs - 20);
  EXPECT_FALSE(session_.Leased());
}

TEST_F(QueryRunnerTest, AWorkerErrorIsShownOnceAfterTheDialogAndAnswersFalse) {
  SetExecThreadSwitch(true);
  q.setSQL("select * from no_such_view");
  EXPECT_EQ(ExecuteQuery(&q), QueryRun::Failed);
  // The worker's error reaches the user as exactly one error box with the server's message. No
  // modal widget is left open afterwards.
  EXPECT_EQ(dialogs.texts(), QStringList{"ORA-00942: table or view does not exist"});
  ASSERT_EQ(dialogs.shown().size(), 1u);
  EXPECT_EQ(dialogs.shown()[0].kind, test::ShownDialog::Kind::Error);
  EXPECT_FALSE(q.Active());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(QueryRunnerTest, CancelStopsALongStatementOfEachKind) {
  struct Case {
    const char* sql;
    const char* label;
    bool byEscape;
  };
  // There are three statement kinds, and each must label the dialog differently. The PL/SQL loop
  // is cancelled with Escape instead of the button.
  const Case cases[] = {
      {"select count(*) from dual connect by level <= 300000000", "Executing Query", false},
      {"begin loop null; end loop; end;", "Executing PLSQL", true},
      {"insert into t select level from dual connect by level <= 300000000", "Executing...", false},
  };
  SetExecThreadSwitch(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    dialogs.clear();
    QString label, afterCancel;
    bool buttonEnabled = true;
    QString caption;
    watchDialog([&](TforThread& d) {
      // Wait while the label still reads the generic "Executing ...". Act only once, because
      // afterCancel is set right after the first cancel.
      if (!afterCancel.isEmpty() || d.labMessage->text() == "Executing ...") return;
      label = d.labMessage->text();
      caption = d.windowTitle();
      if (c.byEscape) {
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&d, &esc);
      } else {
        d.butCancel->click();
      }
      // Read right after the cancel: the label must already read "Canceling ..." and the Cancel
      // button must be disabled.
      afterCancel = d.labMessage->text();
      buttonEnabled = d.butCancel->isEnabled();
    });
    q.setSQL(c.sql);
    EXPECT_EQ(ExecuteQuery(&q), QueryRun::Failed);
    EXPECT_EQ(caption, "Executing ...");
    EXPECT_EQ(label, c.label);
    EXPECT_EQ(afterCancel, "Canceling ...");
    EXPECT_FALSE(buttonEnabled);
    EXPECT_EQ(dialogs.texts(), QStringList{"ORA-01013: user requested cancel of current operation"});
    EXPECT_FALSE(session_.Leased());
    // Drop this case's watcher before the next case adds its own. Otherwise its lambda, which
    // captures this iteration's locals, would keep firing.
    qDeleteAll(q.findChildren<QTimer*>());
  }
  // The session is still usable, and the cancelled insert left nothing.
  EXPECT_EQ(scalar(session_, "select count(*) from t"), "2");
}

// A read refused because the worker has the session says so once per run
// of the worker, however often it is tried meanwhile (a timer that fires
// again, a routine that reads several times).
TEST_F(QueryRunnerTest, ASecondQueryWhileTheWorkerRunsIsRefusedAndToldOnce) {
  SetExecThreadSwitch(true);
  TSmartQuery second;
  second.setSession(&session_);
  second.setSQL("select n from t");
  const QString inUse = "Session is in use by the query runner";
  const QString cancelled = "ORA-01013: user requested cancel of current operation";
  // Two runs show that the single refusal notice is tied to one worker run and comes back on the
  // next.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    dialogs.clear();
    second.Close();
    bool tried = false, busySeen = false;
    std::vector<QueryRun> answers;
    watchDialog([&](TforThread& d) {
      // Act on the first tick only. Three tries in one tick stand for repeated reads during a
      // single worker run.
      if (tried) return;
      tried = true;
      // Leased() being true here confirms the worker holds the session while its dialog is up.
      busySeen = session_.Leased();
      for (int i = 0; i < 3; ++i) answers.push_back(ExecuteQuery(&second));
      d.butCancel->click();
    });
    q.setSQL("select count(*) from dual connect by level <= 300000000");
    EXPECT_EQ(ExecuteQuery(&q), QueryRun::Failed);
    EXPECT_TRUE(tried);
    EXPECT_TRUE(busySeen);
    // All three tries answer Refused, yet the dialog list below holds the refusal only once.
    EXPECT_EQ(answers, std::vector<QueryRun>(3, QueryRun::Refused));
    EXPECT_FALSE(second.Active());
    EXPECT_FALSE(session_.Leased());
    // What the user saw: the refusal once, then the cancel of the long query.
    EXPECT_EQ(dialogs.texts(), (QStringList{inUse, cancelled}));
    ASSERT_EQ(dialogs.shown().size(), 2u);
    EXPECT_EQ(dialogs.shown()[0].kind, test::ShownDialog::Kind::Error);
    qDeleteAll(q.findChildren<QTimer*>());
    // Free again afterwards.
    EXPECT_EQ(ExecuteQuery(&second), QueryRun::Ran);
    EXPECT_TRUE(second.Active());
  }
}

// A statement of the SQL window running on the worker refuses the runner
// too; the runner's own statement is refused as a plain error.
TEST_F(QueryRunnerTest, WorkForTheSqlWindowRefusesTheRunner) {
  // Start from Ran, so the later check proves the runner really answered Refused.
  QueryRun answer = QueryRun::Ran;
  bool inUseThrown = false;
  std::atomic<bool> stop{false};
  watchDialog([&](TforThread& d) {
    // After the click, Cancel is disabled, so later ticks return here and the tries happen once.
    if (!d.butCancel->isEnabled()) return;
    answer = ExecuteQuery(&q);
    try {
      // A nested ExecuteInThread while the outer one runs must throw EDatabaseError carrying the
      // in-use message, rather than show a box.
      ExecuteInThread(
          &session_, "Executing Query", [] {}, [] {});
    } catch (const EDatabaseError& e) {
      inUseThrown = e.Message() == "Session is in use by the query runner";
    }
    d.butCancel->click();
  });
  q.setSQL("select n from t");
  // The body spins until the cancel callback sets stop, so the worker stays busy until the watcher
  // clicks Cancel.
  ExecuteInThread(
      &session_, "Executing Query",
      [&] {
        while (!stop) QThread::msleep(1);
      },
      [&] { stop = true; });
  qDeleteAll(q.findChildren<QTimer*>());
  EXPECT_EQ(answer, QueryRun::Refused);
  EXPECT_TRUE(inUseThrown);
  // Only the runner's refusal appears. The thrown error and the cancel of a body that ends
  // normally add no dialog.
  EXPECT_EQ(dialogs.texts(), QStringList{"Session is in use by the query runner"});
  EXPECT_FALSE(q.Active());
}

TEST_F(QueryRunnerTest, OtherObjectsAreIgnored) {
  SetExecThreadSwitch(true);
  QObject plain;
  TOraStoredProc proc;
  proc.setSession(&session_);
  proc.setStoredProcName("NO_SUCH_PROC");
  // A plain QObject, a TOraStoredProc (even one with a session) and null all give Ignored. No
  // dialog shows, so the bad procedure name is never tried.
  EXPECT_EQ(ExecuteQuery(&plain), QueryRun::Ignored);
  EXPECT_EQ(ExecuteQuery(&proc), QueryRun::Ignored);
  EXPECT_EQ(ExecuteQuery(nullptr), QueryRun::Ignored);
  EXPECT_TRUE(dialogs.shown().empty());
}

}  // namespace
