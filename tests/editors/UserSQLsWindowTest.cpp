/*
 * Drives the User SQLs window against a scratch library file and a main window logged on through
 * the demo connect string. Scripted dialogs answer and record every message box and input prompt.
 * Each fixture test first seeds two entries through TUserSqlStore, then opens a TforUserSQLs on
 * that path. Picking an entry in the list runs it on the main session, and a statement that is not
 * a query asks before it runs. Row counts read back with count() on the same session give the
 * expected numbers for the window's query.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include "dataviews/FrameData.h"
#include "editors/frmUserSQLs.h"
#include "platform/oda/Oda.h"
#include "platform/syn/SynEdit.h"
#include "services/frmThread.h"
#include "shell/ShellTestSupport.h"
#include "shell/frmMDIMain.h"
#include "support/ScriptedDialogs.h"

namespace qm {
namespace {

using test::ShownDialog;

// A library window over a file of its own, on a main window logged on to
// the demo schema.
class UserSQLsWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    main.OpenFileByName(test::DemoConnectString());
    // A failed logon shows nothing of its own, so the texts of any dialogs shown during
    // OpenFileByName are joined into the assertion message to give the reason.
    ASSERT_TRUE(main.orseMain->Connected()) << dialogs.texts().join('|').toStdString();
    TUserSqlStore store(path());
    QString error;
    // One seed is a query and one is a statement that changes data, so the tests can reach both
    // the run-at-once path and the confirmation path.
    for (const auto& [name, source] : {std::pair{"Big earners", "select * from emp where sal > 2000"},
                                       std::pair{"Purge", "delete from emp"}}) {
      // Each entry is added by name, then saved with its name plus " described" as description and
      // its source; a failing step stops SetUp with the reason in error.
      ASSERT_TRUE(store.Add(name, error));
      ASSERT_TRUE(store.Save(name, QString(name) + " described", source, error));
    }
  }
  QString path() const { return dir.filePath("UserSQLs.ini"); }
  // Returns an empty string when the file cannot be opened, so the text checks fail instead of
  // reading a missing file.
  QString fileText() const {
    QFile f(path());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }
  // Runs a one-column query on main's session and reads the first field of the first row, e.g.
  // count("select count(*) from emp where sal > 2000") for the rows Big earners should show.
  int count(const QString& sql) {
    oda::TOraQuery q;
    q.setSession(main.orseMain);
    q.setSQL(sql);
    q.Open();
    return q.Fields(0)->AsInteger();
  }
  // Setting the current item is what runs the entry in the window, so the tests call this instead
  // of clicking.
  void pick(TforUserSQLs& w, const QString& name) {
    w.liboSQLs->setCurrentItem(w.liboSQLs->findItems(name, Qt::MatchExactly).value(0));
  }

  // Members are built in declaration order and destroyed in reverse, so dialogs exists before main
  // is built and outlives it.
  QTemporaryDir dir;
  test::ScriptedDialogs dialogs;
  TforMDIMain main;
};

TEST_F(UserSQLsWindowTest, AQueryRunsAtOnceAndShowsItsRows) {
  TforUserSQLs w(path());
  EXPECT_EQ(w.windowTitle(), "User SQLs");
  ASSERT_EQ(w.liboSQLs->count(), 2);
  EXPECT_EQ(w.liboSQLs->item(0)->text(), "Big earners");
  pick(w, "Big earners");
  EXPECT_EQ(w.memDescription->toPlainText(), "Big earners described");
  EXPECT_EQ(w.ediSource->Text(), "select * from emp where sal > 2000");
  // Last is called before RecordCount is compared with the server's count, so the comparison is
  // made after moving to the final row.
  ASSERT_TRUE(w.smquSQLs->Active());
  w.smquSQLs->Last();
  EXPECT_EQ(w.smquSQLs->RecordCount(), count("select count(*) from emp where sal > 2000"));
  EXPECT_TRUE(dialogs.shown().empty()) << dialogs.texts().join('|').toStdString();
}

TEST_F(UserSQLsWindowTest, AStatementThatIsNotAQueryAsksFirst) {
  const int before = count("select count(*) from emp");
  TforUserSQLs w(path());
  // The No answer is queued before the pick because the question is shown during setCurrentItem.
  dialogs.answerDlg(mrNo);
  pick(w, "Purge");
  ASSERT_EQ(dialogs.shown().size(), 1u);
  EXPECT_EQ(dialogs.shown()[0].text,
            "\"Purge\" is not a query: it may change data or commit pending work. Run it?");
  // An unchanged row count shows that the delete never reached the server after No.
  EXPECT_EQ(count("select count(*) from emp"), before);
}

// A picked entry runs on the query runner's worker: a runaway one shows
// "Executing Query" with Cancel instead of freezing every window, and the
// cancel is shown as the server's ORA-01013, not as rows.
TEST_F(UserSQLsWindowTest, ARunawayEntryIsStoppedByCancel) {
  // With 2000 rows in many, the triple cross join counts 2000 × 2000 × 2000 = 8,000,000,000 rows,
  // which keeps the server busy until Cancel stops it.
  main.orseMain->ExecSQL(
      QStringLiteral("create table many as select level n from dual connect by level <= 2000"));
  {
    TUserSqlStore store(path());
    QString error;
    ASSERT_TRUE(store.Add("Runaway", error));
    ASSERT_TRUE(store.Save("Runaway", "", "select count(*) from many a, many b, many c", error));
  }
  TforUserSQLs w(path());
  QStringList labels;
  QTimer cancel;
  cancel.setInterval(5);
  // pick blocks in the runner's modal loop, so this 5 ms timer does the clicking from inside that
  // loop. It acts only once the runner is the active modal widget and its Cancel button is
  // enabled, and it records the label shown each time it clicks.
  QObject::connect(&cancel, &QTimer::timeout, [&] {
    auto* runner = qobject_cast<TforThread*>(QApplication::activeModalWidget());
    if (!runner || !runner->butCancel->isEnabled()) return;
    labels << runner->labMessage->text();
    runner->butCancel->click();
  });
  cancel.start();
  pick(w, "Runaway");
  cancel.stop();
  // A single label means Cancel was clicked exactly once, and the runner showed "Executing Query"
  // at that moment.
  EXPECT_EQ(labels, QStringList{"Executing Query"});
  ASSERT_EQ(dialogs.shown().size(), 1u) << dialogs.texts().join('|').toStdString();
  EXPECT_EQ(dialogs.shown()[0].type, MsgDlgType::Error);
  EXPECT_TRUE(dialogs.texts()[0].startsWith("ORA-01013")) << dialogs.texts()[0].toStdString();
  EXPECT_FALSE(w.smquSQLs->Active());
  // The cancelled run must leave the session free, since the pick of Big earners below runs on the
  // same session.
  EXPECT_FALSE(main.orseMain->Leased());

  // The next entry runs on the same session.
  dialogs.clear();
  pick(w, "Big earners");
  EXPECT_TRUE(dialogs.shown().empty()) << dialogs.texts().join('|').toStdString();
  ASSERT_TRUE(w.smquSQLs->Active());
  w.smquSQLs->Last();
  EXPECT_EQ(w.smquSQLs->RecordCount(), count("select count(*) from emp where sal > 2000"));
}

// A click picks an entry and runs it once; a click on the entry already
// picked runs it again.
TEST_F(UserSQLsWindowTest, AClickOnThePickedEntryRunsItAgain) {
  TforUserSQLs w(path());
  w.resize(600, 400);
  w.show();
  // Sends a press and then a release at the centre of the item's rectangle to the list's viewport.
  // The press carries LeftButton among the held buttons and the release carries none, as a real
  // click does.
  auto click = [&](const QString& name) {
    QWidget* viewport = w.liboSQLs->viewport();
    const QPoint at =
        w.liboSQLs->visualItemRect(w.liboSQLs->findItems(name, Qt::MatchExactly).value(0)).center();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent e(type, QPointF(at), viewport->mapToGlobal(QPointF(at)), Qt::LeftButton,
                    type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(viewport, &e);
    }
  };
  // Each click on Purge asks once, so a No answer is queued before each one. The count of 2 after
  // the second click shows that the already picked entry ran again; Big earners is a query and
  // adds no question.
  dialogs.answerDlg(mrNo);
  click("Purge");
  EXPECT_EQ(dialogs.shown().size(), 1u);
  dialogs.answerDlg(mrNo);
  click("Purge");
  EXPECT_EQ(dialogs.shown().size(), 2u);
  click("Big earners");
  EXPECT_EQ(dialogs.shown().size(), 2u);
  EXPECT_EQ(w.ediSource->Text(), "select * from emp where sal > 2000");
}

TEST_F(UserSQLsWindowTest, AddEditsAndSavesTheNewEntryAtTheEnd) {
  TforUserSQLs w(path());
  // The queued input answers the name prompt that Add shows.
  dialogs.answerInput("Clerks");
  w.actAdd->trigger();
  // While editing, the list and the Add and Delete actions are off and the source pane is
  // writable, so no other entry can be picked in the meantime.
  EXPECT_TRUE(w.EditMode());
  EXPECT_FALSE(w.liboSQLs->isEnabled());
  EXPECT_FALSE(w.actAdd->isEnabled());
  EXPECT_FALSE(w.actDelete->isEnabled());
  EXPECT_FALSE(w.ediSource->ReadOnly());
  EXPECT_EQ(w.liboSQLs->currentItem()->text(), "Clerks");
  w.memDescription->setPlainText("All clerks");
  w.ediSource->SetText("select ename from emp where job = 'CLERK'");
  // Triggering Edit again leaves edit mode and saves the entry.
  w.actEdit->trigger();
  EXPECT_FALSE(w.EditMode());
  EXPECT_TRUE(w.ediSource->ReadOnly());
  // The new entry's sections are written last in the file, in CR LF lines, each section followed
  // by a blank line.
  EXPECT_TRUE(fileText().endsWith(
      "[Clerks\\Desc]\r\nAll clerks\r\n\r\n[Clerks\\Source]\r\nselect ename from emp where job = 'CLERK'\r\n\r\n"));

  // A name taken already, without regard to case, is refused.
  dialogs.answerInput("CLERKS");
  // "CLERKS" differs from "Clerks" only in case; the message names the stored spelling and the
  // list stays at 3.
  w.actAdd->trigger();
  EXPECT_EQ(dialogs.texts().last(), "There is already a User SQL named \"Clerks\".");
  EXPECT_EQ(w.liboSQLs->count(), 3);
}

TEST_F(UserSQLsWindowTest, DeleteAsksAndRemovesTheEntry) {
  TforUserSQLs w(path());
  dialogs.answerDlg(mrYes);  // the question for the statement
  pick(w, "Purge");
  // The Yes answer ran "delete from emp", so a rollback keeps the rows for later tests on the same
  // schema.
  w.smquSQLs->Session()->Rollback();
  // Clearing the record leaves the delete question as the only text to compare.
  dialogs.clear();
  dialogs.answerDlg(mrYes);
  w.actDelete->trigger();
  EXPECT_EQ(dialogs.texts(), QStringList({"Delete Purge?"}));
  EXPECT_EQ(w.liboSQLs->count(), 1);
  EXPECT_FALSE(fileText().contains("Purge"));
  // Its statement and rows no longer show.
  EXPECT_EQ(w.ediSource->Text(), "");
  EXPECT_EQ(w.memDescription->toPlainText(), "");
  EXPECT_FALSE(w.smquSQLs->Active());
}

TEST_F(UserSQLsWindowTest, ClosingWhileEditingAsksAndCancelKeepsTheText) {
  auto* w = new TforUserSQLs(path());
  pick(*w, "Big earners");
  w->actEdit->trigger();
  w->ediSource->SetText("select * from emp where sal > 3000");
  // Cancel on the save question keeps the window open: close returns false and the edited text
  // stays in the pane.
  dialogs.answerDlg(mrCancel);
  EXPECT_FALSE(w->close());
  EXPECT_EQ(dialogs.texts().last(), "Save changes to Big earners?");
  EXPECT_EQ(w->ediSource->Text(), "select * from emp where sal > 3000");
  // Yes saves the edit, and then the close succeeds.
  dialogs.answerDlg(mrYes);
  EXPECT_TRUE(w->close());
  EXPECT_TRUE(fileText().contains("sal > 3000"));
}

TEST_F(UserSQLsWindowTest, AnUnreadableLibraryShowsTheErrorWithItsPath) {
  QFile f(path());
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // Writes a short byte sequence that the store fails to read.
  f.write(QByteArray("\xFF\xFE[\x00", 4) + QByteArray("\xD8", 1));
  f.close();
  TforUserSQLs w(path());
  ASSERT_EQ(dialogs.shown().size(), 1u);
  EXPECT_EQ(dialogs.shown()[0].type, MsgDlgType::Error);
  // Only the start, with the path, and the end of the message are fixed; the reason between them
  // is not checked.
  EXPECT_TRUE(dialogs.shown()[0].text.startsWith("Can't load file \"" + path() + "\".\n"));
  EXPECT_TRUE(dialogs.shown()[0].text.endsWith("\nError loading User SQLs"));
  EXPECT_EQ(w.liboSQLs->count(), 0);
}

// A library whose file cannot be read says why when the window opens, and
// the window offers nothing that would write over it.
TEST_F(UserSQLsWindowTest, AnUnreadableLibraryOffersNoChange) {
  QFile::remove(path());
  // The link points into a folder that does not exist. The last checks show that opening the
  // window neither replaced the link nor created that folder.
  ASSERT_TRUE(QFile::link(dir.filePath("elsewhere/UserSQLs.ini"), path()));
  TforUserSQLs w(path());
  ASSERT_EQ(dialogs.shown().size(), 1u);
  EXPECT_EQ(dialogs.shown()[0].text, "Can't load file \"" + path() + "\".\nIt is a link to \"" +
                                         dir.filePath("elsewhere/UserSQLs.ini") +
                                         "\", which does not exist.\nError loading User SQLs");
  EXPECT_FALSE(w.actAdd->isEnabled());
  EXPECT_FALSE(w.actDelete->isEnabled());
  EXPECT_FALSE(w.actEdit->isEnabled());
  EXPECT_TRUE(QFileInfo(path()).isSymLink());
  EXPECT_FALSE(QFileInfo::exists(dir.filePath("elsewhere")));
}

// The user's own library on a fresh home: no data folder yet, and the first
// Add works at once.
TEST(UserSQLsFreshHome, TheFirstAddMakesTheFolderAndTheLibrary) {
  test::ScriptedDialogs dialogs;
  TforMDIMain main;
  // The default constructor opens the user's own library, which is the XDG_DATA_HOME path checked
  // at the end.
  TforUserSQLs w;
  EXPECT_TRUE(dialogs.shown().empty()) << dialogs.texts().join('|').toStdString();
  dialogs.answerInput("Clerks");
  w.actAdd->trigger();
  w.ediSource->SetText("select ename from emp where job = 'CLERK'");
  w.actEdit->trigger();
  EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('|').toStdString();
  // A second window reads the file afresh, so its count of 1 shows that the Add and the save
  // reached the disk.
  EXPECT_EQ(TforUserSQLs().liboSQLs->count(), 1);
  EXPECT_TRUE(QFileInfo(qEnvironmentVariable("XDG_DATA_HOME") + "/Quillmoor/UserSQLs.ini").isFile());
}

}  // namespace
}  // namespace qm
