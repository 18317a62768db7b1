/*
 * Tests the data-access dialog, which writes one PKG_<TABLE>.pkg file into the folder in its
 * directory box for each table named in its memo. The fixture builds on the dictionary test base,
 * points the utility directories at the source tree's util folder, creates DEPT and EMP, and gives
 * each test a fresh temporary folder to write into. Scripted dialogs stand in for folder pickers
 * and message boxes: answers are queued with answerFile, and shown() and texts() record what the
 * dialog asked for, so each test checks both the files written and the prompts raised.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "dictionary/DictFixture.h"
#include "dictionary/DictTemplates.h"
#include "explorer/frmDataAccess.h"

namespace {

using qm::TforDataAccess;
using qm::test::ShownDialog;

class DataAccessDialogTest : public dicttest::DictTest {
protected:
  void SetUp() override {
    DictTest::SetUp();
    // A fatal failure in the base setup stops here, so no tables are created against a broken
    // base.
    if (HasFatalFailure()) return;
    qm::dict::SetUtilDirs({QStringLiteral(QM_SOURCE_DIR "/util")});
    run({"create table dept (deptno number(2) primary key, dname varchar2(14))",
         "create table emp (empno number(4) primary key, ename varchar2(10), deptno number(2))"});
    // Every file check looks in this folder, so the tests cannot run without it.
    ASSERT_TRUE(out.isValid());
  }
  void TearDown() override {
    // Cleared so the util folder set in SetUp does not carry over into later tests.
    qm::dict::SetUtilDirs({});
    DictTest::TearDown();
  }
  // Only plain files, sorted by name, so a check such as PKG_DEPT.pkg before PKG_EMP.pkg does not
  // depend on the order of writing.
  QStringList written() const { return QDir(out.path()).entryList(QDir::Files, QDir::Name); }

  qm::test::ScriptedDialogs dialogs;
  QTemporaryDir out;
};

TEST_F(DataAccessDialogTest, OpensOnTheCurrentFolderAndTheBrowserReplacesItOnlyWhenConfirmed) {
  TforDataAccess d(&session_);
  EXPECT_EQ(d.windowTitle(), "Data Access ...");
  EXPECT_EQ(d.labWhere->text(), "Form Message1 Message2");
  EXPECT_EQ(d.DirectoryEdit->text(), QDir::homePath());
  EXPECT_FALSE(d.DirectoryEdit->isReadOnly());
  d.buDirClick();  // cancelled
  EXPECT_EQ(d.DirectoryEdit->text(), QDir::homePath());
  // No answer was queued for the first browse, which left the box unchanged; this answer is taken
  // by the second browse and replaces the text.
  dialogs.answerFile(out.path());
  d.buDirClick();
  EXPECT_EQ(d.DirectoryEdit->text(), out.path());
  ASSERT_EQ(dialogs.shown().size(), 2u);
  EXPECT_EQ(dialogs.shown()[0].kind, ShownDialog::Kind::Directory);
  EXPECT_EQ(dialogs.shown()[0].caption, "Select Directory");
  EXPECT_EQ(dialogs.shown()[0].folder, QDir::homePath()) << "starts in the folder shown";
  // The second browse also starts in the home folder, which shows the cancelled first one left the
  // box as it was.
  EXPECT_EQ(dialogs.shown()[1].folder, QDir::homePath());
  // The folder chosen is where the next dialog starts.
  EXPECT_EQ(TforDataAccess(&session_).DirectoryEdit->text(), out.path());
}

TEST_F(DataAccessDialogTest, OkWritesOnePackageFilePerTable) {
  TforDataAccess d(&session_);
  d.DirectoryEdit->setText(out.path());
  // One upper-case name per line; the trailing newline yields no third file, as the two-entry
  // expectation shows.
  d.memForms->setPlainText("EMP\nDEPT\n");
  d.buOK->click();
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_EQ(written(), QStringList({"PKG_DEPT.pkg", "PKG_EMP.pkg"}));
  // A successful run must raise no message box; any text that did appear is printed with the
  // failure.
  EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('\n').toStdString();
}

// A folder typed into the box is the one written to, not the one shown first.
TEST_F(DataAccessDialogTest, ATypedFolderIsTheOneWritten) {
  TforDataAccess d(&session_);
  d.DirectoryEdit->selectAll();
  // The home path is selected first, so typing replaces it key by key, as a user would, instead of
  // going through setText.
  QTest::keyClicks(d.DirectoryEdit, out.path());
  EXPECT_EQ(d.DirectoryEdit->text(), out.path());
  d.memForms->setPlainText("DEPT\n");
  d.buOK->click();
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_EQ(written(), QStringList({"PKG_DEPT.pkg"}));
  EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('\n').toStdString();
}

TEST_F(DataAccessDialogTest, AnEmptyListInAnExistingFolderRunsAndWritesNothing) {
  TforDataAccess d(&session_);
  d.DirectoryEdit->setText(out.path());
  // The memo is left empty: the run is accepted and writes no file.
  d.buOK->click();
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_TRUE(written().isEmpty());
}

// A missing folder is refused whatever the list holds, and the dialog stays
// open with the list.
TEST_F(DataAccessDialogTest, AMissingFolderIsRefusedAndTheListKept) {
  const QString missing = QDir(out.path()).filePath("no/such");
  dicttest::StatementLog log;
  // An empty list and a non-empty one must both be refused in the same way, so each round starts
  // with cleared dialog records.
  for (const char* list : {"", "EMP"}) {
    dialogs.clear();
    TforDataAccess d(&session_);
    // Shown so that isVisible can prove the refusal kept the dialog open.
    d.show();
    d.DirectoryEdit->setText(missing);
    d.memForms->setPlainText(list);
    d.buOK->click();
    EXPECT_EQ(dialogs.texts(), QStringList({"Directory not exists!\n'" + missing + "'"})) << list;
    EXPECT_TRUE(d.isVisible()) << list;
    EXPECT_EQ(d.memForms->toPlainText(), list);
    // The refusal must not create the folder along the way.
    EXPECT_FALSE(QDir(missing).exists());
  }
  // The log spans both rounds, so an empty log means neither list reached the generator.
  EXPECT_TRUE(log.texts.isEmpty()) << "the generator ran: " << log.texts.join('\n').toStdString();
}

TEST_F(DataAccessDialogTest, CancelDoesNothing) {
  TforDataAccess d(&session_);
  d.DirectoryEdit->setText(out.path());
  d.memForms->setPlainText("EMP");
  d.buCancel->click();
  EXPECT_EQ(d.result(), QDialog::Rejected);
  EXPECT_TRUE(written().isEmpty());
  EXPECT_TRUE(dialogs.shown().empty());
}

}  // namespace
