/*
 * Tests of the main window's session orseMain against the embedded demo server. They cover the
 * caption and explorers across connect and disconnect, refused second connects, settings stored
 * after a connect, commit on close, and the information text. GatedDriver wraps the embedded
 * driver and holds its connect on a condition variable until letGo, so the slow-open test can look
 * at the progress window while the logon waits. committedRows connects a separate session, so it
 * sees only rows that have been committed.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProgressDialog>
#include <QTreeView>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "editors/frmEditPLSQL.h"
#include "editors/frmSQL.h"
#include "explorer/Explorer.h"
#include "platform/oda/OraDriver.h"
#include "platform/oda/OraSession.h"
#include "services/Companions.h"
#include "services/uniRegistry.h"
#include "shell/About.h"
#include "shell/ShellTestSupport.h"
#include "shell/frmMDIMain.h"
#include "support/MainWindowInternals.h"
#include "support/ScriptedDialogs.h"

namespace qm {
namespace {

// The title with no session. A connected window adds " - DEMO@demo " and the server version to it.
const QString kCaption = QStringLiteral("Quillmoor 5.9 (Build: 0.41)");

// Counts the rows of a table as another session sees them.
int committedRows(const QString& table) {
  // A second session, separate from the window's, with the prompt off so connecting asks nothing.
  // The count goes through an anonymous block into :n, which is read back by name.
  oda::TOraSession other;
  other.setConnectString(test::DemoConnectString());
  other.setConnectPrompt(false);
  other.Connect();
  other.ExecSQL(QStringLiteral("begin select count(*) into :n from ") + table + QStringLiteral("; end;"),
                {0});
  return other.ParamByName(QStringLiteral("n")).AsInteger();
}

// The embedded server behind a gate: its open waits until the test lets it
// go, as a database of many tables keeps a logon waiting.
class GatedDriver : public oda::TOraDriver {
public:
  QString name() const override { return QStringLiteral("gated"); }
  // Reports its phase first, then marks itself entered and blocks until letGo sets open. The
  // predicate covers spurious wakeups and a letGo that arrives before the wait. Once released, it
  // throws EOraError when failWith is nonzero, and otherwise connects through the embedded driver.
  std::unique_ptr<oda::TOraDriverConnection> connect(const oda::TOraConnectParams& p) override {
    if (p.progress) p.progress(QStringLiteral("Reading the schema of ") + p.server);
    {
      std::unique_lock<std::mutex> lock(mu);
      entered = true;
      cv.notify_all();
      cv.wait(lock, [this] { return open; });
    }
    if (failWith) throw oda::EOraError(failWith, QStringLiteral("ORACLE not available"));
    return embedded->connect(p);
  }
  // These forward to the embedded driver unchanged.
  QString clientVersion() const override { return embedded->clientVersion(); }
  QString libraryName() const override { return embedded->libraryName(); }
  int ociCallStyle(bool useOCI7) const override { return embedded->ociCallStyle(useOCI7); }
  QStringList serverAliases() const override { return embedded->serverAliases(); }

  void letGo() {
    std::lock_guard<std::mutex> lock(mu);
    open = true;
    cv.notify_all();
  }
  // True only between entering connect and being released, so the watch timer looks only while the
  // logon is blocked.
  bool waiting() {
    std::lock_guard<std::mutex> lock(mu);
    return entered && !open;
  }

  // The embedded driver is looked up by name when the wrapper is built.
  std::shared_ptr<oda::TOraDriver> embedded = oda::TOraDriver::find(QStringLiteral("embedded"));
  int failWith = 0;

private:
  std::mutex mu;
  std::condition_variable cv;
  bool entered = false, open = false;
};

// The visible top-level widget named "OpeningProgress" as a progress dialog. Returns null when
// there is no such window or the cast fails.
QProgressDialog* openingWindow() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == QLatin1String("OpeningProgress") && w->isVisible())
      return qobject_cast<QProgressDialog*>(w);
  return nullptr;
}

// A slow open shows the main window and "Opening database ..." with the
// phase before the logon ends; the window paints and takes events meanwhile,
// and the connect then goes on as before. A failed open is said once.
TEST(SessionLifeCycle, ASlowOpenShowsItsProgressOverTheMainWindow) {
  // The first round succeeds. The second throws error 1034 from the driver after release. Each
  // round registers a new gated driver and selects it by name on the window's session.
  for (const int failWith : {0, 1034}) {
    SCOPED_TRACE(failWith);
    test::ScriptedDialogs dialogs;
    auto gated = std::make_shared<GatedDriver>();
    gated->failWith = failWith;
    oda::TOraDriver::registerDriver(gated);
    TforMDIMain w;
    w.orseMain->setDriverName(QStringLiteral("gated"));
    w.show();
    // Looks from inside the connect's own wait, as a user would meanwhile.
    struct Seen {
      QString label;
      bool mainVisible = false, modal = false, connected = true, ticked = false;
    } seen;
    bool looked = false;
    QElapsedTimer sincePhase;
    QTimer watch;
    watch.setInterval(5);
    // The timer can fire only because the open keeps handling events. It looks once, and only
    // while the driver is held at its gate.
    QObject::connect(&watch, &QTimer::timeout, [&] {
      QProgressDialog* progress = openingWindow();
      if (looked || !progress || !gated->waiting()) return;
      // The phase reaches the window through its queue, which a timer may
      // overtake on a busy machine: give it a while before looking.
      const QLabel* label = progress->findChild<QLabel*>();
      if (!sincePhase.isValid()) sincePhase.start();
      // A label without a line break means the phase has not arrived yet. The timer waits up to
      // ten seconds for it, then looks anyway so the test cannot hang here.
      if (label && !label->text().contains('\n') && sincePhase.elapsed() < 10000) return;
      looked = true;
      if (label) seen.label = label->text();
      seen.mainVisible = w.isVisible();
      seen.modal = QApplication::activeModalWidget() == progress;
      seen.connected = w.orseMain->Connected();
      // Events still run: a timer set now fires while the open waits.
      QTimer::singleShot(0, &w, [&] {
        seen.ticked = true;
        gated->letGo();
      });
    });
    watch.start();
    w.OpenFileByName(test::DemoConnectString());
    watch.stop();
    ASSERT_TRUE(looked);
    EXPECT_EQ(seen.label, "Opening database ...\nReading the schema of demo");
    EXPECT_TRUE(seen.mainVisible);
    EXPECT_TRUE(seen.modal);
    EXPECT_FALSE(seen.connected);
    EXPECT_TRUE(seen.ticked);
    EXPECT_EQ(openingWindow(), nullptr);
    // A failed open leaves the session unconnected and shows exactly one message, which carries
    // the error text.
    if (failWith) {
      EXPECT_FALSE(w.orseMain->Connected());
      ASSERT_EQ(dialogs.texts().size(), 1);
      EXPECT_TRUE(dialogs.texts()[0].contains("ORA-01034")) << dialogs.texts()[0].toStdString();
    } else {
      EXPECT_TRUE(w.orseMain->Connected()) << dialogs.texts().join('|').toStdString();
      EXPECT_TRUE(w.windowTitle().contains(" - DEMO@demo ")) << w.windowTitle().toStdString();
      EXPECT_FALSE(test::MainWindowInternals(w).UserObjects().isEmpty());
    }
    // Clears the driver name before the window of this round is destroyed.
    w.orseMain->setDriverName({});
  }
}

TEST(SessionLifeCycle, CaptionFollowsConnectAndDisconnectAndExplorersRebuild) {
  test::ScriptedDialogs dialogs;
  TforMDIMain w;
  // Two explorer windows are opened before connecting, and both must follow the session.
  w.ViewQuillmoorExecute();
  w.ViewQuillmoorExecute();
  w.OpenFileByName(test::DemoConnectString());
  ASSERT_TRUE(w.orseMain->Connected()) << dialogs.texts().join('|').toStdString();
  const QString version = w.orseMain->ServerVersion();
  EXPECT_FALSE(version.isEmpty());
  EXPECT_EQ(w.windowTitle(), kCaption + " - DEMO@demo " + version);
  // The caption names the user and server but never the password followed by "@".
  EXPECT_FALSE(w.windowTitle().contains(test::DemoPassword() + "@"));
  EXPECT_FALSE(w.ConnectDB->isEnabled());
  EXPECT_TRUE(w.Disconnect->isEnabled());

  QList<TQuillmoorBeta*> explorers;
  for (QMdiSubWindow* s : w.mdiArea()->subWindowList())
    explorers << qobject_cast<TQuillmoorBeta*>(s->widget());
  ASSERT_EQ(explorers.size(), 2);
  for (TQuillmoorBeta* e : explorers) EXPECT_GT(e->trviObjects->model()->rowCount(), 0);

  w.DisconnectExecute();
  EXPECT_EQ(w.windowTitle(), kCaption);
  for (TQuillmoorBeta* e : explorers) {
    // Each explorer builds once when opened, again on connect and again on disconnect, and its
    // tree is empty afterwards.
    EXPECT_EQ(e->BuildCount, 3);  // on opening, on connect, on disconnect
    EXPECT_EQ(e->trviObjects->model()->rowCount(), 0);
  }
  EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('|').toStdString();
}

TEST(SessionLifeCycle, ASecondConnectIsRefusedWhileConnected) {
  test::ScriptedDialogs dialogs;
  TforMDIMain w;
  w.OpenFileByName(test::DemoConnectString());
  ASSERT_TRUE(w.orseMain->Connected());
  // While connected, both the connect command and opening another connect string show the same
  // message, and the session stays as DEMO.
  w.ConnectDBExecute();
  w.OpenFileByName(QStringLiteral("SYSTEM/manager@demo"));  // a hand-over would end this session
  EXPECT_EQ(dialogs.texts(), (QStringList{"First disconneted ...", "First disconneted ..."}));
  EXPECT_EQ(w.orseMain->Username(), "DEMO");
}

TEST(SessionLifeCycle, ConnectionSettingsAreStoredOnlyAfterASuccessfulConnect) {
  test::ScriptedDialogs dialogs;
  TforMDIMain w;
  // The net option is turned on before a logon with a wrong password. The failed connect stores
  // nothing, and the later successful one stores the option as true. ConnectMode stays unstored
  // because the mode was not changed.
  w.orseMain->Options().setNet(true);
  w.OpenFileByName(QStringLiteral("DEMO/wrong@demo"));
  EXPECT_FALSE(w.orseMain->Connected());
  EXPECT_TRUE(ReadRegString(QStringLiteral("NetOption"), QStringLiteral("unset")) == "unset");
  w.OpenFileByName(test::DemoConnectString());
  ASSERT_TRUE(w.orseMain->Connected()) << dialogs.texts().join('|').toStdString();
  EXPECT_TRUE(ReadRegBool(QStringLiteral("NetOption"), false));
  EXPECT_EQ(ReadRegString(QStringLiteral("ConnectMode"), QStringLiteral("unset")), "unset")
      << "unchanged mode";
}

TEST(SessionLifeCycle, ConnectingAsSysdbaStoresTheModeForTheNextStart) {
  test::ScriptedDialogs dialogs;
  {
    TforMDIMain w;
    w.OpenFileByName(test::DemoConnectString());  // creates the database and its accounts
    w.DisconnectExecute();
    w.OpenFileByName(QStringLiteral("SYS/") +
                     test::AccountPassword(QStringLiteral("SYS"), QStringLiteral("change_on_install")) +
                     QStringLiteral("@demo as sysdba"));
    ASSERT_TRUE(w.orseMain->Connected()) << dialogs.texts().join('|').toStdString();
  }
  EXPECT_EQ(ReadRegString(QStringLiteral("ConnectMode"), {}), "2");
  TforMDIMain next;
  EXPECT_EQ(next.orseMain->ConnectMode(), oda::cmSysDBA);
  TIAboutBox form;
  form.setConnectDialog(next.codiMain);
  EXPECT_EQ(form.coboMode->currentText(), "SysDBA");
}

TEST(SessionLifeCycle, CommitAndRollbackWithoutConnectionShowTheError) {
  test::ScriptedDialogs dialogs;
  TforMDIMain w;
  // Without a connection, commit and rollback each show an error box whose text contains "03114".
  w.CommitExecute();
  w.RollbackExecute();
  ASSERT_EQ(dialogs.shown().size(), 2u);
  for (const auto& d : dialogs.shown()) {
    EXPECT_EQ(d.kind, test::ShownDialog::Kind::Error);
    EXPECT_TRUE(d.text.contains("03114")) << d.text.toStdString();
  }
}

TEST(SessionLifeCycle, CloseCommitsOnlyWithAutoCommit) {
  // Each round writes AutoCommit before building the window and uses its own table, so rows from
  // the other round cannot count. The scope destroys the window before the count, and closing it
  // shows no message in either round.
  for (bool autoCommit : {false, true}) {
    test::ScriptedDialogs dialogs;
    WriteRegBool(QStringLiteral("AutoCommit"), autoCommit);
    const QString table = autoCommit ? QStringLiteral("qm_close_on") : QStringLiteral("qm_close_off");
    {
      TforMDIMain w;
      w.show();
      w.OpenFileByName(test::DemoConnectString());
      ASSERT_TRUE(w.orseMain->Connected()) << dialogs.texts().join('|').toStdString();
      w.orseMain->ExecSQL(QStringLiteral("create table ") + table + QStringLiteral(" (n number)"));
      w.orseMain->ExecSQL(QStringLiteral("insert into ") + table + QStringLiteral(" values (1)"));
      EXPECT_TRUE(w.close());
    }
    EXPECT_EQ(committedRows(table), autoCommit ? 1 : 0) << "AutoCommit " << autoCommit;
    EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('|').toStdString();
  }
}

TEST(SessionLifeCycle, InformationBoxNamesTheServerVersionWhileConnected) {
  test::ScriptedDialogs dialogs;
  TforMDIMain w;
  w.OpenFileByName(test::DemoConnectString());
  ASSERT_TRUE(w.orseMain->Connected());
  // The information text has six lines, and the fifth names the server version. The OCI and DLL
  // lines carry a value after their label.
  const QStringList lines = w.InformationText().split('\n');
  ASSERT_EQ(lines.size(), 6);
  EXPECT_EQ(lines[4], "Oracle version : " + w.orseMain->ServerVersion());
  EXPECT_NE(lines[0], "Oci version : ");
  EXPECT_NE(lines[1], "DLL : ");
}

}  // namespace
}  // namespace qm
