/*
 * Tests GridModel, a proxy over a ResultModel that reads a MemoryRowSource filled with the shared
 * employee rows; the fixture wires source to result to model. shown() flattens the display rows
 * into text so whole layouts can be compared. The tests cover sorting with NULLs, NUMBER values
 * kept as text, multi-column sort, incremental fetching, filters, nested grouping with group and
 * footer summaries, the node-tree API used for export, editing and posting through ResultModel,
 * read-only refusal, and reopening a source while keeping column settings.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "GridTestData.h"
#include "platform/grid/GridModel.h"
#include "support/ScriptedDialogs.h"

namespace qm::grid {
namespace {

using test::empFields;
using test::empRows;

// Column indexes in the order empFields declares them.
constexpr int kEmpno = 0, kEname = 1, kDeptno = 2, kSal = 3, kHiredate = 4;

// Members are destroyed in reverse order of declaration, so the model goes first, then the result,
// then the source it reads from.
class GridModelTest : public ::testing::Test {
protected:
  // With the default 0 all eight rows show at once. With 3 the source hands out rows three at a
  // time, one batch per fetch.
  void open(int batch = 0) {
    source.reset(empFields(), empRows(), batch);
    result.setSource(&source);
    model.setSourceModel(&result);
  }
  // The ENAME of every data row in display order, and "[text]" for group rows.
  QStringList shown() const {
    QStringList out;
    for (int r = 0; r < model.rowCount(); ++r) {
      switch (model.rowKind(r)) {
        case RowKind::Data: out << model.index(r, kEname).data().toString(); break;
        case RowKind::GroupHeader: out << "[" + model.index(r, 0).data().toString() + "]"; break;
        case RowKind::GroupFooter: out << "{" + model.index(r, kSal).data().toString() + "}"; break;
      }
    }
    return out;
  }

  MemoryRowSource source;
  ResultModel result;
  GridModel model;
};

// With no sort, filter or grouping, display rows are the source rows. Row 3 is JONES, whose NULL
// SAL shows as empty text while IsNullRole reports true. Alignment, kind and the "col"-prefixed
// name are derived from the field type and name.
TEST_F(GridModelTest, PassThroughKeepsNothingPerRow) {
  open();
  EXPECT_EQ(model.rowCount(), 8);
  EXPECT_EQ(model.columnCount(), 5);
  EXPECT_EQ(model.headerData(kSal, Qt::Horizontal, Qt::DisplayRole).toString(), "SAL");
  EXPECT_EQ(model.index(3, kSal).data().toString(), "");
  EXPECT_TRUE(model.index(3, kSal).data(IsNullRole).toBool());
  EXPECT_EQ(model.index(0, kHiredate).data().toString(), "1980-12-17");
  EXPECT_EQ(model.column(kSal).alignment, ColumnAlignment::Right);
  EXPECT_EQ(model.column(kHiredate).kind, ColumnKind::Date);
  EXPECT_EQ(model.column(kEname).name, "colENAME");
}

// Ascending SAL gives 800 SMITH ... 5000 KING with the NULLs (JONES, JAMES) last; descending puts
// them first. In both directions the NULLs keep source order, and SortState::None restores source
// order.
TEST_F(GridModelTest, SortOrdersNullsLikeOracle) {
  open();
  model.setSortState(kSal, SortState::Ascending);
  EXPECT_EQ(shown(), (QStringList{"SMITH", "WARD", "ALLEN", "CLARK", "BLAKE", "KING", "JONES", "JAMES"}));
  model.setSortState(kSal, SortState::Descending);
  EXPECT_EQ(shown(), (QStringList{"JONES", "JAMES", "KING", "BLAKE", "CLARK", "ALLEN", "WARD", "SMITH"}));
  model.setSortState(kSal, SortState::None);
  EXPECT_EQ(shown().first(), "SMITH");
  EXPECT_EQ(model.rowOfSourceRow(7), 7);
}

// NUMBER values come as text when a double cannot hold them; those that
// differ only past a double's digits are still told apart.
TEST_F(GridModelTest, NumbersBeyondADoublesDigitsSortGroupAndFilterApart) {
  // The two values differ only in the twentieth digit, which a double cannot hold. Equal values (A
  // and D) keep source order in both directions, distinctValues lists each value once in ascending
  // order, and grouping makes three groups.
  const QString big = "12345678901234567890.5", bigger = "12345678901234567891.5";
  source.reset(empFields(), {{1, "B", 10, bigger, QVariant()},
                             {2, "A", 10, big, QVariant()},
                             {3, "C", 10, 1.0, QVariant()},
                             {4, "D", 10, big, QVariant()}});
  result.setSource(&source);
  model.setSourceModel(&result);
  model.setSortState(kSal, SortState::Ascending);
  EXPECT_EQ(shown(), (QStringList{"C", "A", "D", "B"}));
  model.setSortState(kSal, SortState::Descending);
  EXPECT_EQ(shown(), (QStringList{"B", "A", "D", "C"}));
  model.setSortState(kSal, SortState::None);
  EXPECT_EQ(model.distinctValues(kSal), (QVariantList{1.0, big, bigger}));
  model.setColumnFilter(kSal, ColumnFilter::equalTo(big));
  EXPECT_EQ(shown(), (QStringList{"A", "D"}));
  model.clearFilter();
  model.groupBy(kSal);
  EXPECT_EQ(shown().filter("[").size(), 3);
}

// DEPTNO descending puts the NULL-dept JAMES first, then 30 (ALLEN, BLAKE, WARD by name), 20 and
// 10. A sort without keepOthers drops the DEPTNO key, and EMPNO descending brings JAMES (7900,
// source row 7) to the top.
TEST_F(GridModelTest, MultiSortKeepsClickOrderAndSingleSortClearsOthers) {
  open();
  model.setSortState(kDeptno, SortState::Descending);
  model.setSortState(kEname, SortState::Ascending, /*keepOthers=*/true);
  EXPECT_EQ(shown(), (QStringList{"JAMES", "ALLEN", "BLAKE", "WARD", "JONES", "SMITH", "CLARK", "KING"}));
  EXPECT_EQ(model.sortColumns(), (std::vector<int>{kDeptno, kEname}));
  model.setSortState(kEmpno, SortState::Descending);
  EXPECT_EQ(model.sortColumns(), (std::vector<int>{kEmpno}));
  EXPECT_EQ(model.column(kDeptno).sortState, SortState::None);
  EXPECT_EQ(shown().first(), "JAMES");
  // Display rows map back to the source rows they show.
  EXPECT_EQ(model.sourceRow(0), 7);
  EXPECT_EQ(model.mapFromSource(result.index(7, kEname)).row(), 0);
}

