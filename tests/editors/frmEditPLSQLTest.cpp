// The package editor: panes, method list, MultiSections, package files and
// compiling on the embedded server.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSignalSpy>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>
#include <QTreeWidget>
#include <functional>
#include <utility>

#include "dictionary/DictTemplates.h"
#include "dictionary/MainWindowAccess.h"
#include "editors/FrameMessageView.h"
#include "editors/frmEditPLSQL.h"
#include "platform/oda/OdaFixture.h"
#include "platform/syn/SynEdit.h"
#include "platform/syn/SynTestPrint.h"
#include "shell/frmMDIMain.h"
#include "support/ScriptedDialogs.h"
#include "support/TestFiles.h"

namespace qm {
namespace {

using test::readFile;
using test::writeFile;

using test::flush;

QStringList items(const QComboBox* combo) {
  QStringList out;
  for (int i = 0; i < combo->count(); ++i) out << combo->itemText(i);
  return out;
}

const char* kThreeMethods =
    "create or replace package pay is\n"
    "  procedure a;\n"
    "  procedure b;\n"
    "  function c return number;\n"
    "end pay;\n"
    "/\n"
    "create or replace package body pay is\n"  // body line 1
    "  g number := 0;\n"                       // 2
    "\n"                                       // 3
    "  procedure a is\n"                       // 4
    "  begin\n"                                // 5
    "    g := 1;\n"                            // 6
    "  end a;\n"                               // 7
    "  -- b sets two\n"                        // 8
    "  procedure b is\n"                       // 9
    "  begin\n"                                // 10
    "    g := 2;\n"                            // 11
    "  end b;\n"                               // 12
    "  function c return number is\n"          // 13
    "  begin\n"                                // 14
    "    return g;\n"                          // 15
    "  end c;\n"                               // 16
    "end pay;\n"                               // 17
    "/\n";                                     // 18

// File › New › Package: the template's specification shows, Ctrl+B and the
// "Body" tab show the body, and the method list names its procedure.
TEST(PackageEditor, NewPackageFromTheTemplate) {
  test::ScriptedDialogs dialogs;
  dict::SetUtilDirs({QStringLiteral(QM_SOURCE_DIR) + QStringLiteral("/util")});
  TforMDIMain main;
  main.show();
  dialogs.answerInput(QStringLiteral("pk_demo"));
  main.findChild<QAction*>(QStringLiteral("Package1"))->trigger();
  dict::SetUtilDirs({});
  QMdiSubWindow* sub = main.mdiArea()->currentSubWindow();
  ASSERT_NE(sub, nullptr) << dialogs.texts().join('|').toStdString();
  auto* w = qobject_cast<TforEditPLSQL*>(sub->widget());
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->windowTitle(), "SQL - Package pk_demo");
  EXPECT_EQ(w->PackageName, "pk_demo");
  EXPECT_EQ(w->Session, main.orseMain);
  EXPECT_EQ(w->ediSpec->LineText(0), "CREATE OR REPLACE PACKAGE pk_demo IS");
  EXPECT_EQ(w->ediSpec->LineText(w->ediSpec->LineCount() - 1), "END pk_demo;");
  EXPECT_EQ(w->ediBody->LineText(0), "CREATE OR REPLACE PACKAGE BODY pk_demo IS");
  EXPECT_EQ(items(w->coboMethods), QStringList({"(General)", "PROCEDURE Run"}));
  EXPECT_FALSE(w->ediSpec->Modified());
  EXPECT_FALSE(w->ediBody->Modified());
  EXPECT_EQ(w->pacoEditors->currentWidget(), w->paSpec);
  EXPECT_EQ(w->Tabs->currentIndex(), 0);
  EXPECT_TRUE(w->paMessageSpec->isHidden());

  w->ediSpec->setFocus();
  main.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
  QTest::keyClick(w->ediSpec, Qt::Key_B, Qt::ControlModifier);
  EXPECT_EQ(w->pacoEditors->currentWidget(), w->paBody);
  EXPECT_EQ(w->Tabs->currentIndex(), 1);
  w->Tabs->setCurrentIndex(0);
  EXPECT_EQ(w->pacoEditors->currentWidget(), w->paSpec);
  w->Tabs->setCurrentIndex(1);
  EXPECT_EQ(w->pacoEditors->currentWidget(), w->paBody);
  EXPECT_FALSE(w->ediBody->Text().contains(QStringLiteral("CREATE OR REPLACE PACKAGE pk_demo IS")));

