// Editor breakpoints: the list, how its entries follow inserted and deleted
// lines, and the marks an editor shows for them.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <vector>

#include "editors/DebugSupport.h"
#include "editors/frmEditPLSQL.h"
#include "editors/frmSQL.h"
#include "platform/syn/SynEdit.h"

namespace qm {
namespace {

std::vector<int> linesOf(const TBreakpointList& list) {
  std::vector<int> out;
  for (int i = 0; i < list.Count(); ++i) {
    EXPECT_EQ(list[i].Key, list[i].Line);
    out.push_back(list[i].Line);
  }
  return out;
}

TEST(BreakpointList, FindsByUnitAndLineAndAnswersNoneOnAnEmptyList) {
  TBreakpointList list;
  EXPECT_EQ(list.IndexOfBreakPLine(3), -1);
  EXPECT_EQ(list.FindBreakP("", "", 1, 3), 0);
  EXPECT_FALSE(list.IsBreakPValid(3));

  list.AddBreakP("Demo", "pk_Low", 2, 7);
  EXPECT_EQ(list[0].Owner, "DEMO");
  EXPECT_EQ(list[0].Name, "PK_LOW");
  EXPECT_EQ(list.FindBreakP("demo", "pk_low", 2, 7), 7);
  EXPECT_EQ(list.FindBreakP("demo", "pk_low", 1, 7), 0);  // the header, not the body
  EXPECT_EQ(list.FindBreakP("demo", "pk_low", 2, 8), 0);
  EXPECT_TRUE(list.IsBreakPValid(7));
  EXPECT_EQ(list.IndexOfBreakPLine(7), 0);
}

TEST(BreakpointList, ToggleTwiceRestoresTheListAndANewEntryIsUntried) {
  TBreakpointList list;
  list.AddBreakP("", "", 1, 2);
  list.ToggleBreakP("", "", 1, 5);
  EXPECT_EQ(linesOf(list), (std::vector<int>{2, 5}));
  list[1].Valid = 0;
  EXPECT_FALSE(list.IsBreakPValid(5));
  list.ToggleBreakP("", "", 1, 5);
  EXPECT_EQ(linesOf(list), (std::vector<int>{2}));
  list.ToggleBreakP("", "", 1, 5);
  EXPECT_TRUE(list.IsBreakPValid(5));
  // A duplicate only comes through AddBreakP; the first of them is deleted.
  list.AddBreakP("", "", 1, 5);
  list.DeleteBreakP(5);
  EXPECT_EQ(linesOf(list), (std::vector<int>{2, 5}));
  list.DeleteBreakP(9);
  EXPECT_EQ(list.Count(), 2);
}

struct EditCase {
  const char* name;
  std::vector<int> before;
  char kind;  // 'i' inserted, 'd' deleted
  int first, count, lineCount;
  std::vector<int> after;  // in list order
};

class BreakpointMoves : public testing::TestWithParam<EditCase> {};

TEST_P(BreakpointMoves, EntriesFollowTheirText) {
  const EditCase& c = GetParam();
  TBreakpointList list;
  for (int line : c.before) list.AddBreakP("", "", 1, line);
  if (c.kind == 'i')
    list.LinesInserted(c.first, c.count);
  else
    list.LinesDeleted(c.first, c.count, c.lineCount);
  EXPECT_EQ(linesOf(list), c.after);
}

INSTANTIATE_TEST_SUITE_P(Edits, BreakpointMoves,
                         testing::Values(
                             // Two lines inserted at line 10: line 10 moves with its text.
                             EditCase{"insertTwoAtTen", {3, 9, 10, 14}, 'i', 10, 2, 0, {3, 9, 12, 16}},
                             // Line 5 removed: its entry stays unless line 6's moves onto it.
                             EditCase{"deleteOneKeepsTheLine", {2, 5, 8}, 'd', 4, 1, 19, {2, 5, 7}},
                             EditCase{"deleteOneWithANeighbour", {5, 6, 9}, 'd', 4, 1, 19, {5, 8}},
                             // Lines 5 to 7 removed: their entries go, the rest move up by three.
                             EditCase{"deleteThree", {4, 5, 6, 7, 8, 12}, 'd', 4, 3, 17, {4, 5, 9}},
                             // An entry moved onto a taken line replaces the one there, wherever
                             // that one stands in the list.
                             EditCase{"deleteOneReplacesEarlierEntry", {6, 5}, 'd', 4, 1, 9, {5}},
                             // The last three lines of ten removed: nothing beyond line 7.
                             EditCase{"deleteTheLastLines", {2, 8, 9, 10}, 'd', 7, 3, 7, {2}},
                             EditCase{"deleteNothing", {2, 3}, 'd', 1, 0, 10, {2, 3}}),
                         [](const testing::TestParamInfo<EditCase>& i) { return std::string(i.param.name); });

QString numberedLines(int n) {
  QStringList l;
  for (int i = 1; i <= n; ++i) l << QStringLiteral("line%1").arg(i);
  return l.join('\n');
}

std::vector<int> markedLines(const TSynEdit& ed, LineMark kind) {
  std::vector<int> out;
  for (int line = 1; line <= ed.LineCount(); ++line)
    if (ed.LineMarksAt(line).contains(kind)) out.push_back(line);
  return out;
}

TEST(DebugSupportPlugin, AnEditMovesTheEntryAndItsMark) {
  TSynMemo ed;
  ed.SetText(numberedLines(10));
  TBreakpointList list;
  auto* plugin = new TDebugSupportPlugin(&ed);
  plugin->List = &list;
  plugin->ToggleLine(4);
  plugin->ToggleLine(8);
  list[1].Valid = 0;
  plugin->Refresh();
  EXPECT_EQ(markedLines(ed, LineMark::Breakpoint), std::vector<int>{4});
  EXPECT_EQ(markedLines(ed, LineMark::RefusedBreakpoint), std::vector<int>{8});
  EXPECT_EQ(ed.SpecialLineColors(4), DefaultLineColors(LineMark::Breakpoint));
  EXPECT_EQ(ed.SpecialLineColors(8), DefaultLineColors(LineMark::RefusedBreakpoint));

  // Lines 2 and 3 removed: the entries and their marks move up by two.
  ed.SetSelection({1, 2}, {1, 4});
  ed.SetSelText("");
  EXPECT_EQ(linesOf(list), (std::vector<int>{2, 6}));
  EXPECT_EQ(markedLines(ed, LineMark::Breakpoint), std::vector<int>{2});
  EXPECT_EQ(markedLines(ed, LineMark::RefusedBreakpoint), std::vector<int>{6});
}

TEST(SqlWindowBreakpoints, AGutterClickTogglesABlockBreakpoint) {
  TforSQL w;
  w.ediSQL->SetText("begin\n  null;\nend;");
  ASSERT_NE(w.Breakpoints, nullptr);
  emit w.ediSQL->GutterClick(2);
  ASSERT_EQ(w.Breakpoints->Count(), 1);
  EXPECT_EQ(w.Breakpoints->FindBreakP("", "", 1, 2), 2);
  EXPECT_EQ(markedLines(*w.ediSQL, LineMark::Breakpoint), std::vector<int>{2});

  // A debug run's refusal comes back into the list and the gutter.
  dict::EditorBreakpoints sent = w.DebugBreakpoints();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].line, 2);
  EXPECT_EQ(sent[0].nameSpace, 1);
  sent[0].answer(false, "No such line");
  EXPECT_EQ((*w.Breakpoints)[0].Valid, 0);
  EXPECT_EQ((*w.Breakpoints)[0].Reason, "No such line");
  EXPECT_EQ(markedLines(*w.ediSQL, LineMark::RefusedBreakpoint), std::vector<int>{2});

