/*
 * Checks the search window in two layers: SearchQueryText and SearchBindValue are tested as pure
 * functions of SearchParts, the match mode and the typed text, then a fixture drives TforSearch's
 * tick boxes, mode combo and search box against a live schema and reads the rows back from
 * sqSearch. The ticked parts become one statement whose :Text, :owner, :oLike and :InName binds
 * are filled by name. Each search is pushed onto a ten-entry history kept in the registry, which
 * SetUp empties so every test starts with no remembered searches.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include "dataviews/FrameData.h"
#include "dictionary/DictFixture.h"
#include "explorer/frmSearch.h"
#include "platform/grid/DataGrid.h"
#include "services/uniRegistry.h"

namespace searchtest {
namespace {

using qm::SearchParts;

// Fixed head of the source part; the expected texts below compare whole strings, whitespace
// included.
const char* const kSource =
    "Select distinct owner, 'Source Search' object_type, type Result_Type, name object_name from ALL_SOURCE ";

// A default SearchParts searches source only, so `source` is plain defaults and `none` turns
// source off; case-insensitive source compares Upper(Text) with upper(:Text), case-sensitive uses
// Instr(text, :Text) as is.
TEST(SearchQuery, JoinsTheTickedPartsForTheMode) {
  SearchParts none;
  none.procedureCode = false;
  SearchParts source;
  SearchParts sourceCase;
  sourceCase.caseSensitive = true;
  SearchParts names = none;
  names.objectsNames = true;
  const struct {
    SearchParts parts;
    int mode;
    QString text;
  } cases[] = {
      {none, 1, ""},
      {source, 1, QString(kSource) + " Where Instr(Upper(Text), upper(:Text))<>0 and (owner=:owner)"},
      {sourceCase, 0, QString(kSource) + " Where Instr(text, :Text)<>0 and (owner=:owner)"},
      {names, 0,
       "Select owner, object_type, ' ' Result_Type, object_name From ALL_OBJECTS Where ((object_name like :oLike) "
       "or (object_name like :InName )) and (owner=:owner) "},
      {names, 1,
       "Select owner, object_type, ' ' Result_Type, object_name From ALL_OBJECTS Where ((object_name like "
       ":oLike)) \tand (owner=:owner) "},
      {names, 2,
       "Select owner, object_type, ' ' Result_Type, object_name From ALL_OBJECTS Where ((object_name = :oLike))  "
       "and (owner=:owner) "},
  };
  // Read with the bind values below: mode 0 matches :oLike or :InName (starts with or contains),
  // mode 1 only :oLike, mode 2 equality; nothing ticked gives an empty text.
  for (const auto& c : cases) {
    SearchParts p = c.parts;
    p.mode = c.mode;
    EXPECT_EQ(qm::SearchQueryText(p), c.text) << c.text.toStdString();
  }
  // Source first, then the name parts in their order, each after a Union line.
  SearchParts all;
  // All six parts ticked.
  all.objectsNames = all.columnsNames = all.triggerColumns = all.indexColumns = all.constraintsColumns = true;
  for (int mode : {0, 1, 2}) {
    all.mode = mode;
    const QString text = qm::SearchQueryText(all);
    // Six parts are joined by five Union lines from AppendUnion; the single upper-case UNION is
    // counted apart from them.
    EXPECT_EQ(text.count("\nUnion\n"), 5) << mode;
    EXPECT_EQ(text.count("\nUNION\n"), 1) << mode;
    EXPECT_TRUE(text.startsWith(kSource));
    int at = 0;
    // Each view must occur at or after the previous one's position, so the parts keep their order;
    // a view not found gives -1 and fails, as at starts at 0.
    for (const char* view : {"ALL_SOURCE", "ALL_OBJECTS", "ALL_TAB_COLUMNS", "ALL_TRIGGER_COLS",
                             "ALL_IND_COLUMNS", "ALL_CONSTRAINTS", "ALL_CONS_COLUMNS"}) {
      const int next = text.indexOf(view, at);
      EXPECT_GT(next, at - 1) << view << " mode " << mode;
      at = next;
    }
    // :InName exists only in mode 0, and mode 2 uses = where the other modes use like.
    EXPECT_EQ(text.contains(":InName"), mode == 0);
    EXPECT_EQ(text.contains(" like "), mode != 2);
  }
}

TEST(SearchQuery, BindsTheTextByName) {
  const struct {
    const char* name;
    int mode;
    const char* value;
  } cases[] = {
      {"Text", 1, "emp_x"},   {"TEXT", 2, "emp_x"},  {"owner", 0, "DEMö"},     {"OLIKE", 0, "EMP_X%"},
      {"oLike", 1, "EMP_X%"}, {"oLike", 2, "EMP_X"}, {"InName", 1, "%EMP_X%"},
  };
  // Names match ignoring case. With emp_x typed, Text is bound as typed, oLike as EMP_X% in modes
  // 0 and 1 and EMP_X in mode 2, InName as %EMP_X%.
  for (const auto& c : cases)
    EXPECT_EQ(qm::SearchBindValue(c.name, "emp_x", c.mode, QString::fromUtf8("demö")),
              QString::fromUtf8(c.value))
        << c.name << " " << c.mode;
  // An unknown bind name gives a null string.
  EXPECT_TRUE(qm::SearchBindValue("other", "emp", 1, "demo").isNull());
  QString text;
  // AppendUnion adds nothing to an empty text, so the first part has no leading Union, and
  // otherwise appends one Union line.
  qm::AppendUnion(text);
  EXPECT_EQ(text, "");
  text = "a";
  qm::AppendUnion(text);
  EXPECT_EQ(text, "a\nUnion\n");
}

class SearchTest : public dicttest::DictTest {
protected:
  void SetUp() override {
    dicttest::DictTest::SetUp();
    if (HasFatalFailure()) return;
    qm::WriteRegString("Search", QString(), qm::kMRUKey);
    // Names hold emp at the start, inside and whole; STOP_IT calls raise_error in lower case and
    // STOP_TOO in upper case, for the case tests.
    run({"create table emp (empno number constraint emp_pk primary key, emp_name varchar2(20))",
         "create table employees (id number)", "create table dept_emp (id number, empno number)",
         "create index dept_emp_i on dept_emp (empno)",
         "create or replace procedure raise_error(n number) as begin null; end;",
         "create or replace procedure stop_it as begin raise_error(1); end;",
         "create or replace procedure stop_too as begin RAISE_ERROR(2); end;"});
    w = std::make_unique<qm::TforSearch>();
    // close() in the history test must not delete a window the unique_ptr still owns.
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->Session = &session_;
  }
  void TearDown() override {
    // The window points at session_, so it goes before the base teardown.
    w.reset();
    dicttest::DictTest::TearDown();
  }

  // Searches `text` with only the given parts ticked; the rows as
  // "OWNER TYPE PARENT NAME", sorted.
  QStringList search(const QString& text, const SearchParts& parts) {
    w->chboProcedureCode->setChecked(parts.procedureCode);
    w->chboCaseSensitive->setChecked(parts.caseSensitive);
    w->chboObjectsNames->setChecked(parts.objectsNames);
    w->chboColumnsNames->setChecked(parts.columnsNames);
    w->chboTriggerColumns->setChecked(parts.triggerColumns);
    w->chboIndexColumns->setChecked(parts.indexColumns);
    w->chboConstraintsColumns->setChecked(parts.constraintsColumns);
    w->coboObjectSearch->setCurrentIndex(parts.mode);
    w->ediSearch->setEditText(text);
    w->butSearch->click();
    QStringList out;
    qm::oda::TSmartQuery* q = w->sqSearch;
    // An inactive query, as when nothing is ticked, gives no rows.
    if (!q->Active()) return out;
    for (int r = 0; r < q->rowCount(); ++r) {
      QStringList cells;
      for (int c = 0; c < q->FieldCount(); ++c) cells << q->cellText(r, c).trimmed();
      // Cells are trimmed and the row simplified, so a blank Result_Type collapses: DEMO, TABLE, a
      // space and EMP read as DEMO TABLE EMP.
      out << cells.join(' ').simplified();
    }
    // Sorted so the comparison does not depend on the server's row order.
    out.sort();
    return out;
  }
  // Object names only, in the given mode.
  static SearchParts namesOnly(int mode) {
    SearchParts p;
    p.procedureCode = false;
    p.objectsNames = true;
    p.mode = mode;
    return p;
  }

  std::unique_ptr<qm::TforSearch> w;
};

TEST_F(SearchTest, StartsAsThePartSays) {
  EXPECT_EQ(w->windowTitle(), "Search Objects and Source");
  EXPECT_TRUE(w->chboProcedureCode->isChecked());
  EXPECT_FALSE(w->chboCaseSensitive->isChecked());
  // Mode 1 is the default, and Search stays disabled until text is typed.
  EXPECT_EQ(w->coboObjectSearch->currentIndex(), 1);
  EXPECT_EQ(w->coboObjectSearch->currentText(), "Start with text");
  EXPECT_FALSE(w->butSearch->isEnabled());
  EXPECT_TRUE(w->paOptions->isHidden());
}

TEST_F(SearchTest, NamesByModeFindOnlyTheUsersObjects) {
  // Another schema's EMP is never listed.
  run(scott(), {"create table emp (id number)", "create table emp_log (id number)"});
  // Starts with gives EMP, EMP_PK and EMPLOYEES; mode 0 also finds DEPT_EMP and its index, mode 2
  // only EMP itself.
  EXPECT_EQ(search("emp", namesOnly(1)),
            (QStringList{"DEMO INDEX EMP_PK", "DEMO TABLE EMP", "DEMO TABLE EMPLOYEES"}));
  EXPECT_EQ(search("emp", namesOnly(0)),
            (QStringList{"DEMO INDEX DEPT_EMP_I", "DEMO INDEX EMP_PK", "DEMO TABLE DEPT_EMP",
                         "DEMO TABLE EMP", "DEMO TABLE EMPLOYEES"}));
  EXPECT_EQ(search("emp", namesOnly(2)), QStringList{"DEMO TABLE EMP"});
  // The grid is keyed by the name and captioned.
  const qm::grid::DataGrid* g = w->fraSearchData->dbgrData;
  EXPECT_EQ(g->keyField(), "OBJECT_NAME");
  EXPECT_EQ(g->column(g->columnByField("RESULT_TYPE")).caption, "Parent Object");
  EXPECT_EQ(g->column(g->columnByField("OBJECT_TYPE")).caption, "Object Type");
}

TEST_F(SearchTest, SourceIgnoresCaseUnlessAskedAndColumnPartsNameTheirParent) {
  SearchParts source;
  // Ignoring case, all three procedures match; case-sensitive drops STOP_TOO, whose call is
  // written RAISE_ERROR.
  EXPECT_EQ(search("raise_error", source),
            (QStringList{"DEMO Source Search PROCEDURE RAISE_ERROR", "DEMO Source Search PROCEDURE STOP_IT",
                         "DEMO Source Search PROCEDURE STOP_TOO"}));
  source.caseSensitive = true;
  EXPECT_EQ(search("raise_error", source), (QStringList{"DEMO Source Search PROCEDURE RAISE_ERROR",
                                                        "DEMO Source Search PROCEDURE STOP_IT"}));
  // Only the column parts: each row names the part, its parent object and the column.
  SearchParts columns = namesOnly(0);
  columns.objectsNames = false;
  columns.columnsNames = columns.indexColumns = columns.constraintsColumns = true;
  EXPECT_EQ(search("empno", columns),
            (QStringList{"DEMO CONSTRAINT COLUMN EMP_PK EMPNO", "DEMO INDEX COLUMN DEPT_EMP_I EMPNO",
                         "DEMO INDEX COLUMN EMP_PK EMPNO", "DEMO TABLE COLUMN DEPT_EMP EMPNO",
                         "DEMO TABLE COLUMN EMP EMPNO"}));
}

TEST_F(SearchTest, AllSixPartsRunAsOneStatementAndNothingTickedSendsNothing) {
  SearchParts all;
  all.objectsNames = all.columnsNames = all.triggerColumns = all.indexColumns = all.constraintsColumns = true;
  for (int mode : {0, 1, 2}) {
    all.mode = mode;
    dicttest::StatementLog log;
    const QStringList rows = search("emp", all);
    EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('\n').toStdString();
    // All ticked parts go out as exactly one statement in each mode.
    ASSERT_EQ(log.texts.size(), 1);
    EXPECT_TRUE(rows.contains("DEMO TABLE EMP")) << mode;
    // Bound once each, only when the text holds it.
    EXPECT_EQ(log.binds[0].contains(":INNAME", Qt::CaseInsensitive), mode == 0) << log.binds[0].toStdString();
  }
  SearchParts nothing;
  nothing.procedureCode = false;
  dicttest::StatementLog log;
  search("emp", nothing);
  // With nothing ticked no statement is sent.
  EXPECT_TRUE(log.texts.isEmpty()) << log.texts.join('\n').toStdString();
}

TEST_F(SearchTest, ControlsFollowTheirBoxes) {
  // Case sensitivity applies only to source, so its box follows the source box.
  w->chboProcedureCode->setChecked(false);
  EXPECT_FALSE(w->chboCaseSensitive->isEnabled());
  w->chboProcedureCode->setChecked(true);
  EXPECT_TRUE(w->chboCaseSensitive->isEnabled());
  // Enter on an empty box does nothing; typing enables Search.
  dicttest::StatementLog log;
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  // Enter goes to the line edit while the box is empty.
  QApplication::sendEvent(w->ediSearch->lineEdit(), &enter);
  EXPECT_TRUE(log.texts.isEmpty());
  w->ediSearch->setEditText("x");
  EXPECT_TRUE(w->butSearch->isEnabled());
  // With a text, Enter on the box searches.
  QApplication::sendEvent(w->ediSearch, &enter);
  EXPECT_EQ(log.texts.size(), 1);
  w->ediSearch->setEditText("");
  EXPECT_FALSE(w->butSearch->isEnabled());
  // The options link shows and hides the options.
  w->labOptionsClick();
  EXPECT_FALSE(w->paOptions->isHidden());
  // The Tag property records the state, -1 open and 0 closed; the label text is HTML, so << is
  // written escaped.
  EXPECT_EQ(w->labOptions->property("Tag").toInt(), -1);
  EXPECT_TRUE(w->labOptions->text().contains("Search Options &lt;&lt;"));
  w->labOptionsClick();
  EXPECT_TRUE(w->paOptions->isHidden());
  EXPECT_EQ(w->labOptions->property("Tag").toInt(), 0);
}

// A text typed by hand is searched as typed, also where the history holds
// the same text in another case or a longer one starting with it.
TEST_F(SearchTest, TheHistoryNeverChangesWhatWasTyped) {
  SearchParts source;
  source.caseSensitive = true;
  search("raise_error", source);
  search("raise_error_x", source);
  // RAISE_ERROR equals a history entry but for case, and raise starts both entries, so the typed
  // text must win over either.
  for (const char* typed : {"RAISE_ERROR", "raise"}) {
    SCOPED_TRACE(typed);
    w->ediSearch->lineEdit()->clear();
    w->ediSearch->lineEdit()->setFocus();
    QTest::keyClicks(w->ediSearch->lineEdit(), typed);
    QTest::keyClick(w->ediSearch->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(w->ediSearch->currentText(), typed);
    // The searched text becomes the first history item.
    EXPECT_EQ(w->ediSearch->itemText(0), typed);
  }
}

TEST_F(SearchTest, TheLastTenSearchesAreRememberedAcrossWindows) {
  SearchParts p = namesOnly(2);
  // Twelve searches t0 to t11 overflow the ten kept, dropping t0 and t1.
  for (int i = 0; i < 12; ++i) search(QStringLiteral("t%1").arg(i), p);
  search("t5", p);  // again: moves to the top, not twice
  w->close();
  const QStringList stored = qm::ReadRegString("Search", QString(), qm::kMRUKey).split('\n');
  // Newest first: t5 moves to the top from its old place, giving t5, then t11 down to t6, then t4
  // to t2.
  EXPECT_EQ(stored, (QStringList{"t5", "t11", "t10", "t9", "t8", "t7", "t6", "t4", "t3", "t2"}));
  // A new window reads the same list from the registry but starts with an empty search text.
  qm::TforSearch again;
  again.setAttribute(Qt::WA_DeleteOnClose, false);
  QStringList items;
  for (int i = 0; i < again.ediSearch->count(); ++i) items << again.ediSearch->itemText(i);
  EXPECT_EQ(items, stored);
  EXPECT_EQ(again.ediSearch->currentText(), "");
}

}  // namespace
}  // namespace searchtest
