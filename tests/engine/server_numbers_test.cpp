// NUMBER to Oracle's 38-40 significant digits: stored, fetched, compared,
// sorted, indexed and computed exactly, in SQL and in PL/SQL, and values that
// older files hold as binary doubles.
#include <sqlite3.h>

#include <algorithm>

#include "engine/Number.h"
#include "engine/server/Functions.h"
#include "engine/server/ServerImpl.h"
#include "plsql_fixture.h"
#include "sql_test_support.h"

namespace qm::engine::testing {
namespace {

// Checks that NUMBER values keep Oracle's decimal precision end to end: stored and fetched,
// rounded to column scale, compared, sorted, indexed, grouped, computed in SQL and PL/SQL, and
// read from files where they sit as plain SQLite doubles. The Numbers fixture builds on PlsqlTest,
// whose session demo_ is driven through exec, query, errorOf and runWithOutput, and adds one() for
// single-cell results. Most tests create their own tables, insert literals or bound text, and
// compare the rendered rows with exact strings. Two tests reach past the session: they commit,
// then open the SQLite file directly to read typeof() or write raw doubles. NumberIndex uses a
// FakeDb and asks SQLite's EXPLAIN QUERY PLAN whether range predicates still use the index.
class Numbers : public PlsqlTest {
protected:
  // Returns the lone cell of a one-row, one-column result; any other shape yields a marker such as
  // "<0 rows>" or "<3 rows>", so a mismatch shows the row count in the failure message instead of
  // indexing past the end.
  std::string one(const std::string& sql) {
    Rows r = query(*demo_, sql);
    return r.size() == 1 && r[0].size() == 1 ? r[0][0] : "<" + std::to_string(r.size()) + " rows>";
  }
};

// What goes in comes back: the client's text and Oracle's TO_CHAR.
TEST_F(Numbers, StoredAndFetchedExactly) {
  exec(*demo_, "create table n (id number, v number)");
  const struct {
    const char* in;
    const char* client;
    const char* toChar;
  } cases[] = {
      {"12345678901234567890", "12345678901234567890", "12345678901234567890"},
      {"-98765432109876543210.123456789", "-98765432109876543210.123456789",
       "-98765432109876543210.123456789"},
      {"1234567890123456789012345678901234567.8", "1234567890123456789012345678901234567.8",
       "1234567890123456789012345678901234567.8"},
      {"99999999999999999999999999999999999999", "99999999999999999999999999999999999999",
       "99999999999999999999999999999999999999"},
      {"0.1234567890123456789", "0.1234567890123456789", ".1234567890123456789"},
      {"-0.000000000000000000000000000001", "-0.000000000000000000000000000001",
       "-.000000000000000000000000000001"},
      {"9223372036854775808", "9223372036854775808", "9223372036854775808"},
      {"1e30", "1000000000000000000000000000000", "1000000000000000000000000000000"},
      {"2.5", "2.5", "2.5"},
      {"0.1", "0.1", ".1"},
      // more digits than Oracle keeps: rounded to 20 base-100 digits
      {"1.23456789012345678901234567890123456789012", "1.23456789012345678901234567890123456789",
       "1.23456789012345678901234567890123456789"},
      {"0.123456789012345678901234567890123456789012", "0.123456789012345678901234567890123456789",
       ".123456789012345678901234567890123456789"},
      {"0.666666666666666666666666666666666666666666", "0.6666666666666666666666666666666666666667",
       ".6666666666666666666666666666666666666667"},
  };
  // Every case is inserted twice, as bound text under a positive id and as an SQL literal under
  // the matching negative id, so the bind path and the literal parser are both checked against the
  // same expected text.
  int id = 0;
  for (const auto& c : cases) {
    ++id;
    exec(*demo_, "insert into n values (" + std::to_string(id) + ", :v)", {{"v", c.in}});
    exec(*demo_, "insert into n values (" + std::to_string(-id) + ", " + c.in + ")");
    // The client text keeps a leading zero ("0.1") while TO_CHAR drops it (".1"). In the last case
    // the 40th digit rounds up, giving ...67, because 20 base-100 digits after the point are 40
    // decimal digits.
    EXPECT_EQ(query(*demo_, "select v, to_char(v) from n where id = " + std::to_string(id)),
              (Rows{{c.client, c.toChar}}))
        << c.in;
    EXPECT_EQ(query(*demo_, "select v from n where id = " + std::to_string(-id)), (Rows{{c.client}})) << c.in;
    // the bound text and the literal are the same number
    EXPECT_EQ(one("select count(*) from n a, n b where a.id = " + std::to_string(id) +
                  " and b.id = " + std::to_string(-id) + " and a.v = b.v"),
              "1")
        << c.in;
  }
}

// NUMBER(p,s) first rounds to s decimals, half away from zero, and then raises ORA-01438 when more
// than p-s integer digits remain. For example, a is NUMBER(20,4) and allows 16 integer digits:
// 9999999999999999.99995 rounds to 10000000000000000.0000, which has 17, so the insert fails.
TEST_F(Numbers, ScaleRoundsAndPrecisionRaises) {
  // d is NUMBER(10,-3), so it rounds to thousands and allows 13 integer digits: 1234567890123 is
  // stored as 1234567890000, and 12345678901234 (14 digits) is refused.
  exec(*demo_, "create table p (a number(20,4), b number(38), c number(5,2), d number(10,-3), f float)");
  const struct {
    const char* column;
    const char* in;
    const char* stored;  // "" for ORA-01438
  } cases[] = {
      {"a", "1234567890123456.78905", "1234567890123456.7891"},
      {"a", "-1234567890123456.78904", "-1234567890123456.789"},
      {"a", "9999999999999999.99995", ""},
      {"a", "12345678901234567", ""},
      {"b", "12345678901234567890123456789012345678", "12345678901234567890123456789012345678"},
      {"b", "1234567890123456789012345678901234567.5", "1234567890123456789012345678901234568"},
      {"b", "99999999999999999999999999999999999999.5", ""},
      {"c", "123.455", "123.46"},
      {"c", "999.995", ""},
      {"d", "1234567890123", "1234567890000"},
      {"d", "12345678901234", ""},
      // FLOAT(126): 38 significant digits
      {"f", "0.1234567890123456789012345678901234567890123", "0.12345678901234567890123456789012345679"},
  };
  // Clearing the table before each case leaves exactly the two rows that case inserts.
  for (const auto& c : cases) {
    exec(*demo_, "delete from p");
    const std::string sql = std::string("insert into p (") + c.column + ") values (" + c.in + ")";
    // An empty expected string marks the overflow cases, which must fail with 1438 both as a
    // literal and as bound text. For example, c (NUMBER(5,2)) turns 999.995 into 1000.00, which
    // needs four integer digits where only three are allowed.
    if (!*c.stored) {
      EXPECT_EQ(errorOf(*demo_, sql), 1438) << c.column << " " << c.in;
      EXPECT_EQ(errorOf(*demo_, std::string("insert into p (") + c.column + ") values (:v)", {{"v", c.in}}),
                1438)
          << c.column << " " << c.in;
      continue;
    }
    // The literal and the bound text must be stored as the same rounded value, so both rows come
    // back equal. For example, -1234567890123456.78904 becomes -...7890 and prints without the
    // trailing zero.
    exec(*demo_, sql);
    exec(*demo_, std::string("insert into p (") + c.column + ") values (:v)", {{"v", c.in}});
    EXPECT_EQ(query(*demo_, std::string("select ") + c.column + " from p"), (Rows{{c.stored}, {c.stored}}))
        << c.column << " " << c.in;
  }
}

// Values of every size in one column: SQLite holds them as INTEGER, REAL
// and BLOB, and still compares, sorts and finds them as numbers.
TEST_F(Numbers, ComparedSortedAndIndexed) {
  // v is the primary key, so it has a unique index, and w gets an ordinary index; both hold a mix
  // of SQLite INTEGER, REAL and BLOB values.
  exec(*demo_, "create table s (v number primary key, w number(30,4))");
  exec(*demo_, "create index s_w on s (w)");
  const char* values[] = {"12345678901234567890.5",
                          "2.5",
                          "-12345678901234567890123.1",
                          "1e20",
                          "12345678901234567890.25",
                          "99999999999999999999",
                          "0.30000000000000000001",
                          "1",
                          "0.3",
                          "-2.75",
                          "100000000000000000000.0001"};
  // The same literal goes into both columns. w rounds to 4 decimals, so 0.30000000000000000001
  // becomes 0.3 there. That is why "w = 0.3" counts 2 rows while "v = 0.3" counts 1.
  for (const char* v : values) exec(*demo_, std::string("insert into s values (") + v + ", " + v + ")");
  // 1e20 prints as 100000000000000000000 and must sort between 99999999999999999999 and
  // 100000000000000000000.0001, so neighbours that differ only in their last digits keep their
  // order.
  const Rows sorted = {{"-12345678901234567890123.1"},
                       {"-2.75"},
                       {"0.3"},
                       {"0.30000000000000000001"},
                       {"1"},
                       {"2.5"},
                       {"12345678901234567890.25"},
                       {"12345678901234567890.5"},
                       {"99999999999999999999"},
                       {"100000000000000000000"},
                       {"100000000000000000000.0001"}};
  EXPECT_EQ(query(*demo_, "select v from s order by v"), sorted);
  // Ordering by position, and at 141 by the computed v + 0, must give the same order as ordering
  // by the column itself.
  EXPECT_EQ(query(*demo_, "select v x from s order by 1"), sorted);
  EXPECT_EQ(query(*demo_, "select v from s order by v + 0"), sorted);
  // A literal from dual joins the column's values through UNION ALL and must sort between 0.3 and
  // 0.30000000000000000001.
  EXPECT_EQ(
      query(*demo_,
            "select v from s where v < 1 union all select 0.300000000000000000005 from dual order by 1"),
      (Rows{{"-12345678901234567890123.1"},
            {"-2.75"},
            {"0.3"},
            {"0.300000000000000000005"},
            {"0.30000000000000000001"}}));
  // A parenthesised query with ORDER BY outside the parentheses, sorted descending.
  EXPECT_EQ(query(*demo_, "(select v from s where v > 12345678901234567890) order by v desc"),
            (Rows{{"100000000000000000000.0001"},
                  {"100000000000000000000"},
                  {"99999999999999999999"},
                  {"12345678901234567890.5"},
                  {"12345678901234567890.25"}}));
  Rows reversed(sorted.rbegin(), sorted.rend());
  EXPECT_EQ(query(*demo_, "select v from s order by v desc"), reversed);
  // Each count follows from the sorted list. For example, "v < 12345678901234567890.3" takes the
  // first seven entries, from -12345678901234567890123.1 through 12345678901234567890.25.
  const struct {
    const char* where;
    const char* count;
  } cases[] = {
      {"v > 2.5", "5"},
      {"v >= 2.5", "6"},
      {"v < 12345678901234567890.3", "7"},
      {"v <= 12345678901234567890.25", "7"},
      {"v > 12345678901234567890.25", "4"},
      {"v = 12345678901234567890.25", "1"},
      {"v = 0.3", "1"},
      {"v between 1 and 1e20", "6"},
      {"v not between 1 and 1e20", "5"},
      {"v in (0.3, 99999999999999999999, 7)", "2"},
      {"v > 0.3", "8"},
      {"0.3 < v", "8"},
      {"v < 0.30000000000000000001", "3"},
      {"v > all (select v from s where v < 1)", "7"},
      {"v > any (select v from s where v > 99999999999999999999)", "1"},
      {"w > 2.5", "5"},
      {"w = 12345678901234567890.25", "1"},
      {"w = 0.3", "2"},  // NUMBER(30,4) rounds 0.30000000000000000001
      {"w < 1", "4"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(one(std::string("select count(*) from s where ") + c.where), c.count) << c.where;
  // binds, as text and as numbers of every kind
  const struct {
    // The same comparisons are made with bound values of each Value kind: text, a parsed Decimal,
    // a Real and an Integer. For example, Integer 1 leaves 2.5 and the five larger values, 6 rows.
    Value bound;
    const char* count;
  } binds[] = {{Value::text("12345678901234567890.3"), "4"},
               {num::parse("12345678901234567890.3").value(), "4"},
               {Value::real(2.5), "5"},
               {Value::integer(1), "6"}};
  // Prepares the query, binds the name "b", runs it, and returns the count as text, or "no row" if
  // nothing is fetched.
  auto countWhere = [&](const std::string& where, const Value& bound) {
    auto st = demo_->prepare("select count(*) from s where " + where);
    st->bind("b", bound);
    st->execute();
    std::vector<Value> row;
    return st->fetch(row) ? row[0].toString() : std::string("no row");
  };
  for (const auto& b : binds) {
    EXPECT_EQ(countWhere("v > :b", b.bound), b.count) << b.bound.toString();
    EXPECT_EQ(countWhere(":b < v", b.bound), b.count) << b.bound.toString();
    // v is the primary key, so it holds no nulls, and "<=" must count the other 11 - n rows. For
    // example, 11 - 4 = 7 for the text bind.
    EXPECT_EQ(countWhere("v <= :b", b.bound), std::to_string(11 - std::stoi(b.count))) << b.bound.toString();
    EXPECT_EQ(countWhere("w > :b", b.bound), b.count) << b.bound.toString();
  }
  // the primary key tells values apart in their last digit
  EXPECT_EQ(errorOf(*demo_, "insert into s (v) values (12345678901234567890.5)"), 1);
  EXPECT_EQ(errorOf(*demo_, "insert into s (v) values (12345678901234567890.50000000000000000001)"), 0);
}

// The arithmetic crosses the 64-bit boundary without falling back to doubles, rounds half away
// from zero (round(-2.5) is -3), gives mod by zero as the dividend, and rounds quotients to 40
// digits. 10/3 shows only 38 decimals because its leading base-100 digit "03" uses one of the 20.
TEST_F(Numbers, ArithmeticAndFunctions) {
  const struct {
    const char* expr;
    const char* text;  // TO_CHAR of the result
  } cases[] = {
      {"12345678901234567890 + 1", "12345678901234567891"},
      {"9223372036854775807 + 1", "9223372036854775808"},
      {"-9223372036854775807 - 10", "-9223372036854775817"},
      {"99999999999999999999 * 99999999999999999999", "9999999999999999999800000000000000000001"},
      {"4611686018427387904 * 4", "18446744073709551616"},
      {"0.1 + 0.2", ".3"},
      {"0.1 * 3", ".3"},
      {"1 - 0.9", ".1"},
      {"1/3", ".3333333333333333333333333333333333333333"},
      {"2/3", ".6666666666666666666666666666666666666667"},
      {"10/3", "3.33333333333333333333333333333333333333"},
      {"1/3 * 3", ".9999999999999999999999999999999999999999"},
      {"12345678901234567890.5 / 2", "6172839450617283945.25"},
      {"-(12345678901234567890.5)", "-12345678901234567890.5"},
      {"mod(12345678901234567890.5, 7)", "1.5"},
      {"mod(-7, 3)", "-1"},
      {"mod(5.5, 2)", "1.5"},
      {"mod(5, 0)", "5"},
      {"remainder(12345678901234567890, 4)", "2"},
      {"round(12345678901234567890.55, 1)", "12345678901234567890.6"},
      {"round(-2.5)", "-3"},
      {"round(0.285, 2)", ".29"},
      {"round(1234567890123456789012345, -20)", "1234600000000000000000000"},
      {"trunc(12345678901234567890.99)", "12345678901234567890"},
      {"trunc(-12345678901234567890.123456, 3)", "-12345678901234567890.123"},
      {"floor(-12345678901234567890.5)", "-12345678901234567891"},
      {"ceil(12345678901234567890.01)", "12345678901234567891"},
      {"abs(-12345678901234567890.1)", "12345678901234567890.1"},
      {"sign(-12345678901234567890.1)", "-1"},
      {"power(2, 100)", "1267650600228229401496703205376"},
      {"9999999999999999999999999999999999999999.6 + 0", "10000000000000000000000000000000000000000"},
      {"99999999999999999999999999999999999999999 * 10 - 1e42", "0"},
      {"power(10, -3)", ".001"},
      {"greatest(12345678901234567890.5, 12345678901234567890.25, 3)", "12345678901234567890.5"},
      {"least(12345678901234567890.5, 12345678901234567890.25, 3)", "3"},
      {"to_number('12345678901234567890.0123456789')", "12345678901234567890.0123456789"},
      {"to_number('1,234,567,890,123,456,789.5', '9,999,999,999,999,999,999.9')", "1234567890123456789.5"},
      {"1e125 * 9", "9.0E+125"},
      {"12345678901234567890123456789012345678 * 1e40", "1.2345678901234567890123456789012345678E+77"},
      {"power(2, 200)", "1606938044258990275541962092341162602520000000000000000000000"},
      {"1e-130 / 10", "0"},
      {"1e100", "1.0E+100"},
  };
  // Each expression is wrapped in TO_CHAR and selected from dual, so the expected text is Oracle's
  // rendering, including the switch to E notation for 1e100.
  for (const auto& c : cases)
    EXPECT_EQ(one(std::string("select to_char(") + c.expr + ") from dual"), c.text) << c.expr;
  // A result past NUMBER's range raises 1426, although 1e125 * 9 still fits. At 261, division by
  // zero raises 1476, where mod(5, 0) above simply returns 5.
  EXPECT_EQ(errorOf(*demo_, "select 1e125 * 10 from dual"), 1426);
  EXPECT_EQ(errorOf(*demo_, "select 12345678901234567890.5 / 0 from dual"), 1476);
  // TO_CHAR with a format keeps every digit
  EXPECT_EQ(one("select to_char(12345678901234567890.12, '99999999999999999999.999') from dual"),
            " 12345678901234567890.120");
  EXPECT_EQ(one("select to_char(-1234567890123456789012.5, 'FM9,999,999,999,999,999,999,999.99') from dual"),
            "-1,234,567,890,123,456,789,012.5");
  // numbers in text
  EXPECT_EQ(one("select 'n=' || 12345678901234567890.5 from dual"), "n=12345678901234567890.5");
  // 0.1 + 0.2 is exactly 0.3 here, so the equality holds, unlike with binary doubles.
  EXPECT_EQ(one("select case when 0.1 + 0.2 = 0.3 then 'equal' end from dual"), "equal");
}

// v is NUMBER(20,4). Group 2 also holds a null row, which count, sum and avg skip: count(v) is 2
// there.
TEST_F(Numbers, Aggregates) {
  exec(*demo_, "create table a (g number, v number(20,4), x number)");
  const char* rows[] = {"1, 1234567890123456.7891, 12345678901234567890.5",
                        "1, 0.0001, 0.1",
                        "1, -0.0002, 12345678901234567890.25",
                        "2, 9999999999999999.9999, 2.5",
                        "2, 9999999999999999.9999, 1",
                        "2, null, null"};
  for (const char* r : rows) exec(*demo_, std::string("insert into a values (") + r + ")");
  // Group 1's sum(v) is 1234567890123456.7891 + 0.0001 - 0.0002 = ...7890, printed without the
  // trailing zero as ...789, and its avg is that sum divided by 3.
  EXPECT_EQ(query(*demo_,
                  "select g, sum(v), avg(v), min(v), max(v), count(v), sum(x), min(x), max(x) from a "
                  "group by g order by g"),
            (Rows{{"1", "1234567890123456.789", "411522630041152.263", "-0.0002", "1234567890123456.7891",
                   "3", "24691357802469135780.85", "0.1", "12345678901234567890.5"},
                  {"2", "19999999999999999.9998", "9999999999999999.9999", "9999999999999999.9999",
                   "9999999999999999.9999", "2", "3.5", "1", "2.5"}}));
  // DISTINCT keeps one of the two equal 9999999999999999.9999 values and drops the null:
  // 1234567890123456.789 + 9999999999999999.9999 = 11234567890123456.7889.
  EXPECT_EQ(one("select sum(distinct v) from a"), "11234567890123456.7889");
  // 24691357802469135780.85 / 3, carried to 40 significant digits.
  EXPECT_EQ(one("select avg(x) from a where g = 1"), "8230452600823045260.28333333333333333333");
  // analytic: running sums, a moving window, the extremes of a window
  EXPECT_EQ(
      query(*demo_,
            "select sum(x) over (order by x rows between unbounded preceding and current row), "
            "max(x) over (order by x rows between 1 preceding and current row) from a where x is not null "
            "order by x"),
      (Rows{{"0.1", "0.1"},
            {"1.1", "1"},
            {"3.6", "2.5"},
            {"12345678901234567893.85", "12345678901234567890.25"},
            {"24691357802469135784.35", "12345678901234567890.5"}}));
  // The two-row moving sum adds each value to the one before it. For example, 2.5 +
  // 12345678901234567890.25 = 12345678901234567892.75, with nothing lost as values leave the
  // window.
  EXPECT_EQ(query(*demo_,
                  "select sum(x) over (order by x rows between 1 preceding and current row) from a "
                  "where x is not null order by x"),
            (Rows{{"0.1"}, {"1.1"}, {"3.5"}, {"12345678901234567892.75"}, {"24691357802469135780.75"}}));
}

// y is NUMBER(22,2), so x * 2 = 24691357802469135780.246 is stored as ...80.25. Ten additions of
// 0.1 give exactly 1, so 'one' prints, and mod(x, 1000) keeps the decimals as 890.123.
TEST_F(Numbers, PlsqlVariablesKeepTheDigits) {
  EXPECT_EQ(
      runWithOutput("declare\n"
                    "  x number := 12345678901234567890.123;\n"
                    "  y number(22, 2);\n"
                    "  z number := 0;\n"
                    "begin\n"
                    "  y := x * 2;\n"
                    "  dbms_output.put_line(x);\n"
                    "  dbms_output.put_line(y);\n"
                    "  dbms_output.put_line(x + 0.0000000000000000001);\n"
                    "  dbms_output.put_line(1/3);\n"
                    "  for i in 1 .. 10 loop z := z + 0.1; end loop;\n"
                    "  if z = 1 then dbms_output.put_line('one'); end if;\n"
                    "  dbms_output.put_line(mod(x, 1000));\n"
                    "  dbms_output.put_line(round(x, 2) || ' ' || trunc(x, -10) || ' ' || abs(-x));\n"
                    "  if x > 12345678901234567890.12 then dbms_output.put_line('greater'); end if;\n"
                    "end;"),
      (std::vector<std::string>{
          "12345678901234567890.123", "24691357802469135780.25", "12345678901234567890.1230000000000000001",
          ".3333333333333333333333333333333333333333", "one", "890.123",
          "12345678901234567890.12 12345678900000000000 12345678901234567890.123", "greater"}));
  // a NUMBER(p, s) variable refuses what needs more digits
  EXPECT_EQ(errorOf(*demo_, "declare y number(20, 2); begin y := 123456789012345678901; end;"), 6502);
  // through SQL and back
  exec(*demo_, "create table t (v number)");
  // The printed difference is not checked. The value inserted from the PL/SQL variable is read
  // back through SQL at 339 and must keep all 30 digits.
  runWithOutput(
      "declare x number := 98765432109876543210.0123456789; r number; begin\n"
      "  insert into t values (x);\n"
      "  select v into r from t;\n"
      "  dbms_output.put_line(r - x);\n"
      "end;");
  EXPECT_EQ(query(*demo_, "select v from t"), (Rows{{"98765432109876543210.0123456789"}}));
}

// The fast path: whole numbers that fit 64 bits stay SQLite INTEGERs (and
// their arithmetic SQLite's own), numbers a double holds exactly to 15 digits
// REALs, the rest the Decimal's bytes; fetched, each is the kind it is stored as.
TEST_F(Numbers, StoredInTheKindTheValueNeeds) {
  // Each case must come back as the same Value kind both from the column and from the neutral
  // operations v * 1 and v + 0. 12345678901234.5 has 15 significant digits and stays REAL;
  // 123456789012345.6 has 16 and becomes a Decimal BLOB. 3.0 is whole, so it is an INTEGER.
  exec(*demo_, "create table k (id number, v number)");
  const struct {
    const char* in;
    Value::Kind kind;
    const char* stored;  // SQLite's typeof() in the file
  } cases[] = {
      {"42", Value::Kind::Integer, "integer"},
      {"3.0", Value::Kind::Integer, "integer"},
      {"9223372036854775807", Value::Kind::Integer, "integer"},
      {"-9223372036854775808", Value::Kind::Integer, "integer"},
      {"9223372036854775808", Value::Kind::Decimal, "blob"},
      {"-9223372036854775809", Value::Kind::Decimal, "blob"},
      {"2.5", Value::Kind::Real, "real"},
      {"1.50", Value::Kind::Real, "real"},
      {"12345678901234.5", Value::Kind::Real, "real"},
      {"123456789012345.6", Value::Kind::Decimal, "blob"},
      {"1e20", Value::Kind::Real, "real"},
      {"0.30000000000000000001", Value::Kind::Decimal, "blob"},
  };
  int id = 0;
  for (const auto& c : cases) {
    // The id is incremented inside the insert, so the select on the next line finds the row just
    // written.
    exec(*demo_, "insert into k values (" + std::to_string(++id) + ", " + c.in + ")");
    auto st = demo_->prepare("select v, v * 1, v + 0 from k where id = " + std::to_string(id));
    st->execute();
    std::vector<Value> row;
    ASSERT_TRUE(st->fetch(row)) << c.in;
    for (const Value& v : row) EXPECT_EQ(v.kind(), c.kind) << c.in;
  }
  // 64-bit arithmetic stays whole; past 64 bits it turns exact, not double
  auto kinds = [&](const std::string& sql) {
    auto st = demo_->prepare(sql);
    st->execute();
    std::vector<Value> row;
    std::vector<Value::Kind> out;
    if (st->fetch(row))
      for (const Value& v : row) out.push_back(v.kind());
    return out;
  };
  // Row 3 holds the integer 3. Every one of these results, including trunc(3 / 2) = 1, must stay
  // an Integer.
  EXPECT_EQ(kinds("select id + 1, id * 2, -id, id - 7, mod(id, 5), trunc(id / 2) from k where id = 3"),
            std::vector<Value::Kind>(6, Value::Kind::Integer));
  // Row 3's v is 9223372036854775807, the largest int64, so v + 1 and v * v leave 64 bits and must
  // become Decimal, not Real.
  EXPECT_EQ(kinds("select v + 1, v * v from k where id = 3"),
            (std::vector<Value::Kind>{Value::Kind::Decimal, Value::Kind::Decimal}));
  // The commit makes the rows visible to the separate read-only connection opened below.
  exec(*demo_, "commit");
  // The physical SQLite table is named "t" followed by the object's id.
  const std::string physical = "t" + one("select object_id from user_objects where object_name = 'K'");
  sqlite3* db = nullptr;
  // Opens the file read-only and waits up to 5000 ms for any lock the server still holds.
  ASSERT_EQ(sqlite3_open_v2((dir_ + "/test.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_busy_timeout(db, 5000);
  sqlite3_stmt* st = nullptr;
  // Ordering by "ID" lines the typeof() results up with cases, whose ids run from 1 upward in
  // order.
  ASSERT_EQ(sqlite3_prepare_v2(db, ("SELECT typeof(\"V\") FROM " + physical + " ORDER BY \"ID\"").c_str(), -1,
                               &st, nullptr),
            SQLITE_OK);
  std::vector<std::string> stored, expected;
  while (sqlite3_step(st) == SQLITE_ROW)
    stored.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  sqlite3_finalize(st);
  sqlite3_close(db);
  for (const auto& c : cases) expected.emplace_back(c.stored);
  EXPECT_EQ(stored, expected);
}

// Equal numbers however written are one value, and numbers apart only in
// their last digits stay apart: DISTINCT, GROUP BY, the set operators, joins.
TEST_F(Numbers, GroupedJoinedAndSetsByValue) {
  // Of g's seven rows, 12345678901234567890.1 and ...10 are one value, and 1e20 and
  // 100000000000000000000.0 are another, so five values are distinct. h's w is NUMBER(26,5).
  exec(*demo_, "create table g (v number)");
  exec(*demo_, "create table h (w number(26,5))");
  for (const char* v : {"12345678901234567890.1", "12345678901234567890.10", "12345678901234567890.2", "0.1",
                        "0.10000000000000000001", "1e20", "100000000000000000000.0"})
    exec(*demo_, std::string("insert into g values (") + v + ")");
  for (const char* w : {"12345678901234567890.1", "12345678901234567890.3", "0.1", "1e20"})
    exec(*demo_, std::string("insert into h values (") + w + ")");
  // The join and IN counts follow from these pairs. For example, IN finds 0.1, both
  // 12345678901234567890.1 rows and both 1e20 rows (5), and NOT IN leaves ...90.2 and
  // 0.10000000000000000001 (2). The EXISTS case matches only 12345678901234567890.1 + 0.1 =
  // ...90.2.
  const struct {
    const char* sql;
    Rows rows;
  } cases[] = {
      {"select count(distinct v) from g", {{"5"}}},
      {"select v, count(*) from g group by v order by v",
       {{"0.1", "1"},
        {"0.10000000000000000001", "1"},
        {"12345678901234567890.1", "2"},
        {"12345678901234567890.2", "1"},
        {"100000000000000000000", "2"}}},
      {"select distinct v from g where v > 1 order by v desc",
       {{"100000000000000000000"}, {"12345678901234567890.2"}, {"12345678901234567890.1"}}},
      {"select v from g union select w from h order by 1",
       {{"0.1"},
        {"0.10000000000000000001"},
        {"12345678901234567890.1"},
        {"12345678901234567890.2"},
        {"12345678901234567890.3"},
        {"100000000000000000000"}}},
      {"select v from g intersect select w from h order by 1",
       {{"0.1"}, {"12345678901234567890.1"}, {"100000000000000000000"}}},
      {"select w from h minus select v from g", {{"12345678901234567890.3"}}},
      {"select g.v, count(*) from g join h on g.v = h.w group by g.v order by 1",
       {{"0.1", "1"}, {"12345678901234567890.1", "2"}, {"100000000000000000000", "2"}}},
      {"select count(*) from g where v in (select w from h)", {{"5"}}},
      {"select count(*) from g where v not in (select w from h)", {{"2"}}},
      {"select count(*) from h where exists (select 1 from g where g.v = h.w + 0.1)", {{"1"}}},
  };
  // Each case compares the full result rows.
  for (const auto& c : cases) EXPECT_EQ(query(*demo_, c.sql), c.rows) << c.sql;
}

// Sign rules follow Oracle: mod takes the sign of the dividend (mod(-x, 7) is -1.5, mod(x, -7) is
// 1.5). Digits after the requested place round half up: 0.000000000000000000015 shown to 20
// decimals becomes ...02. A value too wide for its mask prints as '#' signs.
TEST_F(Numbers, RoundTruncModAndFormats) {
  const struct {
    const char* expr;
    const char* text;
  } cases[] = {
      {"round(99999999999999999999.5)", "100000000000000000000"},
      {"round(-99999999999999999999.5)", "-100000000000000000000"},
      {"round(12345678901234567890.123456789, 8)", "12345678901234567890.12345679"},
      {"trunc(12345678901234567890.123456789, 8)", "12345678901234567890.12345678"},
      {"round(12345678901234567890, -19)", "10000000000000000000"},
      {"round(15000000000000000000000, -22)", "20000000000000000000000"},
      {"trunc(-19999999999999999999999, -22)", "-10000000000000000000000"},
      {"round(0.00000000000000000000123456, 25)", ".0000000000000000000012346"},
      {"round(1/3, 30)", ".333333333333333333333333333333"},
      {"trunc(2/3, 39)", ".666666666666666666666666666666666666666"},
      {"round(12345678901234567890.5, 100)", "12345678901234567890.5"},
      {"trunc(12345678901234567890.5, -30)", "0"},
      {"mod(-12345678901234567890.5, 7)", "-1.5"},
      {"mod(12345678901234567890.5, -7)", "1.5"},
      {"mod(98765432109876543210.987654321, 123456789.0123)", "36551311.320654321"},
      {"mod(0.3, 0.1)", "0"},
      {"mod(1e20, 3)", "1"},
      {"mod(12345678901234567890123, 12345678901234567890122)", "1"},
      {"remainder(12345678901234567890.5, 7)", "1.5"},
      {"to_char(12345678901234567890.125, '99999999999999999999.99')", " 12345678901234567890.13"},
      {"to_char(12345678901234567890.5, 'FM99999999999999999999')", "12345678901234567891"},
      {"to_char(-12345678901234567890.5, 'S99999999999999999999.9')", "-12345678901234567890.5"},
      {"to_char(12345678901234567890, 'FM999,999,999,999,999,999,999')", "12,345,678,901,234,567,890"},
      {"to_char(0.1234567890123456789, 'FM0.9999999999999999999')", "0.1234567890123456789"},
      {"to_char(12345678901234567890, '999')", "####"},
      {"to_char(0.000000000000000000015, 'FM0.99999999999999999999')", "0.00000000000000000002"},
  };
  // As in ArithmeticAndFunctions, each expression is rendered by TO_CHAR from dual.
  for (const auto& c : cases)
    EXPECT_EQ(one(std::string("select to_char(") + c.expr + ") from dual"), c.text) << c.expr;
}

// Each group stresses one storage kind: whole INTEGERs, a pair of int64 maxima, a mix of REAL and
// Decimal, and only a null.
TEST_F(Numbers, AggregatesOverEveryKind) {
  exec(*demo_, "create table m (g number, v number)");
  const char* rows[] = {"1, 1",
                        "1, 1",
                        "1, 2",
                        "2, 9223372036854775807",
                        "2, 9223372036854775807",
                        "3, 0.1",
                        "3, 0.2",
                        "3, 12345678901234567890.7",
                        "4, null"};
  for (const char* r : rows) exec(*demo_, std::string("insert into m values (") + r + ")");
  // Group 2's sum, 2 * 9223372036854775807 = 18446744073709551614, overflows 64 bits and must turn
  // exact, while its avg returns to the int64 value. Group 4 gives nulls, shown as empty text,
  // with count 0. Group 1's avg 4/3 shows 38 decimals, since its leading base-100 digit is 01.
  EXPECT_EQ(query(*demo_,
                  "select g, sum(v), avg(v), min(v), max(v), count(distinct v) from m group by g order by g"),
            (Rows{{"1", "4", "1.33333333333333333333333333333333333333", "1", "2", "2"},
                  {"2", "18446744073709551614", "9223372036854775807", "9223372036854775807",
                   "9223372036854775807", "1"},
                  {"3", "12345678901234567891", "4115226300411522630.33333333333333333333", "0.1",
                   "12345678901234567890.7", "3"},
                  {"4", "", "", "", "", "0"}}));
  // what is summed and taken back again in a moving window leaves no trace
  EXPECT_EQ(query(*demo_,
                  "select sum(v) over (order by v rows between current row and 1 following) from m "
                  "where g = 3 order by v"),
            (Rows{{"0.3"}, {"12345678901234567890.9"}, {"12345678901234567890.7"}}));
}

// Ranges over a NUMBER column that may hold Decimals still search its index
// (SQLite's order puts the BLOBs after every INTEGER and REAL, so each exact
// comparison is one or two ranges of it) and find the right rows.
TEST(NumberIndex, RangesSearchTheIndex) {
  // This test builds no server session: the FakeDb table W maps to the physical table "SCOTT_W",
  // and the index is created on it directly in SQLite.
  sql::testing::FakeDb db;
  db.table("W", {{"V", OraType::Number, 22}, {"PAD", OraType::Varchar2, 10}});
  db.exec("CREATE INDEX w_v ON \"SCOTT_W\" (\"V\")");
  for (const char* v : {"1", "2.5", "1e20", "0.3", "-7", "12345678901234567890.5", "0.30000000000000000001",
                        "-12345678901234567890123.1"})
    db.run(std::string("insert into w values (") + v + ", 'x')");
  // Counts over the eight values: "v > 2.5" finds 1e20 and 12345678901234567890.5; "v <= 0.3"
  // finds -12345678901234567890123.1, -7 and 0.3.
  const struct {
    const char* where;
    std::map<std::string, std::string> binds;
    const char* count;
  } cases[] = {
      {"v > 2.5", {}, "2"},
      {"v <= 0.3", {}, "3"},
      {"v between 0.3 and 2.5", {}, "4"},
      {"v = 12345678901234567890.5", {}, "1"},
      {"v > :b", {{"B", "0.3"}}, "5"},
      {"v < :b", {{"B", "12345678901234567890.5"}}, "6"},
      {":b <= v", {{"B", "0.30000000000000000001"}}, "5"},
      {"v = :b", {{"B", "0.30000000000000000001"}}, "1"},
  };
  for (const auto& c : cases) {
    const std::string sql = std::string("select pad from w where ") + c.where;
    sql::Translation t;
    // run returns the rows joined by ';', so the count is the separator count plus one, and empty
    // text means no rows. It also fills t with the SQLite text the query was translated to.
    const std::string rows = db.run(sql, c.binds, &t);
    EXPECT_EQ(std::to_string(rows.empty() ? 0 : std::count(rows.begin(), rows.end(), ';') + 1), c.count)
        << c.where;
    std::string plan;
    sqlite3_stmt* st = nullptr;
    // Column 3 of EXPLAIN QUERY PLAN holds each step's detail text. Every plan must name w_v and
    // contain no SCAN step, whether the comparison value is a literal or a bind.
    ASSERT_EQ(sqlite3_prepare_v2(db.db(), ("EXPLAIN QUERY PLAN " + t.sqlite).c_str(), -1, &st, nullptr),
              SQLITE_OK)
        << t.sqlite;
    while (sqlite3_step(st) == SQLITE_ROW)
      plan += std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 3))) + "\n";
    sqlite3_finalize(st);
    EXPECT_NE(plan.find("USING INDEX w_v"), std::string::npos) << c.where << "\n" << t.sqlite << "\n" << plan;
    EXPECT_EQ(plan.find("SCAN"), std::string::npos) << c.where << "\n" << t.sqlite << "\n" << plan;
  }
}

// A database written before: NUMBER values as SQLite integers and doubles
// (as the server stored them, and as SQLite's own arithmetic left them).
TEST_F(Numbers, OlderFilesReadTheirDoubles) {
  // The table is created through the server, then filled over a raw SQLite connection that binds
  // doubles and an int64 directly, with the server's SQL functions registered on that connection
  // first.
  exec(*demo_, "create table old (id number, v number)");
  std::string physical = "t" + one("select object_id from user_objects where object_name = 'OLD'");
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir_ + "/test.db").c_str(), &db), SQLITE_OK);
  server::registerServerFunctions(db, dynamic_cast<server::ServerImpl*>(server_.get()));
  sqlite3_busy_timeout(db, 5000);
  const std::string ins = "INSERT INTO " + physical + " VALUES (?, ?)";
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, ins.c_str(), -1, &st, nullptr), SQLITE_OK);
  // 0.1 + 0.2 and 1.0 / 3 are inexact doubles. Read back, they must show their 15 significant
  // digits: 0.3 and 0.333333333333333.
  const double doubles[] = {2.5, 0.1, 1e20, 0.1 + 0.2, 1.0 / 3};
  int id = 0;
  for (double d : doubles) {
    sqlite3_bind_int(st, 1, ++id);
    sqlite3_bind_double(st, 2, d);
    ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
    sqlite3_reset(st);
  }
  // The last row, id 6, holds a plain SQLite integer, 7.
  sqlite3_bind_int(st, 1, ++id);
  sqlite3_bind_int64(st, 2, 7);
  ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
  sqlite3_finalize(st);
  sqlite3_close(db);
  // each double reads as the 15 significant digits it always showed
  EXPECT_EQ(query(*demo_, "select id, v, to_char(v) from old order by id"),
            (Rows{{"1", "2.5", "2.5"},
                  {"2", "0.1", ".1"},
                  {"3", "100000000000000000000", "100000000000000000000"},
                  {"4", "0.3", ".3"},
                  {"5", "0.333333333333333", ".333333333333333"},
                  {"6", "7", "7"}}));
  // Each double is read as its 15-digit decimal and then summed exactly: 2.5 + 0.1 + 0.3 +
  // 0.333333333333333 + 7 = 10.233333333333333, plus 1e20.
  EXPECT_EQ(one("select sum(v) from old"), "100000000000000000010.233333333333333");
  // 0.333333333333333 * 3 = 0.999999999999999, computed from the 15-digit value, not the
  // underlying double.
  EXPECT_EQ(one("select v * 3 from old where id = 5"), "0.999999999999999");
  // Only the two values between 0.2 and 1 qualify, 0.3 (id 4) and 0.333333333333333 (id 5),
  // returned in order of v.
  EXPECT_EQ(query(*demo_, "select id from old where v > 0.2 and v < 1 order by v"), (Rows{{"4"}, {"5"}}));
  // written back, a value takes its exact form
  exec(*demo_, "update old set v = v + 0.00000000000000000001 where id = 2");
  EXPECT_EQ(one("select v from old where id = 2"), "0.10000000000000000001");
}

}  // namespace
}  // namespace qm::engine::testing