  emit w.ediSQL->GutterClick(2);
  EXPECT_EQ(w.Breakpoints->Count(), 0);
  EXPECT_TRUE(markedLines(*w.ediSQL, LineMark::RefusedBreakpoint).empty());
}

const char* kPackage =
    "-- the header\n"
    "create or replace package pk_bp is\n"
    "  procedure a;\n"
    "  procedure b;\n"
    "end;\n"
    "/\n"
    "create or replace package body pk_bp is\n"
    "  procedure a is\n"
    "  begin\n"
    "    null;\n"
    "  end;\n"
    "  procedure b is\n"
    "  begin\n"
    "    null;\n"
    "  end;\n"
    "end;\n";

TEST(PackageEditorBreakpoints, BodyEntriesKeepBodyLinesInASectionAndGoShifted) {
  TforEditPLSQL w;
  w.SetPackageName("PK_BP");
  w.LoadPackageSource(kPackage);
  w.SetPackageName("PK_BP");
  emit w.ediSpec->GutterClick(3);
  emit w.ediBody->GutterClick(9);  // "  end;" of b
  EXPECT_EQ(w.SpecBreakpoints()->FindBreakP("", "PK_BP", 1, 3), 3);
  EXPECT_EQ(w.BodyBreakpoints()->FindBreakP("", "PK_BP", 2, 9), 9);

  // In a section of the body the mark stands on the pane's line, the
  // entry on the body's.
  w.MultiSectionsExecute();
  w.coboMethods->setCurrentIndex(w.coboMethods->findText("procedure b", Qt::MatchStartsWith));
  w.coboMethodsChange();
  ASSERT_GT(w.SectionOffset(), 0);
  EXPECT_EQ(markedLines(*w.ediBody, LineMark::Breakpoint), std::vector<int>{9 - w.SectionOffset()});
  emit w.ediBody->GutterClick(9 - w.SectionOffset());
  EXPECT_EQ(w.BodyBreakpoints()->Count(), 0);
  emit w.ediBody->GutterClick(9 - w.SectionOffset());
  EXPECT_EQ(w.BodyBreakpoints()->FindBreakP("", "PK_BP", 2, 9), 9);
  // Switching sections moves no entry.
  w.coboMethods->setCurrentIndex(0);
  w.coboMethodsChange();
  w.MultiSectionsExecute();
  EXPECT_EQ(linesOf(*w.BodyBreakpoints()), std::vector<int>{9});
  EXPECT_EQ(markedLines(*w.ediBody, LineMark::Breakpoint), std::vector<int>{9});

  // The header has a comment line above its keyword: the server's line 2.
  const dict::EditorBreakpoints sent = w.DebugBreakpoints();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].nameSpace, 1);
  EXPECT_EQ(sent[0].line, 2);
  EXPECT_EQ(sent[1].nameSpace, 2);
  EXPECT_EQ(sent[1].line, 9);
  EXPECT_EQ(sent[1].name, "PK_BP");
}

}  // namespace
}  // namespace qm
