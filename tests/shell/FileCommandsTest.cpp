#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTest>
#include <functional>

#include "dataviews/frmExportTableHTML.h"
#include "dataviews/frmExportTableSQL.h"
#include "editors/frmEditPLSQL.h"
#include "editors/frmSQL.h"
#include "explorer/frmDataAccess.h"
#include "platform/files/DataFolder.h"
#include "platform/syn/SynEdit.h"
#include "services/Companions.h"
#include "services/uniRegistry.h"
#include "shell/ExportCommands.h"
#include "shell/frmMDIMain.h"
#include "shell/frmOptions.h"
#include "support/FullDisk.h"
#include "support/ScriptedDialogs.h"
#include "support/TestFiles.h"

namespace qm {
namespace {

using test::ShownDialog;

QString homeFile(const QString& name) { return QDir::home().filePath(name); }

QString writeFile(const QString& name, const QByteArray& bytes, QFile::Permissions extra = {}) {
  const QString path = homeFile(name);
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write(bytes);
  f.close();
  if (extra) f.setPermissions(f.permissions() | extra);
  return path;
}

QByteArray readFile(const QString& path) {
  QFile f(path);
  f.open(QIODevice::ReadOnly);
  return f.readAll();
}

TforSQL* newSqlWindow(TforMDIMain& main) {
  main.ViewSQLExecute();
  return qobject_cast<TforSQL*>(main.mdiArea()->currentSubWindow()->widget());
}

// The close question: what is asked, what is written and whether the close
// may go on.
TEST(FileCommands, CheckSaveTable) {
  // A file that cannot be written, also for a test run as root.
  const QString unwritable = homeFile("no-such-folder/a.sql");
  const QString saved = homeFile("saved.sql");
  struct Case {
    const char* what;
    QString fileName;  // the editor's file; empty: never saved
    bool modified;
    std::vector<int> answers;
    QString fileAnswer;  // the Save As dialog's answer; empty: cancelled
    bool closes;
    QString question;  // empty: none asked
    bool error;
  } cases[] = {
      {"unmodified", {}, false, {}, {}, true, {}, false},
      {"Cancel", {}, true, {mrCancel}, {}, false, "Save changes to 'SQL - select 1 from dual'?", false},
      {"No", {}, true, {mrNo}, {}, true, "Save changes to 'SQL - select 1 from dual'?", false},
      {"Yes, then Save As cancelled",
       {},
       true,
       {mrYes},
       {},
       false,
       "Save changes to 'SQL - select 1 from dual'?",
       false},
      {"Yes, then a name",
       {},
       true,
       {mrYes},
       saved,
       true,
       "Save changes to 'SQL - select 1 from dual'?",
       false},
      {"Yes with a file that cannot be written",
       unwritable,
       true,
       {mrYes},
       {},
       false,
       "Save changes to '" + unwritable + "'?",
       true},
  };
  for (const Case& c : cases) {
    test::ScriptedDialogs dialogs;
    TforMDIMain main;
    TforSQL* w = newSqlWindow(main);
    w->ediSQL->SetText("select 1 from dual");
    w->ediSQL->FileName = c.fileName;
    w->ediSQL->SetModified(c.modified);
    for (int a : c.answers) dialogs.answerDlg(a);
    if (!c.fileAnswer.isEmpty()) dialogs.answerFile(c.fileAnswer);
    EXPECT_EQ(main.CheckSave(w, w->windowTitle(), w->ediSQL), c.closes) << c.what;
    EXPECT_EQ(dialogs.texts().value(0), c.question) << c.what;
    EXPECT_EQ(dialogs.texts().size() > 1, c.error)
        << c.what << ": " << dialogs.texts().join('|').toStdString();
    EXPECT_EQ(w->ediSQL->Text(), "select 1 from dual") << c.what;
    // A close that must stop leaves the text to be saved still marked.
    if (c.modified && !c.closes) {
      EXPECT_TRUE(w->ediSQL->Modified()) << c.what;
    }
    if (!c.fileAnswer.isEmpty()) {
      EXPECT_EQ(readFile(c.fileAnswer), "select 1 from dual") << c.what;
      EXPECT_EQ(main.MRUManager->Strings().value(0), c.fileAnswer) << c.what;
    }
    w->ediSQL->SetModified(false);
  }
  EXPECT_FALSE(QFileInfo::exists(unwritable));

  // The window itself stays open after Yes and a cancelled file dialog.
  test::ScriptedDialogs dialogs;
  TforMDIMain main;
  TforSQL* w = newSqlWindow(main);
  w->ediSQL->SetText("select 2 from dual");
  dialogs.answerDlg(mrYes);
  EXPECT_FALSE(main.mdiArea()->currentSubWindow()->close());
  EXPECT_EQ(main.mdiArea()->subWindowList().size(), 1);
  w->ediSQL->SetModified(false);
}

// The read-only output pane: its text goes to the chosen file and the recent
// files, and the pane keeps no file name.
TEST(FileCommands, SaveAsFromTheOutputPane) {
  test::ScriptedDialogs dialogs;
  TforMDIMain main;
  TSynMemo* pane = main.ediDBMSOutPut;
  EXPECT_EQ(main.EditorForm(pane), &main);
  pane->SetReadOnly(false);
  pane->SetText("line 1\nline 2");
  pane->SetReadOnly(true);
  const QString path = homeFile("output.txt");
  dialogs.answerFile(path);
  EXPECT_TRUE(main.SaveAsFileExecute(main.EditorForm(pane), pane));
  ASSERT_EQ(dialogs.saveDialogs().size(), 1u);
  EXPECT_TRUE(dialogs.saveDialogs()[0].filter.startsWith("SQL files (*.sql)"));
  EXPECT_EQ(readFile(path), "line 1\nline 2");
  EXPECT_EQ(main.MRUManager->Strings(), QStringList{path});
  EXPECT_TRUE(pane->FileName.isEmpty());
  EXPECT_FALSE(pane->Modified());

  TforSQL* w = newSqlWindow(main);
  EXPECT_EQ(main.EditorForm(w->ediSQL), w);
}

// Ten entries, newest first, across runs.
TEST(FileCommands, RecentFilesKeepTenAndLastBetweenRuns) {
  test::ScriptedDialogs dialogs;
  QStringList files;
  for (int i = 0; i < 11; ++i) files << writeFile(QStringLiteral("f%1.sql").arg(i), "select 1 from dual");
  {
    TforMDIMain main;
    for (const QString& f : files) main.OpenFileByName(f);
    QStringList expected;
    for (int i = 10; i >= 1; --i) expected << files[i];
    EXPECT_EQ(main.MRUManager->Strings(), expected) << "the eleventh pushes the first out";
    main.OpenFileByName(files[5]);
    expected.removeAll(files[5]);
    expected.prepend(files[5]);
    EXPECT_EQ(main.MRUManager->Strings(), expected) << "a listed file moves to the top";
  }
  const QString key = TMRUManager::RegistrySubKey();
  EXPECT_EQ(key, "\\Recent\\TforMDIMain.MRUManager");
  EXPECT_EQ(ReadRegString("Item_0", {}, key), files[5]);
  EXPECT_EQ(ReadRegString("Item_9", {}, key), files[1]);
  EXPECT_EQ(ReadRegString("User_9", {}, key), "0");
  TforMDIMain again;
  EXPECT_EQ(again.MRUManager->Strings().value(0), files[5]);
  EXPECT_EQ(again.MRUManager->Strings().value(9), files[1]);
  EXPECT_EQ(again.MRUManager->Strings().size(), 10);
  again.UpdateActions();
  EXPECT_TRUE(again.meitReOpen->isEnabled());
  EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('|').toStdString();
}

TEST(FileCommands, RecentFileThatIsGoneIsReported) {
  test::ScriptedDialogs dialogs;
  TforMDIMain main;
  main.MRUManagerClick(homeFile("gone.sql"));
  ASSERT_EQ(dialogs.shown().size(), 1u);
  EXPECT_EQ(dialogs.shown()[0].kind, ShownDialog::Kind::Error);
  EXPECT_TRUE(dialogs.texts()[0].startsWith("Cannot open file")) << dialogs.texts()[0].toStdString();
  EXPECT_TRUE(main.mdiArea()->subWindowList().isEmpty());
}

// A document of about `size` bytes: a SQL script, or a package (header,
// "/", body) in the package file's own form.
QByteArray documentText(qsizetype size, bool package) {
  QByteArray text = package ? "CREATE OR REPLACE PACKAGE p IS\r\n" : "select 1 from dual;\r\n";
  for (int i = 0; text.size() < size; ++i)
    text += "-- line " + QByteArray::number(i) + " of a long comment\r\n";
  if (package) text += "END;\r\n/\r\nCREATE OR REPLACE PACKAGE BODY p IS\r\nEND;\r\n";
  return text;
}

// Ctrl+S on a full disk, for a document that fits in any buffer and for one
// larger than all of them: the old file stays byte for byte, the user reads
// the system's reason, and the editor still holds its unsaved change. Once
// there is room the same save goes through.
TEST(FileCommands, SaveOnAFullDiskKeepsTheFileAndTheChange) {
  struct Case {
    const char* name;
    qsizetype size;
  };
  for (const Case& c : {Case{"small.sql", 3000}, Case{"large.sql", 300000}, Case{"small.pkg", 3000},
                        Case{"large.pkg", 300000}}) {
    SCOPED_TRACE(c.name);
    test::FullDisk disk;
    const QByteArray old = documentText(c.size, QByteArray(c.name).endsWith(".pkg"));
    const QString path = disk.place(QString::fromLatin1(c.name), old);
    test::ScriptedDialogs dialogs;
    TforMDIMain main;
    main.resize(800, 600);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    main.OpenFileByName(path);
    QWidget* form = main.mdiArea()->currentSubWindow()->widget();
    TSynMemo* editor = nullptr;
    if (auto* sql = qobject_cast<TforSQL*>(form)) editor = sql->ediSQL;
    if (auto* package = qobject_cast<TforEditPLSQL*>(form)) editor = package->ediSpec;
    ASSERT_TRUE(editor);
    editor->setFocus();
    dialogs.clear();
    QTest::keyClick(editor, Qt::Key_X);
    ASSERT_TRUE(editor->Modified());

    disk.fill();
    ASSERT_TRUE(disk.ok()) << disk.error().toStdString();
    main.UpdateActions();
    QTest::keyClick(editor, Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(dialogs.shown().size(), 1u) << dialogs.texts().join('|').toStdString();
    EXPECT_EQ(dialogs.shown()[0].kind, ShownDialog::Kind::Error);
    EXPECT_TRUE(dialogs.texts()[0].endsWith(disk.expectedError())) << dialogs.texts()[0].toStdString();
    EXPECT_TRUE(editor->Modified());
    test::flush();
    if (auto* sql = qobject_cast<TforSQL*>(form)) {
      EXPECT_NE(sql->PanelText(0), "Not modified");
    }
    disk.release();
    EXPECT_EQ(readFile(path), old);
    EXPECT_EQ(disk.entries(), QStringList{QString::fromLatin1(c.name)});

    dialogs.clear();
    main.UpdateActions();
    QTest::keyClick(editor, Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('|').toStdString();
    EXPECT_FALSE(editor->Modified());
    EXPECT_NE(readFile(path), old);
    EXPECT_TRUE(readFile(path).contains('x'));
    main.mdiArea()->closeAllSubWindows();
  }
}

// Save As onto a full disk makes no file and keeps the change.
TEST(FileCommands, SaveAsOnAFullDiskMakesNoFile) {
  test::FullDisk disk;
  disk.fill();
  ASSERT_TRUE(disk.ok()) << disk.error().toStdString();
  test::ScriptedDialogs dialogs;
  TforMDIMain main;
  TforSQL* w = newSqlWindow(main);
  w->ediSQL->SetText(QString::fromLatin1(documentText(3000, false)));
  dialogs.answerFile(disk.file(QStringLiteral("new.sql")));
  EXPECT_FALSE(main.SaveAsFileExecute(w, w->ediSQL));
  ASSERT_EQ(dialogs.texts().size(), 1) << dialogs.texts().join('|').toStdString();
  EXPECT_TRUE(dialogs.texts()[0].endsWith(disk.expectedError())) << dialogs.texts()[0].toStdString();
  EXPECT_TRUE(w->ediSQL->Modified());
  EXPECT_TRUE(main.MRUManager->Strings().isEmpty());
  disk.release();
  EXPECT_EQ(disk.entries(), QStringList());
  w->ediSQL->SetModified(false);
}

// A Save As that fails leaves the document with its own file: it took the
// new name before writing, so the window then warned at every activation
// that a file never made was "removed from disk", and Ctrl+S wrote to that
// name instead of the document's file.
TEST(FileCommands, FailedSaveAsKeepsTheDocumentsFile) {
  for (const char* name : {"kept.sql", "kept.pkg"}) {
    SCOPED_TRACE(name);
    const bool package = QByteArray(name).endsWith(".pkg");
    const QByteArray old = documentText(100, package);
    const QString path = writeFile(QString::fromLatin1(name), old);
    test::ScriptedDialogs dialogs;
    TforMDIMain main;
    main.OpenFileByName(path);
    QWidget* form = main.mdiArea()->currentSubWindow()->widget();
    auto* packageEditor = qobject_cast<TforEditPLSQL*>(form);
    TSynMemo* editor = packageEditor ? packageEditor->ediSpec : qobject_cast<TforSQL*>(form)->ediSQL;
    const QString caption = form->windowTitle();
    editor->SetCaretXY({1, 1});
    editor->SetSelText(QStringLiteral("x"));
    dialogs.clear();

    const QString nowhere = homeFile(QStringLiteral("no such folder/copy.") + QFileInfo(path).suffix());
    dialogs.answerFile(nowhere);
    EXPECT_FALSE(main.SaveAsFileExecute(form, editor));
    ASSERT_EQ(dialogs.texts().size(), 1) << dialogs.texts().join('|').toStdString();
    EXPECT_EQ(dialogs.shown().back().kind, ShownDialog::Kind::Error);
    EXPECT_EQ(editor->FileName, path);
    if (packageEditor) {
      EXPECT_EQ(packageEditor->ediBody->FileName, path);
    }
    EXPECT_TRUE(editor->Modified());
    EXPECT_TRUE(main.MRUManager->Strings().contains(path));
    EXPECT_FALSE(main.MRUManager->Strings().contains(nowhere));
    editor->SetSelText(QStringLiteral("y"));  // a caption follows the text's file
    EXPECT_EQ(form->windowTitle(), caption);

    // The window's file is still there: no warning on activation.
    dialogs.clear();
    static_cast<TEditorForm*>(form)->CheckFileChanged();
    EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('|').toStdString();
    // Ctrl+S writes the document's own file.
    EXPECT_TRUE(main.SaveFileExecute(form, editor));
    EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('|').toStdString();
    EXPECT_TRUE(readFile(path).startsWith(package ? "xyCREATE" : "xyselect")) << readFile(path).toStdString();
    EXPECT_FALSE(QFileInfo::exists(nowhere));
  }
}

class EditWithTest : public ::testing::Test {
protected:
  void SetUp() override {
    window = newSqlWindow(main);
    editor = window->ediSQL;
    editor->SetText("select 1\nfrom dual");
    editor->SetModified(false);
    editor->ClearUndo();
  }
  QString appendingScript() {
    return writeFile("append.sh", "#!/bin/sh\necho '-- checked' >> \"$1\"\n", QFile::ExeOwner);
  }

  test::ScriptedDialogs dialogs;
  TforMDIMain main;
  TforSQL* window = nullptr;
  TSynMemo* editor = nullptr;
};

TEST_F(EditWithTest, CancelledProgramDialogDoesNothing) {
  main.RunExternalEditor(editor);
  ASSERT_EQ(dialogs.shown().size(), 1u);
  EXPECT_EQ(dialogs.shown()[0].kind, ShownDialog::Kind::OpenFile);
  EXPECT_FALSE(QFileInfo::exists(TforMDIMain::ExternalEditorBuffer()));
  EXPECT_EQ(editor->Text(), "select 1\nfrom dual");
  EXPECT_FALSE(editor->Modified());
  EXPECT_TRUE(ReadRegString("ExternalEditor", {}).isEmpty());
}

TEST_F(EditWithTest, ProgramChosenOnceAndItsChangeComesBackAsOneUndo) {
  const QString script = appendingScript();
  dialogs.answerFile(script);
  main.RunExternalEditor(editor);
  EXPECT_EQ(ReadRegString("ExternalEditor", {}), script) << "asked once, then stored";
  EXPECT_EQ(editor->Text(), "select 1\nfrom dual\n-- checked");
  EXPECT_TRUE(editor->Modified());
  EXPECT_EQ(TforMDIMain::ExternalEditorBuffer(),
            qEnvironmentVariable("XDG_DATA_HOME") + "/Quillmoor/buffer.sql");
  editor->Undo();
  EXPECT_EQ(editor->Text(), "select 1\nfrom dual");
  EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('|').toStdString();

  // A program that changes nothing leaves the editor unmodified; a command
  // line with arguments runs as one.
  editor->SetModified(false);
  WriteRegString("ExternalEditor", "/bin/true");
  main.RunExternalEditor(editor);
  EXPECT_EQ(editor->Text(), "select 1\nfrom dual");
  EXPECT_FALSE(editor->Modified());
  WriteRegString("ExternalEditor", "/bin/sh " + script);
  main.RunExternalEditor(editor);
  EXPECT_EQ(editor->Text(), "select 1\nfrom dual\n-- checked");
  EXPECT_EQ(dialogs.shown().size(), 1u) << "no second program dialog";
}

TEST_F(EditWithTest, MissingProgramIsReported) {
  WriteRegString("ExternalEditor", "/no/such/editor");
  main.RunExternalEditor(editor);
  ASSERT_EQ(dialogs.shown().size(), 1u);
  EXPECT_EQ(dialogs.shown()[0].kind, ShownDialog::Kind::Error);
  EXPECT_TRUE(dialogs.texts()[0].startsWith("Cannot start the external editor \"/no/such/editor\": "))
      << dialogs.texts()[0].toStdString();
  EXPECT_EQ(editor->Text(), "select 1\nfrom dual");
  EXPECT_FALSE(editor->Modified());
}

// The document keeps its own line breaks and encoding.
TEST_F(EditWithTest, FileKeepsItsLineBreaks) {
  const QString path = writeFile("crlf.sql", "select 1\r\nfrom dual");
  main.OpenFileByName(path);
  auto* w = qobject_cast<TforSQL*>(main.mdiArea()->currentSubWindow()->widget());
  WriteRegString("ExternalEditor", appendingScript());
  main.RunExternalEditor(w->ediSQL);
  EXPECT_TRUE(main.SaveFileExecute(w, w->ediSQL));
  EXPECT_EQ(readFile(path), "select 1\r\nfrom dual\r\n-- checked");
}

TEST(FileCommands, HelpFilesAreLookedForBesideTheProgramAndInTheDataFolder) {
  EXPECT_TRUE(TforMDIMain::HelpFilePath("SqlCodes.chm").isEmpty());
  const QString dir = DataFolder();
  QDir().mkpath(dir);
  QFile f(QDir(dir).filePath("OraSql.chm"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  EXPECT_EQ(TforMDIMain::HelpFilePath("OraSql.chm"), f.fileName());
  TforMDIMain main;
  main.meitOracleSqlCodesClick();  // missing: nothing happens, nothing is said
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

// Every file and folder dialog starts in the home folder on a fresh start,
// and the next one where the last confirmed choice went, also after a
// restart; never in the program's own folder.
TEST(FileCommands, EveryFileDialogStartsInTheHomeFolderThenInTheLastFolderUsed) {
  test::ScriptedDialogs dialogs;
  const QString work = QDir::homePath() + "/work";
  QDir().mkpath(work);
  const struct {
    const char* what;
    const char* proposed;  // the file name the dialog proposes, if any
    std::function<void(TforMDIMain&)> run;
  } commands[] = {
      {"File › Open", "", [](TforMDIMain& m) { m.OpenFileExecute(); }},
      {"File › Save As", "",
       [](TforMDIMain& m) {
         TforSQL* w = newSqlWindow(m);
         m.SaveAsFileExecute(w, w->ediSQL);
       }},
      {"Tools › Editor to HTML", "", [](TforMDIMain& m) { EditorToHTML(newSqlWindow(m)->ediSQL, &m); }},
      {"Edit with: the program", "", [](TforMDIMain& m) { m.RunExternalEditor(newSqlWindow(m)->ediSQL); }},
      {"Options: External Editor", "", [](TforMDIMain& m) { TforOptions(&m).butExternalEditorClick(); }},
      {"Export Table Data: File", "Tables.SQL",
       [](TforMDIMain& m) { dataviews::TforExportTableSQL(m.orseMain).buDirClick(); }},
      {"Report Tables HTML: Directory", "",
       [](TforMDIMain& m) { dataviews::TforExportTableHTML(m.orseMain).buDirClick(); }},
      {"Data Access: Directory", "", [](TforMDIMain& m) { TforDataAccess(m.orseMain).buDirClick(); }},
  };
  for (const auto& c : commands) {
    SCOPED_TRACE(c.what);
    SetCurrentDirectory(QDir::homePath());
    WriteRegString(QStringLiteral("QMRCurrentDirectory"), QString(), kMRUKey);
    {
      TforMDIMain main;
      dialogs.clear();
      c.run(main);  // cancelled
      ASSERT_FALSE(dialogs.shown().empty());
      const QString proposed = QString::fromLatin1(c.proposed);
      EXPECT_EQ(dialogs.shown().back().folder, proposed.isEmpty() ? QDir::homePath() : homeFile(proposed));
      // A choice confirmed elsewhere moves the start there.
      dialogs.clear();
      SetCurrentDirectory(work);
      c.run(main);
      ASSERT_FALSE(dialogs.shown().empty());
      EXPECT_EQ(dialogs.shown().back().folder, proposed.isEmpty() ? work : work + "/" + proposed);
      for (QMdiSubWindow* sub : main.mdiArea()->subWindowList())
        if (auto* sql = qobject_cast<TforSQL*>(sub->widget())) sql->ediSQL->SetModified(false);
      main.show();
      ASSERT_TRUE(main.close());
    }
    // Kept between runs.
    SetCurrentDirectory(QDir::homePath());
    TforMDIMain next;
    EXPECT_EQ(CurrentDirectory(), work);
  }
  // A folder confirmed in a dialog becomes the current one.
  SetCurrentDirectory(QDir::homePath());
  dialogs.answerFile(work + "/chosen.sql");
  EXPECT_EQ(OpenFileDialog(nullptr, {}, {}, {}), work + "/chosen.sql");
  EXPECT_EQ(CurrentDirectory(), work);
}

}  // namespace
}  // namespace qm
