// SQL inside PL/SQL, the program's own blocks with their binds, and errors.
#include <algorithm>

#include "plsql_fixture.h"
#include "support/BreakUntilDone.h"

namespace qm::engine::testing {
namespace {

// Runs PL/SQL blocks and the SQL inside them against a small schema of two departments and three
// employees, then checks what comes back. Results are read in several ways: dbms_output lines
// gathered by runWithOutput, out binds read through prepare, bind, execute and outValue, the rows
// of a ref cursor, the text from errorText, and the changes left in the tables. SetUp builds and
// commits the data before each test, so every test starts from KING 5000 and CLARK 2450 in
// department 10 and SMITH 800 in department 20. Some tests query the dictionary views and
// v$session that a client reads for code insight and session names.
class PlsqlSql : public PlsqlTest {
protected:
  // Committing at the end means a rollback or a failed statement later in a test can undo only
  // that test's own work, never these rows.
  void SetUp() override {
    PlsqlTest::SetUp();
    exec(*demo_, "create table dept (deptno number(2) primary key, dname varchar2(14))");
    exec(*demo_,
         "create table emp (empno number(4) primary key, ename varchar2(10), sal number(7,2), "
         "deptno number(2) references dept)");
    exec(*demo_, "insert into dept values (10, 'ACCOUNTING')");
    exec(*demo_, "insert into dept values (20, 'RESEARCH')");
    exec(*demo_, "insert into emp values (7839, 'KING', 5000, 10)");
    exec(*demo_, "insert into emp values (7782, 'CLARK', 2450, 10)");
    exec(*demo_, "insert into emp values (7369, 'SMITH', 800, 20)");
    demo_->commit();
  }
};

TEST_F(PlsqlSql, ModuleNameBlockSetsSessionModule) {
  // The action argument is an empty string, and v$session, filtered to this session's own sid,
  // reports it back as an empty column next to the module.
  exec(*demo_, "begin\ndbms_application_info.set_module('Corvane Quillmoor','');\nend;");
  auto rows =
      query(*demo_, "select module, action from v$session where sid = " + std::to_string(demo_->sid()));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], std::vector<std::string>({"Corvane Quillmoor", ""}));
}

TEST_F(PlsqlSql, GetLineReturnsStatusOneWhenEmpty) {
  // With nothing put into the output buffer, get_line reports status 1 and leaves the line null.
  // bindNames gives the placeholder names upper-cased in the order they appear, while bind still
  // accepts them in mixed case.
  auto st = demo_->prepare("begin sys.dbms_output.get_line(:Line, :Status); end; ");
  EXPECT_EQ(st->bindNames(), std::vector<std::string>({"LINE", "STATUS"}));
  st->bind("Line", Value::text(""), ParamDirection::InOut);
  st->bind("Status", Value::integer(0), ParamDirection::InOut);
  st->execute();
  EXPECT_EQ(st->outValue("Status"), Value::integer(1));
  EXPECT_TRUE(st->outValue("Line").isNull());
}

// A quoted placeholder keeps its case: "old empno" is bound by that name.
TEST_F(PlsqlSql, QuotedPlaceholdersAreBoundByTheirOwnName) {
  // The unquoted :Dept is matched by the lower-case name dept, but the quoted placeholder is found
  // only under its exact spelling, which is why binding OLD EMPNO below throws OraError.
  EXPECT_EQ(query(*demo_, "select ename from emp where empno = :\"old empno\" and deptno = :Dept",
                  {{"old empno", "7839"}, {"dept", "10"}}),
            Rows({{"KING"}}));
  auto st = demo_->prepare("select ename from emp where empno = :\"old empno\"");
  EXPECT_EQ(st->bindNames(), std::vector<std::string>({"old empno"}));
  EXPECT_THROW(st->bind("OLD EMPNO", Value::integer(1)), OraError);
}

