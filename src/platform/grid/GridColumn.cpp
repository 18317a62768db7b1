/*
 * Evaluates and describes per-column filters, and reads typed user text into field values.
 * buildColumnFilter turns (operator, text) pairs into a ColumnFilter by way of parseValue,
 * rewriting comparisons against empty text into IS NULL or IS NOT NULL. ColumnFilter::accepts then
 * tests a cell through conditionHolds, which uses compareValues for the ordered operators and
 * likeMatch over the cell's display text for LIKE. ColumnFilter::text renders the same conditions
 * for a filter bar, with opText giving each operator's spelling.
 */
#include "platform/grid/GridColumn.h"

#include <QDateTime>
#include <QLocale>

namespace qm::grid {

// Every result is vertically centred. Left has no return of its own and reaches the left-aligned
// return after the switch.
Qt::Alignment toQtAlignment(ColumnAlignment alignment) {
  switch (alignment) {
    case ColumnAlignment::Right: return Qt::AlignRight | Qt::AlignVCenter;
    case ColumnAlignment::Center: return Qt::AlignHCenter | Qt::AlignVCenter;
    case ColumnAlignment::Left: break;
  }
  return Qt::AlignLeft | Qt::AlignVCenter;
}

// Greedy wildcard matcher. An underscore matches any one character and a percent sign matches any
// run, including none; comparison is case-sensitive and there is no escape character. After a
// mismatch it goes back only to the latest %, letting it absorb one more text character. Example:
// text "abc" and pattern "a%c": 'a' matches, % is recorded with starT=1, 'b' against 'c' fails so
// t becomes 2, 'c' matches, and p ends at 3, the pattern's size.
bool likeMatch(const QString& text, const QString& pattern) {
  // Iterative match with back-tracking to the last %.
  qsizetype t = 0, p = 0, starP = -1, starT = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == QLatin1Char('_') || pattern[p] == text[t])) {
      ++t;
      ++p;
    } else if (p < pattern.size() && pattern[p] == QLatin1Char('%')) {
      starP = p++;
      starT = t;
    } else if (starP >= 0) {
      p = starP + 1;
      t = ++starT;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == QLatin1Char('%')) ++p;
  // The text is used up, so the match holds only if the pattern's rest was trailing % signs,
  // skipped just above; "ab%" matches "ab".
  return p == pattern.size();
}

namespace {

// Both an invalid QVariant and a valid one holding null count as NULL.
bool isNull(const QVariant& v) { return !v.isValid() || v.isNull(); }

// A NULL cell satisfies only IS NULL, so even NOT LIKE and <> are false for it. LIKE tests the
// pattern against the cell's display text, not its raw value. The ordered operators compare
// through compareValues using the field's type.
bool conditionHolds(const FilterCondition& c, const QVariant& value, FieldType type) {
  if (c.op == FilterOp::IsNull) return isNull(value);
  if (c.op == FilterOp::IsNotNull) return !isNull(value);
  if (isNull(value)) return false;
  if (c.op == FilterOp::Like || c.op == FilterOp::NotLike) {
    const bool m = likeMatch(displayText(value, type), c.value.toString());
    return c.op == FilterOp::Like ? m : !m;
  }
  // A comparison with a NULL operand is false for every ordered operator, <> included.
  if (isNull(c.value)) return false;
  const int cmp = compareValues(value, c.value, type);
  switch (c.op) {
    case FilterOp::Equal: return cmp == 0;
    case FilterOp::NotEqual: return cmp != 0;
    case FilterOp::Less: return cmp < 0;
    case FilterOp::LessEqual: return cmp <= 0;
    case FilterOp::Greater: return cmp > 0;
    case FilterOp::GreaterEqual: return cmp >= 0;
    default: return false;
  }
}

// Operator spelling used in the filter-bar text; the empty string covers a value outside the
// listed operators.
const char* opText(FilterOp op) {
  switch (op) {
    case FilterOp::Equal: return "=";
    case FilterOp::NotEqual: return "<>";
    case FilterOp::Less: return "<";
    case FilterOp::LessEqual: return "<=";
    case FilterOp::Greater: return ">";
    case FilterOp::GreaterEqual: return ">=";
    case FilterOp::Like: return "like";
    case FilterOp::NotLike: return "not like";
    case FilterOp::IsNull: return "is null";
    case FilterOp::IsNotNull: return "is not null";
  }
  return "";
}

}  // namespace

// Short-circuits: with OR the first condition that holds accepts, with AND the first that fails
// rejects. Leaving the loop means no OR condition held (false) or every AND condition held (true),
// which is what !orJoin gives. A filter with no conditions accepts every value.
bool ColumnFilter::accepts(const QVariant& value, FieldType type) const {
  if (conditions.empty()) return true;
  for (const FilterCondition& c : conditions) {
    const bool holds = conditionHolds(c, value, type);
    if (orJoin && holds) return true;
    if (!orJoin && !holds) return false;
  }
  return !orJoin;
}

