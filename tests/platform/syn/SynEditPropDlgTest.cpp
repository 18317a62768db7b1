/*
 * Tests the highlighter properties form, which takes a highlighter through SetHighlighter and
 * edits its own copy of the attributes. Picking an element in lbAttributes loads its colours into
 * the colour cells, the default-colour boxes and the style boxes. Clicks on cells or boxes write
 * into the copy returned by Highlighter(), which also styles the sample editor, and the caller
 * applies them by assigning that copy.
 */
#include <gtest/gtest.h>

#include "SynTestPrint.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>

#include "platform/syn/SynEdit.h"
#include "platform/syn/SynEditPropDlg.h"

namespace qm {
namespace {

class SynParamsForm : public testing::Test {
protected:
  // Each test starts with the form loaded from the fixture's own highlighter, so a test may change
  // shared and load it again.
  void SetUp() override { form.SetHighlighter(shared); }
  void Select(const QString& name) {
    // Picks an element by its exact item text; the name must be in the list.
    form.lbAttributes->setCurrentItem(form.lbAttributes->findItems(name, Qt::MatchExactly).front());
  }
  QStringList Captions() const {
    QStringList out;
    for (auto* c : form.Cells) out << c->Caption();
    return out;
  }
  // Lists only the marked cells, each as tag and caption joined by a colon, so a table with no
  // marks gives an empty string.
  QString CaptionsWithMarks() const {
    QStringList out;
    for (auto* c : form.Cells)
      if (!c->Caption().isEmpty()) out << QString("%1:%2").arg(c->Tag()).arg(c->Caption());
    return out.join(' ');
  }
  TSynSQLSyn shared;
  TSynEditParamsForm form;
};

TEST_F(SynParamsForm, ListsAttributesAndShowsTheFirst) {
  EXPECT_EQ(form.windowTitle(), "Editor Properties");
  ASSERT_EQ(form.lbAttributes->count(), shared.AttrCount());
  EXPECT_EQ(form.lbAttributes->currentItem()->text(), "Comment");
  EXPECT_EQ(CaptionsWithMarks(), "6:FC");  // teal foreground, default background
  EXPECT_FALSE(form.cbDefForeground->isChecked());
  EXPECT_TRUE(form.cbDefBackground->isChecked());
  EXPECT_EQ(TSynEditParamsForm::SampleText().front(), "Declare x Number; --Float");
  EXPECT_EQ(TSynEditParamsForm::SampleText().back(), "END;");
}

// A label with a mnemonic shows its ampersand as it stands unless it has a
// buddy: every such label of the dialog has one.
TEST_F(SynParamsForm, EveryMnemonicLabelHasABuddy) {
  int labels = 0;
  for (QLabel* label : form.findChildren<QLabel*>()) {
    if (!label->text().contains('&')) continue;
    ++labels;
    EXPECT_NE(label->buddy(), nullptr) << label->text().toStdString();
  }
  EXPECT_GE(labels, 2);  // "&Element:" and "&Color:"
}

TEST_F(SynParamsForm, ColourOutsideTheTableShowsNoMark) {
  auto a = shared.Attribute(SqlTokenKind::Key);
  // A colour that matches none of the cells leaves every caption empty, yet the element still has
  // its own foreground, so the default box stays unchecked.
  a.Foreground = QColor(1, 2, 3);
  shared.SetAttribute(SqlTokenKind::Key, a);
  form.SetHighlighter(shared);
  Select("Key");
  EXPECT_EQ(CaptionsWithMarks(), "");
  EXPECT_FALSE(form.cbDefForeground->isChecked());
}

TEST_F(SynParamsForm, RightThenLeftClicksMoveTheMarks) {
  // Trace: a left click moves the first mark from cell 6 to 9; a right click on 9 changes that
  // cell's caption; a left click on 2 then gives 2 the first mark and leaves 9 with the other one.
  // The middle button changes nothing.
  form.CellMouseDown(Qt::LeftButton, 9);
  EXPECT_EQ(CaptionsWithMarks(), "9:FC");
  form.CellMouseDown(Qt::RightButton, 9);
  EXPECT_EQ(CaptionsWithMarks(), "9:FB");
  form.CellMouseDown(Qt::LeftButton, 2);
  EXPECT_EQ(CaptionsWithMarks(), "2:FC 9:BC");
  form.CellMouseDown(Qt::MiddleButton, 5);
  EXPECT_EQ(CaptionsWithMarks(), "2:FC 9:BC");
  // The form's copy now holds cell 2's colour as foreground and cell 9's as background.
  const auto& a = form.Highlighter()->Attribute(SqlTokenKind::Comment);
  EXPECT_EQ(a.Foreground, QColor(0, 0x80, 0));
  EXPECT_EQ(a.Background, QColor(0xFF, 0, 0));
  // The dialog edits a copy: the shared highlighter is untouched until the caller assigns.
  EXPECT_EQ(shared.Attribute(SqlTokenKind::Comment).Foreground, QColor(0, 0x80, 0x80));
  shared.Assign(*form.Highlighter());
  EXPECT_EQ(shared.Attribute(SqlTokenKind::Comment).Background, QColor(0xFF, 0, 0));
}

TEST_F(SynParamsForm, DefaultBoxes) {
  Select("Space");                // no colours at all
  form.cbDefForeground->click();  // unchecking while default: no lasting effect
  EXPECT_TRUE(form.cbDefForeground->isChecked());
  Select("String");
  // String has its own foreground, so checking the default box clears it, and with no colour left
  // no cell is marked.
  form.cbDefForeground->click();
  EXPECT_FALSE(form.Highlighter()->Attribute(SqlTokenKind::String).Foreground.isValid());
  EXPECT_EQ(CaptionsWithMarks(), "");
}

TEST_F(SynParamsForm, StyleBoxesSetTheStyle) {
  Select("Number");
  form.cbItalic->click();
  form.cbStrikeOut->click();
  EXPECT_EQ(form.Highlighter()->Attribute(SqlTokenKind::Number).Style,
            FontStyle::Italic | FontStyle::StrikeOut);
  Select("Symbol");
  // Choosing another element reloads the boxes from that element's style, which for Symbol is Bold
  // alone.
  EXPECT_TRUE(form.cbBold->isChecked());
  EXPECT_FALSE(form.cbItalic->isChecked());
}

// Scintilla's fonts cannot strike out: an indicator over the tokens does.
TEST_F(SynParamsForm, StrikeOutIsDrawnOverTheElementsTokensOnly) {
  form.show();
  // Line and 0-based column in the sample.
  auto struckAt = [&](int line, int column) {
    QCoreApplication::processEvents();
    const long pos =
        form.SynEditor->SendScintilla(QsciScintillaBase::SCI_FINDCOLUMN, long(line), long(column));
    return form.SynEditor->SendScintilla(QsciScintillaBase::SCI_INDICATORVALUEAT,
                                         long(TSynSQLLexer::kStrikeIndicator), pos) != 0;
  };
  const int twenty = static_cast<int>(TSynEditParamsForm::SampleText()[1].indexOf("20"));
  ASSERT_GT(twenty, 0);
  EXPECT_FALSE(struckAt(1, twenty));
  Select("Number");
  form.cbStrikeOut->click();
  EXPECT_TRUE(struckAt(1, twenty));
  EXPECT_FALSE(struckAt(0, 0));
  form.cbStrikeOut->click();
  EXPECT_FALSE(struckAt(1, twenty));
}

TEST_F(SynParamsForm, CaretOnASampleTokenSelectsItsElement) {
  // The editor reports caret moves when it repaints.
  form.show();
  auto caretTo = [&](RowCol rc) {
    form.SynEditor->SetCaretXY(rc);
    // The forced repaint makes the editor report the caret move now rather than on a later paint.
    form.SynEditor->viewport()->repaint();
    QCoreApplication::processEvents();
    return form.lbAttributes->currentItem()->text();
  };
  EXPECT_EQ(caretTo({3, 5}), "Default packages");  // "Dbms_Output"
  EXPECT_EQ(caretTo({22, 1}), "Comment");          // inside "--Float"
  EXPECT_EQ(caretTo({30, 1}), "Space");            // past the line's end
}

}  // namespace
}  // namespace qm
