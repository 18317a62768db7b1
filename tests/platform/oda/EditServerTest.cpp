// Editing by ROWID: posts stay uncommitted until Commit, another session
// sees them afterwards; check and lock modes; read-only results; TOraTable.
#include "OdaFixture.h"

using namespace qm::oda;
using odatest::OdaServerTest;

namespace {

class EditTest : public OdaServerTest {
protected:
  // The table gets three committed rows and a QTY default of 7, so a second session can see them.
  void SetUp() override {
    OdaServerTest::SetUp();
    // A failed ASSERT in the base SetUp returns only from that function, so this check stops
    // statements from running on a session that never connected.
    if (HasFatalFailure()) return;
    exec("create table item (id number(5) primary key, name varchar2(20), qty number(5) default 7)");
    exec("insert into item (id, name, qty) values (1, 'one', 1)");
    exec("insert into item (id, name, qty) values (2, 'two', 2)");
    exec("insert into item (id, name, qty) values (3, 'three', 3)");
    session_.Commit();
    other = otherSession();
    q.setSession(&session_);
    q.setFetchAll(true);
    // ROWID is selected so that edits can address each row.
    q.setSQL("select t.*, rowid from item t order by id");
  }
  // The second session sees only what session_ has committed.
  std::unique_ptr<TOraSession> other;
  TSmartQuery q;
};

// setRecNo counts from 1, so the edited row is id 2. After Post the query shows the new name, but
// the other session reads the old one until Commit.
TEST_F(EditTest, UpdateIsSeenByOthersAfterCommit) {
  q.Open();
  ASSERT_TRUE(q.CanModify());
  q.setRecNo(2);
  q.Edit();
  EXPECT_EQ(q.State(), dsEdit);
  q.FieldByName("NAME")->setAsString("TWO");
  q.Post();
  EXPECT_EQ(q.State(), dsBrowse);
  EXPECT_EQ(q.FieldByName("name")->AsString(), "TWO");
  EXPECT_EQ(scalar(*other, "select name from item where id = 2"), "two");
  session_.Commit();
  EXPECT_EQ(scalar(*other, "select name from item where id = 2"), "TWO");
}

// DMLRefresh re-reads the inserted row, which fills ROWID and the column default QTY 7. The
// appended row is the fourth and current.
TEST_F(EditTest, InsertLearnsItsRowidAndRefreshesDefaults) {
  q.setDMLRefresh(true);
  q.Open();
  q.Append();
  q.FieldByName("ID")->setAsInteger(4);
  q.FieldByName("NAME")->setAsString("four");
  q.Post();
  EXPECT_EQ(q.RecordCount(), 4);
  EXPECT_EQ(q.RecNo(), 4);
  EXPECT_FALSE(q.FieldByName("ROWID")->AsString().isEmpty());
  EXPECT_EQ(q.FieldByName("QTY")->AsInteger(), 7);  // the column default, read back
  // The new row can be edited again through its ROWID.
  q.Edit();
  q.FieldByName("QTY")->setAsInteger(8);
  q.Post();
  session_.Commit();
  EXPECT_EQ(scalar(*other, "select qty from item where id = 4"), "8");
}

// Deleting the first row makes id 2 current. The other session still counts three rows until
// Commit.
TEST_F(EditTest, DeleteRemovesTheRow) {
  q.Open();
  q.First();
  q.Delete();
  EXPECT_EQ(q.RecordCount(), 2);
  EXPECT_EQ(q.FieldByName("ID")->AsInteger(), 2);
  EXPECT_EQ(scalar(*other, "select count(*) from item"), "3");
  session_.Commit();
  EXPECT_EQ(scalar(*other, "select count(*) from item"), "2");
}

// Cancel restores the fetched value. Outside Edit or Insert, writing a field throws.
TEST_F(EditTest, CancelDropsTheChanges) {
  q.Open();
  q.Edit();
  q.FieldByName("NAME")->setAsString("changed");
  EXPECT_EQ(q.FieldByName("NAME")->AsString(), "changed");
  q.Cancel();
  EXPECT_EQ(q.FieldByName("NAME")->AsString(), "one");
  EXPECT_THROW(q.FieldByName("NAME")->setAsString("x"), EDatabaseError);  // not in edit mode
}

// Row 1 is deleted and committed elsewhere before the edit. In cmException mode, Post detects this
// and throws, and the state stays dsEdit.
TEST_F(EditTest, CheckModeExceptionReportsRowsChangedElsewhere) {
  q.setCheckMode(cmException);
  q.Open();
  other->ExecSQL("delete from item where id = 1");
  other->Commit();
  q.Edit();
  q.FieldByName("NAME")->setAsString("gone");
  try {
    q.Post();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_TRUE(e.Message().contains("changed by another user"));
  }
  EXPECT_EQ(q.State(), dsEdit);  // the edit is kept for the user
  q.Cancel();
  session_.Rollback();  // let the other session write again

  // lax is given no session, so it runs on the default session. With its default check mode,
  // posting to the row deleted elsewhere does not throw.
  TSmartQuery lax;  // check mode none: silently nothing
  lax.setSQL(q.SQL());
  lax.Open();
  other->ExecSQL("delete from item where id = 2");
  other->Commit();
  lax.Edit();
  lax.FieldByName("NAME")->setAsString("gone");
  EXPECT_NO_THROW(lax.Post());
}

// In lmLockImmediate, Edit locks the row at once. The other session's uncommitted update makes
// Edit throw code 54 and leaves the state at dsBrowse. Once that session rolls back, the same Edit
// succeeds.
TEST_F(EditTest, LockImmediateFailsOnARowLockedElsewhere) {
  q.setLockMode(lmLockImmediate);
  q.Open();
  other->ExecSQL("update item set qty = 10 where id = 1");
  try {
    q.Edit();
    FAIL();
  } catch (const EOraError& e) {
    EXPECT_EQ(e.ErrorCode(), 54);
  }
  EXPECT_EQ(q.State(), dsBrowse);
  other->Rollback();
  q.Edit();
  EXPECT_EQ(q.State(), dsEdit);
  q.Cancel();
}

struct ReadOnlyCase {
  const char* sql;
};

// Each query runs on the EditTest fixture. With no ROWID, with a join, or with DISTINCT, the
// result cannot be modified, and Edit, Insert and Delete all throw. The rows can still be read, so
// the count is 3.
class ReadOnlyResults : public EditTest, public ::testing::WithParamInterface<ReadOnlyCase> {};

TEST_P(ReadOnlyResults, CannotBeEdited) {
  q.setSQL(GetParam().sql);
  q.Open();
  EXPECT_FALSE(q.CanModify());
  EXPECT_THROW(q.Edit(), EDatabaseError);
  EXPECT_THROW(q.Insert(), EDatabaseError);
  EXPECT_THROW(q.Delete(), EDatabaseError);
  EXPECT_EQ(q.RecordCount(), 3);
}

INSTANTIATE_TEST_SUITE_P(Queries, ReadOnlyResults,
                         ::testing::Values(ReadOnlyCase{"select * from item"},
                                           ReadOnlyCase{
                                               "select a.*, a.rowid from item a, item b where a.id = b.id"},
                                           ReadOnlyCase{"select distinct id, rowid from item"}));

// The ReadOnly flag blocks edits even on an editable query, and it is changed only while the query
// is closed.
TEST_F(EditTest, ReadOnlyFlagAndExpressionFields) {
  q.setReadOnly(true);
  q.Open();
  EXPECT_FALSE(q.CanModify());
  q.Close();
  q.setReadOnly(false);
  q.setSQL("select id, name || '!' shout, rowid from item order by id");
  q.Open();
  q.Edit();
  // Expression fields and ROWID refuse writes, while ID, a plain column, accepts one.
  EXPECT_THROW(q.FieldByName("SHOUT")->setAsString("x"), EDatabaseError);
  EXPECT_THROW(q.FieldByName("ROWID")->setAsString("x"), EDatabaseError);
  q.FieldByName("ID")->setAsInteger(10);
  q.Post();
  // The change is still uncommitted, so it is read through session_ itself, which changes id 1 to
  // 10.
  EXPECT_EQ(scalar(session_, "select count(*) from item where id = 10"), "1");
}

TEST_F(EditTest, TableDescribesWithoutRowsAndEdits) {
  TOraTable table;
  table.setTableName("item");
  table.setLockMode(lmLockImmediate);
  // FieldDefs().Update describes the columns without opening the table. ROWID is not among them,
  // and it appears as a hidden field only once the table is open.
  table.FieldDefs().Update();
  EXPECT_EQ(table.FieldDefs().Names(), (QStringList{"ID", "NAME", "QTY"}));
  EXPECT_FALSE(table.Active());
  table.Open();
  EXPECT_EQ(table.RecordCount(), 3);
  EXPECT_FALSE(table.FieldByName("ROWID")->Visible());
  table.Edit();
  table.FieldByName("QTY")->setAsInteger(99);
  table.Post();
  session_.Commit();
  EXPECT_EQ(scalar(*other, "select qty from item where id = 1"), "99");

  // Describing a table that does not exist throws the server's error 942.
  TOraTable missing;
  missing.setTableName("no_such_table");
  try {
    missing.FieldDefs().Update();
    FAIL();
  } catch (const EOraError& e) {
    EXPECT_EQ(e.ErrorCode(), 942);
  }
}

// A grid over `select v.*, rowid from v` on a key-preserved join view edits
// the rows of the view's key-preserved table, as on Oracle; a column of the
// other table is refused with Oracle's error.
TEST_F(EditTest, JoinViewGridEditsItsKeyPreservedTable) {
  // ITEM is key-preserved in the view, so the grid's ROWID addresses ITEM rows. DMLRefresh reads
  // LABEL from KIND back after each post.
  exec("create table kind (code varchar2(5) primary key, label varchar2(20))");
  exec("insert into kind values ('A', 'alpha')");
  exec("alter table item add (code varchar2(5) references kind)");
  exec("update item set code = 'A'");
  exec(
      "create view item_kind as select i.id, i.name, i.qty, i.code, k.label from item i, kind k where k.code = i.code");
  session_.Commit();
  q.setSQL("select v.*, rowid from item_kind v order by id");
  q.setLockMode(lmLockImmediate);
  q.setDMLRefresh(true);
  q.Open();
  ASSERT_TRUE(q.CanModify());
  q.setRecNo(2);
  q.Edit();
  q.FieldByName("NAME")->setAsString("TWO");
  q.Post();
  EXPECT_EQ(q.FieldByName("LABEL")->AsString(), "alpha");
  // The new row gets QTY 7 from ITEM's default, which is read back through the view.
  q.Append();
  q.FieldByName("ID")->setAsInteger(4);
  q.FieldByName("NAME")->setAsString("four");
  q.FieldByName("CODE")->setAsString("A");
  q.Post();
  EXPECT_EQ(q.FieldByName("QTY")->AsInteger(), 7);  // the table's default, read back through the view
  EXPECT_EQ(q.FieldByName("LABEL")->AsString(), "alpha");
  q.First();
  q.Delete();
  session_.Commit();
  // After the commit, the first row (id 1) is gone, leaving three rows whose lowest id is 2, shown
  // as "3:2".
  EXPECT_EQ(scalar(*other, "select count(*) || ':' || min(id) from item"), "3:2");
  EXPECT_EQ(scalar(*other, "select name from item where id = 2"), "TWO");
  // The current row is now id 2. LABEL belongs to KIND, the non-key-preserved table, so posting it
  // fails with 1779.
  q.Edit();
  q.FieldByName("LABEL")->setAsString("beta");
  try {
    q.Post();
    FAIL();
  } catch (const EOraError& e) {
    EXPECT_EQ(e.ErrorCode(), 1779);
  }
}

}  // namespace