// Builds "caption op 'value'" for each condition. LIKE patterns show as typed; other values go
// through displayText so they read as they do in the grid, and IS NULL and IS NOT NULL carry no
// value. Example: SAL with Greater 1000 and Less 3000 joined by AND gives "SAL > '1000' and SAL <
// '3000'".
QString ColumnFilter::text(const QString& caption, FieldType type) const {
  QStringList parts;
  for (const FilterCondition& c : conditions) {
    QString s = caption + QLatin1Char(' ') + QLatin1String(opText(c.op));
    if (c.op != FilterOp::IsNull && c.op != FilterOp::IsNotNull) {
      const QString v = (c.op == FilterOp::Like || c.op == FilterOp::NotLike) ? c.value.toString()
                                                                              : displayText(c.value, type);
      s += QStringLiteral(" '") + v + QLatin1Char('\'');
    }
    parts << s;
  }
  return parts.join(orJoin ? QStringLiteral(" or ") : QStringLiteral(" and "));
}

// A null value becomes IS NULL, because an Equal against NULL never holds in conditionHolds.
ColumnFilter ColumnFilter::equalTo(const QVariant& value) {
  ColumnFilter f;
  f.conditions.push_back({isNull(value) ? FilterOp::IsNull : FilterOp::Equal, value});
  return f;
}

// Stops at the first text that parseValue rejects, reports it through badText and leaves *filter
// untouched; only a list read in full is written out.
bool buildColumnFilter(const std::vector<std::pair<FilterOp, QString>>& typed, bool orJoin, FieldType type,
                       ColumnFilter* filter, QString* badText) {
  ColumnFilter f;
  f.orJoin = orJoin;
  for (const auto& [op, text] : typed) {
    FilterCondition c;
    c.op = op;
    if (op == FilterOp::Like || op == FilterOp::NotLike) {
      c.value = text;
    } else if (op != FilterOp::IsNull && op != FilterOp::IsNotNull) {
      bool ok = true;
      c.value = parseValue(text, type, &ok);
      if (!ok) {
        if (badText) *badText = text;
        return false;
      }
      // Empty input parses to NULL. Since a comparison with NULL matches nothing, <> becomes IS
      // NOT NULL and every other comparison becomes IS NULL.
      if (isNull(c.value)) c.op = op == FilterOp::NotEqual ? FilterOp::IsNotNull : FilterOp::IsNull;
    }
    f.conditions.push_back(c);
  }
  if (filter) *filter = f;
  return true;
}

QVariant parseValue(const QString& text, FieldType type, bool* ok) {
  // ok starts out true, so text types and blank input report success.
  if (ok) *ok = true;
  // Blanks are a text's own; only a number's or a date's are trimmed.
  if (!isNumericType(type) && !isDateType(type)) return text.isEmpty() ? QVariant() : QVariant(text);
  const QString t = text.trimmed();
  if (t.isEmpty()) return {};
  bool good = true;
  QVariant result;
  if (isIntegerType(type)) {
    // A failed read leaves result invalid and good false.
    const qint64 v = t.toLongLong(&good);
    if (good) result = v;
  } else if (isFloatType(type)) {
    // The number as text: a NUMBER holds more digits than a double keeps.
    QString n = t;
    // This parse only validates; the result keeps the digits as text.
    n.toDouble(&good);
    if (!good) {
      const QLocale locale;
      locale.toDouble(t, &good);
      // Falls back to the user's locale. Example: under a locale with '.' as its group separator
      // and ',' as its decimal point, "1.234,5" loses the separator to become "1234,5", then
      // "1234.5".
      if (good) n = n.remove(locale.groupSeparator()).replace(locale.decimalPoint(), QLatin1String("."));
    }
    if (good) result = n;
  } else if (isDateType(type)) {
    QDateTime dt;
    // The fixed formats are tried in turn, stopping at the first that parses.
    for (const char* f : {"yyyy-MM-dd hh:mm:ss", "yyyy-MM-dd hh:mm", "yyyy-MM-dd", "hh:mm:ss"}) {
      dt = QDateTime::fromString(t, QString::fromLatin1(f));
      if (dt.isValid()) break;
    }
    // Also the form the data views show: the locale's short date, then the time.
    const QLocale locale;
    const QString shortDate = locale.dateFormat(QLocale::ShortFormat);
    // A two-digit year would be read into the wrong century.
    for (const QString& f :
         {shortDate, shortDate + QStringLiteral(" HH:mm:ss"), shortDate + QStringLiteral(" HH:mm:ss.zzz")}) {
      // Skipped once a fixed format has matched, and skipped entirely when the locale's short date
      // has no four-digit year.
      if (dt.isValid() || !shortDate.contains(QLatin1String("yyyy"))) break;
      dt = locale.toDateTime(t, f);
    }
    good = dt.isValid();
    if (good) result = dt;
  } else {
    // Reached by a type that passed the numeric-or-date test but none of the three branches; it
    // keeps the untrimmed text.
    result = text;
  }
  if (ok) *ok = good;
  return result;
}

}  // namespace qm::grid
