// Hostile and careless input: edge values, runaway recursion, deep nesting.
// Each ends in an Oracle error or the right value, never a crash, and the
// session goes on.
#include <pthread.h>

#include <optional>
#include <string>

#include "engine/Memory.h"
#include "engine/server/ServerSession.h"
#include "plsql_fixture.h"

namespace qm::engine::testing {
namespace {

// ---- integer edge values: exact results where the 64-bit fast path overflows

struct ValueCase {
  // Used by PrintTo and as the suffix of the parameterised test's name.
  const char* name;
  const char* sql;
  const char* expected;
};

// gtest calls this overload to print a failing parameter, so a failure shows the case name instead
// of raw bytes.
void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.name; }

class EdgeValues : public ServerTest, public ::testing::WithParamInterface<ValueCase> {};

// A query's one value, or a block's :r.
TEST_P(EdgeValues, ComputeExactly) {
  const ValueCase& c = GetParam();
  // rfind("select", 0) == 0 is a prefix test: a text starting with "select" is a query read for
  // one value; any other text is a block that sets :r.
  if (std::string(c.sql).rfind("select", 0) == 0) {
    Rows rows = query(*demo_, c.sql);
    ASSERT_EQ(rows.size(), 1u) << c.sql;
    EXPECT_EQ(rows[0][0], c.expected) << c.sql;
    return;
  }
  auto st = demo_->prepare(c.sql);
  // :r is bound as an empty out value; after execute, outValue returns what the block assigned.
  st->bind("r", Value(), ParamDirection::Out);
  st->execute();
  EXPECT_EQ(st->outValue("r").toString(), c.expected) << c.sql;
}

// -9223372036854775808 is the smallest 64-bit integer; dividing it by -1, taking its abs or
// negating it gives 2^63 = 9223372036854775808, which a 64-bit integer cannot hold, so the exact
// result is expected. mod by -1 is 0. SQL and PL/SQL are checked alike.
const ValueCase kValueCases[] = {
    {"DivideMinByMinusOne", "select to_char(-9223372036854775808 / -1) from dual", "9223372036854775808"},
    {"ModMinByMinusOne", "select mod(-9223372036854775808, -1) from dual", "0"},
    {"AbsOfMin", "select to_char(abs(-9223372036854775808)) from dual", "9223372036854775808"},
    {"NegateMin", "select to_char(-(-9223372036854775808)) from dual", "9223372036854775808"},
    {"PlsqlAbsOfMin", "declare x number := -9223372036854775808; begin :r := to_char(abs(x)); end;",
     "9223372036854775808"},
    {"PlsqlDivideMinByMinusOne",
     "declare x number := -9223372036854775808; begin :r := to_char(x / -1); end;", "9223372036854775808"},
    {"PlsqlModMinByMinusOne", "declare x number := -9223372036854775808; begin :r := mod(x, -1); end;", "0"},
};

// The case name becomes the test name, so every name must be unique and usable as an identifier.
INSTANTIATE_TEST_SUITE_P(Numbers, EdgeValues, ::testing::ValuesIn(kValueCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- statements that must fail with Oracle's code and leave the session usable

struct LimitCase {
  const char* name;
  std::vector<const char*> setup;
  std::string statement;
  // The Oracle error code the statement must end with.
  int code;
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

// Runs on PlsqlTest so that functions and triggers can be created in setup.
class Limits : public PlsqlTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(Limits, FailWithOracleCodeAndTheSessionGoesOn) {
  const LimitCase& c = GetParam();
  // Setup runs outside the try, so a failing setup is not mistaken for the expected error.
  for (const char* s : c.setup) exec(*demo_, s);
  try {
    exec(*demo_, c.statement);
    // Reached only if the statement did not throw.
    ADD_FAILURE() << "no error";
  } catch (const OraError& e) {
    EXPECT_EQ(e.code(), c.code) << e.what();
  }
  // The session must still answer a query after the failure; no case creates QM_NO_SUCH, so the
  // count is 0.
  EXPECT_EQ(query(*demo_, "select count(*) from user_objects where object_name = 'QM_NO_SUCH'"),
            Rows({{"0"}}));
  // errorOf returns 0 for a block that runs, so the session still executes PL/SQL.
  EXPECT_EQ(errorOf(*demo_, "begin null; end;"), 0);
}

// Concatenates s n times; for example, repeated("(", 3) is "(((".
std::string repeated(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Each case steps just past a bound: 2147483647 + 1 and -2147483648 - 1 for the 32-bit integer
// types, a trigger or function that reaches itself again through SQL, endless PL/SQL recursion,
// 1001 in-list items (0 plus 1000 ones), and nesting thousands deep in SQL and in blocks.
const LimitCase kLimitCases[] = {
    {"PlsIntegerOverflow", {}, "declare x pls_integer := 2147483647; begin x := x + 1; end;", 1426},
    {"PlsIntegerUnderflow", {}, "declare x binary_integer := -2147483648; begin x := x - 1; end;", 1426},
    {"RowTriggerInsertingIntoItsOwnTable",
     {"create table rec_t (n number)",
      "create trigger rec_t_bi before insert on rec_t for each row begin insert into rec_t values (:new.n + 1); "
      "end;"},
     "insert into rec_t values (1)",
     36},
    {"FunctionCallingItselfThroughSql",
     {"create function rec_f(n number) return number is x number; begin "
      "execute immediate 'select rec_f(:n) from dual' into x using n + 1; return x; end;"},
     "select rec_f(1) from dual",
     36},
    {"EndlessPlsqlRecursion",
     {"create function rec_g(n number) return number is begin return rec_g(n + 1); end;"},
     "begin if rec_g(1) = 0 then null; end if; end;",
     6500},
    {"ChainedNots", {}, "begin if " + repeated("not ", 20000) + "true then null; end if; end;", 6550},
    {"NestedSubprograms",
     {},
     "declare " + repeated("procedure p is ", 10000) + repeated("begin null; end; ", 10000) +
         "begin null; end;",
     6550},
    {"LongPlusChain", {}, "declare x number; begin x := 1" + repeated(" + 1", 100000) + "; end;", 6550},
    {"InListOverAThousand", {}, "select 1 from dual where 1 in (0" + repeated(", 1", 1000) + ")", 1795},
    // nesting past the parser's bound: Oracle's error for subqueries, and for
    // any other nesting the one for what this server does not take
    {"DeepSubqueries",
     {},
     "select " + repeated("(select ", 300) + "1" + repeated(" from dual)", 300) + " from dual",
     1778},
    {"DeepSubqueriesInWhere",
     {},
     "select 1 from dual where 1 in " + repeated("(select 1 from dual where 1 in ", 300) + "(1)" +
         repeated(")", 300),
     1778},
    {"DeepInlineViews",
     {},
     "select * from " + repeated("(select * from ", 300) + "dual" + repeated(")", 300),
     1778},
    {"DeepParentheses", {}, "select " + repeated("(", 3000) + "1" + repeated(")", 3000) + " from dual", 3001},
    {"DeepCase",
     {},
     "select " + repeated("case when 1 = 1 then ", 500) + "1" + repeated(" end", 500) + " from dual",
     3001},
    {"DeepCalls", {}, "select " + repeated("abs(", 2000) + "1" + repeated(")", 2000) + " from dual", 3001},
    {"DeepParenthesesInsideASubquery",
     {},
     "select (select " + repeated("(", 3000) + "1" + repeated(")", 3000) + " from dual) from dual",
     3001},
    {"DeepParenthesesInABlock",
     {},
     "declare x number; begin x := " + repeated("(", 3000) + "1" + repeated(")", 3000) + "; end;",
     6550},
    {"DeepIfsInABlock",
     {},
     "begin " + repeated("if 1 = 1 then ", 3000) + "null;" + repeated(" end if;", 3000) + " end;",
     6550},
    {"DeepSubqueriesInABlock",
     {},
     "declare x number; begin select " + repeated("(select ", 300) + "1" + repeated(" from dual)", 300) +
         " into x from dual; end;",
     6550},
};

// A function whose own SQL calls it is stored INVALID at first (its name is
// not in the catalog yet) and recompiles on the first call, in the middle of
// resolving that very call.
TEST_F(PlsqlTest, InvalidFunctionRecompilingInsideItsOwnCallRuns) {
  // Creation reports 24344 because the body's select names rec_h before rec_h is in the catalog.
  EXPECT_EQ(errorOf(*demo_,
                    "create function rec_h(n number) return number is x number; begin "
                    "if n > 3 then return n; end if; select rec_h(n + 1) into x from dual; return x; end;"),
            24344);
  // rec_h(1) selects rec_h(2), then rec_h(3), then rec_h(4); 4 > 3 returns 4, which comes back up
  // through each level.
  EXPECT_EQ(query(*demo_, "select rec_h(1) from dual"), Rows({{"4"}}));
  // The call recompiled the function, so it is now stored as VALID.
  EXPECT_EQ(query(*demo_, "select status from user_objects where object_name = 'REC_H'"), Rows({{"VALID"}}));
}

// A worker thread's stack may be far smaller than the call bound needs:
// endless recursion there is still ORA-06500, not a crash.
TEST_F(PlsqlTest, EndlessRecursionOnASmallStackIsAStorageError) {
  exec(*demo_, "create function rec_s(n number) return number is begin return rec_s(n + 1); end;");
  // Carries the session in and the error code out through the C-style thread entry; -1 means the
  // thread never set it.
  struct Run {
    Session* session;
    int code = -1;
  } run{demo_.get()};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // A 1 MiB stack, much smaller than the default thread stack on common Linux systems.
  pthread_attr_setstacksize(&attr, 1024 * 1024);
  pthread_t thread;
  // A lambda with no captures converts to the plain function pointer that pthread_create needs.
  auto body = [](void* p) -> void* {
    auto* r = static_cast<Run*>(p);
    r->code = errorOf(*r->session, "begin if rec_s(1) = 0 then null; end if; end;");
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, body, &run), 0);
  // run.code is read only after the join, when the thread has written it.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  EXPECT_EQ(run.code, 6500);
  // The same session, used on the main thread, still runs a block afterwards.
  EXPECT_EQ(errorOf(*demo_, "begin null; end;"), 0);
}

INSTANTIATE_TEST_SUITE_P(Statements, Limits, ::testing::ValuesIn(kLimitCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the session memory bound: ORA-04030 for the call that grows past it,
// impossible sizes refused before anything is allocated

class MemoryBound : public PlsqlTest, public ::testing::WithParamInterface<LimitCase> {
protected:
  // 64 << 20 = 67108864 bytes, that is 64 MiB.
  static constexpr std::int64_t kBound = std::int64_t{64} << 20;
  // Replaces the fixture's server with one on the same file that has the memory bound and a 300 ms
  // lock timeout; the session is dropped before its server.
  void SetUp() override {
    PlsqlTest::SetUp();
    demo_.reset();
    server_.reset();
    ServerOptions o;
    o.lockTimeout = std::chrono::milliseconds(300);
    o.sessionMemoryLimit = kBound;
    server_ = Server::openFile(dir_ + "/test.db", o);
    demo_ = server_->logon("demo", "demo");
  }
};

TEST_P(MemoryBound, StopsTheCallAndTheSessionGoesOn) {
  const LimitCase& c = GetParam();
  for (const char* s : c.setup) exec(*demo_, s);
  try {
    exec(*demo_, c.statement);
    ADD_FAILURE() << "no error";
  } catch (const OraError& e) {
    EXPECT_EQ(e.code(), c.code) << e.what();
  }
  // what the failed call built is gone again
  EXPECT_EQ(query(*demo_, "select count(*) from dual"), Rows({{"1"}}));
  // A block that builds 30000 × 3 = 90000 characters must still run under the bound, so the memory
  // the failed call held has been given back.
  EXPECT_EQ(errorOf(*demo_, "declare c clob := rpad('x', 30000); begin c := c || c || c; end;"), 0);
}

// Growth without end (a CLOB doubled from 'x' passes 64 MiB after 26 doublings, a collection of
// 32767-character strings), sizes of two billion requested at once, and a 500000-statement program
// whose own code exceeds the bound. lpad into a varchar2(10) ends in 6502 instead.
const LimitCase kMemoryCases[] = {
    {"ClobDoublingInALoop", {}, "declare c clob := 'x'; begin loop c := c || c; end loop; end;", 4030},
    {"CollectionGrowingInALoop",
     {},
     "declare type t is table of varchar2(32767) index by pls_integer; a t; begin "
     "for i in 1..100000000 loop a(i) := rpad('x', 32767); end loop; end;",
     4030},
    {"ExtendByTwoBillion",
     {},
     "declare type t is table of number; a t := t(); begin a.extend(2000000000); end;",
     4030},
    {"LobWriteFarAway", {}, "declare c clob := 'x'; begin dbms_lob.write(c, 1, 2000000000, 'y'); end;", 4030},
    {"ProgramLargerThanTheBound",
     {},
     "declare x number := 0; begin " + repeated("x := x + 1;\n", 500000) + "end;",
     4030},
    {"LpadToTwoBillion", {}, "declare v varchar2(10); begin v := lpad('x', 2000000000); end;", 6502},
};

INSTANTIATE_TEST_SUITE_P(Blocks, MemoryBound, ::testing::ValuesIn(kMemoryCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- long texts: refused where Oracle refuses them, and parsed at a cost in
// proportion to the text (what the call holds at its peak, never the whole
// text many times over)

struct LongCase {
  const char* name;
  std::string text;
  std::optional<int> code;  // none: the text runs
  // Text that must appear in the error message; the empty default is always found, so only cases
  // that name a message check it.
  const char* message = "";
  // Peak bound: bytesPerByte × text size + fixed; for the 10 MiB SQL literal, 6 × 10 MiB + 16 MiB
  // = 76 MiB.
  double bytesPerByte = 6;  // bound on the call's peak memory per byte of text
  double fixed = 16 << 20;  // and on what it may hold besides
};

void PrintTo(const LongCase& c, std::ostream* os) { *os << c.name; }

class LongTexts : public PlsqlTest, public ::testing::WithParamInterface<LongCase> {};

TEST_P(LongTexts, RefusedEarlyOrRunInProportion) {
  const LongCase& c = GetParam();
  // The dynamic_cast to a reference throws std::bad_cast if demo_ is not a ServerSession.
  MemoryMeter* meter = dynamic_cast<server::ServerSession&>(*demo_).memoryMeter();
  // The peak is reset and the current use noted, so peak minus before is this call's own growth
  // only.
  meter->resetPeak();
  const std::int64_t before = meter->used();
  try {
    auto st = demo_->prepare(c.text);
    st->execute();
    std::vector<Value> row;
    // Queries that run are fetched to the end, so the cost of their results counts too.
    while (st->fetch(row)) {}
    EXPECT_FALSE(c.code.has_value()) << "no error";
  } catch (const OraError& e) {
    // ASSERT, because the optional is dereferenced on the next line.
    ASSERT_TRUE(c.code.has_value()) << e.what();
    EXPECT_EQ(e.code(), *c.code) << e.what();
    EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
  }
  const double peak = static_cast<double>(meter->peak() - before);
  EXPECT_LE(peak, c.bytesPerByte * static_cast<double>(c.text.size()) + c.fixed)
      << "peak " << peak << " bytes for a text of " << c.text.size();
  // The session still answers after the call, whether it ran or failed.
  EXPECT_EQ(query(*demo_, "select count(*) from dual"), Rows({{"1"}}));
}

constexpr int kMB = 1 << 20;

// 4 * kMB repetitions of "+1" or ",1" make texts of 8 MiB. The literal cases sit just past and
// just at the bounds: 4001 against 4000 characters in SQL, and 32768 against 32767 in PL/SQL. The
// two long blocks run under looser bounds of 75 and 50 bytes per byte plus 1 MiB; for example,
// 20000 × 12 bytes of "x := x + 1;\n" allow about 18 MB.
const LongCase kLongCases[] = {
    {"SqlOperatorChain", "select 1" + repeated("+1", 4 * kMB) + " from dual", 3001, "unimplemented feature"},
    {"SqlInList", "select 1 from dual where 1 in (0" + repeated(",1", 4 * kMB) + ")", 1795},
    {"SqlSelectList", "select 1" + repeated(",1", 4 * kMB) + " from dual", 1792},
    {"SqlLiteralOf10MB", "select '" + std::string(10 * kMB, 'x') + "' from dual", 1704},
    {"SqlLiteralJustOver", "select '" + std::string(4001, 'x') + "' from dual", 1704},
    {"SqlNationalLiteralJustOver", "select n'" + std::string(4001, 'x') + "' from dual", 1704},
    {"SqlQuotedLiteralJustOver", "select q'[" + std::string(4001, 'x') + "]' from dual", 1704},
    {"SqlLiteralOf4000", "select length('" + std::string(4000, 'x') + "') from dual", std::nullopt},
    {"PlsqlOperatorChain", "declare x number; begin x := 1" + repeated("+1", 4 * kMB) + "; end;", 6550,
     "PLS-00123"},
    {"PlsqlLiteralOf10MB", "declare x clob; begin x := '" + std::string(10 * kMB, 'x') + "'; end;", 6550,
     "PLS-00172"},
    {"PlsqlLiteralJustOver", "declare x clob; begin x := '" + std::string(32768, 'x') + "'; end;", 6550,
     "PLS-00172"},
    {"PlsqlLiteralOf32767", "declare x varchar2(32767); begin x := '" + std::string(32767, 'x') + "'; end;",
     std::nullopt},
    {"SqlLiteralInsideABlock",
     "declare n number; begin select length('" + std::string(4001, 'x') + "') into n from dual; end;", 6550,
     "ORA-01704"},
    // a long program runs; its tree and code cost a few dozen bytes per byte of text
    {"PlsqlLongBlock", "declare x number := 0; begin " + repeated("x := x + 1;\n", 20000) + "end;",
     std::nullopt, "", 75, 1 << 20},
    {"PlsqlLongVariedBlock",
     "declare x number := 0; s varchar2(100); procedure p(a number) is begin s := to_char(a); end; begin " +
         repeated("if x < 10 then x := x + 1; else x := 0; end if;\n"
                  "for i in 1 .. 2 loop p(i); end loop;\n"
                  "select count(*) into x from dual where dummy = s;\n",
                  2000) +
         "end;",
     std::nullopt, "", 50, 1 << 20},
};

INSTANTIATE_TEST_SUITE_P(Texts, LongTexts, ::testing::ValuesIn(kLongCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qm::engine::testing
