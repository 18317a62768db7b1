/*
 * Adapts a RowSource to Qt's table model interface. It caches only the field list and a row count,
 * turns the source's signals into the matching begin/end model notifications, and reads each cell
 * from the source when a view asks for it. Exceptions from edits, fetches and record operations
 * are caught and shown with ShowError, and the call then answers false or -1. rows_ follows the
 * source only through these signals, so a source must emit one for every change to its rows.
 */
#include "platform/grid/ResultModel.h"

#include <exception>

#include "platform/dialogs/DialogService.h"

namespace qm::grid {

namespace {
void report(const std::exception& e) { ShowError(QString::fromUtf8(e.what())); }
}  // namespace

ResultModel::ResultModel(QObject* parent) : QAbstractTableModel(parent) {}

void ResultModel::setSource(RowSource* source) {
  // Removes every connection from the previous source to this model, so that source's signals stop
  // reaching it.
  if (source_) disconnect(source_, nullptr, this, nullptr);
  source_ = source;
  if (source_) {
    connect(source_, &RowSource::sourceReset, this, &ResultModel::onReset);
    connect(source_, &RowSource::rowsInserted, this, &ResultModel::onInserted);
    connect(source_, &RowSource::rowsRemoved, this, &ResultModel::onRemoved);
    connect(source_, &RowSource::rowsChanged, this, &ResultModel::onChanged);
    // If the source is destroyed, the model empties itself rather than reading from a dead object.
    connect(source_, &QObject::destroyed, this, [this] { setSource(nullptr); });
  }
  // Resets unconditionally, so fields and row count are reread even when the source is null.
  onReset();
}

void ResultModel::onReset() {
  beginResetModel();
  fields_.clear();
  rows_ = 0;
  if (source_) {
    // Fields are copied once per reset; field changes the source makes without emitting
    // sourceReset are not seen.
    for (int i = 0, n = source_->columnCount(); i < n; ++i) fields_.push_back(source_->field(i));
    rows_ = source_->rowCount();
  }
  endResetModel();
}

void ResultModel::onInserted(int first, int count) {
  if (count <= 0) return;
  // Counts of zero or less are ignored, since they would give a last index below first; for
  // example, rowsInserted(20, 5) announces rows 20 to 24.
  beginInsertRows({}, first, first + count - 1);
  rows_ += count;
  endInsertRows();
}

void ResultModel::onRemoved(int first, int count) {
  if (count <= 0) return;
  beginRemoveRows({}, first, first + count - 1);
  rows_ -= count;
  endRemoveRows();
}

void ResultModel::onChanged(int first, int last) {
  // The change covers every column of the rows; for example, rowsChanged(3, 3) with 4 fields marks
  // (3,0) through (3,3).
  if (fields_.isEmpty() || last < first) return;
  emit dataChanged(index(first, 0), index(last, static_cast<int>(fields_.size()) - 1));
}

// An out-of-range column yields a default-constructed FieldInfo.
FieldInfo ResultModel::field(int column) const { return fields_.value(column); }

int ResultModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }
int ResultModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(fields_.size());
}

QVariant ResultModel::data(const QModelIndex& index, int role) const {
  // The bound on rows_ keeps views from reading rows the source has not yet announced.
  if (!source_ || !index.isValid() || index.row() >= rows_ || index.column() >= fields_.size()) return {};
  const int r = index.row(), c = index.column();
  switch (role) {
    case Qt::DisplayRole: return source_->displayText(r, c);
    // Editors get the raw typed value, while DisplayRole gets the formatted text.
    case Qt::EditRole:
    case RawValueRole: return source_->value(r, c);
    case IsNullRole: return source_->isNull(r, c);
    case FieldTypeRole: return static_cast<int>(fields_[c].type);
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(Qt::Alignment(
          (isNumericType(fields_[c].type) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    default: return {};
  }
}

QVariant ResultModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Vertical headers and other roles fall back to the base class numbering.
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < fields_.size())
    return fields_[section].label();
  return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags ResultModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
  const FieldInfo& fi = fields_[index.column()];
  // A cell is editable only when the source, the field and the field type all allow it;
  // large-object fields are never editable in a cell.
  if (source_ && !source_->isReadOnly() && !fi.readOnly && !isLargeObjectType(fi.type))
    f |= Qt::ItemIsEditable;
  return f;
}

bool ResultModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  // Only the edit roles write. A failure answers false, so the view keeps showing the old value.
  if (!source_ || !index.isValid() || (role != Qt::EditRole && role != RawValueRole)) return false;
  try {
    source_->setValue(index.row(), index.column(), value);
    return true;
  } catch (const std::exception& e) {
    report(e);
    return false;
  }
}

// Only the top level has rows, so child indexes never fetch.
bool ResultModel::canFetchMore(const QModelIndex& parent) const {
  return !parent.isValid() && source_ && !source_->allFetched();
}

void ResultModel::fetchMore(const QModelIndex& parent) {
  if (parent.isValid() || !source_) return;
  try {
    source_->fetchMore();
  } catch (const std::exception& e) {
    report(e);
  }
}

bool ResultModel::post() {
  // With nothing pending, a post counts as success, so callers may post before moving away without
  // checking first.
  if (!source_ || !source_->isEditing()) return true;
  try {
    source_->post();
    return true;
  } catch (const std::exception& e) {
    report(e);
    return false;
  }
}

bool ResultModel::cancel() {
  // Without a source, cancel answers false, unlike post, which answers true.
  if (!source_) return false;
  try {
    source_->cancel();
    return true;
  } catch (const std::exception& e) {
    report(e);
    return false;
  }
}

int ResultModel::insertRow(int before) {
  if (!source_) return -1;
  try {
    return source_->insertRow(before);
  } catch (const std::exception& e) {
    report(e);
    return -1;
  }
}

bool ResultModel::deleteRow(int row) {
  if (!source_) return false;
  try {
    source_->deleteRow(row);
    return true;
  } catch (const std::exception& e) {
    report(e);
    return false;
  }
}

bool ResultModel::isReadOnly() const { return !source_ || source_->isReadOnly(); }

}  // namespace qm::grid