TEST_F(PlsqlSql, CheckDebugBlockCatchesNoDataFound) {
  // The SELECT INTO finds no row for a package that does not exist and raises no_data_found, which
  // the WHEN OTHERS handler turns into :Result = 0.
  const char* text =
      "begin\n  SELECT 1\n  INTO :Result\n  FROM All_Objects\n  WHERE \n    Owner='SYS' and\n"
      "    Object_Name='NO_SUCH_PACKAGE' and\n    Object_Type='PACKAGE';\nexception\n  when Others then\n"
      "    :Result:= 0;\nend;\n";
  auto st = demo_->prepare(text);
  st->bind("Result", Value::integer(7), ParamDirection::Out);
  st->execute();
  // The bind was made as Result but is read back as RESULT, so outValue matches names without
  // regard to case; the handler has overwritten the 7 bound beforehand.
  EXPECT_EQ(st->outValue("RESULT"), Value::integer(0));
  std::string found = text;
  // 15 is the length of NO_SUCH_PACKAGE; swapping in DBMS_OUTPUT lets the query find the package,
  // so SELECT 1 INTO succeeds and the handler is never entered.
  found.replace(found.find("NO_SUCH_PACKAGE"), 15, "DBMS_OUTPUT");
  auto st2 = demo_->prepare(found);
  // Binding an empty Value shows that the 1 read back comes from the block, not from the bound
  // input.
  st2->bind("Result", Value(), ParamDirection::Out);
  st2->execute();
  EXPECT_EQ(st2->outValue("RESULT"), Value::integer(1));
}

TEST_F(PlsqlSql, ResultCursorBindReturnsRows) {
  auto st =
      demo_->prepare("begin open :RESULT for select ename from emp where deptno = :d order by ename; end;");
  // bindCursor registers :RESULT as a ref cursor out bind; outCursor then hands back the cursor
  // the block opened.
  st->bindCursor("RESULT");
  // The department is bound as the text 10 and compared with the numeric deptno column.
  st->bind("D", Value::text("10"));
  st->execute();
  auto cur = st->outCursor("RESULT");
  ASSERT_TRUE(cur);
  std::vector<std::string> names;
  std::vector<Value> row;
  while (cur->fetch(row)) names.push_back(row[0].toString());
  // Only the two department 10 employees come back, in ename order.
  EXPECT_EQ(names, std::vector<std::string>({"CLARK", "KING"}));
}

TEST_F(PlsqlSql, SelectIntoAndCursorLoops) {
  // Traced against the fixture: empno 7839 gives KING, and 7369 gives SMITH 800 20. Cursor c(10)
  // orders by sal, so CLARK 2450 is row 1 and KING 5000 is row 2. The sum loop gives 5000 + 2450 +
  // 800 = 8250. Reopening c for department 20 fetches SMITH and 800 into v and total; the second
  // fetch finds no row, so %notfound prints done.
  auto out = runWithOutput(
      "declare\n"
      "  v emp.ename%type;\n"
      "  r emp%rowtype;\n"
      "  cursor c(d number) is select ename, sal from emp where deptno = d order by sal;\n"
      "  total number := 0;\n"
      "begin\n"
      "  select ename into v from emp where empno = 7839;\n"
      "  dbms_output.put_line(v);\n"
      "  select * into r from emp where empno = 7369;\n"
      "  dbms_output.put_line(r.ename || ' ' || r.sal || ' ' || r.deptno);\n"
      "  for e in c(10) loop dbms_output.put_line(c%rowcount || ' ' || e.ename); end loop;\n"
      "  for e in (select sal from emp) loop total := total + e.sal; end loop;\n"
      "  dbms_output.put_line(total);\n"
      "  open c(20); fetch c into v, total; if c%found then dbms_output.put_line(v || total); end if;\n"
      "  fetch c into v, total; if c%notfound then dbms_output.put_line('done'); end if; close c;\n"
      "end;");
  EXPECT_EQ(out, std::vector<std::string>(
                     {"KING", "SMITH 800 20", "1 CLARK", "2 KING", "8250", "SMITH800", "done"}));
}

TEST_F(PlsqlSql, ConcatenatingABooleanIsAnError) {
  // Concatenating a boolean must fail; only a non-empty error text is checked, not its wording.
  EXPECT_NE(errorText("declare b boolean := true; begin dbms_output.put_line('x' || b); end;"), "");
}