// Each action needs every row, so the three-row batch source must be drained first. Afterwards the
// filter shows the three dept-30 rows, and the other actions show all eight.
TEST_F(GridModelTest, IncrementalSourceIsFetchedFullyBeforeSortFilterGroupOrSummary) {
  struct Case {
    const char* name;
    std::function<void(GridModel&)> act;
  };
  const Case cases[] = {
      {"sort", [](GridModel& m) { m.setSortState(kEname, SortState::Ascending); }},
      {"filter", [](GridModel& m) { m.setColumnFilter(kDeptno, ColumnFilter::equalTo(30)); }},
      {"group", [](GridModel& m) { m.groupBy(kDeptno); }},
      {"footer", [](GridModel& m) { m.setFooterSummary(kSal, cstSum); }},
  };
  for (const Case& c : cases) {
    MemoryRowSource source;
    ResultModel result;
    GridModel model;
    source.reset(empFields(), empRows(), 3);
    result.setSource(&source);
    model.setSourceModel(&result);
    ASSERT_EQ(model.rowCount(), 3) << c.name;
    EXPECT_TRUE(model.canFetchMore({}));
    c.act(model);
    EXPECT_TRUE(source.allFetched()) << c.name;
    EXPECT_FALSE(model.canFetchMore({})) << c.name;
    EXPECT_EQ(model.shownRowCount(), std::string(c.name) == "filter" ? 3 : 8) << c.name;
  }
}

// Reopening while sorted must not fetch inside the source's reset notice. Only the first batch of
// 3 is there until the event loop runs; then the rest is fetched and sorted again.
TEST_F(GridModelTest, ReopenedSourceIsSortedAgainOnlyAfterItsResetNotice) {
  open();
  model.setSortState(kEname, SortState::Ascending);
  source.reset(empFields(), empRows(), 3);
  EXPECT_EQ(source.fetchCalls(), 0);  // nothing fetched from inside the source's own notice
  EXPECT_EQ(model.rowCount(), 3);
  QCoreApplication::processEvents();
  EXPECT_TRUE(source.allFetched());
  EXPECT_EQ(shown().first(), "ALLEN");
}

