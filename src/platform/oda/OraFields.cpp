/*
 * Turns server column descriptions into field types, record-buffer sizes and grid text, and
 * implements TOraField, one column of a data set's current record. Reads go through
 * TOraDataSet::currentValue and writes through setEditValue; a field marked read-only refuses
 * writes. TFieldDefs holds the column list that the data set's describe returns and looks names up
 * without regard to case.
 */
#include "platform/oda/OraFields.h"

#include <QLocale>
#include <cmath>

#include "engine/Number.h"
#include "platform/oda/OraDataSet.h"

namespace qm::oda {

namespace eng = qm::engine;

TFieldType fieldTypeFor(const eng::ColumnDesc& c) {
  switch (c.type) {
    case eng::OraType::Varchar2:
    case eng::OraType::NVarchar2:
    case eng::OraType::Char:
    case eng::OraType::NChar:
    case eng::OraType::RowId:
    case eng::OraType::Raw: return ftString;
    case eng::OraType::Number:
      // Only a NUMBER with scale 0 and a precision of 1 to 9 becomes an integer: NUMBER(9) is
      // ftInteger, while NUMBER(10) and an unconstrained NUMBER (precision 0) are ftFloat.
      return (c.scale == 0 && c.precision > 0 && c.precision <= 9) ? ftInteger : ftFloat;
    case eng::OraType::Float: return ftFloat;
    case eng::OraType::Date:
    case eng::OraType::Timestamp: return ftDateTime;
    case eng::OraType::IntervalYM:
    case eng::OraType::IntervalDS: return ftString;
    case eng::OraType::Clob:
    case eng::OraType::NClob: return ftOraClob;
    case eng::OraType::Blob: return ftOraBlob;
    case eng::OraType::Long: return ftMemo;
    case eng::OraType::LongRaw: return ftBytes;
    case eng::OraType::Cursor: return ftCursor;
    case eng::OraType::Boolean: return ftBoolean;
    case eng::OraType::Unknown: break;
  }
  // Unknown server types, and any value the switch does not list, read as strings.
  return ftString;
}

int fieldDataSize(TFieldType type, int size) {
  switch (type) {
    case ftString: return size + 1;
    case ftSmallint:
    case ftWord:
    case ftBoolean: return 2;
    case ftInteger:
    case ftAutoInc:
    case ftDate:
    case ftTime: return 4;
    case ftFloat:
    case ftCurrency:
    case ftDateTime:
    case ftMemo:
    case ftOraBlob:
    case ftOraClob:
    case ftCursor:
    case ftBlob:
    case ftObject:
    case ftArray:
    case ftReference:
    case ftDataSet: return 8;
    case ftBCD: return 34;
    case ftBytes: return size;
    case ftUnknown: break;
  }
  // ftUnknown, and any type not listed, takes no buffer space.
  return 0;
}

QString displayTextFor(const TOraValue& v, TFieldType type) {
  if (v.isNull()) return {};
  if (v.kind() == TOraValue::Kind::Date) {
    const QDateTime dt = toDateTime(v.asDate());
    QLocale locale;
    if (type == ftDate) return locale.toString(dt.date(), QLocale::ShortFormat);
    if (type == ftTime) return dt.time().toString(QStringLiteral("HH:mm:ss"));
    QString s = locale.toString(dt.date(), QLocale::ShortFormat);
    // A midnight time is left off, and milliseconds appear only when nonzero: a time of
    // 10:05:00.250 adds " 10:05:00.250" after the date, and 10:05 adds " 10:05:00".
    if (dt.time() != QTime(0, 0))
      s += QLatin1Char(' ') +
           dt.time().toString(dt.time().msec() ? QStringLiteral("HH:mm:ss.zzz") : QStringLiteral("HH:mm:ss"));
    return s;
  }
  // Binary values show a fixed placeholder, never their bytes.
  if (type == ftOraBlob || type == ftBytes) return QStringLiteral("(BLOB)");
  return valueText(v);
}

// Sizes depend on the type: RAW(16) gives 32, a ROWID of size 0 gives 18, an IntervalYM of
// precision 2 gives 2+4=6, and an IntervalDS of precision 2 and scale 6 gives 2+10+7=19, the
// lengths of the sample texts. Other types keep the server size.
TOraField::TOraField(TOraDataSet* dataSet, int index, const eng::ColumnDesc& c)
    : dataSet_(dataSet),
      index_(index),
      name_(QString::fromStdString(c.name)),
      type_(fieldTypeFor(c)),
      oraType_(c.type),
      size_(c.type == eng::OraType::Raw                    ? c.size * 2
            : c.type == eng::OraType::RowId && c.size == 0 ? 18
            // an interval's text: "+01-02", "+01 02:03:04.500000"
            : c.type == eng::OraType::IntervalYM ? c.precision + 4
            : c.type == eng::OraType::IntervalDS ? c.precision + 10 + (c.scale > 0 ? c.scale + 1 : 0)
                                                 : c.size),
      precision_(c.precision),
      scale_(c.scale),
      required_(!c.nullable) {
  // The ROWID name match is case-sensitive, and such fields only start read-only, because
  // setReadOnly can clear the flag.
  if (c.type == eng::OraType::RowId || name_ == QLatin1String("ROWID")) readOnly_ = true;
}

TOraValue TOraField::value() const { return dataSet_->currentValue(index_); }

QDateTime TOraField::AsDateTime() const {
  const TOraValue v = value();
  if (v.kind() == TOraValue::Kind::Date) return toDateTime(v.asDate());
  if (v.isNull()) return {};
  // A non-null value of another kind is parsed as ISO 8601 text, and the read throws if that
  // fails.
  const QDateTime dt = QDateTime::fromString(valueText(v), Qt::ISODate);
  if (!dt.isValid())
    throw EDatabaseError(QStringLiteral("'%1' is not a valid date and time").arg(valueText(v)));
  return dt;
}

void TOraField::assign(const TOraValue& v) {
  // Only the field's own read-only flag is checked here.
  if (readOnly_) throw EDatabaseError(QStringLiteral("Field '%1' cannot be modified").arg(name_));
  dataSet_->setEditValue(index_, v);
}

void TOraField::setValue(const QVariant& v) {
  // A number given as text keeps every digit; a double keeps about 15.
  if (v.typeId() == QMetaType::QString && (type_ == ftFloat || type_ == ftInteger)) {
    const std::string text = v.toString().trimmed().toStdString();
    // Blank or whitespace-only text clears the value to NULL instead of failing to parse.
    if (text.empty()) {
      assign(TOraValue::null());
      return;
    }
    // Text that the engine parser rejects falls through to fromVariant, like any other variant.
    if (const std::optional<TOraValue> n = eng::num::parse(text)) {
      assign(*n);
      return;
    }
  }
  assign(fromVariant(v));
}
void TOraField::setAsString(const QString& v) { assign(textValue(v)); }
void TOraField::setAsInteger(qint64 v) { assign(TOraValue::integer(v)); }
void TOraField::setAsFloat(double v) { assign(TOraValue::real(v)); }
void TOraField::setAsDateTime(const QDateTime& v) {
  assign(v.isValid() ? TOraValue::date(toOraDate(v)) : TOraValue::null());
}
void TOraField::Clear() { assign(TOraValue::null()); }

// Replaces the whole list with what the data set's describe returns.
void TFieldDefs::Update() { defs_ = dataSet_->describe(); }

const TFieldDef* TFieldDefs::Find(const QString& name) const {
  for (const TFieldDef& d : defs_)
    if (d.Name.compare(name, Qt::CaseInsensitive) == 0) return &d;
  return nullptr;
}

QStringList TFieldDefs::Names() const {
  QStringList out;
  for (const TFieldDef& d : defs_) out << d.Name;
  return out;
}

}  // namespace qm::oda
