/*
 * Drives a shown DataGrid over a MemoryRowSource filled with the employee test rows, and checks
 * the model, source and widget state that result. It works through header signals, delegate
 * editors, the group panel, the column chooser, keys, mouse events and the layout calls. Before
 * each test the fixture fills the source, attaches it, builds the default columns, shows the grid
 * and flushes events, so views have geometry for hit tests and painting. key delivers one
 * synthetic key press straight to a widget, and inGrid maps a child's point into grid coordinates
 * for hitTest. Tests that need another source setup reset the fixture's source or build their own
 * grid.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include "GridTestData.h"
#include "platform/grid/DataGrid.h"
#include "platform/grid/GridDelegate.h"
#include "platform/grid/GridWidgets.h"
#include "support/ScriptedDialogs.h"

namespace qm::grid {
namespace {

using test::empFields;
using test::empRows;

// These are the column indexes of the employee fields, in the order empFields gives them. Every
// test that names a column relies on this order.
constexpr int kEmpno = 0, kEname = 1, kDeptno = 2, kSal = 3, kHiredate = 4;

class GridWidgetTest : public ::testing::Test {
protected:
  // The order matters: the source is filled before setSource, and columns are set up from its
  // fields. Showing the grid and processing events lays out the header and viewport before any
  // test measures them.
  void SetUp() override {
    source.reset(empFields(), empRows());
    grid.setSource(&source);
    grid.setupDefaultColumns();
    grid.resize(700, 400);
    grid.show();
    QApplication::processEvents();
  }
  // Only a press is sent, with no release. sendEvent delivers it synchronously, so its effects are
  // visible as soon as key returns.
  void key(QWidget* w, int k, const QString& text = {}, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, k, mods, text);
    QApplication::sendEvent(w, &press);
  }
  QPoint inGrid(QWidget* w, QPoint p) const { return w->mapTo(&grid, p); }

  MemoryRowSource source;
  DataGrid grid;
};

// The click signal is emitted directly, without a mouse event. One click sorts ascending and a
// second click on the same column sorts descending. Clicking another column without Shift drops
// the earlier sort.
TEST_F(GridWidgetTest, HeaderClicksSortAndToggle) {
  QHeaderView* header = grid.view()->horizontalHeader();
  emit header->sectionClicked(kEname);
  EXPECT_EQ(grid.column(kEname).sortState, SortState::Ascending);
  EXPECT_EQ(grid.gridModel()->index(0, kEname).data().toString(), "ALLEN");
  emit header->sectionClicked(kEname);
  EXPECT_EQ(grid.column(kEname).sortState, SortState::Descending);
  EXPECT_EQ(grid.gridModel()->index(0, kEname).data().toString(), "WARD");
  emit header->sectionClicked(kSal);  // no Shift: the other sort goes
  EXPECT_EQ(grid.column(kEname).sortState, SortState::None);
}

// An owner that orders the rows elsewhere takes the click; the grid shows
// the mark it sets and leaves the rows in their order. Marks and header
// icons stay when the owner reopens the same fields.
TEST_F(GridWidgetTest, AnOwnerTakesHeaderClicksAndSetsMarksAndIcons) {
  // While a handler is set, a header click only reports the column: the grid neither sorts nor
  // marks it. setSortMark then sets the arrow but leaves row 0 unchanged. A source reset with the
  // same fields keeps the mark, the icon and the changed width. Clearing the handler restores
  // normal sorting, so the SAL click sorts and the handler is not called again.
  std::vector<int> clicked;
  grid.setHeaderClickHandler([&clicked](int c) { clicked.push_back(c); });
  QHeaderView* header = grid.view()->horizontalHeader();
  const QString first = grid.gridModel()->index(0, kEname).data().toString();
  emit header->sectionClicked(kEname);
  EXPECT_EQ(clicked, std::vector<int>{kEname});
  EXPECT_EQ(grid.column(kEname).sortState, SortState::None);
  grid.setSortMark(kEname, SortState::Descending);
  EXPECT_EQ(grid.column(kEname).sortState, SortState::Descending);
  EXPECT_EQ(grid.gridModel()->index(0, kEname).data().toString(), first);
  QPixmap pm(16, 16);
  pm.fill(Qt::red);
  const int width = grid.columnWidth(kEmpno);
  grid.setHeaderIcon(kEmpno, QIcon(pm));
  grid.setColumnWidth(kEmpno, width + 18);
  source.reset(empFields(), empRows());
  EXPECT_EQ(grid.column(kEname).sortState, SortState::Descending);
  EXPECT_FALSE(grid.column(kEmpno).headerIcon.isNull());
  EXPECT_EQ(grid.columnWidth(kEmpno), width + 18);
  EXPECT_FALSE(grid.isGrouped());
  grid.groupBy(kDeptno);
  EXPECT_TRUE(grid.isGrouped());
  grid.setHeaderClickHandler({});
  emit header->sectionClicked(kSal);
  EXPECT_EQ(grid.column(kSal).sortState, SortState::Ascending);
  EXPECT_EQ(clicked.size(), 1u);
}

TEST_F(GridWidgetTest, CurrentRowFollowsItsRecordThroughASort) {
  // Source row 6 holds KING. Sorting SAL descending puts the two NULL salaries first, because NULL
  // orders above every value. KING, with the highest salary, therefore lands at view row 2 while
  // keeping source row 6.
  grid.setCurrentSourceRow(6);  // KING
  grid.sortBy(kSal, SortState::Descending);
  EXPECT_EQ(grid.currentSourceRow(), 6);
  EXPECT_EQ(grid.currentRow(), 2);  // after the two NULL salaries
}

TEST_F(GridWidgetTest, ColumnChooserListsHiddenColumnsAndFollowsVisibility) {
  bool shown = false;
  // The signal carries the chooser's new visibility, so shown tracks both opening and closing.
  QObject::connect(&grid, &DataGrid::columnChooserVisibilityChanged, [&](bool v) { shown = v; });
  grid.setColumnVisible(kHiredate, false);
  grid.setColumnVisible(kEmpno, false);
  EXPECT_EQ(grid.visibleColumns(), (std::vector<int>{kEname, kDeptno, kSal}));
  grid.showColumnChooser();
  EXPECT_TRUE(grid.isColumnChooserVisible());
  EXPECT_TRUE(shown);
  auto* chooser = static_cast<ColumnChooser*>(grid.columnChooser());
  // The chooser lists only hidden columns, by caption and in column order. Double-clicking item 1,
  // HIREDATE, shows that column again and removes it from the list.
  EXPECT_EQ(chooser->captions(), (QStringList{"EMPNO", "HIREDATE"}));

  emit chooser->list()->itemDoubleClicked(chooser->list()->item(1));
  EXPECT_TRUE(grid.isColumnVisible(kHiredate));
  EXPECT_EQ(chooser->captions(), QStringList{"EMPNO"});

  grid.hideColumnChooser();
  EXPECT_FALSE(grid.isColumnChooserVisible());
  EXPECT_FALSE(shown);
}

TEST_F(GridWidgetTest, TheLastVisibleColumnStays) {
  // All five columns are asked to hide, but the last one still visible, HIREDATE, is refused, so
  // one column always remains.
  for (int c : {kEmpno, kEname, kDeptno, kSal, kHiredate}) grid.setColumnVisible(c, false);
  EXPECT_EQ(grid.visibleColumnCount(), 1);
  EXPECT_TRUE(grid.isColumnVisible(kHiredate));
}

TEST_F(GridWidgetTest, HiddenColumnKeepsItsWidth) {
  // The width is kept while the column is hidden and given back to the header section when the
  // column is shown again.
  grid.setColumnWidth(kSal, 123);
  grid.setColumnVisible(kSal, false);
  EXPECT_EQ(grid.columnWidth(kSal), 123);
  grid.setColumnVisible(kSal, true);
  EXPECT_EQ(grid.view()->horizontalHeader()->sectionSize(kSal), 123);
}

TEST_F(GridWidgetTest, DroppingAHeaderOnTheGroupPanelGroupsAtThatLevel) {
  auto* panel = static_cast<GroupPanel*>(grid.groupPanel());
  // The mime data is tagged with where the drag came from ("header" or "panel"), and dropEvent is
  // called directly. A drop at x = 1, left of the first chip, inserts at level 0, so HIREDATE
  // becomes the top group and DEPTNO moves to level 1.
  auto drop = [&](int column, QPoint at) {
    std::unique_ptr<QMimeData> mime(columnMimeData(column, "header"));
    QDropEvent event(QPointF(at), Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    panel->dropEvent(&event);
  };
  drop(kDeptno, QPoint(5, 5));
  drop(kHiredate, QPoint(1, 5));  // left of the first chip: the top level
  EXPECT_EQ(grid.gridModel()->groupColumns(), (std::vector<int>{kHiredate, kDeptno}));
  EXPECT_EQ(grid.column(kDeptno).groupIndex, 1);
  // A header dropped back from the panel ungroups.
  auto* header = static_cast<GridHeader*>(grid.view()->horizontalHeader());
  // A column tagged as coming from the panel and dropped on the header is ungrouped. The other
  // grouping stays.
  std::unique_ptr<QMimeData> mime(columnMimeData(kHiredate, "panel"));
  QDropEvent back(QPointF(5, 5), Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
  header->dropEvent(&back);
  EXPECT_EQ(grid.gridModel()->groupColumns(), (std::vector<int>{kDeptno}));
}

TEST_F(GridWidgetTest, SetupColumnsGivesKindsByFieldType) {
  // Each field type maps to a column kind. Memo gives Memo, DateTime gives Date and OraBlob gives
  // Blob, and a Blob column cannot be grouped or filtered. OraClob stays filterable.
  QVector<FieldInfo> fields = {
      {"NOTE", "", FieldType::Memo, 0, true, false},      {"DOC", "", FieldType::OraClob, 0, true, false},
      {"PIC", "", FieldType::OraBlob, 0, true, false},    {"WHEN", "", FieldType::DateTime, 0, true, false},
      {"ROWID", "", FieldType::String, 18, false, false},
  };
  source.reset(fields, {});
  grid.setupDefaultColumns();
  EXPECT_EQ(grid.column(0).kind, ColumnKind::Memo);
  EXPECT_EQ(grid.column(2).kind, ColumnKind::Blob);
  EXPECT_TRUE(grid.column(2).disableGrouping);
  EXPECT_TRUE(grid.column(2).disableFilter);
  EXPECT_FALSE(grid.column(1).disableFilter);
  EXPECT_EQ(grid.column(3).kind, ColumnKind::Date);
  EXPECT_FALSE(grid.isColumnVisible(4));  // a hidden field gives a hidden column
  EXPECT_FALSE(grid.canGroupBy(2));
}

TEST_F(GridWidgetTest, CellTextsByColumnKind) {
  QImage img(2, 2, QImage::Format_RGB32);
  img.fill(Qt::red);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  img.save(&buffer, "PNG");
  // The memo's line break is shown as a space, keeping the cell on one line. Bytes that load as an
  // image show as "(Picture)" and other bytes as "(BLOB)". A NULL memo shows as empty, and
  // maxDisplayLength 4 cuts the memo to "line".
  source.reset(
      {{"NOTE", "", FieldType::Memo, 0, true, false}, {"PIC", "", FieldType::OraBlob, 0, true, false}},
      {{"line one\nline two", png}, {QVariant(), QByteArray("\x00\x01\x02\x03", 4)}});
  grid.setupDefaultColumns();
  auto* delegate = qobject_cast<GridDelegate*>(grid.view()->itemDelegate());
  ASSERT_TRUE(delegate);
  GridModel* m = grid.gridModel();
  EXPECT_EQ(delegate->cellText(m->index(0, 0)), "line one line two");
  EXPECT_EQ(delegate->cellText(m->index(0, 1)), "(Picture)");
  EXPECT_EQ(delegate->cellText(m->index(1, 1)), "(BLOB)");
  EXPECT_EQ(delegate->cellText(m->index(1, 0)), "");
  GridColumn memo = grid.column(0);
  memo.maxDisplayLength = 4;
  grid.setColumn(0, memo);
  EXPECT_EQ(delegate->cellText(m->index(0, 0)), "line");
  // A dump line is an 8-digit offset, then each byte as two hex digits and a space, padded to a
  // 16-byte width, then the bytes as characters with '.' for a non-printable one. Three bytes take
  // 9 of the 48 columns, leaving 39 spaces.
  EXPECT_EQ(BlobViewer::hexDump(QByteArray("AB\x01", 3)),
            "00000000  41 42 01 " + QString(39, ' ') + " AB.\n");
}

TEST_F(GridWidgetTest, MemoEditorEnterCommitsOrBreaksTheLineByWantReturns) {
  auto* delegate = qobject_cast<GridDelegate*>(grid.view()->itemDelegate());
  // Without wantReturns, Return commits once and adds no line break. With it, Return breaks the
  // line and commits nothing.
  for (bool wantReturns : {false, true}) {
    GridColumn c = grid.column(kEname);
    c.kind = ColumnKind::Memo;
    c.wantReturns = wantReturns;
    grid.setColumn(kEname, c);
    const QModelIndex index = grid.gridModel()->index(0, kEname);
    std::unique_ptr<QWidget> editor(delegate->createEditor(grid.view()->viewport(), {}, index));
    auto* memo = qobject_cast<QPlainTextEdit*>(editor.get());
    ASSERT_TRUE(memo);
    delegate->setEditorData(memo, index);
    int commits = 0;
    // The connection is removed before the next pass, so each pass counts only its own commits.
    auto conn = QObject::connect(delegate, &QAbstractItemDelegate::commitData, [&] { ++commits; });
    key(memo, Qt::Key_Return);
    QObject::disconnect(conn);
    EXPECT_EQ(commits, wantReturns ? 0 : 1) << wantReturns;
    EXPECT_EQ(memo->toPlainText().contains('\n'), wantReturns) << wantReturns;
  }
}

// An editor opened by a typed key gets that key: the typed text replaces
// the cell's, in a memo cell as in a one-line one.
TEST_F(GridWidgetTest, TypingIntoACellReplacesItsText) {
  // The X typed on the view both opens the editor and becomes its text, and the Y then follows it.
  // Escape cancels each edit, so the source still holds SMITH afterwards.
  for (ColumnKind kind : {ColumnKind::Default, ColumnKind::Memo}) {
    GridColumn c = grid.column(kEname);
    c.kind = kind;
    grid.setColumn(kEname, c);
    QAbstractItemView* view = grid.view();
    view->setCurrentIndex(grid.gridModel()->index(0, kEname));
    view->setFocus();
    key(view, Qt::Key_X, "X");
    QWidget* editor = QApplication::focusWidget();
    ASSERT_TRUE(editor && editor != view) << static_cast<int>(kind);
    key(editor, Qt::Key_Y, "Y");
    const QString text = qobject_cast<QPlainTextEdit*>(editor)
                             ? qobject_cast<QPlainTextEdit*>(editor)->toPlainText()
                         : qobject_cast<QLineEdit*>(editor) ? qobject_cast<QLineEdit*>(editor)->text()
                                                            : QString();
    EXPECT_EQ(text, "XY") << static_cast<int>(kind);
    key(editor, Qt::Key_Escape);
    QApplication::processEvents();
  }
  EXPECT_EQ(source.value(0, kEname).toString(), "SMITH");
}

TEST_F(GridWidgetTest, NumberEditorRefusesTextAndWritesNumbers) {
  // ScriptedDialogs records every dialog text. An empty list at the end shows that no message box
  // was raised.
  qm::test::ScriptedDialogs dialogs;
  auto* delegate = qobject_cast<GridDelegate*>(grid.view()->itemDelegate());
  const QModelIndex index = grid.gridModel()->index(0, kSal);
  std::unique_ptr<QWidget> editor(delegate->createEditor(grid.view()->viewport(), {}, index));
  auto* line = qobject_cast<QLineEdit*>(editor.get());
  ASSERT_TRUE(line);
  // The validator marks "12abc" unacceptable, so text cannot reach a number field. An empty text
  // is written as NULL, not as 0.
  line->setText("12abc");
  EXPECT_FALSE(line->hasAcceptableInput());
  line->setText("950.5");
  delegate->setModelData(line, grid.gridModel(), index);
  EXPECT_EQ(source.value(0, kSal).toDouble(), 950.5);
  line->setText("");
  delegate->setModelData(line, grid.gridModel(), index);
  EXPECT_TRUE(source.isNull(0, kSal));  // an empty number is NULL
  EXPECT_TRUE(dialogs.texts().isEmpty());
}

TEST_F(GridWidgetTest, AnEditorLeftAsShownWritesNothing) {
  qm::test::ScriptedDialogs dialogs;
  auto* delegate = qobject_cast<GridDelegate*>(grid.view()->itemDelegate());
  // A double of more digits than the grid shows.
  source.reset(empFields(), {{7369, "SMITH", 20, 0.12345678901234568, QVariant()}});
  for (int column : {kEmpno, kEname, kSal, kHiredate}) {
    const QModelIndex index = grid.gridModel()->index(0, column);
    std::unique_ptr<QWidget> editor(delegate->createEditor(grid.view()->viewport(), {}, index));
    ASSERT_TRUE(editor) << column;
    delegate->setEditorData(editor.get(), index);
    delegate->setModelData(editor.get(), grid.gridModel(), index);
    EXPECT_FALSE(source.isEditing()) << column;
  }
  EXPECT_EQ(source.value(0, kSal), QVariant(0.12345678901234568));
  EXPECT_TRUE(source.isNull(0, kHiredate));
  EXPECT_TRUE(dialogs.texts().isEmpty());
}

TEST_F(GridWidgetTest, StringEditorStopsAtTheFieldSize) {
  auto* delegate = qobject_cast<GridDelegate*>(grid.view()->itemDelegate());
  std::unique_ptr<QWidget> editor(
      delegate->createEditor(grid.view()->viewport(), {}, grid.gridModel()->index(0, kEname)));
  // The line editor's maxLength is taken from the ENAME field size.
  EXPECT_EQ(qobject_cast<QLineEdit*>(editor.get())->maxLength(), 10);
}

TEST_F(GridWidgetTest, AutoSearchFindsRowsByTypedStartInTheFocusedColumn) {
  // Typed letters build up searchText and jump to the first row whose focused-column text starts
  // with it, ignoring case. "j" finds JONES and "ja" finds JAMES. A letter with no match, like x,
  // is neither added nor moves the row. Backspace drops the last letter and Escape clears the
  // search.
  grid.setAutoSearch(true);
  grid.view()->setCurrentIndex(grid.gridModel()->index(0, kEname));
  key(grid.view(), Qt::Key_J, "j");
  EXPECT_EQ(grid.currentSourceRow(), 3);  // JONES
  key(grid.view(), Qt::Key_A, "a");
  EXPECT_EQ(grid.currentSourceRow(), 7);  // JAMES
  EXPECT_EQ(grid.searchText(), "ja");
  key(grid.view(), Qt::Key_X, "x");  // no "JAX": nothing moves
  EXPECT_EQ(grid.currentSourceRow(), 7);
  EXPECT_EQ(grid.searchText(), "ja");
  key(grid.view(), Qt::Key_Backspace);
  EXPECT_EQ(grid.searchText(), "j");
  key(grid.view(), Qt::Key_Escape);
  EXPECT_EQ(grid.searchText(), "");
}

TEST_F(GridWidgetTest, CopyGivesTabSeparatedVisibleColumns) {
  // With HIREDATE hidden and ENAME moved first, rows 0 and 3 are copied. Values follow the visible
  // column order, separated by tabs, and each row ends with a newline. JONES's NULL salary becomes
  // an empty last field. Ctrl+C puts the same text on the clipboard.
  grid.setColumnVisible(kHiredate, false);
  grid.moveColumn(kEname, 0);
  grid.view()->selectRow(0);
  grid.view()->selectionModel()->select(grid.gridModel()->index(3, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
  EXPECT_EQ(grid.selectedText(), "SMITH\t7369\t20\t800\nJONES\t7566\t20\t\n");
  key(grid.view(), Qt::Key_C, "c", Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), grid.selectedText());
}

TEST_F(GridWidgetTest, DeleteAsksFirstAndReadOnlyRefuses) {
  qm::test::ScriptedDialogs dialogs;
  // The answer is queued before the call that asks. Cancel keeps all 8 rows, while Ok deletes one,
  // and both prompts are recorded. A read-only source refuses delete and insert without asking, so
  // the prompt count stays 2.
  grid.setCurrentSourceRow(0);
  dialogs.answerDlg(mrCancel);
  EXPECT_FALSE(grid.deleteRecord());
  EXPECT_EQ(source.rowCount(), 8);
  dialogs.answerDlg(mrOk);
  EXPECT_TRUE(grid.deleteRecord());
  EXPECT_EQ(source.rowCount(), 7);
  EXPECT_EQ(dialogs.texts(), (QStringList{"Delete record?", "Delete record?"}));

  source.setReadOnly(true);
  EXPECT_FALSE(grid.deleteRecord());
  EXPECT_FALSE(grid.insertRecord());
  EXPECT_EQ(dialogs.texts().size(), 2);
}

TEST_F(GridWidgetTest, InsertedRecordIsCurrentAndPostsWhenLeft) {
  // The inserted record takes the current position, view row 2, and puts the source into editing.
  // Moving to another row posts it, ending the edit with ADAMS stored.
  grid.setCurrentSourceRow(2);
  ASSERT_TRUE(grid.insertRecord());
  EXPECT_EQ(grid.currentSourceRow(), 2);
  EXPECT_TRUE(source.isEditing());
  grid.gridModel()->setData(grid.gridModel()->index(2, kEname), "ADAMS", Qt::EditRole);
  grid.setCurrentSourceRow(0);
  EXPECT_FALSE(source.isEditing());
  EXPECT_EQ(source.value(2, kEname).toString(), "ADAMS");
}

TEST_F(GridWidgetTest, HitTestTellsHeaderCellsFootersAndGroupRowsApart) {
  // After grouping by DEPTNO with a SAL group summary, view row 0 is a group row and row 1 a data
  // cell. Row 3 is the footer of the first group, whose id matches groupOfRow(0).
  grid.groupBy(kDeptno);
  grid.gridModel()->setGroupSummary(kSal, cstSum);
  QApplication::processEvents();
  GridView* view = grid.view();
  QHeaderView* header = view->horizontalHeader();
  const int salX = header->sectionViewportPosition(kSal) + 5;

  GridHit hit = grid.hitTest(inGrid(header, QPoint(salX, 3)));
  EXPECT_EQ(hit.area, GridHit::Header);
  EXPECT_EQ(hit.column, kSal);

  hit = grid.hitTest(inGrid(view->viewport(), QPoint(salX, view->rowViewportPosition(0) + 2)));
  EXPECT_EQ(hit.area, GridHit::GroupRow);
  hit = grid.hitTest(inGrid(view->viewport(), QPoint(salX, view->rowViewportPosition(1) + 2)));
  EXPECT_EQ(hit.area, GridHit::Cell);
  EXPECT_EQ(hit.column, kSal);
  hit = grid.hitTest(inGrid(view->viewport(), QPoint(salX, view->rowViewportPosition(3) + 2)));
  EXPECT_EQ(hit.area, GridHit::GroupFooter);
  EXPECT_EQ(hit.groupId, grid.gridModel()->groupOfRow(0));

  // The footer bar is a separate widget. The SAL x position is carried over through global
  // coordinates, so the point lands in the SAL column of the footer.
  const QPoint footerAt = grid.footerBar()->mapFromGlobal(view->viewport()->mapToGlobal(QPoint(salX, 0)));
  hit = grid.hitTest(inGrid(grid.footerBar(), QPoint(footerAt.x(), 5)));
  EXPECT_EQ(hit.area, GridHit::Footer);
  EXPECT_EQ(hit.column, kSal);

  grid.setShowFooter(false);
  grid.setShowGroupPanel(false);
  EXPECT_FALSE(grid.footerBar()->isVisible());
  EXPECT_FALSE(grid.groupPanel()->isVisible());
}

TEST_F(GridWidgetTest, RightButtonReleaseReportsWhereAndWhichKeys) {
  // A right-button release with Ctrl held on the footer emits contextMenuRequested once. It
  // reports the Footer area and the Ctrl modifier.
  std::vector<std::pair<GridHit, Qt::KeyboardModifiers>> got;
  QObject::connect(&grid, &DataGrid::contextMenuRequested,
                   [&](const GridHit& hit, const QPoint&, Qt::KeyboardModifiers m) {
                     got.push_back({hit, m});
                   });
  QWidget* footer = grid.footerBar();
  const QPoint at(footer->width() / 2, 4);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), footer->mapToGlobal(QPointF(at)),
                      Qt::RightButton, Qt::NoButton, Qt::ControlModifier);
  QApplication::sendEvent(footer, &release);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].first.area, GridHit::Footer);
  EXPECT_EQ(got[0].second, Qt::ControlModifier);
}

// A right click on a column header reaches the grid as a person makes it:
// through the header's viewport.
TEST_F(GridWidgetTest, RightClickOnAHeaderReportsTheHeader) {
  std::vector<GridHit> got;
  QObject::connect(&grid, &DataGrid::contextMenuRequested,
                   [&](const GridHit& hit, const QPoint&, Qt::KeyboardModifiers) { got.push_back(hit); });
  QHeaderView* header = grid.view()->horizontalHeader();
  const QPoint at(header->sectionViewportPosition(kSal) + header->sectionSize(kSal) / 2,
                  header->height() / 2);
  // The press carries RightButton in its button state and the release carries none, as a real
  // click would. The pair yields exactly one request.
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent e(type, QPointF(at), header->viewport()->mapToGlobal(QPointF(at)), Qt::RightButton,
                  type == QEvent::MouseButtonPress ? Qt::RightButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(header->viewport(), &e);
  }
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].area, GridHit::Header);
  EXPECT_EQ(got[0].column, kSal);
}

TEST_F(GridWidgetTest, LayoutRoundTrip) {
  // Caption, width, visibility, order, alignment, grouping, a two-column sort, both summaries and
  // footer visibility are all set before saving. A second grid over the same source then restores
  // them from the saved bytes.
  GridColumn c = grid.column(kEname);
  c.caption = "Name";
  grid.setColumn(kEname, c);
  grid.setColumnWidth(kSal, 111);
  grid.setColumnVisible(kEmpno, false);
  grid.moveColumn(kHiredate, 0);
  grid.setColumnAlignment(kEname, ColumnAlignment::Center);
  grid.groupBy(kDeptno);
  grid.sortBy(kDeptno, SortState::Descending, true);
  grid.sortBy(kEname, SortState::Descending, true);
  grid.gridModel()->setFooterSummary(kSal, cstAvg);
  grid.gridModel()->setGroupSummary(kSal, cstMax);
  grid.setShowFooter(false);
  const QByteArray saved = grid.saveLayout();

  DataGrid other;
  other.setSource(&source);
  ASSERT_TRUE(other.restoreLayout(saved));
  EXPECT_EQ(other.column(kEname).caption, "Name");
  EXPECT_EQ(other.columnWidth(kSal), 111);
  EXPECT_FALSE(other.isColumnVisible(kEmpno));
  EXPECT_EQ(other.visibleColumns(), (std::vector<int>{kHiredate, kEname, kDeptno, kSal}));
  EXPECT_EQ(other.columnAlignment(kEname), ColumnAlignment::Center);
  EXPECT_EQ(other.gridModel()->groupColumns(), (std::vector<int>{kDeptno}));
  EXPECT_EQ(other.column(kDeptno).sortState, SortState::Descending);
  EXPECT_EQ(other.column(kEname).sortState, SortState::Descending);
  EXPECT_EQ(other.gridModel()->footerText(kSal), "AVG=2325");
  // Descending: the NULL department first, then 30.
  EXPECT_EQ(other.gridModel()->groupFooterText(other.gridModel()->topLevelNode(0).id, kSal), "MAX=");
  EXPECT_EQ(other.gridModel()->groupFooterText(other.gridModel()->topLevelNode(1).id, kSal), "MAX=2850");
  EXPECT_FALSE(other.showFooter());
  // Saving the restored grid gives the same bytes, so nothing is lost or changed on the way
  // through.
  EXPECT_EQ(other.saveLayout(), saved);
}

TEST_F(GridWidgetTest, BadLayoutChangesNothing) {
  // Each bad input fails with a message beginning with the given prefix; after the JSON prefix
  // comes the parser's own message. Unknown version 7 and a sort value of 9 are refused the same
  // way. After every failure saveLayout still returns the earlier bytes, so the widths and other
  // settings are untouched.
  grid.setColumnWidth(kSal, 90);
  const QByteArray before = grid.saveLayout();
  struct Case {
    const char* data;
    const char* error;
  };
  const Case cases[] = {
      {"{not json", "Invalid grid layout: "},
      {"[1,2]", "Invalid grid layout: not an object"},
      {R"({"version":7,"columns":[]})", "Invalid grid layout: unknown version"},
      {R"({"version":1,"columns":[{"field":"SAL","width":5,"sort":9}]})",
       "Invalid grid layout: a column setting is out of range"},
  };
  for (const Case& c : cases) {
    QString error;
    EXPECT_FALSE(grid.restoreLayout(c.data, &error)) << c.data;
    EXPECT_TRUE(error.startsWith(c.error)) << error.toStdString();
    EXPECT_EQ(grid.saveLayout(), before) << c.data;
  }
}

TEST_F(GridWidgetTest, LayoutFilesAndTheirErrors) {
  // A layout written to a file and read back restores width 77. A missing file gives an open
  // error, and a path inside folders that do not exist gives a create error. Both messages start
  // with the quoted path.
  QTemporaryDir dir;
  const QString path = dir.filePath("grid.layout");
  grid.setColumnWidth(kEname, 77);
  QString error;
  ASSERT_TRUE(grid.saveLayoutToFile(path, &error)) << error.toStdString();
  grid.setColumnWidth(kEname, 50);
  ASSERT_TRUE(grid.loadLayoutFromFile(path, &error));
  EXPECT_EQ(grid.columnWidth(kEname), 77);
  EXPECT_FALSE(grid.loadLayoutFromFile(dir.filePath("missing"), &error));
  EXPECT_TRUE(error.startsWith("Cannot open file \"")) << error.toStdString();
  EXPECT_FALSE(grid.saveLayoutToFile(dir.filePath("no/such/folder/x"), &error));
  EXPECT_TRUE(error.startsWith("Cannot create file \"")) << error.toStdString();
}

TEST_F(GridWidgetTest, LayoutInTheSettings) {
  // error starts as "x" to show that a missing settings key returns false and clears the error:
  // absence is not treated as a failure.
  QString error = "x";
  EXPECT_FALSE(grid.restoreLayoutFromSettings("Grids/Sessions", &error));
  EXPECT_TRUE(error.isEmpty());
  grid.setColumnWidth(kEname, 66);
  grid.saveLayoutToSettings("Grids/Sessions");
  grid.setColumnWidth(kEname, 50);
  EXPECT_TRUE(grid.restoreLayoutFromSettings("Grids/Sessions", &error));
  EXPECT_EQ(grid.columnWidth(kEname), 66);

  // A hand-edited width is held to what a screen can show.
  QJsonObject root = QJsonDocument::fromJson(grid.saveLayout()).object();
  QJsonArray columns = root["columns"].toArray();
  for (QJsonValueRef c : columns) {
    QJsonObject o = c.toObject();
    if (o["field"] == "ENAME") o["width"] = 2147483647;
    c = o;
  }
  root["columns"] = columns;
  QSettings().setValue("Grids/Sessions", QJsonDocument(root).toJson());
  EXPECT_TRUE(grid.restoreLayoutFromSettings("Grids/Sessions", &error)) << error.toStdString();
  EXPECT_EQ(grid.columnWidth(kEname), 4096);
}

TEST_F(GridWidgetTest, BestFitMeasuresTextWithinACap) {
  // Best fit makes the column at least as wide as the text SMITH. A 500-character name is capped
  // at 400.
  grid.setColumnWidth(kEname, 20);
  grid.bestFit(kEname);
  const QFontMetrics fm(grid.view()->font());
  EXPECT_GE(grid.columnWidth(kEname), fm.horizontalAdvance("SMITH"));
  source.reset(empFields(), {{1, QString(500, 'W'), 1, 1.0, QVariant()}});
  grid.bestFit(kEname);
  EXPECT_EQ(grid.columnWidth(kEname), 400);
}

// The footer's total is never cut: best fit counts it, and choosing a
// summary widens a column too narrow for it.
TEST_F(GridWidgetTest, FooterTotalsAreShownWhole) {
  // The width must reach the footer text's advance plus 8. widenToFooter only ever widens, so a
  // 300 column stays 300.
  const QFontMetrics fm(grid.view()->font());
  grid.gridModel()->setFooterSummary(kSal, cstAvg, QStringLiteral("SAL"));
  const QString total = grid.gridModel()->footerText(kSal);
  ASSERT_FALSE(total.isEmpty());
  grid.setColumnWidth(kSal, 20);
  grid.bestFit(kSal);
  EXPECT_GE(grid.columnWidth(kSal), fm.horizontalAdvance(total) + 8);
  grid.setColumnWidth(kSal, 20);
  grid.widenToFooter(kSal);
  EXPECT_GE(grid.columnWidth(kSal), fm.horizontalAdvance(total) + 8);
  // Never narrower than it was.
  grid.setColumnWidth(kSal, 300);
  grid.widenToFooter(kSal);
  EXPECT_EQ(grid.columnWidth(kSal), 300);
}

// Building the filter list can take seconds on a large result: the
// hourglass is up before the work starts, and gone once the list shows.
TEST_F(GridWidgetTest, FilterListShowsTheHourglassFirst) {
  // The press lands on the filter glyph of the ENAME header. The wait cursor is already set when
  // sendEvent returns, before the list is shown.
  QHeaderView* header = grid.view()->horizontalHeader();
  const QRect section(header->sectionViewportPosition(kEname), 0, header->sectionSize(kEname),
                      header->height());
  const QPoint at = GridHeader::filterGlyphRect(section).center();
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), header->viewport()->mapToGlobal(QPointF(at)),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(header->viewport(), &press);
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
  Qt::CursorShape whileShown = Qt::WaitCursor;
  bool listShown = false;
  // The timer polls every 10 ms for the popup, records the cursor while it is open and closes it.
  // It is deleted before the captured locals go out of scope.
  auto* closer = new QTimer(&grid);
  QObject::connect(closer, &QTimer::timeout, closer, [&] {
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
      listShown = true;
      whileShown =
          QGuiApplication::overrideCursor() ? QGuiApplication::overrideCursor()->shape() : Qt::ArrowCursor;
      menu->close();
    }
  });
  closer->start(10);
  QElapsedTimer clock;
  clock.start();
  while (!listShown && clock.elapsed() < 30000) QApplication::processEvents(QEventLoop::AllEvents, 20);
  delete closer;
  EXPECT_TRUE(listShown);
  EXPECT_NE(whileShown, Qt::WaitCursor);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(GridWidgetTest, FilterBarShowsTheFilterAndClearsIt) {
  // DEPTNO = 10 leaves 2 of the 8 rows, and clearFilter brings all 8 back.
  grid.setColumnFilter(kDeptno, ColumnFilter::equalTo(10));
  EXPECT_TRUE(grid.isFiltered());
  EXPECT_EQ(grid.gridModel()->rowCount(), 2);
  grid.clearFilter();
  EXPECT_EQ(grid.gridModel()->rowCount(), 8);
}

}  // namespace
}  // namespace qm::grid

namespace qm::grid {
namespace {

TEST_F(GridWidgetTest, RowAutoHeightGrowsMemoRowsOnScreenOnly) {
  // Row 1 holds three lines. With auto height on, it grows by more than one line height. Turning
  // auto height off returns it to the default section size.
  source.reset({{"NOTE", "", FieldType::Memo, 0, true, false}}, {{"one"}, {"one\ntwo\nthree"}});
  grid.setupDefaultColumns();
  QApplication::processEvents();
  const int plain = grid.view()->verticalHeader()->defaultSectionSize();
  grid.setRowAutoHeight(true);
  QApplication::processEvents();
  EXPECT_GT(grid.view()->rowHeight(1), plain + grid.view()->fontMetrics().height());
  grid.setRowAutoHeight(false);
  EXPECT_EQ(grid.view()->rowHeight(1), plain);
}

}  // namespace
}  // namespace qm::grid

namespace qm::grid {
namespace {

TEST_F(GridWidgetTest, ReopeningTheSameFieldsKeepsTheLayoutNewFieldsStartAfresh) {
  // A reset with the same fields keeps the column order, the hidden column and the width. Fields
  // with other names start again with every column visible in field order.
  grid.moveColumn(kSal, 0);
  grid.setColumnVisible(kEmpno, false);
  grid.setColumnWidth(kEname, 140);
  source.reset(empFields(), empRows());  // the owner reopens its query
  EXPECT_EQ(grid.visibleColumns(), (std::vector<int>{kSal, kEname, kDeptno, kHiredate}));
  EXPECT_EQ(grid.columnWidth(kEname), 140);
  source.reset({{"X", "", FieldType::Integer, 0, true, false}, {"Y", "", FieldType::Integer, 0, true, false}},
               {{1, 2}});
  EXPECT_EQ(grid.visibleColumns(), (std::vector<int>{0, 1}));
}

TEST_F(GridWidgetTest, CellBackgroundColoursDataCells) {
  // The callback gets the source row and column and returns a colour. An invalid QColor leaves the
  // cell's usual background.
  grid.setCellBackground([this](int sourceRow, int) {
    return source.value(sourceRow, kEname).toString() == "JONES" ? QColor(0, 255, 0) : QColor();
  });
  grid.setCurrentSourceRow(0);
  QApplication::processEvents();
  GridView* view = grid.view();
  const QImage image = view->viewport()->grab().toImage();
  const int x = view->horizontalHeader()->sectionViewportPosition(kSal) + view->columnWidth(kSal) / 2;
  // Viewport coordinates are scaled to the grabbed image's size, since the image can have more
  // pixels than the widget on a high-density screen.
  auto at = [&](int row) {
    return image.pixelColor(x * image.width() / view->viewport()->width(),
                            (view->rowViewportPosition(row) + view->rowHeight(row) / 2) * image.height() /
                                view->viewport()->height());
  };
  EXPECT_EQ(at(3), QColor(0, 255, 0));  // JONES, whose salary is NULL: an empty cell
  EXPECT_NE(at(5), QColor(0, 255, 0));
}

}  // namespace
}  // namespace qm::grid

namespace qm::grid {
namespace {

TEST(GridWidgetIncremental, OpeningFetchesWhatTheViewNeedsAndSortingFetchesTheRest) {
  // N runs from 5000 down to 1 across the 5000 rows. Opening fetches fewer than 1000 of them, only
  // what the view needs.
  MemoryRowSource source;
  std::vector<MemoryRowSource::Row> rows;
  for (int i = 0; i < 5000; ++i) rows.push_back({5000 - i, QStringLiteral("row %1").arg(i)});
  source.reset({{"N", "", FieldType::Integer, 0, true, false}, {"S", "", FieldType::String, 20, true, false}},
               std::move(rows), 100);
  DataGrid grid;
  grid.resize(500, 300);
  grid.setSource(&source);
  grid.setupDefaultColumns();
  grid.show();
  QApplication::processEvents();
  EXPECT_LT(source.rowCount(), 1000);
  EXPECT_FALSE(source.allFetched());

  // Sorting needs every row, so it fetches the rest; N = 1 then heads the ascending order.
  grid.sortBy(0, SortState::Ascending);
  EXPECT_TRUE(source.allFetched());
  EXPECT_EQ(grid.gridModel()->rowCount(), 5000);
  EXPECT_EQ(grid.gridModel()->index(0, 0).data().toString(), "1");
}

}  // namespace
}  // namespace qm::grid
