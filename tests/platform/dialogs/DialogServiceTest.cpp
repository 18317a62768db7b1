/*
 * Exercises the free dialog functions two ways. Most tests install a test::ScriptedDialogs double,
 * which while it lives takes the place of the service returned by Dialogs(); it records every
 * dialog shown and hands out answers queued in advance. The layout tests instead let a real
 * QMessageBox open and inspect it from a zero-delay timer, which fires inside the box's modal
 * loop. The file-dialog test checks the folder each dialog starts in and how a confirmed choice
 * moves CurrentDirectory.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <functional>

#include "platform/dialogs/DialogService.h"
#include "support/ScriptedDialogs.h"

namespace qm {
namespace {

// ShowMessage runs before the first MessageDlg and does not use up the queued mrNo, so that answer
// reaches the first MessageDlg. Each later unanswered box falls back on the rule stated below.
TEST(DialogService, ScriptedDoubleRecordsTextsAndGivesAnswers) {
  test::ScriptedDialogs dialogs;
  dialogs.answerDlg(mrNo);
  dialogs.answerInput("scott");

  ShowMessage("First disconneted ...");
  EXPECT_EQ(MessageDlg("Save changes to 'a.sql'?", MsgDlgType::Confirmation, mbYesNoCancel), mrNo);
  // Unanswered: Cancel when offered, else none.
  EXPECT_EQ(MessageDlg("Drop Table EMP?", MsgDlgType::Confirmation, mbYesNoCancel), mrCancel);
  EXPECT_EQ(MessageDlg("Done", MsgDlgType::Information, mbOK), mrNone);
  // Starting from "x" shows that an answered query overwrites the value with "scott", while the
  // unanswered second query returns false and leaves it as it was.
  QString value = "x";
  EXPECT_TRUE(InputQuery("Param", "Value for 'where'", value));
  EXPECT_EQ(value, "scott");
  EXPECT_FALSE(InputQuery("Param", "Value for 'x'", value));
  EXPECT_EQ(value, "scott");
  ShowError("ORA-00942: table or view does not exist");

  // texts() holds only the five message texts, while shown() holds all seven records in order:
  // ShowMessage, three MessageDlg, two InputQuery and ShowError. Index 4 is therefore the first
  // InputQuery.
  EXPECT_EQ(dialogs.texts(),
            (QStringList{"First disconneted ...", "Save changes to 'a.sql'?", "Drop Table EMP?", "Done",
                         "ORA-00942: table or view does not exist"}));
  ASSERT_EQ(dialogs.shown().size(), 7u);
  EXPECT_EQ(dialogs.shown()[4].caption, "Param");
  EXPECT_EQ(dialogs.shown()[4].text, "Value for 'where'");
}

// The double registers itself when it is built and puts back the earlier service when it goes out
// of scope. With no queued answer, a save dialog returns an empty string.
TEST(DialogService, DoubleIsRemovedWhenItEnds) {
  DialogService* before = &Dialogs();
  {
    test::ScriptedDialogs dialogs;
    EXPECT_EQ(&Dialogs(), &dialogs);
    EXPECT_EQ(dialogs.getSaveFileName(nullptr, "Save", {}, {}), "");
  }
  EXPECT_EQ(&Dialogs(), before);
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

// A short message must not cut the box's title ("Qu... .9").
TEST(DialogService, BoxesAreWideEnoughForTheirTitles) {
  // Each box gets a one-character message, so its width can only come from the title.
  const std::function<void()> boxes[] = {
      [] { ShowMessage(QStringLiteral("x")); },
      [] { ShowError(QStringLiteral("x")); },
      [] { MessageDlg(QStringLiteral("x"), MsgDlgType::Information, mbOK); },
  };
  for (const auto& show : boxes) {
    int width = 0, needed = 0;
    // show() blocks until the box closes, so this timer fires inside the modal loop. It measures
    // the box and then accepts it, which lets show() return.
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      width = box->width();
      needed = QFontMetrics(box->font()).horizontalAdvance(box->windowTitle());
      box->accept();
    });
    show();
    EXPECT_GT(needed, 0);
    // The box must be at least 100 pixels wider than the title's text.
    EXPECT_GE(width, needed + 100);
  }
}

// Where each file dialog starts, and how a confirmed choice moves that.
TEST(DialogService, FileDialogsStartInTheCurrentDirectoryAndFollowTheChoice) {
  // Each file dialog is recorded with the folder it starts in, and a queued answer becomes its
  // chosen path.
  test::ScriptedDialogs dialogs;
  const QString home = QDir::homePath();
  const QString work = home + "/work";
  QDir().mkpath(work);
  EXPECT_EQ(CurrentDirectory(), home) << "a fresh start";
  // Each case gives the path handed to the dialog, the folder it must start in, the double's
  // answer (empty means cancelled) and the current directory afterwards. The cases run in
  // sequence: case two moves the directory to work, so case four's "sub/b.sql" resolves to
  // work/sub/b.sql, and its answer home/b.sql moves the directory back to home.
  const struct {
    const char* what;
    std::function<QString(const QString& path)> run;
    QString proposed, expectedStart, answer, nowIn;
  } cases[] = {
      {"open, nothing proposed", [](const QString& p) { return OpenFileDialog(nullptr, {}, p, {}); }, "",
       home, "", home},
      {"save, a name proposed", [](const QString& p) { return SaveFileDialog(nullptr, {}, p, {}); },
       "ExpGrid.xml", home + "/ExpGrid.xml", work + "/grid.xml", work},
      {"save, a path proposed", [](const QString& p) { return SaveFileDialog(nullptr, {}, p, {}); },
       home + "/a.sql", home + "/a.sql", "", work},
      {"open, a relative path", [](const QString& p) { return OpenFileDialog(nullptr, {}, p, {}); },
       "sub/b.sql", work + "/sub/b.sql", home + "/b.sql", home},
      {"folder, nothing proposed", [](const QString& p) { return DirectoryDialog(nullptr, {}, p); }, "", home,
       work, work},
      {"folder, the home's short form", [](const QString& p) { return DirectoryDialog(nullptr, {}, p); },
       "~/work", work, "", work},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dialogs.clear();
    // An empty answer queues nothing, so the dialog counts as cancelled, returns "" and leaves the
    // current directory unchanged.
    if (!c.answer.isEmpty()) dialogs.answerFile(c.answer);
    EXPECT_EQ(c.run(c.proposed), c.answer);
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].folder, c.expectedStart);
    EXPECT_EQ(CurrentDirectory(), c.nowIn);
  }
  // A folder that is gone is never where a dialog starts.
  SetCurrentDirectory(work);
  // Once the folder is removed, CurrentDirectory falls back to home, and setting a path that does
  // not exist also yields home.
  ASSERT_TRUE(QDir(work).removeRecursively());
  EXPECT_EQ(CurrentDirectory(), home);
  SetCurrentDirectory(home + "/no/such");
  EXPECT_EQ(CurrentDirectory(), home);
}

// A long path on a line of its own shows whole: the box grows to hold it
// rather than breaking it at its slashes and hyphens.
TEST(DialogService, ALineWithoutBlanksIsNotBroken) {
  // The path has no blanks, only slashes and hyphens, where a word wrap might otherwise break it.
  const QString path =
      QStringLiteral("/home/someone/a-rather-long-folder-name/with-several/levels-below-it/unreadable.pkg");
  int labelWidth = 0, needed = 0, boxWidth = 0;
  // Same zero-delay trick as above; the label is found by the object name QMessageBox gives its
  // text label.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    ASSERT_NE(label, nullptr);
    labelWidth = label->width();
    needed = QFontMetrics(label->font()).horizontalAdvance(path);
    boxWidth = box->width();
    box->accept();
  });
  // The newlines put the path on a line of its own.
  ShowError(QStringLiteral("Error opening\n") + path + QStringLiteral("\nfile to open is a directory"));
  // This first check makes sure the path is long enough for the width checks that follow to mean
  // something.
  EXPECT_GT(needed, 500);
  EXPECT_GE(labelWidth, needed);
  EXPECT_GT(boxWidth, labelWidth);
}

}  // namespace
}  // namespace qm
