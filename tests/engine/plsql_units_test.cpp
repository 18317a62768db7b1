// Stored units: compile, dictionary rows, errors, invalidation, calls.
#include "plsql_fixture.h"

namespace qm::engine::testing {
namespace {

// Fixture for every test below: the demo session starts with an emp table holding one committed
// row, empno 7839 'KING' with sal 5000, which the later expectations on sal, empno and row counts
// are worked from.
class PlsqlUnits : public PlsqlTest {
protected:
  void SetUp() override {
    PlsqlTest::SetUp();
    exec(*demo_, "create table emp (empno number(4) primary key, ename varchar2(10), sal number(7,2))");
    exec(*demo_, "insert into emp values (7839, 'KING', 5000)");
    // The commit makes the row visible to other sessions and keeps it through the rollback that
    // later tests do; the test at 202 expects 7839 to be the only row left after its rollback.
    demo_->commit();
  }
  // The error code of a CREATE / ALTER (0 when it succeeded cleanly).
  int compile(const std::string& text) { return errorOf(*demo_, text); }
};

// The text of a block with one OUT bind :r, run on `s`; its error text when it fails.
std::string runTag(Session& s, const std::string& block) {
  // The block is prepared again on every call, so a failure to compile it surfaces here as an
  // OraError just as a run-time failure would.
  try {
    auto st = s.prepare(block);
    // The name is given without the colon and the initial value is an empty text; only the value
    // after execute is read.
    st->bind("r", Value::text(""), ParamDirection::Out);
    st->execute();
    return st->outValue("r").toString();
  } catch (const OraError& e) {
    // The message text is returned instead of rethrown so a test can look for a code such as
    // ORA-06550 inside it.
    return e.what();
  }
}

// The same block text is run again and again, and each result must follow the latest CREATE,
// REPLACE or DROP of tag, whichever session made it, not the unit seen on an earlier run.
TEST_F(PlsqlUnits, ARepeatedBlockRunsWhatTheCatalogHoldsNow) {
  const std::string block = "begin tag(:r); end;";
  ASSERT_EQ(compile("create procedure tag(r out varchar2) is begin r := 'one'; end;"), 0);
  EXPECT_EQ(runTag(*demo_, block), "one");
  // A second run with nothing changed must still give the same answer.
  EXPECT_EQ(runTag(*demo_, block), "one");
  ASSERT_EQ(compile("create or replace procedure tag(r out varchar2) is begin r := 'two'; end;"), 0);
  EXPECT_EQ(runTag(*demo_, block), "two");
  // another session's change counts as much as our own
  auto other = server_->logon("demo", "demo");
  exec(*other, "create or replace procedure tag(r out varchar2) is begin r := 'three'; end;");
  EXPECT_EQ(runTag(*demo_, block), "three");
  exec(*demo_, "drop procedure tag");
  // With tag dropped the block no longer compiles, so the returned text is the ORA-06550 error
  // rather than the last value.
  EXPECT_NE(runTag(*demo_, block).find("ORA-06550"), std::string::npos);
  // a table's new shape reaches a block that read it before
  const std::string row = "declare e emp%rowtype; begin select * into e from emp; :r := e.ename; end;";
  EXPECT_EQ(runTag(*demo_, row), "KING");
  exec(*demo_, "alter table emp drop column ename");
  EXPECT_NE(runTag(*demo_, row).find("ORA-06550"), std::string::npos);
}

// An unqualified name resolves against the session's current schema when the block runs, not
// against where the text was first seen.
TEST_F(PlsqlUnits, TheSameBlockTextResolvesInEachSchemaItRunsIn) {
  const std::string block = "begin tag(:r); end;";
  ASSERT_EQ(compile("create procedure tag(r out varchar2) is begin r := 'demo'; end;"), 0);
  auto sys = server_->logon("SYSTEM", "manager");
  exec(*sys, "create user scott identified by tiger");
  auto scott = server_->logon("SCOTT", "tiger");
  exec(*scott, "create procedure tag(r out varchar2) is begin r := 'scott'; end;");
  // The grant gives demo the right to run scott's tag, yet demo's unqualified call must still find
  // its own tag first.
  exec(*scott, "grant execute on tag to demo");
  EXPECT_EQ(runTag(*demo_, block), "demo");
  EXPECT_EQ(runTag(*scott, block), "scott");
  // Changing current_schema alone, without a new logon, moves resolution to scott's unit.
  exec(*demo_, "alter session set current_schema = scott");
  EXPECT_EQ(runTag(*demo_, block), "scott");
  exec(*demo_, "alter session set current_schema = demo");
  EXPECT_EQ(runTag(*demo_, block), "demo");
}

// The stored source starts at the keyword after CREATE OR REPLACE, has CRLF turned into LF, and
// drops the trailing '/' line, so the last line has no newline.
TEST_F(PlsqlUnits, ProcedureSourceIsStoredFromTheUnitKeyword) {
  EXPECT_EQ(
      compile("create or replace procedure raise_sal(p_empno in number, p_pct in number default 10) is\r\n"
              "begin\r\n  update emp set sal = sal * (1 + p_pct / 100) where empno = p_empno;\r\nend;\r\n/"),
      0);
  EXPECT_EQ(query(*demo_, "select line, text from user_source where name = 'RAISE_SAL' order by line"),
            Rows({{"1", "procedure raise_sal(p_empno in number, p_pct in number default 10) is\n"},
                  {"2", "begin\n"},
                  {"3", "  update emp set sal = sal * (1 + p_pct / 100) where empno = p_empno;\n"},
                  {"4", "end;"}}));
  EXPECT_EQ(query(*demo_, "select status from user_objects where object_name = 'RAISE_SAL'"),
            Rows({{"VALID"}}));
  // The default p_pct of 10 applies: 5000 * 1.10 = 5500.
  exec(*demo_, "begin raise_sal(7839); end;");
  // Named arguments in reverse order: p_pct 100 doubles 5500 to the 11000 checked next.
  exec(*demo_, "begin raise_sal(p_pct => 100, p_empno => 7839); end;");
  EXPECT_EQ(query(*demo_, "select sal from emp"), Rows({{"11000"}}));
}

TEST_F(PlsqlUnits, CompileErrorsGoToUserErrorsWithPositions) {
  // 24344 is what compile returns when the unit is stored but has errors, as the INVALID status
  // and user_errors rows below show.
  EXPECT_EQ(
      compile(
          "create or replace procedure bad is\n  y varchar2(10);\nbegin\n  x := 1;\n  select ename into y from no_table;\nend;"),
      24344);
  EXPECT_EQ(query(*demo_, "select status from user_objects where object_name = 'BAD'"), Rows({{"INVALID"}}));
  // The query uses binds, mixed case and quoted aliases; each error gives its own row plus a
  // 'Statement ignored' row for the statement it sits in, and positions count from 1 within the
  // line, so in '  select ename into y from no_table;' the table name starts at column 28.
  EXPECT_EQ(
      query(*demo_,
            "Select Text \"Description\", Line \"Line\", Position \"Column\" \nfrom User_errors Where \n"
            "Name = :ObjectName and\nType = :ObjectType",
            {{"ObjectName", "BAD"}, {"ObjectType", "PROCEDURE"}}),
      Rows({{"PL/SQL: Statement ignored", "4", "3"},
            {"PLS-00201: identifier 'X' must be declared", "4", "3"},
            {"PL/SQL: SQL Statement ignored", "5", "3"},
            {"PL/SQL: ORA-00942: table or view does not exist", "5", "28"}}));
  // a caller of an invalid unit does not compile
  EXPECT_EQ(errorText("begin\n  bad;\nend;"),
            "ORA-06550: line 2, column 3:\nPLS-00905: object DEMO.BAD is invalid\n"
            "ORA-06550: line 2, column 3:\nPL/SQL: Statement ignored");
  // a clean compile clears them
  EXPECT_EQ(compile("create or replace procedure bad is\nbegin\n  null;\nend;"), 0);
  // The clean compile must delete the earlier rows, not only add none.
  EXPECT_EQ(query(*demo_, "select count(*) from user_errors where name = 'BAD'"), Rows({{"0"}}));
}

TEST_F(PlsqlUnits, SyntaxErrorPositionIsRelativeToTheUnit) {
  EXPECT_EQ(compile("\n\ncreate or replace package p as\n  procedure a\nend p;"), 24344);
  // Only the first 44 characters are compared, so the rest of the parser's message is free.
  EXPECT_EQ(
      query(
          *demo_,
          "select line, position, substr(text, 1, 44) from user_errors where name = 'P' and type = 'PACKAGE'"),
      Rows({{"3", "1", "PLS-00103: Encountered the symbol \"END\" when"}}));
  // The stored source also begins at the unit keyword, so the blank lines before CREATE are not
  // stored.
  EXPECT_EQ(query(*demo_, "select line, text from user_source where name = 'P' and line = 1"),
            Rows({{"1", "package p as\n"}}));
}

// Package state is set once per session: the spec gives n 0, the body's initialisation block then
// sets it to 100, and each call of next adds one.
TEST_F(PlsqlUnits, PackageStateInitialisationAndOverloads) {
  EXPECT_EQ(compile("create or replace package counter as\n  n number := 0;\n"
                    "  function next return number;\n  function twice(x number) return number;\n"
                    "  function twice(x varchar2) return varchar2;\nend counter;"),
            0);
  EXPECT_EQ(compile("create or replace package body counter as\n"
                    "  function next return number is begin n := n + 1; return n; end;\n"
                    "  function twice(x number) return number is begin return x * 2; end;\n"
                    "  function twice(x varchar2) return varchar2 is begin return x || x; end;\n"
                    "begin\n  n := 100;\nend counter;"),
            0);
  // The first use runs the initialisation, so next gives 101; the overload is picked by argument
  // type, giving 8 for twice(4) and 'abab' for twice('ab').
  auto out = runWithOutput(
      "begin dbms_output.put_line(counter.next); dbms_output.put_line(counter.twice(4) || counter.twice('ab')); end;");
  EXPECT_EQ(out, std::vector<std::string>({"101", "8abab"}));
  // state survives between calls of the session
  EXPECT_EQ(runWithOutput("begin dbms_output.put_line(counter.next); end;"),
            std::vector<std::string>({"102"}));
  // A function's return value is the row at position 0 with no name and in_out OUT; overload
  // numbers appear only for names declared more than once, so NEXT has an empty one.
  EXPECT_EQ(
      query(*demo_,
            "select object_name, overload, position, argument_name, data_type, in_out from all_arguments "
            "where package_name = 'COUNTER' and owner = 'DEMO' order by object_name, overload, position"),
      Rows({{"NEXT", "", "0", "", "NUMBER", "OUT"},
            {"TWICE", "1", "0", "", "NUMBER", "OUT"},
            {"TWICE", "1", "1", "X", "NUMBER", "IN"},
            {"TWICE", "2", "0", "", "VARCHAR2", "OUT"},
            {"TWICE", "2", "1", "X", "VARCHAR2", "IN"}}));
}

// A subprogram with no parameters still gets one row: a procedure gets a position 1 row with no
// name or type, while a function has only its return row at position 0.
TEST_F(PlsqlUnits, ProceduresWithoutArgumentsHaveOneArgumentRow) {
  EXPECT_EQ(
      compile("create package noargs as procedure a; procedure b(x number); function c return number; end;"),
      0);
  EXPECT_EQ(compile("create procedure standalone is begin null; end;"), 0);
  EXPECT_EQ(
      query(*demo_,
            "select object_name, position, data_level, argument_name, data_type, in_out from all_arguments "
            "where package_name = 'NOARGS' and owner = 'DEMO' order by object_name, position"),
      Rows({{"A", "1", "0", "", "", "IN"},
            {"B", "1", "0", "X", "NUMBER", "IN"},
            {"C", "0", "0", "", "NUMBER", "OUT"}}));
  // A standalone procedure without arguments likewise has exactly one row.
  EXPECT_EQ(query(*demo_, "select count(*) from user_arguments where object_name = 'STANDALONE'"),
            Rows({{"1"}}));
}

TEST_F(PlsqlUnits, MissingBodyRoutineIsPls00323) {
  EXPECT_EQ(compile("create package pk as procedure a; procedure b; end;"), 0);
  // Body b is missing, so the body is stored with errors, while the spec compiled earlier stays as
  // it was.
  EXPECT_EQ(compile("create package body pk as procedure a is begin null; end; end;"), 24344);
  auto rows = query(*demo_, "select text from user_errors where name = 'PK' and type = 'PACKAGE BODY'");
  ASSERT_EQ(rows.size(), 1u);
  // rfind with start 0 tests the prefix only, since the message goes on after 'specification'.
  EXPECT_EQ(rows[0][0].rfind("PLS-00323: subprogram or cursor 'B' is declared in a package specification", 0),
            0u);
}

TEST_F(PlsqlUnits, WrongArgumentCountIsPls00306) {
  EXPECT_EQ(compile("create procedure two(a number, b number) is begin null; end;"), 0);
  // The call of two with one argument for two parameters makes caller compile with errors;
  // sequence gives the order of its two rows.
  EXPECT_EQ(compile("create procedure caller is begin two(1); end;"), 24344);
  EXPECT_EQ(query(*demo_, "select text from user_errors where name = 'CALLER' order by sequence"),
            Rows({{"PL/SQL: Statement ignored"},
                  {"PLS-00306: wrong number or types of arguments in call to 'TWO'"}}));
}

TEST_F(PlsqlUnits, ChangeInvalidatesDependentsAndRecompileRevalidates) {
  EXPECT_EQ(compile("create function f return number is begin return 1; end;"), 0);
  EXPECT_EQ(compile("create procedure uses_f is n number; begin n := f; end;"), 0);
  EXPECT_EQ(compile("create view v_emp as select ename from emp"), 0);
  EXPECT_EQ(compile("create procedure uses_emp is n number; begin select count(*) into n from emp; end;"), 0);
  // The owner filter keeps only references to demo's own objects, and of those uses_f has just f.
  EXPECT_EQ(query(*demo_,
                  "select referenced_name, referenced_type from user_dependencies where name = 'USES_F' "
                  "and referenced_owner = 'DEMO'"),
            Rows({{"F", "FUNCTION"}}));
  // Replacing f invalidates uses_f, which depends on it, even though its signature did not change.
  EXPECT_EQ(compile("create or replace function f return number is begin return 2; end;"), 0);
  EXPECT_EQ(query(*demo_, "select status from user_objects where object_name = 'USES_F'"),
            Rows({{"INVALID"}}));
  // Mixed case, an owner-qualified name and a trailing space must all be accepted.
  EXPECT_EQ(compile("Alter PROCEDURE DEMO.USES_F Compile "), 0);
  EXPECT_EQ(query(*demo_, "select status from user_objects where object_name = 'USES_F'"), Rows({{"VALID"}}));
  // an invalid unit is compiled again when it is used
  exec(*demo_, "alter table emp add (bonus number)");
  exec(*demo_, "create or replace function f return number is begin return 3; end;");
  // uses_f is invalid again after f is replaced; calling it compiles it again on the spot, so the
  // call succeeds and the status is VALID afterwards.
  exec(*demo_, "begin uses_f; end;");
  EXPECT_EQ(query(*demo_, "select status from user_objects where object_name = 'USES_F'"), Rows({{"VALID"}}));
}

// The recompile that a call triggers must not commit or end the transaction the session has open.
TEST_F(PlsqlUnits, RecompileOnFirstUseKeepsTheCallersTransactionOpen) {
  exec(*demo_, "create function f return number is begin return 1; end;");
  exec(*demo_,
       "create procedure add_emp is k number; begin k := f; insert into emp values (k, 'ONE', 10); end;");
  exec(*demo_, "create or replace function f return number is begin return 2; end;");
  ASSERT_EQ(query(*demo_, "select status from user_objects where object_name = 'ADD_EMP'"),
            Rows({{"INVALID"}}));
  // This row is uncommitted when the call below recompiles add_emp.
  exec(*demo_, "insert into emp values (1, 'PENDING', 1)");
  // f now returns 2, so add_emp inserts empno 2 into the same transaction.
  exec(*demo_, "begin add_emp; end;");
  EXPECT_EQ(query(*demo_, "select status from user_objects where object_name = 'ADD_EMP'"),
            Rows({{"VALID"}}));
  // Rows 1 and 2 both go; had the recompile committed, row 1 would have survived and the next
  // query would show it.
  demo_->rollback();
  EXPECT_EQ(query(*demo_, "select empno from emp order by empno"), Rows({{"7839"}}));
  // the unit still runs after the rollback, and its next use outside a transaction keeps it valid
  exec(*demo_, "begin add_emp; end;");
  demo_->commit();
  EXPECT_EQ(query(*demo_, "select empno from emp order by empno"), Rows({{"2"}, {"7839"}}));
  EXPECT_EQ(query(*demo_, "select status from user_objects where object_name = 'ADD_EMP'"),
            Rows({{"VALID"}}));
}

TEST_F(PlsqlUnits, AlterCompileSpellingsAndDrop) {
  EXPECT_EQ(compile("create package pk as procedure a; end;"), 0);
  EXPECT_EQ(compile("create package body pk as procedure a is begin null; end; end;"), 0);
  // COMPILE takes optional DEBUG and BODY in any case and spacing, with or without the owner.
  EXPECT_EQ(compile("ALTER PACKAGE pk COMPILE DEBUG BODY"), 0);
  EXPECT_EQ(compile("Alter PACKAGE  DEMO.PK Compile BODY"), 0);
  EXPECT_EQ(compile("Alter PACKAGE DEMO.PK Compile  Debug BODY"), 0);
  EXPECT_EQ(compile("Alter PACKAGE DEMO.PK Compile "), 0);
  // 4043 is the code for a unit that does not exist, for ALTER here and for DROP below.
  EXPECT_EQ(compile("alter procedure nothing compile"), 4043);
  EXPECT_EQ(compile("Drop Package pk"), 0);
  // Dropping the package removes the spec and the body, so no object named PK remains.
  EXPECT_EQ(query(*demo_, "select count(*) from user_objects where object_name = 'PK'"), Rows({{"0"}}));
  EXPECT_EQ(compile("drop function nothing"), 4043);
}

TEST_F(PlsqlUnits, ErrorStackNamesStoredUnits) {
  EXPECT_EQ(
      compile(
          "create or replace procedure inner_p is\nbegin\n  raise_application_error(-20010, 'inner');\nend;"),
      0);
  EXPECT_EQ(compile("create or replace package pk as procedure outer_p; end;"), 0);
  EXPECT_EQ(
      compile(
          "create or replace package body pk as\n  procedure outer_p is\n  begin\n    inner_p;\n  end;\nend;"),
      0);
  EXPECT_EQ(errorText("begin\n  pk.outer_p;\nend;"),
            "ORA-20010: inner\nORA-06512: at \"DEMO.INNER_P\", line 3\nORA-06512: at \"DEMO.PK\", line 4\n"
            "ORA-06512: at line 2");
}

TEST_F(PlsqlUnits, ObjectTypeWithBody) {
  EXPECT_EQ(compile("create or replace type point as object (x number, y number,\n"
                    "  member function dist return number,\n  member procedure move(dx number))"),
            0);
  EXPECT_EQ(compile("create or replace type body point as\n"
                    "  member function dist return number is begin return sqrt(x * x + y * y); end;\n"
                    "  member procedure move(dx number) is begin x := x + dx; end;\nend;"),
            0);
  // point(3, 4) gives dist sqrt(9 + 16) = 5; move(3) changes p itself, so x goes from 3 to 6.
  auto out = runWithOutput(
      "declare p point := point(3, 4); begin dbms_output.put_line(p.dist); p.move(3);"
      " dbms_output.put_line(p.x); end;");
  EXPECT_EQ(out, std::vector<std::string>({"5", "6"}));
  EXPECT_EQ(query(*demo_, "select typecode from user_types where type_name = 'POINT'"), Rows({{"OBJECT"}}));
  EXPECT_EQ(query(*demo_, "select attr_name from user_type_attrs where type_name = 'POINT' order by attr_no"),
            Rows({{"X"}, {"Y"}}));
}

TEST_F(PlsqlUnits, FunctionsInSqlStatements) {
  EXPECT_EQ(compile("create function net(p_sal number, p_tax number := 20) return number is\n"
                    "begin\n  return p_sal * (100 - p_tax) / 100;\nend;"),
            0);
  EXPECT_EQ(compile("create package fmt as function money(n number) return varchar2; end;"), 0);
  EXPECT_EQ(compile("create package body fmt as function money(n number) return varchar2 is "
                    "begin return '$' || n; end; end;"),
            0);
  // net uses its default tax of 20, so 5000 * 80 / 100 = 4000; net(sal, 50) = 2500 is formatted as
  // '$2500'; the schema-qualified call with 0 tax gives 100.
  EXPECT_EQ(query(*demo_, "select net(sal), fmt.money(net(sal, 50)), demo.net(100, 0) from emp"),
            Rows({{"4000", "$2500", "100"}}));
  // The function also works in WHERE: 4000 > 3000 keeps the single row.
  EXPECT_EQ(query(*demo_, "select count(*) from emp where net(sal) > 3000"), Rows({{"1"}}));
  // An unknown function in plain SQL fails with 904, not with a PL/SQL compile error.
  EXPECT_EQ(errorOf(*demo_, "select no_such_fn(1) from dual"), 904);
}

}  // namespace
}  // namespace qm::engine::testing

