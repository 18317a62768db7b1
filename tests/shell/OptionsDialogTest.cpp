/*
 * Tests of the options dialog TforOptions against the registry store. Each test builds a dialog,
 * which fills its controls from the stored values, changes some controls, then presses OK or
 * Cancel. It reads the result back through the uniRegistry read functions, or compares the raw
 * bytes of the store file from before and after. The defaults test expects nothing to be stored
 * yet. The other tests write the keys they depend on first.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>

#include "platform/registry/RegFiles.h"
#include "services/frmThread.h"
#include "services/uniRegistry.h"
#include "shell/frmOptions.h"
#include "support/ScriptedDialogs.h"

namespace qm {
namespace {

QByteArray storeBytes() {
  QFile f(OpenRegistry()->fileName());
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

// All sixteen option boxes, so a test can flip every one. In the OK test, flipping the defaults
// turns eleven stored keys on and five off.
QList<QCheckBox*> allChecks(TforOptions& d) {
  return {d.chboAutoCommit,   d.chboSQLMonitor,         d.chboUseOCI7,
          d.chboExecThread,   d.chboNetOption,          d.chboReadAlias,
          d.chboSavePassWord, d.chboUserObjects,        d.chboSysObjects,
          d.chboStandarObjs,  d.chboShowExplorerHeader, d.chboCommentColumns,
          d.chboWantsReturns, d.chboRowAutoHeight,      d.chboAutoSearch,
          d.chboNotifyActive};
}

TEST(OptionsDialog, FreshProfileShowsTheDefaults) {
  TforOptions d;
  EXPECT_EQ(d.windowTitle(), "Options ...");
  EXPECT_EQ(d.pcOptions->currentIndex(), 0);
  EXPECT_EQ(d.pcOptions->tabText(0), "&Database");
  EXPECT_EQ(d.pcOptions->tabText(1), "&Others");
  for (QCheckBox* b :
       {d.chboUserObjects, d.chboSysObjects, d.chboStandarObjs, d.chboShowExplorerHeader, d.chboNotifyActive})
    EXPECT_TRUE(b->isChecked()) << b->text().toStdString();
  for (QCheckBox* b :
       {d.chboAutoCommit, d.chboSQLMonitor, d.chboUseOCI7, d.chboExecThread, d.chboNetOption, d.chboReadAlias,
        d.chboSavePassWord, d.chboCommentColumns, d.chboWantsReturns, d.chboRowAutoHeight, d.chboAutoSearch})
    EXPECT_FALSE(b->isChecked()) << b->text().toStdString();
  // The home list holds five entries with "Default" chosen. The buffer field allows seven
  // characters, which is exactly the width of the largest accepted value, "1000000".
  EXPECT_EQ(d.coboOracleHome->currentText(), "Default");
  EXPECT_EQ(d.coboOracleHome->count(), 5);
  EXPECT_EQ(d.edDBMSOutPutBuffer->text(), "20000");
  EXPECT_EQ(d.edDBMSOutPutBuffer->maxLength(), 7);
  // The editor path can only be set through the browse button, never by typing.
  EXPECT_TRUE(d.edExternalEditor->isReadOnly());
}

// A hand-edited buffer size outside the range shows held to it; one that is
// no number shows the default.
TEST(OptionsDialog, StoredBufferSizeIsHeldToItsRange) {
  // Values above the range are held to 1000000 and values below it to 2000. A value that is not a
  // number falls back to the default 20000. A value inside the range is shown unchanged.
  // ReadRegInt must give the same number the dialog shows.
  const struct {
    const char* stored;
    const char* shown;
  } cases[] = {{"2147483647", "1000000"}, {"-7", "2000"}, {"abc", "20000"}, {"5000", "5000"}};
  for (const auto& c : cases) {
    WriteRegString(QStringLiteral("DBMSOutPutBuffer"), QString::fromLatin1(c.stored));
    TforOptions d;
    EXPECT_EQ(d.edDBMSOutPutBuffer->text(), c.shown) << c.stored;
    EXPECT_EQ(
        ReadRegInt(QStringLiteral("DBMSOutPutBuffer"), 20000, kDbmsOutputBufferMin, kDbmsOutputBufferMax),
        QString::fromLatin1(c.shown).toInt());
  }
}

TEST(OptionsDialog, OkWritesEveryControlAndSetsTheRunnerSwitchAtOnce) {
  // The switch is cleared here and again at the end, so the test starts from off and leaves it off
  // for the other tests.
  SetExecThreadSwitch(false);
  TforOptions d;
  // Flipping every box also turns chboExecThread on. The check below then proves OK sets the
  // runner switch at once, not only in the store.
  for (QCheckBox* b : allChecks(d)) b->setChecked(!b->isChecked());
  // The store keeps the text of the chosen entry, "Home 2", not its index.
  d.coboOracleHome->setCurrentIndex(3);
  // The leading space is accepted, and the value is stored trimmed as "4000".
  d.edDBMSOutPutBuffer->setText(QStringLiteral(" 4000"));
  d.btOKClick();
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_TRUE(ExecThreadSwitch());
  for (const char* on : {"AutoCommit", "SQLMonitor", "UseOCI7", "ExecThread", "NetOption", "ReadAlias",
                         "SavePassWord", "CommentColumns", "WantsReturns", "RowAutoHeight", "AutoSearch"})
    EXPECT_TRUE(ReadRegBool(QString::fromLatin1(on), false)) << on;
  for (const char* off :
       {"GetUserObjects", "GetSysObjects", "GetStandarObjs", "ShowExplorerHeader", "NotifyActive"})
    EXPECT_FALSE(ReadRegBool(QString::fromLatin1(off), true)) << off;
  EXPECT_EQ(ReadRegString(QStringLiteral("OracleHome"), {}), "Home 2");
  EXPECT_EQ(ReadRegString(QStringLiteral("DBMSOutPutBuffer"), {}), "4000");  // normalised
  SetExecThreadSwitch(false);
}

// Both limits are accepted. A value just outside either limit, one that is not a number, one that
// is empty, one that is negative, or one with an inner space is refused. A refused value shows
// exactly one message and leaves the dialog open. The store stays byte for byte the same, even
// though a box was changed too, so the check happens before any write.
TEST(OptionsDialog, BufferSizeIsCheckedBeforeAnythingIsWritten) {
  const struct {
    const char* typed;
    bool accepted;
  } cases[] = {{"2000", true}, {"1000000", true}, {"1999", false},  {"1000001", false},
               {"abc", false}, {"", false},       {"-5000", false}, {"20 00", false}};
  for (const auto& c : cases) {
    // This is taken for each case, because earlier accepted cases have already written to the
    // store.
    const QByteArray before = storeBytes();
    // A new script for each case, so texts() holds only the messages of this case.
    test::ScriptedDialogs dialogs;
    TforOptions d;
    d.chboAutoCommit->setChecked(!d.chboAutoCommit->isChecked());
    d.edDBMSOutPutBuffer->setText(QString::fromLatin1(c.typed));
    d.btOKClick();
    if (c.accepted) {
      EXPECT_EQ(d.result(), QDialog::Accepted) << c.typed;
      EXPECT_TRUE(dialogs.texts().isEmpty()) << c.typed;
      EXPECT_EQ(ReadRegString(QStringLiteral("DBMSOutPutBuffer"), {}), QString::fromLatin1(c.typed));
    } else {
      EXPECT_NE(d.result(), QDialog::Accepted) << c.typed;
      EXPECT_EQ(dialogs.texts(), QStringList{"Output Buffer has be between 2000 to 1000000"}) << c.typed;
      EXPECT_EQ(storeBytes(), before) << "nothing stored for " << c.typed;
    }
  }
}

// A stored home that is not in the list leaves no entry selected. OK then stores the empty text in
// its place. The fallback "unset" tells an empty value apart from a missing one.
TEST(OptionsDialog, UnknownHomeShowsNoSelectionAndOkStoresEmpty) {
  WriteRegString(QStringLiteral("OracleHome"), QStringLiteral("Home 7"));
  TforOptions d;
  EXPECT_EQ(d.coboOracleHome->currentIndex(), -1);
  d.btOKClick();
  EXPECT_EQ(ReadRegString(QStringLiteral("OracleHome"), QStringLiteral("unset")), "");
}

// Every control is changed and the home is moved off the stored "Home 1". Cancel must still leave
// the file identical.
TEST(OptionsDialog, CancelAfterChangingEveryControlStoresNothing) {
  WriteRegString(QStringLiteral("OracleHome"), QStringLiteral("Home 1"));
  const QByteArray before = storeBytes();
  TforOptions d;
  for (QCheckBox* b : allChecks(d)) b->setChecked(!b->isChecked());
  d.coboOracleHome->setCurrentIndex(0);
  d.edDBMSOutPutBuffer->setText(QStringLiteral("5000"));
  d.btCancel->click();
  EXPECT_EQ(d.result(), QDialog::Rejected);
  EXPECT_EQ(storeBytes(), before);
}

// Two files are made under HOME, and only the editor gets owner execute permission. Choosing it is
// accepted. Choosing the plain text file leaves the earlier choice in place. The third click has
// no scripted answer, so it acts as a cancel. OK then stores the program path.
TEST(OptionsDialog, ExternalEditorTakesOnlyAProgram) {
  const QString program = qEnvironmentVariable("HOME") + "/bin/editor";
  const QString text = qEnvironmentVariable("HOME") + "/notes.txt";
  QDir().mkpath(qEnvironmentVariable("HOME") + "/bin");
  for (const QString& f : {program, text}) {
    QFile file(f);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  test::ScriptedDialogs dialogs;
  TforOptions d;
  dialogs.answerFile(program);
  d.butExternalEditorClick();
  EXPECT_EQ(d.edExternalEditor->text(), program);
  dialogs.answerFile(text);
  d.butExternalEditorClick();
  EXPECT_EQ(d.edExternalEditor->text(), program);
  d.butExternalEditorClick();  // cancelled
  EXPECT_EQ(d.edExternalEditor->text(), program);
  d.btOKClick();
  EXPECT_EQ(ReadRegString(QStringLiteral("ExternalEditor"), {}), program);
}

}  // namespace
}  // namespace qm