TEST_F(PlsqlSql, DmlWithRowCountAndVariables) {
  // The 10 percent raise hits the two department 10 rows, so sql%rowcount is 2. Deleting the
  // absent empno 1 sets sql%notfound, and the insert then counts 1.
  auto out = runWithOutput(
      "declare d number := 10; pct number := 10; begin\n"
      "  update emp set sal = sal * (1 + pct / 100) where deptno = d;\n"
      "  dbms_output.put_line(sql%rowcount);\n"
      "  delete emp where empno = 1;\n"
      "  if sql%notfound then dbms_output.put_line('none'); end if;\n"
      "  insert into emp (empno, ename, deptno) values (1, 'NEW', d);\n"
      "  dbms_output.put_line(sql%rowcount);\n"
      "end;");
  EXPECT_EQ(out, std::vector<std::string>({"2", "none", "1"}));
  // forall runs the update once for each index, 1 and 2, setting sal to 1 for SMITH and CLARK. The
  // row inserted above has a null sal, so the count is exactly 2.
  exec(*demo_,
       "declare type ids_t is table of number index by pls_integer; ids ids_t; begin\n"
       "  ids(1) := 7369; ids(2) := 7782;\n"
       "  forall i in 1..ids.count update emp set sal = 1 where empno = ids(i);\nend;");
  EXPECT_EQ(query(*demo_, "select count(*) from emp where sal = 1"), Rows({{"2"}}));
  EXPECT_EQ(
      runWithOutput("declare n varchar2(10); begin update emp set ename = lower(ename) where empno = 7839 "
                    "returning ename into n; dbms_output.put_line(n); end;"),
      std::vector<std::string>({"king"}));
  // 5000 * (1 + 10 / 100) = 5500 from the first block; the forall left KING alone, and the
  // RETURNING update changed only ename.
  EXPECT_EQ(query(*demo_, "select sal from emp where empno = 7839"), Rows({{"5500"}}));
}

TEST_F(PlsqlSql, SelectIntoErrors) {
  EXPECT_EQ(errorText("declare v number; begin select sal into v from emp where empno = 0; end;"),
            "ORA-01403: no data found\nORA-06512: at line 1");
  EXPECT_EQ(errorText("declare v number;\nbegin\n  select sal into v from emp;\nend;"),
            "ORA-01422: exact fetch returns more than requested number of rows\nORA-06512: at line 3");
}

TEST_F(PlsqlSql, FailedCallUndoesOnlyItsOwnChanges) {
  exec(*demo_, "insert into dept values (30, 'SALES')");  // earlier work of the transaction
  // The block's insert of 40 is undone when raise_application_error escapes, but the 30 inserted
  // before the call survives, so 30 is the only deptno left at or above 30.
  EXPECT_NE(
      errorText("begin insert into dept values (40, 'OPS'); raise_application_error(-20001, 'no'); end;"),
      "");
  EXPECT_EQ(query(*demo_, "select deptno from dept where deptno >= 30 order by 1"), Rows({{"30"}}));
  // a handled error keeps the block's work
  exec(
      *demo_,
      "begin insert into dept values (50, 'X'); begin raise no_data_found; exception when others then null; end; end;");
  EXPECT_EQ(query(*demo_, "select count(*) from dept where deptno = 50"), Rows({{"1"}}));
}

TEST_F(PlsqlSql, ExecuteImmediateWithUsingAndInto) {
  // Each form of dynamic SQL in turn: DDL with no binds, a positional :1 filled by USING, INTO
  // together with USING, and an anonymous block whose OUT bind nm receives upper('abc'). So n is
  // 42 and nm is ABC, printed as 42ABC.
  auto out = runWithOutput(
      "declare n number; nm varchar2(20); begin\n"
      "  execute immediate 'create table tmp_x (a number)';\n"
      "  execute immediate 'insert into tmp_x values (:1)' using 42;\n"
      "  execute immediate 'select a from tmp_x where a = :v' into n using 42;\n"
      "  execute immediate 'begin :o := upper(:i); end;' using out nm, in 'abc';\n"
      "  dbms_output.put_line(n || nm);\n"
      "end;");
  EXPECT_EQ(out, std::vector<std::string>({"42ABC"}));
}

