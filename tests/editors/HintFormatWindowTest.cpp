/*
 * Tests the parameter hint at two levels. The first level is its pure helpers: rich-text
 * conversion, on-screen geometry and the text that Enter inserts. The second is a THintFormat
 * window, which ShowHint opens at the column of the "(", and which SetActualParam re-marks by
 * bolding the parameter reached by the top-level commas typed so far. TaggedText keeps the <b> and
 * <c:...> tags, while Text returns the same text with no tags. The SqlWindowHint fixture drives
 * the hint inside a TforSQL window through real key events. There, typing, caret moves, Escape,
 * closing characters and deactivation decide whether the hint stays enabled.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>

#include "editors/HintFormatWindow.h"
#include "editors/frmSQL.h"
#include "platform/syn/SynEdit.h"

namespace qm {
namespace {

// Two parameters whose mode keywords are wrapped in colour tags, so every expected bold mark has
// to sit around or between those tags without breaking them.
const QString kTwoParams = "(p_empno <c:blue>in<c:black> number, p_pct <c:blue>in<c:black> number)\n";

// The bold parameter follows what was typed after the "(" (the line as
// the editor holds it; the "(" stands at column 4, so the hint starts there).
TEST(HintFormat, BoldFollowsTheTypedArguments) {
  const struct {
    const char* name;
    QString text;
    const char* line;
    QString bold;
  } cases[] = {
      {"just opened", kTwoParams, "abc(",
       "<b>(p_empno <c:blue>in<c:black> number</b>, p_pct <c:blue>in<c:black> number)\n"},
      {"first argument", kTwoParams, "abc(10",
       "<b>(p_empno <c:blue>in<c:black> number</b>, p_pct <c:blue>in<c:black> number)\n"},
      {"after a comma", kTwoParams, "abc(10, 5",
       "(p_empno <c:blue>in<c:black> number,<b> p_pct <c:blue>in<c:black> number</b>)\n"},
      {"more commas than parameters", kTwoParams, "abc(10, 5, 6", kTwoParams},
      {"comma in quotes", kTwoParams, "abc('a,b'",
       "<b>(p_empno <c:blue>in<c:black> number</b>, p_pct <c:blue>in<c:black> number)\n"},
      {"comma in an inner call", kTwoParams, "abc(nvl(a, b)",
       "<b>(p_empno <c:blue>in<c:black> number</b>, p_pct <c:blue>in<c:black> number)\n"},
      {"closed call", kTwoParams, "abc(1, 2)", kTwoParams},
      {"every overload", "(a in x, b in y) return z\n(c in w)\n", "abc(1,",
       "(a in x,<b> b in y</b>) return z\n(c in w)\n"},
      {"every overload, first", "(a in x, b in y) return z\n(c in w)\n", "abc(",
       "<b>(a in x</b>, b in y) return z\n<b>(c in w</b>)\n"},
      {"no parameters", "(*not parameters*)\n", "abc(", "<b>(*not parameters*</b>)\n"},
      {"bold never starts at a line end", "(a in x, \nb in y)\n", "abc(1,", "(a in x,\n<b>b in y</b>)\n"},
      {"nor at a CR LF", "(a in x, \r\nb in y)\r\n", "abc(1,", "(a in x,\r\n<b>b in y</b>)\r\n"},
      {"a stray \")\" ends the groups", "(a, b)x)\n", "abc(", "<b>(a</b>, b)x)\n"},
  };
  THintFormat hint(nullptr);
  for (const auto& c : cases) {
    // Column 4 is where the "(" stands in each test line "abc(...", so everything after that
    // column counts as arguments.
    hint.ShowHint(c.text, {0, 0}, 4);
    // The caret is placed right after the last typed character. For example, "abc(10, 5" has one
    // top-level comma, so the second parameter is bolded; commas inside quotes or inner
    // parentheses are not counted.
    hint.SetActualParam(c.line, static_cast<int>(strlen(c.line)));
    EXPECT_EQ(hint.TaggedText(), c.bold) << c.name;
    // Text() must be free of every tag; a "<" would show that tags leaked into the plain text.
    EXPECT_FALSE(hint.Text().contains('<')) << c.name;
  }
  // Bold moves: earlier marks never stay.
  hint.ShowHint(kTwoParams, {0, 0}, 4);
  hint.SetActualParam("abc(1, ", 7);
  // Going back to "abc(" must move the single bold mark back to the first parameter rather than
  // add a second one.
  hint.SetActualParam("abc(", 4);
  EXPECT_EQ(hint.TaggedText().count("<b>"), 1);
}

TEST(HintFormat, RichTextEscapesTheTextAndColoursTheModes) {
  // Bold and colour tags become inline style spans; quotes, "&" and angle brackets in the hint
  // text are escaped.
  const QString html = HintRichText("<b>(a <c:blue>in<c:black> x</b>, \"q\" & <y>)");
  EXPECT_TRUE(html.contains("<span style=\"font-weight:bold;\">(a </span>")) << html.toStdString();
  EXPECT_TRUE(html.contains("<span style=\"font-weight:bold;color:blue;\">in</span>")) << html.toStdString();
  EXPECT_TRUE(html.contains("&quot;q&quot; &amp; &lt;y&gt;)")) << html.toStdString();
  // A colour name is a name, nothing more.
  EXPECT_TRUE(HintRichText("<c:red;background:url(x)>t").contains("color:redbackgroundurlx;"));
  EXPECT_TRUE(HintRichText("a\nb").contains("a<br>b"));
}

TEST(HintFormat, GeometryKeepsTheHintOnTheScreen) {
  // The hint is 10 pixels wider than its text (100 becomes 110). At x 700, its right edge would be
  // 810 > 800, so it moves to 690; a 900-wide text is clipped to the 800-pixel screen at x 0.
  const QRect screen(0, 0, 800, 600);
  const struct {
    const char* name;
    QSize text;
    QPoint at;
    QRect rect;
  } cases[] = {
      {"fits", {100, 20}, {50, 40}, {50, 40, 110, 20}},
      {"ends at the edge", {100, 20}, {690, 40}, {690, 40, 110, 20}},
      {"moved left at the right edge", {100, 20}, {700, 40}, {690, 40, 110, 20}},
      {"wider than the screen", {900, 20}, {300, 40}, {0, 40, 800, 20}},
  };
  for (const auto& c : cases) EXPECT_EQ(HintGeometry(c.text, c.at, screen), c.rect) << c.name;
  // A second screen to the right.
  EXPECT_EQ(HintGeometry({100, 20}, {1500, 40}, {800, 0, 800, 600}), QRect(1490, 40, 110, 20));
}

TEST(HintFormat, EnterInsertsTheFirstListOnOneLine) {
  const struct {
    const char* plain;
    const char* inserted;
  } cases[] = {
      {"(p_a in number, p_b in number)\n", "p_a in number, p_b in number)"},
      {"(p_a in number) return  number\n(p_b in date) return  number\n", "p_a in number)"},
      {"(a in x, \nb in y)\n", "a in x, b in y)"},
      {"(*not parameters*)\n", ")"},
      {"(*not parameters*) return  number\n", ")"},
  };
  // Only the first list is inserted, without its "(" and with line breaks removed; a list marked
  // "(*...*)" inserts just the ")".
  for (const auto& c : cases) EXPECT_EQ(HintInsertText(c.plain), c.inserted) << c.plain;
}

TEST(HintFormat, HidesWhenIdleOrClicked) {
  THintFormat hint(nullptr);
  // The default idle interval is 60000 ms. Here it is set to 150 ms and events are pumped until
  // the timer disables the hint, with a 30 s limit; 140 ms allows for timer slack.
  EXPECT_EQ(hint.Interval(), 60000);
  hint.SetInterval(150);
  hint.ShowHint(kTwoParams, {10, 10}, 4);
  EXPECT_TRUE(hint.Enabled());
  EXPECT_TRUE(hint.isVisible());
  QElapsedTimer clock;
  clock.start();
  while (hint.Enabled() && clock.elapsed() < 30000) QApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_FALSE(hint.Enabled());
  EXPECT_GE(clock.elapsed(), 140);

  hint.ShowHint(kTwoParams, {10, 10}, 4);
  QMouseEvent click(QEvent::MouseButtonPress, QPointF(3, 3), QPointF(13, 13), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  // A mouse press on the hint disables it at once.
  QApplication::sendEvent(&hint, &click);
  EXPECT_FALSE(hint.Enabled());
  hint.SetEnabled(true);
  EXPECT_TRUE(hint.Enabled());
  hint.SetEnabled(false);
  // Disabling the hint also hides it.
  EXPECT_FALSE(hint.isVisible());
}

// Sends a press and then a release directly to the widget, so editor key handlers run
// synchronously.
void key(QWidget* w, int k, const QString& text = {}) {
  QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, text);
  QApplication::sendEvent(w, &release);
}

void flush() {
  // Several rounds of event processing let queued caret-change handling reach the hint before the
  // checks.
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// A SQL window's hint as the code-insight timer opens it after "(".
class SqlWindowHint : public ::testing::Test {
protected:
  void SetUp() override {
    w.show();
    w.ediSQL->setFocus();
    open("begin raise_salary(");
  }
  void open(const QString& line) {
    w.ediSQL->SetText(line);
    // The caret goes just after the last character, which here is the "(" of the call.
    w.ediSQL->SetCaretXY({static_cast<int>(line.size()) + 1, 1});
    flush();
    // The hint's column is the line's length, which is the "(" column because the line ends with
    // it.
    w.HintWindow->ShowHint(kTwoParams, {0, 0}, static_cast<int>(line.size()));
    w.HintWindow->SetActualParam(line, static_cast<int>(line.size()) + 1);
  }
  TforSQL w;
};

TEST_F(SqlWindowHint, EnterInsertsTheListAfterTheParenthesisWithoutALineBreak) {
  // With Hint set, Enter inserts the parameter list instead of a line break.
  w.ediSQL->Hint = kTwoParams;
  key(w.ediSQL, Qt::Key_Return, "\r");
  EXPECT_EQ(w.ediSQL->Text(), "begin raise_salary(p_empno in number, p_pct in number)");
  // "begin raise_salary(" has 19 characters, so column 20 is right after the "(": the caret stays
  // where the list starts.
  EXPECT_EQ(w.ediSQL->CaretXY(), (RowCol{20, 1}));
  EXPECT_FALSE(w.HintWindow->Enabled());
  EXPECT_TRUE(w.ediSQL->Hint.isEmpty());
  // Without the hint Enter is a line break again.
  key(w.ediSQL, Qt::Key_Return, "\r");
  EXPECT_EQ(w.ediSQL->LineCount(), 2);
}

TEST_F(SqlWindowHint, FollowsTheCaretAndHides) {
  // Typing within the call moves the bold parameter.
  key(w.ediSQL, Qt::Key_1, "1");
  // After "1," one top-level comma has been typed, so the bold moves to the second parameter.
  key(w.ediSQL, Qt::Key_Comma, ",");
  flush();
  EXPECT_TRUE(w.HintWindow->Enabled());
  EXPECT_TRUE(w.HintWindow->TaggedText().contains(",<b> p_pct")) << w.HintWindow->TaggedText().toStdString();
  // Back before the "(": hidden.
  w.ediSQL->SetCaretXY({19, 1});
  flush();
  EXPECT_FALSE(w.HintWindow->Enabled());

  open("x(");
  key(w.ediSQL, Qt::Key_Escape);
  EXPECT_FALSE(w.HintWindow->Enabled());
  EXPECT_EQ(w.ediSQL->Text(), "x(");

  for (const char* closing : {")", ";"}) {
    open("x(");
    // Typing ")" or ";" ends the call, so each one closes the hint.
    key(w.ediSQL, closing[0] == ')' ? Qt::Key_ParenRight : Qt::Key_Semicolon, closing);
    EXPECT_FALSE(w.HintWindow->Enabled()) << closing;
  }

  open("x(\nnext");
  w.ediSQL->SetCaretXY({3, 1});
  flush();
  w.HintWindow->ShowHint(kTwoParams, {0, 0}, 2);
  // Moving the caret to a different line closes the hint, even though the caret is still after a
  // "(".
  w.ediSQL->SetCaretXY({1, 2});  // another line
  flush();
  EXPECT_FALSE(w.HintWindow->Enabled());

  open("x(");
  // Deactivating the SQL window closes its hint.
  w.FormDeactivate();
  EXPECT_FALSE(w.HintWindow->Enabled());
}

}  // namespace
}  // namespace qm
