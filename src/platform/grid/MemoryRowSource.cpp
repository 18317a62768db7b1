/*
 * Keeps every row in a vector but exposes only the first fetched_ of them, so fetching in batches
 * can be simulated over data already in memory. Edits go to a one-row buffer_, and value() answers
 * from that buffer for the edited row until post() copies it back or cancel() drops it. Only one
 * row is in edit at a time: setValue and insertRow post a pending edit on another row first, and
 * deleteRow either posts it or drops it. Each change is announced with a RowSource signal after
 * the state has been updated.
 */
#include "platform/grid/MemoryRowSource.h"

#include <algorithm>
#include <stdexcept>

namespace qm::grid {

MemoryRowSource::MemoryRowSource(QObject* parent) : RowSource(parent) {}

void MemoryRowSource::reset(QVector<FieldInfo> fields, std::vector<Row> rows, int batchSize) {
  fields_ = std::move(fields);
  rows_ = std::move(rows);
  // Rows shorter or longer than the field list are resized, so each stored row holds exactly one
  // slot per field.
  for (Row& r : rows_) r.resize(fields_.size());
  batch_ = batchSize;
  // A batch size of 0 or less shows all rows at once; for example, 25 rows with batch 10 start
  // with 10 visible.
  fetched_ =
      batch_ > 0 ? std::min<int>(batch_, static_cast<int>(rows_.size())) : static_cast<int>(rows_.size());
  fetchCalls_ = 0;
  editRow_ = -1;
  inserting_ = false;
  buffer_.clear();
  emit sourceReset();
}

void MemoryRowSource::fetchMore() {
  if (allFetched()) return;
  ++fetchCalls_;
  const int first = fetched_;
  // Continuing the example of 25 rows in batches of 10, calls move fetched_ from 10 to 20 and then
  // to 25, and the last call emits rowsInserted(20, 5).
  fetched_ = std::min<int>(fetched_ + std::max(batch_, 1), static_cast<int>(rows_.size()));
  emit rowsInserted(first, fetched_ - first);
}

QVariant MemoryRowSource::value(int row, int column) const {
  // The edited row reads from the buffer, so pending changes show before they are posted.
  if (row == editRow_) return buffer_.value(column);
  return rows_.at(row).value(column);
}

void MemoryRowSource::checkWritable() const {
  if (readOnly_) throw std::runtime_error("Cannot modify a read-only dataset");
}

void MemoryRowSource::checkRow(int row) const {
  if (row < 0 || row >= fetched_) throw std::out_of_range("Row index out of range");
}

void MemoryRowSource::setValue(int row, int column, const QVariant& value) {
  checkWritable();
  checkRow(row);
  if (column < 0 || column >= fields_.size()) throw std::out_of_range("Column index out of range");
  if (fields_[column].readOnly)
    throw std::runtime_error(
        QStringLiteral("Field '%1' cannot be modified").arg(fields_[column].name).toStdString());
  // The first change to a different row posts the previous edit. If that post is refused, the
  // exception propagates and the new row does not enter edit. The buffer starts as a copy of the
  // stored row.
  if (editRow_ != row) {
    if (editRow_ >= 0) post();
    editRow_ = row;
    buffer_ = rows_.at(row);
  }
  buffer_[column] = value;
  emit rowsChanged(row, row);
}

int MemoryRowSource::insertRow(int before) {
  checkWritable();
  if (editRow_ >= 0) post();
  // Out-of-range positions are clamped to the visible rows; for example, before = 99 with 10
  // fetched appends at 10, ahead of any rows not yet fetched.
  before = std::clamp(before, 0, fetched_);
  rows_.insert(rows_.begin() + before, Row(fields_.size()));
  ++fetched_;
  editRow_ = before;
  inserting_ = true;
  buffer_ = Row(fields_.size());
  emit rowsInserted(before, 1);
  return before;
}

void MemoryRowSource::post() {
  if (editRow_ < 0) return;
  checkWritable();
  // A refusal throws before any state changes, so the row stays in edit with its buffer intact.
  if (check_) {
    const QString error = check_(buffer_);
    if (!error.isEmpty()) throw std::runtime_error(error.toStdString());
  }
  const int row = editRow_;
  rows_[row] = buffer_;
  editRow_ = -1;
  inserting_ = false;
  buffer_.clear();
  emit rowsChanged(row, row);
}

void MemoryRowSource::cancel() {
  if (editRow_ < 0) return;
  const int row = editRow_;
  const bool inserted = inserting_;
  editRow_ = -1;
  inserting_ = false;
  buffer_.clear();
  // An unposted insert disappears entirely. An edited stored row is only re-announced, so views
  // redraw its stored values.
  if (inserted) {
    rows_.erase(rows_.begin() + row);
    --fetched_;
    emit rowsRemoved(row, 1);
  } else {
    emit rowsChanged(row, row);
  }
}

void MemoryRowSource::deleteRow(int row) {
  checkWritable();
  checkRow(row);
  // Deleting the row in edit discards the buffer. An unposted insert is simply removed, while a
  // stored row falls through to the normal erase below.
  if (row == editRow_) {
    const bool inserted = inserting_;
    editRow_ = -1;
    inserting_ = false;
    buffer_.clear();
    if (inserted) {
      rows_.erase(rows_.begin() + row);
      --fetched_;
      emit rowsRemoved(row, 1);
      return;
    }
  } else if (editRow_ >= 0) {
    // A pending edit on another row is posted first; if it is refused, nothing is deleted.
    post();
  }
  rows_.erase(rows_.begin() + row);
  --fetched_;
  if (editRow_ > row) --editRow_;
  emit rowsRemoved(row, 1);
}

}  // namespace qm::grid
