/*
 * Checks the SQL tokenizer and the statement classifier against fixed inputs. The tokenizer tests
 * cover identifier case folding, character offsets with line and column, and string, number, bind
 * and operator tokens. They also cover optional comment and hint tokens, and the error code and
 * offset thrown for malformed text. Tokens are checked by index, so each test depends on the exact
 * token sequence, including the end token that comes last. classify is checked for its statement
 * kind and, for DDL, its object type, owner, name, flags and the token index after the name.
 */
#include <gtest/gtest.h>

#include "engine/sql/Lexer.h"

using namespace qm::engine;
using namespace qm::engine::sql;

namespace {

// Tokenizes with default options unless the test passes its own, so comments and hints are dropped
// by default.
std::vector<Token> lex(std::string_view s, LexOptions o = {}) { return tokenize(s, o); }

// Returns the character offset carried by the OraError that tokenize throws, and stores its code
// when a pointer is given. It returns -2 when nothing is thrown, which no expected offset equals,
// so input that lexes cleanly fails the check.
int errorOffset(std::string_view s, int* code = nullptr) {
  try {
    tokenize(s);
  } catch (const OraError& e) {
    if (code) *code = e.code();
    return e.offset();
  }
  return -2;
}

}  // namespace

// Expected tokens: SELECT ENAME , "Mixed Name" , V_$SESSION , SERIAL# , RI . LINE# FROM EMP plus
// the end token, 15 in all. Unquoted names fold to upper case and keep $ and #. The quoted name
// keeps its case and loses its quotes.
TEST(SqlLexer, IdentifiersFoldAndQuotedKeepCase) {
  auto t = lex("select ename, \"Mixed Name\", v_$session, serial#, RI.Line# from emp");
  ASSERT_GE(t.size(), 14u);
  EXPECT_TRUE(t[0].is("SELECT"));
  EXPECT_EQ(t[1].text, "ENAME");
  EXPECT_EQ(t[3].type, TokenType::QuotedIdentifier);
  EXPECT_EQ(t[3].text, "Mixed Name");
  EXPECT_EQ(t[5].text, "V_$SESSION");
  EXPECT_EQ(t[7].text, "SERIAL#");
  EXPECT_EQ(t[9].text, "RI");
  EXPECT_TRUE(t[10].isOp("."));
  EXPECT_EQ(t[11].text, "LINE#");
  EXPECT_TRUE(t.back().isEnd());
}

TEST(SqlLexer, OffsetsCountCrLfAsTwoCharacters) {
  std::string s = "select\r\n  x\r\nfrom dual";
  auto t = lex(s);
  EXPECT_EQ(t[0].offset, 0);
  EXPECT_EQ(t[1].offset, 10);  // s e l e c t CR LF blank blank
  EXPECT_EQ(t[1].line, 2);
  EXPECT_EQ(t[1].column, 3);
  EXPECT_EQ(t[2].offset, 13);
  EXPECT_EQ(t[2].line, 3);
  EXPECT_EQ(t[3].offset, 18);
  EXPECT_EQ(t.back().offset, static_cast<int>(s.size()));
}

// offset counts characters and begin counts bytes. ü and ß each take two bytes in UTF-8, so the
// comma is character 14 but byte 16, and x is character 16.
TEST(SqlLexer, OffsetsAreCharactersNotBytes) {
  std::string s = "select 'Grüße', x from dual";
  auto t = lex(s);
  EXPECT_EQ(t[1].text, "Grüße");
  EXPECT_EQ(t[2].offset, 14);  // the comma: 7 + 7 characters
  EXPECT_EQ(t[2].begin, 16u);  // two 2-byte characters
  EXPECT_EQ(t[3].offset, 16);
}