// With nothing set, one fetchMore pulls exactly one batch, 3 to 6 rows, and display row 5 is
// source row 5, CLARK.
TEST_F(GridModelTest, ScrollingFetchesIncrementallyWhenNothingIsSet) {
  open(3);
  EXPECT_EQ(model.rowCount(), 3);
  model.fetchMore({});
  EXPECT_EQ(model.rowCount(), 6);
  EXPECT_EQ(model.index(5, kEname).data().toString(), "CLARK");
  EXPECT_EQ(source.fetchCalls(), 1);
}

// Column filters combine with "and", and filterText lists them. The custom filter ANDs with them
// too: all three dept-30 names contain A, and so does JAMES once the filter is DEPTNO equal to
// NULL. clearFilter removes the custom filter as well, and distinctValues puts NULL last.
TEST_F(GridModelTest, FiltersCombineAndClear) {
  open();
  ColumnFilter sal;
  sal.conditions = {{FilterOp::Greater, 1000.0}};
  model.setColumnFilter(kSal, sal);
  model.setColumnFilter(kDeptno, ColumnFilter::equalTo(30));
  EXPECT_EQ(shown(), (QStringList{"ALLEN", "WARD", "BLAKE"}));
  EXPECT_EQ(model.filterText(), "DEPTNO = '30' and SAL > '1000'");
  model.setCustomFilter([](const RowSource& s, int r) { return s.value(r, kEname).toString().contains('A'); },
                        "ENAME contains A");
  EXPECT_EQ(shown(), (QStringList{"ALLEN", "WARD", "BLAKE"}));
  model.setColumnFilter(kSal, {});
  model.setColumnFilter(kDeptno, ColumnFilter::equalTo(QVariant()));
  EXPECT_EQ(shown(), (QStringList{"JAMES"}));
  model.clearFilter();
  EXPECT_FALSE(model.isFiltered());
  EXPECT_EQ(model.rowCount(), 8);
  EXPECT_EQ(model.distinctValues(kDeptno), (QVariantList{10, 20, 30, QVariant()}));
}

// Groups come in ascending DEPTNO order with the NULL group last. NULL salaries add nothing: dept
// 20 sums to 800 (JONES is NULL) and the NULL group to 0. Data rows in a one-level grouping have
// NodeLevelRole 1, and header rows cannot be edited.
TEST_F(GridModelTest, GroupingFlattensGroupsRowsAndFooters) {
  open();
  model.groupBy(kDeptno);
  model.setGroupSummary(kSal, cstSum);
  EXPECT_EQ(shown(), (QStringList{"[DEPTNO : 10]", "CLARK", "KING", "{SUM=7450}", "[DEPTNO : 20]", "SMITH",
                                  "JONES", "{SUM=800}", "[DEPTNO : 30]", "ALLEN", "WARD", "BLAKE",
                                  "{SUM=5700}", "[DEPTNO : ]", "JAMES", "{SUM=0}"}));
  EXPECT_EQ(model.topLevelCount(), 4);
  EXPECT_EQ(model.rowKind(0), RowKind::GroupHeader);
  EXPECT_EQ(model.index(1, kEname).data(NodeLevelRole).toInt(), 1);
  EXPECT_FALSE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);

  // Display row 4 is dept 20's header. Collapsing hides its rows and footer, and expanding
  // restores them.
  const int group20 = model.groupOfRow(4);
  model.setExpanded(group20, false);
  EXPECT_EQ(shown().mid(4, 2), (QStringList{"[DEPTNO : 20]", "[DEPTNO : 30]"}));
  model.setExpanded(group20, true);
  EXPECT_EQ(shown().mid(4, 4), (QStringList{"[DEPTNO : 20]", "SMITH", "JONES", "{SUM=800}"}));
}

// Dept 10 holds CLARK 2450 and KING 5000: sum 7450, avg 3725. Over all rows the six non-NULL
// salaries sum to 13950, so COUNT=6 and AVG=2325. HIREDATE MIN skips JAMES's NULL. cstNone yields
// empty text but still counts as a footer cell, while EMPNO has none.
TEST_F(GridModelTest, GroupAndFooterSummaries) {
  struct Case {
    int column;
    SummaryKind kind;
    QString dept10;
    QString footer;
  };
  const Case cases[] = {
      {kSal, cstSum, "SUM=7450", "SUM=13950"},  {kSal, cstMin, "MIN=2450", "MIN=800"},
      {kSal, cstMax, "MAX=5000", "MAX=5000"},   {kSal, cstCount, "COUNT=2", "COUNT=6"},
      {kSal, cstAvg, "AVG=3725", "AVG=2325"},   {kHiredate, cstMin, "MIN=1981-06-09", "MIN=1980-12-17"},
      {kEname, cstCount, "COUNT=2", "COUNT=8"}, {kSal, cstNone, "", ""},
  };
  for (const Case& c : cases) {
    open();
    model.groupBy(kDeptno);
    model.setGroupSummary(c.column, c.kind);
    model.setFooterSummary(c.column, c.kind);
    const int g10 = model.groupOfRow(0);
    EXPECT_EQ(model.groupFooterText(g10, c.column), c.dept10) << c.dept10.toStdString();
    EXPECT_TRUE(model.hasGroupFooterCell(g10, c.column));
    EXPECT_FALSE(model.hasGroupFooterCell(g10, kEmpno));
    EXPECT_EQ(model.footerText(c.column), c.footer);
  }
}

