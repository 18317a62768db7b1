// The table model over a row source: one model column per field, cells read
// on demand, incremental fetch through canFetchMore/fetchMore. Edits go to
// the source; its errors reach the error box and leave the row unchanged.
#pragma once

#include <QAbstractTableModel>
#include <QPointer>

#include "platform/grid/RowSource.h"

namespace qm::grid {

enum GridRole {
  RawValueRole = Qt::UserRole + 1,  // the cell's value, null for NULL
  IsNullRole,
  FieldTypeRole,      // FieldType as int
  RowKindRole,        // GridModel: RowKind as int
  NodeLevelRole,      // GridModel: level of the row's node
  GroupExpandedRole,  // GridModel: a group row's expanded state
};

class ResultModel : public QAbstractTableModel {
  Q_OBJECT

public:
  explicit ResultModel(QObject* parent = nullptr);

  void setSource(RowSource* source);  // not owned; null empties the model
  RowSource* source() const { return source_; }
  FieldInfo field(int column) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;

  // Record operations; each reports a source error and answers false.
  bool post();
  bool cancel();
  int insertRow(int before);  // -1 on failure
  bool deleteRow(int row);
  bool isReadOnly() const;

private:
  void onReset();
  void onInserted(int first, int count);
  void onRemoved(int first, int count);
  void onChanged(int first, int last);

  QPointer<RowSource> source_;
  QVector<FieldInfo> fields_;
  int rows_ = 0;
};

}  // namespace qm::grid
