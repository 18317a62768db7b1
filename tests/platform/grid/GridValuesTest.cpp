/*
 * Checks the value helpers the grid relies on, calling the free functions directly with no widget.
 * It covers how cell values are ordered and shown by field type, which summary kinds each type
 * offers, and how summaries are accumulated and printed. It also covers LIKE matching and column
 * filters, whether built from conditions in code or from text typed by a user. NULL is handled
 * throughout: it sorts last, is skipped by summaries and fails ordinary comparisons.
 */
#include <gtest/gtest.h>

#include <QDateTime>

#include "platform/grid/GridColumn.h"
#include "platform/grid/GridValues.h"

namespace qm::grid {
namespace {

// compareValues returns -1, 0 or 1. A NULL sorts after every value, both as an invalid QVariant
// and as a QString-typed QVariant that holds no value. The field type, not the QVariant's own
// type, picks the comparison, so Float compares "9" and "10" as numbers.
TEST(GridValues, NullOrdersAboveEveryValueLikeOracle) {
  EXPECT_EQ(compareValues(QVariant(), 5, FieldType::Integer), 1);
  EXPECT_EQ(compareValues(5, QVariant(), FieldType::Integer), -1);
  EXPECT_EQ(compareValues(QVariant(), QVariant(), FieldType::String), 0);
  EXPECT_EQ(compareValues(QVariant(QMetaType(QMetaType::QString)), "a", FieldType::String), 1);
  EXPECT_EQ(compareValues(9, 10, FieldType::Integer), -1);
  EXPECT_EQ(compareValues("9", "10", FieldType::Float), -1);  // numbers, not texts
  EXPECT_EQ(compareValues("B", "a", FieldType::String), -1);  // binary, as Oracle's default
  // The two times are only one hour apart, across a year boundary, so the result depends on
  // comparing full date-times rather than a single part.
  EXPECT_EQ(compareValues(QDateTime(QDate(2001, 1, 1), QTime(0, 0)),
                          QDateTime(QDate(2000, 12, 31), QTime(23, 0)), FieldType::DateTime),
            1);
}

TEST(GridValues, DisplayTexts) {
  EXPECT_EQ(displayText(QVariant(), FieldType::String), "");
  // Float text drops a zero fraction, so 2450.0 shows as "2450". It also rounds away binary noise:
  // 0.1 + 0.2 is not exactly 0.3 in a double, yet it shows as "0.3".
  EXPECT_EQ(displayText(2450.0, FieldType::Float), "2450");
  EXPECT_EQ(displayText(0.1 + 0.2, FieldType::Float), "0.3");
  // A DateTime whose time is midnight shows only its date; any other time adds hh:mm:ss.
  EXPECT_EQ(displayText(QDateTime(QDate(1981, 6, 9), QTime(0, 0)), FieldType::DateTime), "1981-06-09");
  EXPECT_EQ(displayText(QDateTime(QDate(1981, 6, 9), QTime(10, 20, 30)), FieldType::DateTime),
            "1981-06-09 10:20:30");
  // BLOB bytes show as uppercase hex, two digits per byte, with no separator: 0x01 and 0xAB give
  // "01AB".
  EXPECT_EQ(displayText(QByteArray("\x01\xAB", 2), FieldType::OraBlob), "01AB");
}

TEST(GridValues, SummaryKindsOfferedByFieldType) {
  struct Case {
    FieldType type;
    const char* offered;
  };  // N S m M C A
  const Case cases[] = {
      {FieldType::Float, "NSmMCA"},  {FieldType::Integer, "NSmMCA"}, {FieldType::AutoInc, "NSmMCA"},
      {FieldType::DateTime, "NmMC"}, {FieldType::Date, "NmMC"},      {FieldType::Time, "NmMC"},
      {FieldType::String, "NC"},     {FieldType::OraClob, "NC"},     {FieldType::OraBlob, "NC"},
  };
  const std::pair<SummaryKind, char> kinds[] = {{cstNone, 'N'}, {cstSum, 'S'},   {cstMin, 'm'},
                                                {cstMax, 'M'},  {cstCount, 'C'}, {cstAvg, 'A'}};
  for (const Case& c : cases)
    for (auto [kind, letter] : kinds)
      EXPECT_EQ(summaryKindAllowed(c.type, kind), std::string(c.offered).find(letter) != std::string::npos)
          << static_cast<int>(c.type) << " " << letter;
}

TEST(GridValues, SummariesSkipNulls) {
  struct Case {
    FieldType type;
    QVariantList values;
    SummaryKind kind;
    QString text;
  };
  const QVariant null;
  // Only non-NULL values count. The average of {1, null, 2} is 3 / 2 = 1.5, not 3 / 3. Two NULLs
  // sum to 0 but have no average, so AVG= is left empty. cstNone prints nothing at all.
  const Case cases[] = {
      {FieldType::Integer, {1, null, 2, 3}, cstSum, "SUM=6"},
      {FieldType::Integer, {1, null, 2, 3}, cstCount, "COUNT=3"},
      {FieldType::Integer, {1, null, 2}, cstAvg, "AVG=1.5"},
      {FieldType::Float, {0.1, 0.2}, cstSum, "SUM=0.3"},
      {FieldType::Float, {null, null}, cstSum, "SUM=0"},
      {FieldType::Float, {null, null}, cstAvg, "AVG="},
      {FieldType::Float, {null, 3.5, -1.0}, cstMin, "MIN=-1"},
      {FieldType::DateTime,
       {QDateTime(QDate(1981, 2, 20), QTime(0, 0)), null, QDateTime(QDate(1980, 12, 17), QTime(0, 0))},
       cstMax,
       "MAX=1981-02-20"},
      {FieldType::String, {"a", null, "b"}, cstCount, "COUNT=2"},
      {FieldType::Integer, {1}, cstNone, ""},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh accumulator for its field type. The same accumulator can answer any
    // kind through result(kind).
    SummaryAccumulator acc(c.type);
    for (const QVariant& v : c.values) acc.add(v);
    EXPECT_EQ(summaryText(c.kind, acc.result(c.kind), c.type), c.text) << c.text.toStdString();
  }
}

TEST(GridValues, LikeAndFilterConditions) {
  // % matches any run, including an empty one, and _ matches exactly one character. Matching is
  // case-sensitive, so "s%" fails on SMITH. The pattern must cover the whole text, so "A" does not
  // match "AB".
  EXPECT_TRUE(likeMatch("SMITH", "S%"));
  EXPECT_TRUE(likeMatch("SMITH", "%IT_"));
  EXPECT_FALSE(likeMatch("SMITH", "s%"));
  EXPECT_TRUE(likeMatch("", "%"));
  EXPECT_FALSE(likeMatch("AB", "A"));

  ColumnFilter between;
  // A filter's conditions are joined with and: 1000 passes >= 1000, while 3000 fails < 3000.
  between.conditions = {{FilterOp::GreaterEqual, 1000}, {FilterOp::Less, 3000}};
  EXPECT_TRUE(between.accepts(1000.0, FieldType::Float));
  EXPECT_FALSE(between.accepts(3000.0, FieldType::Float));
  EXPECT_FALSE(between.accepts(QVariant(), FieldType::Float));  // NULL fails a comparison
  EXPECT_EQ(between.text("SAL", FieldType::Float), "SAL >= '1000' and SAL < '3000'");

  ColumnFilter notEqual;
  notEqual.conditions = {{FilterOp::NotEqual, 10}};
  EXPECT_FALSE(notEqual.accepts(QVariant(), FieldType::Integer));
  // NotEqual 10 refuses a NULL, but a filter built by equalTo(QVariant()) accepts exactly the
  // NULLs.
  EXPECT_TRUE(ColumnFilter::equalTo(QVariant()).accepts(QVariant(), FieldType::Integer));

  bool ok = true;
  // Trailing text makes the whole parse fail and sets ok to false, even though ok started true.
  parseValue("12x", FieldType::Integer, &ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(parseValue("1981-06-09", FieldType::DateTime, &ok).toDateTime().date(), QDate(1981, 6, 9));
  EXPECT_TRUE(ok);
}

TEST(GridValues, TypedFilterConditions) {
  struct Case {
    std::vector<std::pair<FilterOp, QString>> typed;
    FieldType type;
    bool ok;
    QString text;  // the filter's text, or the refused input
  };
  // An empty or blank value with = or <> becomes is null or is not null. An invalid date such as
  // February 30, or a non-number, refuses the whole build and reports the offending text. That
  // holds even when an earlier condition in the same list was valid.
  const Case cases[] = {
      {{{FilterOp::Greater, "1000"}, {FilterOp::Less, "3000"}},
       FieldType::Float,
       true,
       "SAL > '1000' and SAL < '3000'"},
      {{{FilterOp::Equal, ""}}, FieldType::Float, true, "SAL is null"},
      {{{FilterOp::NotEqual, " "}}, FieldType::Integer, true, "SAL is not null"},
      {{{FilterOp::Like, "S%"}}, FieldType::String, true, "SAL like 'S%'"},
      {{{FilterOp::Equal, "1981-02-30"}}, FieldType::DateTime, false, "1981-02-30"},
      {{{FilterOp::Less, "1000"}, {FilterOp::Greater, "ten"}}, FieldType::Integer, false, "ten"},
  };
  for (const Case& c : cases) {
    ColumnFilter f;
    // The filter is filled first, so the test can show that a refused build leaves it exactly as
    // it was.
    f.conditions = {{FilterOp::IsNull, {}}};  // left alone on a refusal
    QString bad;
    ASSERT_EQ(buildColumnFilter(c.typed, false, c.type, &f, &bad), c.ok) << c.text.toStdString();
    EXPECT_EQ(c.ok ? f.text("SAL", c.type) : bad, c.text);
    if (!c.ok) {
      EXPECT_EQ(f.conditions.size(), 1u);
    }
  }
}

}  // namespace
}  // namespace qm::grid