// The footer sums only the filtered dept-10 rows. Changing CLARK from 2450 to 3000 makes it 8000
// and emits footerChanged even before any post.
TEST_F(GridModelTest, FooterFollowsTheFilterAndEdits) {
  open();
  model.setFooterSummary(kSal, cstSum);
  model.setColumnFilter(kDeptno, ColumnFilter::equalTo(10));
  EXPECT_EQ(model.footerText(kSal), "SUM=7450");
  int footerSignals = 0;
  QObject::connect(&model, &GridModel::footerChanged, [&] { ++footerSignals; });
  ASSERT_TRUE(model.setData(model.index(0, kSal), 3000.0, Qt::EditRole));
  EXPECT_GE(footerSignals, 1);
  EXPECT_EQ(model.footerText(kSal), "SUM=8000");
}

// A second groupBy nests under the first and sorts its column ascending. Dept 30 (top-level index
// 2 after 10 and 20) has three distinct salaries, so three sub-groups, with WARD at level 2.
// Ungrouping DEPTNO moves SAL to group index 0.
TEST_F(GridModelTest, SecondGroupByBecomesTheNextLevel) {
  open();
  model.groupBy(kDeptno);
  model.groupBy(kSal);
  EXPECT_EQ(model.groupColumns(), (std::vector<int>{kDeptno, kSal}));
  EXPECT_EQ(model.column(kSal).groupIndex, 1);
  EXPECT_EQ(model.column(kSal).sortState, SortState::Ascending);
  // Dept 30: ALLEN 1600, WARD 1250, BLAKE 2850 -> three sub-groups in salary order.
  const GridNode dept30 = model.topLevelNode(2);
  ASSERT_EQ(model.childCount(dept30), 3);
  EXPECT_EQ(model.nodeDisplayText(model.childOf(dept30, 0), kSal), "1250");
  EXPECT_EQ(model.levelOf(model.childOf(dept30, 0)), 1);
  const GridNode ward = model.childOf(model.childOf(dept30, 0), 0);
  EXPECT_EQ(model.levelOf(ward), 2);
  EXPECT_EQ(model.nodeDisplayText(ward, kEname), "WARD");
  EXPECT_EQ(model.parentOf(model.parentOf(ward)), dept30);

  model.ungroup(kDeptno);
  EXPECT_EQ(model.groupColumns(), (std::vector<int>{kSal}));
  EXPECT_EQ(model.column(kSal).groupIndex, 0);
}

// A BLOB column, a column with disableGrouping set, and a column already grouped all report false
// from canGroupBy, and groupBy on the BLOB column is ignored.
TEST_F(GridModelTest, BlobAndDisabledColumnsCannotGroup) {
  QVector<FieldInfo> fields = empFields();
  fields.push_back({"PHOTO", "", FieldType::OraBlob, 0, true, false});
  source.reset(fields, {{1, "A", 10, 1.0, QVariant(), QByteArray("x")}});
  result.setSource(&source);
  model.setSourceModel(&result);
  EXPECT_FALSE(model.canGroupBy(5));
  model.groupBy(5);
  EXPECT_TRUE(model.groupColumns().empty());
  GridColumn c = model.column(kEname);
  c.disableGrouping = true;
  model.setColumn(kEname, c);
  EXPECT_FALSE(model.canGroupBy(kEname));
  model.groupBy(kDeptno);
  EXPECT_FALSE(model.canGroupBy(kDeptno));  // already grouped
}

