// Keys, constraints, triggers and binds that must keep the data as Oracle
// keeps it: each table runs its statements in order on one session.
#include "server_steps.h"

namespace qm::engine::testing {
namespace {

// Adds no members of its own; the tests below reach the session and steps() through
// ServerFidelity.
class IntegrityRules : public ServerFidelity {};

// ORA-01400 is the insert form and ORA-01407 the update form of a key column given NULL. Leaving
// the column out of the insert's list counts as inserting NULL.
TEST_F(IntegrityRules, PrimaryKeyColumnsNeverHoldNull) {
  // Each step pairs a statement with its expected outcome: "rows N", an ORA code, or the query's
  // rows joined as rows() joins them. Since the steps run in order, later steps depend on the
  // tables built earlier.
  steps({
      {"create table ir_k (id number primary key, name varchar2(10))", "rows 0"},
      {"insert into ir_k values (null, 'a')", "ORA-01400"},
      {"insert into ir_k (name) values ('b')", "ORA-01400"},
      {"insert into ir_k values (1, 'c')", "rows 1"},
      {"update ir_k set id = null", "ORA-01407"},
      {"create table ir_c (a number, b number, c number, constraint ir_c_pk primary key (a, b))", "rows 0"},
      {"insert into ir_c values (1, null, 1)", "ORA-01400"},
      {"insert into ir_c (a, c) values (1, 1)", "ORA-01400"},
      {"insert into ir_c values (1, 2, 1)", "rows 1"},
      {"update ir_c set b = null", "ORA-01407"},
      {"select count(*) from ir_k where id is null", "0"},
      {"select column_name, nullable from user_tab_columns where table_name = 'IR_C' order by column_id",
       "A|N;B|N;C|Y"},
      // a key added later makes its columns mandatory too
      {"create table ir_l (a number, b number)", "rows 0"},
      {"alter table ir_l add constraint ir_l_pk primary key (a)", "rows 0"},
      {"insert into ir_l values (null, 1)", "ORA-01400"},
  });
}

// The trigger's commit must fail with ORA-04092 before it happens. The 'before' row is inserted
// ahead of the failing statement so that the later rollback can prove nothing was committed.
TEST_F(IntegrityRules, CommitOrRollbackInATriggerIsRefusedAndCommitsNothing) {
  // Savepoint and DDL run through execute immediate are refused like commit and rollback. The last
  // trigger shows that RETURNING INTO still works inside a trigger. At that point ir_log holds
  // only its 'r' row, because the earlier rollback emptied it.
  steps({
      {"create table ir_t (a number primary key)", "rows 0"},
      {"create table ir_log (m varchar2(10))", "rows 0"},
      {"create trigger ir_t_as after insert on ir_t begin insert into ir_log values ('x'); commit; end;",
       "rows 0"},
      {"insert into ir_log values ('before')", "rows 1"},
      {"insert into ir_t values (1)", "ORA-04092"},
      {"select count(*) from ir_t", "0"},
      {"rollback", "rows 0"},
      // nothing was committed: not the row of the statement, nor the work before it
      {"select count(*) from ir_log", "0"},
      {"drop trigger ir_t_as", "rows 0"},
      {"create trigger ir_t_br before insert on ir_t for each row begin rollback; end;", "rows 0"},
      {"insert into ir_t values (1)", "ORA-04092"},
      {"begin insert into ir_t values (1); end;", "ORA-04092"},
      {"create or replace trigger ir_t_br before insert on ir_t for each row begin savepoint s; end;",
       "rows 0"},
      {"insert into ir_t values (1)", "ORA-04092"},
      {"create or replace trigger ir_t_br before insert on ir_t for each row begin "
       "execute immediate 'create table ir_x (a number)'; end;",
       "rows 0"},
      {"insert into ir_t values (1)", "ORA-04092"},
      {"select count(*) from user_tables where table_name = 'IR_X'", "0"},
      {"drop trigger ir_t_br", "rows 0"},
      // the server's own work for RETURNING still runs inside a trigger
      {"create trigger ir_t_ar after insert on ir_t for each row declare n number; begin "
       "insert into ir_log values ('r') returning 1 into n; end;",
       "rows 0"},
      {"insert into ir_t values (2)", "rows 1"},
      {"select count(*) from ir_log", "1"},
  });
}

// Each status change is checked against user_constraints. A failed enable must leave the
// constraint DISABLED and NOT VALIDATED.
TEST_F(IntegrityRules, ConstraintsAreWhatTheDictionarySays) {
  // In the primary key part, disabling with cascade also disables the child's foreign key and
  // drops the index. After that, a duplicate 1 and a NULL go in. Enabling then fails on the NULL
  // first (ORA-01449) and on the duplicate next (ORA-02437), and succeeds only once both rows are
  // deleted.
  steps({
      // enabling checks the rows already there
      {"create table ir_ck (a number, constraint ir_ck_pos check (a > 0) disable)", "rows 0"},
      {"insert into ir_ck values (-1)", "rows 1"},
      {"select status, validated from user_constraints where constraint_name = 'IR_CK_POS'",
       "DISABLED|NOT VALIDATED"},
      {"alter table ir_ck enable constraint ir_ck_pos", "ORA-02293"},
      {"alter table ir_ck modify constraint ir_ck_pos enable", "ORA-02293"},
      {"select status, validated from user_constraints where constraint_name = 'IR_CK_POS'",
       "DISABLED|NOT VALIDATED"},
      {"delete from ir_ck", "rows 1"},
      {"alter table ir_ck enable constraint ir_ck_pos", "rows 0"},
      {"select status, validated from user_constraints where constraint_name = 'IR_CK_POS'",
       "ENABLED|VALIDATED"},
      {"insert into ir_ck values (-1)", "ORA-02290"},
      {"alter table ir_ck disable constraint ir_nosuch", "ORA-02431"},
      {"alter table ir_ck enable constraint ir_nosuch", "ORA-02430"},
      // NOT NULL
      {"create table ir_nn (a number constraint ir_nn_a not null disable)", "rows 0"},
      {"insert into ir_nn values (null)", "rows 1"},
      {"select nullable from user_tab_columns where table_name = 'IR_NN'", "Y"},
      {"alter table ir_nn enable constraint ir_nn_a", "ORA-02296"},
      // a disabled primary key is not enforced, and its index goes
      {"create table ir_p (a number constraint ir_p_pk primary key, b number)", "rows 0"},
      {"insert into ir_p values (1, 1)", "rows 1"},
      {"create table ir_ch (x number constraint ir_ch_fk references ir_p (a))", "rows 0"},
      {"insert into ir_ch values (1)", "rows 1"},
      {"alter table ir_p disable constraint ir_p_pk", "ORA-02297"},
      {"alter table ir_p disable constraint ir_p_pk cascade", "rows 0"},
      {"select constraint_name, status, validated from user_constraints where table_name in ('IR_P', "
       "'IR_CH') order by 1",
       "IR_CH_FK|DISABLED|NOT VALIDATED;IR_P_PK|DISABLED|NOT VALIDATED"},
      {"select count(*) from user_indexes where table_name = 'IR_P'", "0"},
      {"insert into ir_p values (1, 2)", "rows 1"},
      {"insert into ir_p values (null, 3)", "rows 1"},
      {"insert into ir_ch values (7)", "rows 1"},
      {"alter table ir_p enable constraint ir_p_pk", "ORA-01449"},
      {"delete from ir_p where a is null", "rows 1"},
      {"alter table ir_p enable primary key", "ORA-02437"},
      {"delete from ir_p where b = 2", "rows 1"},
      {"alter table ir_p enable primary key", "rows 0"},
      {"select index_name from user_indexes where table_name = 'IR_P'", "IR_P_PK"},
      {"insert into ir_p values (1, 4)", "ORA-00001"},
      // the foreign key checks its rows when enabled again
      {"alter table ir_ch enable constraint ir_ch_fk", "ORA-02298"},
      {"delete from ir_ch where x = 7", "rows 1"},
      {"alter table ir_ch enable constraint ir_ch_fk", "rows 0"},
      {"insert into ir_ch values (8)", "ORA-02291"},
  });
}

// Dropping a key column that a foreign key references fails with ORA-12992. Only "cascade
// constraints" allows it, and that removes both the key and the reference.
TEST_F(IntegrityRules, AReferencedKeyColumnIsDroppedOnlyWithItsConstraints) {
  // Once the constraints are gone, the child accepts 5 with no parent row. A self-referencing
  // table is refused the same way, since its key is referenced by its own column.
  steps({
      {"create table ir_par (a number constraint ir_par_pk primary key, b number)", "rows 0"},
      {"insert into ir_par values (1, 1)", "rows 1"},
      {"create table ir_kid (x number constraint ir_kid_fk references ir_par (a), y number)", "rows 0"},
      {"alter table ir_par drop column a", "ORA-12992"},
      {"alter table ir_par drop (a)", "ORA-12992"},
      {"select constraint_name from user_constraints where table_name in ('IR_PAR', 'IR_KID') order by 1",
       "IR_KID_FK;IR_PAR_PK"},
      {"insert into ir_kid values (1, 1)", "rows 1"},
      {"alter table ir_par drop column a cascade constraints", "rows 0"},
      {"select count(*) from user_constraints where table_name in ('IR_PAR', 'IR_KID')", "0"},
      // the child no longer checks a parent that is gone
      {"insert into ir_kid values (5, 1)", "rows 1"},
      {"create table ir_self (id number primary key, parent number references ir_self (id), z number)",
       "rows 0"},
      {"alter table ir_self drop column id", "ORA-12992"},
  });
}

// Each statement keeps at least one placeholder unbound and must fail with code 1008 (ORA-01008)
// instead of running with NULL.
TEST_F(IntegrityRules, UnboundPlaceholdersAreRefused) {
  // Runs outside steps() because binds need the statement handle.
  exec(*demo_, "create table ir_b (a number, b varchar2(10))");
  for (const char* sql : {"insert into ir_b values (:a, :b)", "select :x from dual", "update ir_b set a = :a",
                          "begin insert into ir_b values (:a, 'x'); end;"}) {
    auto st = demo_->prepare(sql);
    // Only the first name is bound, and only when there are two or more. The insert therefore gets
    // :a but not :b, while the one-placeholder statements get nothing.
    if (st->bindNames().size() > 1) st->bind(st->bindNames()[0], Value::integer(1));
    try {
      // A successful execute means an unbound placeholder was accepted, which is reported as a
      // failure naming the statement.
      st->execute();
      ADD_FAILURE() << sql << " ran";
    } catch (const OraError& e) {
      EXPECT_EQ(e.code(), 1008) << sql;
    }
  }
  // Zero rows proves that no failed statement left a row behind, including the insert whose :a was
  // bound.
  EXPECT_EQ(query(*demo_, "select count(*) from ir_b"), Rows({{"0"}}));
  // a NULL bound on purpose is a value
  auto st = demo_->prepare("insert into ir_b values (:a, :b)");
  // The names are given upper-case here, while the statement writes them lower-case.
  st->bind("A", Value::integer(1));
  // A default Value is bound explicitly, so :b counts as bound and the insert runs. The query
  // after it shows that the value stored is NULL.
  st->bind("B", Value());
  st->execute();
  EXPECT_EQ(query(*demo_, "select count(*) from ir_b where b is null"), Rows({{"1"}}));
}

// Two rows match, so a scalar INTO fails with ORA-01422 and the update or delete is undone: the
// values stay 1;2.
TEST_F(IntegrityRules, ReturningIntoScalarsTakesOneRow) {
  // In the handled case, v is never set, so nvl gives -1, and the earlier 'first' insert survives.
  // Restricting the update to a = 1 returns 11 into v. Bulk collect accepts both remaining rows
  // and deletes them.
  steps({
      {"create table ir_r (a number)", "rows 0"},
      {"insert into ir_r values (1)", "rows 1"},
      {"insert into ir_r values (2)", "rows 1"},
      {"declare v number; begin update ir_r set a = a + 10 returning a into v; end;", "ORA-01422"},
      {"declare v number; begin delete from ir_r returning a into v; end;", "ORA-01422"},
      {"select a from ir_r order by a", "1;2"},
      // handled, the statement is still undone and the block goes on
      {"create table ir_rl (m varchar2(20))", "rows 0"},
      {"declare v number; begin insert into ir_rl values ('first'); update ir_r set a = a + 10 returning a "
       "into v; exception when too_many_rows then insert into ir_rl values ('tmr ' || nvl(v, -1)); end;",
       "rows 1"},
      {"select a from ir_r order by a", "1;2"},
      {"select m from ir_rl order by m", "first;tmr -1"},
      {"declare v number; begin update ir_r set a = a + 10 where a = 1 returning a into v; "
       "insert into ir_rl values (to_char(v)); end;",
       "rows 1"},
      {"select a from ir_r order by a", "2;11"},
      {"declare type t is table of number; v t; begin delete from ir_r returning a bulk collect into v; "
       "insert into ir_rl values ('bulk ' || v.count); end;",
       "rows 1"},
      {"select count(*) from ir_r", "0"},
  });
}

// Overflow must raise ORA-01426 in SQL, in DML and in PL/SQL alike. 1e125 * 9 = 9e125 fits while
// 1e125 * 1e10 and 1e125 * 100 do not, which places the limit between 9e125 and 1e127.
TEST_F(IntegrityRules, NumbersPastTheRangeOverflow) {
  // The failed update leaves the stored 1e125 unchanged, as the count after it shows.
  steps({
      {"select 1e308 * 10 from dual", "ORA-01426"},
      {"select 1e125 * 100 from dual", "ORA-01426"},
      {"select power(10, 200) * power(10, 200) from dual", "ORA-01426"},
      {"select exp(1000) from dual", "ORA-01426"},
      {"create table ir_n (a number)", "rows 0"},
      {"insert into ir_n values (1e308 * 10)", "ORA-01426"},
      {"insert into ir_n select 1e125 * 100 from dual", "ORA-01426"},
      {"insert into ir_n values (1e125)", "rows 1"},
      {"update ir_n set a = a * 100", "ORA-01426"},
      {"select count(*) from ir_n where a = 1e125", "1"},
      {"declare x number := 1e125; begin x := x * 1e10; end;", "ORA-01426"},
      {"declare x number := 1e100; begin x := x * x; end;", "ORA-01426"},
      {"declare x number; begin x := 1e125 * 9; end;", "rows 1"},
  });
}

// data_default keeps the text exactly as written after DEFAULT, up to the next clause or the
// closing parenthesis. For A, "default 0 not null" yields "0 ", and for D the spaces and newline
// before ")" are kept.
TEST_F(IntegrityRules, ColumnDefaultsKeepTheirText) {
  // The inserted values are the evaluated literals: d becomes y, with the text after the quote
  // dropped. The modify step stores "'z  '  " in the same way, and the next insert gets "z  ".
  steps({
      {"create table ir_d (a number default 0 not null, b varchar2(20) default 'ab  ', c varchar2(20) "
       "default 'x\n', d varchar2(20) default 'y'   \n)",
       "rows 0"},
      {"select column_name || '[' || data_default || ']' from user_tab_columns where table_name = 'IR_D' "
       "order by column_id",
       "A[0 ];B['ab  '];C['x\n'];D['y'   \n]"},
      {"insert into ir_d (a) values (1)", "rows 1"},
      {"select '[' || b || '][' || c || '][' || d || ']' from ir_d", "[ab  ][x\n][y]"},
      {"alter table ir_d modify (d default 'z  '  )", "rows 0"},
      {"select '[' || data_default || ']' from user_tab_columns where table_name = 'IR_D' and column_name "
       "= 'D'",
       "['z  '  ]"},
      {"insert into ir_d (a) values (2)", "rows 1"},
      {"select '[' || d || ']' from ir_d where a = 2", "[z  ]"},
  });
}

}  // namespace
}  // namespace qm::engine::testing
