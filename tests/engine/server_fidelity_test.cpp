// Everyday SQL where a naive mapping onto SQLite parts from Oracle: each table
// runs its statements in order on one session and compares what each gives.
#include "server_steps.h"

namespace qm::engine::testing {
namespace {

// TO_CHAR rounds the exact decimal half away from zero. So 2.675 gives 2.68 and 1.005 gives 1.01,
// where a binary double just below those digits would round down. Likewise 0.5 gives 1, -2.5 gives
// -3 and -0.05 gives -0.1. A blank holds the sign's place for positive values. When rounding needs
// more digits than the mask has, as 9.995 becoming 10.00 under 9.99, the whole field becomes
// hashes: five for '9.99', three for 'FM99'.
TEST_F(ServerFidelity, NumberFormatsRoundDecimallyHalfAwayFromZero) {
  // The 19-digit integer is larger than 2^53, so it prints exactly only if kept as a decimal. V99
  // scales by 100 before rounding, so 12.345 gives 1234.5, which rounds to 1235. Under EEEE, 9.96
  // rounds its mantissa to 10.0, so the exponent moves up and the result is 1.0E+01.
  steps({
      {"select to_char(2.675, '9.99'), to_char(1.005, '9.99'), to_char(0.125, '9.99') from dual",
       " 2.68| 1.01|  .13"},
      {"select to_char(0.5, '9'), to_char(-2.5, '9'), to_char(1.5, '9'), to_char(-0.05, '0.9') from dual",
       " 1|-3| 2|-0.1"},
      {"select to_char(9.995, '9.99'), to_char(99.5, 'FM99') from dual", "#####|###"},
      {"select to_char(1234567890123456789, '9999999999999999999') from dual", " 1234567890123456789"},
      {"select to_char(12.345, '99V99'), to_char(1.25, '9.9EEEE'), to_char(9.96, '9.9EEEE') from dual",
       " 1235|  1.3E+00|  1.0E+01"},
      {"select to_char(1234.565, 'FM9,999.99'), to_char(-1234.565, '9G999D99') from dual",
       "1,234.57|-1,234.57"},
  });
}

// A negative scale rounds on store, half away from zero, to the digit that many places left of the
// point. Under NUMBER(5,-2), 12345 becomes 12300 and 12350 becomes 12400. Under NUMBER(3,-1), -45
// becomes -50, and under NUMBER(*,-3), -1500 becomes -2000 and the updated 987654 becomes 988000.
// The precision counts digits down to that place. So (5,-2) holds 9999949, which rounds to
// 9999900, but 9999950 rounds to 10000000 and fails with ORA-01438. So does 9999 in (3,-1), which
// rounds to 10000.
TEST_F(ServerFidelity, NegativeScaleRoundsStoredValuesToPowersOfTen) {
  // The dictionary keeps each negative scale as given. For the column declared with * it shows no
  // precision, written as ~.
  steps({
      {"create table fx_n (a number(5,-2), b number(3,-1), c number(*,-3))", "rows 0"},
      {"insert into fx_n values (12345, 44, 1499.9)", "rows 1"},
      {"insert into fx_n values (12350, -45, -1500)", "rows 1"},
      {"update fx_n set c = 987654 where a = 12300", "rows 1"},
      {"select a, b, c from fx_n order by a", "12300|40|988000;12400|-50|-2000"},
      {"insert into fx_n (b) values (9999)", "ORA-01438"},
      {"insert into fx_n (a) values (9999949)", "rows 1"},
      {"insert into fx_n (a) values (9999950)", "ORA-01438"},
      {"select column_name, data_precision, data_scale from user_tab_columns where table_name = 'FX_N' "
       "order by column_id",
       "A|5|-2;B|3|-1;C|~|-3"},
  });
}

// TO_DATE checks the day against its month and year. So 31 April, and 29 February of 2021, fail
// with ORA-01839, while 29 February of leap 2020 passes. Day 32 fits no month and fails with
// ORA-01847 instead. SP spells a number out and TH makes it ordinal, in either order. The letter
// case of the element sets the case of the words: DDSP gives FIVE, Mmsp gives Twelve, ddsp gives
// five. Jsp spells the Julian day of 2000-01-01, which is 2451545.
TEST_F(ServerFidelity, DatesCheckTheDayOfTheMonthAndSpellNumbersOut) {
  // Running the same formats inside a PL/SQL block checks that PL/SQL takes the same conversion
  // path. The last step shows that an invalid day in a PL/SQL assignment surfaces with the same
  // ORA-01839.
  steps({
      {"select to_date('31-04-2021', 'DD-MM-YYYY') from dual", "ORA-01839"},
      {"select to_date('29-02-2021', 'DD-MM-YYYY') from dual", "ORA-01839"},
      {"select to_date('32-01-2021', 'DD-MM-YYYY') from dual", "ORA-01847"},
      {"select to_char(to_date('29-02-2020', 'DD-MM-YYYY'), 'YYYY-MM-DD') from dual", "2020-02-29"},
      {"select to_char(date '2021-03-05', 'DDSP'), to_char(date '2021-12-05', 'Mmsp'), "
       "to_char(date '2021-03-05', 'ddsp') from dual",
       "FIVE|Twelve|five"},
      {"select to_char(date '2021-03-21', 'DDSPTH'), to_char(date '2021-03-22', 'Ddspth'), "
       "to_char(date '2021-03-03', 'ddthsp'), to_char(date '2021-03-12', 'DDTH') from dual",
       "TWENTY-FIRST|Twenty-Second|third|12TH"},
      {"select to_char(date '2021-03-05', 'fmDdspth \"of\" Month YYYYSP') from dual",
       "Fifth of March TWO THOUSAND TWENTY-ONE"},
      {"select to_char(date '2000-01-01', 'Jsp') from dual",
       "Two Million Four Hundred Fifty-One Thousand Five Hundred Forty-Five"},
      // PL/SQL's own TO_CHAR and TO_DATE answer the same
      {"create table fx_o (t varchar2(60))", "rows 0"},
      {"declare v varchar2(60); begin v := to_char(date '2021-03-22', 'Ddspth') || ' ' || "
       "to_char(to_date('05.03.2021', 'DD.MM.YYYY'), 'DDSP'); insert into fx_o values (v); end;",
       "rows 1"},
      {"select t from fx_o", "Twenty-Second FIVE"},
      {"declare d date; begin d := to_date('31-04-2021', 'DD-MM-YYYY'); end;", "ORA-01839"},
  });
}

// The era marker prints the date's own era, whichever of BC, AD, B.C. or A.D. the mask names, and
// it keeps the mask's dots and letter case. SYYYY gives -0044 for 44 BC and a leading blank for AD
// years. fm drops the year's leading zeros (0044 gives 44), and YY of 44 BC is 44.
TEST_F(ServerFidelity, DatesBeforeChristFormatWithTheirEra) {
  // Reading works both ways: BC in the input makes the year negative, and AD leaves it positive.
  steps({
      {"create table fx_bc (d date)", "rows 0"},
      {"insert into fx_bc values (to_date('-0044-03-15', 'SYYYY-MM-DD'))", "rows 1"},
      {"select to_char(d, 'SYYYY'), to_char(d, 'YYYY BC'), to_char(d, 'YYYY AD'), to_char(d, 'YYYY-MM-DD') "
       "from fx_bc",
       "-0044|0044 BC|0044 BC|0044-03-15"},
      {"select to_char(d, 'DD.MM.YYYY B.C.'), to_char(d, 'fmYYYY bc'), to_char(d, 'YY') from fx_bc",
       "15.03.0044 B.C.|44 bc|44"},
      {"select to_char(date '2021-03-05', 'SYYYY'), to_char(date '2021-03-05', 'YYYY BC'), "
       "to_char(date '2021-03-05', 'YYYY A.D.') from dual",
       " 2021|2021 AD|2021 A.D."},
      {"select to_char(to_date('0044-03-15 BC', 'YYYY-MM-DD BC'), 'SYYYY-MM-DD') from dual", "-0044-03-15"},
      {"select to_char(to_date('0044-03-15 AD', 'YYYY-MM-DD AD'), 'SYYYY-MM-DD') from dual", " 0044-03-15"},
  });
}

// A NO_DATA_FOUND raised inside a function called from a query makes that call NULL, and the query
// goes on. That is why fx_name(2) gives ~ and NVL turns fx_name(3) into 'none'. A body naming an
// unknown identifier fails creation with ORA-24344, yet the function still exists, so calling it
// gives ORA-06575. Called from SQL, a function that writes gives ORA-14551. One that commits,
// rolls back or runs DDL gives ORA-14552. This holds in the select list, in a WHERE clause, in an
// UPDATE and in a cursor loop.
TEST_F(ServerFidelity, PlSqlFunctionsCalledFromSql) {
  // Row 3 is inserted before the refused calls and left pending. FX_X is still missing afterwards,
  // and the ROLLBACK removes row 3, leaving only id 1. Together these show that none of the
  // refused calls ran its DDL or commit. In a PL/SQL assignment the same fx_ins does insert, so
  // the count becomes 2.
  steps({
      {"create table fx_t (id number primary key, name varchar2(10))", "rows 0"},
      {"insert into fx_t values (1, 'one')", "rows 1"},
      {"commit", "rows 0"},
      {"create function fx_name(p number) return varchar2 is v varchar2(10); "
       "begin select name into v from fx_t where id = p; return v; end;",
       "rows 0"},
      // NO_DATA_FOUND out of the function: that call is NULL, the query goes on
      {"select fx_name(1), fx_name(2), nvl(fx_name(3), 'none') from dual", "one|~|none"},
      {"create function fx_bad return number is begin return nosuch; end;", "ORA-24344"},
      {"select fx_bad from dual", "ORA-06575"},
      {"create function fx_ins return number is begin insert into fx_t values (2, 'two'); return 1; end;",
       "rows 0"},
      {"create function fx_commit return number is begin commit; return 1; end;", "rows 0"},
      {"create function fx_rollback return number is begin rollback; return 1; end;", "rows 0"},
      {"create function fx_ddl return number is begin execute immediate 'create table fx_x (x number)'; "
       "return 1; end;",
       "rows 0"},
      {"insert into fx_t values (3, 'three')", "rows 1"},
      {"select fx_ins from dual", "ORA-14551"},
      {"select id from fx_t where fx_ins = 1", "ORA-14551"},
      {"select fx_commit from dual", "ORA-14552"},
      {"select fx_rollback from dual", "ORA-14552"},
      {"select fx_ddl from dual", "ORA-14552"},
      {"update fx_t set name = 'x' where fx_commit = 1", "ORA-14552"},
      {"begin for r in (select fx_ins from dual) loop null; end loop; end;", "ORA-14551"},
      // nothing changed, nothing committed: the pending insert is still undone
      {"select count(*) from user_tables where table_name = 'FX_X'", "0"},
      {"rollback", "rows 0"},
      {"select id, name from fx_t", "1|one"},
      // outside a query the same function may change data
      {"declare n number; begin n := fx_ins; end;", "rows 1"},
      {"select count(*) from fx_t", "2"},
  });
}

// Uniqueness is judged on the final state of a statement. So id + 1 over 1,2,3 passes through a
// moment where two rows hold 2 and still succeeds with 2,3,4, and swapping codes a and b in one
// update also succeeds. id + 1 where id < 4 over 2,3,4 ends with 3,4,4, so it fails with ORA-00001
// and leaves every row as it was. The MERGE that sets code 'c' on id 2 clashes with id 4's 'c'.
TEST_F(ServerFidelity, UniqueKeysAreCheckedWhenTheStatementEnds) {
  // In a composite key, NULL parts are skipped but the non-NULL parts must differ. (1,null) twice
  // clashes, while (null,null) may repeat. Turning (1,2) into (1,null) clashes with the first row,
  // but (null,2) does not clash with (null,1), so the table ends with five rows. Adding the
  // constraint over rows that already repeat fails with ORA-02299.
  steps({
      {"create table fx_u (id number primary key, code varchar2(5) unique)", "rows 0"},
      {"insert into fx_u values (1, 'a')", "rows 1"},
      {"insert into fx_u values (2, 'b')", "rows 1"},
      {"insert into fx_u values (3, 'c')", "rows 1"},
      {"update fx_u set id = id + 1", "rows 3"},
      {"update fx_u set code = case code when 'a' then 'b' when 'b' then 'a' end where id in (2, 3)",
       "rows 2"},
      {"select id, code from fx_u order by id", "2|b;3|a;4|c"},
      // a duplicate left at the end fails and changes nothing
      {"update fx_u set id = id + 1 where id < 4", "ORA-00001"},
      {"update fx_u set code = 'z'", "ORA-00001"},
      {"merge into fx_u u using (select 2 id from dual) s on (u.id = s.id) when matched then update set "
       "code = 'c'",
       "ORA-00001"},
      {"select id, code from fx_u order by id", "2|b;3|a;4|c"},
      // composite keys: equal non-NULL parts clash, all-NULL keys never do
      {"create table fx_c (a number, b number, constraint fx_c_uk unique (a, b))", "rows 0"},
      {"insert into fx_c values (1, null)", "rows 1"},
      {"insert into fx_c values (1, null)", "ORA-00001"},
      {"insert into fx_c values (null, 1)", "rows 1"},
      {"insert into fx_c values (null, null)", "rows 1"},
      {"insert into fx_c values (null, null)", "rows 1"},
      {"insert into fx_c values (1, 2)", "rows 1"},
      {"update fx_c set b = null where b = 2", "ORA-00001"},
      {"update fx_c set a = null where a = 1 and b = 2", "rows 1"},
      {"select count(*) from fx_c", "5"},
      {"create table fx_d (a number, b number)", "rows 0"},
      {"insert into fx_d values (1, null)", "rows 1"},
      {"insert into fx_d values (1, null)", "rows 1"},
      {"alter table fx_d add constraint fx_d_uk unique (a, b)", "ORA-02299"},
  });
}

// CREATE TABLE AS SELECT copies NOT NULL only for plainly selected columns, whether it came from a
// PRIMARY KEY (id) or an inline NOT NULL (name). n1 and un come from NOT NULL sources but are
// expressions, so they are nullable. Adding a NOT NULL column with no default fails with ORA-01758
// on a table holding rows. With DEFAULT 7, the existing row gets 7. An empty table takes the
// column as it is.
TEST_F(ServerFidelity, TableDdl) {
  // After its table is dropped, the synonym still resolves, and reading or writing through it
  // gives ORA-00980 rather than the ORA-00942 of an unknown name. In the CTAS, fx_copy.name is NOT
  // NULL, yet both the ANSI left join and the (+) join make CNAME and C2NAME nullable, while
  // s.name from the preserved side keeps N.
  steps({
      {"create table fx_src (id number primary key, name varchar2(10) not null, note varchar2(10), "
       "n number(4) constraint fx_src_n_nn not null)",
       "rows 0"},
      {"insert into fx_src values (1, 'a', null, 5)", "rows 1"},
      // NOT NULL of plain selected columns is copied; expressions are nullable
      {"create table fx_copy as select id, name, note, n + 1 n1, upper(name) un from fx_src", "rows 0"},
      {"select column_name, nullable from user_tab_columns where table_name = 'FX_COPY' order by column_id",
       "ID|N;NAME|N;NOTE|Y;N1|Y;UN|Y"},
      {"insert into fx_copy (id, name) values (2, null)", "ORA-01400"},
      // a mandatory column needs an empty table or a default
      {"alter table fx_src add (extra number not null)", "ORA-01758"},
      {"alter table fx_src add (extra number default 7 not null)", "rows 0"},
      {"select extra from fx_src", "7"},
      {"create table fx_empty (x number)", "rows 0"},
      {"alter table fx_empty add (y number not null)", "rows 0"},
      // a synonym whose table is gone
      {"create synonym fx_syn for fx_empty", "rows 0"},
      {"select count(*) from fx_syn", "0"},
      {"drop table fx_empty", "rows 0"},
      {"select count(*) from fx_syn", "ORA-00980"},
      {"insert into fx_syn values (1, 2)", "ORA-00980"},
      {"select count(*) from fx_nosuch", "ORA-00942"},
      // an outer join may bring NULLs: no NOT NULL for what it reads
      {"create table fx_oj as select s.name, c.name cname, c2.name c2name from fx_src s left join fx_copy c "
       "on c.id = s.id + 1, fx_copy c2 where c2.id(+) = s.id",
       "rows 0"},
      {"select column_name, nullable from user_tab_columns where table_name = 'FX_OJ' order by column_id",
       "NAME|N;CNAME|Y;C2NAME|Y"},
  });
}

// exec throws OraError carrying both a code and an offset. The offset is the zero-based character
// position of the name the error concerns. In "select * from fx_esyn", "select " takes 7
// characters, "* " 2 and "from " 5, so fx_esyn starts at 14. In "select 1, fx_ebad", the name
// starts after "select 1, ", at 10.
TEST_F(ServerFidelity, ErrorsPointAtTheName) {
  // Setup runs each statement and ignores its error. The last statement defines a function whose
  // body names an unknown identifier: creating it fails yet leaves the function behind. The table
  // is dropped right after its synonym is made, so the synonym dangles.
  for (const char* sql :
       {"create table fx_e (x number)", "create synonym fx_esyn for fx_e", "drop table fx_e",
        "create sequence fx_eseq", "create function fx_ebad return number is begin return nosuch; end;"}) {
    try {
      exec(*demo_, sql);
    } catch (const OraError&) {}
  }
  // One expected error per statement. code is the error number without its ORA- prefix, and offset
  // is the zero-based position of the named object in sql.
  struct Case {
    const char* sql;
    int code;
    int offset;
  };
  const Case cases[] = {
      {"select * from fx_esyn", 980, 14},
      {"select 1 from dual where fx_eseq.nextval > 0", 2287, 25},
      {"select 1, fx_ebad from dual", 6575, 10},
      {"select fx_eseq.nextval from dual order by 1", 2287, 7},
  };
  for (const Case& c : cases) {
    // Starting values of 0 and -2 match no expected pair, so a statement that runs without error
    // fails both checks instead of passing silently.
    int code = 0, offset = -2;
    try {
      exec(*demo_, c.sql);
    } catch (const OraError& e) {
      code = e.code();
      offset = e.offset();
    }
    // Streaming the statement into the failure message shows which case differed.
    EXPECT_EQ(code, c.code) << c.sql;
    EXPECT_EQ(offset, c.offset) << c.sql;
  }
}

// A new INCREMENT BY applies from the last value handed out, whether the sequence caches or not.
// With 2 as the last value, a step of 10 gives 12 for both, and a step of -11 then gives 1.
// Changing the step and the cache together still continues from 1 to 2, and CURRVAL in the same
// row sees that 2.
TEST_F(ServerFidelity, NewIncrementFollowsTheLastValueWithOrWithoutACache) {
  steps({
      {"create sequence fx_s1", "rows 0"},
      {"create sequence fx_s2 nocache", "rows 0"},
      {"select fx_s1.nextval, fx_s2.nextval from dual", "1|1"},
      {"select fx_s1.nextval, fx_s2.nextval from dual", "2|2"},
      {"alter sequence fx_s1 increment by 10", "rows 0"},
      {"alter sequence fx_s2 increment by 10", "rows 0"},
      {"select fx_s1.nextval, fx_s2.nextval from dual", "12|12"},
      {"alter sequence fx_s1 increment by -11", "rows 0"},
      {"alter sequence fx_s2 increment by -11 nocache", "rows 0"},
      {"select fx_s1.nextval, fx_s2.nextval from dual", "1|1"},
      {"alter sequence fx_s1 increment by 1 cache 5", "rows 0"},
      {"select fx_s1.nextval, fx_s1.currval from dual", "2|2"},
  });
}

// NEXTVAL is drawn once per row, however often it appears. So two NEXTVALs and a CURRVAL in one
// row all give 1. CURRVAL written before NEXTVAL still sees the new value, 2. The VALUES insert
// takes 3, and the three generated rows take 4, 5 and 6 with b = level. The UPDATE of a = 3 draws
// 7 once, so b is 7 and c is 107. The MERGE insert takes 8 and its CURRVAL repeats 8.
TEST_F(ServerFidelity, NextvalIsDrawnOncePerRowAndOnlyWhereOracleAllowsIt) {
  // The three-row MERGE draws 9, 10 and 11, one per source row. Keys 3 and 4 match and only get c
  // = -1, so the inserted key 200 gets a = 11. The last MERGE matches and has no matched branch,
  // yet it still draws 12, so the next free value is 13. That also shows the statements refused
  // with ORA-02287 draw nothing.
  steps({
      {"create sequence fx_q", "rows 0"},
      {"create table fx_qt (a number, b number, c number)", "rows 0"},
      {"select fx_q.nextval, fx_q.nextval, fx_q.currval from dual", "1|1|1"},
      {"select fx_q.currval, fx_q.nextval from dual", "2|2"},
      {"insert into fx_qt values (fx_q.nextval, fx_q.nextval, fx_q.currval)", "rows 1"},
      {"insert into fx_qt select fx_q.nextval, level, fx_q.nextval from dual connect by level <= 3",
       "rows 3"},
      // SET computes the columns in table order: b draws, c sees the same value
      {"update fx_qt set c = fx_q.nextval + 100, b = fx_q.nextval where a = 3", "rows 1"},
      {"select a, b, c from fx_qt order by a", "3|7|107;4|1|4;5|2|5;6|3|6"},
      {"merge into fx_qt t using (select 100 k from dual) s on (t.a = s.k) when not matched then "
       "insert values (fx_q.nextval, s.k, fx_q.currval)",
       "rows 1"},
      {"select a, b, c from fx_qt where b = 100", "8|100|8"},
      // MERGE draws NEXTVAL for every source row, the matched ones too
      {"merge into fx_qt t using (select 3 k from dual union all select 4 from dual union all select 200 "
       "from dual) s on (t.a = s.k) when matched then update set c = -1 when not matched then "
       "insert values (fx_q.nextval, s.k, 0)",
       "rows 3"},
      {"select a, b, c from fx_qt where b = 200 or c = -1 order by a", "3|7|-1;4|1|-1;11|200|0"},
      {"merge into fx_qt t using (select 3 k from dual) s on (t.a = s.k) when not matched then "
       "insert values (fx_q.nextval, s.k, 0)",
       "rows 0"},
      // ORA-02287 where a row could be read more than once or not at all
      {"select distinct fx_q.nextval from dual", "ORA-02287"},
      {"select fx_q.nextval from dual order by 1", "ORA-02287"},
      {"select count(*), fx_q.nextval from dual", "ORA-02287"},
      {"select dummy, fx_q.nextval from dual group by dummy", "ORA-02287"},
      {"select * from dual where fx_q.nextval > 0", "ORA-02287"},
      {"select (select fx_q.nextval from dual) from dual", "ORA-02287"},
      {"select * from (select fx_q.nextval from dual)", "ORA-02287"},
      {"select fx_q.nextval from dual union all select 1 from dual", "ORA-02287"},
      {"insert into fx_qt (a) select n from (select fx_q.nextval n from dual)", "ORA-02287"},
      {"update fx_qt set a = 1 where b = fx_q.nextval", "ORA-02287"},
      {"delete from fx_qt where a = fx_q.currval", "ORA-02287"},
      {"create view fx_qv as select fx_q.nextval n from dual", "ORA-02287"},
      {"create table fx_qd (x number default fx_q.nextval)", "ORA-02287"},
      // none of them used up a value
      {"select fx_q.nextval from dual", "13"},
  });
}

// A CHAR value and a literal compare after padding the shorter side with blanks. So c, stored as
// 'ab' padded to five, equals 'ab', 'ab   ' and even the eleven-character 'ab         '. Two
// literals compare the same way, so 'a ' = 'a' holds and 'a' < 'a  ' does not. With a VARCHAR2 on
// either side, trailing blanks count. So v <> 'ab ', and c = v fails because c carries its pad.
// DECODE compares by the same rules.
TEST_F(ServerFidelity, CharValuesAndLiteralsCompareBlankPadded) {
  steps({
      {"create table fx_cmp (c char(5), v varchar2(5))", "rows 0"},
      {"insert into fx_cmp values ('ab', 'ab')", "rows 1"},
      {"select count(*) from fx_cmp where c = 'ab'", "1"},
      {"select count(*) from fx_cmp where c = 'ab   '", "1"},
      {"select count(*) from fx_cmp where c = 'ab         '", "1"},
      {"select count(*) from fx_cmp where 'ab ' = c and c in ('x', 'ab  ')", "1"},
      {"select count(*) from fx_cmp where c > 'ab ' or c < 'ab'", "0"},
      // VARCHAR2 compares as it is
      {"select count(*) from fx_cmp where v = 'ab '", "0"},
      {"select count(*) from fx_cmp where v = 'ab'", "1"},
      {"select count(*) from fx_cmp where c = v", "0"},
      // two literals are CHAR values
      {"select case when 'a ' = 'a' then 1 else 0 end, case when 'a' < 'a  ' then 1 else 0 end from dual",
       "1|0"},
      {"select decode(c, 'ab', 'yes', 'no'), decode('ab ', 'ab', 'yes', 'no'), decode(v, 'ab ', 'yes', 'no') "
       "from fx_cmp",
       "yes|yes|no"},
  });
}

// DEFAULT in VALUES or SET gives the column's declared default, or NULL where none is declared, as
// for id and n. Columns missing from an INSERT list get their default the same way. Setting d to
// NULL on all rows and then d = DEFAULT on id 2 restores 2021-01-02. The id-NULL row matches
// neither filter and keeps x, NULL and 1. As a select-list item DEFAULT is not a value, and it
// gives ORA-00936.
TEST_F(ServerFidelity, DefaultAsAValue) {
  steps({
      {"create table fx_def (id number, s varchar2(10) default 'new', d date default date '2021-01-02', n number)",
       "rows 0"},
      {"insert into fx_def values (1, default, default, default)", "rows 1"},
      {"insert into fx_def (id, n) values (2, default)", "rows 1"},
      {"insert into fx_def values (default, default, default, default)", "rows 1"},
      {"select id, s, to_char(d, 'YYYY-MM-DD'), n from fx_def order by id",
       "1|new|2021-01-02|~;2|new|2021-01-02|~;~|new|2021-01-02|~"},
      {"update fx_def set s = 'x', n = 1, d = null", "rows 3"},
      {"update fx_def set s = default, n = default where id = 1", "rows 1"},
      {"update fx_def set (s, n) = (select 'y', 2 from dual), d = default where id = 2", "rows 1"},
      {"select id, s, to_char(d, 'YYYY-MM-DD'), n from fx_def order by id",
       "1|new|~|~;2|y|2021-01-02|2;~|x|~|1"},
      {"merge into fx_def t using (select 3 id from dual) s on (t.id = s.id) when not matched then "
       "insert values (s.id, default, null, default)",
       "rows 1"},
      {"select s, n from fx_def where id = 3", "new|~"},
      {"select default from dual", "ORA-00936"},
  });
}

// The parent links form a loop: 1 is the parent of 2, 2 of 3 and 4, and 3 of 1. Starting from 1,
// the walk therefore returns to the root and fails with ORA-01436. NOCYCLE cuts the walk there and
// marks row 3, whose child is an ancestor, with CONNECT_BY_ISCYCLE 1. With level < 3 from root 2,
// the step back to 1 lies beyond the limit, so nothing is marked. CONNECT_BY_ISCYCLE without
// NOCYCLE gives ORA-30930.
TEST_F(ServerFidelity, ConnectByLoops) {
  steps({
      {"create table fx_h (id number, parent number)", "rows 0"},
      {"insert into fx_h select 1, 3 from dual union all select 2, 1 from dual union all select 3, 2 from dual "
       "union all select 4, 2 from dual",
       "rows 4"},
      {"select id from fx_h start with id = 1 connect by prior id = parent", "ORA-01436"},
      {"select id, level, connect_by_iscycle from fx_h start with id = 1 connect by nocycle prior id = parent",
       "1|1|0;2|2|0;3|3|1;4|3|0"},
      {"select id, connect_by_iscycle from fx_h start with id = 2 connect by nocycle prior id = parent "
       "and level < 3",
       "2|0;3|0;4|0"},
      {"select id, connect_by_iscycle from fx_h start with id = 1 connect by prior id = parent", "ORA-30930"},
      // without a loop, and without PRIOR, nothing changes
      {"update fx_h set parent = null where id = 1", "rows 1"},
      {"select id, level from fx_h start with parent is null connect by prior id = parent",
       "1|1;2|2;3|3;4|3"},
      {"select level from dual connect by level <= 3", "1;2;3"},
  });
}

// CONNECT BY without PRIOR generates rows: any depth, in pre-order, with
// ROWNUM, LEVEL and the path functions as over any hierarchy.
TEST_F(ServerFidelity, ConnectByRowGenerator) {
  // A million levels check that the generator does not recurse per level. Its level sum is 1000000
  // × 1000001 / 2, which is 500000500000. ROWNUM is fixed before ORDER BY, so sorting by level
  // desc gives 3|3 first. With two rows and no START WITH, each row is a root and each row is a
  // child of every row. That gives 2 roots × (1 + 2) rows, six in pre-order. ORDER SIBLINGS BY n
  // desc puts child 2 before child 1.
  steps({
      {"select count(*), max(level), sum(level) from dual connect by level <= 1000000",
       "1000000|1000000|500000500000"},
      {"select level from dual where rownum <= 2 connect by level <= 5", "1;2"},
      {"select rownum from dual connect by rownum <= 4", "1;2;3;4"},
      {"select rownum, level from dual connect by level <= 3 order by level desc", "3|3;2|2;1|1"},
      {"select level, connect_by_isleaf, sys_connect_by_path(level, '/'), connect_by_root level "
       "from dual connect by level <= 3",
       "1|0|/1|1;2|0|/1/2|1;3|1|/1/2/3|1"},
      {"select level, connect_by_iscycle from dual connect by nocycle level <= 2", "1|0;2|0"},
      {"create table fx_two (n number)", "rows 0"},
      {"insert into fx_two select 1 from dual union all select 2 from dual", "rows 2"},
      {"select n, level from fx_two connect by level <= 2", "1|1;1|2;2|2;2|1;1|2;2|2"},
      {"select n, level from fx_two start with n = 2 connect by level <= 2 order siblings by n desc",
       "2|1;2|2;1|2"},
  });
}

// ROLLUP(dept, job) adds the (dept) subtotals and the grand total. CUBE adds the (job) totals as
// well. GROUPING is 1 where a column is rolled up, and GROUPING_ID reads those flags as bits with
// dept high: job alone rolled up gives 1, dept alone 2, both 3. ROLLUP((dept, job)) treats the
// pair as one unit, so there is no dept-only row. A plain dept before ROLLUP(job) drops the grand
// total. An empty input still yields the grand-total row with count 0.
TEST_F(ServerFidelity, RollupCubeAndGroupingSets) {
  // ORDER BY and HAVING can use GROUPING to place or drop the total rows. GROUPING of a column
  // grouped without ROLLUP, CUBE or sets gives ORA-30481. A select column outside every grouping
  // gives ORA-00979.
  steps({
      {"create table fx_g (dept varchar2(5), job varchar2(5), sal number)", "rows 0"},
      {"insert into fx_g select 'A', 'x', 10 from dual union all select 'A', 'y', 20 from dual "
       "union all select 'B', 'x', 30 from dual",
       "rows 3"},
      {"select dept, job, sum(sal) from fx_g group by rollup(dept, job)",
       "A|x|10;A|y|20;A|~|30;B|x|30;B|~|30;~|~|60"},
      {"select dept, job, sum(sal), grouping(dept), grouping(job), grouping_id(dept, job) from fx_g "
       "group by cube(dept, job)",
       "A|x|10|0|0|0;A|y|20|0|0|0;A|~|30|0|1|1;B|x|30|0|0|0;B|~|30|0|1|1;~|x|40|1|0|2;~|y|20|1|0|2;~|~|60|1|1|3"},
      {"select dept, job, count(*) from fx_g group by grouping sets ((dept), (job), ())",
       "A|~|2;B|~|1;~|x|2;~|y|1;~|~|3"},
      {"select dept, job, sum(sal) from fx_g group by dept, rollup(job)",
       "A|x|10;A|y|20;A|~|30;B|x|30;B|~|30"},
      {"select dept, job, sum(sal) from fx_g group by rollup((dept, job))", "A|x|10;A|y|20;B|x|30;~|~|60"},
      {"select nvl(dept, 'ALL'), sum(sal) s from fx_g group by rollup(dept) order by s desc, 1",
       "ALL|60;A|30;B|30"},
      {"select dept, sum(sal) from fx_g group by rollup(dept) order by grouping(dept), dept desc",
       "B|30;A|30;~|60"},
      {"select dept, sum(sal) from fx_g group by rollup(dept) having grouping(dept) = 0", "A|30;B|30"},
      {"select dept, count(*) from fx_g where 1 = 0 group by rollup(dept)", "~|0"},
      {"select count(*) from (select dept, sum(sal) from fx_g group by rollup(dept))", "3"},
      {"select grouping(dept) from fx_g group by dept", "ORA-30481"},
      {"select dept, job from fx_g group by rollup(dept)", "ORA-00979"},
  });
}

// An unconditional INSERT ALL sends each source row to every INTO, giving 3 + 3 = 6. The omitted
// note takes its default 'def'. The amounts are 10, 20 and 30. Under FIRST, 20 and 30 go to fx_a
// and 10 becomes 'small'. Under ALL, 20 and 30 meet both WHENs while 10 meets one, giving five
// rows. ELSE fires only when no WHEN held, as for amount 10 against > 100.
TEST_F(ServerFidelity, MultiTableInsert) {
  // fx_a holds 4 rows when it feeds its own INSERT ALL. The source is read once, so two INTOs add
  // 8 rows, not more, and the count reaches 12. NEXTVAL yields one value per source row, shared by
  // every INTO, so ids 1, 2 and 3 each appear twice. The four malformed inserts fail and leave 12
  // rows.
  steps({
      {"create table fx_src2 (id number, amt number)", "rows 0"},
      {"insert into fx_src2 select level, level * 10 from dual connect by level <= 3", "rows 3"},
      {"create table fx_a (id number, amt number)", "rows 0"},
      {"create table fx_b (id number, note varchar2(10) default 'def')", "rows 0"},
      {"insert all into fx_a values (id, amt) into fx_b (id) values (id) select id, amt from fx_src2",
       "rows 6"},
      {"select count(*), sum(amt) from fx_a", "3|60"},
      {"select id, note from fx_b order by id", "1|def;2|def;3|def"},
      {"delete from fx_a", "rows 3"},
      {"delete from fx_b", "rows 3"},
      // FIRST: each row goes to the first WHEN that holds, ELSE takes the rest
      {"insert first when amt > 15 then into fx_a values (id, amt) when amt > 5 then into fx_b values (id, 'small') "
       "else into fx_b values (id, 'else') select id, amt from fx_src2",
       "rows 3"},
      {"select (select count(*) from fx_a), (select count(*) from fx_b where note = 'small') from dual",
       "2|1"},
      // ALL: every WHEN that holds; ELSE only where none did
      {"insert all when amt > 15 then into fx_a values (id, amt) when amt > 5 then into fx_b values (id, 'all') "
       "else into fx_b values (id, 'else') select id, amt from fx_src2",
       "rows 5"},
      {"insert all when amt > 100 then into fx_a values (id, amt) else into fx_b (id) values (id) "
       "select id, amt from fx_src2 where id = 1",
       "rows 1"},
      {"select note, count(*) from fx_b group by note order by note", "all|3;def|1;small|1"},
      // the subquery is read once, before any row goes in
      {"insert all into fx_a values (id, amt) into fx_a values (id + 10, amt) select id, amt from fx_a",
       "rows 8"},
      {"select count(*) from fx_a", "12"},
      // NEXTVAL: one value per subquery row, whatever INTO uses it
      {"create sequence fx_ms", "rows 0"},
      {"delete from fx_b", "rows 5"},
      {"insert all into fx_b values (fx_ms.nextval, 'x') into fx_b values (fx_ms.currval, default) "
       "select id from fx_src2",
       "rows 6"},
      {"select id, note from fx_b order by id, note", "1|def;1|x;2|def;2|x;3|def;3|x"},
      {"insert first into fx_a values (1, 2) select 1 from dual", "ORA-00905"},
      {"insert all into fx_a values (1, 2, 3) select 1 from dual", "ORA-00913"},
      {"insert all into fx_a values (id) select id from fx_src2", "ORA-00947"},
      {"insert all into fx_a select fx_ms.nextval, 1 from dual", "ORA-02287"},
      {"select count(*) from fx_a", "12"},
  });
}

TEST_F(ServerFidelity, TimestampsKeepTheirFraction) {
  steps({
      {"select to_timestamp('2020-01-02 03:04:05.123', 'YYYY-MM-DD HH24:MI:SS.FF') from dual",
       "2020-01-02 03:04:05.123"},
      {"select to_char(to_timestamp('2020-01-02 13:04:05.123456', 'YYYY-MM-DD HH24:MI:SS.FF6'), "
       "'DD.MM.YYYY HH24:MI:SS.FF3 X FF') from dual",
       "02.01.2020 13:04:05.123 . 123456000"},
      {"select to_char(timestamp '2020-01-02 15:04:05.5'), to_char(cast(timestamp '2020-01-02 03:04:05.5' as "
       "timestamp(2))) from dual",
       "02-JAN-20 03.04.05.500000000 PM|02-JAN-20 03.04.05.50 AM"},
      {"select extract(second from timestamp '2020-01-02 03:04:05.25'), extract(minute from timestamp "
       "'2020-01-02 03:04:05.25') from dual",
       "5.25|4"},
      {"select to_timestamp('2020-01-02 03:04:05.1234567891', 'YYYY-MM-DD HH24:MI:SS.FF') from dual",
       "ORA-01880"},
      {"select to_timestamp('2020-02-30', 'YYYY-MM-DD') from dual", "ORA-01839"},
      // a timestamp made a DATE drops the fraction; a DATE made a timestamp has none
      {"select cast(timestamp '2020-01-02 03:04:05.9' as date), cast(date '2020-01-02' as timestamp), "
       "cast('2020-01-02 03:04:05.123456789' as timestamp(3)), cast(timestamp '2020-01-02 23:59:59.9996' as "
       "timestamp(3)) from dual",
       "2020-01-02 03:04:05|2020-01-02 00:00:00|2020-01-02 03:04:05.123|2020-01-03 00:00:00"},
      {"select case when systimestamp - systimestamp = interval '0' second then 'same' end, "
       "case when systimestamp >= sysdate - 1 / 86400 then 'now' end from dual",
       "same|now"},
      {"select trunc(timestamp '2020-01-02 03:04:05.5'), timestamp '2020-01-31 10:00:00.5' + 1 from dual",
       "2020-01-02 00:00:00|2020-02-01 10:00:00"},
  });
}

// A TIMESTAMP(3) column stores .12345 as .123, and a SECOND(2) interval stores 3.456 as 3.46. Text
// values convert by the default formats, but a bare number into an interval column gives
// ORA-00932. A timestamp minus a date gives INTERVAL DAY(9) TO SECOND(6). For row 2 that is
// 03:04:06.5 on 2 January minus midnight of 3 January, -20:55:53.5.
TEST_F(ServerFidelity, TimestampAndIntervalColumns) {
  // Concatenation converts each value by its default text form, keeping each column's declared
  // fraction digits: .123 and .46.
  steps({
      {"create table fx_ts (id number, ts timestamp(3), d date, ym interval year to month, "
       "ds interval day(3) to second(2))",
       "rows 0"},
      {"insert into fx_ts values (1, timestamp '2020-01-02 03:04:05.12345', date '2020-01-02', "
       "interval '1-6' year to month, interval '100 1:2:3.456' day(3) to second)",
       "rows 1"},
      {"insert into fx_ts values (2, '02-JAN-20 03.04.06.5 AM', '03-JAN-20', '2-1', '0 00:00:01')", "rows 1"},
      {"insert into fx_ts (id, ds) values (3, 5)", "ORA-00932"},
      {"select id, ts, d, ym, ds from fx_ts order by ts desc",
       "2|2020-01-02 03:04:06.5|2020-01-03 00:00:00|+02-01|+000 00:00:01.00;"
       "1|2020-01-02 03:04:05.123|2020-01-02 00:00:00|+01-06|+100 01:02:03.46"},
      {"select column_name, data_type, data_length, data_precision, data_scale from user_tab_columns "
       "where table_name = 'FX_TS' and column_name <> 'ID' order by column_id",
       "TS|TIMESTAMP(3)|11|~|3;D|DATE|7|~|~;YM|INTERVAL YEAR(2) TO MONTH|5|2|0;"
       "DS|INTERVAL DAY(3) TO SECOND(2)|11|3|2"},
      {"select id from fx_ts where ts > timestamp '2020-01-02 03:04:05.1' and ts < '02-JAN-20 03.04.06 AM' "
       "and ds > interval '1' second and ym = '1-6'",
       "1"},
      {"select id from fx_ts where ts = timestamp '2020-01-02 03:04:05.123000'", "1"},
      {"create table fx_ts2 as select ts, ds, ts - d x from fx_ts", "rows 0"},
      {"select data_type from user_tab_columns where table_name = 'FX_TS2' order by column_id",
       "TIMESTAMP(3);INTERVAL DAY(3) TO SECOND(2);INTERVAL DAY(9) TO SECOND(6)"},
      {"select x from fx_ts2 order by x", "-000000000 20:55:53.500000;+000000000 03:04:05.123000"},
      {"select ts || ' / ' || ds || ' / ' || ym from fx_ts where id = 1",
       "02-JAN-20 03.04.05.123 AM / +100 01:02:03.46 / +01-06"},
  });
}

// A literal's leading field defaults to two digits, so '123' day gives ORA-01873. Month 12 in
// year-to-month fails with ORA-01843, hour 25 with ORA-01850, and '1:2' does not fit DAY TO
// SECOND, giving ORA-01867. Adding months keeps the day of the month. 31 January + 1 month would
// be 31 February and fails, while 29 January gives 29 February of leap 2020. One failing column
// fails the whole select: 31 March - 1 month and 29 February 2020 + 1 year both name missing days.
TEST_F(ServerFidelity, IntervalLiteralsAndArithmetic) {
  // Subtracting timestamps gives a DAY(9) TO SECOND(9) interval. A date minus a timestamp gives
  // one as well: one day for the pair shown. Dividing 1 year 6 months, which is 18 months, by 4
  // gives 4.5 months, shown as +00-04. Mixing day-second and year-month intervals gives ORA-00932,
  // adding two timestamps gives ORA-00975, and WEEK is no NUMTODSINTERVAL unit, giving ORA-01760.
  steps({
      {"select interval '1' day, interval '1 2:03:04.5' day to second, interval '1-2' year to month, "
       "interval '90' minute, interval '-3' month from dual",
       "+01 00:00:00.000000|+01 02:03:04.500000|+01-02|+00 01:30:00.000000|-00-03"},
      {"select interval '123' day from dual", "ORA-01873"},
      {"select interval '1-12' year to month from dual", "ORA-01843"},
      {"select interval '1 25:00:00' day to second from dual", "ORA-01850"},
      {"select interval '1:2' day to second from dual", "ORA-01867"},
      // a month step keeps the day, which must exist; a number of days makes a DATE
      {"select timestamp '2020-01-31 10:00:00' + interval '1' month from dual", "ORA-01839"},
      {"select timestamp '2020-01-29 10:00:00.25' + interval '1' month, "
       "timestamp '2020-01-31 23:00:00' + interval '2:30' hour to minute, "
       "timestamp '2020-03-01 00:00:00' - interval '0.5' second from dual",
       "2020-02-29 10:00:00.25|2020-02-01 01:30:00|2020-02-29 23:59:59.5"},
      {"select date '2020-01-01' + interval '1 12' day to hour, date '2020-03-31' - interval '1' month, "
       "interval '1' year + date '2020-02-29' from dual",
       "ORA-01839"},
      {"select date '2020-01-01' + interval '1 12' day to hour, interval '1' year + date '2019-02-28' from dual",
       "2020-01-02 12:00:00|2020-02-28 00:00:00"},
      {"select timestamp '2020-01-02 00:00:00' - timestamp '2020-01-01 12:00:00.5', "
       "date '2020-01-02' - timestamp '2020-01-01 00:00:00' from dual",
       "+000000000 11:59:59.500000000|+000000001 00:00:00.000000000"},
      {"select extract(day from interval '3 4:05:06.5' day to second), extract(hour from interval '3 "
       "4:05:06.5' day to second), extract(second from -interval '3 4:05:06.5' day to second), "
       "extract(year from interval '5-7' year to month), extract(month from interval '5-7' year to month) "
       "from dual",
       "3|4|-6.5|5|7"},
      {"select numtodsinterval(90, 'MINUTE'), numtoyminterval(14, 'month'), numtodsinterval(1.5, 'day') * 2, "
       "interval '1-6' year to month / 4 from dual",
       "+000000000 01:30:00.000000000|+000000001-02|+000000003 00:00:00.000000000|+00-04"},
      {"select interval '1' day + interval '1' hour, interval '1' year - interval '1' month from dual",
       "+01 01:00:00.000000|+00-11"},
      {"select interval '1' day + interval '1' month from dual", "ORA-00932"},
      {"select timestamp '2020-01-01 00:00:00' + timestamp '2020-01-01 00:00:00' from dual", "ORA-00975"},
      {"select numtodsinterval(1, 'WEEK') from dual", "ORA-01760"},
  });
}

}  // namespace
}  // namespace qm::engine::testing
