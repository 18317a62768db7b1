// A row source held in memory: for tests, and for small lists built by the
// program itself. It can pretend to fetch in batches, and a check can refuse
// a post the way a server would.
#pragma once

#include <QVector>
#include <functional>
#include <vector>

#include "platform/grid/RowSource.h"

namespace qm::grid {

class MemoryRowSource : public RowSource {
  Q_OBJECT

public:
  using Row = QVector<QVariant>;
  // Answers an error text to refuse the row, or an empty text to accept it.
  using PostCheck = std::function<QString(const Row& row)>;

  explicit MemoryRowSource(QObject* parent = nullptr);

  // Replaces fields and rows. With a batch size above 0, only that many rows
  // are visible at first and each fetchMore() reveals the next batch.
  void reset(QVector<FieldInfo> fields, std::vector<Row> rows, int batchSize = 0);
  void setReadOnly(bool readOnly) { readOnly_ = readOnly; }
  void setKeyField(const QString& key) { key_ = key; }
  void setPostCheck(PostCheck check) { check_ = std::move(check); }
  int fetchCalls() const { return fetchCalls_; }

  int rowCount() const override { return fetched_; }
  bool allFetched() const override { return fetched_ == static_cast<int>(rows_.size()); }
  void fetchMore() override;
  int columnCount() const override { return fields_.size(); }
  FieldInfo field(int column) const override { return fields_.at(column); }
  QVariant value(int row, int column) const override;
  QString keyField() const override { return key_; }

  bool isReadOnly() const override { return readOnly_; }
  void setValue(int row, int column, const QVariant& value) override;
  int insertRow(int before) override;
  void post() override;
  void cancel() override;
  bool isEditing() const override { return editRow_ >= 0; }
  int editingRow() const override { return editRow_; }
  void deleteRow(int row) override;

private:
  void checkWritable() const;
  void checkRow(int row) const;

  QVector<FieldInfo> fields_;
  std::vector<Row> rows_;
  int fetched_ = 0;
  int batch_ = 0;
  int fetchCalls_ = 0;
  bool readOnly_ = false;
  QString key_;
  PostCheck check_;
  int editRow_ = -1;
  bool inserting_ = false;
  Row buffer_;
};

}  // namespace qm::grid