  // The compile keys reach the package editor's actions, not the main
  // window's statement actions that carry the same keys.
  for (auto [key, action] : {std::pair{Qt::Key_F7, w->CompileSpecification},
                             std::pair{Qt::Key_F8, w->CompileBody}, std::pair{Qt::Key_F9, w->CompileAll}}) {
    QSignalSpy triggered(action, &QAction::triggered);
    QTest::keyClick(w->ediBody, key, Qt::ShiftModifier);
    EXPECT_EQ(triggered.count(), 1) << action->objectName().toStdString();
  }
}

// Without MultiSections a method chosen in the list puts the caret on its
// keyword; status panel 0 shows line and column.
TEST(PackageEditor, MethodListJumpsToEachMethod) {
  TforEditPLSQL w;
  w.LoadPackageSource(QString::fromUtf8(kThreeMethods));
  EXPECT_EQ(items(w.coboMethods), QStringList({"(General)", "procedure a", "procedure b", "function c"}));
  const struct {
    int index;
    RowCol caret;
  } cases[] = {{1, {3, 4}}, {3, {3, 13}}, {2, {3, 9}}, {0, {1, 1}}};
  for (const auto& c : cases) {
    w.coboMethods->setCurrentIndex(c.index);
    w.coboMethodsChange();
    EXPECT_EQ(w.ediBody->CaretXY(), c.caret) << c.index;
  }
  w.ShowPane(w.paBody);
  w.ediBody->SetCaretXY({5, 11});
  flush();
  EXPECT_EQ(w.PanelText(0), "  11:5");
}

// Moving about the package changes nothing: no pane is modified and none
// has a step to undo, whatever view is shown.
TEST(PackageEditor, ViewsAndMethodPicksLeaveNothingToUndoOrSave) {
  TforMDIMain main;
  main.show();
  auto* w = new TforEditPLSQL;
  w->LoadPackageSource(QString::fromUtf8(kThreeMethods));
  main.AddChild(w);
  flush();
  const std::pair<const char*, std::function<void()>> steps[] = {
      {"opened", [] {}},
      {"a method picked",
       [&] {
         w->coboMethods->setCurrentIndex(2);
         w->coboMethodsChange();
       }},
      {"the body shown", [&] { w->ShowPane(w->paBody); }},
      {"MultiSections on", [&] { w->MultiSections->trigger(); }},
      {"another section",
       [&] {
         w->coboMethods->setCurrentIndex(3);
         w->coboMethodsChange();
       }},
      {"Page Down into the next section",
       [&] {
         w->ediBody->SetCaretXY({1, w->ediBody->LineCount()});
         QTest::keyClick(w->ediBody, Qt::Key_PageDown);
       }},
      {"MultiSections off", [&] { w->MultiSections->trigger(); }},
      {"the specification shown", [&] { w->ChangeView->trigger(); }},
  };
  for (const auto& [name, step] : steps) {
    step();
    flush();
    main.UpdateActions();
    for (TSynMemo* pane : {w->ediSpec, w->ediBody}) {
      EXPECT_FALSE(pane->Modified()) << name << " " << pane->objectName().toStdString();
      EXPECT_FALSE(pane->CanUndo()) << name << " " << pane->objectName().toStdString();
      EXPECT_FALSE(pane->CanRedo()) << name << " " << pane->objectName().toStdString();
    }
    EXPECT_FALSE(main.Save->isEnabled()) << name;
  }
}

// MultiSections shows one method; Page Down and Down on a section's last
// line go on into the next method in the same column, Up and Page Up on
// the first line back; status panel 0 counts body lines.
TEST(PackageEditor, SectionsShowOneMethodAndKeysMoveBetweenThem) {
  TforEditPLSQL w;
  w.resize(700, 500);
  w.show();
  w.LoadPackageSource(QString::fromUtf8(kThreeMethods));
  w.ShowPane(w.paBody);
  w.ediBody->SetCaretXY({5, 11});  // in b
  w.MultiSectionsExecute();
  EXPECT_TRUE(w.SectionMode());
  EXPECT_TRUE(w.MultiSections->isChecked());
  EXPECT_EQ(w.coboMethods->currentIndex(), 2);
  EXPECT_EQ(w.ediBody->Lines(),
            QStringList({"  -- b sets two", "  procedure b is", "  begin", "    g := 2;", "  end b;"}));
  EXPECT_EQ(w.SectionOffset(), 7);
  EXPECT_EQ(w.ediBody->CaretXY(), (RowCol{5, 4}));
  flush();
  EXPECT_EQ(w.PanelText(0), "  11:5");

  w.ediBody->SetCaretXY({4, 5});
  QTest::keyClick(w.ediBody, Qt::Key_PageDown);
  EXPECT_EQ(w.coboMethods->currentIndex(), 3);
  EXPECT_EQ(w.ediBody->LineText(0), "  function c return number is");
  EXPECT_EQ(w.ediBody->CaretXY(), (RowCol{4, 1}));
  flush();
  EXPECT_EQ(w.PanelText(0), "  13:4");
  // The last section ends at the body's own "/" line.
  EXPECT_EQ(w.ediBody->LineText(w.ediBody->LineCount() - 1), "end pay;");
  // Past the last method there is nothing to go on to.
  w.ediBody->SetCaretXY({1, w.ediBody->LineCount()});
  QTest::keyClick(w.ediBody, Qt::Key_Down);
  EXPECT_EQ(w.coboMethods->currentIndex(), 3);

  w.ediBody->SetCaretXY({3, 1});
  QTest::keyClick(w.ediBody, Qt::Key_Up);
  EXPECT_EQ(w.coboMethods->currentIndex(), 2);
  EXPECT_EQ(w.ediBody->CaretXY(), (RowCol{3, 5}));
  w.ediBody->SetCaretXY({1, 1});
  QTest::keyClick(w.ediBody, Qt::Key_PageUp);
  EXPECT_EQ(w.coboMethods->currentIndex(), 1);
  w.ediBody->SetCaretXY({1, 1});
  QTest::keyClick(w.ediBody, Qt::Key_PageUp);
  EXPECT_EQ(w.coboMethods->currentIndex(), 0);
  EXPECT_EQ(w.ediBody->LineText(0), "create or replace package body pay is");
  // "(General)" has no section before it.
  w.ediBody->SetCaretXY({1, 1});
  QTest::keyClick(w.ediBody, Qt::Key_Up);
  EXPECT_EQ(w.coboMethods->currentIndex(), 0);

  // Off again: the whole body, the caret where it was.
  w.ediBody->SetCaretXY({1, 2});
  w.MultiSectionsExecute();
  EXPECT_FALSE(w.SectionMode());
  EXPECT_EQ(w.ediBody->LineCount(), 17);  // the body's closing "/" is not shown
  EXPECT_EQ(w.ediBody->CaretXY(), (RowCol{1, 2}));
  EXPECT_EQ(w.SectionOffset(), 0);
}

// An edit in a section is written back where the section came from when
// another method is chosen, even where another method reads the same.
TEST(PackageEditor, SectionEditsAreKeptAndOverloadsDoNotCrossTalk) {
  TforEditPLSQL w;
  w.LoadPackageSource(QStringLiteral(
      "create or replace package o is\n  procedure put(x number);\n  procedure put(x varchar2);\nend;\n/\n"
      "create or replace package body o is\n"
      "  procedure put(x number) is begin null; end;\n"
      "  procedure put(x number) is begin null; end;\n"
      "end;\n/\n"));
  w.MultiSectionsExecute();
  ASSERT_EQ(w.coboMethods->count(), 3);
  w.coboMethods->setCurrentIndex(2);
  w.coboMethodsChange();
  // The last method runs up to the "/" line.
  EXPECT_EQ(w.ediBody->Lines(), QStringList({"  procedure put(x number) is begin null; end;", "end;"}));
  w.ediBody->SetSelection({19, 1}, {25, 1});
  w.ediBody->SetSelText(QStringLiteral("varchar2"));
  EXPECT_TRUE(w.BodyChanged());
  w.coboMethods->setCurrentIndex(1);
  w.coboMethodsChange();
  EXPECT_EQ(w.ediBody->Lines(), QStringList{"  procedure put(x number) is begin null; end;"});
  EXPECT_EQ(w.FullBody(), QStringList({"create or replace package body o is",
                                       "  procedure put(x number) is begin null; end;",
                                       "  procedure put(x varchar2) is begin null; end;", "end;"}));
  EXPECT_TRUE(w.ediBody->Modified());
  // The first overload edited alone.
  w.ediBody->SetCaretXY({1, 1});
  w.ediBody->SetSelText(QStringLiteral("  -- first\n"));
  w.coboMethods->setCurrentIndex(0);
  w.coboMethodsChange();
  EXPECT_EQ(w.FullBody().mid(1, 3),
            QStringList({"  -- first", "  procedure put(x number) is begin null; end;",
                         "  procedure put(x varchar2) is begin null; end;"}));
  // The list follows the edit: "varchar2" is its own entry now.
  EXPECT_EQ(items(w.coboMethods), QStringList({"(General)", "procedure put", "procedure put"}));
}

// A method whose header follows other text on its line starts at its
// keyword, and a body without "/" line ends its last method: edits in both
// go back to where they came from.
TEST(PackageEditor, SectionsStartingInsideALineAndAtTheBodysEnd) {
  TforEditPLSQL w;
  w.LoadPackageSource(
      QStringLiteral("create or replace package q is\nend;\n/\n"
                     "create or replace package body q is\n"
                     "  procedure a is begin null; end; procedure b is\n"
                     "  begin null; end;\n"
                     "end;"));
  w.MultiSectionsExecute();
  ASSERT_EQ(items(w.coboMethods), QStringList({"(General)", "procedure a", "procedure b"}));
  w.coboMethods->setCurrentIndex(2);
  w.coboMethodsChange();
  EXPECT_EQ(w.ediBody->Lines(), QStringList({"procedure b is", "  begin null; end;", "end;"}));
  w.ediBody->SetSelection({9, 2}, {13, 2});
  w.ediBody->SetSelText(QStringLiteral("b_work"));
  w.coboMethods->setCurrentIndex(1);
  w.coboMethodsChange();
  EXPECT_EQ(w.ediBody->Lines(), QStringList{"  procedure a is begin null; end; "});
  w.ediBody->SetSelection({24, 1}, {28, 1});
  w.ediBody->SetSelText(QStringLiteral("a_work"));
  w.coboMethods->setCurrentIndex(0);
  w.coboMethodsChange();
  const QStringList body{"create or replace package body q is",
                         "  procedure a is begin a_work; end; procedure b is", "  begin b_work; end;",
                         "end;"};
  EXPECT_EQ(w.FullBody(), body);
  w.MultiSectionsExecute();
  EXPECT_EQ(w.ediBody->Lines(), body);
}

// Package files: the specification, a line "/", the body, each line ended
// by CR LF, in the file's own encoding; a file without separator keeps its
// text in the specification.
TEST(PackageEditor, PackageFilesRoundTrip) {
  test::ScriptedDialogs dialogs;
  const struct {
    const char* name;
    QByteArray in;
    QStringList spec;
    QStringList body;
    QByteArray out;
  } cases[] = {
      {"crlf.pkg", "spec\r\n/\r\nbody\r\n", {"spec"}, {"body"}, "spec\r\n/\r\nbody\r\n"},
      // The body's closing "/" shows no more than the specification's; it is saved back.
      {"lf.pkg",
       "spec 1\nspec 2\n/\nbody\n/\n",
       {"spec 1", "spec 2"},
       {"body"},
       "spec 1\r\nspec 2\r\n/\r\nbody\r\n/\r\n"},
      {"closed-crlf.pkg",
       "spec\r\n/\r\nbody 1\r\nbody 2\r\n/\r\n",
       {"spec"},
       {"body 1", "body 2"},
       "spec\r\n/\r\nbody 1\r\nbody 2\r\n/\r\n"},
      {"only-closer.pkg", "spec\n/\n/\n", {"spec"}, {}, "spec\r\n/\r\n/\r\n"},
      {"cp1252.pkg",
       "-- caf\xe9\n/\nb",
       {QString::fromUtf8("-- caf\u00e9")},
       {"b"},
       "-- caf\xe9\r\n/\r\nb\r\n"},
      {"none.pkg",
       "create package p is\nx := 4\n/ 2;\nend;",
       {"create package p is", "x := 4", "/ 2;", "end;"},
       {},
       "create package p is\r\nx := 4\r\n/ 2;\r\nend;\r\n/\r\n"},
  };
  for (const auto& c : cases) {
    const QString path = writeFile(QStringLiteral("pkgfiles/") + QLatin1String(c.name), c.in);
    TforEditPLSQL w;
    w.LoadPackageFromFile(nullptr, path);
    EXPECT_EQ(w.ediSpec->Lines(), c.spec) << c.name;
    EXPECT_EQ(w.ediBody->Lines(), c.body.isEmpty() ? QStringList{""} : c.body) << c.name;
    EXPECT_EQ(w.ediSpec->FileName, path);
    EXPECT_EQ(w.ediBody->FileName, path);
    EXPECT_EQ(w.FileAge, QFileInfo(path).lastModified().toMSecsSinceEpoch());
    w.ediSpec->SetModified(true);
    w.SavePackageToFile(path);
    EXPECT_EQ(readFile(path), c.out) << c.name;
    EXPECT_FALSE(w.ediSpec->Modified());
  }
  EXPECT_TRUE(dialogs.texts().isEmpty());

  // A missing file raises the file error and changes nothing.
  TforEditPLSQL w;
  w.LoadPackageSource(QStringLiteral("s\n/\nb\n"));
  EXPECT_THROW(w.LoadPackageFromFile(nullptr, QStringLiteral("/no/such/file.pkg")), std::runtime_error);
  EXPECT_EQ(w.ediSpec->Lines(), QStringList{"s"});
  EXPECT_TRUE(w.ediSpec->FileName.isEmpty());
  EXPECT_THROW(w.SavePackageToFile(QStringLiteral("/no/such/dir/x.pkg")), std::runtime_error);
  EXPECT_TRUE(w.ediSpec->FileName.isEmpty());
}

// A package text with a closing "/" after its body, as a script ends:
// the body pane ends as the specification pane does, with or without a last
// line break, LF or CR LF.
TEST(PackageEditor, TheBodysClosingSlashIsNotShown) {
  const struct {
    const char* text;
    QStringList body;
  } cases[] = {
      {"s\n/\nb\n/", {"b"}},                      // no last break
      {"s\n/\nb\n/\n", {"b"}},                    // a last break
      {"s\n/\nb1\nb2\n/\n\n  \n", {"b1", "b2"}},  // blank lines after it
      {"s\r\n/\r\nb\r\n/\r\n", {"b"}},            // CR LF
      {"s\n/\n/\n", {""}},                        // an empty body
      {"s\n/\nb\n/\nc\n", {"b", "/", "c"}},       // a "/" inside the body stays
  };
  for (const auto& c : cases) {
    TforEditPLSQL w;
    w.LoadPackageSource(QString::fromUtf8(c.text));
    EXPECT_EQ(w.ediSpec->Lines(), QStringList{"s"}) << c.text;
    EXPECT_EQ(w.ediBody->Lines(), c.body) << c.text;
  }
}

// The file check of the SQL window, on the package's file: Yes reloads the
// whole package.
TEST(PackageEditor, ChangedFileIsReloadedOnYes) {
  test::ScriptedDialogs dialogs;
  const QString path = writeFile(QStringLiteral("pkgfiles/reload.pkg"), "s1\n/\nb1\n");
  TforEditPLSQL w;
  w.LoadPackageFromFile(nullptr, path);
  writeFile(QStringLiteral("pkgfiles/reload.pkg"), "s2\n/\nb2\n");
  QFile f(path);
  f.open(QIODevice::ReadWrite);
  f.setFileTime(QFileInfo(path).lastModified().addSecs(5), QFileDevice::FileModificationTime);
  f.close();
  dialogs.answerDlg(mrYes);
  w.FormActivate();
  flush();
  EXPECT_EQ(dialogs.texts(), QStringList{"File '" + path + "' time/date changed.\nReload ?"});
  EXPECT_EQ(w.ediSpec->Lines(), QStringList{"s2"});
  EXPECT_EQ(w.ediBody->Lines(), QStringList{"b2"});
  EXPECT_EQ(w.FileAge, QFileInfo(path).lastModified().toMSecsSinceEpoch());
}

// File › Save As proposes the package name and writes a .pkg file, which
// the main window's open command and the command line open again in a
// package editor.
TEST(PackageEditor, SaveAsAndOpenThroughTheMainWindow) {
  test::ScriptedDialogs dialogs;
  TforMDIMain main;
  dict::MainServices()->OpenPackageEditor(main.orseMain, QStringLiteral("PAY"),
                                          QStringLiteral("SQL - Package PAY"),
                                          QString::fromUtf8(kThreeMethods));
  auto* w = qobject_cast<TforEditPLSQL*>(main.mdiArea()->currentSubWindow()->widget());
  ASSERT_NE(w, nullptr);
  // A change in the body: closing asks about the body pane's document.
  w->ediBody->SetCaretXY({1, 2});
  w->ediBody->SetSelText(QStringLiteral("  -- changed\n"));
  const QString base = qEnvironmentVariable("HOME") + QStringLiteral("/saved/PAY");
  QDir().mkpath(QFileInfo(base).path());
  dialogs.answerDlg(mrYes);
  dialogs.answerFile(base);
  EXPECT_TRUE(w->parentWidget()->close());
  ASSERT_EQ(dialogs.shown().size(), 2u);
  EXPECT_EQ(dialogs.shown()[0].text, "Save changes to 'SQL - Package PAY'?");
  EXPECT_EQ(dialogs.shown()[1].kind, test::ShownDialog::Kind::SaveFile);
  const QString path = base + QStringLiteral(".pkg");
  const QByteArray saved = readFile(path);
  EXPECT_TRUE(saved.startsWith("create or replace package pay is\r\n")) << saved.toStdString();
  EXPECT_TRUE(saved.contains("end pay;\r\n/\r\ncreate or replace package body pay is\r\n  -- changed\r\n"));
  EXPECT_TRUE(saved.endsWith("end pay;\r\n/\r\n"));

  flush();
  main.OpenFileByName(path);
  auto* again = qobject_cast<TforEditPLSQL*>(main.mdiArea()->currentSubWindow()->widget());
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->windowTitle(), "Package pay");
  EXPECT_EQ(again->PackageName, "pay");
  EXPECT_EQ(again->ediBody->LineText(1), "  -- changed");
  EXPECT_EQ(items(again->coboMethods).size(), 4);
}

