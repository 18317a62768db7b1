// DDL and transaction statements that ordinary scripts use, as Oracle 9.2
// takes them: SET TRANSACTION READ ONLY, global temporary tables,
// function-based indexes, deferred and NOVALIDATE constraints, unused
// columns.
#include <vector>

#include "server_fixture.h"

namespace qm::engine::testing {
namespace {

class ScriptDdl : public ServerTest {
protected:
  void SetUp() override {
    ServerTest::SetUp();
    other_ = server_->logon("demo", "demo");
    exec(*demo_, "create table acct (id number primary key, name varchar2(20), bal number)");
    exec(*demo_, "insert into acct values (1, 'one', 10)");
    exec(*demo_, "insert into acct values (2, 'two', 20)");
    demo_->commit();
  }
  void TearDown() override {
    other_.reset();
    ServerTest::TearDown();
  }
  // The rows of a query as "a|b;c|d".
  static std::string rowsText(Session& s, const std::string& sql) {
    std::string out;
    for (const auto& r : query(s, sql)) {
      if (!out.empty()) out += ";";
      for (std::size_t i = 0; i < r.size(); ++i) out += (i ? "|" : "") + r[i];
    }
    return out;
  }
  std::unique_ptr<Session> other_;
};

// A READ ONLY transaction sees the data as it was when it began, refuses
// DML, and ends at COMMIT or ROLLBACK (or with DDL, which commits).
TEST_F(ScriptDdl, ReadOnlyTransactionKeepsItsSnapshot) {
  exec(*demo_, "set transaction read only");
  EXPECT_EQ(rowsText(*demo_, "select count(*), sum(bal) from acct"), "2|30");
  exec(*other_, "insert into acct values (3, 'three', 30)");
  exec(*other_, "update acct set bal = 0 where id = 1");
  other_->commit();
  EXPECT_EQ(rowsText(*demo_, "select count(*), sum(bal) from acct"), "2|30");
  struct Case {
    const char* sql;
    int code;
  };
  const Case cases[] = {
      {"insert into acct values (4, 'four', 40)", 1456},
      {"update acct set bal = 1", 1456},
      {"delete from acct", 1456},
      {"select * from acct for update", 1456},
      {"begin update acct set bal = 1; end;", 1456},
      {"set transaction read only", 1453},
      {"set transaction read write", 1453},
      {"select count(*) from acct", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(errorOf(*demo_, c.sql), c.code) << c.sql;
  EXPECT_EQ(rowsText(*demo_, "select count(*), sum(bal) from acct"), "2|30");
  demo_->commit();
  EXPECT_EQ(rowsText(*demo_, "select count(*), sum(bal) from acct"), "3|50");
  EXPECT_EQ(exec(*demo_, "update acct set bal = 5 where id = 1"), 1);
  // not the first statement of its transaction
  EXPECT_EQ(errorOf(*demo_, "set transaction read only"), 1453);
  demo_->rollback();
  // ROLLBACK ends it too, and so does a COMMIT statement
  exec(*demo_, "set transaction read only");
  demo_->rollback();
  EXPECT_EQ(exec(*demo_, "update acct set bal = 5 where id = 1"), 1);
  demo_->rollback();
  exec(*demo_, "set transaction read only");
  exec(*demo_, "commit");
  EXPECT_EQ(exec(*demo_, "update acct set bal = 5 where id = 1"), 1);
  demo_->rollback();
  exec(*demo_, "set transaction read write");
  EXPECT_EQ(exec(*demo_, "update acct set bal = 5 where id = 1"), 1);
  demo_->rollback();
  // another session writes while this one reads its snapshot
  exec(*demo_, "set transaction read only");
  EXPECT_EQ(rowsText(*demo_, "select count(*) from acct"), "3");
  exec(*other_, "delete from acct where id = 3");
  other_->commit();
  EXPECT_EQ(rowsText(*demo_, "select count(*) from acct"), "3");
  demo_->logoff();
  EXPECT_EQ(rowsText(*other_, "select count(*) from acct"), "2");
}

// Global temporary tables: every session sees only its own rows; ON COMMIT
// DELETE ROWS empties them at the end of each transaction, PRESERVE ROWS at
// logoff. The table's rules hold for its rows.
TEST_F(ScriptDdl, TemporaryTablesKeepRowsPrivate) {
  exec(*demo_,
       "create global temporary table work_t (id number primary key, txt varchar2(5) not null) on commit "
       "delete rows");
  exec(*demo_, "create global temporary table work_s (id number, txt varchar2(5)) on commit preserve rows");
  exec(*demo_, "create global temporary table work_d (id number)");
  exec(*demo_, "create index work_s_txt on work_s (txt)");
  EXPECT_EQ(rowsText(*demo_,
                     "select table_name, temporary, duration from user_tables where table_name like "
                     "'WORK%' order by 1"),
            "WORK_D|Y|SYS$TRANSACTION;WORK_S|Y|SYS$SESSION;WORK_T|Y|SYS$TRANSACTION");
  // (writers take turns: the database has one writer at a time)
  for (Session* s : {other_.get(), demo_.get()}) {
    const std::string me = s == demo_.get() ? "'A'" : "'B'";
    exec(*s, "insert into work_t values (1, " + me + ")");
    exec(*s, "insert into work_s values (1, " + me + ")");
    exec(*s, "insert into work_s select 2, txt from work_t");
    if (s == other_.get()) other_->commit();
  }
  EXPECT_EQ(rowsText(*demo_, "select txt from work_t"), "A");
  EXPECT_EQ(rowsText(*other_, "select count(*) from work_t"), "0");
  EXPECT_EQ(rowsText(*other_, "select id, txt from work_s order by id"), "1|B;2|B");
  EXPECT_EQ(rowsText(*demo_, "select id, txt from work_s order by id"), "1|A;2|A");
  struct Case {
    const char* sql;
    int code;
  };
  const Case cases[] = {
      {"insert into work_t values (1, 'X')", 1},
      {"insert into work_t values (3, null)", 1400},
      {"insert into work_t values (4, 'TOOLONG')", 1401},
      {"update work_t set txt = 'Z'", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(errorOf(*demo_, c.sql), c.code) << c.sql;
  EXPECT_EQ(rowsText(*demo_, "select txt from work_t"), "Z");
  demo_->rollback();
  EXPECT_EQ(rowsText(*demo_, "select count(*) from work_s"), "0");
  exec(*demo_, "insert into work_s values (1, 'A')");
  exec(*demo_, "insert into work_t values (1, 'A')");
  demo_->commit();
  EXPECT_EQ(rowsText(*demo_, "select count(*) from work_t"), "0");
  EXPECT_EQ(rowsText(*demo_, "select count(*), max(txt) from work_s"), "1|A");
  // DDL on a table this session holds rows of
  for (const Case& c : std::vector<Case>{{"drop table work_s", 14452},
                                         {"alter table work_s add (n number)", 14452},
                                         {"create index work_s_id on work_s (id)", 14452}})
    EXPECT_EQ(errorOf(*demo_, c.sql), c.code) << c.sql;
  exec(*other_, "truncate table work_s");
  EXPECT_EQ(rowsText(*other_, "select count(*) from work_s"), "0");
  exec(*other_, "insert into work_s values (3, 'C')");
  other_->commit();
  // a session logging on sees none of them; one logging off takes its rows
  auto third = server_->logon("demo", "demo");
  EXPECT_EQ(rowsText(*third, "select count(*) from work_s"), "0");
  exec(*third, "insert into work_s values (9, 'T')");
  third->commit();
  third->logoff();
  EXPECT_EQ(rowsText(*demo_, "select count(*) from work_s"), "1");
  EXPECT_EQ(rowsText(*other_, "select count(*) from work_s"), "1");
  // DDL commits, and so empties ON COMMIT DELETE ROWS tables
  exec(*demo_, "insert into work_t values (5, 'E')");
  exec(*demo_, "create table after_ddl (x number)");
  EXPECT_EQ(rowsText(*demo_, "select count(*) from work_t"), "0");
  // a table created AS SELECT holds the creating session's rows
  exec(*demo_, "create global temporary table work_c on commit preserve rows as select id, name from acct");
  EXPECT_EQ(rowsText(*demo_, "select count(*) from work_c"), "2");
  EXPECT_EQ(rowsText(*other_, "select count(*) from work_c"), "0");
  // once this session's rows are gone the table may change and go
  exec(*demo_, "delete from work_s");
  demo_->commit();
  EXPECT_EQ(errorOf(*demo_, "alter table work_s add (n number)"), 0);
  exec(*demo_, "insert into work_s values (1, 'A', 2)");
  EXPECT_EQ(rowsText(*demo_, "select n from work_s"), "2");
  demo_->rollback();
  EXPECT_EQ(errorOf(*demo_, "drop table work_t"), 0);
  EXPECT_EQ(errorOf(*demo_, "select * from work_t"), 942);
  // the clause belongs to temporary tables only
  EXPECT_EQ(errorOf(*demo_, "create table perm (x number) on commit delete rows"), 922);
}

// SET UNUSED takes columns out of sight at once (SELECT *, the dictionary,
// their names free again) with what hangs on them, under DROP COLUMN's
// rules; USER_UNUSED_COL_TABS counts them until DROP UNUSED COLUMNS.
TEST_F(ScriptDdl, UnusedColumnsGoAtOnce) {
  exec(*demo_,
       "create table wide (a number, b varchar2(10), c number, d number, e number references acct, "
       "constraint wide_cd check (c < d))");
  exec(*demo_, "insert into wide values (1, 'x', 2, 3, 1)");
  exec(*demo_, "create index wide_b on wide (b)");
  exec(*demo_, "create view wide_v as select a, b from wide");
  demo_->commit();
  struct Case {
    const char* sql;
    int code;
  };
  const Case refused[] = {
      {"alter table wide set unused column zz", 904},
      {"alter table wide set unused (a, b, c, d, e)", 12983},
      {"alter table wide set unused (c)", 12991},
      {"alter table acct set unused column id", 12992},
      {"alter table wide set unused column", 904},
      {"alter table wide set unused (a", 907},
      {"alter table wide set unused column a junk", 933},
      {"alter table wide drop unused columns junk", 933},
  };
  for (const Case& c : refused) EXPECT_EQ(errorOf(*demo_, c.sql), c.code) << c.sql;
  EXPECT_EQ(rowsText(*demo_, "select count(*) from user_unused_col_tabs"), "0");

  exec(*demo_, "alter table wide set unused column b");
  EXPECT_EQ(rowsText(*demo_, "select * from wide"), "1|2|3|1");
  EXPECT_EQ(rowsText(*demo_,
                     "select column_name, column_id from user_tab_columns where table_name = 'WIDE' "
                     "order by column_id"),
            "A|1;C|2;D|3;E|4");
  EXPECT_EQ(rowsText(*demo_, "select table_name, count from user_unused_col_tabs"), "WIDE|1");
  EXPECT_EQ(rowsText(*demo_, "select owner, table_name, count from all_unused_col_tabs"), "DEMO|WIDE|1");
  EXPECT_EQ(rowsText(*demo_, "select count(*) from user_indexes where index_name = 'WIDE_B'"), "0");
  EXPECT_EQ(rowsText(*demo_, "select status from user_objects where object_name = 'WIDE_V'"), "INVALID");
  EXPECT_EQ(errorOf(*demo_, "select b from wide"), 904);

  // a list, with the constraints that name the columns
  exec(*demo_, "alter table wide set unused (c, d) cascade constraints");
  EXPECT_EQ(rowsText(*demo_, "select * from wide"), "1|1");
  EXPECT_EQ(rowsText(*demo_, "select count(*) from user_constraints where constraint_name = 'WIDE_CD'"), "0");
  EXPECT_EQ(rowsText(*demo_, "select count from user_unused_col_tabs where table_name = 'WIDE'"), "3");
  // the names are free again; the foreign key still holds
  exec(*demo_, "alter table wide add (b date, c varchar2(3) default 'new')");
  EXPECT_EQ(rowsText(*demo_, "select a, b, c from wide"), "1||new");
  EXPECT_EQ(errorOf(*demo_, "insert into wide (a, e) values (2, 99)"), 2291);

  exec(*demo_, "alter table wide drop unused columns");
  EXPECT_EQ(rowsText(*demo_, "select count(*) from user_unused_col_tabs"), "0");
  // DROP COLUMN takes the unused ones with it
  exec(*demo_, "alter table wide set unused column b");
  EXPECT_EQ(rowsText(*demo_, "select count from user_unused_col_tabs"), "1");
  exec(*demo_, "alter table wide drop column c");
  EXPECT_EQ(rowsText(*demo_, "select count(*) from user_unused_col_tabs"), "0");
  EXPECT_EQ(rowsText(*demo_, "select * from wide"), "1|1");
  // a dropped table takes its count
  exec(*demo_, "alter table wide set unused column e");
  exec(*demo_, "drop table wide");
  EXPECT_EQ(rowsText(*demo_, "select count(*) from dba_unused_col_tabs"), "0");
}

// A unique index over several columns compares the keys' non-NULL parts,
// as a unique constraint does; rows whose keys are all NULL never clash.
TEST_F(ScriptDdl, UniqueIndexOverSeveralKeysWithNulls) {
  exec(*demo_, "create table pair (a number, b number, c number)");
  exec(*demo_, "insert into pair values (1, null, 1)");
  exec(*demo_, "insert into pair values (1, null, 2)");
  EXPECT_EQ(errorOf(*demo_, "create unique index pair_ab on pair (a, b)"), 1452);
  exec(*demo_, "delete from pair where c = 2");
  exec(*demo_, "create unique index pair_ab on pair (a, b)");
  struct Case {
    const char* sql;
    int code;
  };
  const Case cases[] = {
      {"insert into pair values (1, null, 3)", 1},    {"insert into pair values (null, null, 3)", 0},
      {"insert into pair values (null, null, 4)", 0}, {"insert into pair values (1, 2, 3)", 0},
      {"insert into pair values (1, 2, 4)", 1},       {"insert into pair values (2, null, 3)", 0},
      {"update pair set a = 1 where a = 2", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(errorOf(*demo_, c.sql), c.code) << c.sql;
  try {
    exec(*demo_, "insert into pair values (1, null, 9)");
    ADD_FAILURE();
  } catch (const OraError& e) {
    EXPECT_STREQ(e.what(), "ORA-00001: unique constraint (DEMO.PAIR_AB) violated");
  }
  // the check goes with the index
  exec(*demo_, "drop index pair_ab");
  EXPECT_EQ(errorOf(*demo_, "insert into pair values (1, null, 5)"), 0);
}

// A function-based index: the dictionary shows it as Oracle does, a unique
// one refuses two rows with the same value of its expression, and a query
// filtering on that expression reads through it.
TEST_F(ScriptDdl, FunctionBasedIndexes) {
  exec(*demo_, "create unique index acct_uname on acct (upper(name))");
  exec(*demo_, "create index acct_calc on acct (bal * 2, id desc)");
  EXPECT_EQ(rowsText(*demo_,
                     "select index_name, index_type, uniqueness, funcidx_status from user_indexes where "
                     "table_name = 'ACCT' order by 1"),
            "ACCT_CALC|FUNCTION-BASED NORMAL|NONUNIQUE|ENABLED;ACCT_UNAME|FUNCTION-BASED "
            "NORMAL|UNIQUE|ENABLED;" +
                rowsText(*demo_,
                         "select index_name || '|NORMAL|UNIQUE|' from user_indexes where table_name = 'ACCT' "
                         "and index_name like 'SYS%'"));
  EXPECT_EQ(rowsText(*demo_,
                     "select index_name, column_name, column_position, descend from user_ind_columns where "
                     "index_name in ('ACCT_UNAME', 'ACCT_CALC') order by 1, 3"),
            "ACCT_CALC|SYS_NC00005$|1|ASC;ACCT_CALC|ID|2|DESC;ACCT_UNAME|SYS_NC00004$|1|ASC");
  EXPECT_EQ(rowsText(*demo_,
                     "select index_name, table_owner, table_name, column_expression, column_position from "
                     "user_ind_expressions order by 1"),
            "ACCT_CALC|DEMO|ACCT|\"BAL\" * 2|1;ACCT_UNAME|DEMO|ACCT|UPPER(\"NAME\")|1");
  EXPECT_EQ(
      rowsText(*demo_,
               "select index_owner, index_name from all_ind_expressions where index_name = 'ACCT_UNAME'"),
      "DEMO|ACCT_UNAME");

  struct Case {
    const char* sql;
    int code;
  };
  const Case cases[] = {
      {"insert into acct values (3, 'ONE', 1)", 1},
      {"insert into acct values (3, 'One', 1)", 1},
      {"update acct set name = 'TWO' where id = 1", 1},
      {"insert into acct values (3, 'three', 1)", 0},
      {"insert into acct values (4, null, 1)", 0},
      {"insert into acct values (5, null, 1)", 0},
      {"create index acct_bad on acct (sysdate - bal)", 1743},
      {"create index acct_bad on acct (sum(bal))", 934},
      {"create index acct_bad on acct (upper(nosuch))", 904},
      {"create index acct_bad on acct (upper(name)", 907},
      {"create index acct_bad on acct (upper(name))", 1408},
      {"create unique index acct_bad on acct (bal * 0)", 1452},
      {"create index acct_bad on acct (acct_twice(bal))", 30553},
  };
  exec(*demo_, "create function acct_twice(x number) return number is begin return x * 2; end;");
  for (const Case& c : cases) EXPECT_EQ(errorOf(*demo_, c.sql), c.code) << c.sql;
  demo_->rollback();
  EXPECT_EQ(rowsText(*demo_, "select id from acct where upper(name) = 'TWO'"), "2");
  // the error names the index, also for a temporary table's rows
  exec(*demo_, "create global temporary table work_u (name varchar2(9)) on commit delete rows");
  exec(*demo_, "create unique index work_lower on work_u (lower(name))");
  exec(*demo_, "insert into work_u values ('Ab')");
  for (auto [sql, message] : {std::pair{"insert into acct values (3, 'one', 1)",
                                        "ORA-00001: unique constraint (DEMO.ACCT_UNAME) violated"},
                              std::pair{"insert into work_u values ('aB')",
                                        "ORA-00001: unique constraint (DEMO.WORK_LOWER) violated"}}) {
    try {
      exec(*demo_, sql);
      ADD_FAILURE() << sql;
    } catch (const OraError& e) {
      EXPECT_STREQ(e.what(), message);
    }
  }
  demo_->rollback();

  // the query reads the index
  for (const char* q :
       {"select id from acct where upper(name) = 'TWO'", "select a.id from acct a where UPPER( a.name ) = :n",
        "select count(*) from acct where upper(name) between 'S' and 'U' and bal > 0"}) {
    exec(*demo_, "delete from plan_table where statement_id = 'fbi'");
    exec(*demo_, std::string("explain plan set statement_id = 'fbi' for ") + q);
    EXPECT_EQ(rowsText(*demo_,
                       "select operation, object_name from plan_table where statement_id = 'fbi' and "
                       "object_type like 'INDEX%'"),
              "INDEX|ACCT_UNAME")
        << q;
  }

  // the expression follows a renamed column and stays in use
  exec(*demo_, "alter table acct rename column name to label");
  EXPECT_EQ(
      rowsText(*demo_, "select column_expression from user_ind_expressions where index_name = 'ACCT_UNAME'"),
      "UPPER(\"LABEL\")");
  EXPECT_EQ(errorOf(*demo_, "insert into acct values (3, 'two', 1)"), 1);
  exec(*demo_, "alter table acct add (extra number)");
  EXPECT_EQ(errorOf(*demo_, "insert into acct values (3, 'two', 1, 0)"), 1);
  demo_->rollback();
  // dropping its column drops the index
  exec(*demo_, "alter table acct drop column bal");
  EXPECT_EQ(rowsText(*demo_, "select index_name from user_indexes where index_name like 'ACCT_%' order by 1"),
            "ACCT_UNAME");
  exec(*demo_, "drop index acct_uname");
  EXPECT_EQ(rowsText(*demo_, "select count(*) from user_ind_expressions where table_name = 'ACCT'"), "0");
}

// ENABLE NOVALIDATE: the rows already there stay unchecked (the dictionary
// says NOT VALIDATED), new and changed ones are checked; VALIDATE later
// checks them all.
TEST_F(ScriptDdl, NovalidateLeavesExistingRows) {
  exec(*demo_, "create table kid2 (p number)");
  exec(*demo_, "insert into kid2 values (99)");
  demo_->commit();
  struct Case {
    const char* sql;
    int code;
  };
  const Case cases[] = {
      {"alter table acct add constraint acct_big check (bal > 15)", 2293},
      {"alter table acct add constraint acct_big check (bal > 15) enable novalidate", 0},
      {"insert into acct values (3, 'three', 5)", 2290},
      {"update acct set bal = 11 where id = 1", 2290},
      {"update acct set bal = 16 where id = 2", 0},
      {"alter table acct modify constraint acct_big enable validate", 2293},
      {"alter table kid2 add constraint kid2_fk foreign key (p) references acct", 2298},
      {"alter table kid2 add constraint kid2_fk foreign key (p) references acct enable novalidate", 0},
      {"insert into kid2 values (98)", 2291},
      {"insert into kid2 values (2)", 0},
      {"alter table acct add constraint acct_nm check (name like 't%') disable", 0},
      {"alter table acct modify constraint acct_nm enable novalidate", 0},
      {"insert into acct values (4, 'four', 40)", 2290},
      {"insert into acct values (4, 'ten', 16)", 0},
      {"alter table acct add constraint acct_bal_u unique (bal) enable novalidate", 2299},
  };
  for (const Case& c : cases) EXPECT_EQ(errorOf(*demo_, c.sql), c.code) << c.sql;
  EXPECT_EQ(
      rowsText(*demo_,
               "select constraint_name, status, validated from user_constraints where constraint_name in "
               "('ACCT_BIG', 'KID2_FK', 'ACCT_NM') order by 1"),
      "ACCT_BIG|ENABLED|NOT VALIDATED;ACCT_NM|ENABLED|NOT VALIDATED;KID2_FK|ENABLED|NOT VALIDATED");
  // rows fixed, VALIDATE vouches for them all
  exec(*demo_, "delete from acct where bal <= 15");
  exec(*demo_, "alter table acct modify constraint acct_big validate");
  exec(*demo_, "alter table acct disable constraint acct_nm");
  EXPECT_EQ(
      rowsText(*demo_,
               "select constraint_name, status, validated from user_constraints where constraint_name in "
               "('ACCT_BIG', 'ACCT_NM') order by 1"),
      "ACCT_BIG|ENABLED|VALIDATED;ACCT_NM|DISABLED|NOT VALIDATED");
  // and NOVALIDATE on a validated one stops vouching
  exec(*demo_, "alter table acct enable novalidate constraint acct_big");
  EXPECT_EQ(rowsText(*demo_, "select validated from user_constraints where constraint_name = 'ACCT_BIG'"),
            "NOT VALIDATED");
}

// DEFERRABLE constraints: checked at COMMIT while deferred (INITIALLY
// DEFERRED, or SET CONSTRAINTS), where a failing one rolls the transaction
// back (ORA-02091 with the constraint's error); SET CONSTRAINTS ...
// IMMEDIATE checks at once and keeps the work when it fails.
TEST_F(ScriptDdl, DeferredConstraintsWaitForCommit) {
  exec(*demo_, "create table par (id number constraint par_pk primary key)");
  exec(*demo_,
       "create table kid (id number, par_id number constraint kid_fk references par deferrable initially "
       "deferred, qty number constraint kid_qty check (qty > 0) deferrable, code varchar2(5) constraint "
       "kid_code unique deferrable initially immediate, note varchar2(5) constraint kid_note not null "
       "initially deferred)");
  exec(*demo_, "alter table kid add constraint kid_id check (id > 0)");
  EXPECT_EQ(rowsText(*demo_,
                     "select constraint_name, deferrable, deferred from user_constraints where table_name = "
                     "'KID' order by 1"),
            "KID_CODE|DEFERRABLE|IMMEDIATE;KID_FK|DEFERRABLE|DEFERRED;KID_ID|NOT DEFERRABLE|IMMEDIATE;"
            "KID_NOTE|DEFERRABLE|DEFERRED;KID_QTY|DEFERRABLE|IMMEDIATE");
  // the message of a failed commit: ORA-02091, then the constraint's own
  auto commitFailure = [&](const std::string& sql) {
    try {
      if (sql.empty())
        demo_->commit();
      else
        exec(*demo_, sql);
    } catch (const OraError& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  exec(*demo_, "insert into kid values (1, 7, 1, 'a', 'x')");
  exec(*demo_, "insert into par values (7)");
  EXPECT_EQ(commitFailure(""), "no error");

  struct Case {
    const char* sql;
    const char* failure;  // the COMMIT's message ("" for none)
  };
  const Case atCommit[] = {
      {"insert into kid values (2, 8, 1, 'b', 'x')",
       "ORA-02091: transaction rolled back\nORA-02291: integrity constraint (DEMO.KID_FK) violated - parent key "
       "not found"},
      {"insert into kid values (2, 7, 1, 'b', null)",
       "ORA-02091: transaction rolled back\nORA-02290: check constraint (DEMO.KID_NOTE) violated"},
      {"delete from par where id = 7",
       "ORA-02091: transaction rolled back\nORA-02292: integrity constraint (DEMO.KID_FK) violated - child "
       "record found"},
      {"update par set id = 8",
       "ORA-02091: transaction rolled back\nORA-02292: integrity constraint (DEMO.KID_FK) violated - child "
       "record found"},
      {"set constraint kid_code deferred", ""},
      {"insert into kid values (2, 7, 1, 'a', 'x')",
       "ORA-02091: transaction rolled back\nORA-00001: unique constraint (DEMO.KID_CODE) violated"},
      {"set constraints all deferred", ""},
      {"insert into kid values (2, 7, -1, 'b', 'x')",
       "ORA-02091: transaction rolled back\nORA-02290: check constraint (DEMO.KID_QTY) violated"},
      // fixed before the commit: nothing to report
      {"insert into kid values (2, 9, 1, 'b', 'x')", ""},
      {"insert into par values (9)", ""},
  };
  for (const Case& c : atCommit) {
    exec(*demo_, c.sql);
    if (*c.failure) {
      EXPECT_EQ(commitFailure(""), c.failure) << c.sql;
    }
  }
  EXPECT_EQ(commitFailure("commit"), "no error");
  EXPECT_EQ(rowsText(*demo_, "select id, par_id from kid order by id"), "1|7;2|9");

  // immediate checks
  struct Step {
    const char* sql;
    int code;
  };
  const Step steps[] = {
      {"insert into kid values (3, 9, -1, 'c', 'x')", 2290},
      {"insert into kid values (3, 9, 1, 'a', 'x')", 1},
      {"insert into kid values (3, 9, 1, 'c', 'x')", 0},
      {"set constraint kid_qty deferred", 0},
      {"update kid set qty = -1 where id = 3", 0},
      {"set constraint demo.kid_qty, kid_fk immediate", 2290},
      {"update kid set qty = 1 where id = 3", 0},
      {"set constraint demo.kid_qty, kid_fk immediate", 0},
      {"update kid set qty = -1 where id = 3", 2290},
      {"set constraints all deferred", 0},
      {"insert into kid values (4, 99, 1, 'd', 'x')", 0},
      {"set constraints all immediate", 2291},
      {"delete from kid where id = 4", 0},
      {"set constraints all immediate", 0},
      {"insert into kid values (4, 99, 1, 'd', 'x')", 2291},
      {"set constraint kid_id deferred", 2447},
      {"set constraint kid_id immediate", 0},
      {"set constraint kid_fk, nosuch deferred", 2448},
      {"set constraint kid_fk deferred junk", 933},
  };
  for (const Step& st : steps) EXPECT_EQ(errorOf(*demo_, st.sql), st.code) << st.sql;
  EXPECT_EQ(rowsText(*demo_, "select count(*) from kid"), "3");
  demo_->rollback();
  EXPECT_EQ(errorOf(*demo_, "create table bad (x number check (x > 0) not deferrable initially deferred)"),
            2447);
  // a deferrable constraint's initial state changes; its deferrability does not
  const Step modify[] = {
      {"alter table kid modify constraint kid_qty initially deferred", 0},
      {"alter table kid modify constraint kid_id initially deferred", 2447},
      {"alter table kid modify constraint kid_id initially immediate", 0},
      {"alter table kid modify constraint nosuch initially immediate", 2430},
      {"alter table kid modify constraint kid_qty", 905},
  };
  for (const Step& st : modify) EXPECT_EQ(errorOf(*demo_, st.sql), st.code) << st.sql;
  EXPECT_EQ(rowsText(*demo_, "select deferred from user_constraints where constraint_name = 'KID_QTY'"),
            "DEFERRED");
  exec(*demo_, "insert into kid values (5, 9, -1, 'e', 'x')");
  EXPECT_EQ(errorOf(*demo_, "commit"), 2091);
  exec(*demo_, "alter table kid modify constraint kid_qty initially immediate");
  // a transaction's SET CONSTRAINTS ends with it
  exec(*demo_, "set constraint kid_qty deferred");
  demo_->commit();
  EXPECT_EQ(errorOf(*demo_, "insert into kid values (5, 9, -1, 'e', 'x')"), 2290);
  // a session's own default, for every transaction until DEFAULT
  const Step session[] = {
      {"alter session set constraints = deferred", 0},
      {"insert into kid values (5, 9, -1, 'e', 'x')", 0},
      {"set constraint kid_qty immediate", 2290},
      {"rollback", 0},
      {"insert into kid values (5, 9, -1, 'e', 'x')", 0},
      {"rollback", 0},
      {"alter session set constraints = default", 0},
      {"insert into kid values (5, 9, -1, 'e', 'x')", 2290},
      {"alter session set constraints = later", 922},
      // from PL/SQL; its COMMIT fails as the statement's
      {"begin execute immediate 'set constraint kid_qty deferred'; insert into kid values (5, 9, -1, 'g', 'x'); "
       "end;",
       0},
      {"begin update kid set qty = 2 where id = 5; commit; end;", 0},
      {"begin insert into kid values (6, 9, 1, 'h', null); commit; end;", 2091},
  };
  for (const Step& st : session) EXPECT_EQ(errorOf(*demo_, st.sql), st.code) << st.sql;
  EXPECT_EQ(rowsText(*demo_, "select qty from kid where id >= 5"), "2");
  // DDL commits, and so checks what waits
  exec(*demo_, "insert into kid values (5, 5, 1, 'e', 'x')");
  EXPECT_EQ(
      commitFailure("create table after_ddl (x number)"),
      "ORA-02091: transaction rolled back\nORA-02291: integrity constraint (DEMO.KID_FK) violated - parent "
      "key not found");
  EXPECT_EQ(rowsText(*demo_, "select count(*) from kid"), "3");
}

}  // namespace
}  // namespace qm::engine::testing
