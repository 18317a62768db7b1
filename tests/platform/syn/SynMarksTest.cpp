/*
 * Tests for the TSynEdit plugin notices and line marks. Recorder and PaintRecorder are plugins:
 * each is built with the editor as its parent and only stores what the editor reports to it, so
 * each test makes an edit or a paint and then compares the stored values with the expected ones.
 * The line-mark tests add marks by line, edit the text around them, and then read LineOfMark,
 * SpecialLineColors and the Scintilla indicator bits to see that marks, colours and text colouring
 * moved with the lines.
 */
#include <gtest/gtest.h>

#include "SynTestPrint.h"

#include <QCoreApplication>
#include <QPainter>

#include "platform/syn/SynEdit.h"

namespace qm {
namespace {

// Builds "line1" to "line10" joined by LF with no break after the last line, so line N holds
// "lineN" and RowCol {column, line} positions in the tables point at known text.
QString TenLines() {
  QStringList l;
  for (int i = 1; i <= 10; ++i) l << QString("line%1").arg(i);
  return l.join('\n');
}

// The defaulted equality lets EXPECT_EQ compare whole vectors of notices, field by field and in
// order.
struct Notice {
  char kind;  // 'i' inserted, 'd' deleted
  int first, count;
  friend bool operator==(const Notice&, const Notice&) = default;
};

// Appends each insertion or deletion notice in the order the editor sends them, so one edit that
// produces two notices shows up as two entries.
class Recorder : public TSynEditPlugin {
public:
  using TSynEditPlugin::TSynEditPlugin;
  void LinesInserted(int first, int count) override { notices.push_back({'i', first, count}); }
  void LinesDeleted(int first, int count) override { notices.push_back({'d', first, count}); }
  std::vector<Notice> notices;
};

// One table row: the selection from..to (RowCol is {column, line}, both 1-based) is replaced by
// `with`, and `expected` lists the notices that edit must produce.
struct EditCase {
  const char* name;
  RowCol from, to;  // replaced range
  const char* with;
  std::vector<Notice> expected;
};

class SynPluginNotices : public testing::TestWithParam<EditCase> {};

// The plugin is attached after SetText, so loading the ten lines adds no notices. It is never
// deleted here because the editor frees its plugins.
TEST_P(SynPluginNotices, ReportLinesAsBreakpointListsNeedThem) {
  TSynEdit ed;
  ed.SetText(TenLines());
  auto* rec = new Recorder(&ed);
  ed.SetSelection(GetParam().from, GetParam().to);
  ed.SetSelText(GetParam().with);
  EXPECT_EQ(rec->notices, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(SynEdits, SynPluginNotices,
                         testing::Values(
                             // A line whose text moves down is part of the insertion.
                             EditCase{"enterAtEndOfLine5", {6, 5}, {6, 5}, "\n", {{'i', 6, 1}}},
                             EditCase{"twoLinesAtStartOfLine10", {1, 10}, {1, 10}, "a\nb\n", {{'i', 10, 2}}},
                             EditCase{"enterInsideLine3", {3, 3}, {3, 3}, "\n", {{'i', 4, 1}}},
                             // Removed lines are first + 1 .. first + count.
                             EditCase{"wholeLine5", {1, 5}, {1, 6}, "", {{'d', 4, 1}}},
                             EditCase{"joinLine6IntoLine5", {6, 5}, {1, 6}, "", {{'d', 5, 1}}},
                             EditCase{"lines5To7", {1, 5}, {1, 8}, "", {{'d', 4, 3}}},
                             EditCase{"typingInLine", {2, 2}, {2, 2}, "xyz", {}}),
                         [](const testing::TestParamInfo<EditCase>& i) { return std::string(i.param.name); });

// Keeps the first and last line numbers from the latest AfterPaint, and checks that the painter it
// is given is still active during the call.
class PaintRecorder : public TSynEditPlugin {
public:
  using TSynEditPlugin::TSynEditPlugin;
  void AfterPaint(QPainter& painter, const QRect&, int first, int last) override {
    EXPECT_TRUE(painter.isActive());
    lines = {first, last};
  }
  std::pair<int, int> lines{0, 0};
};

TEST(SynPlugins, AfterPaintGetsTheShownLines) {
  TSynEdit ed;
  ed.resize(400, 300);
  ed.SetText(TenLines());
  auto* rec = new PaintRecorder(&ed);
  ed.show();
  QCoreApplication::processEvents();
  ed.viewport()->repaint();
  EXPECT_EQ(rec->lines.first, 1);
  EXPECT_EQ(rec->lines.second, 10);
}

// Deleting plugin a removes it from Plugins() and leaves b as the single entry. Deleting the
// editor then frees b.
TEST(SynPlugins, FreedWithTheirEditorAndMayLeaveEarly) {
  auto* ed = new TSynEdit;
  auto* a = new Recorder(ed);
  auto* b = new Recorder(ed);
  delete a;
  ASSERT_EQ(ed->Plugins().size(), 1);
  EXPECT_EQ(ed->Plugins().front(), b);
  delete ed;  // frees b
}

TEST(SynLineMarks, MarkFollowsInsertedAndDeletedLines) {
  TSynEdit ed;
  ed.SetText(TenLines());
  const int bp = ed.AddLineMark(5, LineMark::Breakpoint);
  ASSERT_GE(bp, 0);
  EXPECT_EQ(ed.LineOfMark(bp), 5);
  EXPECT_EQ(ed.SpecialLineColors(5), DefaultLineColors(LineMark::Breakpoint));

  ed.SetCaretXY({1, 1});
  ed.SetSelText("a\nb\n");
  EXPECT_EQ(ed.LineOfMark(bp), 7);
  EXPECT_FALSE(ed.SpecialLineColors(5).has_value());
  EXPECT_EQ(ed.SpecialLineColors(7)->background, QColor(0xFF, 0, 0));

  ed.SetSelection({1, 1}, {1, 3});
  ed.SetSelText("");
  EXPECT_EQ(ed.LineOfMark(bp), 5);

  ed.RemoveLineMark(bp);
  EXPECT_EQ(ed.LineOfMark(bp), -1);
  EXPECT_TRUE(ed.LineMarksAt(5).isEmpty());
}

TEST(SynLineMarks, HighestMarkColoursTheLineAndItsText) {
  TSynEdit ed;
  ed.SetText(TenLines());
  ed.AddLineMark(3, LineMark::RefusedBreakpoint);
  const int err = ed.AddLineMark(3, LineMark::ErrorLine);
  ed.AddLineMark(4, LineMark::ExecutionPoint);
  EXPECT_EQ(ed.LineMarksAt(3), (QList<LineMark>{LineMark::RefusedBreakpoint, LineMark::ErrorLine}));
  EXPECT_EQ(ed.SpecialLineColors(3), (LineColors{Qt::white, QColor(0x80, 0, 0)}));
  EXPECT_EQ(ed.SpecialLineColors(4), (LineColors{Qt::white, QColor(0, 0, 0xFF)}));

  // Reads the bitmask of Scintilla indicators set at the first character of a line. PositionOf
  // takes a zero-based line, hence line - 1.
  auto textIndicators = [&](int line) {
    return static_cast<unsigned>(
        ed.SendScintilla(QsciScintillaBase::SCI_INDICATORALLONFOR, ed.PositionOf(line - 1, 1)));
  };
  constexpr unsigned kRefused = 1u << 21, kExec = 1u << 22, kError = 1u << 23;
  EXPECT_EQ(textIndicators(3), kError);
  EXPECT_EQ(textIndicators(4), kExec);

  ed.RemoveLineMark(err);
  EXPECT_EQ(ed.SpecialLineColors(3), (LineColors{QColor(0, 0xFF, 0), QColor(0, 0x80, 0)}));
  EXPECT_EQ(textIndicators(3), kRefused);

  // The text colour is rebuilt after edits move the marks.
  ed.SetCaretXY({1, 1});
  ed.SetSelText("\n");
  QCoreApplication::processEvents();
  EXPECT_EQ(textIndicators(4), kRefused);
  EXPECT_EQ(textIndicators(5), kExec);
  EXPECT_EQ(textIndicators(3), 0u);

  ed.ClearLineMarks(LineMark::ExecutionPoint);
  EXPECT_TRUE(ed.LineMarksAt(5).isEmpty());
  EXPECT_EQ(ed.LineMarksAt(4), QList<LineMark>{LineMark::RefusedBreakpoint});
  EXPECT_EQ(ed.AddLineMark(99, LineMark::Breakpoint), -1);
}

}  // namespace
}  // namespace qm