TEST_F(PlsqlSql, BulkCollectFromACursorAndFromDynamicSql) {
  // The cursor orders by empno, giving SMITH, CLARK, KING. The first LIMIT 2 fetch takes SMITH and
  // CLARK; the second replaces the collection with the one remaining row, KING, so its count is 1.
  // The dynamic query then refills names with CLARK and KING and sets sql%rowcount to 2.
  auto out = runWithOutput(
      "declare\n"
      "  type names_t is table of varchar2(10) index by binary_integer;\n"
      "  names names_t;\n"
      "  cursor c is select ename from emp order by empno;\n"
      "begin\n"
      "  open c;\n"
      "  fetch c bulk collect into names limit 2;\n"
      "  dbms_output.put_line(names.count || names(1) || names(2));\n"
      "  fetch c bulk collect into names limit 2;\n"
      "  dbms_output.put_line(names.count || names(1));\n"
      "  close c;\n"
      "  execute immediate 'select ename from emp where deptno = :d order by ename'\n"
      "    bulk collect into names using 10;\n"
      "  dbms_output.put_line(names.count || names(1) || names(2) || sql%rowcount);\n"
      "end;");
  EXPECT_EQ(out, std::vector<std::string>({"2SMITHCLARK", "1KING", "2CLARKKING2"}));
}

TEST_F(PlsqlSql, ReturningIntoOneOrEveryRow) {
  // The department 10 update returns two rows into both collections, and the three counts print
  // run together as 222. The delete in department 30 matches nothing and leaves ids empty. The
  // dynamic update returns SMITH's lowered name into n through RETURNING INTO.
  auto out = runWithOutput(
      "declare type n_t is table of number; type s_t is table of varchar2(10) index by pls_integer;\n"
      "  ids n_t; names s_t; n varchar2(10); begin\n"
      "  update emp set sal = sal + 1 where deptno = 10 returning empno, ename bulk collect into ids, names;\n"
      "  dbms_output.put_line(sql%rowcount || ids.count || names.count);\n"
      "  for i in 1..ids.count loop dbms_output.put_line(ids(i) || names(i)); end loop;\n"
      "  delete emp where deptno = 30 returning empno bulk collect into ids;\n"
      "  dbms_output.put_line(ids.count);\n"
      "  execute immediate 'update emp set ename = lower(ename) where empno = :e returning ename into :n'\n"
      "    using 7369 returning into n;\n"
      "  dbms_output.put_line(n);\n"
      "end;");
  // The statement does not fix the order in which the update visits CLARK and KING, so the two
  // per-row lines are sorted before comparing.
  std::sort(out.begin() + 1, out.begin() + 3);
  EXPECT_EQ(out, std::vector<std::string>({"222", "7782CLARK", "7839KING", "0", "smith"}));
  // Each department 10 salary rose by 1: 5001 + 2451 = 7452.
  EXPECT_EQ(query(*demo_, "select sum(sal) from emp where deptno = 10"), Rows({{"7452"}}));
}

TEST_F(PlsqlSql, CompileErrorsOfABlockGiveOra06550) {
  try {
    // The undeclared x stops the block from compiling; the failure is reported as ORA-06550 with
    // the PLS error and its line and column.
    exec(*demo_, "begin\n  x := 1;\nend;");
    FAIL();
  } catch (const OraError& e) {
    EXPECT_EQ(e.code(), 6550);
    EXPECT_EQ(std::string(e.what()),
              "ORA-06550: line 2, column 3:\nPLS-00201: identifier 'X' must be declared\n"
              "ORA-06550: line 2, column 3:\nPL/SQL: Statement ignored");
    // The offset points at x: begin and its newline take 6 characters, and two spaces of indent
    // put x at zero-based position 8.
    EXPECT_EQ(e.offset(), 8);
  }
  try {
    // A missing table inside the block is also a compile error; the SQL error ORA-00942 appears
    // wrapped after a PL/SQL: prefix.
    exec(*demo_, "begin\n  insert into no_such_table values (1);\nend;");
    FAIL();
  } catch (const OraError& e) {
    EXPECT_EQ(e.code(), 6550);
    EXPECT_NE(std::string(e.what()).find("PL/SQL: ORA-00942: table or view does not exist"),
              std::string::npos)
        << e.what();
  }
}

TEST_F(PlsqlSql, UnhandledUserExceptionAndErrorStack) {
  EXPECT_EQ(errorText("declare e exception;\nbegin\n  raise e;\nend;"),
            "ORA-06510: PL/SQL: unhandled user-defined exception\nORA-06512: at line 3");
  EXPECT_EQ(
      errorText("declare\n  procedure p is\n  begin\n    raise_application_error(-20002, 'deep');\n  end;\n"
                "begin\n  p;\nend;"),
      "ORA-20002: deep\nORA-06512: at line 4\nORA-06512: at line 7");
}

