/*
 * Tests for the SQL editor window and the main MDI window that hosts it. They cover captions and
 * close-question names built from the editor text, file encoding and read-only loading, the status
 * panel, checks for deleted or changed files on activation, dropped files, autocorrect,
 * completion, object mode, save-on-close, and the splitter layout. Most tests install scripted
 * dialogs that record the text of each box shown and return answers queued beforehand, so a test
 * can compare the exact box texts and kinds. Files are written through test helpers, outside
 * changes are simulated by shifting time stamps, and flush is called after events before their
 * effects are checked.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QSplitter>
#include <QUrl>

#include "dataviews/FrameData.h"
#include "dictionary/DictTemplates.h"
#include "editors/FrameMessageView.h"
#include "editors/frmEditPLSQL.h"
#include "editors/frmSQL.h"
#include "platform/dialogs/DialogService.h"
#include "platform/syn/SynAutoCorrect.h"
#include "platform/syn/SynCompletionProposal.h"
#include "platform/syn/SynEdit.h"
#include "shell/frmMDIMain.h"
#include "support/MainWindowInternals.h"
#include "support/ScriptedDialogs.h"
#include "support/TestFiles.h"

namespace qm {
namespace {

using test::readFile;
using test::writeFile;

// Gives a file a time stamp `seconds` away from its current one.
void touch(const QString& path, int seconds) {
  QFile f(path);
  // setFileTime works on an open file, so the file is opened read-write first.
  f.open(QIODevice::ReadWrite);
  // The new stamp is computed from the current one, so touch(path, 5) moves it five seconds later;
  // a rewrite that lands on the same stamp then still differs from the age a window recorded at
  // load.
  f.setFileTime(QFileInfo(path).lastModified().addSecs(seconds), QFileDevice::FileModificationTime);
}

using test::flush;

// Sends a press and a matching release straight to the widget with no modifiers; text is what an
// editor would insert, and it is empty for keys like Left or Insert.
void typeKey(QWidget* w, int key, const QString& text) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QApplication::sendEvent(w, &release);
}

TEST(SqlWindowCaption, FollowsTheTextRules) {
  // Each case pairs editor lines with the caption expected for an unnamed window; lines join with
  // one blank, so {"select 1", "from dual"} gives "select 1 from dual", and a blank-only last line
  // leaves one trailing blank.
  const struct {
    QStringList lines;
    const char* caption;
  } cases[] = {
      {{""}, "SQL"},
      {{"select  *  from dual"}, "SQL - select * from dual"},
      {{"select 1", "from dual"}, "SQL - select 1 from dual"},
      // Each replacement is one pass: five blanks leave two.
      {{"a     b"}, "SQL - a  b"},
      {{"a   b"}, "SQL - a b"},
      // Longer than 25 characters: the first 25 after squeezing and "...".
      {{"select ename,  sal from emp where deptno = 10"}, "SQL - select ename, sal from em..."},
      {{"select 1 from dual", "   "}, "SQL - select 1 from dual "},
  };
  // Each failure message shows the case's lines joined with '|', so the failing case can be
  // identified.
  for (const auto& c : cases)
    EXPECT_EQ(SqlWindowCaption(QString(), c.lines), QString::fromUtf8(c.caption))
        << c.lines.join('|').toStdString();
  // A file name replaces the text rule completely: the caption is the path as given, blanks
  // included.
  EXPECT_EQ(SqlWindowCaption(QStringLiteral("/tmp/a b.sql"), {"select 1"}), "/tmp/a b.sql");
}

// The close question's name: the caption's lines whole, squeezed as the
// caption is.
TEST(SqlWindowName, IsTheCaptionUncut) {
  // Same squeezing as the caption but without the 25-character cut, so the name can quote
  // statements whole.
  const struct {
    QStringList lines;
    QString name;
  } cases[] = {
      {{""}, "SQL"},
      {{"   "}, "SQL"},
      {{"select  1  from dual"}, "SQL - select 1 from dual"},
      {{"begin dbms_output.put_line('hello'); end;"}, "SQL - begin dbms_output.put_line('hello'); end;"},
      {{"select ename,", "  sal", "from emp where deptno = 10"},
       "SQL - select ename, sal from emp where deptno = 10"},
      // The lines the caption's first 50 characters start, not the rest.
      {{QString(47, u'x'), "second", "third"}, "SQL - " + QString(47, u'x') + " second"},
      {{QString(48, u'x'), "second"}, "SQL - " + QString(48, u'x')},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SqlWindowName(QString(), c.lines), c.name) << c.lines.join('|').toStdString();
  // A line too long for a box ends after 200 characters.
  EXPECT_EQ(SqlWindowName(QString(), {QString(300, u'y')}), "SQL - " + QString(200, u'y') + "...");
  // As with the caption, a file name wins over the text.
  EXPECT_EQ(SqlWindowName(QStringLiteral("/tmp/a b.sql"), {"select 1"}), "/tmp/a b.sql");
}

// A caption that its rule cut is quoted whole; the tab keeps the caption.
TEST(SqlWindow, CloseQuestionQuotesTheWholeName) {
  test::ScriptedDialogs dialogs;
  TforMDIMain main;
  // ViewSQLExecute opens a new SQL window, which becomes the area's first subwindow here.
  main.ViewSQLExecute();
  auto* sub = main.mdiArea()->subWindowList().value(0);
  ASSERT_NE(sub, nullptr);
  auto* w = qobject_cast<TforSQL*>(sub->widget());
  ASSERT_NE(w, nullptr);
  w->ediSQL->SetText(QStringLiteral("begin dbms_output.put_line('hello'); end;"));
  w->ediSQL->SetModified(true);
  // The caption keeps the first 25 characters and adds "...", while the close question below
  // quotes the uncut name.
  EXPECT_EQ(w->windowTitle(), "SQL - begin dbms_output.put_lin...");
  dialogs.answerDlg(mrCancel);
  // Cancel on the save question refuses the close, so close returns false and the window stays.
  EXPECT_FALSE(sub->close());
  EXPECT_EQ(dialogs.texts(),
            QStringList{"Save changes to 'SQL - begin dbms_output.put_line('hello'); end;'?"});
  // Reset so the window is no longer modified when main is destroyed.
  w->ediSQL->SetModified(false);
}

TEST(SqlWindow, CaptionFollowsTypingAndKeepsTheFileName) {
  TforSQL w;
  EXPECT_EQ(w.windowTitle(), "SQL");
  w.ediSQL->SetText(QStringLiteral("select  1  from dual"));
  EXPECT_EQ(w.windowTitle(), "SQL - select 1 from dual");
  // Forty one-letter lines: the squeezed text is far over 25 characters, so the caption is cut
  // after thirteen "a"s joined by blanks.
  w.ediSQL->SetText(QStringLiteral("a\n").repeated(40));
  EXPECT_EQ(w.windowTitle(), SqlWindowCaption(QString(), w.ediSQL->Lines()));
  EXPECT_EQ(w.windowTitle(), "SQL - a a a a a a a a a a a a a...");

  const QString path = writeFile("caption.sql", "select 2 from dual\n");
  TforSQL f;
  f.LoadFromFile(path);
  // A loaded window is captioned by its path instead of its text.
  EXPECT_EQ(f.windowTitle(), path);
  f.ediSQL->SetCaretXY({1, 1});
  // Editing a named file changes the text but not the caption.
  f.ediSQL->SetSelText(QStringLiteral("-- edited\n"));
  EXPECT_EQ(f.windowTitle(), path);
  // FileAge holds the file's modification time in milliseconds since the epoch, as read when the
  // file was loaded.
  EXPECT_EQ(f.FileAge, QFileInfo(path).lastModified().toMSecsSinceEpoch());
}

// A UTF-16 file reads as its text and saves back in UTF-16; a file the
// editor cannot hold whole opens read-only, says why, and is never written.
TEST(SqlWindow, FilesKeepTheirEncodingAndAreNeverCut) {
  test::ScriptedDialogs dialogs;
  TforMDIMain main;
  // FF FE is the little-endian UTF-16 byte order mark; each ASCII character then takes its code
  // byte followed by a zero byte.
  QByteArray utf16("\xFF\xFE", 2);
  for (QChar c : QStringLiteral("select 1 from dual"))
    utf16 += QByteArray(1, char(c.unicode())) + QByteArray(1, '\0');
  const QString wide = writeFile("wide.sql", utf16);
  main.OpenFileByName(wide);
  auto* w = qobject_cast<TforSQL*>(main.mdiArea()->currentSubWindow()->widget());
  ASSERT_NE(w, nullptr);
  // The editor holds the decoded text, without the byte order mark.
  EXPECT_EQ(w->ediSQL->Text(), "select 1 from dual");
  EXPECT_FALSE(w->ediSQL->ReadOnly());
  // A readable UTF-16 file opens without any box.
  EXPECT_TRUE(dialogs.texts().isEmpty());
  // Column 19 is one past the 18 characters of "select 1 from dual", so the ";" is appended at the
  // end.
  w->ediSQL->SetCaretXY({19, 1});
  w->ediSQL->SetSelText(QStringLiteral(";"));
  dialogs.answerDlg(mrYes);
  EXPECT_TRUE(main.CheckSave(w, w->windowTitle(), w->ediSQL));
  // The saved bytes are the original ones plus ";" in the same two-byte form, so the encoding
  // survives the round trip.
  EXPECT_EQ(readFile(wide), utf16 + QByteArray(";\0", 2));

  // 21 bytes: "select 1" (8), a NUL and two control bytes (3), and " from dual" (10).
  const QByteArray binary("select 1\0\x01\x02 from dual", 21);
  const QString bin = writeFile("binary.sql", binary);
  dialogs.clear();
  main.OpenFileByName(bin);
  w = qobject_cast<TforSQL*>(main.mdiArea()->currentSubWindow()->widget());
  EXPECT_TRUE(w->ediSQL->ReadOnly());
  // The text after the NUL is still loaded, so the file is shown whole and not cut at the NUL.
  EXPECT_TRUE(w->ediSQL->Text().endsWith(QStringLiteral(" from dual"))) << "the whole text shows";
  ASSERT_EQ(dialogs.texts().size(), 1);
  EXPECT_TRUE(
      dialogs.texts()[0].startsWith("File '" + bin + "' is opened read-only: it contains NUL characters"))
      << dialogs.texts()[0].toStdString();
  EXPECT_EQ(dialogs.shown()[0].kind, test::ShownDialog::Kind::MessageDlg);
  // Even a forced save leaves the file as it was.
  w->ediSQL->SetModified(true);
  dialogs.clear();
  dialogs.answerDlg(mrYes);
  // The save is refused, CheckSave returns false, and the bytes on disk are unchanged.
  EXPECT_FALSE(main.CheckSave(w, w->windowTitle(), w->ediSQL));
  EXPECT_EQ(readFile(bin), binary);
  w->ediSQL->SetModified(false);
}

TEST(SqlWindow, StatusPanelShowsModifiedWhenAKeyAlsoMovesTheCaret) {
  TforSQL w;
  // StatusAll fills the panels before the first check.
  w.ediSQL->StatusAll();
  flush();
  EXPECT_EQ(w.PanelText(0), "Not modified");
  // Typing x both modifies the text and moves the caret; panel 0 must still show the modified
  // state and not the position.
  typeKey(w.ediSQL, Qt::Key_X, QStringLiteral("x"));
  flush();
  EXPECT_EQ(w.PanelText(0), "Modified");
  typeKey(w.ediSQL, Qt::Key_Left, QString());
  flush();
  // After x the caret is at column 2, so Left alone moves it back to 1:1, and only the position is
  // reported.
  EXPECT_EQ(w.PanelText(0), "  1:1");
  // Insert toggles overwrite mode, which panel 0 then reports.
  typeKey(w.ediSQL, Qt::Key_Insert, QString());
  flush();
  EXPECT_EQ(w.PanelText(0), "Overwrite");
}

TEST(SqlWindow, DeletedFileWarnsOnEveryActivationButNotInALoop) {
  test::ScriptedDialogs dialogs;
  const QString path = writeFile("gone.sql", "select 1 from dual");
  TforSQL w;
  w.LoadFromFile(path);
  QFile::remove(path);
  const QString warning =
      "File '" + path + "' removed from disk.\nChoose File|SaveAs menu item to save file.";

  // Activating twice with no deactivation in between, plus a posted file check, must give only one
  // warning.
  w.FormActivate();
  w.FormActivate();  // no activation change in between: no second box
  w.PostFileCheck();
  flush();
  ASSERT_EQ(dialogs.texts(), QStringList{warning});
  EXPECT_EQ(dialogs.shown()[0].type, MsgDlgType::Warning);

  // A deactivation followed by an activation counts as a real change, so the warning comes again.
  w.FormDeactivate();
  w.FormActivate();
  flush();
  EXPECT_EQ(dialogs.texts(), (QStringList{warning, warning}));
  // The warning never clears or reloads the text of a file that is gone.
  EXPECT_EQ(w.ediSQL->Text(), "select 1 from dual");
}

// Boxes that take the activation from the main window while they show and
// run the event loop, as real modal boxes do.
class ActivatingDialogs final : public DialogService {
public:
  // Installs itself as the dialog service and restores the previous one on destruction, so
  // instances must be destroyed in reverse order of creation.
  explicit ActivatingDialogs(QWidget* main) : main_(main) { previous_ = SetDialogService(this); }
  ~ActivatingDialogs() override { SetDialogService(previous_); }
  QStringList texts;

  // Each box records its text, takes the activation from the main window, and runs pending events
  // before answering Ok, as a modal box would.
  int messageDlg(const QString& text, MsgDlgType, int) override {
    texts << text;
    QEvent off(QEvent::WindowDeactivate);
    QApplication::sendEvent(main_, &off);
    flush();
    return mrOk;
  }
  void showMessage(const QString& text) override { texts << text; }
  void showError(const QString& text) override { texts << text; }
  // Input and file dialogs always return empty or false, so no file dialog here ever yields a
  // name.
  bool inputQuery(const QString&, const QString&, QString&) override { return false; }
  QString getOpenFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
  QStringList getOpenFileNames(QWidget*, const QString&, const QString&, const QString&) override {
    return {};
  }
  QString getSaveFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
  QString getExistingDirectory(QWidget*, const QString&, const QString&) override { return {}; }
  void beep(BeepKind) override {}

private:
  // The window that each message box deactivates.
  QWidget* main_;
  // The service to restore on destruction.
  DialogService* previous_;
};

TEST(SqlWindow, WindowsWithVanishedFilesDoNotAskInTurnForever) {
  TforMDIMain main;
  ActivatingDialogs dialogs(&main);
  const QString a = writeFile("va.sql", "select 1 from dual");
  const QString b = writeFile("vb.sql", "select 2 from dual");
  main.OpenFileByName(a);
  main.OpenFileByName(b);
  flush();
  QFile::remove(a);
  QFile::remove(b);
  // Activation is sent to the main window, which passes it on to its children as the real event
  // would.
  auto activate = [&] {
    QEvent on(QEvent::WindowActivate);
    QApplication::sendEvent(&main, &on);
    flush();
  };
  // Leaving the program and coming back is a real change: one box each.
  auto leaveAndComeBack = [&] {
    QEvent off(QEvent::WindowDeactivate);
    QApplication::sendEvent(&main, &off);
    activate();
  };
  // Both files are gone, so this real change shows one box for each window, and each box
  // deactivates the main window while it shows.
  leaveAndComeBack();
  // Activations caused only by a box closing must not start another round of questions.
  activate();  // each box closing gives the activation back
  activate();
  // Two boxes, one per window, rather than a loop where each closed box triggers the other
  // window's box.
  EXPECT_EQ(dialogs.texts.size(), 2) << dialogs.texts.join('|').toStdString();
  leaveAndComeBack();
  activate();
  // A second real leave and return asks once more for each window: 2 more, 4 in all.
  EXPECT_EQ(dialogs.texts.size(), 4) << dialogs.texts.join('|').toStdString();
}

TEST(SqlWindow, ChangedFileIsReloadedOnYesAndAskedAgainAfterNo) {
  test::ScriptedDialogs dialogs;
  const QString path = writeFile("changed.sql", "select 1 from dual");
  TforSQL w;
  w.LoadFromFile(path);
  writeFile("changed.sql", "select 2 from dual");
  // The rewrite may keep the same stamp, so it is moved forward to make the change visible.
  touch(path, 5);
  const QString question = "File '" + path + "' time/date changed.\nReload ?";

  // No keeps the loaded text, and the recorded age is left as it was, so the next real activation
  // asks again.
  dialogs.answerDlg(mrNo);
  w.FormActivate();
  flush();
  EXPECT_EQ(dialogs.texts(), QStringList{question});
  EXPECT_EQ(dialogs.shown()[0].type, MsgDlgType::Information);
  EXPECT_EQ(w.ediSQL->Text(), "select 1 from dual");

  // A modified document gets the warning form; Yes reloads.
  w.ediSQL->SetModified(true);
  dialogs.clear();
  dialogs.answerDlg(mrYes);
  // A real deactivation and activation is needed for the check to run again.
  w.FormDeactivate();
  w.FormActivate();
  flush();
  EXPECT_EQ(dialogs.texts(), QStringList{question + "\n\nWARNING: Document has been modified."});
  EXPECT_EQ(dialogs.shown()[0].type, MsgDlgType::Warning);
  EXPECT_EQ(w.ediSQL->Text(), "select 2 from dual");
  // Reloading replaces the text and clears the modified flag.
  EXPECT_FALSE(w.ediSQL->Modified());
  // After the reload the recorded age matches the file's current stamp.
  EXPECT_EQ(w.FileAge, QFileInfo(path).lastModified().toMSecsSinceEpoch());

  // The file and the recorded age now agree, so a further activation asks nothing.
  dialogs.clear();
  w.FormDeactivate();
  w.FormActivate();
  flush();
  EXPECT_TRUE(dialogs.texts().isEmpty());
}

TEST(SqlWindow, DroppedFilesAreAppendedEachOnANewLine) {
  test::ScriptedDialogs dialogs;
  const QString a = writeFile("a.sql", "select 1 from dual;");
  // CRLF line ends split into separate lines, and the final CRLF leaves an empty last line.
  const QString b = writeFile("b.sql", "select 2\r\nfrom dual;\r\n");
  TforSQL w;
  w.ediSQL->SetText(QStringLiteral("-- start"));
  w.ediSQL->SetCaretXY({1, 1});
  // The window is shown and events are processed so that the viewport is laid out before the drag
  // events arrive.
  w.resize(400, 300);
  w.show();
  QApplication::processEvents();
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)});
  // A drag enter comes before the drop, as in a real drag, and both go to the editor's viewport.
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w.ediSQL->viewport(), &enter);
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w.ediSQL->viewport(), &drop);
  // Although the caret is at 1,1, each file's text follows the existing text, starting on a new
  // line.
  EXPECT_EQ(w.ediSQL->Lines(),
            (QStringList{"-- start", "select 1 from dual;", "select 2", "from dual;", ""}));

  // One unreadable file: nothing is inserted and the error is shown.
  w.ediSQLDropFiles({a, QStringLiteral("/no/such/file.sql")});
  EXPECT_EQ(w.ediSQL->Lines(),
            (QStringList{"-- start", "select 1 from dual;", "select 2", "from dual;", ""}));
  ASSERT_EQ(dialogs.shown().size(), 1u);
  EXPECT_EQ(dialogs.shown()[0].kind, test::ShownDialog::Kind::Error);
  EXPECT_TRUE(dialogs.texts()[0].contains("/no/such/file.sql"));
}

TEST(SqlWindow, AutoCorrectsFromTheWordList) {
  // path() of the written file gives the util directory that holds the word list.
  const QString dir = QFileInfo(writeFile(QStringLiteral("util/UPPERWORDS.INI"),
                                          "[AutoCorrect]\nReplaceItems=selct=SELECT,from=FROM\n"))
                          .path();
  // The util directories are set only while the window is built, so the list is read at
  // construction, not while typing.
  dict::SetUtilDirs({dir});
  TforSQL w;
  dict::SetUtilDirs({});
  typeKey(w.ediSQL, Qt::Key_S, QStringLiteral("s"));
  // Only the event text decides what is inserted here, so one key code is reused for all the
  // letters.
  for (const char* c : {"e", "l", "c", "t"}) typeKey(w.ediSQL, Qt::Key_A, QString::fromLatin1(c));
  // Typing the misspelled word "selct" and then a blank triggers the replacement.
  typeKey(w.ediSQL, Qt::Key_Space, QStringLiteral(" "));
  EXPECT_EQ(w.ediSQL->Text(), "SELECT ");

  // Without the file the window opens without pairs and says nothing.
  test::ScriptedDialogs dialogs;
  // A directory with no word list in it.
  dict::SetUtilDirs({qEnvironmentVariable("HOME") + QStringLiteral("/none")});
  TforSQL bare;
  dict::SetUtilDirs({});
  EXPECT_TRUE(bare.AutoCorrect->ReplaceItems.isEmpty());
  EXPECT_TRUE(dialogs.texts().isEmpty());
}

TEST(SqlWindow, CompletionListsTheMainWindowsNames) {
  TforMDIMain main;
  TforSQL w;
  // Fills the main window's object and method name lists directly, without a database.
  test::MainWindowInternals(main).UserObjects() = QStringList{"EMP Table", "DEPT Table"};
  test::MainWindowInternals(main).StandardMethods() = QStringList{"ABS"};
  bool can = true;
  w.SynCompletionExecute(can);
  EXPECT_TRUE(can);
  // Standard methods carry the "PLStandard" kind word, and the items come out in name order.
  EXPECT_EQ(w.SynCompletion->ItemList, (QStringList{"ABS PLStandard", "DEPT Table", "EMP Table"}));
  // The popup height equals the item count, three here.
  EXPECT_EQ(w.SynCompletion->NbLinesInWindow, 3);
  QString value = QStringLiteral("DEPT Table");
  // Choosing an item keeps only the name, without its kind word.
  w.SynCompletion->OnCodeCompletion(value, 1);
  EXPECT_EQ(value, "DEPT");

  // Members of the object before the caret, once; none: no list.
  test::MainWindowInternals(main).ObjectMembers().clear();
  // With member completion requested and no members available, no list opens and the request is
  // cleared.
  w.MemberCompletion = true;
  w.SynCompletionExecute(can);
  EXPECT_FALSE(can);
  EXPECT_FALSE(w.MemberCompletion);
}

TEST(SqlWindow, NewProcedureOpensAnObjectWindowFromTheTemplate) {
  test::ScriptedDialogs dialogs;
  // The template's %name% is filled with the name entered in the input box.
  const QString dir = QFileInfo(writeFile(QStringLiteral("templates/HEADPROC.SQL"),
                                          "create or replace procedure %name% is\nbegin\n  null;\nend;\n"))
                          .path();
  dict::SetUtilDirs({dir});
  TforMDIMain main;
  // Queued answer for the name prompt that the action shows.
  dialogs.answerInput(QStringLiteral("P_NEW"));
  // Triggers the main window's new-procedure action by its object name.
  main.findChild<QAction*>(QStringLiteral("Procedure2"))->trigger();
  dict::SetUtilDirs({});
  TforSQL* w = main.ActiveSQLWindow();
  ASSERT_NE(w, nullptr) << dialogs.texts().join('|').toStdString();
  EXPECT_TRUE(w->IsObjectEditor);
  EXPECT_EQ(w->ObjectType, "PROCEDURE");
  // The name stays empty and the caption keeps a trailing blank until the object exists.
  EXPECT_EQ(w->ObjectName, "");
  EXPECT_EQ(w->windowTitle(), "PROCEDURE ");
  EXPECT_EQ(w->ediSQL->LineText(0), "create or replace procedure P_NEW is");
  // Object windows are built without a result view.
  EXPECT_EQ(w->fraData, nullptr);
  // The first edit captions the window by its text.
  w->ediSQL->SetCaretXY({1, 1});
  w->ediSQL->SetSelText(QStringLiteral("-- "));
  // Once edited, the window is captioned by its text like any unnamed SQL window.
  EXPECT_TRUE(w->windowTitle().startsWith("SQL - -- create or replace")) << w->windowTitle().toStdString();
  w->ediSQL->SetModified(false);
}

TEST(SqlWindow, ObjectModeHasNoResultViewAndScrollsWithoutIt) {
  TforSQL w;
  // An ordinary SQL window has a result view before the switch.
  ASSERT_NE(w.fraData, nullptr);
  // Switching to object mode removes the data view, its panel and its splitter.
  w.SetObjectMode(QStringLiteral("PROCEDURE"), QStringLiteral("P1"));
  EXPECT_TRUE(w.IsObjectEditor);
  EXPECT_EQ(w.fraData, nullptr);
  EXPECT_EQ(w.paData, nullptr);
  EXPECT_EQ(w.spliOne, nullptr);
  EXPECT_EQ(w.findChild<TfraData*>(), nullptr);
  w.smquSQLAfterScroll();  // the record label went with the data view
  EXPECT_EQ(w.PanelText(3), "Record Size : ???");
  // The errors view stays attached to the editor and hidden until there are errors to show.
  EXPECT_EQ(w.fraErrorsView->Editor, w.ediSQL);
  EXPECT_TRUE(w.paErrors->isHidden());
}

TEST(SqlWindow, CloseAsksToSaveAModifiedEditor) {
  test::ScriptedDialogs dialogs;
  TforMDIMain main;
  main.ViewSQLExecute();
  auto* sub = main.mdiArea()->subWindowList().value(0);
  ASSERT_NE(sub, nullptr);
  auto* w = qobject_cast<TforSQL*>(sub->widget());
  ASSERT_NE(w, nullptr);

  // Unmodified: no question.
  EXPECT_TRUE(main.CheckSave(w, w->windowTitle(), w->ediSQL));
  EXPECT_TRUE(dialogs.texts().isEmpty());

  w->ediSQL->SetText(QStringLiteral("select 1 from dual"));
  w->ediSQL->SetModified(true);
  dialogs.answerDlg(mrCancel);
  EXPECT_FALSE(sub->close());
  EXPECT_EQ(dialogs.texts(), QStringList{"Save changes to 'SQL - select 1 from dual'?"});
  // The question offers Yes, No and Cancel.
  EXPECT_EQ(dialogs.shown()[0].buttons, mbYesNoCancel);
  EXPECT_EQ(main.mdiArea()->subWindowList().size(), 1);

  // Yes on a never-saved window asks for a name; the chosen file is written.
  const QString path = qEnvironmentVariable("HOME") + QStringLiteral("/saved.sql");
  dialogs.clear();
  dialogs.answerDlg(mrYes);
  // Queued answer for the save dialog that Yes opens on a window with no file name.
  dialogs.answerFile(path);
  EXPECT_TRUE(main.CheckSave(w, w->windowTitle(), w->ediSQL));
  EXPECT_EQ(w->ediSQL->FileName, path);
  EXPECT_FALSE(w->ediSQL->Modified());
  // After saving, the window records the new file's stamp, so its own write does not later count
  // as an outside change.
  EXPECT_EQ(w->FileAge, QFileInfo(path).lastModified().toMSecsSinceEpoch());
  EXPECT_EQ(readFile(path), "select 1 from dual");

  // Yes with a file name writes without a dialog; the question names the file.
  w->ediSQL->SetText(QStringLiteral("select 2 from dual"));
  dialogs.clear();
  dialogs.answerDlg(mrYes);
  EXPECT_TRUE(main.CheckSave(w, w->windowTitle(), w->ediSQL));
  // Once the window has a file, the question names the file instead of its text.
  EXPECT_EQ(dialogs.texts(), QStringList{"Save changes to '" + path + "'?"});
  EXPECT_EQ(readFile(path), "select 2 from dual");

  // No closes without saving.
  w->ediSQL->SetText(QStringLiteral("select 3 from dual"));
  dialogs.clear();
  dialogs.answerDlg(mrNo);
  EXPECT_TRUE(sub->close());
  flush();
  EXPECT_TRUE(main.mdiArea()->subWindowList().isEmpty());
  // No closed the window without writing, so the file still holds the earlier save.
  EXPECT_EQ(readFile(path), "select 2 from dual");
}

// Yes and then Cancel in the file dialog saved nothing: the window, its
// text and the main window all stay.
TEST(SqlWindow, YesWithACancelledSaveDialogKeepsTheWindowAndItsText) {
  test::ScriptedDialogs dialogs;
  TforMDIMain main;
  main.show();
  // A package editor is checked the same way through its spec editor.
  auto* package = new TforEditPLSQL;
  package->ediSpec->SetText(QStringLiteral("create package p is end;"));
  package->ediSpec->SetModified(true);
  main.AddChild(package);
  main.ViewSQLExecute();
  auto* sql = qobject_cast<TforSQL*>(main.mdiArea()->currentSubWindow()->widget());
  ASSERT_NE(sql, nullptr);
  sql->ediSQL->SetText(QStringLiteral("select 1 from dual"));

  const struct {
    QWidget* window;
    TSynMemo* editor;
    const char* text;
  } cases[] = {{sql, sql->ediSQL, "select 1 from dual"},
               {package, package->ediSpec, "create package p is end;"}};
  for (const auto& c : cases) {
    dialogs.clear();
    dialogs.answerDlg(mrYes);  // and no file: the save dialog is cancelled
    // Closing goes through the MDI subwindow that wraps each window.
    EXPECT_FALSE(c.window->parentWidget()->close());
    // Both the question and the cancelled save dialog were shown.
    EXPECT_EQ(dialogs.shown().size(), 2u);  // the question and the file dialog
    flush();
    // Both windows remain, each with its text and still marked modified.
    EXPECT_EQ(main.mdiArea()->subWindowList().size(), 2);
    EXPECT_EQ(c.editor->Text(), QString::fromUtf8(c.text));
    EXPECT_TRUE(c.editor->Modified());
  }

  // The main window's close stops at the first such child.
  dialogs.clear();
  dialogs.answerDlg(mrYes);
  // The first child whose save is cancelled stops the main window's close, and the window stays
  // visible.
  EXPECT_FALSE(main.close());
  EXPECT_TRUE(main.isVisible());
  EXPECT_EQ(main.mdiArea()->subWindowList().size(), 2);
  // Reset so that neither editor is modified when main is destroyed.
  sql->ediSQL->SetModified(false);
  package->ediSpec->SetModified(false);
}

// A new SQL window takes most of the area, its result grid the larger pane;
// the panes keep their shares as the window grows, and a new window takes
// the split the user chose last.
TEST(SqlWindow, OpensLargeWithRoomForTheResultAndKeepsTheUsersSplit) {
  TforMDIMain main;
  main.resize(1200, 900);
  main.show();
  flush();
  main.ViewSQLExecute();
  QMdiSubWindow* sub = main.mdiArea()->currentSubWindow();
  auto* w = qobject_cast<TforSQL*>(sub->widget());
  flush();
  const QSize area = main.mdiArea()->viewport()->size();
  // A new window covers at least three quarters of the area in each direction.
  EXPECT_GE(sub->width(), area.width() * 3 / 4);
  EXPECT_GE(sub->height(), area.height() * 3 / 4);
  EXPECT_GT(w->paData->height(), w->paEdit->height());

  const double share = double(w->paData->height()) / (w->paData->height() + w->paEdit->height());
  sub->showMaximized();
  flush();
  // Maximizing keeps the data pane's share within two percent.
  EXPECT_NEAR(double(w->paData->height()) / (w->paData->height() + w->paEdit->height()), share, 0.02);

  // The user drags the splitter: the next window opens with that split.
  auto* splitter = w->findChild<QSplitter*>(QStringLiteral("spliMain"));
  ASSERT_NE(splitter, nullptr);
  const QList<int> sizes = splitter->sizes();
  // sizes[0] and sizes[2] are the edit and data panes, and sizes[1] is left as it was.
  const int panes = sizes[0] + sizes[2];
  // Gives the edit pane three quarters, so with 800 pixels the sizes are 600 and 200 and the data
  // share is 0.25.
  splitter->setSizes({panes * 3 / 4, sizes[1], panes - panes * 3 / 4});
  // setSizes does not emit splitterMoved itself, so the signal is emitted by hand for the window
  // to record the split.
  emit splitter->splitterMoved(panes * 3 / 4, 2);
  main.ViewSQLExecute();
  auto* next = qobject_cast<TforSQL*>(main.mdiArea()->currentSubWindow()->widget());
  ASSERT_NE(next, w);
  flush();
  // The new window opens with the recorded split, so its data share is near 0.25.
  EXPECT_NEAR(double(next->paData->height()) / (next->paData->height() + next->paEdit->height()), 0.25, 0.03);
  // Back to the default for the tests that follow.
  emit splitter->splitterMoved(0, 2);
  // With 420 for editing and 580 for data, the data pane is again the larger one.
  splitter->setSizes({420, sizes[1], 580});
  emit splitter->splitterMoved(420, 2);
}

TEST(SqlWindow, AFailedSaveKeepsTheWindowOpen) {
  test::ScriptedDialogs dialogs;
  TforMDIMain main;
  main.ViewSQLExecute();
  auto* sub = main.mdiArea()->subWindowList().value(0);
  auto* w = qobject_cast<TforSQL*>(sub->widget());
  w->ediSQL->SetText(QStringLiteral("select 1 from dual"));
  // The directory does not exist, so writing the file fails.
  w->ediSQL->FileName = QStringLiteral("/no/such/dir/x.sql");
  dialogs.answerDlg(mrYes);
  EXPECT_FALSE(sub->close());
  // The question is shown first, then the failed write's error.
  ASSERT_EQ(dialogs.shown().size(), 2u);
  EXPECT_EQ(dialogs.shown()[1].kind, test::ShownDialog::Kind::Error);
  // The editor stays modified, so the failed save kept the window and its changes.
  EXPECT_TRUE(w->ediSQL->Modified());
  EXPECT_EQ(main.mdiArea()->subWindowList().size(), 1);
  w->ediSQL->SetModified(false);
}

TEST(SqlWindow, MainWindowCloseStopsOnCancel) {
  test::ScriptedDialogs dialogs;
  TforMDIMain main;
  main.ViewSQLExecute();
  auto* w = qobject_cast<TforSQL*>(main.mdiArea()->subWindowList().value(0)->widget());
  w->ediSQL->SetText(QStringLiteral("select 1 from dual"));
  // Cancel on the child's question stops the main window from closing.
  dialogs.answerDlg(mrCancel);
  EXPECT_FALSE(main.close());
  EXPECT_EQ(main.mdiArea()->subWindowList().size(), 1);
  // No lets the child and then the main window close.
  dialogs.answerDlg(mrNo);
  EXPECT_TRUE(main.close());
}

}  // namespace
}  // namespace qm
