// The result grid's view of a data set: rows read straight from the data
// set's row store (the grid keeps no copy), fetched in the data set's own
// batches, edits made through the data set (by ROWID).
#pragma once

#include <QPointer>

#include "platform/grid/RowSource.h"
#include "platform/oda/OraDataSet.h"

namespace qm::oda {

// The grid's field kind for a data-access field kind (one for one).
grid::FieldType gridFieldType(TFieldType type);

class TOraRowSource : public grid::RowSource {
  Q_OBJECT

public:
  explicit TOraRowSource(TOraDataSet* dataSet = nullptr, QObject* parent = nullptr);
  ~TOraRowSource() override;

  void setDataSet(TOraDataSet* dataSet);  // not owned
  TOraDataSet* dataSet() const { return ds_; }

  int rowCount() const override;
  bool allFetched() const override;
  void fetchMore() override;

  int columnCount() const override;
  grid::FieldInfo field(int column) const override;
  QVariant value(int row, int column) const override;
  bool isNull(int row, int column) const override;
  QString displayText(int row, int column) const override;

  QString keyField() const override;
  bool isReadOnly() const override;
  void setValue(int row, int column, const QVariant& value) override;
  int insertRow(int before) override;
  void post() override;
  void cancel() override;
  bool isEditing() const override;
  int editingRow() const override;
  void deleteRow(int row) override;

  // The row of the data set's store that display row `row` reads (-1: the
  // row being inserted).
  int storeRow(int row) const;

private:
  bool readable() const;
  void onReset();
  void onStateChanged();
  void onFetched(int first, int last);
  void onRowChanged(int row);
  void onRowInserted(int row);
  void onRowRemoved(int row);
  void moveTo(int row);
  int displayRow(int storeRow) const;
  void announce(int row, int delta);  // rows inserted (> 0) or removed (< 0)
  void refreshReadOnly();
  void markReadOnlyFields();

  QPointer<TOraDataSet> ds_;
  std::vector<QMetaObject::Connection> conns_;
  std::vector<TFieldType> types_;
  int insertRow_ = -1;  // display row of a pending insert
  int editRow_ = -1;    // row being edited
  int storeCountAtInsert_ = 0;
  int announced_ = 0;  // rows the grid has been told of
  bool readOnly_ = true;
  bool swallowInsert_ = false;
};

}  // namespace qm::oda