// From the first logon of a new database, before any PL/SQL ran.
TEST_F(PlsqlSql, CodeInsightSeesStandardAndBuiltInPackages) {
  // These four SYS packages must already be listed on a new database.
  EXPECT_EQ(query(*demo_,
                  "select object_name, object_type from all_objects where owner = 'SYS' and object_type = "
                  "'PACKAGE' and object_name in ('STANDARD', 'DBMS_OUTPUT', 'DBMS_UTILITY', 'DBMS_LOB') "
                  "order by 1"),
            Rows({{"DBMS_LOB", "PACKAGE"},
                  {"DBMS_OUTPUT", "PACKAGE"},
                  {"DBMS_UTILITY", "PACKAGE"},
                  {"STANDARD", "PACKAGE"}}));
  // all_arguments must hold STANDARD's built-in functions, found by their distinct object names.
  auto names = query(
      *demo_, "select distinct object_name  from all_arguments where package_name = :ID and  OWNER = :OWNER",
      {{"ID", "STANDARD"}, {"OWNER", "SYS"}});
  for (const char* fn : {"TO_CHAR", "NVL", "DECODE", "SUBSTR", "INSTR", "UPPER"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), std::vector<std::string>{fn}), names.end()) << fn;
  }
  // data_level < 1 keeps only top-level arguments. GET_LINE has a single form, so its overload is
  // empty, and both of its arguments are OUT.
  EXPECT_EQ(
      query(
          *demo_,
          "select Argument_name, Data_type, In_out, overload from all_arguments  where object_name = :OBJECT "
          "and Package_name = :PARENT and Owner = :USRNAME  and data_level < 1  order by overload, Position ",
          {{"OBJECT", "GET_LINE"}, {"PARENT", "DBMS_OUTPUT"}, {"USRNAME", "SYS"}}),
      Rows({{"LINE", "VARCHAR2", "OUT", ""}, {"STATUS", "NUMBER", "OUT", ""}}));
  auto toChar =
      query(*demo_,
            "select distinct overload from all_arguments where object_name = 'TO_CHAR' and package_name = "
            "'STANDARD' and owner = 'SYS'");
  // TO_CHAR must show at least two distinct overload values.
  EXPECT_GE(toChar.size(), 2u);
}

// The code-insight loader's own texts on a new database, before any PL/SQL
// ran: the SYS objects reachable by public synonym and the STANDARD routines.
TEST_F(PlsqlSql, CodeInsightLoaderFindsSysPackagesOnANewDatabase) {
  // Only SYS objects that also have a same-named synonym pointing at SYS are returned. The checks
  // then look for five packages, the DUAL table and the USER_OBJECTS view among them.
  auto sys = query(*demo_,
                   "select /*+ CHOOSE */ object_name, object_type\n"
                   "from all_objects, all_synonyms\n"
                   "where object_name = synonym_name and\n"
                   "all_objects.owner  = table_owner and\n"
                   "all_objects.owner = 'SYS' and\n"
                   "object_type in ('TABLE','PACKAGE','PROCEDURE','FUNCTION','VIEW')");
  for (const char* pkg : {"DBMS_OUTPUT", "DBMS_APPLICATION_INFO", "DBMS_DEBUG", "DBMS_LOB", "DBMS_UTILITY"})
    EXPECT_NE(std::find(sys.begin(), sys.end(), std::vector<std::string>{pkg, "PACKAGE"}), sys.end()) << pkg;
  EXPECT_NE(std::find(sys.begin(), sys.end(), std::vector<std::string>{"DUAL", "TABLE"}), sys.end());
  EXPECT_NE(std::find(sys.begin(), sys.end(), std::vector<std::string>{"USER_OBJECTS", "VIEW"}), sys.end());
  auto standard = query(
      *demo_, "select distinct object_name  from all_arguments where package_name = :ID and  OWNER = :OWNER",
      {{"ID", "STANDARD"}, {"OWNER", "SYS"}});
  // At least 50 distinct routine names are expected in STANDARD.
  EXPECT_GE(standard.size(), 50u);
}

