/*
 * Tests the grid's header and footer popup menus and the manager that picks between them, using a
 * DataGrid over a four-column in-memory row source. SetUp loads the source, builds the default
 * columns and shows the grid, so header sections and rows have screen positions. Each test calls
 * Prepare(grid, column) to match the menu items to that column's current state, triggers an item,
 * and then checks the grid. Because item checks and enabled states are read from the grid only
 * during Prepare, the tests call Prepare again after each trigger before reading a check mark.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QMenu>

#include "dataviews/dxGridMenus.h"
#include "platform/grid/GridWidgets.h"
#include "platform/grid/MemoryRowSource.h"

namespace qm::dataviews {
namespace {

using namespace qm::grid;

// Indexes of the four fields in the order SetUp passes them, used as grid column indexes; for
// example, a footer summary on kSal names field "SAL".
constexpr int kName = 0, kDept = 1, kSal = 2, kHired = 3;

class GridMenusTest : public ::testing::Test {
protected:
  void SetUp() override {
    // DEPT values 10, 10, 20 give two groups, SAL sums to 600 with 200 as the largest in group 10,
    // and HIRED is null in every row; later tests rely on these numbers.
    source.reset({{"NAME", "", FieldType::String, 10, true, false},
                  {"DEPT", "", FieldType::Integer, 0, true, false},
                  {"SAL", "", FieldType::Float, 0, true, false},
                  {"HIRED", "", FieldType::DateTime, 0, true, false}},
                 {{"A", 10, 100.0, QVariant()}, {"B", 10, 200.0, QVariant()}, {"C", 20, 300.0, QVariant()}});
    grid.setSource(&source);
    grid.setupDefaultColumns();
    grid.resize(600, 300);
    // Showing the grid and processing events lays out header sections and rows, which the hit-test
    // tests map to grid coordinates.
    grid.show();
    QApplication::processEvents();
  }
  void TearDown() override {
    // Hides any popup a test left open, whether or not that test showed it.
    header.PopupMenu()->hide();
    footer.PopupMenu()->hide();
  }
  static QStringList captions(QMenu* menu) {
    QStringList out;
    // Separators become "-" so the whole menu, separators included, compares as one list; action
    // texts keep their '&' mnemonic markers.
    for (QAction* a : menu->actions()) out << (a->isSeparator() ? "-" : a->text());
    return out;
  }

  MemoryRowSource source;
  DataGrid grid;
  TdxDBGridHeaderPopupMenu header;
  TdxDBGridFooterPopupMenu footer;
};

// Hidden sort items still sit at the top of the action list. The data values read here are the
// ones the items carry, not their positions in the menu.
TEST_F(GridMenusTest, HeaderMenuItemsInOrderWithTheSortItemsHidden) {
  EXPECT_EQ(
      captions(header.PopupMenu()),
      (QStringList{"Sort &Ascending", "Sort &Descending", "-", "&Group By This Column", "&Remove This Column",
                   "Column &Selector...", "-", "&Alignment", "Best &Fit", "-", "Best Fit (All Columns)"}));
  EXPECT_FALSE(header.sortAscending()->isVisible());
  EXPECT_FALSE(header.sortDescending()->isVisible());
  EXPECT_EQ(header.sortDescending()->data().toInt(), 2);
  EXPECT_EQ(header.alignmentItem(1)->text(), "Align &Right");
  EXPECT_EQ(header.alignmentItem(1)->data().toInt(), 1);
}

// FAIL makes a Prepare that does not throw count as a failure; both a column of -1 and a null grid
// must raise EGridMenuError.
TEST_F(GridMenusTest, UpdateWithoutAColumnIsAnAssertion) {
  try {
    header.Prepare(&grid, -1);
    FAIL();
  } catch (const EGridMenuError& e) {
    EXPECT_STREQ(e.what(), "Parameter column is NULL");
  }
  EXPECT_THROW(footer.Prepare(nullptr, 0), EGridMenuError);
}

// NAME can be removed while three other columns are visible. Once NAME, DEPT and SAL are all
// hidden, HIRED is the only visible column and Remove is disabled for it.
TEST_F(GridMenusTest, RemoveIsDisabledForTheOnlyVisibleColumn) {
  header.Prepare(&grid, kName);
  EXPECT_TRUE(header.removeItem()->isEnabled());
  header.removeItem()->trigger();
  EXPECT_FALSE(grid.isColumnVisible(kName));
  grid.setColumnVisible(kDept, false);
  grid.setColumnVisible(kSal, false);
  header.Prepare(&grid, kHired);
  EXPECT_FALSE(header.removeItem()->isEnabled());
}

// The check mark follows the grid's chooser state as read at Prepare, not the trigger itself, so
// each check is read after a fresh Prepare.
TEST_F(GridMenusTest, ColumnSelectorTogglesAndItsCheckFollowsTheBox) {
  header.Prepare(&grid, kName);
  EXPECT_FALSE(header.columnSelectorItem()->isChecked());
  header.columnSelectorItem()->trigger();
  EXPECT_TRUE(grid.isColumnChooserVisible());
  header.Prepare(&grid, kName);
  EXPECT_TRUE(header.columnSelectorItem()->isChecked());
  header.columnSelectorItem()->trigger();
  EXPECT_FALSE(grid.isColumnChooserVisible());
  header.Prepare(&grid, kName);
  EXPECT_FALSE(header.columnSelectorItem()->isChecked());
}

// Grouping appends a level: DEPT becomes level 0 and SAL becomes level 1, so groupIndex is 1. A
// column that is already grouped gets a disabled Group By item.
TEST_F(GridMenusTest, SecondGroupByBecomesTheNextLevelAndGroupedColumnsAreRefused) {
  header.Prepare(&grid, kDept);
  ASSERT_TRUE(header.groupByItem()->isEnabled());
  header.groupByItem()->trigger();
  header.Prepare(&grid, kSal);
  header.groupByItem()->trigger();
  EXPECT_EQ(grid.gridModel()->groupColumns(), (std::vector<int>{kDept, kSal}));
  EXPECT_EQ(grid.column(kSal).groupIndex, 1);
  header.Prepare(&grid, kDept);
  EXPECT_FALSE(header.groupByItem()->isEnabled());
}

// SAL is a Float field, so Prepare checks item 1 ("Align Right") before anything is set.
// Triggering item 2 sets Center, and the next Prepare moves the radio to it.
TEST_F(GridMenusTest, AlignmentRadioFollowsTheColumnAndSetsIt) {
  header.Prepare(&grid, kSal);  // numbers stand right
  EXPECT_FALSE(header.alignmentItem(0)->isChecked());
  EXPECT_TRUE(header.alignmentItem(1)->isChecked());
  header.alignmentItem(2)->trigger();
  EXPECT_EQ(grid.columnAlignment(kSal), ColumnAlignment::Center);
  header.Prepare(&grid, kSal);
  EXPECT_TRUE(header.alignmentItem(2)->isChecked());
  EXPECT_FALSE(header.alignmentItem(1)->isChecked());
}

// A descending sort on NAME is cleared when the menu sorts SAL, so only one column keeps a sort
// state.
TEST_F(GridMenusTest, SortItemsClearOtherSortsAndFollowTheColumn) {
  grid.sortBy(kName, SortState::Descending);
  header.Prepare(&grid, kSal);
  header.sortDescending()->trigger();
  EXPECT_EQ(grid.column(kName).sortState, SortState::None);
  header.Prepare(&grid, kSal);
  EXPECT_TRUE(header.sortDescending()->isChecked());
  EXPECT_FALSE(header.sortAscending()->isChecked());
}

TEST_F(GridMenusTest, FooterMenuOrderAndKindsByFieldType) {
  // The menu order differs from kind order: None is kind 0 but comes last, after a separator.
  EXPECT_EQ(captions(footer.PopupMenu()),
            (QStringList{"Summary", "Minimum", "Maximum", "Count", "Average", "-", "None"}));
  struct Case {
    int column;
    const char* enabled;
  };  // kinds 0..5: N S m M C A
  // Tracing "N...C." for NAME: only characters 0 (None) and 4 (Count) are not '.', so a String
  // column allows just those two. DateTime adds min and max, and both numeric types allow all six.
  const Case cases[] = {{kName, "N...C."}, {kHired, "N.mMC."}, {kSal, "NSmMCA"}, {kDept, "NSmMCA"}};
  for (const Case& c : cases) {
    // IsGroupFooter is a public flag that Prepare reads, so it is reset to false before each
    // column to prepare for the grid footer.
    footer.IsGroupFooter = false;
    footer.Prepare(&grid, c.column);
    for (int kind = 0; kind < 6; ++kind)
      EXPECT_EQ(footer.kindItem(kind)->isEnabled(), c.enabled[kind] != '.') << c.column << " kind " << kind;
  }
}

// Choosing Sum stores the kind and the column's field name, and the footer shows 100+200+300 as
// "SUM=600".
TEST_F(GridMenusTest, FooterChoiceSetsTheColumnSummary) {
  footer.IsGroupFooter = false;
  footer.Prepare(&grid, kSal);
  EXPECT_TRUE(footer.kindItem(cstNone)->isChecked());
  footer.kindItem(cstSum)->trigger();
  EXPECT_EQ(grid.column(kSal).summaryFooterType, cstSum);
  EXPECT_EQ(grid.column(kSal).summaryFooterField, "SAL");
  EXPECT_EQ(grid.gridModel()->footerText(kSal), "SUM=600");
  footer.Prepare(&grid, kSal);
  EXPECT_TRUE(footer.kindItem(cstSum)->isChecked());
}

// Only requests 0 and 3 are tried here: 0 returns the shared instance and 3 throws with its number
// in the message. After Release, request 0 returns null.
TEST_F(GridMenusTest, ManagerIsOneInstanceAndRefusesUnknownRequests) {
  TdxDBGridPopupMenuManager* first = TdxDBGridPopupMenuManager::Instance();
  EXPECT_EQ(TdxDBGridPopupMenuManager::Instance(), first);
  EXPECT_EQ(TdxDBGridPopupMenuManager::AccessInstance(0), first);
  try {
    TdxDBGridPopupMenuManager::AccessInstance(3);
    FAIL();
  } catch (const EGridMenuError& e) {
    EXPECT_STREQ(e.what(), "Illegal request 3 in AccessInstance");
  }
  TdxDBGridPopupMenuManager::Release();
  EXPECT_EQ(TdxDBGridPopupMenuManager::AccessInstance(0), nullptr);
}

TEST_F(GridMenusTest, ManagerShowsTheHeaderMenuOnAHeaderAndNothingElsewhere) {
  TdxDBGridPopupMenuManager manager;
  QHeaderView* h = grid.view()->horizontalHeader();
  // Four pixels into SAL's header section, mapped from header coordinates to the grid's, since
  // ShowGridPopupAt takes grid-relative points.
  const QPoint onSal = h->mapTo(&grid, QPoint(h->sectionViewportPosition(kSal) + 4, 4));
  EXPECT_TRUE(manager.ShowGridPopupAt(&grid, onSal, QPoint(10, 10)));
  EXPECT_EQ(manager.HeaderMenu()->Column(), kSal);
  EXPECT_TRUE(manager.HeaderMenu()->PopupMenu()->isVisible());
  manager.HeaderMenu()->PopupMenu()->hide();
  const QPoint onCell =
      grid.view()->viewport()->mapTo(&grid, QPoint(4, grid.view()->rowViewportPosition(0) + 2));
  // A data cell is neither header nor footer, so no menu shows and the call returns false.
  EXPECT_FALSE(manager.ShowGridPopupAt(&grid, onCell, QPoint(10, 10)));
}

TEST_F(GridMenusTest, GroupFooterClickAddsAnItemOfKindNoneForItsColumn) {
  grid.groupBy(kDept);
  // Grouping by DEPT and giving NAME a group summary makes group footer rows appear in the model.
  grid.gridModel()->setGroupSummary(kName, cstCount);  // group footers show
  QApplication::processEvents();
  TdxDBGridPopupMenuManager manager;
  GridView* view = grid.view();
  const int footerRow = 3;  // group 10: header, A, B, footer
  ASSERT_EQ(grid.gridModel()->rowKind(footerRow), RowKind::GroupFooter);
  const QPoint at =
      view->viewport()->mapTo(&grid, QPoint(view->horizontalHeader()->sectionViewportPosition(kSal) + 4,
                                            view->rowViewportPosition(footerRow) + 2));
  ASSERT_TRUE(manager.ShowGridPopupAt(&grid, at, QPoint(10, 10)));
  manager.FooterMenu()->PopupMenu()->hide();
  // The click on SAL's cell in the group footer created a group summary item for SAL with kind
  // None, and the footer menu was prepared for that item.
  const int item = grid.gridModel()->findGroupSummaryItem(kSal);
  ASSERT_GE(item, 0);
  EXPECT_EQ(grid.gridModel()->groupSummaryItems()[item].kind, cstNone);
  EXPECT_TRUE(manager.FooterMenu()->IsGroupFooter);
  EXPECT_EQ(manager.FooterMenu()->SummaryItem, item);
  EXPECT_TRUE(manager.FooterMenu()->kindItem(cstNone)->isChecked());
  manager.FooterMenu()->kindItem(cstMax)->trigger();
  // Group 10 holds A (100) and B (200), so a Max summary in its footer reads "MAX=200".
  EXPECT_EQ(grid.gridModel()->groupFooterText(grid.gridModel()->topLevelNode(0).id, kSal), "MAX=200");
}

}  // namespace
}  // namespace qm::dataviews
