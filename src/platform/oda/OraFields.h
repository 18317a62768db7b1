// Fields of a data set's current record, and the column descriptions a data
// set can give without fetching rows.
#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVector>

#include "platform/oda/OdaTypes.h"

namespace qm::oda {

class TOraDataSet;

// The field type for a server column, after the recommended mapping.
TFieldType fieldTypeFor(const qm::engine::ColumnDesc& column);
// Bytes one value of the field takes in a record buffer.
int fieldDataSize(TFieldType type, int size);
// The text a grid shows for a value of the given type.
QString displayTextFor(const TOraValue& value, TFieldType type);

class TOraField {
public:
  TOraField(TOraDataSet* dataSet, int index, const qm::engine::ColumnDesc& column);

  QString FieldName() const { return name_; }
  TFieldType DataType() const { return type_; }
  qm::engine::OraType OraType() const { return oraType_; }
  int Size() const { return size_; }
  int DataSize() const { return fieldDataSize(type_, size_); }
  int Precision() const { return precision_; }
  int Scale() const { return scale_; }
  int Index() const { return index_; }
  int FieldNo() const { return index_ + 1; }
  bool Required() const { return required_; }
  TOraDataSet* DataSet() const { return dataSet_; }

  QString DisplayLabel() const { return label_.isEmpty() ? name_ : label_; }
  void setDisplayLabel(const QString& label) { label_ = label; }
  bool Visible() const { return visible_; }
  void setVisible(bool on) { visible_ = on; }
  bool ReadOnly() const { return readOnly_; }
  void setReadOnly(bool on) { readOnly_ = on; }

  // Reads of the current record; NULL reads "" / 0 / invalid.
  TOraValue value() const;
  bool IsNull() const { return value().isNull(); }
  QString AsString() const { return valueText(value()); }
  qint64 AsInteger() const { return valueAsInteger(value()); }
  double AsFloat() const { return valueAsFloat(value()); }
  QDateTime AsDateTime() const;
  QVariant Value() const { return toVariant(value()); }
  QString DisplayText() const { return displayTextFor(value(), type_); }

  // Writes go to the record being edited or inserted.
  void setValue(const QVariant& v);
  void setAsString(const QString& v);
  void setAsInteger(qint64 v);
  void setAsFloat(double v);
  void setAsDateTime(const QDateTime& v);
  void Clear();

private:
  void assign(const TOraValue& v);

  TOraDataSet* dataSet_;
  int index_;
  QString name_;
  TFieldType type_;
  qm::engine::OraType oraType_;
  int size_, precision_, scale_;
  bool required_;
  QString label_;
  bool visible_ = true;
  bool readOnly_ = false;
};

struct TFieldDef {
  QString Name;
  TFieldType DataType = ftUnknown;
  int Size = 0;
  int Precision = 0;
  int Scale = 0;
  bool Required = false;
};

class TFieldDefs {
public:
  explicit TFieldDefs(TOraDataSet* dataSet) : dataSet_(dataSet) {}
  // Describes the statement's columns without fetching rows.
  void Update();
  int Count() const { return static_cast<int>(defs_.size()); }
  const TFieldDef& Items(int index) const { return defs_.at(index); }
  const TFieldDef* Find(const QString& name) const;
  QStringList Names() const;
  void Clear() { defs_.clear(); }
  void setDefs(QVector<TFieldDef> defs) { defs_ = std::move(defs); }

private:
  TOraDataSet* dataSet_;
  QVector<TFieldDef> defs_;
};

}  // namespace qm::oda