// A generator in the shape the shipped scripts have: first bind :RESULT, then
// the argument; one package per table line into TMPPACKGEN.
TEST_F(PlsqlSql, GeneratorBlockProtocol) {
  // TMPPACKGEN is where the generator leaves each package text, keyed by package name.
  exec(*demo_, "create table tmppackgen (packname varchar2(100), packcontent clob)");
  // The two-column primary key gives the generator a two-parameter del procedure to write.
  exec(*demo_,
       "create table order_lines (order_id number, line_no number, qty number, "
       "constraint pk_order_lines primary key (order_id, line_no))");
  // Trace for the argument order_lines E1 E2: rest gets a newline appended, and instr finds it at
  // position 18. line becomes the whole argument and rest becomes the empty string, which PL/SQL
  // treats as null, so the loop ends. tab is the first word upper-cased, ORDER_LINES. The key loop
  // yields p_order_id number, p_line_no number, and the column loop adds ORDER_ID, LINE_NO and QTY
  // as comment lines.
  const char* generator =
      "declare\n"
      "  nl constant varchar2(1) := chr(10);\n"
      "  prefix constant varchar2(10) := 'PKG_';\n"
      "  rest varchar2(4000);\n"
      "  line varchar2(4000);\n"
      "  tab varchar2(30);\n"
      "  spec varchar2(32767);\n"
      "  keys varchar2(4000);\n"
      "  p number;\n"
      "begin\n"
      "  :RESULT := prefix;\n"
      "  rest := :ARG || nl;\n"
      "  while rest is not null loop\n"
      "    p := instr(rest, nl);\n"
      "    line := ltrim(rtrim(substr(rest, 1, p - 1)));\n"
      "    rest := substr(rest, p + 1);\n"
      "    if line is not null then\n"
      "      tab := upper(substr(line || ' ', 1, instr(line || ' ', ' ') - 1));\n"
      "      keys := null;\n"
      "      for k in (select cc.column_name from user_constraints c, user_cons_columns cc\n"
      "                where c.table_name = tab and c.constraint_type = 'P'\n"
      "                  and cc.constraint_name = c.constraint_name order by cc.position) loop\n"
      "        keys := keys || case when keys is null then '' else ', ' end || 'p_' || lower(k.column_name) || ' number';\n"
      "      end loop;\n"
      "      spec := 'CREATE OR REPLACE PACKAGE ' || prefix || tab || ' AS' || nl ||\n"
      "              '  PROCEDURE del(' || keys || ');' || nl || 'END;' || nl || '/' || nl;\n"
      "      for c in (select column_name from user_tab_columns where table_name = tab order by column_id) loop\n"
      "        spec := spec || '-- ' || c.column_name || nl;\n"
      "      end loop;\n"
      "      delete tmppackgen where upper(packname) = prefix || tab;\n"
      "      insert into tmppackgen (packname, packcontent) values (prefix || tab, spec);\n"
      "      :RESULT := :RESULT || nl || line;\n"
      "    end if;\n"
      "  end loop;\n"
      "end;";
  auto st = demo_->prepare(generator);
  // the program binds by position: '' for the first name, the argument for the second
  ASSERT_EQ(st->bindNames(), std::vector<std::string>({"RESULT", "ARG"}));
  st->bind(st->bindNames()[0], Value::text(""), ParamDirection::InOut);
  st->bind(st->bindNames()[1], Value::text("order_lines E1 E2"), ParamDirection::InOut);
  st->execute();
  // The block's first assignment replaces the empty input, so the out value starts with PKG_,
  // followed by a newline and the argument line.
  EXPECT_EQ(st->outValue("RESULT"), Value::text("PKG_\norder_lines E1 E2"));
  auto content = query(*demo_, "select packcontent from tmppackgen\nwhere upper(packname) = :OBJECT",
                       {{"OBJECT", "PKG_ORDER_LINES"}});
  ASSERT_EQ(content.size(), 1u);
  EXPECT_EQ(
      content[0][0],
      "CREATE OR REPLACE PACKAGE PKG_ORDER_LINES AS\n  PROCEDURE del(p_order_id number, p_line_no number);\n"
      "END;\n/\n-- ORDER_ID\n-- LINE_NO\n-- QTY\n");
  // exec returns the affected row count: here the single package row the generator inserted.
  EXPECT_EQ(
      exec(*demo_, "delete tmppackgen\nwhere upper(packname) = :OBJECT", {{"OBJECT", "PKG_ORDER_LINES"}}), 1);
}

