/*
 * Drives the editor options dialog through its public widgets: SetFrom fills the widgets from a
 * settings container, the test edits them directly, and GetTo writes them into a fresh container.
 * Keystroke edits go through AssignKeys against the table's current row and stay inside the dialog
 * until GetTo, so the container given to SetFrom is left as it was.
 */
#include <gtest/gtest.h>

#include "SynTestPrint.h"

#include <QCheckBox>
#include <QFontComboBox>
#include <QFontInfo>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QSpinBox>
#include <QTableWidget>

#include "platform/syn/SynEditOptionsDialog.h"

namespace qm {
namespace {

TEST(SynOptionsDialog, ShowsAndReturnsTheContainersSettings) {
  TSynEditorOptionsContainer c;
  c.TabWidth = 3;
  c.Options = SynOpt::AutoIndent | SynOpt::TrimTrailingSpaces;
  c.ShowLineNumbers = false;
  TSynEditOptionsDialog dlg;
  dlg.SetFrom(c);
  EXPECT_EQ(dlg.edTabWidth->value(), 3);
  EXPECT_TRUE(dlg.cbTrimTrailingSpaces->isChecked());
  // TabsToSpaces was left out of the Options flags given to SetFrom, so its box starts unchecked.
  EXPECT_FALSE(dlg.cbTabsToSpaces->isChecked());
  EXPECT_FALSE(dlg.cbLineNumbers->isChecked());

  dlg.edTabWidth->setValue(8);
  dlg.cbTabsToSpaces->setChecked(true);
  dlg.cbAutoIndent->setChecked(false);
  TSynEditorOptionsContainer out;
  dlg.GetTo(out);
  EXPECT_EQ(out.TabWidth, 8);
  // AutoIndent was unchecked and TabsToSpaces checked, so of the original flags only
  // TrimTrailingSpaces survives.
  EXPECT_EQ(out.Options, SynOpt::TabsToSpaces | SynOpt::TrimTrailingSpaces);
  // Font and keystrokes were not touched in the dialog, so GetTo hands back what SetFrom received.
  EXPECT_EQ(out.Font.pixelSize(), c.Font.pixelSize());
  EXPECT_EQ(out.Keystrokes, c.Keystrokes);
}

// The font row's label is a label with its key ("&Font:" shows as "Font:"),
// and the font stored is the one the dialog and the editor show.
TEST(SynOptionsDialog, FontLabelAndTheFontShownAreTheFontStored) {
  TSynEditOptionsDialog dlg;
  QLabel* label = nullptr;
  for (QLabel* l : dlg.findChildren<QLabel*>())
    if (l->text() == QLatin1String("&Font:")) label = l;
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->buddy(), dlg.cbFont);

  const QFont initial = DefaultEditorFont();
  EXPECT_EQ(initial.family(), QFontInfo(initial).family()) << "an alias such as \"monospace\" is no font";
  TSynEditorOptionsContainer c;
  dlg.SetFrom(c);
  TSynEditorOptionsContainer out;
  dlg.GetTo(out);
  EXPECT_EQ(out.Font.family(), dlg.cbFont->currentFont().family());
  EXPECT_EQ(out.Font.family(), QFontInfo(out.Font).family());
}

TEST(SynOptionsDialog, AssigningAKeyTakesItFromItsOldCommand) {
  TSynEditorOptionsContainer c;
  TSynEditOptionsDialog dlg;
  dlg.SetFrom(c);
  const int upper = c.Keystrokes.FindCommand("SelectionUpperCase");
  const int ctrlU = QKeyCombination(Qt::ControlModifier, Qt::Key_U).toCombined();
  const int oldOwner = c.Keystrokes.FindShortCut(ctrlU);
  // The table's rows follow the keystroke list's order, so the index from FindCommand is also the
  // command's row.
  dlg.tblKeystrokes->setCurrentCell(upper, 0);
  dlg.edKey->setKeySequence(QKeySequence(ctrlU));
  // Clearing the second key editor makes Ctrl+U the only key given to the command.
  dlg.edKey2->clear();
  dlg.AssignKeys();
  EXPECT_EQ(dlg.tblKeystrokes->item(upper, 1)->text(),
            QKeySequence(ctrlU).toString(QKeySequence::NativeText));
  EXPECT_EQ(dlg.tblKeystrokes->item(oldOwner, 1)->text(), "");

  TSynEditorOptionsContainer out;
  dlg.GetTo(out);
  EXPECT_EQ(out.Keystrokes.FindShortCut(ctrlU), upper);
  EXPECT_EQ(c.Keystrokes.FindShortCut(ctrlU), oldOwner);  // the caller's container waits for OK
}

}  // namespace
}  // namespace qm
