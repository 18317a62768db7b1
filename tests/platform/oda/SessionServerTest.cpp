// The session against the embedded server: connect, switches, transactions,
// ExecSQL's IN OUT binds, and the password kept out of every text.
#include "OdaFixture.h"

using namespace qm::oda;
using odatest::OdaServerTest;

namespace {

using SessionTest = OdaServerTest;

TEST_F(SessionTest, ConnectsAndReportsVersions) {
  EXPECT_TRUE(session_.Connected());
  // Fixed version reported by the embedded server the fixture connects to.
  EXPECT_EQ(session_.ServerVersion(), "9.2.0.1.0");
  EXPECT_FALSE(session_.ClientVersion().isEmpty());
  EXPECT_FALSE(session_.LibraryName().isEmpty());
  EXPECT_EQ(session_.OCICallStyle(), 2);
  EXPECT_GT(session_.SID(), 0);
}

TEST_F(SessionTest, SwitchesDisconnectOnlyOnActualChange) {
  QList<bool> spy;
  // Ties the lambda's connection to this object, which is destroyed at the end of the test.
  QObject context;  // disconnects the counter when the test ends
  QObject::connect(&session_, &TOraSession::OnConnectChange, &context, [&](bool on) { spy << on; });
  session_.setConnectMode(cmSysOper);  // takes effect at the next connect
  session_.Options().setNet(false);    // no change
  session_.setHome(0);
  EXPECT_TRUE(session_.Connected());
  // Changing the connect mode, writing the current Net value and setting the current home do not
  // disconnect, so no event fires.
  EXPECT_EQ(spy.count(), 0);

  // A real change to Net drops the connection and fires one event with false.
  session_.Options().setNet(true);
  EXPECT_FALSE(session_.Connected());
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy.at(0), false);

  session_.setConnectMode(cmNormal);
  session_.Connect();
  EXPECT_EQ(spy.count(), 2);
  session_.Options().setUseOCI7(true);
  EXPECT_FALSE(session_.Connected());
  session_.Connect();
  session_.setHome(1);
  EXPECT_FALSE(session_.Connected());
  // Events so far: the Connect (2), the disconnect from UseOCI7 (3), the Connect (4) and the
  // disconnect from the home change (5).
  EXPECT_EQ(spy.count(), 5);
}

struct LogonFailure {
  const char* name;
  const char* password;
  // Selects between the fixture's database path and a file that does not exist.
  bool knownServer;
  // The expected ORA error number.
  int code;
};

class LogonFailures : public OdaServerTest, public ::testing::WithParamInterface<LogonFailure> {};