// Doubled quotes collapse to one quote. q-quotes use paired brackets or a repeated character as
// the delimiter and keep inner quotes, and the q may be upper or lower case. The N prefix sets
// national. The nq token's offset 45 is where its prefix starts, not its quote.
TEST(SqlLexer, StringLiterals) {
  auto t = lex("'it''s' '' q'[a 'b' c]' Q'{x}' q'!y!' N'nat' nq'<z>'");
  ASSERT_EQ(t.size(), 8u);
  EXPECT_EQ(t[0].text, "it's");
  EXPECT_EQ(t[1].type, TokenType::String);
  EXPECT_EQ(t[1].text, "");
  EXPECT_EQ(t[2].text, "a 'b' c");
  EXPECT_EQ(t[3].text, "x");
  EXPECT_EQ(t[4].text, "y");
  EXPECT_EQ(t[5].text, "nat");
  EXPECT_TRUE(t[5].national);
  EXPECT_EQ(t[6].text, "z");
  EXPECT_EQ(t[6].offset, 45);
}

// Number text is kept as written. In 1..10 the number stops before a dot that is followed by
// another dot, which yields 1, the .. operator and 10, while a lone trailing dot as in 3. stays in
// the number.
TEST(SqlLexer, Numbers) {
  auto t = lex("1 1.5 .5 1e10 2.5E-3 1..10 3.");
  EXPECT_EQ(t[0].text, "1");
  EXPECT_EQ(t[1].text, "1.5");
  EXPECT_EQ(t[2].text, ".5");
  EXPECT_EQ(t[3].text, "1e10");
  EXPECT_EQ(t[4].text, "2.5E-3");
  EXPECT_EQ(t[5].text, "1");
  EXPECT_TRUE(t[6].isOp(".."));
  EXPECT_EQ(t[7].text, "10");
  EXPECT_EQ(t[8].text, "3.");
}

TEST(SqlLexer, BindsAndOperators) {
  // Token indexes: x0 :=1 :Id2 ||3 :1 4 =>5 a6 .7 b8 (9 +10 )11, then the comparison and other
  // operators from 12 to 19, and the quoted bind at 20. isOuterJoinMarker is asked about the ( at
  // index 9.
  auto t = lex("x := :Id || :1 => a.b (+) <> != ^= >= <= ** % @ :\"q\"");
  EXPECT_TRUE(t[1].isOp(":="));
  EXPECT_EQ(t[2].type, TokenType::Bind);
  // A named bind folds to upper case like an identifier, while a quoted bind keeps its case and
  // sets quotedBind.
  EXPECT_EQ(t[2].text, "ID");
  EXPECT_TRUE(t[3].isOp("||"));
  EXPECT_EQ(t[4].type, TokenType::Bind);
  EXPECT_EQ(t[4].text, "1");
  EXPECT_TRUE(t[5].isOp("=>"));
  EXPECT_TRUE(isOuterJoinMarker(t, 9));
  EXPECT_TRUE(t[12].isOp("<>"));
  EXPECT_TRUE(t[13].isOp("!="));
  EXPECT_TRUE(t[14].isOp("^="));
  EXPECT_TRUE(t[15].isOp(">="));
  EXPECT_TRUE(t[16].isOp("<="));
  EXPECT_TRUE(t[17].isOp("**"));
  EXPECT_TRUE(t[18].isOp("%"));
  EXPECT_TRUE(t[19].isOp("@"));
  EXPECT_EQ(t[20].type, TokenType::Bind);
  EXPECT_EQ(t[20].text, "q");
  EXPECT_TRUE(t[20].quotedBind);
}

TEST(SqlLexer, CommentsAndHints) {
  std::string s = "select /*+ CHOOSE */ a -- note\n, b /* c */ from t";
  auto t = lex(s);
  // With default options only select a , b from t and the end token remain.
  EXPECT_EQ(t.size(), 7u);
  auto k = lex(s, LexOptions{true, true});
  EXPECT_EQ(k[1].type, TokenType::Hint);
  EXPECT_EQ(k[1].text, " CHOOSE ");
  EXPECT_EQ(k[3].type, TokenType::Comment);
  EXPECT_EQ(k[3].text, "-- note");
  EXPECT_EQ(k[6].type, TokenType::Comment);
}

TEST(SqlLexer, ErrorsCarryOffsets) {
  int code = 0;
  EXPECT_EQ(errorOffset("select 'abc from dual", &code), 7);
  EXPECT_EQ(code, 1756);
  EXPECT_EQ(errorOffset("select \"abc from dual", &code), 7);
  EXPECT_EQ(code, 1740);
  EXPECT_EQ(errorOffset("select \"\" from dual", &code), 7);
  EXPECT_EQ(code, 1741);
  EXPECT_EQ(errorOffset("select a\\b from dual", &code), 8);
  EXPECT_EQ(code, 911);
  EXPECT_EQ(errorOffset("select 1 /* open", &code), 9);
  EXPECT_EQ(code, 1742);
}

