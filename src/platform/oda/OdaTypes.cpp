/*
 * Implements the layer's error classes and the conversions between engine values and Qt types.
 * EOraError gets its full message from the engine's formatter, while keeping the code, the bare
 * server text and the offset apart for callers. toVariant and fromVariant map each value kind to a
 * QVariant type and back. valueAsInteger and valueAsFloat read any value as a number: NULL reads
 * as zero, reals are rounded and text is parsed, and dates, bytes and unparsable text throw
 * EDatabaseError.
 */
#include "platform/oda/OdaTypes.h"

#include <QDateTime>
#include <cmath>
#include "engine/Number.h"

namespace qm::oda {

EDatabaseError::EDatabaseError(const QString& message)
    : std::runtime_error(message.toStdString()), message_(message) {}

EOraError::EOraError(int code, const QString& text, int offset)
    : EDatabaseError(QString::fromStdString(qm::engine::OraError::format(code, text.toStdString()))),
      code_(code),
      text_(text),
      offset_(offset) {}

EOraError EOraError::fromEngine(const qm::engine::OraError& e) {
  // The offset is copied as the engine reports it, in code points; the embedded driver recounts it
  // when statement text is known.
  return EOraError(e.code(), QString::fromStdString(e.message()), e.offset());
}

EOraError EOraError::cancelled() {
  // Uses the default offset of -1, since a cancellation points at no place in the text.
  return EOraError(1013, QStringLiteral("user requested cancel of current operation"));
}

QString fieldTypeName(TFieldType type) {
  switch (type) {
    case ftUnknown: return QStringLiteral("ftUnknown");
    case ftString: return QStringLiteral("ftString");
    case ftSmallint: return QStringLiteral("ftSmallint");
    case ftInteger: return QStringLiteral("ftInteger");
    case ftWord: return QStringLiteral("ftWord");
    case ftFloat: return QStringLiteral("ftFloat");
    case ftCurrency: return QStringLiteral("ftCurrency");
    case ftBCD: return QStringLiteral("ftBCD");
    case ftDate: return QStringLiteral("ftDate");
    case ftTime: return QStringLiteral("ftTime");
    case ftDateTime: return QStringLiteral("ftDateTime");
    case ftAutoInc: return QStringLiteral("ftAutoInc");
    case ftMemo: return QStringLiteral("ftMemo");
    case ftOraBlob: return QStringLiteral("ftOraBlob");
    case ftOraClob: return QStringLiteral("ftOraClob");
    case ftBytes: return QStringLiteral("ftBytes");
    case ftBoolean: return QStringLiteral("ftBoolean");
    case ftCursor: return QStringLiteral("ftCursor");
    case ftBlob: return QStringLiteral("ftBlob");
    case ftObject: return QStringLiteral("ftObject");
    case ftArray: return QStringLiteral("ftArray");
    case ftReference: return QStringLiteral("ftReference");
    case ftDataSet: return QStringLiteral("ftDataSet");
  }
  // Reached only for a value outside the enumerators, since the switch returns for each of them.
  return QStringLiteral("ftUnknown");
}

QDateTime toDateTime(const qm::engine::OraDate& d) {
  // Only milliseconds are kept: nanos 123456789 becomes 123 ms. toOraDate multiplies back by
  // 1,000,000, so a round trip drops everything below a millisecond.
  return QDateTime(QDate(d.year, d.month, d.day), QTime(d.hour, d.minute, d.second, d.nanos / 1000000));
}

qm::engine::OraDate toOraDate(const QDateTime& dt) {
  const QDate date = dt.date();
  const QTime time = dt.time();
  return {date.year(),   date.month(),  date.day(),           time.hour(),
          time.minute(), time.second(), time.msec() * 1000000};
}

QVariant toVariant(const TOraValue& v) {
  using K = TOraValue::Kind;
  switch (v.kind()) {
    case K::Null: return {};
    case K::Integer: return QVariant(static_cast<qlonglong>(v.asInteger()));
    case K::Real: return QVariant(v.asReal());
    // every digit, which a double would not keep
    case K::Decimal: return QVariant(QString::fromStdString(v.toString()));
    case K::Text: return QVariant(QString::fromStdString(v.asText()));
    case K::Date: return QVariant(toDateTime(v.asDate()));
    case K::Bytes: {
      const auto& b = v.asBytes();
      // Copies the engine's bytes into a new QByteArray, so the variant does not depend on the
      // value's lifetime.
      return QVariant(QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size())));
    }
  }
  return {};
}