TEST_F(PlsqlSql, BreakStopsAnEndlessLoop) {
  // code stays 0 unless an OraError escapes, so a loop that ended any other way fails the check
  // below.
  int code = 0;
  try {
    qm::test::BreakUntilDone(
        [&] {
          // The inner handler swallows every error in each iteration, so the loop has no exit of
          // its own. The break requested by the second callable ends it, and it surfaces as
          // ORA-01013.
          exec(
              *demo_,
              "declare n number := 0; begin loop begin n := n + 1; exception when others then null; end; end "
              "loop; end;");
        },
        [&] { demo_->breakExecution(); });
  } catch (const OraError& e) {
    code = e.code();
  }
  EXPECT_EQ(code, 1013);
  EXPECT_EQ(query(*demo_, "select 1 from dual"), Rows({{"1"}}));  // the session stays usable
}

TEST_F(PlsqlSql, TimestampAndIntervalVariables) {
  // ev keeps three fractional digits, enough to store the .250 and the 2.25 seconds without loss.
  exec(*demo_, "create table ev (id number, at timestamp(3), took interval day to second(3))");
  // Worked values: t2 - t1 spans 23:59:59.250 to 00:00:01.500, so i is 2.25 seconds, and doubled
  // it is 4.5. y is 18 months, so y / 4 shows 4 months, and -y is minus 1 year 6 months.
  // 2020-01-31 plus 18 months is 2021-07-31. i * 12345 is 27776.25 seconds, under a day, so its
  // day is 0. t2 + 1 is a date on 02-FEB-20.
  auto out = runWithOutput(
      "declare\n"
      "  t1 timestamp(3) := timestamp '2020-01-31 23:59:59.250';\n"
      "  t2 timestamp := to_timestamp('2020-02-01 00:00:01.5', 'YYYY-MM-DD HH24:MI:SS.FF');\n"
      "  d date := t2;\n"
      "  i interval day to second := t2 - t1;\n"
      "  y interval year(3) to month := interval '1-6' year to month;\n"
      "  back interval day to second;\n"
      "begin\n"
      "  dbms_output.put_line(i);\n"
      "  dbms_output.put_line(to_char(t1 + i, 'YYYY-MM-DD HH24:MI:SS.FF3'));\n"
      "  dbms_output.put_line(to_char(t2 + 1) || ' ' || to_char(d, 'HH24:MI:SS'));\n"
      "  dbms_output.put_line('took ' || (i * 2) || ' / ' || y / 4 || ' / ' || -y);\n"
      "  dbms_output.put_line(to_char(t1 + y, 'YYYY-MM-DD'));\n"
      "  dbms_output.put_line(extract(day from i * 12345) || ' ' || extract(second from t1) || ' ' ||\n"
      "                       extract(month from -y));\n"
      "  if t2 > t1 and i > interval '2' second and i < interval '3' second then\n"
      "    dbms_output.put_line('ordered');\n"
      "  end if;\n"
      "  insert into ev values (1, t1, i);\n"
      "  select took, at into back, t2 from ev where id = 1;\n"
      "  dbms_output.put_line(back || ' ' || t2);\n"
      "  if systimestamp - systimestamp < interval '1' second then dbms_output.put_line('now'); end if;\n"
      "end;");
  // a variable shows with its own precisions
  EXPECT_EQ(out, (std::vector<std::string>{
                     "+00 00:00:02.250000", "2020-02-01 00:00:01.500", "02-FEB-20 00:00:01",
                     "took +00 00:00:04.500000 / +000-04 / -001-06", "2021-07-31", "0 59.25 -6", "ordered",
                     "+00 00:00:02.250000 31-JAN-20 11.59.59.250000 PM", "now"}));
}

