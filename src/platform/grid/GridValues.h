// The value vocabulary of the result grid: field kinds, Oracle's ordering of
// values (NULL sorts above everything), display texts and the footer and
// group summaries. Pure functions, so the rules are testable without widgets.
#pragma once

#include <QString>
#include <QVariant>
#include <cstdint>

namespace qm::grid {

// The data-access layer's field kinds, one for one.
enum class FieldType {
  Unknown,
  String,
  Smallint,
  Integer,
  Word,
  Float,
  Currency,
  BCD,
  Date,
  Time,
  DateTime,
  AutoInc,
  Memo,
  OraBlob,
  OraClob,
  Bytes,
  Boolean,
  Cursor,
};

bool isIntegerType(FieldType type);      // Smallint, Integer, Word, AutoInc
bool isFloatType(FieldType type);        // Float, Currency, BCD
bool isNumericType(FieldType type);      // either of the above
bool isDateType(FieldType type);         // Date, Time, DateTime
bool isLargeObjectType(FieldType type);  // OraBlob, Bytes: no text, no grouping

// The grid's summary kinds; the numbers are the ones menus carry as tags.
enum SummaryKind : int { cstNone = 0, cstSum = 1, cstMin = 2, cstMax = 3, cstCount = 4, cstAvg = 5 };

// Whether a column of this field type offers the kind: Count and None always,
// Min and Max for numbers and dates, Sum and Average for numbers only.
bool summaryKindAllowed(FieldType type, SummaryKind kind);

// Orders two cell values of one column as Oracle orders them ascending:
// NULL (an invalid or null QVariant) is greater than any value; numbers
// compare as numbers, dates as dates, texts by code unit. -1, 0 or 1.
int compareValues(const QVariant& a, const QVariant& b, FieldType type);
// Two numbers as text (a NUMBER keeps up to 40 digits, more than a double
// tells apart), in number order; 0 when either is no number.
int compareNumberTexts(const QString& a, const QString& b);

// The text a cell shows: "" for NULL, numbers without exponent where they fit,
// dates as yyyy-MM-dd with the time only when it is not midnight.
QString displayText(const QVariant& value, FieldType type);

// Folds the values of one column into the five summaries at once.
class SummaryAccumulator {
public:
  explicit SummaryAccumulator(FieldType type) : type_(type) {}
  void add(const QVariant& value);
  // Count and Sum of nothing are 0; Min, Max and Average of nothing are NULL.
  QVariant result(SummaryKind kind) const;
  std::int64_t count() const { return count_; }

private:
  FieldType type_;
  std::int64_t count_ = 0;
  bool integral_ = true;
  std::int64_t intSum_ = 0;
  double sum_ = 0.0;
  QVariant min_, max_;
};

// The text of a summary in a footer cell, e.g. "SUM=1250" or "COUNT=14";
// empty for cstNone.
QString summaryText(SummaryKind kind, const QVariant& value, FieldType type);

}  // namespace qm::grid
