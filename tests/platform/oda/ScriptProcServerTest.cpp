// TOraSQL blocks, scripts with their error event, stored procedures
// described from the dictionary, and the monitor's view of it all.
#include "OdaFixture.h"

using namespace qm::oda;
using odatest::OdaServerTest;

namespace {

using ScriptTest = OdaServerTest;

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
  sql.Execute();
  EXPECT_EQ(sql.ParamByName("N").AsInteger(), 42);
  EXPECT_EQ(sql.ParamByName("S").AsString(), "v41");
}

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
  EXPECT_EQ(failed, QStringList{"insert into nosuch values (2)"});
  EXPECT_EQ(scalar(session_, "select count(*) from s"), "2");
}

TEST_F(ScriptTest, ScriptStopsAtTheFirstErrorWithoutHandler) {
  TOraScript script;
  script.setSession(&session_);
  script.setSQL("create table s (id number);\ninsert into nosuch values (1);\ninsert into s values (2);");
  EXPECT_THROW(script.Execute(), EOraError);
  EXPECT_EQ(scalar(session_, "select count(*) from s"), "0");
}

TEST_F(ScriptTest, ScriptCompilesPlsqlUnits) {
  TOraScript script;
  script.setSession(&session_);
  script.setSQL(
      "create or replace function twice(x number) return number is\nbegin\n  return x * 2;\nend;\n/\n"
      "create table r (v number);\n"
      "begin\n  insert into r values (twice(21));\nend;\n/\n");
  script.Execute();
  EXPECT_EQ(scalar(session_, "select v from r"), "42");
}

TEST_F(ScriptTest, ScriptMacros) {
  TOraScript script;
  script.setSession(&session_);
  script.setSQL("create table &name (id number);\ninsert into &name values (1);");
  ASSERT_EQ(script.Macros().Count(), 1);
  script.MacroByName("NAME").setValue("m1");
  script.Execute();
  EXPECT_EQ(scalar(session_, "select count(*) from m1"), "1");
}

class StoredProcTest : public OdaServerTest {
protected:
  void SetUp() override {
    OdaServerTest::SetUp();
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
  p.Prepare();
  ASSERT_EQ(p.Params().Count(), 2);
  EXPECT_EQ(p.Params().Items(0).Name(), "P_MSG");
  EXPECT_EQ(p.Params().Items(0).ParamType(), ptInput);
  EXPECT_EQ(p.Params().Items(1).ParamType(), ptOutput);
  EXPECT_EQ(p.Params().Items(1).DataType(), ftFloat);
  EXPECT_EQ(p.SQL(), "begin\n  add_log(:P_MSG, :P_LEN);\nend;");
  p.ParamByName("p_msg").setAsString("hello");
  p.ExecProc();
  EXPECT_EQ(p.ParamByName("P_LEN").AsInteger(), 5);
  EXPECT_EQ(scalar(session_, "select msg from log"), "hello");
}

TEST_F(StoredProcTest, FunctionResultIsAParameter) {
  TOraStoredProc p;
  p.setStoredProcName("PLUS");
  p.Prepare();
  ASSERT_EQ(p.Params().Count(), 3);
  EXPECT_EQ(p.Params().Items(0).Name(), "RESULT");
  EXPECT_EQ(p.Params().Items(0).ParamType(), ptResult);
  p.ParamByName("A").setAsInteger(2);
  p.ParamByName("B").setAsInteger(40);
  p.ExecProc();
  EXPECT_EQ(p.ParamByName("RESULT").AsInteger(), 42);
}

TEST_F(StoredProcTest, CursorResultBecomesTheDataSet) {
  TOraStoredProc p;
  p.setFetchAll(true);
  p.setStoredProcName("pk.rows_of");
  p.Prepare();
  EXPECT_EQ(p.ParamByName("RESULT").DataType(), ftCursor);
  p.ParamByName("N").setAsInteger(4);
  p.ExecProc();
  ASSERT_TRUE(p.Active());
  EXPECT_EQ(p.RecordCount(), 4);
  EXPECT_EQ(p.FieldByName("LV")->AsInteger(), 1);
}

TEST_F(StoredProcTest, UnknownRoutine) {
  TOraStoredProc p;
  p.setStoredProcName("no_such_proc");
  try {
    p.Prepare();
    FAIL();
  } catch (const EOraError& e) {
    EXPECT_EQ(e.ErrorCode(), 4043);
  }
}

TEST_F(ScriptTest, MonitorSeesStatementsWithBinds) {
  TOraSQLMonitor monitor;
  QStringList texts, binds;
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
    session_.ExecSQL("alter user demo identified by demo");
  } catch (const EOraError&) {}
  EXPECT_EQ(texts.last(), "alter user demo identified by ********");
}

}  // namespace
