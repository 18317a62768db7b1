/*
 * Tests a frame that shows a query's rows in a grid and on a record page with one label and one
 * edit per field. The layout and summary-enable rules are checked first, with no database.
 * FrameDataTest then creates emp and dept tables on a server session and wires query → data source
 * → frame. Each test reopens through open(), which clears the page and the grid filter, opens the
 * SQL, builds the page and sets up the columns, in that order. FrameEditTest adds a twin table
 * whose duplicate rows only ROWID tells apart, to prove that grid, record-page and navigator edits
 * touch exactly one row.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>

#include "dataviews/FrameData.h"
#include "platform/grid/GridDelegate.h"
#include "platform/grid/GridWidgets.h"
#include "platform/oda/OdaFixture.h"
#include "platform/oda/OraRowSource.h"
#include "services/uniRegistry.h"
#include "support/ScriptedDialogs.h"

namespace qm {
namespace {

using grid::GridHit;
using oda::TFieldType;

// Sends only a right-button release, with no press before it, carrying the given modifiers; the
// footer test shows the summary menu opening on this release alone. The global position is mapped
// from w so that both points name the same spot.
void rightRelease(QWidget* w, const QPoint& at, Qt::KeyboardModifiers modifiers) {
  QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::RightButton, Qt::NoButton,
                      modifiers);
  QApplication::sendEvent(w, &release);
}

// Sends a press and then a release straight to w, without focus routing. Typing into an edit needs
// text to be the character inserted; navigation keys can leave it empty.
void key(QWidget* w, int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}) {
  QKeyEvent press(QEvent::KeyPress, k, modifiers, text);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, k, modifiers, text);
  QApplication::sendEvent(w, &release);
}

// Shortcuts see only key presses that go through the application's dispatch.
void shortcut(QWidget* w, int k, Qt::KeyboardModifiers modifiers) {
  // ShortcutOverride goes first, as in Qt's own dispatch, so a widget may claim the key before
  // shortcuts match; the real KeyPress follows.
  QKeyEvent press(QEvent::ShortcutOverride, k, modifiers);
  QApplication::sendEvent(w, &press);
  QKeyEvent real(QEvent::KeyPress, k, modifiers);
  QApplication::sendEvent(w, &real);
}

// ---------------------------------------------------------------- pure rules

TEST(DataViewLayout, NoFieldsGiveAnEmptyPage25High) {
  // With no fields, nothing is laid out, but the page still gets a 25-pixel height and a 10-pixel
  // label column.
  const DataViewLayout l = layoutDataView({}, {}, 13, 500);
  EXPECT_TRUE(l.items.empty());
  EXPECT_EQ(l.panelHeight, 25);
  EXPECT_EQ(l.labelWidth, 10);
}

TEST(DataViewLayout, LabelColumnAndEditWidthsFollowTheFieldTypes) {
  const std::vector<DataViewField> fields = {
      {"ID", oda::ftInteger, 0},     {"ROWID", oda::ftString, 18}, {"NAME", oda::ftString, 5},
      {"HIRED", oda::ftDateTime, 0}, {"NOTE", oda::ftOraClob, 0},  {"LONGNAME", oda::ftString, 400},
  };
  // Label widths pair with fields by index. The -13 font size shows that a negative size is taken
  // by its magnitude: every edit width below is a multiple of 13. The 999 given for ROWID never
  // reaches the label column width of 75.
  const DataViewLayout l = layoutDataView(fields, {20, 999, 40, 30, 25, 60}, -13, 800);
  ASSERT_EQ(l.items.size(), 5u);  // ROWID skipped, its label width ignored
  EXPECT_EQ(l.labelWidth, 75);
  for (std::size_t i = 0; i < l.items.size(); ++i) {
    // Rows are 24 pixels apart from a top margin of 10, so item 2 sits at 10 + 48 = 58. Each edit
    // shares its label's top and starts at the label column's width.
    EXPECT_EQ(l.items[i].labelTop, 10 + 24 * static_cast<int>(i));
    EXPECT_EQ(l.items[i].editTop, l.items[i].labelTop);
    EXPECT_EQ(l.items[i].editLeft, 75);
  }
  EXPECT_EQ(l.items[0].editWidth, 4 * 13);  // integer: data size 4
  EXPECT_EQ(l.items[1].maxLength, 5);       // a string's size, not size + 1
  EXPECT_EQ(l.items[1].editWidth, 5 * 13);
  EXPECT_EQ(l.items[2].editWidth, 8 * 13 + 40);    // date: 40 wider than its size rule
  EXPECT_EQ(l.items[3].editWidth, 800 - 75 - 10);  // other types: the rest of the panel
  EXPECT_EQ(l.items[4].editWidth, 800 - 75 - 10);  // too wide: never past the right edge - 10
  // The height is top margin, plus one 24-pixel row per item, plus a bottom margin: 10 + 120 + 15
  // = 145.
  EXPECT_EQ(l.panelHeight, 10 + 5 * 24 + 15);
}

TEST(DataViewLayout, EditsNeverEndPastThePanelsRightEdge) {
  // A 60-pixel panel is narrower than a date edit's natural 8 * 13 + 40 = 144 pixels, so the clamp
  // must cut the edit there.
  for (int width : {60, 200, 331}) {
    const DataViewLayout l =
        layoutDataView({{"D", oda::ftDateTime, 0}, {"S", oda::ftString, 20}}, {10, 10}, 13, width);
    // The max() covers a panel so narrow that width - 10 falls left of the edit column; then only
    // an edit of zero width passes.
    for (const DataViewSlot& s : l.items)
      EXPECT_LE(s.editLeft + s.editWidth, std::max(width - 10, s.editLeft));
  }
}

TEST(SummaryItems, EnabledByFieldType) {
  using grid::SummaryKind;
  // kinds gives the column order of each enabled array below: Sum, Min, Max, Count, Avg, None.
  const SummaryKind kinds[] = {grid::cstSum,   grid::cstMin, grid::cstMax,
                               grid::cstCount, grid::cstAvg, grid::cstNone};
  struct Row {
    TFieldType type;
    bool enabled[6];
  };
  // Dates allow Min, Max and Count. Numbers allow every kind. Strings and LOBs allow only Count.
  // None is enabled for all seven types listed.
  const Row table[] = {
      {oda::ftDateTime, {false, true, true, true, false, true}},
      {oda::ftDate, {false, true, true, true, false, true}},
      {oda::ftFloat, {true, true, true, true, true, true}},
      {oda::ftInteger, {true, true, true, true, true, true}},
      {oda::ftString, {false, false, false, true, false, true}},
      {oda::ftOraBlob, {false, false, false, true, false, true}},
      {oda::ftOraClob, {false, false, false, true, false, true}},
  };
  // The failure message names the type and the kind, so a wrong cell of the table can be found.
  for (const Row& r : table)
    for (int k = 0; k < 6; ++k)
      EXPECT_EQ(summaryItemEnabled(r.type, kinds[k]), r.enabled[k])
          << oda::fieldTypeName(r.type).toStdString() << " kind " << kinds[k];
}

// ---------------------------------------------------------------- the frame on a database

class FrameDataTest : public odatest::OdaServerTest {
protected:
  void SetUp() override {
    OdaServerTest::SetUp();
    // Stops after a fatal failure in the base setup, because the exec calls below need its
    // session.
    if (HasFatalFailure()) return;
    exec(
        "CREATE TABLE emp (id NUMBER(5), name VARCHAR2(20), note CLOB, pic BLOB, hired DATE, sal NUMBER(8,2))");
    // Six rows: ids 1 to 6, names from i % 3 (N1, N2, N0, N1, N2, N0), hire dates 2020-01-01 to
    // 2020-01-06, and salaries 100 to 600. The salaries sum to 2100, the total the footer test
    // expects.
    for (int i = 1; i <= 6; ++i)
      exec(QStringLiteral("INSERT INTO emp VALUES (%1, 'N%2', 'note', NULL, DATE '2020-01-0%1', %3)")
               .arg(i)
               .arg(i % 3)
               .arg(i * 100));
    exec("CREATE TABLE dept (id NUMBER(5), dname VARCHAR2(10))");
    exec("INSERT INTO dept VALUES (1, 'ONE')");
    // The query runs on the fixture's session, the source wraps the query, and the frame reads
    // through the source, so all three share one current record.
    query.setSession(&session_);
    source.setDataSet(&query);
    frame = std::make_unique<TfraData>();
    // A known size gives the layout checks a fixed panel width. processEvents lets show() finish
    // before any geometry is read.
    frame->resize(900, 500);
    frame->setDataSource(&source);
    frame->show();
    QApplication::processEvents();
  }

  // The owner's flow: clear, open, build, set the columns up.
  void open(const QString& sql, const QString& key = QStringLiteral("ROWID"), int fetchRows = 25) {
    // Clearing comes before the new SQL, and BuildDataView runs only after Open, so the page is
    // built from the new result's fields. key names the grid's key field, or is empty for none.
    frame->ClearDataView();
    frame->dbgrData->clearFilter();
    query.setSQL(sql);
    query.setFetchRows(fetchRows);
    query.Open();
    frame->BuildDataView();
    frame->SetupGridColumns(key);
  }

  // Looks a column up by field name, so tests do not hard-code column positions.
  int column(const QString& field) const { return frame->dbgrData->columnByField(field); }

  oda::TOraQuery query;
  oda::TOraDataSource source;
  std::unique_ptr<TfraData> frame;
  // Gives queued answers to confirmation dialogs and records their texts, which the delete tests
  // read back.
  test::ScriptedDialogs dialogs;
};

TEST_F(FrameDataTest, ComponentsCaptionsAndHints) {
  // A fresh frame's caption has two spaces before the question mark; ClearDataView rewrites it
  // with one, so the two texts tell the states apart.
  EXPECT_EQ(frame->labRecord->text(), "Record  ?");
  EXPECT_FALSE(frame->labRecord->isVisibleTo(frame.get()));
  EXPECT_EQ(frame->pacoData->tabPosition(), QTabWidget::South);
  EXPECT_EQ(frame->pacoData->tabText(0), "Grid");
  EXPECT_EQ(frame->pacoData->tabText(1), "Data View");
  EXPECT_EQ(frame->pacoData->currentWidget(), frame->tashGrid);
  // The hint lists the record-page shortcuts in alphabetical order, one per CRLF-separated line.
  EXPECT_EQ(frame->tashColumns->toolTip(),
            "Delete on Ctrl+DEL\r\nEdit on Ctrl+RETURN\r\nFirst on Ctrl+HOME\r\nInsert on Ctrl+INSERT\r\n"
            "Last on Ctrl+END\r\nNext on Ctrl+DOWN, Ctrl+RIGHT\r\nPrior on Ctrl+UP, Ctrl+LEFT");
  // Each action becomes text/data, with "-" for a separator. This pins both the menu order and the
  // kind codes 1 to 5 held in each action's data; None holds 0.
  QStringList items;
  for (QAction* a : frame->pomeSummary->actions())
    items << (a->isSeparator() ? "-" : a->text()) + "/" + QString::number(a->data().toInt());
  EXPECT_EQ(items, (QStringList{"Sum/1", "Min/2", "Max/3", "Count/4", "Average/5", "-/0", "None/0"}));
  frame->ClearDataView();
  EXPECT_EQ(frame->labRecord->text(), "Record ?");
}

TEST_F(FrameDataTest, OptionsAreReadOnceAtConstruction) {
  // Registry values written now reach only frames built after this point.
  WriteRegBool("WantsReturns", true);
  WriteRegBool("AutoSearch", true);
  WriteRegBool("RowAutoHeight", true);
  TfraData other;
  EXPECT_TRUE(other.WantsReturns);
  EXPECT_TRUE(other.dbgrData->autoSearch());
  EXPECT_TRUE(other.dbgrData->rowAutoHeight());
  EXPECT_FALSE(frame->WantsReturns);  // made before the change
  EXPECT_FALSE(frame->dbgrData->autoSearch());
  // The WantsReturns option shows up on the grid column only once the columns have been set up.
  other.setDataSource(&source);
  query.setSQL("SELECT name FROM emp");
  query.Open();
  other.BuildDataView();
  other.SetupGridColumns("");
  EXPECT_TRUE(other.dbgrData->column(0).wantReturns);
}

TEST_F(FrameDataTest, NoFieldsLeaveAnEmptyPageNoColumnsAndNoSummaryItem) {
  frame->ClearDataView();
  frame->BuildDataView();  // the data set is not open
  frame->SetupGridColumns("");
  // The 25-pixel empty-page height shows the layout is applied even with no fields. With no
  // columns there is also no default group summary item and no group panel.
  EXPECT_EQ(frame->paData->height(), 25);
  EXPECT_TRUE(frame->dataViewEdits().empty());
  EXPECT_EQ(frame->dbgrData->columnCount(), 0);
  EXPECT_TRUE(frame->dbgrData->gridModel()->groupSummaryItems().empty());
  EXPECT_FALSE(frame->dbgrData->showGroupPanel());
}

TEST_F(FrameDataTest, RecordPageHasOneLabelAndEditPerFieldButRowid) {
  // e.* plus ROWID gives seven fields; ROWID gets neither label nor edit, which leaves six.
  open("SELECT e.*, ROWID FROM emp e");
  const auto& edits = frame->dataViewEdits();
  QStringList fields;
  for (TDBEdit* e : edits) fields << e->DataField();
  EXPECT_EQ(fields, (QStringList{"ID", "NAME", "NOTE", "PIC", "HIRED", "SAL"}));
  QStringList labels;
  for (QLabel* l : frame->paData->findChildren<QLabel*>()) labels << l->text();
  EXPECT_FALSE(labels.contains("ROWID"));
  EXPECT_EQ(labels.size(), 6);
  // 10 + 6 * 24 + 15 = 169.
  EXPECT_EQ(frame->paData->height(), 10 + 6 * 24 + 15);
  // Edit widths scale with the font's pixel size, the same unit layoutDataView multiplies by.
  const int fontHeight = QFontInfo(frame->paData->font()).pixelSize();
  TDBEdit* name = edits[1];
  TDBEdit* hired = edits[4];
  // VARCHAR2(20) gives a maximum length of 20, the field size itself.
  EXPECT_EQ(name->maxLength(), 20);
  EXPECT_EQ(hired->width(), 8 * fontHeight + 40);
  for (TDBEdit* e : edits)
    EXPECT_LE(e->x() + e->width(), frame->paData->width() - 10) << e->DataField().toStdString();
  // The edits show the data set's current record, which the grid shares.
  EXPECT_EQ(name->text(), "N1");
  // Grid rows count from 0 and RecNo from 1, so source row 2 is record 3. Its name is N0, since 3
  // % 3 = 0.
  frame->dbgrData->setCurrentSourceRow(2);
  EXPECT_EQ(query.RecNo(), 3);
  EXPECT_EQ(name->text(), "N0");
  // Moving the data set moves the grid back as well, so the link works both ways.
  query.First();
  EXPECT_EQ(frame->dbgrData->currentSourceRow(), 0);
  // A rebuild starts from an empty page.
  frame->ClearDataView();
  EXPECT_TRUE(frame->paData->findChildren<QLabel*>().isEmpty());
  EXPECT_TRUE(frame->paData->findChildren<TDBEdit*>().isEmpty());
}

TEST_F(FrameDataTest, ColumnsKindsGroupingAndKey) {
  open("SELECT e.*, ROWID FROM emp e");
  grid::DataGrid* g = frame->dbgrData;
  // NAME and NOTE both become memo columns, but only the string can be grouped by. The BLOB gets a
  // blob column; ROWID and the number keep the default kind.
  const grid::GridColumn& name = g->column(column("NAME"));
  EXPECT_EQ(name.kind, grid::ColumnKind::Memo);
  EXPECT_FALSE(name.disableFilter);
  EXPECT_EQ(name.maxDisplayLength, -1);
  EXPECT_TRUE(g->canGroupBy(column("NAME")));
  EXPECT_EQ(g->column(column("NOTE")).kind, grid::ColumnKind::Memo);
  EXPECT_FALSE(g->canGroupBy(column("NOTE")));
  EXPECT_EQ(g->column(column("PIC")).kind, grid::ColumnKind::Blob);
  EXPECT_FALSE(g->canGroupBy(column("PIC")));
  EXPECT_EQ(g->column(column("ROWID")).kind, grid::ColumnKind::Default);
  EXPECT_EQ(g->column(column("SAL")).kind, grid::ColumnKind::Default);
  EXPECT_TRUE(g->canGroupBy(column("SAL")));
  // Column setup adds one group summary item, on column 0 with kind None. A later group-footer
  // choice changes this item rather than adding a second.
  ASSERT_EQ(g->gridModel()->groupSummaryItems().size(), 1u);
  EXPECT_EQ(g->gridModel()->groupSummaryItems()[0].column, 0);
  EXPECT_EQ(g->gridModel()->groupSummaryItems()[0].kind, grid::cstNone);
  EXPECT_EQ(g->keyField(), "ROWID");
  EXPECT_TRUE(g->showGroupPanel());

  // Reopening with no key clears the key field, hides the group panel and leaves just the two
  // selected columns.
  open("SELECT id, name FROM emp", "");
  EXPECT_EQ(g->keyField(), "");
  EXPECT_FALSE(g->showGroupPanel());
  EXPECT_EQ(g->columnCount(), 2);
}

TEST_F(FrameDataTest, FooterSummaryMenuFollowsTheColumnsType) {
  open("SELECT e.*, ROWID FROM emp e");
  // Renders the enabled state of the six items as a 0/1 string, in menu order.
  auto enabled = [&] {
    QString out;
    for (QAction* a :
         {frame->miSum, frame->miMin, frame->miMax, frame->miCount, frame->miAverage, frame->miNone})
      out += a->isEnabled() ? '1' : '0';
    return out;
  };
  // HIRED is a date, so 011101 enables Min, Max, Count and None, as in the summaryItemEnabled
  // table. A column with no footer yet has None checked.
  ASSERT_TRUE(frame->prepareSummaryMenu({GridHit::Footer, column("HIRED")}));
  EXPECT_EQ(enabled(), "011101");
  EXPECT_TRUE(frame->miNone->isChecked());
  ASSERT_TRUE(frame->prepareSummaryMenu({GridHit::Footer, column("SAL")}));
  EXPECT_EQ(enabled(), "111111");
  ASSERT_TRUE(frame->prepareSummaryMenu({GridHit::Footer, column("NAME")}));
  EXPECT_EQ(enabled(), "000101");
  // A footer click outside any column, or any header click, is refused and no menu is prepared.
  EXPECT_FALSE(frame->prepareSummaryMenu({GridHit::Footer, -1}));
  EXPECT_FALSE(frame->prepareSummaryMenu({GridHit::Header, column("SAL")}));

  // A footer choice sets the column's footer; the next click checks it.
  frame->prepareSummaryMenu({GridHit::Footer, column("SAL")});
  // SAL sums to 100 + 200 + … + 600 = 2100, shown with the SUM= prefix.
  frame->miSum->trigger();
  EXPECT_EQ(frame->dbgrData->column(column("SAL")).summaryFooterType, grid::cstSum);
  EXPECT_EQ(frame->dbgrData->gridModel()->footerText(column("SAL")), "SUM=2100");
  frame->prepareSummaryMenu({GridHit::Footer, column("SAL")});
  EXPECT_TRUE(frame->miSum->isChecked());
  EXPECT_FALSE(frame->miNone->isChecked());
}

TEST_F(FrameDataTest, GroupFooterChoiceAddsOrChangesTheColumnsItem) {
  open("SELECT e.*, ROWID FROM emp e");
  grid::GridModel* m = frame->dbgrData->gridModel();
  // A group-footer click puts the menu in group mode. There, the current kind comes from the
  // column's group item, which is None while the column has no item.
  frame->prepareSummaryMenu({GridHit::GroupFooter, column("SAL")});
  EXPECT_TRUE(frame->summaryOnGroup());
  EXPECT_EQ(frame->SummaryKind(), grid::cstNone);
  frame->miMax->trigger();
  const int item = m->findGroupSummaryItem(column("SAL"));
  ASSERT_GE(item, 0);
  EXPECT_EQ(m->groupSummaryItems()[item].kind, grid::cstMax);
  EXPECT_EQ(m->groupSummaryItems()[item].fieldName, "SAL");
  // SAL gets its own item next to column 0's default one, making two.
  EXPECT_EQ(m->groupSummaryItems().size(), 2u);
  // The default item of the first column is changed, not doubled.
  frame->prepareSummaryMenu({GridHit::GroupFooter, 0});
  frame->miCount->trigger();
  EXPECT_EQ(m->groupSummaryItems().size(), 2u);
  EXPECT_EQ(m->groupSummaryItems()[0].kind, grid::cstCount);
}

TEST_F(FrameDataTest, AChoiceAfterARebuildOfTheColumnsChangesNothing) {
  open("SELECT e.*, ROWID FROM emp e");
  frame->prepareSummaryMenu({GridHit::Footer, column("SAL")});
  // Reopening rebuilds the columns, which drops the pending column to -1. The later trigger then
  // finds no target, so every new column keeps no footer.
  open("SELECT sal, id FROM emp", "");  // the columns change while the menu is up
  EXPECT_EQ(frame->summaryColumn(), -1);
  frame->miSum->trigger();
  for (int c = 0; c < frame->dbgrData->columnCount(); ++c)
    EXPECT_EQ(frame->dbgrData->column(c).summaryFooterType, grid::cstNone);
}

TEST_F(FrameDataTest, RightClickWithCtrlOnTheFooterShowsNoMenu) {
  open("SELECT e.*, ROWID FROM emp e");
  // Showing the frame and processing events gives the footer real geometry for cellRect.
  frame->show();
  QApplication::processEvents();
  auto* footer = static_cast<grid::FooterBar*>(frame->dbgrData->footerBar());
  const QPoint at = footer->cellRect(column("SAL")).center();
  // With Ctrl held, no summary menu opens. The plain right click opens it and records the column
  // under the cursor.
  rightRelease(footer, at, Qt::ControlModifier);
  EXPECT_FALSE(frame->pomeSummary->isVisible());
  rightRelease(footer, at, Qt::NoModifier);
  EXPECT_TRUE(frame->pomeSummary->isVisible());
  EXPECT_EQ(frame->summaryColumn(), column("SAL"));
  frame->pomeSummary->hide();
}

TEST_F(FrameDataTest, EnteringAnEditOutOfViewScrollsItToTheTop) {
  QStringList items;
  for (int i = 1; i <= 40; ++i) items << QStringLiteral("%1 c%1").arg(i);
  // Forty numeric columns from dual make the page taller than the 300-pixel frame, so the scroll
  // area must scroll.
  open("SELECT " + items.join(", ") + " FROM dual", "");
  frame->pacoData->setCurrentWidget(frame->tashColumns);
  frame->resize(600, 300);
  QApplication::processEvents();
  QScrollBar* bar = frame->pascData->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  TDBEdit* far = frame->dataViewEdits()[30];
  // An edit below the view is scrolled to the top of the view, or as far as the bar's maximum
  // allows.
  frame->ScrollEditIntoView(far);
  EXPECT_EQ(bar->value(), std::min(far->y(), bar->maximum()));
  const int at = bar->value();
  frame->ScrollEditIntoView(frame->dataViewEdits()[31]);  // well inside the view: stays
  EXPECT_EQ(bar->value(), at);
  frame->ScrollEditIntoView(frame->dataViewEdits()[0]);  // above the view: its top
  // 10 is the top margin of the first row in the layout.
  EXPECT_EQ(bar->value(), 10);
}

// ---------------------------------------------------------------- editing by ROWID

class FrameEditTest : public FrameDataTest {
protected:
  void SetUp() override {
    FrameDataTest::SetUp();
    if (HasFatalFailure()) return;
    // Two rows that no column tells apart: only ROWID can.
    exec("CREATE TABLE twin (a NUMBER(5), b VARCHAR2(10))");
    exec("INSERT INTO twin VALUES (1, 'same')");
    exec("INSERT INTO twin VALUES (1, 'same')");
    exec("INSERT INTO twin VALUES (2, 'other')");
  }
  // Returns the count as text, because scalar yields a string. where is joined into the SQL as
  // given.
  QString count(const QString& where) { return scalar(session_, "SELECT COUNT(*) FROM twin WHERE " + where); }
};

TEST_F(FrameEditTest, GridEditPostsRefreshesAndDeletesExactlyOneRow) {
  // t.* plus ROWID from one table gives an editable result keyed on ROWID.
  open("SELECT t.*, ROWID FROM twin t ORDER BY a");
  oda::TOraRowSource* rs = frame->RowSource();
  ASSERT_FALSE(rs->isReadOnly());
  EXPECT_EQ(rs->keyField(), "ROWID");
  // b reports VARCHAR2(10) as a string of size 10. ROWID, field 2, is read only.
  const grid::FieldInfo b = rs->field(1);
  EXPECT_EQ(b.type, grid::FieldType::String);
  EXPECT_EQ(b.size, 10);
  EXPECT_TRUE(rs->field(2).readOnly);  // ROWID
  TDBNavigator* nav = frame->navData;
  // Renders each navigator button from nbFirst to nbRefresh as 1 or 0.
  auto enabled = [nav] {
    QString out;
    for (int b = TDBNavigator::nbFirst; b <= TDBNavigator::nbRefresh; ++b)
      out += nav->button(static_cast<TDBNavigator::Button>(b))->isEnabled() ? '1' : '0';
    return out;
  };
  EXPECT_EQ(enabled(), "0011111001");  // on the first row, browsing
  // Row 1 is the second of the two identical a = 1 rows; setting a value there starts an edit.
  rs->setValue(1, 1, QStringLiteral("changed"));
  EXPECT_TRUE(rs->isEditing());
  EXPECT_EQ(enabled(), "1111110110");  // editing: post or cancel, no edit or refresh
  EXPECT_EQ(rs->value(1, 1).toString(), "changed");
  rs->post();
  // Only one of the twin rows changed, which shows the update found its row by ROWID and not by
  // column values.
  EXPECT_EQ(count("b = 'changed'"), "1");
  EXPECT_EQ(count("b = 'same'"), "1");
  EXPECT_EQ(rs->displayText(1, 1), "changed");

  // Another session changes the row; a record refresh reads it back.
  session_.Commit();
  auto other = otherSession();
  other->ExecSQL("UPDATE twin SET b = 'fresh' WHERE b = 'changed'");
  other->Commit();
  // RecNo 2 is grid row 1, the changed row; RefreshRecord rereads that row from the server.
  query.setRecNo(2);
  query.RefreshRecord();
  EXPECT_EQ(rs->displayText(1, 1), "fresh");

  frame->dbgrData->setCurrentSourceRow(0);
  // The delete asks for confirmation, and the queued OK lets it proceed.
  dialogs.answerDlg(mrOk);
  ASSERT_TRUE(frame->dbgrData->deleteRecord());
  // Row 0 was the twin still holding 'same'. The row changed to 'fresh' is the one a = 1 row left,
  // of two in total.
  EXPECT_EQ(count("a = 1"), "1");
  EXPECT_EQ(count("1 = 1"), "2");
  EXPECT_EQ(rs->rowCount(), 2);
}

TEST_F(FrameEditTest, RecordPageEditsAndKeysGoThroughTheDataSet) {
  open("SELECT t.*, ROWID FROM twin t ORDER BY a");
  frame->pacoData->setCurrentWidget(frame->tashColumns);
  frame->show();
  QApplication::processEvents();
  TDBEdit* b = frame->dataViewEdits()[1];
  b->setFocus();
  b->selectAll();
  // Each letter is sent as Key_A plus its offset, with the character as text. The first key puts
  // the data set into edit state.
  for (QChar c : QStringLiteral("typed")) key(b, Qt::Key_A + (c.unicode() - 'a'), Qt::NoModifier, QString(c));
  EXPECT_EQ(query.State(), oda::dsEdit);
  frame->navData->BtnClick(TDBNavigator::nbPost);
  EXPECT_EQ(count("b = 'typed'"), "1");

  // Ctrl+Del asks first; a refusal deletes nothing.
  dialogs.answerDlg(mrCancel);
  // Ctrl+Del on the edit shows the recorded confirmation text. Cancel leaves all three rows in
  // place.
  shortcut(b, Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(dialogs.texts(), QStringList{"Delete record?"});
  EXPECT_EQ(count("1 = 1"), "3");
  dialogs.answerDlg(mrOk);
  shortcut(b, Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(count("1 = 1"), "2");
  EXPECT_EQ(count("b = 'typed'"), "0");

  // After the delete, two rows remain. Ctrl+End reaches record 2, Ctrl+Up goes back to record 1,
  // and the grid follows to source row 0.
  shortcut(b, Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(query.RecNo(), 2);
  shortcut(b, Qt::Key_Up, Qt::ControlModifier);
  EXPECT_EQ(query.RecNo(), 1);
  EXPECT_EQ(frame->dbgrData->currentSourceRow(), 0);
}

TEST_F(FrameEditTest, GridInsertAddsOneRowWithItsRowid) {
  open("SELECT t.*, ROWID FROM twin t ORDER BY a");
  oda::TOraRowSource* rs = frame->RowSource();
  // The new row is placed at position 1 in both the row source and the grid.
  const int row = rs->insertRow(1);
  EXPECT_EQ(row, 1);
  EXPECT_EQ(rs->rowCount(), 4);
  EXPECT_EQ(frame->dbgrData->gridModel()->rowCount(), 4);
  rs->setValue(row, 0, 7);
  rs->post();
  // Posting keeps four rows, and the new row's ROWID column is filled from the server's insert.
  EXPECT_EQ(rs->rowCount(), 4);
  EXPECT_EQ(frame->dbgrData->gridModel()->rowCount(), 4);
  EXPECT_EQ(count("a = 7"), "1");
  EXPECT_FALSE(rs->value(1, 2).toString().isEmpty());
  // A cancelled insert goes away.
  rs->insertRow(0);
  EXPECT_EQ(frame->dbgrData->gridModel()->rowCount(), 5);
  // Cancelling the unposted insert removes its row from the grid.
  rs->cancel();
  EXPECT_EQ(frame->dbgrData->gridModel()->rowCount(), 4);
}

TEST_F(FrameEditTest, ResultsWithoutRowidOrFromJoinsOrExpressionsAreReadOnly) {
  // A result without ROWID is read only, and so is a join even when it has a ROWID. setValue
  // throws, Edit and Insert are disabled, and nothing reaches the table.
  for (const char* sql :
       {"SELECT a, b FROM twin", "SELECT t.a, d.dname, t.ROWID FROM twin t JOIN dept d ON d.id = t.a",
        "SELECT t.a, d.dname, t.ROWID FROM twin t, dept d WHERE d.id = t.a"}) {
    open(sql);
    EXPECT_TRUE(frame->RowSource()->isReadOnly()) << sql;
    EXPECT_THROW(frame->RowSource()->setValue(0, 0, 5), std::exception) << sql;
    EXPECT_FALSE(frame->navData->button(TDBNavigator::nbEdit)->isEnabled()) << sql;
    EXPECT_FALSE(frame->navData->button(TDBNavigator::nbInsert)->isEnabled()) << sql;
  }
  EXPECT_EQ(count("a = 5"), "0");
  // An expression named like a column of the table is not that column.
  open("SELECT UPPER(b) b, a, ROWID FROM twin ORDER BY a");
  // A computed column aliased as b is flagged read only as soon as the result opens; the plain
  // column a stays editable.
  EXPECT_TRUE(frame->RowSource()->field(0).readOnly);  // known before any edit
  EXPECT_FALSE(frame->RowSource()->field(1).readOnly);
  EXPECT_THROW(frame->RowSource()->setValue(0, 0, QStringLiteral("x")), std::exception);
  // Cancel runs before the count, so no edit is left pending.
  query.Cancel();
  EXPECT_EQ(count("b = 'x'"), "0");
  // With swapped aliases, field 0 is named a but holds column b. Writing to it throws, so column a
  // is never written under the wrong name.
  open("SELECT b a, a b, ROWID FROM twin ORDER BY a");
  EXPECT_THROW(frame->RowSource()->setValue(0, 0, QStringLiteral("9")), std::exception);
  query.Cancel();
  EXPECT_EQ(count("a = 9"), "0");
}

TEST_F(FrameEditTest, ADataSetFilledWithControlsDisabledShowsOnceEnabled) {
  open("SELECT t.*, ROWID FROM twin t ORDER BY a");
  // As the query runner does while a worker opens the data set.
  query.DisableControls();
  query.Close();
  query.setSQL("SELECT t.*, ROWID FROM twin t WHERE a = 1");
  query.Open();
  EXPECT_EQ(frame->dataViewEdits()[1]->text(), "same");  // disabled: the edit read nothing meanwhile
  query.EnableControls();
  // EnableControls brings the grid and the row source up to the two a = 1 rows.
  EXPECT_EQ(frame->dbgrData->gridModel()->rowCount(), 2);
  EXPECT_EQ(frame->RowSource()->rowCount(), 2);
  // FetchMore on a fully fetched result adds nothing.
  query.FetchMore();
  EXPECT_EQ(frame->dbgrData->gridModel()->rowCount(), 2);
  EXPECT_EQ(frame->dataViewEdits()[1]->text(), "same");
}

TEST_F(FrameEditTest, SortingAnIncrementallyFetchedResultFetchesAllFirst) {
  exec("CREATE TABLE many (n NUMBER(5))");
  exec("INSERT INTO many SELECT LEVEL FROM dual CONNECT BY LEVEL <= 100");
  // A fetch size of 10 leaves the 100-row result partly fetched. The descending sort must fetch
  // every row first, so the top value is 100, not the largest value fetched so far.
  open("SELECT n FROM many ORDER BY n", "", 10);
  EXPECT_FALSE(query.AllRowsFetched());
  EXPECT_LT(frame->dbgrData->gridModel()->rowCount(), 100);
  frame->dbgrData->sortBy(0, grid::SortState::Descending);
  EXPECT_TRUE(query.AllRowsFetched());
  EXPECT_EQ(frame->dbgrData->gridModel()->rowCount(), 100);
  EXPECT_EQ(frame->dbgrData->gridModel()->index(0, 0).data().toString(), "100");
  // The grid reads the data set's rows; it holds none of its own.
  EXPECT_EQ(frame->RowSource()->rowCount(), query.rowStore().rowCount());
}

TEST_F(FrameEditTest, CellEditorsKeepEveryDigitAndWriteOnlyWhatTheUserChanged) {
  exec("CREATE TABLE wide (n NUMBER(38,10), d DATE, ts TIMESTAMP(6))");
  exec("INSERT INTO wide VALUES (1.5, NULL, TIMESTAMP '2021-01-02 03:04:05.123456')");
  open("SELECT t.*, ROWID FROM wide t");
  oda::TOraRowSource* rs = frame->RowSource();
  auto* delegate = qobject_cast<grid::GridDelegate*>(frame->dbgrData->view()->itemDelegate());
  ASSERT_TRUE(delegate);
  auto index = [&](const char* field) { return frame->dbgrData->gridModel()->index(0, column(field)); };
  // Builds the delegate's editor for a cell and loads the cell's value into it; unique_ptr deletes
  // the editor when it goes out of scope.
  auto editor = [&](const char* field) {
    std::unique_ptr<QWidget> e(delegate->createEditor(frame->dbgrData->view()->viewport(), {}, index(field)));
    if (e) delegate->setEditorData(e.get(), index(field));
    return e;
  };

  // Passing through a NULL date (the editor shows today) or a timestamp the
  // editor shows without its microseconds changes nothing.
  for (const char* field : {"D", "TS"}) {
    std::unique_ptr<QWidget> e = editor(field);
    ASSERT_TRUE(qobject_cast<QDateTimeEdit*>(e.get())) << field;
    // Writing back an editor the user did not change must not start an edit.
    delegate->setModelData(e.get(), frame->dbgrData->gridModel(), index(field));
    EXPECT_FALSE(rs->isEditing()) << field;
  }
  EXPECT_EQ(count("1 = 1"), "3");  // the fixture's table is untouched
  EXPECT_EQ(scalar(session_, "SELECT COUNT(*) FROM wide WHERE d IS NULL"), "1");

  // Numbers of more digits than a double holds, and small ones, go in whole.
  for (const char* typed :
       {"9876543210987654321098765432.0123456789", "-0.0000000001", "12345678901234567.5"}) {
    std::unique_ptr<QWidget> e = editor("N");
    auto* line = qobject_cast<QLineEdit*>(e.get());
    ASSERT_TRUE(line);
    line->setText(QString::fromLatin1(typed));
    delegate->setModelData(line, frame->dbgrData->gridModel(), index("N"));
    ASSERT_TRUE(rs->isEditing()) << typed;
    rs->post();
    // Oracle's TO_CHAR drops the zero before the point of a negative fraction, so -0.0000000001
    // comes back as -.0000000001. The grid still displays the text as typed.
    EXPECT_EQ(scalar(session_, "SELECT TO_CHAR(n) FROM wide"),
              QString::fromLatin1(typed).replace("-0.", "-."))
        << typed;
    EXPECT_EQ(rs->displayText(0, column("N")), QString::fromLatin1(typed)) << typed;
  }

  // A changed date is written.
  std::unique_ptr<QWidget> e = editor("D");
  qobject_cast<QDateTimeEdit*>(e.get())->setDateTime(QDateTime(QDate(1999, 12, 31), QTime(23, 59, 58)));
  delegate->setModelData(e.get(), frame->dbgrData->gridModel(), index("D"));
  rs->post();
  EXPECT_EQ(scalar(session_, "SELECT TO_CHAR(d, 'YYYY-MM-DD HH24:MI:SS') FROM wide"), "1999-12-31 23:59:58");
  // Writing D leaves TS's six fractional digits as they were, so only the changed column is
  // written.
  EXPECT_EQ(scalar(session_, "SELECT TO_CHAR(ts, 'FF6') FROM wide"), "123456");
}

TEST_F(FrameEditTest, RecordPageTakesBackTheDateAndNumberItShows) {
  exec("CREATE TABLE wide (n NUMBER(38,10), d DATE, s VARCHAR2(5))");
  exec("INSERT INTO wide VALUES (1, TIMESTAMP '2020-05-06 07:08:09', 'x')");
  open("SELECT t.*, ROWID FROM wide t");
  frame->pacoData->setCurrentWidget(frame->tashColumns);
  QApplication::processEvents();
  TDBEdit* n = frame->dataViewEdits()[0];
  TDBEdit* d = frame->dataViewEdits()[1];
  // The page shows the date together with its time of day.
  const QString shown = d->text();
  ASSERT_TRUE(shown.endsWith(" 07:08:09")) << shown.toStdString();
  // The day shown one later, typed in the form the page shows it.
  const QString next =
      QLocale().toString(QDate(2020, 5, 7), QLocale::ShortFormat) + QStringLiteral(" 07:08:09");
  TDBEdit* str = frame->dataViewEdits()[2];
  // Each edit's text is replaced and textEdited is emitted. UpdateRecord must then accept the
  // date, a 21-digit number and a string of blanks.
  for (auto [edit, text] : {std::pair{d, next}, std::pair{n, QStringLiteral("1234567890123456789.25")},
                            std::pair{str, QStringLiteral("  ")}}) {
    edit->setFocus();
    edit->selectAll();
    edit->insert(text);
    emit edit->textEdited(text);
    ASSERT_TRUE(edit->UpdateRecord()) << text.toStdString();
  }
  // An empty dialog list means no parse error was reported for any of the three texts.
  EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('\n').toStdString();
  frame->navData->BtnClick(TDBNavigator::nbPost);
  EXPECT_EQ(scalar(session_, "SELECT TO_CHAR(d, 'YYYY-MM-DD HH24:MI:SS') FROM wide"), "2020-05-07 07:08:09");
  // The 21-digit number is stored whole, with no rounding through a double.
  EXPECT_EQ(scalar(session_, "SELECT TO_CHAR(n) FROM wide"), "1234567890123456789.25");
  EXPECT_EQ(scalar(session_, "SELECT '[' || s || ']' FROM wide"), "[  ]");  // blanks are not NULL
}

}  // namespace
}  // namespace qm