TEST_P(LogonFailures, KeepTheConnectStringAndNeverShowThePassword) {
  const LogonFailure& f = GetParam();
  TOraSQLMonitor monitor;
  QStringList sent;
  monitor.OnSQL = [&](const QString& s, const QString& text, const QString& binds) {
    sent << s << text << binds;
  };
  monitor.setActive(true);
  TOraSession s;
  const QString server = f.knownServer ? path_ : dir_.filePath("missing.qdb");
  const QString cs = QStringLiteral("demo/%1@%2").arg(QString::fromUtf8(f.password), server);
  s.setConnectString(cs);
  try {
    s.Connect();
    FAIL() << "connected";
  } catch (const EOraError& e) {
    EXPECT_EQ(e.ErrorCode(), f.code);
    // An empty password is skipped, since every text contains an empty string.
    if (*f.password) {
      EXPECT_FALSE(QString::fromUtf8(e.what()).contains(QString::fromUtf8(f.password)));
    }
  }
  EXPECT_FALSE(s.Connected());
  // Readable afterwards, as composed from its parts.
  EXPECT_EQ(s.ConnectString(), *f.password ? cs : QStringLiteral("demo@") + server);
  if (*f.password) {
    // Statement texts, bind texts and the first callback argument are all checked for the
    // password.
    for (const QString& t : sent) {
      EXPECT_FALSE(t.contains(QString::fromUtf8(f.password)));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Logons, LogonFailures,
                         ::testing::Values(LogonFailure{"wrong", "Wr0ngSecret", true, 1017},
                                           LogonFailure{"empty", "", true, 1005},
                                           LogonFailure{"unknown_server", "Wr0ngSecret", false, 12154}));

TEST_F(SessionTest, MonitorSeesConnectAsUserAtServerOnly) {
  TOraSQLMonitor monitor;
  QStringList texts;
  monitor.OnSQL = [&](const QString&, const QString& text, const QString&) { texts << text; };
  monitor.setActive(true);
  session_.Disconnect();
  session_.Connect();
  ASSERT_FALSE(texts.isEmpty());
  // The monitor records the connect as user@server, with no password.
  EXPECT_EQ(texts.last(), "connect: demo@" + path_);
}

TEST_F(SessionTest, CommitRollbackAndDisconnectRollsBack) {
  exec("create table t (id number)");
  auto other = otherSession();
  exec("insert into t values (1)");
  // The second session cannot see an uncommitted insert.
  EXPECT_EQ(scalar(*other, "select count(*) from t"), "0");
  session_.Commit();
  EXPECT_EQ(scalar(*other, "select count(*) from t"), "1");
  exec("insert into t values (2)");
  session_.Rollback();
  EXPECT_EQ(scalar(session_, "select count(*) from t"), "1");
  exec("insert into t values (3)");
  session_.Disconnect();
  // Disconnecting rolls back the uncommitted insert of 3, so the other session still counts 1.
  EXPECT_EQ(scalar(*other, "select count(*) from t"), "1");
}

TEST_F(SessionTest, AutoCommitCommitsEachStatement) {
  exec("create table t (id number)");
  auto other = otherSession();
  session_.setAutoCommit(true);
  exec("insert into t values (1)");
  // With AutoCommit on, the insert is visible to another session at once.
  EXPECT_EQ(scalar(*other, "select count(*) from t"), "1");
}

TEST_F(SessionTest, ExecSqlBindsByPositionAndReadsBackByName) {
  // As the DBMS output reader does: '' for Line, 0 for Status.
  session_.ExecSQL("begin :Line := 'got ' || :Status; :Status := :Status + 1; end;", {QString(), 0});
  EXPECT_EQ(session_.ParamByName("LINE").AsString(), "got 0");
  EXPECT_EQ(session_.ParamByName("status").AsInteger(), 1);

  // Distinct names take positions in order of first appearance.
  session_.ExecSQL("begin :b := :a || :b || :a; end;", {"x", "y"});
  EXPECT_EQ(session_.Params().Count(), 2);
  EXPECT_EQ(session_.ParamByName("B").AsString(), "yxy");
}

TEST_F(SessionTest, ExecSqlRunsPlainStatements) {
  exec("create table t (id number, name varchar2(10))");
  session_.ExecSQL("insert into t values (:id, :name)", {7, "seven"});
  EXPECT_EQ(scalar(session_, "select name from t where id = 7"), "seven");
  // The text "7" still matches the number 7, and the row goes.
  session_.ExecSQL("delete t where id = :id", {"7"});  // text compared with a number
  EXPECT_EQ(scalar(session_, "select count(*) from t"), "0");
}

TEST_F(SessionTest, ErrorsCarryCodeAndOffset) {
  try {
    session_.ExecSQL("select *\nfrom nosuch");
    FAIL();
  } catch (const EOraError& e) {
    EXPECT_EQ(e.ErrorCode(), 942);
    // The message starts with the padded five-digit code.
    EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("ORA-00942: "));
  }
}

TEST_F(SessionTest, AssignedSessionConnectsOnItsOwn) {
  TOraSession debug;
  debug.setConnectPrompt(false);
  // Assign copies the connection settings but not the connection: Connect opens a separate session
  // with its own SID.
  debug.Assign(session_);
  debug.Connect();
  EXPECT_TRUE(debug.Connected());
  EXPECT_NE(debug.SID(), session_.SID());
}

}  // namespace
