// CREATE statements rebuilt from stored source: exact texts, other schemas,
// and that each text compiles again.
#include "DictFixture.h"
#include "dictionary/DictSource.h"
#include "dictionary/DictText.h"
#include "services/frmThread.h"

using namespace qm;
using namespace qm::dict;
using dicttest::DictTest;

namespace {

// Adds two helpers to DictTest: compileAgain sends a rebuilt text back to the session, and status
// reads an object's compile state from user_objects.
class SourceTest : public DictTest {
protected:
  // Runs a rebuilt text again: the "/" line ends it.
  void compileAgain(QString text) {
    // Cuts at the last newline that is followed by "/", so the terminator line is not sent. For
    // "...from t5\n/\n" the text sent ends at "from t5". If there is no slash line, ASSERT_GE
    // returns from this helper and nothing is run.
    const qsizetype slash = text.lastIndexOf("\n/");
    ASSERT_GE(slash, 0) << text.toStdString();
    text.truncate(slash);
    session_.ExecSQL(text);
  }
  // user_objects keeps names in upper case, so callers pass "V5" and "PK", not the lower-case
  // names used in the create statements.
  QString status(const QString& name, const QString& type) {
    return scalar(session_, "select status from user_objects where object_name = '" + name +
                                "' and object_type = '" + type + "'");
  }
};

// The expected texts are exactly what the routine builds: the column list breaks after the third
// column ("A, B, C, \n D"), and V4's text has a blank line and a leading space before its query
// while V5's has neither. For an unknown view only the header, an opening "(" and the slash line
// come back, and no dialog is shown.
TEST_F(SourceTest, ViewStatementsOfFourAndFiveColumns) {
  run({"create table t5 (a number, b number, c number, d number, e number)",
       "create view v4 as select a, b, c, d from t5", "create view v5 as select a, b, c, d, e from t5"});
  QString text;
  GetViewDDL(session_, "", "V4", text, false);
  EXPECT_EQ(text, "CREATE OR REPLACE VIEW V4\n(A, B, C, \n D) AS \n\n select a, b, c, d from t5\n/\n");
  GetViewDDL(session_, "", "V5", text, false);
  EXPECT_EQ(text, "CREATE OR REPLACE VIEW V5\n(A, B, C, \n D, E) AS \nselect a, b, c, d, e from t5\n/\n");
  // Runs V5's text, which is the last one read into text.
  compileAgain(text);
  EXPECT_EQ(status("V5", "VIEW"), "VALID");
  GetViewDDL(session_, "", "NO_SUCH_VIEW", text, false);
  EXPECT_EQ(text, "CREATE OR REPLACE VIEW NO_SUCH_VIEW\n(\n/\n");
  EXPECT_TRUE(dialogs.shown().empty());
}

// SCOTT owns the view and grants demo select on it, so the read goes to another schema through
// that grant.
TEST_F(SourceTest, AViewOfAnotherSchemaAndAFailedRead) {
  run(scott(),
      {"create table st (x number)", "create view sv as select x from st", "grant select on sv to demo"});
  QString text;
  GetViewDDL(session_, "SCOTT", "SV", text, true);
  EXPECT_EQ(text, "CREATE OR REPLACE VIEW SV\n(X) AS \nselect x from st\n/\n");

  // While fail is in scope, the read against all_VIEWS fails. The text is emptied and no dialog
  // appears.
  dicttest::FailingStatement fail("all_VIEWS");
  GetViewDDL(session_, "SCOTT", "SV", text, true);
  EXPECT_EQ(text, "");
  EXPECT_TRUE(dialogs.shown().empty());
}

TEST_F(SourceTest, TriggersWithAndWithoutWhenClause) {
  run({"create table tt (a number)",
       "create or replace trigger trg_plain before insert on tt for each row\nbegin\n  :new.a := 1;\nend;",
       "create or replace trigger trg_when before update on tt for each row when (new.a > 0)\nbegin\n  :new.a := 2;\nend;"});
  // The expected text is built from the same user_triggers row (description, when_clause, body),
  // so the check follows the server's own stored text. A WHEN line appears only when the trimmed
  // when_clause is non-empty.
  for (const char* name : {"TRG_PLAIN", "TRG_WHEN"}) {
    SCOPED_TRACE(name);
    oda::TOraQuery q;
    q.setSession(&session_);
    q.setSQL("select description, when_clause, trigger_body from user_triggers where trigger_name = :n");
    q.ParamByName("n").setAsString(name);
    q.Open();
    ASSERT_FALSE(q.Eof());
    const QString when = trimControls(q.Fields(1)->AsString());
    QString text;
    ASSERT_TRUE(GetTriggerDDL(session_, name, text));
    EXPECT_EQ(text, "CREATE OR REPLACE TRIGGER " + trimControls(q.Fields(0)->AsString()) + "\n" +
                        (when.isEmpty() ? QString() : "WHEN ( " + when + " )\n") + q.Fields(2)->AsString() +
                        "\n/");
    EXPECT_EQ(text.contains("WHEN ( "), QString(name) == "TRG_WHEN");
    compileAgain(text);
    EXPECT_EQ(status(name, "TRIGGER"), "VALID");
  }
  QString text;
  // For an unknown trigger the header has an empty description, followed by the slash line. The
  // return value is not checked here.
  GetTriggerDDL(session_, "NO_SUCH_TRIGGER", text);
  EXPECT_EQ(text, "CREATE OR REPLACE TRIGGER \n/");
}

TEST_F(SourceTest, PackagesInLineOrderEndedByASlashLine) {
  // Eleven lines: line 10 must not come before line 2.
  run(
      {"create or replace package pk is\n  procedure p1;\n  procedure p2;\n  procedure p3;\n  procedure p4;\n"
       "  procedure p5;\n  procedure p6;\n  procedure p7;\n  procedure p8;\n  procedure p9;\nend pk;",
       "create or replace package body pk is\n  procedure p1 is begin null; end;\n  procedure p2 is begin null; end;\n"
       "  procedure p3 is begin null; end;\n  procedure p4 is begin null; end;\n  procedure p5 is begin null; end;\n"
       "  procedure p6 is begin null; end;\n  procedure p7 is begin null; end;\n  procedure p8 is begin null; end;\n"
       "  procedure p9 is begin null; end;\nend pk;\n"});
  // The package body is longer than the declaration, so it is checked only by its start and its
  // end.
  QString decl, body;
  ASSERT_TRUE(GetPackageSource(session_, "", "PK", decl, false));
  EXPECT_EQ(
      decl,
      "CREATE OR REPLACE package pk is\n  procedure p1;\n  procedure p2;\n  procedure p3;\n  procedure p4;\n"
      "  procedure p5;\n  procedure p6;\n  procedure p7;\n  procedure p8;\n  procedure p9;\nend pk;\n/");
  ASSERT_TRUE(GetPackageSource(session_, "", "PK", body, true));
  EXPECT_TRUE(body.startsWith("CREATE OR REPLACE package body pk is\n  procedure p1 is begin null; end;\n"));
  EXPECT_TRUE(body.endsWith("  procedure p9 is begin null; end;\nend pk;\n/")) << body.toStdString();
  // The declaration must compile before the body that depends on it.
  compileAgain(decl);
  compileAgain(body);
  EXPECT_EQ(status("PK", "PACKAGE BODY"), "VALID");

  // A stale value in the output is replaced by "" for a missing package.
  QString missing = "stale";
  GetPackageSource(session_, "", "NO_SUCH_PACKAGE", missing, false);
  EXPECT_EQ(missing, "");
}

// With the worker switch on, a failed source read returns false, leaves the text as it was, and
// shows the server error in exactly one dialog. Once fail leaves scope, the same read succeeds.
TEST_F(SourceTest, WithTheWorkerAFailedReadIsShownOnceAndLeavesTheText) {
  run({"create or replace package pk is\n  x number;\nend pk;", "create view vw as select 1 one from dual"});
  SetExecThreadSwitch(true);
  {
    dicttest::FailingStatement fail("user_Source");
    QString text = "unchanged";
    EXPECT_FALSE(GetPackageSource(session_, "", "PK", text, false));
    EXPECT_EQ(text, "unchanged");
    EXPECT_EQ(dialogs.texts(), QStringList{"ORA-00942: table or view does not exist"});
  }
  QString text;
  EXPECT_TRUE(GetPackageSource(session_, "", "PK", text, false));
  EXPECT_EQ(text, "CREATE OR REPLACE package pk is\n  x number;\nend pk;\n/");
  // Clears the dialogs so the count below covers only the view read.
  dialogs.clear();
  dicttest::FailingStatement fail("USER_VIEWS");
  GetViewDDL(session_, "", "VW", text, false);
  // The switch is reset before the checks, so the later EXPECTs run with it off.
  SetExecThreadSwitch(false);
  EXPECT_EQ(text, "");
  EXPECT_EQ(dialogs.texts().size(), 1);
}

// The owner may be given in lower case. An empty owner means the user's own schema, which has no
// SPK, so the text is cleared.
TEST_F(SourceTest, APackageOfAnotherSchema) {
  run(scott(), {"create or replace package spk is\n  x number;\nend spk;", "grant execute on spk to demo"});
  QString text;
  ASSERT_TRUE(GetPackageSource(session_, "scott", "SPK", text, false));
  EXPECT_EQ(text, "CREATE OR REPLACE package spk is\n  x number;\nend spk;\n/");
  GetPackageSource(session_, "", "SPK", text, false);  // not the user's own
  EXPECT_EQ(text, "");
}

// Procedure texts keep an extra blank line before the slash. Passing "demo", the connected user,
// as owner gives the same result as "". For an unknown name only "CREATE OR REPLACE " and the
// slash line come back.
TEST_F(SourceTest, ProceduresAndFunctions) {
  run({"create or replace procedure pr is\nbegin\n  null;\nend;",
       "create or replace function fn return number is\nbegin\n  return 1;\nend;"});
  QString text;
  ASSERT_TRUE(GetProcSource(session_, "", "PR", text));
  EXPECT_EQ(text, "CREATE OR REPLACE procedure pr is\nbegin\n  null;\nend;\n\n/");
  compileAgain(text);
  EXPECT_EQ(status("PR", "PROCEDURE"), "VALID");
  ASSERT_TRUE(GetProcSource(session_, "demo", "FN", text));
  EXPECT_EQ(text, "CREATE OR REPLACE function fn return number is\nbegin\n  return 1;\nend;\n\n/");
  GetProcSource(session_, "", "NO_SUCH_PROC", text);
  EXPECT_EQ(text, "CREATE OR REPLACE \n/");
}

TEST_F(SourceTest, ATypeBodyOfAnotherSchema) {
  run(scott(),
      {"create or replace type st as object (\n  n number,\n  member function twice return number\n);",
       "create or replace type body st as\n  member function twice return number is\n  begin\n"
       "    return n * 2;\n  end;\nend;",
       "grant execute on st to demo"});
  // A grantee sees the type; its body only who may read any source.
  QString decl, body;
  // Type texts start with "CREATE" alone, without "OR REPLACE", and end with "/\n".
  ASSERT_TRUE(GetTypeSource(session_, "scott", "ST", decl, false));
  EXPECT_EQ(decl, "CREATE type st as object (\n  n number,\n  member function twice return number\n);\n/\n");
  // The body is read through the system session, with the owner in mixed case.
  ASSERT_TRUE(GetTypeSource(system(), "Scott", "ST", body, true));
  EXPECT_EQ(body,
            "CREATE type body st as\n  member function twice return number is\n  begin\n"
            "    return n * 2;\n  end;\nend;\n/\n");
  // The user's own schema has no ST, so the body text is emptied.
  GetTypeSource(session_, "", "ST", body, true);
  EXPECT_EQ(body, "");
}

}  // namespace