// forEachNode goes depth-first, each group before its rows, and visits collapsed groups too.
// groupFootersBelow lists the ids of groups whose footer follows a node. Even a cstNone summary
// item creates a footer: KING, last in dept 10, gets that group's id, CLARK none.
TEST_F(GridModelTest, NodeWalkAndGroupFootersForExport) {
  open();
  model.groupBy(kDeptno);
  QStringList walk;
  model.forEachNode([&](const GridNode& n) {
    QString s = n.kind == GridNode::Group ? "G" + model.nodeDisplayText(n, kDeptno)
                                          : model.nodeDisplayText(n, kEname);
    walk << s;
  });
  // Expansion does not matter to the walk.
  model.setExpanded(model.groupOfRow(0), false);
  QStringList again;
  model.forEachNode([&](const GridNode& n) { again << QString::number(n.id); });
  EXPECT_EQ(walk.size(), again.size());
  EXPECT_EQ(walk.mid(0, 4), (QStringList{"G10", "CLARK", "KING", "G20"}));

  // No summary items: no group footers.
  const GridNode king = model.childOf(model.topLevelNode(0), 1);
  EXPECT_TRUE(model.groupFootersBelow(king).empty());
  model.setGroupSummary(kEmpno, cstNone);
  EXPECT_EQ(model.groupFootersBelow(king), (std::vector<int>{model.topLevelNode(0).id}));
  EXPECT_TRUE(model.groupFootersBelow(model.childOf(model.topLevelNode(0), 0)).empty());
  EXPECT_EQ(model.indexOf(king), 1);
}

// After sorting, display row 0 is ALLEN, source row 1. setData opens an edit on the source, and
// result.post() writes it. The inserted row is placed before the source row of display row 2 and
// is still found at display row 2 after its post.
TEST_F(GridModelTest, EditingRoundTripOnTheMemorySource) {
  open();
  model.setSortState(kEname, SortState::Ascending);  // ALLEN first
  ASSERT_TRUE(model.flags(model.index(0, kSal)) & Qt::ItemIsEditable);
  EXPECT_TRUE(model.setData(model.index(0, kSal), 1700.0, Qt::EditRole));
  EXPECT_TRUE(source.isEditing());
  EXPECT_TRUE(result.post());
  EXPECT_EQ(source.value(1, kSal).toDouble(), 1700.0);
  EXPECT_EQ(model.index(0, kSal).data().toString(), "1700");

  const int before = model.sourceRow(2);
  const int row = result.insertRow(before);
  ASSERT_GE(row, 0);
  EXPECT_EQ(model.rowCount(), 9);
  EXPECT_EQ(model.sourceRow(2), row);  // the new row stands where it was inserted
  EXPECT_TRUE(model.setData(model.index(2, kEname), "ADAMS", Qt::EditRole));
  EXPECT_TRUE(result.post());
  EXPECT_EQ(model.index(2, kEname).data().toString(), "ADAMS");

  EXPECT_TRUE(result.deleteRow(model.sourceRow(2)));
  EXPECT_EQ(model.rowCount(), 8);
  EXPECT_FALSE(shown().contains("ADAMS"));
}

// A posted row goes to its group, its place in the order and through the
// filter; while it is edited it stays where it is.
TEST_F(GridModelTest, APostedRowTakesItsPlaceInGroupsOrderAndFilter) {
  // While CLARK's DEPTNO edit is open, the row stays in dept 10 even after events run. After the
  // post and the event loop it moves into dept 20 behind SMITH and JONES, and the sums become 5000
  // and 800 + 2450 = 3250.
  open();
  model.groupBy(kDeptno);
  model.setGroupSummary(kSal, cstSum);
  ASSERT_EQ(shown().mid(0, 4), (QStringList{"[DEPTNO : 10]", "CLARK", "KING", "{SUM=7450}"}));
  EXPECT_TRUE(model.setData(model.index(1, kDeptno), 20, Qt::EditRole));  // CLARK
  QCoreApplication::processEvents();
  EXPECT_EQ(shown().mid(1, 2), (QStringList{"CLARK", "KING"}));
  EXPECT_TRUE(result.post());
  QCoreApplication::processEvents();
  EXPECT_EQ(shown().mid(0, 8), (QStringList{"[DEPTNO : 10]", "KING", "{SUM=5000}", "[DEPTNO : 20]", "SMITH",
                                            "JONES", "CLARK", "{SUM=3250}"}));

  // A collapsed group stays collapsed through a post.
  model.setExpanded(model.groupOfRow(0), false);
  // With dept 10 collapsed, display row 2 is SMITH, the first row of dept 20.
  ASSERT_EQ(shown().mid(0, 2), (QStringList{"[DEPTNO : 10]", "[DEPTNO : 20]"}));
  EXPECT_TRUE(model.setData(model.index(2, kSal), 1.0, Qt::EditRole));  // SMITH
  EXPECT_TRUE(result.post());
  QCoreApplication::processEvents();
  EXPECT_EQ(shown().mid(0, 3), (QStringList{"[DEPTNO : 10]", "[DEPTNO : 20]", "SMITH"}));

  // Renaming ALLEN to ZED moves it from first to last under the ENAME sort, and a row posted out
  // of the filter (BLAKE to dept 10) leaves the view.
  model.clearGrouping();
  model.setSortState(kEname, SortState::Ascending);
  ASSERT_EQ(shown().first(), "ALLEN");
  EXPECT_TRUE(model.setData(model.index(0, kEname), "ZED", Qt::EditRole));
  EXPECT_TRUE(result.post());
  QCoreApplication::processEvents();
  EXPECT_EQ(shown().last(), "ZED");

  model.setColumnFilter(kDeptno, ColumnFilter::equalTo(30));
  EXPECT_EQ(shown(), (QStringList{"BLAKE", "WARD", "ZED"}));
  EXPECT_TRUE(model.setData(model.index(0, kDeptno), 10, Qt::EditRole));
  EXPECT_TRUE(result.post());
  QCoreApplication::processEvents();
  EXPECT_EQ(shown(), (QStringList{"WARD", "ZED"}));
}