namespace qm::engine::testing {
namespace {

// A package's own types are named PACKAGE.TYPE in the argument list; a
// schema type keeps its own name. A caller declares a variable of the
// package's type, fills it element by element and reads it back.
TEST_F(PlsqlUnits, PackageTypesInArgumentsAndACallThroughALocalTable) {
  EXPECT_EQ(compile("create or replace type name_list as table of varchar2(30)"), 0);
  EXPECT_EQ(compile("create or replace package tabs as\n"
                    "  type num_tab is table of number index by binary_integer;\n"
                    "  procedure twice(p_in in num_tab, p_out out num_tab, p_names in name_list);\n"
                    "end tabs;"),
            0);
  EXPECT_EQ(compile("create or replace package body tabs as\n"
                    "  procedure twice(p_in in num_tab, p_out out num_tab, p_names in name_list) is\n"
                    "  begin\n"
                    "    for i in 1 .. p_in.count loop p_out(i) := p_in(i) * 2; end loop;\n"
                    "  end;\n"
                    "end tabs;"),
            0);
  // Each argument has a level 0 row and a level 1 row for its element type, whose owner and type
  // names are empty; the index-by table is 'PL/SQL TABLE', the schema nested table plain 'TABLE'.
  EXPECT_EQ(query(*demo_,
                  "select argument_name, data_level, data_type, type_owner, type_name, type_subname "
                  "from all_arguments where package_name = 'TABS' and owner = 'DEMO' order by sequence"),
            Rows({{"P_IN", "0", "PL/SQL TABLE", "DEMO", "TABS", "NUM_TAB"},
                  {"", "1", "NUMBER", "", "", ""},
                  {"P_OUT", "0", "PL/SQL TABLE", "DEMO", "TABS", "NUM_TAB"},
                  {"", "1", "NUMBER", "", "", ""},
                  {"P_NAMES", "0", "TABLE", "DEMO", "NAME_LIST", ""},
                  {"", "1", "VARCHAR2", "", "", ""}}));

  // INTEGER and SMALLINT are NUMBERs of their own PL/SQL type.
  EXPECT_EQ(
      compile("create or replace procedure ints(a integer, b smallint, c pls_integer) is begin null; end;"),
      0);
  // PLS_INTEGER has no NUMBER form: its data_type keeps the 'PL/SQL' prefix.
  EXPECT_EQ(query(*demo_,
                  "select argument_name, data_type, pls_type from user_arguments where object_name = 'INTS' "
                  "order by sequence"),
            Rows({{"A", "NUMBER", "INTEGER"},
                  {"B", "NUMBER", "SMALLINT"},
                  {"C", "PL/SQL PLS_INTEGER", "PLS_INTEGER"}}));

  // The variables are declared with the full owner.package.type name, and only elements 1 and 2
  // are read back, each behind an EXISTS test so that a missing element gives null rather than an
  // error.
  auto st = demo_->prepare(
      "declare\n  P_IN_ DEMO.TABS.NUM_TAB;\n  P_OUT_ DEMO.TABS.NUM_TAB;\nbegin\n"
      "  P_IN_(1) := :P_IN_1;\n  P_IN_(2) := :P_IN_2;\n  P_IN_(3) := :P_IN_3;\n"
      "  DEMO.TABS.TWICE(P_IN_, P_OUT_, :P_NAMES);\n"
      "  if P_OUT_.EXISTS(1) then :P_OUT_1 := P_OUT_(1); else :P_OUT_1 := null; end if;\n"
      "  if P_OUT_.EXISTS(2) then :P_OUT_2 := P_OUT_(2); else :P_OUT_2 := null; end if;\n"
      "end;");
  // Text binds go into number elements and are converted: 1 * 2 = 2 and 20 * 2 = 40.
  st->bind("P_IN_1", Value::text("1"), ParamDirection::In);
  st->bind("P_IN_2", Value::text("20"), ParamDirection::In);
  // A null third element still counts, so p_in.count is 3 and the loop writes null * 2, a null, at
  // index 3, which is never read.
  st->bind("P_IN_3", Value::null(), ParamDirection::In);
  // p_names may be null because twice never reads it.
  st->bind("P_NAMES", Value::null(), ParamDirection::In);
  st->bind("P_OUT_1", Value::null(), ParamDirection::Out);
  st->bind("P_OUT_2", Value::null(), ParamDirection::Out);
  st->execute();
  EXPECT_EQ(st->outValue("P_OUT_1").toString(), "2");
  EXPECT_EQ(st->outValue("P_OUT_2").toString(), "40");
}

}  // namespace
}  // namespace qm::engine::testing
