// Painting a highlighted editor must never drop Scintilla's margin pixmaps
// in the middle of a paint: its assertion on them aborts the program.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QStringList>
#include <functional>

#include "platform/syn/SynEdit.h"
#include "platform/syn/SynHighlighterSQL.h"

namespace qm {
namespace {

QString longPackageBody() {
  QStringList lines{"create or replace package body pay is"};
  for (int i = 0; i < 120; ++i)
    lines << QStringLiteral("  procedure p%1 is begin null; /* %1 */ end; -- 'x'").arg(i);
  lines << "end pay;";
  return lines.join(u'\n');
}

void typeChar(TSynEdit& ed, char c) {
  QKeyEvent key(QEvent::KeyPress, Qt::Key_A + (c - 'a'), Qt::NoModifier, QString(QLatin1Char(c)));
  QCoreApplication::sendEvent(&ed, &key);
}

// After an edit Scintilla styles only what it paints. A first paint of the
// edited line takes the pending UI notice; a later paint of the rest (a
// margin redrawn for a mark, a pane shown again) styles the lines below
// with the highlighter inside the paint and no notice pending.
struct PaintCase {
  const char* name;
  std::function<void(TSynEdit&)> later;
};

TEST(SynPaint, StylingInsideAPaintKeepsTheMarginIntact) {
  const PaintCase cases[] = {
      {"the whole view", [](TSynEdit& ed) { ed.viewport()->repaint(); }},
      {"the margin, for a line mark",
       [](TSynEdit& ed) {
         ed.AddLineMark(30, LineMark::ErrorLine);
         ed.viewport()->repaint(0, 0, ed.GutterWidth(), ed.viewport()->height());
       }},
      {"the pane hidden and shown again",
       [](TSynEdit& ed) {
         ed.hide();
         ed.resize(ed.width(), ed.height() + 30);
         ed.show();
         ed.viewport()->repaint();
       }},
  };
  TSynSQLSyn highlighter;
  for (const PaintCase& c : cases) {
    SCOPED_TRACE(c.name);
    TSynEdit ed;
    ed.SetHighlighter(&highlighter);
    ed.resize(500, 400);
    ed.SetText(longPackageBody());
    ed.show();
    QCoreApplication::processEvents();
    ed.viewport()->repaint();
    ed.SetCaretXY({1, 1});
    typeChar(ed, 'x');
    ed.viewport()->repaint(0, 0, ed.viewport()->width(), ed.LineHeight());
    c.later(ed);
    QCoreApplication::processEvents();
    EXPECT_EQ(ed.LineText(0).left(7), QStringLiteral("xcreate"));
  }
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

// Whatever runs while the text is styled (the highlighter, a handler of
// Scintilla's notices) may change how the view looks: the editor styles
// the lines it shows before Scintilla paints them.
TEST(SynPaint, ViewSettingsChangedWhileStylingDoNotAbortAPaint) {
  TSynSQLSyn highlighter;
  TSynEdit ed;
  ed.SetHighlighter(&highlighter);
  ed.resize(500, 400);
  ed.SetText(longPackageBody());
  ed.show();
  QCoreApplication::processEvents();
  ed.viewport()->repaint();
  int styled = 0;
  QObject::connect(&ed, &QsciScintillaBase::SCN_STYLENEEDED, &ed, [&](int) {
    ++styled;
    ed.SetLineMarkColors(LineMark::ErrorLine, {Qt::yellow, Qt::darkRed});
  });
  ed.SetCaretXY({1, 1});
  typeChar(ed, 'x');
  ed.viewport()->repaint(0, 0, ed.viewport()->width(), ed.LineHeight());
  ed.viewport()->repaint();
  QCoreApplication::processEvents();
  EXPECT_GT(styled, 0);
  EXPECT_EQ(ed.LineText(0).left(7), QStringLiteral("xcreate"));
}

}  // namespace
}  // namespace qm
