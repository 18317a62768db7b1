// Queries, triggers and PL/SQL whose results must be Oracle's: each table runs
// its statements in order on one session.
#include "server_steps.h"

namespace qm::engine::testing {
namespace {

// Adds nothing to ServerFidelity; each test hands steps() its statements with the answers
// expected, rows split by ';' and columns by '|', a failure given by its ORA code.
class OracleResults : public ServerFidelity {};

// Each case gets a different answer if its parentheses are dropped: read left to right, the first
// would be (1 union all 1) union 1, which is a single 1.
TEST_F(OracleResults, ParenthesesGroupSetOperations) {
  // Inner sets first: 1 union 1 is one row, then union all adds 1 for "1;1"; 1 minus 1 is empty,
  // so 1 minus nothing leaves 1; 2 intersect 3 is empty, so the union gives just 1.
  steps({
      {"select 1 from dual union all (select 1 from dual union select 1 from dual)", "1;1"},
      {"select 1 from dual minus (select 1 from dual minus select 1 from dual)", "1"},
      {"select 1 from dual union (select 2 from dual intersect select 3 from dual)", "1"},
      {"(select 1 from dual union all select 1 from dual) union all select 2 from dual", "1;1;2"},
      {"select 1 from dual union all (select 2 from dual union all select 2 from dual) order by 1", "1;2;2"},
  });
}

// Rounding to a quarter goes up from the 16th of its middle month: Feb 16 gives Apr 1 but Feb 15
// gives Jan 1, and Nov 16 crosses into the next year.
TEST_F(OracleResults, DatesRoundByQuarterAndCastsKeepPrecisionAndScale) {
  // Aug 20 is past the 16th of Q3's middle month and past mid-month and mid-year, so Q, MM and
  // YYYY give Oct 1, Sep 1 and the next Jan 1. The casts round half away from zero (1.25 to 1.3,
  // -7.5 to -8). Both ORA-01438 cases overflow the precision: 99.95 at scale 1 rounds to 100.0,
  // which is three integer digits where number(3,1) allows two.
  steps({
      {"select to_char(round(date '2021-02-16', 'Q'), 'YYYY-MM-DD'), to_char(round(date '2021-02-15', 'Q'), "
       "'YYYY-MM-DD'), to_char(round(date '2021-11-16', 'Q'), 'YYYY-MM-DD'), "
       "to_char(round(date '2021-03-01', 'Q'), 'YYYY-MM-DD') from dual",
       "2021-04-01|2021-01-01|2022-01-01|2021-04-01"},
      {"create table rs_d (t varchar2(40))", "rows 0"},
      {"declare d date := date '2021-08-20'; t varchar2(40); begin t := to_char(round(d, 'Q'), "
       "'YYYY-MM-DD') || ' ' || to_char(round(d, 'MM'), 'YYYY-MM-DD') || ' ' || to_char(round(d, 'YYYY'), "
       "'YYYY-MM-DD'); insert into rs_d values (t); end;",
       "rows 1"},
      {"select t from rs_d", "2021-10-01 2021-09-01 2022-01-01"},
      {"select cast(123.456 as number(5,1)), cast(1.25 as number(3,1)), cast(-7.5 as number(2)) from dual",
       "123.5|1.3|-8"},
      {"select cast(12345.6 as number(3)) from dual", "ORA-01438"},
      {"select cast(99.95 as number(3,1)) from dual", "ORA-01438"},
      {"select cast(2.5 as integer), cast(1234.5 as number) from dual", "3|1234.5"},
  });
}

// An UPDATE OF b trigger fires when b is in the SET list, even if the value does not change.
TEST_F(OracleResults, UpdateOfTriggersFireForTheSetList) {
  // set b = b, set a = 6, b = 'z' and the merge's set b each fire once per row and once per
  // statement; set a = 5 fires neither, hence 3 and 3.
  steps({
      {"create table rs_t (a number, b varchar2(10))", "rows 0"},
      {"insert into rs_t values (1, 'a')", "rows 1"},
      {"create table rs_log (m varchar2(10))", "rows 0"},
      {"create trigger rs_t_row after update of b on rs_t for each row begin insert into rs_log values "
       "('row'); end;",
       "rows 0"},
      {"create trigger rs_t_stmt after update of b on rs_t begin insert into rs_log values ('stmt'); end;",
       "rows 0"},
      // the value stays the same: Oracle fires all the same
      {"update rs_t set b = b", "rows 1"},
      {"update rs_t set a = 5", "rows 1"},
      {"update rs_t set a = 6, b = 'z'", "rows 1"},
      {"merge into rs_t t using (select 6 a from dual) s on (t.a = s.a) when matched then update set b = "
       "'y'",
       "rows 1"},
      {"select m, count(*) from rs_log group by m order by m", "row|3;stmt|3"},
  });
}

// CHAR values and literals compare blank-padded, a VARCHAR2 does not.
TEST_F(OracleResults, PlSqlComparesCharWithBlankPadding) {
  // c1 holds 'ab' padded to five and c2 'ab' padded to three, so they are equal and c1 > c2 is
  // false; v keeps its trailing blank and differs from 'ab', so 'varchar2' and 'greater' are never
  // inserted.
  steps({
      {"create table rs_c (m varchar2(20))", "rows 0"},
      {"declare c1 char(5) := 'ab'; c2 char(3) := 'ab'; v varchar2(5) := 'ab '; begin "
       "if c1 = c2 then insert into rs_c values ('char=char'); end if; "
       "if c1 = 'ab' then insert into rs_c values ('char=literal'); end if; "
       "if 'ab ' = 'ab' then insert into rs_c values ('literals'); end if; "
       "if v = 'ab' then insert into rs_c values ('varchar2'); end if; "
       "if c1 > c2 then insert into rs_c values ('greater'); end if; end;",
       "rows 1"},
      {"select m from rs_c order by m", "char=char;char=literal;literals"},
  });
}

// Dropping a column or sequence marks dependent code INVALID.
TEST_F(OracleResults, CodeFollowsTheObjectsItUses) {
  // rs_p reads column b, so once b is dropped it cannot compile and calling it fails with
  // ORA-06550.
  steps({
      {"create table rs_x (a number, b number)", "rows 0"},
      {"create procedure rs_p is v number; begin select b into v from rs_x where rownum = 1; end;", "rows 0"},
      {"select status from user_objects where object_name = 'RS_P'", "VALID"},
      {"alter table rs_x drop column b", "rows 0"},
      {"select status from user_objects where object_name = 'RS_P'", "INVALID"},
      {"begin rs_p; end;", "ORA-06550"},
      {"create sequence rs_s", "rows 0"},
      {"create procedure rs_q is v number; begin select rs_s.nextval into v from dual; end;", "rows 0"},
      {"select referenced_name, referenced_type from user_dependencies where name = 'RS_Q' and "
       "referenced_type = 'SEQUENCE'",
       "RS_S|SEQUENCE"},
      {"drop sequence rs_s", "rows 0"},
      {"select status from user_objects where object_name = 'RS_Q'", "INVALID"},
  });
}

// SQL%ROWCOUNT sums the rows of every FORALL execution, and SAVE EXCEPTIONS keeps going past
// failures.
TEST_F(OracleResults, ForallCountsEachExecutionAndSavesExceptions) {
  // v(3) is null, so row 3 fails with 1400, four rows go in, and the block ends with -24381. The
  // update then matches 1, 2, 2, 3 and 4 of ids 1, 2, 4 and 5, which gives 12.
  steps({
      {"create table rs_f (id number primary key, n number not null)", "rows 0"},
      {"create table rs_fl (m varchar2(60))", "rows 0"},
      {"declare type t is table of number index by binary_integer; v t; m varchar2(60); begin "
       "for i in 1..5 loop v(i) := i; end loop; v(3) := null; "
       "forall i in 1..5 save exceptions insert into rs_f values (v(i), v(i)); "
       "exception when others then m := sql%bulk_exceptions.count || ':' || "
       "sql%bulk_exceptions(1).error_index || ':' || sql%bulk_exceptions(1).error_code || ':' || sqlcode || "
       "':' || sql%rowcount; insert into rs_fl values (m); end;",
       "rows 1"},
      {"select m from rs_fl", "1:3:1400:-24381:4"},
      {"select count(*) from rs_f", "4"},
      {"delete from rs_fl", "rows 1"},
      {"declare type t is table of number index by binary_integer; v t; m varchar2(60); begin "
       "for i in 1..5 loop v(i) := i; end loop; "
       "forall i in 1..5 update rs_f set n = n + 1 where id <= v(i); "
       "m := sql%rowcount || ' ' || sql%bulk_rowcount(1) || ' ' || sql%bulk_rowcount(4); "
       "insert into rs_fl values (m); end;",
       "rows 1"},
      {"select m from rs_fl", "12 1 3"},
      // without SAVE EXCEPTIONS the first failure ends the statement
      {"declare type t is table of number index by binary_integer; v t; begin "
       "for i in 1..5 loop v(i) := i + 10; end loop; v(2) := null; "
       "forall i in 1..5 insert into rs_f values (v(i), 0); end;",
       "ORA-01400"},
      // a gap in the collection
      {"declare type t is table of number index by binary_integer; v t; begin v(1) := 1; v(3) := 3; "
       "forall i in 1..3 delete from rs_f where id = v(i); end;",
       "ORA-22160"},
      {"select count(*) from rs_f", "4"},
  });
}

// ORA-30926 is raised when one target row matches two source rows.
TEST_F(OracleResults, MergeRefusesTwoSourceRowsForOneTargetRow) {
  // Both source rows carry id 1, so the merge fails and v stays 0. With ids 1 and 2, one row is
  // updated and one inserted, which gives "rows 2".
  steps({
      {"create table rs_m (id number, v number)", "rows 0"},
      {"insert into rs_m values (1, 0)", "rows 1"},
      {"merge into rs_m t using (select 1 id, 5 v from dual union all select 1, 6 from dual) s on (t.id = "
       "s.id) when matched then update set t.v = s.v",
       "ORA-30926"},
      {"select v from rs_m", "0"},
      {"merge into rs_m t using (select 1 id, 5 v from dual union all select 2, 6 from dual) s on (t.id = "
       "s.id) when matched then update set t.v = s.v when not matched then insert values (s.id, s.v)",
       "rows 2"},
      {"select id, v from rs_m order by id", "1|5;2|6"},
  });
}

}  // namespace
}  // namespace qm::engine::testing