// The post check returns an error text for a negative salary, and an empty string lets the post
// through. A rejected post shows the text as a dialog and keeps the edit open; cancel restores
// SMITH's 800.
TEST_F(GridModelTest, FailedPostIsReportedAndKeepsTheEdit) {
  qm::test::ScriptedDialogs dialogs;
  open();
  source.setPostCheck([](const MemoryRowSource::Row& r) {
    return r.value(kSal).toDouble() < 0 ? QStringLiteral("ORA-02290: check constraint violated") : QString();
  });
  EXPECT_TRUE(model.setData(model.index(0, kSal), -5.0, Qt::EditRole));
  EXPECT_FALSE(result.post());
  EXPECT_EQ(dialogs.texts(), QStringList{"ORA-02290: check constraint violated"});
  EXPECT_TRUE(source.isEditing());
  EXPECT_EQ(model.index(0, kSal).data().toString(), "-5");  // the user's value is not lost
  EXPECT_TRUE(result.cancel());
  EXPECT_EQ(model.index(0, kSal).data().toString(), "800");
}

// Each of the three refused changes (setData, deleteRow, insertRow) is reported with the same kind
// of dialog, so three texts are recorded.
TEST_F(GridModelTest, ReadOnlySourceRefusesEdits) {
  qm::test::ScriptedDialogs dialogs;
  open();
  source.setReadOnly(true);
  EXPECT_FALSE(model.flags(model.index(0, kSal)) & Qt::ItemIsEditable);
  EXPECT_FALSE(model.setData(model.index(0, kSal), 1.0, Qt::EditRole));
  EXPECT_FALSE(result.deleteRow(0));
  EXPECT_EQ(result.insertRow(0), -1);
  EXPECT_EQ(model.rowCount(), 8);
  EXPECT_EQ(dialogs.texts().size(), 3);
  EXPECT_EQ(dialogs.texts().first(), "Cannot modify a read-only dataset");
}

// The reopened source keeps DEPTNO and ENAME in a new order. Settings follow the field, not the
// index: ENAME's caption moves to index 1, and grouping moves to index 0 once events run. That
// gives 2 group headers plus 3 rows and no footers. resetColumns drops both settings.
TEST_F(GridModelTest, ReopenKeepsSettingsOfFieldsThatRemain) {
  open();
  GridColumn c = model.column(kEname);
  c.caption = "Name";
  model.setColumn(kEname, c);
  model.groupBy(kDeptno);
  QVector<FieldInfo> fields = {empFields()[kDeptno], empFields()[kEname]};
  source.reset(fields, {{10, "X"}, {20, "Y"}, {10, "Z"}});
  QCoreApplication::processEvents();  // the groups come back once the source has opened
  EXPECT_EQ(model.column(1).caption, "Name");
  EXPECT_EQ(model.groupColumns(), (std::vector<int>{0}));
  EXPECT_EQ(model.rowCount(), 2 + 3);
  model.resetColumns();
  EXPECT_EQ(model.column(1).caption, "ENAME");
  EXPECT_TRUE(model.groupColumns().empty());
}

}  // namespace
}  // namespace qm::grid