TEST_F(PlsqlSql, CastInPlsqlAndTimestampVariablesInEmbeddedSql) {
  // The stored value equals t exactly, so comparing the column with the variable in embedded SQL
  // counts 1 row.
  exec(*demo_, "create table ev2 (id number, at timestamp(3))");
  exec(*demo_, "insert into ev2 values (1, timestamp '2020-01-31 23:59:59.250')");
  // cast('12' as number) + 1 is 13, and casting t to a date drops the .250. t plus one second
  // crosses midnight to 2020-02-01 00:00:00.250. Selecting into s twice leaves the later value,
  // the day 31.
  auto out = runWithOutput(
      "declare\n"
      "  t timestamp(3) := timestamp '2020-01-31 23:59:59.250';\n"
      "  n number;\n"
      "  s varchar2(30);\n"
      "begin\n"
      "  dbms_output.put_line(cast('12' as number) + 1);\n"
      "  dbms_output.put_line(cast(1.5 as varchar2(10)) || '|');\n"
      "  dbms_output.put_line(to_char(cast(t as date), 'YYYY-MM-DD HH24:MI:SS'));\n"
      "  dbms_output.put_line(to_char(cast('2021-03-05 10:11:12.5' as timestamp), 'HH24:MI:SS.FF2'));\n"
      "  select count(*) into n from ev2 where at = t;\n"
      "  dbms_output.put_line(n);\n"
      "  select to_char(t + interval '1' second, 'YYYY-MM-DD HH24:MI:SS.FF3') into s from dual;\n"
      "  dbms_output.put_line(s);\n"
      "  select to_char(t, 'FF3'), to_char(cast(t as date), 'DD') into s, s from dual;\n"
      "  dbms_output.put_line(s);\n"
      "  select to_char(extract(second from t)) into s from dual;\n"
      "  dbms_output.put_line(s);\n"
      "end;");
  EXPECT_EQ(out, (std::vector<std::string>{"13", "1.5|", "2020-01-31 23:59:59", "10:11:12.50", "1",
                                           "2020-02-01 00:00:00.250", "31", "59.25"}));
}

// A variable named like a column of the target table: a VALUES list and the
// targets after RETURNING ... INTO see the variable, everywhere else the
// column wins.
TEST_F(PlsqlSql, VariableNamedLikeAColumn) {
  struct Case {
    const char* body;  // runs with the variable n = 5 over rows (1, 10), (2, 20)
    Rows rows;         // id, n afterwards
    std::vector<std::string> output;
  };
  // Traced: values (3, n) takes the variable, 5, and n * 2 + id2 is 5 * 2 + 1 = 11. The subquery's
  // n is the column, whose max is 20. set n = n + 1 raises the column from 10 to 11, and n = n
  // where n = n changes nothing. returning n reads the updated 21 into the variable. The insert's
  // n * 3 reads the stored 5 and gives 15. The delete returns the removed row's 20.
  const Case cases[] = {
      {"insert into nums values (3, n);", {{"1", "10"}, {"2", "20"}, {"3", "5"}}, {}},
      {"insert into nums (id, n) values (3, n * 2 + id2);", {{"1", "10"}, {"2", "20"}, {"3", "11"}}, {}},
      {"insert into nums values (3, (select max(n) from nums));",
       {{"1", "10"}, {"2", "20"}, {"3", "20"}},
       {}},
      {"update nums set n = n + 1 where id = 1;", {{"1", "11"}, {"2", "20"}}, {}},
      {"update nums set n = n where n = n;", {{"1", "10"}, {"2", "20"}}, {}},
      {"update nums set n = n + 1 where id = 2 returning n into n; dbms_output.put_line(n);",
       {{"1", "10"}, {"2", "21"}},
       {"21"}},
      {"insert into nums values (3, n) returning n * 3 into n; dbms_output.put_line(n);",
       {{"1", "10"}, {"2", "20"}, {"3", "5"}},
       {"15"}},
      {"delete nums where n = 20 returning n into n; dbms_output.put_line(n);", {{"1", "10"}}, {"20"}},
  };
  // Creating nums anew and dropping it at the end keeps each case from seeing another case's rows.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    exec(*demo_, "create table nums (id number, n number)");
    exec(*demo_, "insert into nums values (1, 10)");
    exec(*demo_, "insert into nums values (2, 20)");
    std::vector<std::string> out;
    // EXPECT_NO_THROW keeps a failing case from leaving the loop, so the drop below still runs.
    EXPECT_NO_THROW(out = runWithOutput(std::string("declare n number := 5; id2 number := 1; begin ") +
                                        c.body + " end;"));
    EXPECT_EQ(out, c.output);
    EXPECT_EQ(query(*demo_, "select id, n from nums order by id"), c.rows);
    exec(*demo_, "drop table nums");
  }
}

}  // namespace
}  // namespace qm::engine::testing
