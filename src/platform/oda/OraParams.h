// Bind parameters and macros of a statement, found by name case-insensitively.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <vector>

#include "platform/oda/OdaTypes.h"

namespace qm::oda {

class TOraDriverCommand;

class TOraParam {
public:
  explicit TOraParam(const QString& name) : name_(name) {}

  QString Name() const { return name_; }
  TFieldType DataType() const { return dataType_; }
  void setDataType(TFieldType type) { dataType_ = type; }
  TParamType ParamType() const { return paramType_; }
  void setParamType(TParamType type) { paramType_ = type; }
  int Size() const { return size_; }
  void setSize(int size) { size_ = size; }

  // A PL/SQL table holds Length() elements; its value is its first element.
  bool Table() const { return table_; }
  void setTable(bool table);
  // The number of elements (at least 1); a shorter table keeps the first ones.
  int Length() const { return static_cast<int>(items_.size()); }
  void setLength(int length);
  // Elements by their 1-based index; an index out of range throws.
  const TOraValue& ItemValue(int index) const;
  void setItemValue(int index, const TOraValue& value);
  QString ItemAsString(int index) const { return valueText(ItemValue(index)); }
  void setItemAsString(int index, const QString& v) { setItemValue(index, textValue(v)); }
  bool ItemIsNull(int index) const { return ItemValue(index).isNull(); }
  // The declared type of a table, object or collection argument as a block
  // names it: OWNER.PACKAGE.TYPE or OWNER.TYPE; empty for other kinds.
  QString TypeName() const { return typeName_; }
  void setTypeName(const QString& name) { typeName_ = name; }

  bool IsNull() const { return value_.isNull(); }
  void Clear() { setServerValue(TOraValue::null()); }
  QString AsString() const { return valueText(value_); }
  void setAsString(const QString& v);
  qint64 AsInteger() const { return valueAsInteger(value_); }
  void setAsInteger(qint64 v);
  double AsFloat() const { return valueAsFloat(value_); }
  void setAsFloat(double v);
  QDateTime AsDateTime() const;
  void setAsDateTime(const QDateTime& v);
  QVariant Value() const { return toVariant(value_); }
  void setValue(const QVariant& v);

  const TOraValue& value() const { return value_; }
  void setServerValue(const TOraValue& v);
  // The cursor an OUT cursor parameter received at the last execute.
  std::shared_ptr<TOraDriverCommand> cursor() const { return cursor_; }
  void setCursor(std::shared_ptr<TOraDriverCommand> c) { cursor_ = std::move(c); }

private:
  QString name_;
  TFieldType dataType_ = ftUnknown;
  TParamType paramType_ = ptUnknown;
  int size_ = 0;
  TOraValue value_;
  bool table_ = false;
  std::vector<TOraValue> items_{TOraValue::null()};  // element 1 mirrors value_
  QString typeName_;
  std::shared_ptr<TOraDriverCommand> cursor_;
};

class TOraParams {
public:
  int Count() const { return static_cast<int>(items_.size()); }
  TOraParam& Items(int index) const;
  TOraParam& operator[](int index) const { return Items(index); }
  // Throws "Parameter 'X' not found".
  TOraParam& ParamByName(const QString& name) const;
  TOraParam* FindParam(const QString& name) const;
  TOraParam& Add(const QString& name);
  void Clear() { items_.clear(); }
  // Makes the list hold exactly `names`, keeping settings and values of
  // parameters that stay.
  void Rebuild(const QStringList& names);
  QStringList Names() const;
  // "NAME = value" lines for monitors; output-only parameters are listed empty.
  QString Describe() const;

private:
  std::vector<std::unique_ptr<TOraParam>> items_;
};

class TOraMacro {
public:
  explicit TOraMacro(const QString& name) : name_(name) {}
  QString Name() const { return name_; }
  QString Value() const { return value_; }
  void setValue(const QString& v) { value_ = v; }
  bool Active() const { return active_; }
  void setActive(bool a) { active_ = a; }

private:
  QString name_;
  QString value_;
  bool active_ = true;
};

class TOraMacros {
public:
  int Count() const { return static_cast<int>(items_.size()); }
  TOraMacro& Items(int index) const;
  TOraMacro& operator[](int index) const { return Items(index); }
  // Throws "Macro 'X' not found".
  TOraMacro& MacroByName(const QString& name) const;
  TOraMacro* FindMacro(const QString& name) const;
  void Clear() { items_.clear(); }
  // Keeps values of macros that stay.
  void Rebuild(const QStringList& names);
  // The text with every active macro replaced by its value.
  QString Expand(const QString& sql) const;

private:
  std::vector<std::unique_ptr<TOraMacro>> items_;
};

}  // namespace qm::oda