TOraValue fromVariant(const QVariant& v) {
  // Both an invalid variant and a typed null map to the server's NULL.
  if (!v.isValid() || v.isNull()) return TOraValue::null();
  switch (v.typeId()) {
    // Booleans are stored as integers 1 and 0.
    case QMetaType::Bool: return TOraValue::integer(v.toBool() ? 1 : 0);
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::ULong:
    // All signed and unsigned integer types go through toLongLong into a 64-bit integer value.
    case QMetaType::ULongLong: return TOraValue::integer(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float: return TOraValue::real(v.toDouble());
    case QMetaType::QDateTime: return TOraValue::date(toOraDate(v.toDateTime()));
    // A date alone becomes midnight of that day through startOfDay.
    case QMetaType::QDate: return TOraValue::date(toOraDate(v.toDate().startOfDay()));
    case QMetaType::QByteArray: {
      const QByteArray b = v.toByteArray();
      return TOraValue::bytes(std::vector<unsigned char>(b.begin(), b.end()));
    }
    // Every other type, QString included, is stored as its toString text through textValue.
    default: return textValue(v.toString());
  }
}

QString valueText(const TOraValue& v) {
  // Text is returned as it is; every other kind takes the engine's own textual form.
  if (v.kind() == TOraValue::Kind::Text) return QString::fromStdString(v.asText());
  return QString::fromStdString(v.toString());
}

TOraValue textValue(const QString& text) { return TOraValue::text(text.toStdString()); }

qint64 valueAsInteger(const TOraValue& v) {
  using K = TOraValue::Kind;
  switch (v.kind()) {
    case K::Null: return 0;
    case K::Integer: return v.asInteger();
    // llround rounds halves away from zero, so 2.5 gives 3 and -2.5 gives -3.
    case K::Real: return static_cast<qint64>(std::llround(v.asReal()));
    case K::Decimal: return qm::engine::num::roundToInt64(v);
    case K::Text: {
      // Text is trimmed and read first as an integer, then as a rounded double: " 12.6 " gives 13.
      // Anything else throws with the trimmed text.
      const QString s = QString::fromStdString(v.asText()).trimmed();
      bool ok = false;
      qint64 i = s.toLongLong(&ok);
      if (ok) return i;
      double d = s.toDouble(&ok);
      if (ok) return static_cast<qint64>(std::llround(d));
      throw EDatabaseError(QStringLiteral("'%1' is not a valid integer value").arg(s));
    }
    // Dates and bytes leave the switch and throw below, quoting the value's text.
    case K::Date:
    case K::Bytes: break;
  }
  throw EDatabaseError(QStringLiteral("'%1' is not a valid integer value").arg(valueText(v)));
}

double valueAsFloat(const TOraValue& v) {
  using K = TOraValue::Kind;
  switch (v.kind()) {
    // NULL reads as 0, matching valueAsInteger.
    case K::Null: return 0;
    case K::Integer: return static_cast<double>(v.asInteger());
    case K::Real: return v.asReal();
    case K::Decimal: return qm::engine::num::toDouble(v);
    case K::Text: {
      const QString s = QString::fromStdString(v.asText()).trimmed();
      bool ok = false;
      double d = s.toDouble(&ok);
      if (ok) return d;
      throw EDatabaseError(QStringLiteral("'%1' is not a valid floating point value").arg(s));
    }
    case K::Date:
    case K::Bytes: break;
  }
  throw EDatabaseError(QStringLiteral("'%1' is not a valid floating point value").arg(valueText(v)));
}

}  // namespace qm::oda
