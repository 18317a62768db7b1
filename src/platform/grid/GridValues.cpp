/*
 * Classifies field types, compares and formats cell values, and accumulates summaries.
 * compareValues orders NULL last and chooses an integer, double, date, byte or string comparison
 * from the field type and the variants' own types. displayText turns a value into the text a cell
 * shows. SummaryAccumulator takes a run of values, keeping count, sums, minimum and maximum, with
 * compareValues deciding the extremes. summaryText prefixes a result with its kind.
 */
#include "platform/grid/GridValues.h"

#include <QDateTime>
#include <cmath>
#include <limits>

#include "engine/Number.h"

namespace qm::grid {

bool isIntegerType(FieldType t) {
  return t == FieldType::Smallint || t == FieldType::Integer || t == FieldType::Word ||
         t == FieldType::AutoInc;
}
bool isFloatType(FieldType t) {
  return t == FieldType::Float || t == FieldType::Currency || t == FieldType::BCD;
}
bool isNumericType(FieldType t) { return isIntegerType(t) || isFloatType(t); }
bool isDateType(FieldType t) {
  return t == FieldType::Date || t == FieldType::Time || t == FieldType::DateTime;
}
bool isLargeObjectType(FieldType t) { return t == FieldType::OraBlob || t == FieldType::Bytes; }

// Count is allowed for any type, minimum and maximum for numbers and dates, and sum and average
// only for numbers.
bool summaryKindAllowed(FieldType type, SummaryKind kind) {
  switch (kind) {
    case cstNone:
    case cstCount: return true;
    case cstMin:
    case cstMax: return isNumericType(type) || isDateType(type);
    case cstSum:
    case cstAvg: return isNumericType(type);
  }
  return false;
}

namespace {

// Invalid and null variants both count as NULL, so they compare equal to each other and summaries
// skip them.
bool isNullValue(const QVariant& v) { return !v.isValid() || v.isNull(); }

template <typename T>
int threeWay(const T& a, const T& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// Dates compare by the milliseconds at their start of day and times by milliseconds since
// midnight. Anything else is read as a date-time.
qint64 dateKey(const QVariant& v) {
  if (v.typeId() == QMetaType::QDate) return v.toDate().startOfDay().toMSecsSinceEpoch();
  if (v.typeId() == QMetaType::QTime) return v.toTime().msecsSinceStartOfDay();
  return v.toDateTime().toMSecsSinceEpoch();
}

// Bool counts as integral, so it takes the exact 64-bit paths.
bool isIntegralVariant(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Bool: return true;
    default: return false;
  }
}

// Whole doubles below 1e15 in magnitude print as integers, e.g. 3.0 gives "3". Anything else uses
// 15 significant digits, e.g. 0.1 gives "0.1".
QString numberText(double v) {
  if (std::isfinite(v) && std::fabs(v) < 1e15 && v == std::floor(v))
    return QString::number(static_cast<qint64>(v));
  QString s = QString::number(v, 'g', 15);
  return s;
}

}  // namespace

// Both texts are parsed with engine::num and compared there, with the result folded to -1, 0 or 1.
// Text that does not parse yields 0.
int compareNumberTexts(const QString& a, const QString& b) {
  try {
    const std::optional<engine::Value> x = engine::num::parse(a.toStdString());
    const std::optional<engine::Value> y = engine::num::parse(b.toStdString());
    if (!x || !y) return 0;
    const int c = engine::num::compare(*x, *y);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  } catch (const std::exception&) {
    return 0;  // past the range of a NUMBER: the doubles decide
  }
}

int compareValues(const QVariant& a, const QVariant& b, FieldType type) {
  const bool na = isNullValue(a), nb = isNullValue(b);
  // NULL sorts after every value: null against non-null gives 1, and two nulls give 0.
  if (na || nb) return na == nb ? 0 : (na ? 1 : -1);
  // An exact 64-bit comparison is used only when the field is an integer type and both variants
  // are integral. Otherwise numbers compare as doubles.
  if (isIntegerType(type) && isIntegralVariant(a) && isIntegralVariant(b))
    return threeWay(a.toLongLong(), b.toLongLong());
  if (isNumericType(type)) {
    const int c = threeWay(a.toDouble(), b.toDouble());
    // The texts decide only when the doubles tie and both sides are strings.
    if (c == 0 && a.typeId() == QMetaType::QString && b.typeId() == QMetaType::QString)
      return compareNumberTexts(a.toString(), b.toString());
    return c;
  }
  if (isDateType(type)) return threeWay(dateKey(a), dateKey(b));
  // If either side is a byte array, both are compared bytewise.
  if (a.typeId() == QMetaType::QByteArray || b.typeId() == QMetaType::QByteArray)
    return threeWay(a.toByteArray(), b.toByteArray());
  const int c = QString::compare(a.toString(), b.toString(), Qt::CaseSensitive);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

QString displayText(const QVariant& value, FieldType type) {
  if (isNullValue(value)) return {};
  switch (value.typeId()) {
    case QMetaType::QDateTime: {
      const QDateTime dt = value.toDateTime();
      // Time fields show only the time. A date-time at midnight, or any Date field, shows only the
      // date.
      if (type == FieldType::Time) return dt.time().toString(QStringLiteral("hh:mm:ss"));
      if (dt.time() == QTime(0, 0) || type == FieldType::Date)
        return dt.date().toString(QStringLiteral("yyyy-MM-dd"));
      return dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    }
    case QMetaType::QDate: return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QTime: return value.toTime().toString(QStringLiteral("hh:mm:ss"));
    case QMetaType::Double:
    case QMetaType::Float: return numberText(value.toDouble());
    case QMetaType::QByteArray:
      // Large-object bytes show as uppercase hex, and other bytes are decoded as UTF-8.
      if (isLargeObjectType(type)) return QString::fromLatin1(value.toByteArray().toHex().toUpper());
      return QString::fromUtf8(value.toByteArray());
    default: return value.toString();
  }
}

// NULLs are ignored entirely, so count_ counts non-null values. For numeric fields an exact
// integer sum is kept while every value is integral and no addition overflows. The first exception
// switches integral_ off for good, and the double sum kept alongside takes over.
void SummaryAccumulator::add(const QVariant& value) {
  if (isNullValue(value)) return;
  ++count_;
  if (isNumericType(type_)) {
    if (integral_ && isIntegralVariant(value)) {
      const qint64 v = value.toLongLong();
      if (__builtin_add_overflow(intSum_, v, &intSum_)) integral_ = false;
    } else {
      integral_ = false;
    }
    sum_ += value.toDouble();
  }
  // Minimum and maximum work for any type through compareValues, and the first value seeds both.
  if (!min_.isValid() || compareValues(value, min_, type_) < 0) min_ = value;
  if (!max_.isValid() || compareValues(value, max_, type_) > 0) max_ = value;
}

// Sum is answered as an exact integer while integral_ holds, otherwise as the double sum. Average
// always divides the double sum and is empty when no value was added.
QVariant SummaryAccumulator::result(SummaryKind kind) const {
  switch (kind) {
    case cstNone: return {};
    case cstCount: return QVariant::fromValue<qint64>(count_);
    case cstSum:
      if (integral_) return QVariant::fromValue<qint64>(intSum_);
      return sum_;
    case cstMin: return min_;
    case cstMax: return max_;
    case cstAvg:
      if (count_ == 0) return {};
      return sum_ / static_cast<double>(count_);
  }
  return {};
}

QString summaryText(SummaryKind kind, const QVariant& value, FieldType type) {
  const char* prefix = nullptr;
  switch (kind) {
    case cstNone: return {};
    case cstSum: prefix = "SUM="; break;
    case cstMin: prefix = "MIN="; break;
    case cstMax: prefix = "MAX="; break;
    case cstCount: prefix = "COUNT="; break;
    case cstAvg: prefix = "AVG="; break;
  }
  // The count is a number whatever the column holds.
  const FieldType shown = kind == cstCount ? FieldType::Integer : kind == cstAvg ? FieldType::Float : type;
  return QString::fromLatin1(prefix) + displayText(value, shown);
}

}  // namespace qm::grid
