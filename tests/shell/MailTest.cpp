/*
 * Checks how TMapiControl turns a message into xdg-email arguments, and the main window's send
 * command that runs xdg-email on the saved file of the focused editor. The fixture points PATH at
 * an empty temporary folder, so the only xdg-email that can be found is the shell stub that stub()
 * writes there. The stub writes each argument on its own line to args, then creates args.done, and
 * exits with the given code. The tests wait for args.done or for an error box, because the program
 * runs apart from the test. TearDown restores PATH.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>

#include "editors/frmSQL.h"
#include "platform/syn/SynEdit.h"
#include "shell/MapiControl.h"
#include "shell/ShellTestSupport.h"
#include "shell/frmMDIMain.h"
#include "support/ScriptedDialogs.h"

namespace qm {
namespace {

// The "SMTP:" prefix is stripped, cc options come before the plain To addresses, and an address
// starting with "--" makes Arguments return false, so its args are not compared.
TEST(MapiControl, ArgumentsForXdgEmail) {
  const struct {
    const char* what;
    QStringList to, cc, bcc, files;
    bool ok;
    QStringList args;
  } cases[] = {
      {"two to, one cc",
       {"a1@x.org", "SMTP:a2@x.org"},
       {"c1@x.org"},
       {},
       {},
       true,
       {"--utf8", "--subject", "S", "--body", "B", "--cc", "c1@x.org", "a1@x.org", "a2@x.org"}},
      {"bcc and an attachment with blanks",
       {},
       {},
       {"b@x.org"},
       {"/tmp/my script.sql"},
       true,
       {"--utf8", "--subject", "S", "--body", "B", "--bcc", "b@x.org", "--attach", "/tmp/my script.sql"}},
      {"an address that would be an option", {"--attach=/etc/passwd"}, {}, {}, {}, false, {}},
  };
  for (const auto& c : cases) {
    TMapiControl m;
    m.Subject = "S";
    m.Body = "B";
    m.Recipients = c.to;
    m.CopyTo = c.cc;
    m.BlindCopyTo = c.bcc;
    m.AttachedFiles = c.files;
    QStringList args;
    EXPECT_EQ(m.Arguments(args), c.ok) << c.what;
    if (c.ok) {
      EXPECT_EQ(args, c.args) << c.what;
    }
  }
}

// "&Send ..." on a main window whose PATH finds a stub xdg-email (or none).
class MailTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(bin.isValid() && files.isValid());
    savedPath = qgetenv("PATH");
    // With only bin on PATH, removing the stub leaves no xdg-email at all, which is the -1 case
    // below.
    qputenv("PATH", bin.path().toLocal8Bit());
  }
  void TearDown() override { qputenv("PATH", savedPath); }
  void stub(int exitCode) {
    const QString path = bin.filePath("xdg-email");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The arguments are read once the second file shows that they are all
    // written.
    f.write(QStringLiteral(
                "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1'\n: > '%1.done'\nexit %2\n")
                .arg(bin.filePath("args"))
                .arg(exitCode)
                .toUtf8());
    f.close();
    // The stub needs the owner's execute bit, or it cannot be started.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }
  QString recorded() {
    QFile f(bin.filePath("args"));
    // This returns an empty string until the stub has written args.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }
  TSynMemo* openFile() {
    const QString path = files.filePath("my query.sql");
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("select 1 from dual\n");
    f.close();
    // Opening from disk gives the editor a FileName, which the send command needs before it is
    // enabled.
    main.OpenFileByName(path);
    auto* w = qobject_cast<TforSQL*>(main.mdiArea()->currentSubWindow()->widget());
    w->ediSQL->setFocus();
    main.UpdateActions();
    return w->ediSQL;
  }

  QByteArray savedPath;
  QTemporaryDir bin, files;
  test::ScriptedDialogs dialogs;
  TforMDIMain main;
};

TEST_F(MailTest, TheSavedFileGoesToTheMailProgramNamedByItsFileName) {
  stub(0);
  TSynMemo* editor = openFile();
  ASSERT_TRUE(main.actSendto->isEnabled());
  main.actSendto->trigger();
  ASSERT_TRUE(test::WaitFor([&] { return QFile::exists(bin.filePath("args.done")); }));
  EXPECT_EQ(recorded(),
            "--utf8\n--subject\nmy query.sql\n--body\nmy query.sql\n--attach\n" + editor->FileName + "\n");
  // This waits 100 ms with a condition that never holds, so a late error box from the finished
  // process would still be caught.
  test::WaitFor([] { return false; }, 100);
  EXPECT_TRUE(dialogs.shown().empty()) << dialogs.texts().join('|').toStdString();
}

TEST_F(MailTest, FailuresAreReportedOnce) {
  const struct {
    int exitCode;  // -1: no xdg-email at all
    const char* text;
  } cases[] = {
      {-1, "No mail program is available (xdg-email was not found)."},
      {3, "No mail program is set up on this desktop."},
      {4, "The mail program could not take the message (xdg-email ended with code 4)."},
  };
  openFile();
  for (const auto& c : cases) {
    // The stub of the last round is removed first, so the -1 case runs with no program at all.
    QFile::remove(bin.filePath("xdg-email"));
    if (c.exitCode >= 0) stub(c.exitCode);
    dialogs.clear();
    main.actSendto->trigger();
    // The box comes only after the process ends, so it is waited for.
    ASSERT_TRUE(test::WaitFor([&] { return !dialogs.shown().empty(); })) << c.exitCode;
    EXPECT_EQ(dialogs.texts(), QStringList({c.text}));
    EXPECT_EQ(dialogs.shown()[0].type, MsgDlgType::Error);
  }
}

TEST_F(MailTest, DisabledWithoutAFile) {
  main.ViewSQLExecute();
  auto* w = qobject_cast<TforSQL*>(main.mdiArea()->currentSubWindow()->widget());
  w->ediSQL->setFocus();
  main.UpdateActions();
  // A SQL window that was never saved has no file name, so there is nothing to send.
  EXPECT_FALSE(main.actSendto->isEnabled());  // never saved
  main.DBMSOutPutExecute();
  main.ediDBMSOutPut->setFocus();
  main.UpdateActions();
  // The DBMS output pane is not a file editor either, so the command stays disabled.
  EXPECT_FALSE(main.actSendto->isEnabled());
}

}  // namespace
}  // namespace qm
