#include <gtest/gtest.h>

#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTreeView>
#include <memory>

#include "editors/frmEditPLSQL.h"
#include "editors/frmSQL.h"
#include "explorer/Explorer.h"
#include "platform/oda/OraSession.h"
#include "services/Companions.h"
#include "services/uniRegistry.h"
#include "shell/About.h"
#include "shell/ShellTestSupport.h"
#include "shell/frmMDIMain.h"
#include "support/ScriptedDialogs.h"

namespace qm {
namespace {

const QString kCaption = QStringLiteral("Quillmoor 5.9 (Build: 0.41)");

// Counts the rows of a table as another session sees them.
int committedRows(const QString& table) {
  oda::TOraSession other;
  other.setConnectString(test::DemoConnectString());
  other.setConnectPrompt(false);
  other.Connect();
  other.ExecSQL(QStringLiteral("begin select count(*) into :n from ") + table + QStringLiteral("; end;"),
                {0});
  return other.ParamByName(QStringLiteral("n")).AsInteger();
}

TEST(SessionLifeCycle, CaptionFollowsConnectAndDisconnectAndExplorersRebuild) {
  test::ScriptedDialogs dialogs;
  TforMDIMain w;
  w.ViewQuillmoorExecute();
  w.ViewQuillmoorExecute();
  w.OpenFileByName(test::DemoConnectString());
  ASSERT_TRUE(w.orseMain->Connected()) << dialogs.texts().join('|').toStdString();
  const QString version = w.orseMain->ServerVersion();
  EXPECT_FALSE(version.isEmpty());
  EXPECT_EQ(w.windowTitle(), kCaption + " - DEMO@demo " + version);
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
  w.ConnectDBExecute();
  w.OpenFileByName(QStringLiteral("SYSTEM/manager@demo"));  // a hand-over would end this session
  EXPECT_EQ(dialogs.texts(), (QStringList{"First disconneted ...", "First disconneted ..."}));
  EXPECT_EQ(w.orseMain->Username(), "DEMO");
}

TEST(SessionLifeCycle, ConnectionSettingsAreStoredOnlyAfterASuccessfulConnect) {
  test::ScriptedDialogs dialogs;
  TforMDIMain w;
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
  w.CommitExecute();
  w.RollbackExecute();
  ASSERT_EQ(dialogs.shown().size(), 2u);
  for (const auto& d : dialogs.shown()) {
    EXPECT_EQ(d.kind, test::ShownDialog::Kind::Error);
    EXPECT_TRUE(d.text.contains("03114")) << d.text.toStdString();
  }
}

TEST(SessionLifeCycle, CloseCommitsOnlyWithAutoCommit) {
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
  const QStringList lines = w.InformationText().split('\n');
  ASSERT_EQ(lines.size(), 6);
  EXPECT_EQ(lines[4], "Oracle version : " + w.orseMain->ServerVersion());
  EXPECT_NE(lines[0], "Oci version : ");
  EXPECT_NE(lines[1], "DLL : ");
}

}  // namespace
}  // namespace qm
