/*
 * Tests the keystroke table: the defaults an editor starts with, moving a key between commands,
 * its text form, and how editor settings pass through TSynEditorOptionsContainer. A table is
 * applied with AssignTo and read back with FromEditor, and shortcuts are Qt combined key codes.
 */
#include <gtest/gtest.h>

#include "SynTestPrint.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QSettings>

#include "platform/syn/SynEdit.h"
#include "platform/syn/SynEditKeyCmds.h"
#include "platform/syn/SynEditOptions.h"

namespace qm {
namespace {

const int kCtrlU = QKeyCombination(Qt::ControlModifier, Qt::Key_U).toCombined();
const int kCtrlShiftU = QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_U).toCombined();

// Splits a combined code into key and modifiers and sends the key press straight to the editor,
// which handles it before sendEvent returns.
void Press(TSynEdit& ed, int combined) {
  const auto key = static_cast<Qt::Key>(combined & ~Qt::KeyboardModifierMask);
  const auto mods = Qt::KeyboardModifiers(combined & Qt::KeyboardModifierMask);
  QKeyEvent ev(QEvent::KeyPress, key, mods);
  QCoreApplication::sendEvent(&ed, &ev);
}

TEST(SynKeyStrokes, DefaultsReadFromTheEditor) {
  const auto t = TSynEditKeyStrokes::Defaults();
  const int i = t.FindCommand("LineDown");
  ASSERT_GE(i, 0);
  EXPECT_EQ(t.Items()[i].ShortCut, int(Qt::Key_Down));
  EXPECT_EQ(t.FindShortCut(kCtrlShiftU), t.FindCommand("SelectionUpperCase"));
}

TEST(SynKeyStrokes, ChangedKeyRunsItsNewCommandOnly) {
  auto t = TSynEditKeyStrokes::Defaults();
  const int lower = t.FindShortCut(kCtrlU);
  ASSERT_GE(lower, 0);  // taken from its old command
  // SetShortCut moves Ctrl+U from its default owner, leaving that command with 0, and replaces
  // SelectionUpperCase's old key, so Ctrl+Shift+U then belongs to no command.
  ASSERT_TRUE(t.SetShortCut("SelectionUpperCase", kCtrlU));
  EXPECT_EQ(t.FindShortCut(kCtrlU), t.FindCommand("SelectionUpperCase"));
  EXPECT_EQ(t.Items()[lower].ShortCut, 0);
  EXPECT_EQ(t.FindShortCut(kCtrlShiftU), -1);

  TSynEdit ed;
  t.AssignTo(&ed);
  ed.SetText("select x");
  ed.SetSelection({1, 1}, {7, 1});
  // The old key no longer changes the selected "select"; only the new one upper-cases it.
  Press(ed, kCtrlShiftU);
  EXPECT_EQ(ed.Text(), "select x");
  Press(ed, kCtrlU);
  EXPECT_EQ(ed.Text(), "SELECT x");
  // Reading the table back from the editor gives the same table, so AssignTo keeps every key.
  EXPECT_EQ(TSynEditKeyStrokes::FromEditor(&ed), t);
}

TEST(SynKeyStrokes, RefusesUnknownCommandsAndKeys) {
  auto t = TSynEditKeyStrokes::Defaults();
  const auto before = t;
  EXPECT_FALSE(t.SetShortCut("NoSuchCommand", kCtrlU));
  EXPECT_FALSE(t.SetShortCut("LineDown", Qt::Key_Shift));  // a modifier alone
  EXPECT_EQ(t, before);
}

TEST(SynKeyStrokes, TextFormRoundTripAndErrors) {
  TSynEditKeyStrokes t;
  t.Items() = {{"LineDown", int(Qt::Key_Down), 0},
               {"Undo", QKeyCombination(Qt::ControlModifier, Qt::Key_Z).toCombined(),
                QKeyCombination(Qt::AltModifier, Qt::Key_Backspace).toCombined()}};
  const QString text = t.ToText();
  EXPECT_TRUE(
      text.startsWith(QString("\"<Command=LineDown,ShortCut=%1,ShortCut2=0>\",").arg(int(Qt::Key_Down))));

  TSynEditKeyStrokes back;
  ASSERT_TRUE(back.FromText(text));
  EXPECT_EQ(back, t);

  // Unknown commands are skipped and names match regardless of case, so "undo" is kept as "Undo".
  ASSERT_TRUE(
      back.FromText("\"<Command=Bogus,ShortCut=1,ShortCut2=0>\",\"<Command=undo,ShortCut=0,ShortCut2=0>\""));
  ASSERT_EQ(back.Items().size(), 1);
  EXPECT_EQ(back.Items()[0].Command, "Undo");

  // A key that is not a number, an unclosed item or a missing quote makes FromText fail.
  for (const char* bad : {"\"<Command=Undo,ShortCut=x,ShortCut2=0>\"", "\"<Command=Undo", "Command=Undo"})
    EXPECT_FALSE(back.FromText(bad)) << bad;
  EXPECT_EQ(back.Items().size(), 1);  // unchanged by a refused text
}

TEST(SynEditorOptions, TemplateSettingsReachAnotherEditor) {
  TSynEdit templ;
  templ.SetTabWidth(8);
  templ.SetWantTabs(false);
  templ.SetOptions(SynOpt::AutoIndent | SynOpt::TabsToSpaces);
  templ.SetRightEdge(100);
  templ.SetShowLineNumbers(false);
  templ.SetSelectedColor(Qt::white, QColor(0, 0, 0x80));
  templ.SetInsertMode(false);
  QFont f = templ.EditorFont();
  f.setPixelSize(17);
  templ.SetEditorFont(f);
  auto keys = TSynEditKeyStrokes::FromEditor(&templ);
  keys.SetShortCut("SelectionUpperCase", kCtrlU);
  keys.AssignTo(&templ);

  TSynEditorOptionsContainer c;
  // Assign reads the settings from the template editor, and AssignTo writes them into the other
  // editor without touching its text.
  c.Assign(templ);
  TSynEdit other;
  other.SetText("keep");
  c.AssignTo(other);
  EXPECT_EQ(other.TabWidth(), 8);
  EXPECT_FALSE(other.WantTabs());
  // TabsToSpaces in the options turns tab indentation off.
  EXPECT_FALSE(other.indentationsUseTabs());
  EXPECT_EQ(other.RightEdge(), 100);
  EXPECT_FALSE(other.ShowLineNumbers());
  EXPECT_FALSE(other.InsertMode());
  EXPECT_EQ(other.EditorFont().pixelSize(), 17);
  EXPECT_EQ(TSynEditKeyStrokes::FromEditor(&other), keys);
  EXPECT_EQ(other.Text(), "keep");
}

TEST(SynEditorOptions, AFreshContainerHoldsTheInitialSettings) {
  TSynEditorOptionsContainer c;
  EXPECT_EQ(c.TabWidth, 4);
  EXPECT_EQ(c.Keystrokes, TSynEditKeyStrokes::Defaults());
  EXPECT_TRUE(c.Options & SynOpt::TrimTrailingSpaces);
}

}  // namespace
}  // namespace qm