// Save follows the package as a whole: a body edited and then hidden behind
// the unedited specification keeps Save enabled, and Save writes the body.
TEST(PackageEditor, SaveFollowsThePackageAsAWhole) {
  for (const bool sections : {false, true}) {
    SCOPED_TRACE(sections ? "MultiSections" : "whole body");
    test::ScriptedDialogs dialogs;
    const QString path = writeFile(QStringLiteral("pkgfiles/whole.pkg"), kThreeMethods);
    TforMDIMain main;
    main.resize(900, 700);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    main.OpenFileByName(path);
    auto* w = qobject_cast<TforEditPLSQL*>(main.mdiArea()->currentSubWindow()->widget());
    ASSERT_NE(w, nullptr);
    w->ShowPane(w->paBody);
    if (sections) w->MultiSections->trigger();
    w->coboMethods->setCurrentIndex(2);  // b
    w->coboMethodsChange();
    w->ediBody->setFocus();
    w->ediBody->SetCaretXY({12, sections ? 4 : 11});  // after "g := 2;"
    QTest::keyClick(w->ediBody, Qt::Key_Return);
    QTest::keyClicks(w->ediBody, QStringLiteral("g := 3;"));
    ASSERT_TRUE(w->ediBody->Modified());

    w->ChangeView->trigger();
    ASSERT_TRUE(w->ediSpec->hasFocus());
    ASSERT_FALSE(w->ediSpec->Modified());
    main.UpdateActions();
    EXPECT_TRUE(main.Save->isEnabled());
    EXPECT_TRUE(w->DocumentModified());

    QTest::keyClick(w->ediSpec, Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('|').toStdString();
    const QByteArray saved = readFile(path);
    // The new line is indented as the editor's settings say.
    EXPECT_TRUE(saved.contains("  procedure b is\r\n  begin\r\n    g := 2;\r\n") &&
                saved.contains("g := 3;\r\n  end b;\r\n"))
        << saved.toStdString();
    EXPECT_TRUE(saved.startsWith("create or replace package pay is\r\n")) << saved.toStdString();
    for (TSynMemo* pane : {w->ediSpec, w->ediBody}) EXPECT_FALSE(pane->Modified());
    EXPECT_FALSE(w->DocumentModified());
    main.UpdateActions();
    EXPECT_FALSE(main.Save->isEnabled());
  }
}

// ---- compiling on the embedded server

class PackageCompile : public odatest::OdaServerTest {
protected:
  void SetUp() override {
    OdaServerTest::SetUp();
    if (HasFatalFailure()) return;
    w = std::make_unique<TforEditPLSQL>();
    w->Session = &session_;
    w->resize(800, 600);
    w->show();
  }
  // The lines a list shows, and those the server holds for the package.
  QList<int> lines(TfraMessageView* frame) {
    QList<int> rows;
    for (int i = 0; i < frame->liviMessage->topLevelItemCount(); ++i)
      rows << frame->liviMessage->topLevelItem(i)->text(1).toInt();
    return rows;
  }
  QList<int> serverLines(const char* type) {
    oda::TOraQuery q;
    q.setSession(&session_);
    q.setSQL(
        QStringLiteral("select line from user_errors where name = 'PK_LOW' and type = '%1' order by sequence")
            .arg(QLatin1String(type)));
    q.Open();
    QList<int> rows;
    for (; !q.Eof(); q.Next()) rows << q.Fields(0)->AsInteger();
    return rows;
  }
  bool marked(TSynMemo* pane, int line) { return pane->LineMarksAt(line).contains(LineMark::ErrorLine); }

  test::ScriptedDialogs dialogs;
  std::unique_ptr<TforEditPLSQL> w;
};

// After a compile the caption names the package as its text does, whatever
// the creator called the window; a text without a package leaves it.
TEST_F(PackageCompile, CaptionNamesThePackageAfterACompile) {
  const struct {
    const char* caption;
    const char* given;  // the creator's name
    const char* text;
    const char* after;
  } cases[] = {
      {"SQL - Package PAY", "PAY", "create or replace package pay is\n  x number;\nend;\n/\n", "Package pay"},
      {"SQL - Package PAY", "PAY", "create or replace package pay2 is\n  x number;\nend;\n/\n",
       "Package pay2"},
      {"Edit Package PLSQL", "", "create or replace package pay is\n  x number;\nend;\n/\n", "Package pay"},
      {"Package pay", "pay", "create or replace package pay is\n  x number;\nend;\n/\n", "Package pay"},
      // No package header found: the caption stays as it was.
      {"SQL - Package PAY", "PAY", "select 1 from dual\n/\n", "SQL - Package PAY"},
  };
  for (const auto& c : cases) {
    w->LoadPackageSource(QString::fromUtf8(c.text));
    w->setWindowTitle(QString::fromUtf8(c.caption));
    w->SetPackageName(QString::fromUtf8(c.given));
    w->CompileSpecification->trigger();
    EXPECT_EQ(w->windowTitle(), QString::fromUtf8(c.after)) << c.text;
    dialogs.clear();
  }
}

// A package whose body has an error in each of its two procedures; its
// header one too when asked.
QString brokenPackage(bool specError) {
  return QStringLiteral("create or replace package pk_low is\n") +
         (specError ? QStringLiteral("  x no_such_type;\n") : QStringLiteral("  x number;\n")) +
         QStringLiteral(
             "  procedure a;\n"
             "  procedure b;\n"
             "end;\n"
             "/\n"
             "create or replace package body pk_low is\n"  // body line 1
             "  procedure a is\n"                          // 2
             "  begin\n"                                   // 3
             "    undefined_a := 1;\n"                     // 4
             "  end;\n"                                    // 5
             "  procedure b is\n"                          // 6
             "  begin\n"                                   // 7
             "    undefined_b := 2;\n"                     // 8
             "  end;\n"                                    // 9
             "end;\n"                                      // 10
             "/\n");
}

// Only the specification's errors after compiling it; once both parts were
// compiled, every compile lists both. A unit stored with errors shows no box.
TEST_F(PackageCompile, EachCompileListsThePartsCompiledSoFar) {
  w->LoadPackageSource(brokenPackage(true));
  w->CompileSpecification->trigger();
  EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('|').toStdString();
  EXPECT_EQ(w->PackageName, "pk_low");
  EXPECT_EQ(w->windowTitle(), "Package pk_low");
  EXPECT_FALSE(w->paMessageSpec->isHidden());
  EXPECT_EQ(lines(w->fraMessageSpec), serverLines("PACKAGE"));
  EXPECT_EQ(lines(w->fraMessageSpec).value(0), 2);
  EXPECT_TRUE(w->paMessageBody->isHidden());
  EXPECT_EQ(w->SpecErrorLine, 2);
  EXPECT_TRUE(marked(w->ediSpec, 2));
  EXPECT_EQ(w->ediSpec->CaretY(), 2);

  // The header mended, both compiled.
  w->ediSpec->SetSelection({1, 2}, {18, 2});
  w->ediSpec->SetSelText(QStringLiteral("  x number;"));
  w->CompileAll->trigger();
  EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('|').toStdString();
  EXPECT_TRUE(w->paMessageSpec->isHidden());
  EXPECT_EQ(w->SpecErrorLine, -1);
  ASSERT_FALSE(w->paMessageBody->isHidden());
  EXPECT_EQ(lines(w->fraMessageBody), serverLines("PACKAGE BODY"));
  EXPECT_EQ(lines(w->fraMessageBody).value(0), 4);
  EXPECT_TRUE(lines(w->fraMessageBody).contains(8));
  // The first error is chosen: caret and line mark on it.
  EXPECT_EQ(w->fraMessageBody->liviMessage->currentItem(), w->fraMessageBody->liviMessage->topLevelItem(0));
  EXPECT_EQ(w->BodyErrorLine, 4);
  EXPECT_EQ(w->ediBody->CaretY(), 4);
  EXPECT_TRUE(marked(w->ediBody, 4));
  // An edit ends the mark.
  w->ediBody->SetSelText(QStringLiteral(" "));
  EXPECT_EQ(w->BodyErrorLine, -1);
  EXPECT_FALSE(marked(w->ediBody, 4));

  // From now on compiling the header lists the body's errors too.
  w->fraMessageBody->liviMessage->clear();
  w->CompileSpecification->trigger();
  EXPECT_EQ(lines(w->fraMessageBody), serverLines("PACKAGE BODY"));
  EXPECT_FALSE(lines(w->fraMessageBody).isEmpty());

  // A lower-case name: the debug statement names it as typed, and the
  // server takes it.
  w->ediBody->SetText(
      QStringLiteral("create or replace package body pk_low is\n  procedure a is begin null; end;\n"
                     "  procedure b is begin null; end;\nend;\n/\n"));
  w->CompileBody->trigger();
  EXPECT_TRUE(w->paMessageBody->isHidden());
  EXPECT_EQ(w->DebugStatement(), "ALTER PACKAGE pk_low COMPILE DEBUG BODY");
  EXPECT_TRUE(w->DebugInformation->isEnabled());
  w->DebugInformation->trigger();
  EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('|').toStdString();
}

// Debug information for a body that does not compile: its errors are
// listed under the body, as Compile Body lists them, instead of a box with
// only "success with compilation error".
TEST_F(PackageCompile, DebugInformationOnABodyWithErrorsListsThem) {
  w->LoadPackageSource(QStringLiteral(
      "create or replace package pk_low is\n  procedure a;\nend;\n/\n"
      "create or replace package body pk_low is\n  procedure a is\n  begin\n    no_such_call;\n  end;\nend;\n/\n"));
  w->CompileAll->trigger();
  if (w->pacoEditors->currentWidget() != w->paSpec) w->ChangeViewExecute();  // the header shows
  ASSERT_EQ(w->pacoEditors->currentWidget(), w->paSpec);
  dialogs.clear();
  w->fraMessageBody->liviMessage->clear();
  w->BodyCompiled = false;
  w->DebugInformation->trigger();
  EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('|').toStdString();
  EXPECT_EQ(lines(w->fraMessageBody), serverLines("PACKAGE BODY"));
  EXPECT_FALSE(lines(w->fraMessageBody).isEmpty());
  EXPECT_FALSE(w->paMessageBody->isHidden());
  EXPECT_EQ(w->pacoEditors->currentWidget(), w->paBody);
}

// In MultiSections the first error line is marked maroon as soon as the
// compile is done, with no row clicked, and stays so through the events
// that follow.
TEST_F(PackageCompile, TheFirstErrorLineIsMarkedInSections) {
  w->LoadPackageSource(brokenPackage(false));
  w->ShowPane(w->paBody);
  w->MultiSectionsExecute();
  w->CompileAll->trigger();
  flush();
  ASSERT_EQ(w->ediBody->CaretY() + w->SectionOffset(), 4);
  EXPECT_EQ(w->BodyErrorLine, w->ediBody->CaretY());
  EXPECT_TRUE(marked(w->ediBody, w->BodyErrorLine));
  // A move away ends the mark.
  w->ediBody->SetCaretXY({1, 1});
  flush();
  EXPECT_EQ(w->BodyErrorLine, -1);
}

// The error list opens below the pane: the error line the caret went to
// is scrolled into the part of the pane left above the list.
TEST_F(PackageCompile, TheErrorLineIsNotHiddenBehindTheErrorList) {
  QStringList body{"create or replace package body pk_low is"};
  for (int i = 0; i < 40; ++i) body << QStringLiteral("  procedure p%1 is begin null; end;").arg(i);
  body << "  procedure a is"
       << "  begin"
       << "    undefined_a := 1;"
       << "  end;"
       << "  procedure b is begin null; end;"
       << "end;";
  const int errorLine = 44;
  ASSERT_EQ(body[errorLine - 1], "    undefined_a := 1;");
  w->resize(700, 500);
  w->LoadPackageSource(
      QStringLiteral("create or replace package pk_low is\n  procedure a;\n  procedure b;\nend;\n/\n") +
      body.join(u'\n'));
  for (const bool fromHeader : {false, true}) {
    SCOPED_TRACE(fromHeader ? "compiled from the header" : "compiled from the body");
    w->fraMessageBody->liviMessage->clear();
    w->paMessageBody->hide();
    w->ShowPane(fromHeader ? w->paSpec : w->paBody);
    w->ediBody->SetCaretXY({1, 1});
    w->ediBody->SendScintilla(QsciScintillaBase::SCI_SETFIRSTVISIBLELINE, 0L);
    flush();
    w->CompileAll->trigger();
    w->ShowPane(w->paBody);
    flush();
    ASSERT_FALSE(w->paMessageBody->isHidden());
    ASSERT_EQ(w->ediBody->CaretY(), errorLine);
    const long first = w->ediBody->SendScintilla(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE);
    const long shown = w->ediBody->SendScintilla(QsciScintillaBase::SCI_LINESONSCREEN);
    EXPECT_GE(errorLine - 1, first);
    EXPECT_LT(errorLine - 1, first + shown) << "lines " << first + 1 << " to " << first + shown << " shown";
    EXPECT_TRUE(marked(w->ediBody, errorLine));
  }
}

// A statement the server rejects shows its error; so does a debug
// statement for a package that is not there.
TEST_F(PackageCompile, ServerErrorsShowTheirBox) {
  w->LoadPackageSource(QStringLiteral("create or replace packag nope is end;\n/\nbody\n"));
  w->CompileSpecification->trigger();
  ASSERT_EQ(dialogs.shown().size(), 1u);
  EXPECT_EQ(dialogs.shown()[0].type, MsgDlgType::Error);
  EXPECT_TRUE(dialogs.texts()[0].startsWith("ORA-")) << dialogs.texts()[0].toStdString();
  dialogs.clear();
  w->SetPackageName(QStringLiteral("NO_SUCH_PKG"));
  w->DebugInformation->trigger();
  ASSERT_EQ(dialogs.texts().size(), 1);
  EXPECT_TRUE(
      dialogs.texts()[0].startsWith("Error generating debug information.\nVerify package status\nORA-04043"))
      << dialogs.texts()[0].toStdString();
  // Without a name there is nothing to recompile.
  w->SetPackageName(QString());
  EXPECT_FALSE(w->DebugInformation->isEnabled());
}

// A header naming its owner compiles into that schema and lists its errors;
// comment lines above the header shift the error lines onto the pane's.
TEST_F(PackageCompile, OwnerQualifiedHeaderAndLeadingComments) {
  w->LoadPackageSource(QStringLiteral(
      "-- quotas per user\n\ncreate or replace package demo.quota is\n  q no_such_type;\nend;\n/\n"
      "create or replace package body demo.quota is\nend;\n/\n"));
  w->CompileSpecification->trigger();
  EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('|').toStdString();
  EXPECT_EQ(w->PackageName, "quota");
  EXPECT_EQ(lines(w->fraMessageSpec), QList<int>{4});
  EXPECT_EQ(w->SpecErrorLine, 4);
  EXPECT_EQ(w->ediSpec->CaretY(), 4);
  EXPECT_EQ(w->DebugStatement(), "ALTER PACKAGE demo.quota COMPILE DEBUG BODY");
}

// A comment above the header that names the package, and the word
// "package" in comments below it, leave the name and the lines right.
TEST_F(PackageCompile, PackageInCommentsAroundTheHeader) {
  w->LoadPackageSource(
      QStringLiteral("-- package pk_low pays the staff\n"
                     "create or replace package pk_low is\n"
                     "  -- this package keeps one total\n"
                     "  x no_such_type;\n"
                     "end;\n/\n"));
  w->CompileSpecification->trigger();
  EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('|').toStdString();
  EXPECT_EQ(w->PackageName, "pk_low");
  EXPECT_EQ(lines(w->fraMessageSpec), QList<int>{4});
  EXPECT_EQ(w->SpecErrorLine, 4);
  EXPECT_EQ(w->ediSpec->LineText(w->ediSpec->CaretY() - 1), "  x no_such_type;");
}

// Another user's package: its errors come from ALL_ERRORS under its owner.
TEST_F(PackageCompile, AnotherOwnersErrorsAreListed) {
  w->LoadPackageSource(
      QStringLiteral("create or replace package demo.quota is\n  q no_such_type;\nend;\n/\n"));
  w->CompileSpecification->trigger();
  ASSERT_EQ(lines(w->fraMessageSpec), QList<int>{2});
  oda::TOraSession system;
  system.setConnectString(QStringLiteral("system/manager@") + path_);
  ASSERT_NO_THROW(system.Connect());
  TforEditPLSQL other;
  other.Session = &system;
  other.LoadPackageSource(
      QStringLiteral("create or replace package demo.quota is\n  q no_such_type;\nend;\n/\n"));
  other.SetPackageName(QStringLiteral("quota"));
  other.SpecCompiled = true;
  other.ShowCompileErrors();
  EXPECT_EQ(lines(other.fraMessageSpec), QList<int>{2});
  EXPECT_EQ(other.SpecErrorLine, 2);
}

// In MultiSections a body error in another method's section loads that
// section and puts the caret on the error.
TEST_F(PackageCompile, BodyErrorInSectionModeLoadsItsSection) {
  w->LoadPackageSource(brokenPackage(false));
  w->ShowPane(w->paBody);
  w->MultiSectionsExecute();
  w->CompileAll->trigger();
  ASSERT_EQ(lines(w->fraMessageBody).value(0), 4);
  // The first error was chosen when the list was filled: method a's section.
  EXPECT_EQ(w->coboMethods->currentIndex(), 1);
  EXPECT_EQ(w->ediBody->CaretY() + w->SectionOffset(), 4);

  QTreeWidget* list = w->fraMessageBody->liviMessage;
  QTreeWidgetItem* second = nullptr;
  for (int i = 0; i < list->topLevelItemCount() && !second; ++i)
    if (list->topLevelItem(i)->text(1) == QLatin1String("8")) second = list->topLevelItem(i);
  ASSERT_NE(second, nullptr);
  const QRect rect = list->visualItemRect(second);
  ASSERT_TRUE(list->viewport()->rect().contains(rect.center()))
      << list->viewport()->width() << "x" << list->viewport()->height();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
  EXPECT_EQ(w->coboMethods->currentIndex(), 2);
  EXPECT_EQ(w->ediBody->LineText(0), "  procedure b is");
  EXPECT_EQ(w->ediBody->CaretY() + w->SectionOffset(), 8);
  EXPECT_EQ(w->ediBody->LineText(w->ediBody->CaretY() - 1), "    undefined_b := 2;");
  EXPECT_EQ(w->BodyErrorLine, w->ediBody->CaretY());
  EXPECT_TRUE(marked(w->ediBody, w->BodyErrorLine));
  flush();
  EXPECT_EQ(w->PanelText(0), QStringLiteral("  8:%1").arg(w->ediBody->CaretX()));
}

}  // namespace
}  // namespace qm
