// Component behaviour that needs no database: connect strings, switches,
// parameters and macros, the connect dialog's bookkeeping.
#include <gtest/gtest.h>

#include <cstdlib>

#include <QSettings>

#include "platform/oda/Oda.h"

using namespace qm::oda;

namespace {

struct ConnectCase {
  const char* text;
  const char* user;
  const char* password;
  const char* server;
  TConnectMode mode;
};

class ConnectStrings : public ::testing::TestWithParam<ConnectCase> {};

// Each case sets one connect string on a fresh session and compares the four parts the parser
// splits it into.
TEST_P(ConnectStrings, Parsed) {
  const ConnectCase& c = GetParam();
  TOraSession s;
  s.setConnectString(QString::fromUtf8(c.text));
  EXPECT_EQ(s.Username(), c.user);
  EXPECT_EQ(s.Password(), c.password);
  EXPECT_EQ(s.Server(), c.server);
  EXPECT_EQ(s.ConnectMode(), c.mode);
}

// The cases show that a missing password or server leaves that part empty, and that surrounding
// blanks are trimmed while the server keeps inner blanks and slashes, so a file path can be the
// server. A trailing "as sysdba" or "AS SYSOPER" sets the mode whatever its case. A quoted
// password may hold "@" and "/" and loses its quotes. An empty string gives empty parts and
// cmNormal.
INSTANTIATE_TEST_SUITE_P(
    Texts, ConnectStrings,
    ::testing::Values(ConnectCase{"scott/tiger@demo", "scott", "tiger", "demo", cmNormal},
                      ConnectCase{"scott@demo", "scott", "", "demo", cmNormal},
                      ConnectCase{"scott/tiger", "scott", "tiger", "", cmNormal},
                      ConnectCase{"  system/manager@/tmp/db one.qdb ", "system", "manager", "/tmp/db one.qdb",
                                  cmNormal},
                      ConnectCase{"sys/pw@demo as sysdba", "sys", "pw", "demo", cmSysDBA},
                      ConnectCase{"sys/pw@demo AS SYSOPER", "sys", "pw", "demo", cmSysOper},
                      ConnectCase{"u/\"p@ss/word\"@srv", "u", "p@ss/word", "srv", cmNormal},
                      ConnectCase{"", "", "", "", cmNormal}));

// ConnectString rebuilds user/password@server from the parts, while DisplayName leaves the
// password out, giving "demo@demo".
TEST(Session, ConnectStringComposedAndDisplayedWithoutPassword) {
  TOraSession s;
  s.setUsername("demo");
  s.setPassword("secret");
  s.setServer("demo");
  EXPECT_EQ(s.ConnectString(), "demo/secret@demo");
  EXPECT_EQ(s.DisplayName(), "demo@demo");
}

TEST(Session, NotConnectedCallsFail) {
  TOraSession s;
  EXPECT_FALSE(s.Connected());
  // Commit and Rollback are called through member pointers so both get the same check. Each must
  // throw EOraError with code 3114 while disconnected, and ADD_FAILURE is reached only if a call
  // returns normally.
  for (auto call : {&TOraSession::Commit, &TOraSession::Rollback}) {
    try {
      (s.*call)();
      ADD_FAILURE() << "expected an error";
    } catch (const EOraError& e) {
      EXPECT_EQ(e.ErrorCode(), 3114);
    }
  }
  EXPECT_THROW(s.ExecSQL("begin null; end;"), EOraError);
}

// Changing the Net, OCI7, home and mode switches on a disconnected session must not emit
// OnConnectChange, yet each new value must still be stored and read back.
TEST(Session, SwitchesWithoutConnectionFireNothing) {
  TOraSession s;
  int changes = 0;
  QObject::connect(&s, &TOraSession::OnConnectChange, [&](bool) { ++changes; });
  s.Options().setNet(true);
  s.Options().setUseOCI7(true);
  s.setHome(2);
  s.setConnectMode(cmSysDBA);
  EXPECT_EQ(changes, 0);
  EXPECT_TRUE(s.Options().Net());
  // Home index 2 reads back as the name "Home1".
  EXPECT_EQ(s.HomeName(), "Home1");
  // With UseOCI7 set, the call style reads as 1.
  EXPECT_EQ(s.OCICallStyle(), 1);
}

// Assign carries the connect string, mode, home and both option switches from a to b. AutoCommit
// is the exception: b keeps false although a set it true.
TEST(Session, AssignCopiesConnectionParameters) {
  TOraSession a, b;
  a.setConnectString("u/p@srv");
  a.setConnectMode(cmSysOper);
  a.setHome(3);
  a.Options().setNet(true);
  a.Options().setUseOCI7(true);
  a.setAutoCommit(true);
  b.Assign(a);
  EXPECT_EQ(b.ConnectString(), "u/p@srv");
  EXPECT_EQ(b.ConnectMode(), cmSysOper);
  EXPECT_EQ(b.Home(), 3);
  EXPECT_TRUE(b.Options().Net());
  EXPECT_TRUE(b.Options().UseOCI7());
  EXPECT_FALSE(b.AutoCommit());
}

// The default is read after the first session exists. A second session created later must not
// replace it, and a query given no session must pick it up.
TEST(Session, DefaultSessionIsTheFirstAlive) {
  auto first = std::make_unique<TOraSession>();
  TOraSession* expected = TOraSession::DefaultSession();
  TOraSession second;
  EXPECT_EQ(TOraSession::DefaultSession(), expected);
  TOraQuery q;
  EXPECT_EQ(q.Session(), expected);
}

// With the "threadsafe" style, EXPECT_EXIT re-runs the test binary for just this test, so the
// child starts with no environment set up. There both setters must succeed before any connect and
// read back as set, and the child exits 0 only if every step holds.
TEST(Environment, SwitchesLatchAtFirstConnect) {
  // The switches latch for the whole process, and other tests connect: a
  // fresh process checks them.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const bool ok = !TOraEnvironment::Initialized() && TOraEnvironment::setThreaded(true) &&
                        TOraEnvironment::setMutexed(false) && TOraEnvironment::Threaded() &&
                        !TOraEnvironment::Mutexed();
        std::exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(Params, CreatedFromTextAndFoundCaseInsensitively) {
  TOraQuery q;
  // ":ID" and ":id" name one parameter, so there are two, and the first spelling, "Owner", is the
  // name kept. "&x" inside quotes is not a macro, while "&Cond" is.
  q.setSQL("select * from t where a = :Owner and b = :ID and c = :id and d = '&x' and e = &Cond");
  ASSERT_EQ(q.Params().Count(), 2);
  EXPECT_EQ(q.Params().Items(0).Name(), "Owner");
  // Lookup ignores case and accepts a leading colon. An unknown name throws EDatabaseError with
  // the exact message below.
  EXPECT_EQ(&q.ParamByName("OWNER"), &q.ParamByName("owner"));
  EXPECT_EQ(&q.ParamByName(":id"), &q.Params().Items(1));
  try {
    q.ParamByName("missing");
    ADD_FAILURE();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Parameter 'missing' not found");
  }
  ASSERT_EQ(q.Macros().Count(), 1);
  EXPECT_EQ(q.Macros().Items(0).Name(), "Cond");
  // FinalSQL pastes the macro value in as plain text with no brackets, giving "e = 1 = 1", and
  // leaves parameter markers untouched.
  q.MacroByName("cond").setValue("1 = 1");
  EXPECT_EQ(q.FinalSQL(),
            "select * from t where a = :Owner and b = :ID and c = :id and d = '&x' and e = 1 = 1");
}

// After the SQL changes, a parameter whose name survives (":a" to ":A", matched without case)
// keeps its value and data type. ":b" has gone, so one parameter remains.
TEST(Params, ValuesSurviveAnSqlChangeKeepingTheName) {
  TOraQuery q;
  q.setSQL("select :a, :b from dual");
  q.ParamByName("a").setAsString("kept");
  q.ParamByName("a").setDataType(ftCursor);
  q.setSQL("select :A from dual");
  EXPECT_EQ(q.ParamByName("a").AsString(), "kept");
  EXPECT_EQ(q.ParamByName("a").DataType(), ftCursor);
  EXPECT_EQ(q.Params().Count(), 1);
}

// An empty string is stored as null, and a null reads as "" and as 0. AsInteger trims blanks, so "
// 42 " gives 42, but "4x" throws. A double set through setValue reads back through AsFloat.
TEST(Params, EmptyTextIsNullAndNullReadsEmpty) {
  TOraParam p("x");
  p.setAsString("");
  EXPECT_TRUE(p.IsNull());
  EXPECT_EQ(p.AsString(), "");
  EXPECT_EQ(p.AsInteger(), 0);
  p.setAsString(" 42 ");
  EXPECT_EQ(p.AsInteger(), 42);
  p.setAsString("4x");
  EXPECT_THROW(p.AsInteger(), EDatabaseError);
  p.setValue(QVariant(2.5));
  EXPECT_DOUBLE_EQ(p.AsFloat(), 2.5);
}

// The form stands in for a login form: the dialog gives it the dialog object, and execute hands
// that to the shared onExecute, whose result is the form's answer. Returning false here makes
// Connect throw "Operation aborted".
class FakeForm : public TConnectForm {
public:
  // It is static so that forms built by the registered factory see whichever callback the current
  // test set. It must be set before Connect shows the form, because calling an empty std::function
  // throws std::bad_function_call.
  static inline std::function<bool(TConnectDialog*)> onExecute;
  void setConnectDialog(TConnectDialog* d) override { dialog_ = d; }
  bool execute() override { return onExecute(dialog_); }

private:
  TConnectDialog* dialog_ = nullptr;
};

class ConnectDialogTest : public ::testing::Test {
protected:
  // The form factory is registered under "TFakeLogin" before the dialog names that class, and the
  // dialog is attached so that Connect goes through the fake form.
  void SetUp() override {
    TConnectDialog::RegisterDialogClass("TFakeLogin", [] { return std::make_unique<FakeForm>(); });
    dialog.setDialogClass("TFakeLogin");
    session.setConnectDialog(&dialog);
  }
  // Unregistering keeps the class name from staying in the registry after the test.
  void TearDown() override { TConnectDialog::UnregisterDialogClass("TFakeLogin"); }
  TOraSession session;
  // Members are destroyed in reverse order, so the dialog goes before the session that points to
  // it.
  TConnectDialog dialog;
};

// The form sees an empty password because SavePassword is off, and it sees 3 retries. It types a
// new user name, then cancels. Connect must throw, the session must keep its old connect string,
// and no user name may be written to the settings.
TEST_F(ConnectDialogTest, CancelAbortsAndRestoresTheSession) {
  session.setConnectString("scott/tiger@demo");
  FakeForm::onExecute = [](TConnectDialog* d) {
    EXPECT_EQ(d->Connection()->Password(), "");  // SavePassword off
    EXPECT_EQ(d->Retries(), 3);
    d->Connection()->setUsername("typed");
    return false;
  };
  try {
    session.Connect();
    ADD_FAILURE();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Operation aborted");
  }
  EXPECT_EQ(session.ConnectString(), "scott/tiger@demo");
  EXPECT_TRUE(QSettings().value("SOFTWARE/Quillmoor/Connect/Username").toString().isEmpty());
}

TEST_F(ConnectDialogTest, LabelsAndUnknownClass) {
  EXPECT_EQ(dialog.Caption(), "Connect");
  EXPECT_EQ(dialog.UsernameLabel(), "User Name");
  EXPECT_EQ(dialog.PasswordLabel(), "Password");
  EXPECT_EQ(dialog.ServerLabel(), "Server");
  EXPECT_EQ(dialog.ConnectButton(), "Connect");
  EXPECT_EQ(dialog.CancelButton(), "Cancel");
  // The registry lookup ignores case. Naming an unregistered class makes Connect throw.
  EXPECT_TRUE(TConnectDialog::IsDialogClassRegistered("tfakelogin"));
  dialog.setDialogClass("TNoSuchForm");
  EXPECT_THROW(session.Connect(), EDatabaseError);
}

// The servers are remembered in the order first, second, first. "first" moves to the front without
// being listed twice, "second" follows, and then comes "demo", one of the client's own databases.
TEST_F(ConnectDialogTest, ServersMostRecentFirstAndNeverThePassword) {
  session.setConnectString("scott/tiger@first");
  dialog.RememberLogin();
  session.setServer("second");
  dialog.RememberLogin();
  session.setServer("first");
  dialog.RememberLogin();
  // The client's databases follow the ones used before.
  EXPECT_EQ(dialog.GetServerList(), (QStringList{"first", "second", "demo"}));
  EXPECT_EQ(dialog.LastUsername(), "scott");
  session.Options().setNet(true);
  EXPECT_TRUE(dialog.GetServerList().isEmpty());  // kept apart for Net mode
  // Every stored settings value is scanned to check that the password text "tiger" never appears.
  QSettings settings;
  for (const QString& key : settings.allKeys())
    EXPECT_FALSE(settings.value(key).toString().contains("tiger")) << key.toStdString();
}

// With SavePassword on, the remembered password is offered only while the user name matches. After
// the name changes to "other", the form sees an empty password.
TEST_F(ConnectDialogTest, SavePasswordKeepsItForTheSameUser) {
  dialog.setSavePassword(true);
  session.setConnectString("scott/tiger@demo");
  dialog.RememberLogin();
  QString seen;
  FakeForm::onExecute = [&](TConnectDialog* d) {
    seen = d->Connection()->Password();
    return false;
  };
  EXPECT_THROW(session.Connect(), EDatabaseError);
  EXPECT_EQ(seen, "tiger");
  session.setUsername("other");
  EXPECT_THROW(session.Connect(), EDatabaseError);
  EXPECT_EQ(seen, "");
}

TEST(Monitor, MasksPasswordsAndStopsWhenInactive) {
  TOraSQLMonitor monitor;
  QStringList seen;
  // OnSQL records only the statement text; the other two arguments are ignored.
  monitor.OnSQL = [&](const QString&, const QString& text, const QString&) { seen << text; };
  // notify is static and reaches a monitor only while it is active, so nothing is seen before
  // setActive(true) or after setActive(false).
  TOraSQLMonitor::notify("u@s", "create user x identified by secret", {});
  EXPECT_TRUE(seen.isEmpty());
  monitor.setActive(true);
  TOraSQLMonitor::notify("u@s", "create user x identified by secret", {});
  monitor.setActive(false);
  TOraSQLMonitor::notify("u@s", "select 1 from dual", {});
  // Everything after "identified by" is masked: six letters of "secret" become eight asterisks.
  EXPECT_EQ(seen, QStringList{"create user x identified by ********"});
}

}  // namespace
