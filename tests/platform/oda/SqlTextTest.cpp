// Bind and macro scanning, script splitting and the editable-query target.
#include <gtest/gtest.h>

#include "platform/oda/SqlText.h"

using namespace qm::oda::sqltext;

namespace {

// BindCase pairs an SQL text with the bind names bindNames should return, in the order they first
// appear.
struct BindCase {
  const char* sql;
  QStringList names;
};

class BindNames : public ::testing::TestWithParam<BindCase> {};

// Names come back once each, spelled as first seen, so ":ID, :id, :Id" gives only "ID". Colons
// inside literals, comments, double-quoted names, q-quotes and time formats yield nothing. ":=" is
// no bind, and a trigger's ":new" gives none. A quoted bind ":\"Mixed\"" is reported without its
// quotes, and positional ":1" gives "1".
TEST_P(BindNames, FoundOutsideStringsAndComments) {
  EXPECT_EQ(bindNames(QString::fromUtf8(GetParam().sql)), GetParam().names);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, BindNames,
    ::testing::Values(BindCase{"select * from t where a = :A and b = :b", {"A", "b"}},
                      BindCase{"select :ID, :id, :Id from dual", {"ID"}},
                      BindCase{"select ':x' from dual -- :y\n where /* :z */ c = :w", {"w"}},
                      BindCase{"begin :r := f(:p); x := 1; end;", {"r", "p"}},
                      BindCase{"select to_char(sysdate, 'HH24:MI:SS') from dual", {}},
                      BindCase{"select \"a:b\" from t where x = :\"Mixed\"", {"Mixed"}},
                      BindCase{"create or replace trigger trg before insert on t for each row\n"
                               "begin :new.id := 1; end;",
                               {}},
                      BindCase{"select q'[it's :no]' from dual where a = :yes", {"yes"}},
                      BindCase{"update t set a = :1 where b = :2", {"1", "2"}}));

// macroNames lists each '&' name found outside literals and comments once, so "&cols" twice gives
// one entry. substituteMacros puts the callback's value in every place a name occurs and leaves
// the '&no' literal and the '-- &nope' comment as written. The lookup here matches "Tab" ignoring
// case.
TEST(Macros, NamedOutsideStringsAndComments) {
  const QString sql = "select &cols from &Tab where a = '&no' -- &nope\n and b = &cols";
  EXPECT_EQ(macroNames(sql), (QStringList{"cols", "Tab"}));
  const QString out = substituteMacros(sql, [](const QString& n) -> std::optional<QString> {
    if (n == "cols") return QStringLiteral("a, b");
    if (n.compare("tab", Qt::CaseInsensitive) == 0) return QStringLiteral("emp");
    return std::nullopt;
  });
  EXPECT_EQ(out, "select a, b from emp where a = '&no' -- &nope\n and b = a, b");
}

// A lone "\n", a lone "\r" and an existing "\r\n" each become exactly one "\r\n", so the "\r\n"
// already in the text is not doubled.
TEST(CrLf, EveryBreakBecomesCrLf) {
  EXPECT_EQ(toCrLf("a\nb\r\nc\rd"), "a\r\nb\r\nc\r\nd");
  EXPECT_EQ(toCrLf("no break"), "no break");
}

// name only labels a failing row in the output; statements holds the expected texts in order.
struct ScriptCase {
  const char* name;
  const char* script;
  QStringList statements;
};

class Scripts : public ::testing::TestWithParam<ScriptCase> {};

// Only each statement's text is compared. The ';' or '/' line that ends it, and the blanks and
// comments around it, are not part of the text.
TEST_P(Scripts, SplitIntoStatements) {
  QStringList got;
  for (const ScriptStatement& s : splitScript(QString::fromUtf8(GetParam().script))) got << s.text;
  EXPECT_EQ(got, GetParam().statements) << GetParam().name;
}

// Plain SQL ends at ';' or at a line holding only '/', and ";" followed by "/" still gives one
// statement. PL/SQL units (create procedure, package, package body or type body, begin and declare
// blocks) keep their inner semicolons and final "end;", and run to a '/' line or the end of the
// text. PROMPT, REM and set lines are dropped, but SET TRANSACTION is kept. A '/' inside a comment
// or before "2" does not end anything.
INSTANTIATE_TEST_SUITE_P(
    Table, Scripts,
    ::testing::Values(
        ScriptCase{"two_sql",
                   "create table t (a number);\ninsert into t values (1);\n",
                   {"create table t (a number)", "insert into t values (1)"}},
        ScriptCase{"slash_ends_sql",
                   "select 1 from dual\n/\nselect 2 from dual\n",
                   {"select 1 from dual", "select 2 from dual"}},
        ScriptCase{"semicolon_then_slash_runs_once", "delete from t;\n/\n", {"delete from t"}},
        ScriptCase{"semicolon_in_string", "insert into t values ('a;b');", {"insert into t values ('a;b')"}},
        ScriptCase{"blank_and_comments_skipped",
                   "\n\n-- heading\n/* block\n comment */\nselect 1 from dual;\n\n-- tail\n",
                   {"select 1 from dual"}},
        ScriptCase{"plsql_to_slash",
                   "create or replace procedure p is\nbegin\n  null;\nend;\n/\nselect 1 from dual;",
                   {"create or replace procedure p is\nbegin\n  null;\nend;", "select 1 from dual"}},
        ScriptCase{"plsql_to_end_of_text",
                   "CREATE OR REPLACE PACKAGE pk AS\n  PROCEDURE a;\nEND pk;\n",
                   {"CREATE OR REPLACE PACKAGE pk AS\n  PROCEDURE a;\nEND pk;"}},
        ScriptCase{"package_and_body",
                   "create package pk as\n procedure a;\nend;\n/\ncreate package body pk as\n"
                   " procedure a is begin null; end;\nend;\n/\n",
                   {"create package pk as\n procedure a;\nend;",
                    "create package body pk as\n procedure a is begin null; end;\nend;"}},
        ScriptCase{"anonymous_blocks",
                   "begin\n  null;\nend;\n/\ndeclare x number;\nbegin x := 1; end;",
                   {"begin\n  null;\nend;", "declare x number;\nbegin x := 1; end;"}},
        ScriptCase{"type_body",
                   "create or replace type body tt as\n member function f return number is\n"
                   " begin return 1; end;\nend;\n/",
                   {"create or replace type body tt as\n member function f return number is\n"
                    " begin return 1; end;\nend;"}},
        ScriptCase{"tool_lines_skipped",
                   "PROMPT Inserting into EMP's table\nREM a remark\nset define off\n"
                   "insert into emp values (1);\nSET TRANSACTION READ ONLY;\n",
                   {"insert into emp values (1)", "SET TRANSACTION READ ONLY"}},
        ScriptCase{"slash_in_comment_of_unit",
                   "begin\n/*\n/\n*/\n null;\nend;\n/\n",
                   {"begin\n/*\n/\n*/\n null;\nend;"}},
        ScriptCase{"division_is_not_a_slash_line", "select 4\n/ 2 from dual;", {"select 4\n/ 2 from dual"}},
        ScriptCase{"crlf_lines",
                   "select 1 from dual\r\n/\r\nbegin null; end;\r\n/\r\n",
                   {"select 1 from dual", "begin null; end;"}},
        ScriptCase{"empty", "  \n -- nothing\n", {}}));

TEST(Scripts, StatementsKnowWhereTheyStart) {
  const QString script = "-- c\nselect 1 from dual;\n\nbegin\n null;\nend;\n/\n";
  const auto st = splitScript(script);
  ASSERT_EQ(st.size(), 2);
  EXPECT_EQ(st[0].offset, 5);
  EXPECT_EQ(st[0].line, 2);
  EXPECT_FALSE(st[0].plsql);
  EXPECT_EQ(st[1].line, 4);
  EXPECT_TRUE(st[1].plsql);
  EXPECT_EQ(script.mid(st[1].offset, 5), "begin");
}

struct TargetCase {
  const char* sql;
  const char* table;
};

class Targets : public ::testing::TestWithParam<TargetCase> {};

// updateTarget names a table only for a select from one table without join, subquery in FROM,
// distinct, set operator or group by. A scalar subquery in the select list is allowed. Schema
// prefix and quotes stay as written, and every other query gives an empty table.
TEST_P(Targets, SingleTableQueriesOnly) {
  EXPECT_EQ(updateTarget(QString::fromUtf8(GetParam().sql)).table, QString::fromUtf8(GetParam().table));
}

INSTANTIATE_TEST_SUITE_P(
    Queries, Targets,
    ::testing::Values(
        TargetCase{"select t.*, rowid from emp t", "emp"},
        TargetCase{"SELECT a, (select max(x) from y) m, ROWID FROM scott.emp WHERE a > 1", "scott.emp"},
        TargetCase{"select * from \"Mixed\" order by 1", "\"Mixed\""},
        TargetCase{"select e.*, rowid from emp e, dept d", ""},
        TargetCase{"select * from emp join dept using (deptno)", ""},
        TargetCase{"select * from (select * from emp)", ""}, TargetCase{"select distinct a from emp", ""},
        TargetCase{"select a from emp union select a from emp2", ""},
        TargetCase{"select a, count(*) from emp group by a", ""}, TargetCase{"update emp set a = 1", ""}));

// The password after "identified by" becomes eight asterisks, also when quoted with a blank inside
// and when comments stand between "identified" and "by". The old password after "replace" is
// masked too.
TEST(Secrets, PasswordsAreMasked) {
  EXPECT_EQ(maskSecrets("alter user scott identified by tiger;"), "alter user scott identified by ********;");
  EXPECT_EQ(maskSecrets("CREATE USER u IDENTIFIED BY \"p w\" DEFAULT TABLESPACE x"),
            "CREATE USER u IDENTIFIED BY ******** DEFAULT TABLESPACE x");
  EXPECT_EQ(maskSecrets("alter user me identified by new1 replace old1"),
            "alter user me identified by ******** replace ********");
  EXPECT_EQ(maskSecrets("alter user me identified /* x */ -- y\n by new1"),
            "alter user me identified /* x */ -- y\n by ********");
}

// Upper-case names stay bare; any lower-case letter or blank makes the name quoted.
TEST(Identifiers, QuotedOnlyWhenNeeded) {
  EXPECT_EQ(quoteIdentifier("EMPNO"), "EMPNO");
  EXPECT_EQ(quoteIdentifier("Mixed Case"), "\"Mixed Case\"");
  EXPECT_EQ(quoteIdentifier("lower"), "\"lower\"");
}

}  // namespace
