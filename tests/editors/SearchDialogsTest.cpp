/*
 * Tests the search, replace and confirm-replace dialogs. Pure helpers convert a history between CR
 * LF text and a list, capped at ten entries, and push a confirmed text to the top. The dialogs
 * load and save their histories through these helpers and change them only when accepted.
 * ConfirmReplacePlacement puts the confirmation dialog beside the match inside the editor.
 * ConfirmReplaceOnScreen then keeps the dialog and its title bar on the screen and off the match,
 * and PrepareShow applies both steps.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTimer>

#include "editors/dlgConfirmReplace.h"
#include "editors/dlgReplaceText.h"
#include "editors/dlgSearchText.h"

namespace qm {
namespace {

// Every entry of a combo box, in order, used to compare a history as the dialog holds it.
QStringList items(const QComboBox* box) {
  QStringList out;
  for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
  return out;
}

TEST(SearchHistory, TextAndItemsAsPureFunctions) {
  QStringList twelve;
  for (int i = 0; i < 12; ++i) twelve << QStringLiteral("t%1").arg(i);
  // Only the first ten entries are joined with CR LF; an empty list gives an empty text.
  EXPECT_EQ(HistoryText(twelve), "t0\r\nt1\r\nt2\r\nt3\r\nt4\r\nt5\r\nt6\r\nt7\r\nt8\r\nt9");
  EXPECT_EQ(HistoryText({}), "");
  // CR LF, bare LF and bare CR all split entries.
  EXPECT_EQ(HistoryItems("emp\r\ndept\nsal\rjob"), (QStringList{"emp", "dept", "sal", "job"}));
  EXPECT_TRUE(HistoryItems("").isEmpty());
  // Item 4 confirmed moves to the top, the count stays; case does not make a new entry.
  EXPECT_EQ(PushHistory({"a", "b", "c", "d", "Emp", "f"}, "EMP"),
            (QStringList{"EMP", "a", "b", "c", "d", "f"}));
  EXPECT_EQ(PushHistory({"a"}, "b"), (QStringList{"b", "a"}));
  // An empty text is never pushed.
  EXPECT_EQ(PushHistory({"a"}, ""), (QStringList{"a"}));
}

// OK puts the typed texts on top of both histories; Cancel changes nothing.
TEST(SearchDialogs, HistoriesChangeOnlyOnOk) {
  TTextReplaceDialog d;
  EXPECT_EQ(d.windowTitle(), "Replace text");
  d.SetSearchText("sal");
  d.SetSearchTextHistory("emp\r\ndept\r\nsal\r\njob\r\nename");
  EXPECT_EQ(d.GetSearchText(), "sal") << "filling the history keeps the text";
  d.SetReplaceText("salary");
  d.SetReplaceTextHistory("x");
  // Rejecting leaves both histories exactly as they were loaded.
  d.done(QDialog::Rejected);
  EXPECT_EQ(d.GetSearchTextHistory(), "emp\r\ndept\r\nsal\r\njob\r\nename");
  EXPECT_EQ(d.GetReplaceTextHistory(), "x");

  d.SetSearchText("ENAME");
  d.done(QDialog::Accepted);
  // "ename" already held the fifth place, so the accepted "ENAME" replaces it at the top and the
  // five entries stay five.
  EXPECT_EQ(items(d.cbSearchText), (QStringList{"ENAME", "emp", "dept", "sal", "job"}));
  EXPECT_EQ(d.GetSearchText(), "ENAME");
  // The replace history is pushed on OK too, even though only its search text changed.
  EXPECT_EQ(d.GetReplaceTextHistory(), "salary\r\nx");

  // Twelve entries in the box: ten leave the dialog.
  TTextSearchDialog s;
  EXPECT_EQ(s.windowTitle(), "Search Text");
  s.SetSearchTextHistory("1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12");
  EXPECT_EQ(s.cbSearchText->count(), 12);
  // The box keeps all twelve loaded items, but the saved history is cut to ten.
  EXPECT_EQ(HistoryItems(s.GetSearchTextHistory()).size(), 10);
  // An empty text adds nothing.
  s.SetSearchText("");
  s.done(QDialog::Accepted);
  EXPECT_EQ(s.cbSearchText->count(), 12);
}

TEST(SearchDialogs, OptionAccessors) {
  TTextSearchDialog d;
  EXPECT_FALSE(d.GetSearchBackwards()) << "Forward is the default";
  d.SetSearchBackwards(true);
  EXPECT_TRUE(d.rbBackward->isChecked());
  d.SetSearchBackwards(false);
  EXPECT_TRUE(d.rbForward->isChecked());
  d.SetSearchCaseSensitive(true);
  d.SetSearchWholeWords(true);
  d.SetSearchFromCursor(false);
  d.SetSearchInSelectionOnly(true);
  EXPECT_TRUE(d.GetSearchCaseSensitive() && d.cbSearchCaseSensitive->isChecked());
  EXPECT_TRUE(d.GetSearchWholeWords() && d.cbSearchWholeWords->isChecked());
  EXPECT_FALSE(d.GetSearchFromCursor() || d.cbSearchFromCursor->isChecked());
  EXPECT_TRUE(d.GetSearchInSelectionOnly() && d.cbSearchSelectedOnly->isChecked());
  EXPECT_EQ(d.cbSearchSelectedOnly->text(), "&Selected text only");
}

TEST(ConfirmReplace, PlacementBesideTheMatch) {
  const QRect editor(100, 50, 800, 600);  // lower third starts below y = 450
  const QSize dialog(300, 100);
  struct Case {
    const char* what;
    QRect editor;
    int x, y1, y2;
    QPoint expected;
  } cases[] = {
      {"upper part: 4 pixels below the line", editor, 200, 100, 116, {200, 120}},
      {"lower third: above the line", editor, 200, 500, 516, {200, 396}},
      {"at the right edge: kept inside", editor, 750, 100, 116, {600, 120}},
      {"editor narrower than the dialog: centred", QRect(100, 50, 200, 600), 150, 100, 116, {50, 120}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ConfirmReplacePlacement(c.editor, dialog, c.x, c.y1, c.y2), QRect(c.expected, dialog))
        << c.what;
}

// On a real screen the dialog's title bar must not cover the match either,
// and no part may leave the screen.
TEST(ConfirmReplace, KeptOnTheScreenAndOffTheMatch) {
  const QRect screen(0, 0, 1280, 800);
  const QSize dialog(300, 100);
  struct Case {
    const char* what;
    QPoint placed;
    int y1, y2;
    QPoint expected;
  } cases[] = {
      {"below: the title bar too", {200, 120}, 100, 116, {200, 140}},
      {"above: stays", {200, 396}, 500, 516, {200, 396}},
      {"below but off the bottom: above", {200, 784}, 764, 780, {200, 660}},
      {"above but off the top: below", {200, -84}, 20, 36, {200, 60}},
      {"off the right: moved in", {1200, 120}, 100, 116, {980, 140}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The title bar is 20 high. Below: 120 + 20 = 140. Off the bottom: 764 − 4 − 100 = 660. Off
    // the top: 36 + 4 + 20 = 60. Off the right: 1280 − 300 = 980, also shifted down to 140 for the
    // title bar.
    const QRect got = ConfirmReplaceOnScreen(QRect(c.placed, dialog), screen, c.y1, c.y2, 20);
    EXPECT_EQ(got, QRect(c.expected, dialog));
    EXPECT_TRUE(screen.contains(got.adjusted(0, -20, 0, 0)));
    EXPECT_FALSE(got.adjusted(0, -20, 0, 0).intersects(QRect(0, c.y1, 1280, c.y2 - c.y1)));
  }
}

TEST(ConfirmReplace, QuestionAndAnswers) {
  TConfirmReplaceDialog d;
  EXPECT_EQ(d.windowTitle(), "Confirm replace");
  // The arguments are the editor area, the match x, the match's top and bottom y, and the text
  // that fills the question.
  d.PrepareShow(QRect(0, 0, 1000, 900), 40, 100, 116, "v_name");
  EXPECT_EQ(d.lblConfirmation->text(), "Replace this occurence of \"v_name\"?");
  // 4 pixels below the line, with room for its title bar.
  EXPECT_EQ(d.geometry().top(), 120 + d.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &d));
  const std::pair<QPushButton*, int> buttons[] = {
      {d.btnReplace, crYes}, {d.btnSkip, crNo}, {d.btnCancel, crCancel}, {d.btnReplaceAll, crAll}};
  for (const auto& [button, result] : buttons) {
    // The click is queued so that it fires inside exec's event loop, and exec then returns the
    // result tied to that button.
    QTimer::singleShot(0, button, &QPushButton::click);
    EXPECT_EQ(d.exec(), result) << button->text().toStdString();
  }
  EXPECT_EQ(d.btnReplaceAll->text(), "Yes to &all");
  EXPECT_TRUE(d.btnReplace->isDefault());
}

}  // namespace
}  // namespace qm
