/*
 * Tests the PL/SQL parser on its own, with no server. Anonymous blocks as the client program sends
 * them, and stored units of many kinds, must parse without throwing. Syntax errors must come back
 * as a SyntaxError whose CompileError holds a 1-based line and column and a message that starts
 * with the expected PLS code. Very deep nesting must end in a SyntaxError rather than a crash.
 */
#include <gtest/gtest.h>

#include "engine/plsql/Parser.h"

using namespace qm::engine::plsql;

namespace {

// Parses text as a unit or as an anonymous block, as unit chooses, and returns the error a
// SyntaxError carries. Other exceptions pass through and fail the calling test.
CompileError syntaxErrorOf(const std::string& text, bool unit) {
  try {
    if (unit)
      parseUnit(text);
    else
      parseAnonymousBlock(text);
  } catch (const SyntaxError& e) {
    return e.error;
  }
  return {0, 0, ""};
}

}  // namespace

TEST(PlsqlParser, ParsesTheProgramsOwnBlocks) {
  const char* blocks[] = {
      "begin\ndbms_application_info.set_module('Corvane Quillmoor','');\nend;",
      " begin  sys.dbms_output.enable(:buffer);  end;",
      " begin  sys.dbms_output.disable;  end;",
      "begin sys.dbms_output.get_line(:Line, :Status); end; ",
      "begin\n  SELECT 1\n  INTO :Result\n  FROM All_Objects\n  WHERE \n    Owner='SYS' and\n"
      "    Object_Name='DBMS_DEBUG' and\n    Object_Type='PACKAGE';\nexception\n  when Others then\n"
      "    :Result:= 0;\nend;\n",
      ("declare\n  RI DBMS_DEBUG.Runtime_Info;\nbegin\n  :Status:= DBMS_DEBUG.Synchronize(RI, 0/*1*/);\n"
       "  :LineNo        := RI.Line#;\n  :UnitNameSpace := RI.Program.NameSpace;\nend;"),
  };
  for (const char* b : blocks) {
    EXPECT_NO_THROW(parseAnonymousBlock(b)) << b;
  }
}

// Units of many kinds must parse, from a procedure using most statement forms to object, nested
// table and varray types.
TEST(PlsqlParser, ParsesUnitsOfEveryKind) {
  const char* units[] = {
      "PROCEDURE p(a IN NUMBER, b OUT VARCHAR2, c IN OUT DATE := SYSDATE) IS\n"
      "  CURSOR cur(x NUMBER) IS SELECT * FROM emp WHERE deptno = x;\n"
      "  r emp%ROWTYPE;\n  TYPE t_tab IS TABLE OF VARCHAR2(30) INDEX BY BINARY_INTEGER;\n"
      "  e EXCEPTION;\n  PRAGMA EXCEPTION_INIT(e, -20001);\nBEGIN\n"
      "  FOR i IN REVERSE 1..10 LOOP EXIT WHEN i < 3; CONTINUE; END LOOP;\n"
      "  FOR rec IN cur(10) LOOP NULL; END LOOP;\n"
      "  FOR rec IN (SELECT 1 x FROM dual) LOOP NULL; END LOOP;\n"
      "  SELECT ename INTO b FROM emp WHERE empno = a;\n"
      "  UPDATE emp SET sal = sal * 2 WHERE empno = a;\n"
      "  IF SQL%ROWCOUNT = 0 THEN RAISE e; ELSIF a IS NULL THEN NULL; ELSE b := 'x'; END IF;\n"
      "  CASE a WHEN 1 THEN NULL; ELSE NULL; END CASE;\n"
      "  EXECUTE IMMEDIATE 'delete x where a = :1' USING a;\n"
      "EXCEPTION WHEN NO_DATA_FOUND OR TOO_MANY_ROWS THEN NULL; WHEN OTHERS THEN RAISE;\nEND p;",
      "FUNCTION f(a NUMBER) RETURN NUMBER IS BEGIN RETURN a * 2; END;",
      "PACKAGE pk AS\n  g NUMBER := 1;\n  PROCEDURE p;\n  FUNCTION f(x NUMBER) RETURN NUMBER;\n"
      "  FUNCTION f(x VARCHAR2) RETURN NUMBER;\nEND pk;",
      "PACKAGE BODY pk AS\n  PROCEDURE p IS BEGIN NULL; END;\n"
      "  FUNCTION f(x NUMBER) RETURN NUMBER IS BEGIN RETURN x; END;\n"
      "  FUNCTION f(x VARCHAR2) RETURN NUMBER IS BEGIN RETURN 0; END;\nBEGIN\n  g := 2;\nEND pk;",
      "TRIGGER trg BEFORE INSERT OR UPDATE OF sal ON emp FOR EACH ROW WHEN (new.sal > 0)\n"
      "BEGIN :new.ename := UPPER(:new.ename); END;",
      "TYPE point AS OBJECT (x NUMBER, y NUMBER, MEMBER FUNCTION len RETURN NUMBER);",
      "TYPE BODY point AS MEMBER FUNCTION len RETURN NUMBER IS BEGIN RETURN SQRT(x*x + y*y); END; END;",
      "TYPE numbers AS TABLE OF NUMBER;",
      "TYPE names AS VARRAY(10) OF VARCHAR2(30);",
  };
  for (const char* u : units) {
    EXPECT_NO_THROW(parseUnit(u)) << u;
  }
}

// unit selects parseUnit over parseAnonymousBlock. line and col are the expected 1-based position,
// and start is the prefix the message must begin with.
struct ErrorCase {
  const char* text;
  bool unit;
  int line, col;
  const char* start;
};

TEST(PlsqlParser, SyntaxErrorsCarryLineAndColumn) {
  const ErrorCase cases[] = {
      {"begin\n  x := 1\nend;", false, 3, 1, "PLS-00103: Encountered the symbol \"END\" when expecting"},
      {"begin\nnull;\n", false, 3, 1, "PLS-00103: Encountered the symbol \"end-of-file\""},
      {"PROCEDURE p IS\nBEGIN\n  IF x THEN NULL;\nEND;", true, 4, 4,
       "PLS-00103: Encountered the symbol \";\""},
      {"begin\n  select 1 from dual;\nend;", false, 2, 3, "PLS-00428"},
      {"begin 'abc", false, 1, 7, "PLS-00103"},
  };
  for (const auto& c : cases) {
    CompileError e = syntaxErrorOf(c.text, c.unit);
    EXPECT_EQ(e.line, c.line) << c.text;
    EXPECT_EQ(e.col, c.col) << c.text;
    // rfind at position 0 makes this a starts-with test, so only the message's prefix has to
    // match.
    EXPECT_EQ(e.text.rfind(c.start, 0), 0u) << c.text << " -> " << e.text;
  }
}

// Builds 5000 nested parentheses around 1 and expects the parser to report a SyntaxError rather
// than crash.
TEST(PlsqlParser, DeepNestingIsAnErrorNotACrash) {
  std::string t = "begin x := " + std::string(5000, '(') + "1" + std::string(5000, ')') + "; end;";
  EXPECT_THROW(parseAnonymousBlock(t), SyntaxError);
}
