// Faulty PL/SQL ends in an Oracle error with the right code, never a crash.
#include "plsql_fixture.h"

namespace qm::engine::testing {
namespace {

// One faulty block and the code it must fail with, given as a positive ORA number (6531, not
// -6531). The name becomes the test's name suffix through the generator of the instantiation
// below, so each name must be unique and use only letters, digits and underscores.
struct ErrorCase {
  const char* name;
  const char* block;
  int code;
};

// Joins the PL/SQL fixture, which supplies the demo_ session, with gtest's parameter interface, so
// that each entry of kCases runs as a test of its own.
class PlsqlErrors : public PlsqlTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(PlsqlErrors, RaisesOracleError) {
  const ErrorCase& c = GetParam();
  // errorOf gives the code of the error the block ends in. The block text is streamed into the
  // failure message so that a failing case shows what ran.
  EXPECT_EQ(errorOf(*demo_, c.block), c.code) << c.block;
  // errorOf gives 0 when a block succeeds, so this shows that the failure left the session able to
  // run the next block rather than broken or stuck partway through.
  EXPECT_EQ(errorOf(*demo_, "begin null; end;"), 0);  // the session goes on
}

// Codes are compared exactly, so a case that expects a compile error (6550) fails if the engine
// reports a runtime error such as 6502 instead. Raising with -1, outside the range
// raise_application_error takes, must end in 21000 rather than in -1.
const ErrorCase kCases[] = {
    {"UninitialisedNestedTable", "declare type n_t is table of number; n n_t; begin n(1) := 1; end;", 6531},
    {"SubscriptBeyondCount", "declare type n_t is table of number; n n_t := n_t(); begin n(1) := 1; end;",
     6533},
    {"MissingIndexByElement",
     "declare type t is table of number index by pls_integer; x t; v number; begin v := x(3); end;", 1403},
    {"NullObjectAttribute", "declare type r is record (a number); x r; begin x.b := 1; end;", 6550},
    {"EndlessRecursion",
     "declare function f(n number) return number is begin return f(n + 1); end; begin if f(1) = 0 then null; end if; end;",
     6500},
    {"FunctionWithoutReturn",
     "declare function f return number is begin null; end; v number; begin v := f; end;", 6550},
    {"CaseNotFound", "declare x number := 3; begin case x when 1 then null; end case; end;", 6592},
    {"ZeroDivide", "declare x number := 0; begin x := 1 / x; end;", 1476},
    {"CharacterToNumber", "declare x number; begin x := 'abc'; end;", 6502},
    {"InvalidCursor", "declare cursor c is select 1 from dual; v number; begin fetch c into v; end;", 1001},
    {"CursorAlreadyOpen", "declare cursor c is select 1 from dual; begin open c; open c; end;", 6511},
    {"RaiseApplicationErrorOutOfRange", "begin raise_application_error(-1, 'x'); end;", 21000},
    {"NotNullVariable", "declare x number not null := 1; begin x := null; end;", 6502},
    {"AssignToConstant", "declare c constant number := 1; begin c := 2; end;", 6550},
    {"SyntaxError", "begin if then end;", 6550},
    {"UnterminatedString", "begin x := 'abc; end;", 1756},
    {"DynamicSqlError", "begin execute immediate 'select from'; end;", 936},
    {"ReraiseOutsideHandler", "declare e exception; begin raise e; exception when others then raise; end;",
     6510},
    // a BOOLEAN where another type belongs is a compile error, not ORA-06502
    {"BooleanToPutLine", "begin dbms_output.put_line(true); end;", 6550},
    {"BooleanArgument", "declare procedure p(x varchar2) is begin null; end; begin p(1 = 1); end;", 6550},
    {"BooleanToText", "declare v varchar2(10); begin v := true; end;", 6550},
    {"ConditionToNumber", "declare n number; begin n := 1 > 0; end;", 6550},
    {"NumberToBoolean", "declare b boolean; begin b := 1; end;", 6550},
    {"BooleanConcatenated", "declare b boolean := true; begin dbms_output.put_line('x' || b); end;", 6550},
    {"NumberAsCondition", "begin if 1 then null; end if; end;", 6550},
    // an OUT parameter takes a variable
    {"LiteralForOutParameter",
     "declare x number; procedure p(a number, b out number) is begin b := a; end; begin p(1, 2); end;", 6550},
    {"ExpressionForInOutParameter",
     "declare x number; procedure p(b in out number) is begin b := 1; end; begin p(b => x + 1); end;", 6550},
    {"TextAsLoopCondition", "declare s varchar2(1) := 'x'; begin while s loop null; end loop; end;", 6550},
};

// Trace: f(1 = 1) returns 'T' and f(b) returns 'F' because b was set to null, so s is 'TF'. Then
// ('TF' = 'x') or 'TF' in ('a', 'b') makes b false, so the IF prints 'ok TF' and the WHILE body
// never runs.
TEST_F(PlsqlTest, BooleansStillGoWhereBooleansBelong) {
  EXPECT_EQ(runWithOutput("declare b boolean := 1 < 2; n number; s varchar2(10); "
                          "function f(x boolean) return varchar2 is begin if x then return 'T'; end if; "
                          "return 'F'; end; begin b := b and not (n is null); b := null; n := null; "
                          "s := f(1 = 1) || f(b); b := (s = 'x') or s in ('a', 'b'); "
                          "if b = false and s = 'TF' then dbms_output.put_line('ok ' || s); end if; "
                          "while b loop b := false; end loop; end;"),
            (std::vector<std::string>{"ok TF"}));
}

// Known codes come back with their placeholders left empty, as in "(.)" and "()". A user code such
// as -20001 has no text after the colon, the positive 100 maps to ORA-01403, and an unknown code
// gets the not-found message rather than raising.
TEST_F(PlsqlTest, SqlerrmOfACodeGivesOraclesMessage) {
  EXPECT_EQ(runWithOutput("begin dbms_output.put_line(sqlerrm(-1)); dbms_output.put_line(sqlerrm(-2291)); "
                          "dbms_output.put_line(sqlerrm(-1400)); dbms_output.put_line(sqlerrm(-942)); "
                          "dbms_output.put_line(sqlerrm(-20001)); dbms_output.put_line(sqlerrm(100)); "
                          "dbms_output.put_line(sqlerrm(-99999)); end;"),
            (std::vector<std::string>{"ORA-00001: unique constraint (.) violated",
                                      "ORA-02291: integrity constraint (.) violated - parent key not found",
                                      "ORA-01400: cannot insert NULL into ()",
                                      "ORA-00942: table or view does not exist",
                                      "ORA-20001: ", "ORA-01403: no data found",
                                      "ORA-99999: Message 99999 not found;  product=RDBMS; facility=ORA"}));
  // Without an argument, SQLERRM inside a handler reports the exception being handled, here the
  // predefined DUP_VAL_ON_INDEX as ORA-00001.
  EXPECT_EQ(runWithOutput("begin raise dup_val_on_index; exception when others then "
                          "dbms_output.put_line(sqlerrm); end;"),
            (std::vector<std::string>{"ORA-00001: unique constraint (.) violated"}));
}

// Tests are named Blocks/PlsqlErrors.RaisesOracleError/<name>, for example .../ZeroDivide, so a
// failure points straight at its case.
INSTANTIATE_TEST_SUITE_P(Blocks, PlsqlErrors, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qm::engine::testing
