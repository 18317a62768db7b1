/*
 * Implements the parameter and macro lists of a statement. A TOraParam holds a scalar value plus
 * an element vector that never has fewer than one element, and setServerValue and setItemValue(1,
 * ...) keep element 1 equal to the scalar. Typed setters set the data type only while it is still
 * ftUnknown. Both lists own their items, look names up without regard to case, and can be rebuilt
 * from a name list while keeping the items that stay.
 */
#include "platform/oda/OraParams.h"

#include <algorithm>

#include "platform/oda/SqlText.h"

namespace qm::oda {

void TOraParam::setServerValue(const TOraValue& v) {
  value_ = v;
  // Element 1 is overwritten as well; items_ is never empty, so index 0 is valid.
  items_[0] = v;
}

// Only the flag changes; the element count stays as it is.
void TOraParam::setTable(bool table) { table_ = table; }

// Lengths below 1 become 1, so setLength(0) keeps one element, and shrinking from 5 to 2 keeps
// elements 1 and 2.
void TOraParam::setLength(int length) { items_.resize(static_cast<std::size_t>(std::max(length, 1))); }

const TOraValue& TOraParam::ItemValue(int index) const {
  // Indexes are 1-based: with a Length() of 3, indexes 1 to 3 are valid and 0 or 4 throws.
  if (index < 1 || index > Length())
    throw EDatabaseError(QStringLiteral("Index %1 out of bounds of parameter '%2'").arg(index).arg(name_));
  return items_[static_cast<std::size_t>(index - 1)];
}

void TOraParam::setItemValue(int index, const TOraValue& value) {
  if (index < 1 || index > Length())
    throw EDatabaseError(QStringLiteral("Index %1 out of bounds of parameter '%2'").arg(index).arg(name_));
  items_[static_cast<std::size_t>(index - 1)] = value;
  if (index == 1) value_ = value;
}

void TOraParam::setAsString(const QString& v) {
  setServerValue(textValue(v));
  // A type that is already set stays unchanged, even if it does not match the new value.
  if (dataType_ == ftUnknown) dataType_ = ftString;
}

void TOraParam::setAsInteger(qint64 v) {
  setServerValue(TOraValue::integer(v));
  if (dataType_ == ftUnknown) dataType_ = ftInteger;
}

void TOraParam::setAsFloat(double v) {
  setServerValue(TOraValue::real(v));
  if (dataType_ == ftUnknown) dataType_ = ftFloat;
}

QDateTime TOraParam::AsDateTime() const {
  if (value_.kind() == TOraValue::Kind::Date) return toDateTime(value_.asDate());
  if (value_.isNull()) return {};
  // Other kinds go through QVariant conversion, which gives an invalid QDateTime when it fails.
  return toVariant(value_).toDateTime();
}

void TOraParam::setAsDateTime(const QDateTime& v) {
  setServerValue(v.isValid() ? TOraValue::date(toOraDate(v)) : TOraValue::null());
  if (dataType_ == ftUnknown) dataType_ = ftDateTime;
}

// Unlike the typed setters, this never sets the data type.
void TOraParam::setValue(const QVariant& v) { setServerValue(fromVariant(v)); }

TOraParam& TOraParams::Items(int index) const {
  if (index < 0 || index >= Count())
    throw EDatabaseError(QStringLiteral("List index out of bounds (%1)").arg(index));
  return *items_[static_cast<std::size_t>(index)];
}

TOraParam* TOraParams::FindParam(const QString& name) const {
  QString key = name;
  // A leading colon is dropped, so ":id" finds a parameter named "ID".
  if (key.startsWith(QLatin1Char(':'))) key.remove(0, 1);
  for (const auto& p : items_)
    if (p->Name().compare(key, Qt::CaseInsensitive) == 0) return p.get();
  return nullptr;
}

TOraParam& TOraParams::ParamByName(const QString& name) const {
  if (TOraParam* p = FindParam(name)) return *p;
  throw EDatabaseError(QStringLiteral("Parameter '%1' not found").arg(name));
}

TOraParam& TOraParams::Add(const QString& name) {
  // Adding a name that is already present returns the existing parameter instead of a duplicate.
  if (TOraParam* p = FindParam(name)) return *p;
  items_.push_back(std::make_unique<TOraParam>(name));
  return *items_.back();
}

void TOraParams::Rebuild(const QStringList& names) {
  std::vector<std::unique_ptr<TOraParam>> next;
  for (const QString& n : names) {
    bool found = false;
    for (auto& p : items_) {
      // Slots already moved out are null and skipped, so a name listed twice gets a fresh second
      // parameter. Items whose names are not listed are destroyed along with the old vector.
      if (p && p->Name().compare(n, Qt::CaseInsensitive) == 0) {
        next.push_back(std::move(p));
        found = true;
        break;
      }
    }
    if (!found) next.push_back(std::make_unique<TOraParam>(n));
  }
  items_ = std::move(next);
}

QStringList TOraParams::Names() const {
  QStringList out;
  for (const auto& p : items_) out << p->Name();
  return out;
}

QString TOraParams::Describe() const {
  QStringList lines;
  for (const auto& p : items_) {
    QString v;
    if (p->DataType() == ftCursor)
      v = QStringLiteral("<cursor>");
    else if (p->ParamType() != ptOutput && p->ParamType() != ptResult)
      v = p->IsNull() ? QStringLiteral("NULL") : QLatin1Char('\'') + p->AsString() + QLatin1Char('\'');
    lines << QStringLiteral(":%1 = %2").arg(p->Name(), v);
  }
  return lines.join(QLatin1Char('\n'));
}

TOraMacro& TOraMacros::Items(int index) const {
  if (index < 0 || index >= Count())
    throw EDatabaseError(QStringLiteral("List index out of bounds (%1)").arg(index));
  return *items_[static_cast<std::size_t>(index)];
}

TOraMacro* TOraMacros::FindMacro(const QString& name) const {
  for (const auto& m : items_)
    if (m->Name().compare(name, Qt::CaseInsensitive) == 0) return m.get();
  return nullptr;
}

TOraMacro& TOraMacros::MacroByName(const QString& name) const {
  if (TOraMacro* m = FindMacro(name)) return *m;
  throw EDatabaseError(QStringLiteral("Macro '%1' not found").arg(name));
}

void TOraMacros::Rebuild(const QStringList& names) {
  std::vector<std::unique_ptr<TOraMacro>> next;
  for (const QString& n : names) {
    bool found = false;
    for (auto& m : items_) {
      if (m && m->Name().compare(n, Qt::CaseInsensitive) == 0) {
        next.push_back(std::move(m));
        found = true;
        break;
      }
    }
    if (!found) next.push_back(std::make_unique<TOraMacro>(n));
  }
  items_ = std::move(next);
}

QString TOraMacros::Expand(const QString& sql) const {
  // With no macros the text is returned untouched, without a substitution pass.
  if (items_.empty()) return sql;
  return sqltext::substituteMacros(sql, [this](const QString& name) -> std::optional<QString> {
    const TOraMacro* m = FindMacro(name);
    // An unknown or inactive macro gives no replacement value.
    if (!m || !m->Active()) return std::nullopt;
    return m->Value();
  });
}

}  // namespace qm::oda
