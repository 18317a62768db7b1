// PL/SQL programs and the DBMS_OUTPUT lines they leave.
#include "plsql_fixture.h"

namespace qm::engine::testing {
namespace {

// One program and the DBMS_OUTPUT lines it must leave, in order. The name becomes the test's name
// suffix, so it must be unique.
struct OutputCase {
  const char* name;
  const char* block;
  std::vector<std::string> lines;
};

// Runs every entry of kCases as its own test on the shared PlsqlTest fixture and its demo_
// session.
class PlsqlOutput : public PlsqlTest, public ::testing::WithParamInterface<OutputCase> {};

TEST_P(PlsqlOutput, PrintsWhatOracleDoes) {
  const OutputCase& c = GetParam();
  // runWithOutput enables a 20000-byte buffer, runs the block, then drains the buffer with
  // GET_LINE until the status is 1. Whole vectors are compared, so a missing, extra or reordered
  // line fails.
  EXPECT_EQ(runWithOutput(c.block), c.lines) << c.block;
}

// Worked examples: 1/3 prints 40 digits with no leading zero. In Loops, the sum of 1 to 5 is 15
// and CONTINUE skips w2. RecordFieldDefaults reapplies a := 5 on each declaration, so i = 1 and i
// = 2 give 6 and 7, not 6 and 8. A VARRAY(3) holding 2 elements accepts index 2, gives -6533 at 3
// and -6532 at 4 or below 1. Dynamic SQL binds repeated :a by position (1 + 2 * 10 = 21), but a
// PL/SQL block binds by name (1 + 5 = 6).
const OutputCase kCases[] = {
    {"Hello", "begin dbms_output.put_line('Hello'); end;", {"Hello"}},
    {"NullLineIsEmpty", "begin dbms_output.put_line(null); dbms_output.put_line(''); end;", {"", ""}},
    {"PutAndNewLine", "begin dbms_output.put('a'); dbms_output.put('b'); dbms_output.new_line; end;", {"ab"}},
    {"NumbersAsOracleShowsThem",
     "begin dbms_output.put_line(0.1 + 0.2); dbms_output.put_line(-0.5); dbms_output.put_line(7/2);"
     " dbms_output.put_line(10/5); dbms_output.put_line(1/3); end;",
     {".3", "-.5", "3.5", "2", ".3333333333333333333333333333333333333333"}},
    {"ConcatenationIgnoresNull", "begin dbms_output.put_line('a' || null || 1); end;", {"a1"}},
    {"ThreeValuedIf",
     "declare x number; begin if x = 1 then dbms_output.put_line('eq'); elsif not (x = 1) then "
     "dbms_output.put_line('ne'); else dbms_output.put_line('unknown'); end if; end;",
     {"unknown"}},
    {"Loops",
     "declare s number := 0; i pls_integer := 0; begin for k in 1..5 loop s := s + k; end loop;"
     " for k in reverse 1..3 loop dbms_output.put(k); end loop; dbms_output.new_line;"
     " while i < 3 loop i := i + 1; continue when i = 2; dbms_output.put_line('w' || i); end loop;"
     " loop i := i - 1; exit when i = 0; end loop; dbms_output.put_line(s); end;",
     {"321", "w1", "w3", "15"}},
    {"NestedLoopExitByLabel",
     "begin <<outer>> for i in 1..3 loop for j in 1..3 loop exit outer when j = 2; "
     "dbms_output.put_line(i || j); end loop; end loop; end;",
     {"11"}},
    {"CaseStatementAndExpression",
     "declare g char(1) := 'B'; begin case g when 'A' then dbms_output.put_line('top'); "
     "when 'B' then dbms_output.put_line('good'); end case; "
     "dbms_output.put_line(case when 1 > 2 then 'x' else 'y' end); end;",
     {"good", "y"}},
    {"LocalFunctionsNamedAndDefaultArguments",
     "declare function f(a number, b number := 10) return number is begin return a * b; end;"
     " procedure p(x in out number) is begin x := x + 1; end;"
     " n number := 1; begin p(n); dbms_output.put_line(f(2)); dbms_output.put_line(f(b => 3, a => n)); end;",
     {"20", "6"}},
    {"RecordsAndIndexByTables",
     "declare type r_t is record (a number, b varchar2(10)); r r_t;"
     " type t_t is table of varchar2(10) index by binary_integer; t t_t; i pls_integer;"
     " begin r.a := 1; r.b := 'x'; t(5) := 'five'; t(2) := 'two'; i := t.first;"
     " while i is not null loop dbms_output.put_line(i || '=' || t(i)); i := t.next(i); end loop;"
     " dbms_output.put_line(r.a || r.b || t.count); end;",
     {"2=two", "5=five", "1x2"}},
    {"NestedTableConstructorAndExtend",
     "declare type n_t is table of number; n n_t := n_t(1, 2); begin n.extend; n(3) := 7;"
     " dbms_output.put_line(n.count || ':' || n(3)); n.delete(1); dbms_output.put_line(n.first); end;",
     {"3:7", "2"}},
    {"ExceptionsAndSqlerrm",
     "declare e exception; begin begin raise e; exception when e then dbms_output.put_line(sqlcode || ' ' || sqlerrm); end;"
     " begin raise_application_error(-20001, 'bad'); exception when others then dbms_output.put_line(sqlcode || ' ' || sqlerrm); end;"
     " begin dbms_output.put_line(1/0); exception when zero_divide then dbms_output.put_line('zd'); end; end;",
     {"1 User-Defined Exception", "-20001 ORA-20001: bad", "zd"}},
    {"ExceptionInit",
     "declare e exception; pragma exception_init(e, -20005); begin raise_application_error(-20005, 'x');"
     " exception when e then dbms_output.put_line('caught ' || sqlcode); end;",
     {"caught -20005"}},
    {"ValueErrorOnOverflow",
     "declare s varchar2(3); begin s := 'abcd'; exception when value_error then dbms_output.put_line(sqlerrm); end;",
     {"ORA-06502: PL/SQL: numeric or value error: character string buffer too small"}},
    {"StringFunctions",
     "begin dbms_output.put_line(substr('Quillmoor', 2, 4) || instr('banana', 'an', 1, 2) || upper('x') ||"
     " lpad('7', 3, '0') || rpad('a', 3, '.') || nvl(null, 'n') || length('abc') || replace('aXb', 'X', '-') ||"
     " initcap('dept_no') || trim('  t  ') || to_char(5) || decode(null, null, 'dn', 'no')); end;",
     {"uill4X007a..n3a-bDept_Not5dn"}},
    {"Dates",
     "declare d date := to_date('2026-12-14 08:30:12', 'YYYY-MM-DD HH24:MI:SS'); begin"
     " dbms_output.put_line(to_char(d, 'DD/MM/YYYY HH24:MI:SS')); dbms_output.put_line(to_char(d + 1, 'YYYY-MM-DD'));"
     " dbms_output.put_line(to_char(trunc(d), 'HH24:MI')); dbms_output.put_line(to_char(add_months(d, 2), 'Mon YYYY')); end;",
     {"14/12/2026 08:30:12", "2026-12-15", "00:00", "Feb 2027"}},
    {"BooleanVariables",
     "declare b boolean := true; n boolean; begin if b and n is null then dbms_output.put_line('ok'); end if;"
     " if not (b and n) is null then null; end if; end;",
     {"ok"}},
    {"RecordFieldDefaultsOnEveryDeclaration",
     "declare type r_t is record (a number := 5, b varchar2(10) default 'x' || 'y', c date, d number not null := 1);"
     " type o_t is record (inner r_t, n number := 2); o o_t; begin"
     " for i in 1..2 loop declare r r_t; begin r.a := r.a + i;"
     " dbms_output.put_line(r.a || r.b || nvl(to_char(r.c), '-') || r.d); end; end loop;"
     " dbms_output.put_line(o.inner.a || o.inner.b || o.n); end;",
     {"6xy-1", "7xy-1", "5xy2"}},
    {"SubscriptsOutsideLimitAndBeyondCount",
     "declare type v_t is varray(3) of number; type n_t is table of number; v v_t := v_t(1, 2); n n_t := n_t(1, 2);"
     " procedure try(what varchar2, k pls_integer, vary boolean) is x number; begin"
     " if vary then x := v(k); else x := n(k); end if; dbms_output.put_line(what || ' ok');"
     " exception when subscript_outside_limit then dbms_output.put_line(what || ' outside ' || sqlcode);"
     " when subscript_beyond_count then dbms_output.put_line(what || ' beyond ' || sqlcode); end;"
     " begin try('v0', 0, true); try('v-1', -1, true); try('v2', 2, true); try('v3', 3, true); try('v4', 4, true);"
     " try('n0', 0, false); try('n-5', -5, false); try('n3', 3, false);"
     " begin v(0) := 9; exception when subscript_outside_limit then dbms_output.put_line('v(0) :='); end;"
     " begin n(-1) := 9; exception when subscript_outside_limit then dbms_output.put_line('n(-1) :='); end; end;",
     {"v0 outside -6532", "v-1 outside -6532", "v2 ok", "v3 beyond -6533", "v4 outside -6532",
      "n0 outside -6532", "n-5 outside -6532", "n3 beyond -6533", "v(0) :=", "n(-1) :="}},
    {"SelectBulkCollectInto",
     "declare type n_t is table of number; type s_t is table of varchar2(10) index by pls_integer;"
     " type r_t is record (a number, b varchar2(5)); type rs_t is table of r_t; n n_t; s s_t; rs rs_t; begin"
     " select level, 'x' || level bulk collect into n, s from dual connect by level <= 3;"
     " dbms_output.put_line(n.count || n(3) || s(2) || sql%rowcount);"
     " select level, 'r' || level bulk collect into rs from dual connect by level <= 2;"
     " dbms_output.put_line(rs.count || rs(2).a || rs(2).b);"
     " select level bulk collect into n from dual where 1 = 0; dbms_output.put_line(n.count); end;",
     {"33x23", "22r2", "0"}},
    {"DynamicSqlBindsByPositionBlocksByName",
     "declare x number; s varchar2(10); c sys_refcursor; begin"
     " execute immediate 'select :a + :a * 10 from dual' into x using 1, 2; dbms_output.put_line(x);"
     " execute immediate 'select :x || :y || :x from dual' into s using 'a', 'b', 'c'; dbms_output.put_line(s);"
     " x := 1; execute immediate 'begin :a := :a + :b; end;' using in out x, 5; dbms_output.put_line(x);"
     " open c for 'select :a - :a from dual' using 10, 3; fetch c into x; close c; dbms_output.put_line(x); end;",
     {"21", "abc", "6", "7"}},
    {"UnreadLinesGoAtTheNextPutAfterARead",
     "declare l varchar2(100); st integer; begin dbms_output.put_line('a'); dbms_output.put_line('b');"
     " dbms_output.get_line(l, st); dbms_output.put_line('read ' || l); end;",
     {"read a"}},
    {"GetLinesThenNewLineDropsTheRest",
     "declare ls dbms_output.chararr; n integer := 1; begin dbms_output.put_line('a'); dbms_output.put_line('b');"
     " dbms_output.put_line('c'); dbms_output.get_lines(ls, n); dbms_output.new_line;"
     " dbms_output.put_line(n || ls(1)); end;",
     {"", "1a"}},
    {"LinesStayUntilARead",
     "begin dbms_output.put_line('a'); dbms_output.put('b'); dbms_output.put_line('c'); end;",
     {"a", "bc"}},
    // x := x || ... grows x where it lies: the same result as a new text
    {"AppendingToTheVariableItselfKeepsTheRules",
     "declare v varchar2(20); c clob; begin v := v || 'a' || 5 || null || 0.5; c := c || v; c := c || c;"
     " dbms_output.put_line(v); dbms_output.put_line(c); end;",
     {"a5.5", "a5.5a5.5"}},
    {"AppendingPastTheSizeKeepsTheValue",
     "declare v varchar2(3) := 'ab'; begin v := v || 'cd'; exception when value_error then "
     "dbms_output.put_line(v); end;",
     {"ab"}},
    {"AppendingAfterACallThatChangesTheVariable",
     "declare v varchar2(20) := 'a'; function f return varchar2 is begin v := 'zz'; return 'b'; end;"
     " begin v := v || f; dbms_output.put_line(v); end;",
     {"ab"}},
    {"AppendingToANumberOrAChar",
     "declare n number := 1; c char(4) := 'ab'; begin n := n || 2; dbms_output.put_line(n + 1);"
     " c := c || 'x'; exception when value_error then dbms_output.put_line('[' || c || ']'); end;",
     {"13", "[ab  ]"}},
    {"LobAppends",
     "declare c clob; begin dbms_lob.createtemporary(c, true); dbms_lob.writeappend(c, 3, 'abcdef');"
     " dbms_lob.append(c, c); dbms_lob.writeappend(c, 1, 'z');"
     " dbms_output.put_line(c || ' ' || dbms_lob.getlength(c) || ' ' || length(c)); end;",
     {"abcabcz 7 7"}},
};

// Names the tests Programs/PlsqlOutput.PrintsWhatOracleDoes/<name>.
INSTANTIATE_TEST_SUITE_P(Programs, PlsqlOutput, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// readOutput never enables the buffer itself, so it only reports what an earlier ENABLE let
// through.
TEST_F(PlsqlTest, NothingIsBufferedUntilEnable) {
  // Nothing has enabled the buffer yet in this test, so this line must be dropped.
  exec(*demo_, "begin dbms_output.put_line('lost'); end;");
  // With no buffered lines, the first GET_LINE must already return status 1.
  EXPECT_TRUE(readOutput().empty());
  // ENABLE and PUT_LINE run in one block, so 'kept' is buffered.
  exec(*demo_, "begin dbms_output.enable(2000); dbms_output.put_line('kept'); end;");
  // DISABLE must also drop the 'kept' line already buffered, leaving readOutput nothing to return.
  exec(*demo_, "begin dbms_output.disable; end;");
  EXPECT_TRUE(readOutput().empty());
}

// A 2000-byte limit is exceeded well within the loop, since 1000 lines of 10 characters come to
// 10000 bytes.
TEST_F(PlsqlTest, OverflowRaisesOru10027) {
  exec(*demo_, "begin dbms_output.enable(2000); end;");
  try {
    exec(*demo_, "begin for i in 1..1000 loop dbms_output.put_line('0123456789'); end loop; end;");
    // Reached only if the loop finished without raising.
    FAIL() << "expected an overflow";
  } catch (const OraError& e) {
    // The overflow comes back as code 20000, with the ORU-10027 text at the start of the message.
    EXPECT_EQ(e.code(), 20000);
    // rfind at position 0 returns 0 only when the message starts with the given text.
    EXPECT_EQ(e.message().rfind("ORU-10027: buffer overflow, limit of 2000 bytes", 0), 0u) << e.what();
  }
}

}  // namespace
}  // namespace qm::engine::testing