namespace {

// A column of an object type reaches the grid as Oracle's client shows it,
// and an edit of that text goes back as the object (a wrong text is refused).
TEST_F(EditTest, ObjectColumnShowsAndEditsAsItsText) {
  // The object column arrives as a string in constructor form. An edited constructor text is
  // written back as the object, while bare text such as "Bergen" makes Post throw.
  exec("create type address_t as object (street varchar2(40), city varchar2(30))");
  exec("create table home (id number(5) primary key, addr address_t)");
  exec("insert into home values (1, address_t('Main St', 'Oslo'))");
  session_.Commit();
  q.setSQL("select t.*, rowid from home t order by id");
  q.Open();
  ASSERT_TRUE(q.CanModify());
  EXPECT_EQ(fieldTypeName(q.FieldByName("ADDR")->DataType()), fieldTypeName(ftString));
  EXPECT_EQ(q.FieldByName("ADDR")->AsString(), "ADDRESS_T('Main St', 'Oslo')");
  q.Edit();
  q.FieldByName("ADDR")->setAsString("ADDRESS_T('High St', 'Bergen')");
  q.Post();
  EXPECT_EQ(scalar(session_, "select h.addr.city from home h where h.id = 1"), "Bergen");
  q.Edit();
  q.FieldByName("ADDR")->setAsString("Bergen");
  EXPECT_THROW(q.Post(), EDatabaseError);
  q.Cancel();
  // After Cancel, the street from the last accepted edit remains.
  EXPECT_EQ(scalar(session_, "select h.addr.street from home h where h.id = 1"), "High St");
}

}  // namespace
