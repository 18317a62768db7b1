#include <gtest/gtest.h>

#include "SynTestPrint.h"

#include <QCheckBox>
#include <QKeySequenceEdit>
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
  EXPECT_FALSE(dlg.cbTabsToSpaces->isChecked());
  EXPECT_FALSE(dlg.cbLineNumbers->isChecked());

  dlg.edTabWidth->setValue(8);
  dlg.cbTabsToSpaces->setChecked(true);
  dlg.cbAutoIndent->setChecked(false);
  TSynEditorOptionsContainer out;
  dlg.GetTo(out);
  EXPECT_EQ(out.TabWidth, 8);
  EXPECT_EQ(out.Options, SynOpt::TabsToSpaces | SynOpt::TrimTrailingSpaces);
  EXPECT_EQ(out.Font.pixelSize(), c.Font.pixelSize());
  EXPECT_EQ(out.Keystrokes, c.Keystrokes);
}

TEST(SynOptionsDialog, AssigningAKeyTakesItFromItsOldCommand) {
  TSynEditorOptionsContainer c;
  TSynEditOptionsDialog dlg;
  dlg.SetFrom(c);
  const int upper = c.Keystrokes.FindCommand("SelectionUpperCase");
  const int ctrlU = QKeyCombination(Qt::ControlModifier, Qt::Key_U).toCombined();
  const int oldOwner = c.Keystrokes.FindShortCut(ctrlU);
  dlg.tblKeystrokes->setCurrentCell(upper, 0);
  dlg.edKey->setKeySequence(QKeySequence(ctrlU));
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