TEST(SqlLexer, Classify) {
  // Leading blanks and comments are skipped, WITH and parenthesised queries count as Select, and a
  // DELETE without FROM is still Delete.
  EXPECT_EQ(classify("  select 1 from dual").kind, StatementKind::Select);
  EXPECT_EQ(classify("WITH a AS (select 1 from dual) select * from a").kind, StatementKind::Select);
  EXPECT_EQ(classify("((select 1 from dual))").kind, StatementKind::Select);
  EXPECT_EQ(classify("delete tmppackgen where 1=1").kind, StatementKind::Delete);
  EXPECT_EQ(classify("begin\nnull;\nend;").kind, StatementKind::PlSqlBlock);
  EXPECT_EQ(classify("declare x number; begin null; end;").kind, StatementKind::PlSqlBlock);
  EXPECT_EQ(classify("commit").kind, StatementKind::Transaction);
  EXPECT_EQ(classify("ALTER SESSION SET x = 1").kind, StatementKind::Session);
  EXPECT_EQ(classify("alter system kill session '1,2'").objectType, "SYSTEM");
  EXPECT_EQ(classify("explain plan for select 1 from dual").kind, StatementKind::Explain);
  EXPECT_EQ(classify("-- only a comment\n").kind, StatementKind::Other);

  auto c = classify("create or replace package body Scott.\"Pk\" is end;");
  EXPECT_EQ(c.kind, StatementKind::Ddl);
  EXPECT_TRUE(c.orReplace);
  EXPECT_TRUE(c.plsqlUnit);
  EXPECT_EQ(c.objectType, "PACKAGE BODY");
  EXPECT_EQ(c.owner, "SCOTT");
  EXPECT_EQ(c.name, "Pk");
  // The name starts with the owner: "create or replace package body " is 31 characters. The owner
  // folds to SCOTT while the quoted part keeps Pk.
  EXPECT_EQ(c.nameOffset, 31);

  c = classify("CREATE UNIQUE INDEX emp_ux ON emp(ename)");
  EXPECT_EQ(c.objectType, "INDEX");
  EXPECT_TRUE(c.unique);
  EXPECT_EQ(c.name, "EMP_UX");
  // afterName indexes the first token after the object name, so the parser can go on from there.
  EXPECT_TRUE(c.tokens[c.afterName].is("ON"));

  c = classify("create public synonym dual for sys.dual");
  EXPECT_TRUE(c.publicSynonym);
  EXPECT_EQ(c.objectType, "SYNONYM");

  c = classify("create or replace force view v as select 1 x from dual");
  EXPECT_TRUE(c.force);
  EXPECT_FALSE(c.plsqlUnit);
  EXPECT_EQ(c.objectType, "VIEW");

  // The trailing COMPILE DEBUG BODY comes after the name, so the type stays PACKAGE and not
  // PACKAGE BODY.
  c = classify("ALTER PACKAGE pk COMPILE DEBUG BODY");
  EXPECT_EQ(c.objectType, "PACKAGE");
  EXPECT_EQ(c.name, "PK");

  // A three-part name on COMMENT ON COLUMN splits into owner, table name and column.
  c = classify("comment on column scott.emp.ename is 'x'");
  EXPECT_EQ(c.objectType, "COLUMN");
  EXPECT_EQ(c.owner, "SCOTT");
  EXPECT_EQ(c.name, "EMP");
  EXPECT_EQ(c.column, "ENAME");

  c = classify("drop type body t");
  EXPECT_EQ(c.objectType, "TYPE BODY");
  // GLOBAL TEMPORARY is skipped as a modifier before TABLE.
  c = classify("create global temporary table t (x number)");
  EXPECT_EQ(c.objectType, "TABLE");
  EXPECT_EQ(c.name, "T");
  c = classify("truncate table t");
  EXPECT_EQ(c.kind, StatementKind::Ddl);
  EXPECT_EQ(c.name, "T");
}
