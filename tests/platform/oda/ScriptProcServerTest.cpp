// TOraSQL blocks, scripts with their error event, stored procedures
// described from the dictionary, and the monitor's view of it all.
#include "OdaFixture.h"

using namespace qm::oda;
using odatest::OdaServerTest;

namespace {

using ScriptTest = OdaServerTest;

// Binds named in the block are typed and directed by hand. They are found by name regardless of
// case, since "a" is set and "N" is read.
TEST_F(ScriptTest, OraSqlTypedNamedBinds) {
  TOraSQL sql;
  sql.setSession(&session_);
  sql.setSQL("begin\n  :n := :a + 1;\n  :s := 'v' || :a;\nend;\n");
  sql.ParamByName("a").setDataType(ftInteger);
  sql.ParamByName("a").setAsInteger(41);
  sql.ParamByName("n").setDataType(ftInteger);
  sql.ParamByName("n").setParamType(ptOutput);
  sql.ParamByName("s").setDataType(ftString);
  sql.ParamByName("s").setSize(50);
  sql.ParamByName("s").setParamType(ptOutput);
  // a = 41 gives n = 41 + 1 = 42 and s = 'v' || 41 = "v41".
  sql.Execute();
  EXPECT_EQ(sql.ParamByName("N").AsInteger(), 42);
  EXPECT_EQ(sql.ParamByName("S").AsString(), "v41");
}

// The PROMPT line, the comment line and the blank line are not statements. The three inserts run
// one by one, and only the one into the missing table fails.
TEST_F(ScriptTest, ScriptContinuesWhenTheHandlerSaysSo) {
  TOraScript script;
  script.setSession(&session_);
  script.setSQL(
      "PROMPT building\ncreate table s (id number);\n"
      "insert into s values (1);\n"
      "insert into nosuch values (2);\n"
      "\n-- next\ninsert into s values (3);\n");
  QStringList failed;
  QObject::connect(&script, &TOraScript::OnError,
                   [&](const EDatabaseError& e, const QString& sql, TErrorAction* action) {
                     failed << sql;
                     EXPECT_TRUE(e.Message().startsWith("ORA-00942"));
                     *action = eaContinue;
                   });
  script.Execute();
  // The text reaches the handler without its closing semicolon.
  EXPECT_EQ(failed, QStringList{"insert into nosuch values (2)"});
  // Inserts 1 and 3 ran around the failure, so the table holds 2 rows.
  EXPECT_EQ(scalar(session_, "select count(*) from s"), "2");
}

TEST_F(ScriptTest, ScriptStopsAtTheFirstErrorWithoutHandler) {
  TOraScript script;
  script.setSession(&session_);
  script.setSQL("create table s (id number);\ninsert into nosuch values (1);\ninsert into s values (2);");
  // With no OnError handler, the first error ends the run and is thrown.
  EXPECT_THROW(script.Execute(), EOraError);
  // The table was created but the last insert never ran, so the count is 0.
  EXPECT_EQ(scalar(session_, "select count(*) from s"), "0");
}

// A break between statements, where the server has nothing to stop, still
// ends the script: its ORA-01013 is thrown past a handler that would go on,
// and the statement that ran keeps its work. The break counts for one run.
TEST_F(ScriptTest, ABreakBetweenStatementsStopsTheScript) {
  exec("create table s (id number)");
  TOraScript script;
  script.setSession(&session_);
  script.setSQL("insert into s values (1);\ninsert into s values (2);\ninsert into s values (3);");
  QStringList failed;
  QObject::connect(&script, &TOraScript::OnError,
                   [&](const EDatabaseError& e, const QString&, TErrorAction* action) {
                     failed << e.Message();
                     *action = eaContinue;
                   });
  // AfterExecute fires after each statement. A Break there stops the script before its second
  // insert, and the resulting ORA-01013 bypasses the OnError handler.
  auto once = QObject::connect(&script, &TOraScript::AfterExecute, [&] { script.Break(); });
  try {
    script.Execute();
    ADD_FAILURE() << "the script ran to its end";
  } catch (const EOraError& e) {
    EXPECT_EQ(e.ErrorCode(), 1013);
    EXPECT_EQ(e.Message(), "ORA-01013: user requested cancel of current operation");
  }
  EXPECT_TRUE(failed.isEmpty()) << failed.join('|').toStdString();
  // Only the first insert ran.
  EXPECT_EQ(scalar(session_, "select count(*) from s"), "1");

  // The break was used up by the last run; without the slot, all three inserts run, giving 1 + 3 =
  // 4.
  QObject::disconnect(once);
  script.Execute();
  EXPECT_EQ(scalar(session_, "select count(*) from s"), "4");

  // A break before the run stops it at its first statement.
  script.Break();
  // A break set before Execute stops the first statement, so the count stays 4.
  EXPECT_THROW(script.Execute(), EOraError);
  EXPECT_EQ(scalar(session_, "select count(*) from s"), "4");
}

TEST_F(ScriptTest, ScriptCompilesPlsqlUnits) {
  TOraScript script;
  script.setSession(&session_);
  // A line holding only "/" ends a PL/SQL unit, so the semicolons inside the function and block do
  // not split them.
  script.setSQL(
      "create or replace function twice(x number) return number is\nbegin\n  return x * 2;\nend;\n/\n"
      "create table r (v number);\n"
      "begin\n  insert into r values (twice(21));\nend;\n/\n");
  script.Execute();
  // twice(21) returns 21 * 2 = 42.
  EXPECT_EQ(scalar(session_, "select v from r"), "42");
}

TEST_F(ScriptTest, ScriptMacros) {
  TOraScript script;
  script.setSession(&session_);
  // Both uses of &name count as one macro, which setSQL finds before any run.
  script.setSQL("create table &name (id number);\ninsert into &name values (1);");
  ASSERT_EQ(script.Macros().Count(), 1);
  // The macro is found by its uppercase name and its value is put in place of &name, so the table
  // is m1.
  script.MacroByName("NAME").setValue("m1");
  script.Execute();
  EXPECT_EQ(scalar(session_, "select count(*) from m1"), "1");
}

class StoredProcTest : public OdaServerTest {
protected:
  void SetUp() override {
    OdaServerTest::SetUp();
    // If the base setup failed, the objects below are not created.
    if (HasFatalFailure()) return;
    exec("create table log (msg varchar2(50))");
    exec(
        "create or replace procedure add_log(p_msg in varchar2, p_len out number) is\n"
        "begin\n  insert into log values (p_msg);\n  p_len := length(p_msg);\nend;");
    exec(
        "create or replace function plus(a in number, b in number) return number is\n"
        "begin\n  return a + b;\nend;");
    exec(
        "create or replace package pk as\n  type rc is ref cursor;\n"
        "  function rows_of(n in number) return rc;\nend;");
    exec(
        "create or replace package body pk as\n  function rows_of(n in number) return rc is\n"
        "    c rc;\n  begin\n    open c for select level lv from dual connect by level <= n;\n"
        "    return c;\n  end;\nend;");
  }
};

TEST_F(StoredProcTest, ProcedureWithOutParameter) {
  TOraStoredProc p;
  p.setStoredProcName("add_log");
  // Prepare describes add_log from the dictionary. It builds one parameter per argument, names
  // them in uppercase, and generates a call block that binds them in declared order.
  p.Prepare();
  ASSERT_EQ(p.Params().Count(), 2);
  EXPECT_EQ(p.Params().Items(0).Name(), "P_MSG");
  EXPECT_EQ(p.Params().Items(0).ParamType(), ptInput);
  EXPECT_EQ(p.Params().Items(1).ParamType(), ptOutput);
  // A number OUT argument is described as ftFloat.
  EXPECT_EQ(p.Params().Items(1).DataType(), ftFloat);
  EXPECT_EQ(p.SQL(), "begin\n  add_log(:P_MSG, :P_LEN);\nend;");
  p.ParamByName("p_msg").setAsString("hello");
  p.ExecProc();
  // length('hello') = 5 comes back through P_LEN.
  EXPECT_EQ(p.ParamByName("P_LEN").AsInteger(), 5);
  EXPECT_EQ(scalar(session_, "select msg from log"), "hello");
}

TEST_F(StoredProcTest, FunctionResultIsAParameter) {
  TOraStoredProc p;
  p.setStoredProcName("PLUS");
  p.Prepare();
  ASSERT_EQ(p.Params().Count(), 3);
  // A function's return value is the first parameter, RESULT, of kind ptResult, followed by its
  // two arguments.
  EXPECT_EQ(p.Params().Items(0).Name(), "RESULT");
  EXPECT_EQ(p.Params().Items(0).ParamType(), ptResult);
  p.ParamByName("A").setAsInteger(2);
  p.ParamByName("B").setAsInteger(40);
  p.ExecProc();
  // 2 + 40 = 42.
  EXPECT_EQ(p.ParamByName("RESULT").AsInteger(), 42);
}

TEST_F(StoredProcTest, CursorResultBecomesTheDataSet) {
  TOraStoredProc p;
  p.setFetchAll(true);
  p.setStoredProcName("pk.rows_of");
  p.Prepare();
  // A ref cursor result is described as ftCursor.
  EXPECT_EQ(p.ParamByName("RESULT").DataType(), ftCursor);
  p.ParamByName("N").setAsInteger(4);
  // ExecProc opens the returned cursor as the component's own data set. With n = 4 it yields
  // levels 1 to 4, so there are 4 records and LV is 1 on the first row.
  p.ExecProc();
  ASSERT_TRUE(p.Active());
  EXPECT_EQ(p.RecordCount(), 4);
  EXPECT_EQ(p.FieldByName("LV")->AsInteger(), 1);
}

// The kinds a describe gives, by the argument's type.
TEST_F(StoredProcTest, ParameterKindsFollowTheArgumentTypes) {
  exec("create or replace type pt as object (x number)");
  exec("create or replace type nums as table of number");
  exec("create or replace type arr as varray(3) of number");
  exec(
      "create or replace procedure kinds(a varchar2, b char, c rowid, d raw, e integer, f number, g date, "
      "h long, i clob, j blob, k boolean, l pt, m nums, n arr, o smallint, p binary_integer) is "
      "begin null; end;");
  TOraStoredProc p;
  p.setStoredProcName("kinds");
  p.Prepare();
  // Same order as the arguments a to p. Character types and raw become ftString; integer, smallint
  // and binary_integer become ftInteger; number becomes ftFloat; long and clob become ftMemo.
  // Boolean has no kind, the object becomes ftObject, the nested table ftDataSet and the varray
  // ftArray.
  const std::vector<TFieldType> kinds = {ftString,   ftString, ftString,  ftString,  ftInteger, ftFloat,
                                         ftDateTime, ftMemo,   ftMemo,    ftOraBlob, ftUnknown, ftObject,
                                         ftDataSet,  ftArray,  ftInteger, ftInteger};
  ASSERT_EQ(p.Params().Count(), int(kinds.size()));
  for (int i = 0; i < p.Params().Count(); ++i)
    EXPECT_EQ(p.Params().Items(i).DataType(), kinds[std::size_t(i)])
        << p.Params().Items(i).Name().toStdString();
  // The object's type name is schema-qualified, and an object is not a PL/SQL table.
  EXPECT_EQ(p.ParamByName("L").TypeName(), "DEMO.PT");
  EXPECT_FALSE(p.ParamByName("L").Table());
}

// A PL/SQL table goes element by element through a local variable of its
// type; its length decides the block, and a new length prepares it again.
TEST_F(StoredProcTest, PlsqlTablesTravelElementByElement) {
  exec(
      "create or replace package tabs as\n  type num_tab is table of number index by binary_integer;\n"
      "  procedure twice(p_in in num_tab, p_out out num_tab, p_both in out num_tab, n in number);\n"
      "  function count_of(p_in num_tab) return number;\nend;");
  exec(
      "create or replace package body tabs as\n"
      "  procedure twice(p_in in num_tab, p_out out num_tab, p_both in out num_tab, n in number) is\n"
      "  begin\n    for i in 1 .. p_in.count loop p_out(i) := p_in(i) * n; end loop;\n"
      "    p_both(1) := p_both(1) + 1;\n  end;\n"
      "  function count_of(p_in num_tab) return number is begin return p_in.count; end;\nend;");
  TOraStoredProc p;
  // A schema.package.procedure name resolves like the short forms used elsewhere.
  p.setStoredProcName("DEMO.TABS.TWICE");
  p.Prepare();
  TOraParam& in = p.ParamByName("P_IN");
  EXPECT_TRUE(in.Table());
  // A table parameter starts with one element after Prepare.
  EXPECT_EQ(in.Length(), 1);
  EXPECT_EQ(in.DataType(), ftFloat);
  EXPECT_EQ(in.TypeName(), "DEMO.TABS.NUM_TAB");
  in.setLength(3);
  // Items are numbered from 1, matching PL/SQL table indices.
  in.setItemAsString(1, "1");
  in.setItemAsString(2, "2");
  in.setItemAsString(3, "3");
  p.ParamByName("P_OUT").setLength(3);
  // P_BOTH keeps its single element and only item 1 is set.
  p.ParamByName("P_BOTH").setItemAsString(1, "10");
  p.ParamByName("N").setAsString("5");
  // With n = 5, P_OUT gets 1*5, 2*5 and 3*5, and P_BOTH(1) becomes 10 + 1 = 11.
  p.ExecProc();
  TOraParam& out = p.ParamByName("P_OUT");
  EXPECT_EQ(out.ItemAsString(1), "5");
  EXPECT_EQ(out.ItemAsString(2), "10");
  EXPECT_EQ(out.ItemAsString(3), "15");
  EXPECT_EQ(p.ParamByName("P_BOTH").ItemAsString(1), "11");
  // For this one-element table, the parameter's plain value reads the same as item 1.
  EXPECT_EQ(p.ParamByName("P_BOTH").AsString(), "11");
  // Item 4 lies beyond the length of 3 and throws.
  EXPECT_THROW(out.ItemAsString(4), EDatabaseError);
  // Each table gets a local variable named with a trailing underscore. Input items are copied in
  // from binds NAME_i before the call, and the pure OUT table gets none. After the call, each
  // output item is copied back under an EXISTS guard, so a missing element binds null. The scalar
  // N is bound directly.
  EXPECT_EQ(p.SQL(),
            "declare\n  P_IN_ DEMO.TABS.NUM_TAB;\n  P_OUT_ DEMO.TABS.NUM_TAB;\n  P_BOTH_ DEMO.TABS.NUM_TAB;\n"
            "begin\n  P_IN_(1) := :P_IN_1;\n  P_IN_(2) := :P_IN_2;\n  P_IN_(3) := :P_IN_3;\n"
            "  P_BOTH_(1) := :P_BOTH_1;\n  DEMO.TABS.TWICE(P_IN_, P_OUT_, P_BOTH_, :N);\n"
            "  if P_OUT_.EXISTS(1) then :P_OUT_1 := P_OUT_(1); else :P_OUT_1 := null; end if;\n"
            "  if P_OUT_.EXISTS(2) then :P_OUT_2 := P_OUT_(2); else :P_OUT_2 := null; end if;\n"
            "  if P_OUT_.EXISTS(3) then :P_OUT_3 := P_OUT_(3); else :P_OUT_3 := null; end if;\n"
            "  if P_BOTH_.EXISTS(1) then :P_BOTH_1 := P_BOTH_(1); else :P_BOTH_1 := null; end if;\nend;");
  // What a debug run binds, in the block's order.
  TOraParams call;
  // The binds in block order: input items, then the scalar, then output items. P_BOTH_1 appears
  // once even though the block uses it both ways.
  p.CallParams(call);
  EXPECT_EQ(call.Names(),
            QStringList({"P_IN_1", "P_IN_2", "P_IN_3", "P_BOTH_1", "N", "P_OUT_1", "P_OUT_2", "P_OUT_3"}));
  EXPECT_EQ(call.ParamByName("P_IN_2").AsString(), "2");
  EXPECT_EQ(call.ParamByName("N").AsString(), "5");

  // A shorter table: the block follows.
  in.setLength(1);
  // The new length of 1 builds a block with a single P_IN_ element, while P_OUT keeps length 3.
  p.ExecProc();
  EXPECT_EQ(p.ParamByName("P_OUT").ItemAsString(1), "5");
  // The procedure filled only P_OUT(1), so EXISTS(2) fails and item 2 comes back null.
  EXPECT_TRUE(p.ParamByName("P_OUT").ItemIsNull(2));

  TOraStoredProc f;
  f.setStoredProcName("tabs.count_of");
  f.Prepare();
  // Two elements left unset still count as two in the table passed in.
  f.ParamByName("P_IN").setLength(2);
  f.ExecProc();
  EXPECT_EQ(f.ParamByName("RESULT").AsString(), "2");
}

TEST_F(StoredProcTest, ObjectsAndCollectionsGoNull) {
  exec("create or replace type pt as object (x number)");
  exec(
      "create or replace function is_null(o pt) return varchar2 is begin return case when o is null "
      "then 'Y' else 'N' end; end;");
  TOraStoredProc p;
  p.setStoredProcName("is_null");
  p.Prepare();
  EXPECT_EQ(p.ParamByName("O").DataType(), ftObject);
  // An object parameter starts out null after Prepare and is passed as null.
  EXPECT_TRUE(p.ParamByName("O").IsNull());
  p.ExecProc();
  EXPECT_EQ(p.ParamByName("RESULT").AsString(), "Y");
}

TEST_F(StoredProcTest, UnknownRoutine) {
  TOraStoredProc p;
  p.setStoredProcName("no_such_proc");
  try {
    p.Prepare();
    FAIL();
  } catch (const EOraError& e) {
    // A routine the dictionary cannot describe fails in Prepare with ORA-04043.
    EXPECT_EQ(e.ErrorCode(), 4043);
  }
}

TEST_F(ScriptTest, MonitorSeesStatementsWithBinds) {
  TOraSQLMonitor monitor;
  QStringList texts, binds;
  // The callback gets the statement text and, separately, its binds formatted as name = quoted
  // value.
  monitor.OnSQL = [&](const QString&, const QString& t, const QString& b) {
    texts << t;
    binds << b;
  };
  monitor.setActive(true);
  TOraQuery q;
  q.setSQL("select :ID x from dual");
  q.ParamByName("id").setAsString("5");
  q.Open();
  ASSERT_FALSE(texts.isEmpty());
  EXPECT_EQ(texts.last(), "select :ID x from dual");
  EXPECT_EQ(binds.last(), ":ID = '5'");
  try {
    // Only the monitor's record of the statement matters here, so its failure is ignored.
    session_.ExecSQL("alter user demo identified by demo");
  } catch (const EOraError&) {}
  // The password after "identified by" is masked with asterisks in the monitored text.
  EXPECT_EQ(texts.last(), "alter user demo identified by ********");
}

}  // namespace
