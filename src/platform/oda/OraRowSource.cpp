/*
 * Adapts a TOraDataSet to the grid's RowSource. A record being inserted shows as an extra display
 * row at insertRow_, which moves later store rows down by one, and editRow_ marks the row being
 * edited; both of these rows read the data set's current record instead of the row store.
 * announced_ counts the rows the grid has been told about, so that each insert, removal and fetch
 * is reported once. Grid edits call the data set's Edit, Insert, Append, Post, Cancel and Delete,
 * and the state changes that follow come back through onStateChanged.
 */
#include "platform/oda/OraRowSource.h"

#include <exception>
#include <utility>

namespace qm::oda {

// Blobs map to the grid's Bytes type; object, array, reference and nested data set fields have no
// grid type.
grid::FieldType gridFieldType(TFieldType type) {
  using G = grid::FieldType;
  switch (type) {
    case ftUnknown: return G::Unknown;
    case ftString: return G::String;
    case ftSmallint: return G::Smallint;
    case ftInteger: return G::Integer;
    case ftWord: return G::Word;
    case ftFloat: return G::Float;
    case ftCurrency: return G::Currency;
    case ftBCD: return G::BCD;
    case ftDate: return G::Date;
    case ftTime: return G::Time;
    case ftDateTime: return G::DateTime;
    case ftAutoInc: return G::AutoInc;
    case ftMemo: return G::Memo;
    case ftOraBlob: return G::OraBlob;
    case ftOraClob: return G::OraClob;
    case ftBytes: return G::Bytes;
    case ftBoolean: return G::Boolean;
    case ftCursor: return G::Cursor;
    case ftBlob: return G::Bytes;
    case ftObject:
    case ftArray:
    case ftReference:
    case ftDataSet: break;
  }
  return G::Unknown;
}

TOraRowSource::TOraRowSource(TOraDataSet* dataSet, QObject* parent) : grid::RowSource(parent) {
  setDataSet(dataSet);
}

TOraRowSource::~TOraRowSource() {
  for (auto& c : conns_) QObject::disconnect(c);
}

void TOraRowSource::setDataSet(TOraDataSet* dataSet) {
  // Connections to the previous data set are dropped before new ones are made, so its signals stop
  // arriving here.
  for (auto& c : conns_) QObject::disconnect(c);
  conns_.clear();
  ds_ = dataSet;
  if (dataSet) {
    conns_.push_back(connect(dataSet, &TOraDataSet::dataReset, this, &TOraRowSource::onReset));
    conns_.push_back(connect(dataSet, &TOraDataSet::stateChanged, this, &TOraRowSource::onStateChanged));
    conns_.push_back(connect(dataSet, &TOraDataSet::rowsFetched, this, &TOraRowSource::onFetched));
    conns_.push_back(connect(dataSet, &TOraDataSet::rowChanged, this, &TOraRowSource::onRowChanged));
    conns_.push_back(connect(dataSet, &TOraDataSet::rowInserted, this, &TOraRowSource::onRowInserted));
    conns_.push_back(connect(dataSet, &TOraDataSet::rowRemoved, this, &TOraRowSource::onRowRemoved));
    // When the data set is destroyed, its connections are forgotten and a reset is sent.
    conns_.push_back(connect(dataSet, &QObject::destroyed, this, [this] {
      conns_.clear();
      onReset();
    }));
  }
  onReset();
}

void TOraRowSource::onReset() {
  // Column types are cached because displayText reads one for every cell; an inactive data set
  // gives no columns.
  types_.clear();
  if (ds_ && ds_->Active())
    for (int i = 0; i < ds_->FieldCount(); ++i) types_.push_back(ds_->Fields(i)->DataType());
  insertRow_ = -1;
  editRow_ = -1;
  swallowInsert_ = false;
  refreshReadOnly();
  markReadOnlyFields();
  // If the data set is already inserting or editing, the markers are rebuilt from its state. RecNo
  // is 1-based, so record 4 is row 3.
  if (ds_ && ds_->State() == dsInsert) insertRow_ = ds_->RecNo() - 1;
  if (ds_ && ds_->State() == dsEdit) editRow_ = ds_->currentRow();
  announced_ = rowCount();
  emit sourceReset();
}

void TOraRowSource::refreshReadOnly() { readOnly_ = !ds_ || !ds_->CanModify(); }

void TOraRowSource::markReadOnlyFields() {
  if (readOnly_) return;
  try {
    ds_->PrepareUpdate();
  } catch (const std::exception&) {
    // The first edit reports it.
  }
}

void TOraRowSource::onStateChanged() {
  if (!ds_) return;
  const TDataSetState s = ds_->State();
  // While controls are disabled (a worker may be filling the data set) the
  // grid hears nothing; the reset at the end tells it everything.
  const bool quiet = ds_->ControlsDisabled();
  if (!quiet) refreshReadOnly();
  if (s == dsInactive) {
    // Closing: the reset that follows tells the grid.
    insertRow_ = editRow_ = -1;
    return;
  }
  // On entering insert, the pending row is placed at the current record and the store size is
  // noted, so that a later return to browse can tell a post from a cancel.
  if (s == dsInsert && insertRow_ < 0) {
    insertRow_ = ds_->RecNo() - 1;
    storeCountAtInsert_ = ds_->rowStore().rowCount();
    if (!quiet) announce(insertRow_, 1);
    return;
  }
  if (s == dsEdit && editRow_ < 0) {
    editRow_ = ds_->currentRow();
    if (!quiet) emit rowsChanged(editRow_, editRow_);
    return;
  }
  if (s != dsBrowse) return;
  if (insertRow_ >= 0) {
    const int row = std::exchange(insertRow_, -1);
    // Posted: the new row stands in the store where the pending one stood,
    // and the data set's own notice of it is already announced here.
    if (ds_->rowStore().rowCount() == storeCountAtInsert_ + 1) {
      // With 10 store rows at the insert, 11 afterwards means the row was posted: the row is only
      // repainted, and the data set's coming rowInserted is swallowed. Still 10 means cancelled,
      // and the pending row is removed. When quiet, nothing is swallowed, because the reset
      // recounts everything.
      swallowInsert_ = !quiet;
      if (!quiet) emit rowsChanged(row, row);
    } else if (!quiet) {
      announce(row, -1);
    }
  }
  if (editRow_ >= 0) {
    const int row = std::exchange(editRow_, -1);
    if (!quiet) emit rowsChanged(row, row);
  }
}

int TOraRowSource::displayRow(int store) const {
  // Store rows at or after a pending insert move down one: with insertRow_ at 3, store row 5 shows
  // as row 6.
  return insertRow_ >= 0 && store >= insertRow_ ? store + 1 : store;
}

void TOraRowSource::announce(int row, int delta) {
  announced_ += delta;
  if (delta > 0)
    emit rowsInserted(row, delta);
  else if (delta < 0)
    emit rowsRemoved(row, -delta);
}

void TOraRowSource::onFetched(int first, int last) {
  // Rows fetched during an insert raise the baseline, so a post is still recognised: 10 rows, an
  // insert and 5 fetched rows make it 15, and 16 after the post.
  if (insertRow_ >= 0) storeCountAtInsert_ += last - first + 1;
  // Fetched rows go at the end; tell only what the grid has not heard of
  // (a notice can arrive after the reset that already counted them).
  const int fresh = rowCount() - announced_;
  if (fresh > 0) announce(announced_, fresh);
}

void TOraRowSource::onRowChanged(int row) {
  const int r = displayRow(row);
  emit rowsChanged(r, r);
}

void TOraRowSource::onRowInserted(int row) {
  if (std::exchange(swallowInsert_, false)) return;
  announce(displayRow(row), 1);
}

void TOraRowSource::onRowRemoved(int row) { announce(displayRow(row), -1); }

// ---- reading

bool TOraRowSource::readable() const { return ds_ && !ds_->ControlsDisabled() && ds_->Active(); }

// While controls are disabled a worker may be writing the rows: the grid
// reads none (every cell below reads through rowCount) until the reset.
int TOraRowSource::rowCount() const {
  if (!readable()) return 0;
  // The pending insert counts as one extra row.
  return ds_->rowStore().rowCount() + (insertRow_ >= 0 ? 1 : 0);
}

bool TOraRowSource::allFetched() const { return !readable() || !ds_->canFetchMore(); }

void TOraRowSource::fetchMore() {
  if (readable() && ds_->canFetchMore()) ds_->FetchMore();
}

int TOraRowSource::columnCount() const { return static_cast<int>(types_.size()); }

grid::FieldInfo TOraRowSource::field(int column) const {
  grid::FieldInfo info;
  if (!readable() || column < 0 || column >= ds_->FieldCount()) return info;
  const TOraField* f = ds_->Fields(column);
  info.name = f->FieldName();
  info.displayLabel = f->DisplayLabel() == f->FieldName() ? QString() : f->DisplayLabel();
  info.type = gridFieldType(f->DataType());
  info.size = f->DataType() == ftString ? f->Size() : 0;
  info.visible = f->Visible();
  info.readOnly = f->ReadOnly() || readOnly_;
  return info;
}

int TOraRowSource::storeRow(int row) const {
  if (insertRow_ < 0 || row < insertRow_) return row;
  // The inverse of displayRow. The pending row has no store row and maps to -1: with insertRow_ at
  // 3, rows 2, 3 and 4 map to 2, -1 and 3.
  return row == insertRow_ ? -1 : row - 1;
}

QVariant TOraRowSource::value(int row, int column) const {
  if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return {};
  // The pending and edited rows read the current record, so changes not yet posted show in the
  // grid.
  if (row == insertRow_ || row == editRow_) return toVariant(ds_->currentValue(column));
  return toVariant(ds_->cell(storeRow(row), column));
}

bool TOraRowSource::isNull(int row, int column) const {
  if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return true;
  if (row == insertRow_ || row == editRow_) return ds_->currentValue(column).isNull();
  return ds_->rowStore().isNull(storeRow(row), column);
}

QString TOraRowSource::displayText(int row, int column) const {
  if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return {};
  const TFieldType type = types_[static_cast<std::size_t>(column)];
  if (row == insertRow_ || row == editRow_) return displayTextFor(ds_->currentValue(column), type);
  return displayTextFor(ds_->cell(storeRow(row), column), type);
}

QString TOraRowSource::keyField() const {
  // A key is offered only when the data set has a ROWID field.
  return readable() && ds_->FindField(QStringLiteral("ROWID")) ? QStringLiteral("ROWID") : QString();
}

// ---- editing, all through the data set

bool TOraRowSource::isReadOnly() const { return readOnly_ || !readable(); }

void TOraRowSource::moveTo(int row) {
  const int store = storeRow(row);
  // The pending row (store -1) and rows past the loaded store are refused; setRecNo takes a
  // 1-based number.
  if (store < 0 || store >= ds_->rowStore().rowCount())
    throw EDatabaseError(QStringLiteral("Record not found"));
  if (ds_->currentRow() != store) ds_->setRecNo(store + 1);
}

void TOraRowSource::setValue(int row, int column, const QVariant& value) {
  if (isReadOnly()) throw EDatabaseError(QStringLiteral("Cannot modify a read-only dataset"));
  // Changing a cell of another row posts the current edit first.
  if (isEditing() && editingRow() != row) post();
  bool started = false;
  if (!isEditing()) {
    moveTo(row);
    ds_->Edit();
    started = true;
  }
  try {
    ds_->Fields(column)->setValue(value);
  } catch (...) {
    if (started) ds_->Cancel();  // a refused first change leaves no edit behind
    throw;
  }
  // editingRow comes from the markers that onStateChanged set when the data set entered edit or
  // insert.
  const int r = editingRow();
  if (r >= 0) emit rowsChanged(r, r);
}

int TOraRowSource::insertRow(int before) {
  if (isReadOnly()) throw EDatabaseError(QStringLiteral("Cannot modify a read-only dataset"));
  if (isEditing()) post();
  // A position at or past the end of the store appends, and a negative one inserts before row 0.
  if (before >= ds_->rowStore().rowCount()) {
    ds_->Append();
  } else {
    moveTo(std::max(before, 0));
    ds_->Insert();
  }
  // insertRow_ holds the value that onStateChanged recorded when the data set reported dsInsert.
  return insertRow_;
}

void TOraRowSource::post() {
  if (ds_) ds_->Post();
}

void TOraRowSource::cancel() {
  if (ds_) ds_->Cancel();
}

bool TOraRowSource::isEditing() const { return insertRow_ >= 0 || editRow_ >= 0; }

int TOraRowSource::editingRow() const { return insertRow_ >= 0 ? insertRow_ : editRow_; }

void TOraRowSource::deleteRow(int row) {
  if (isReadOnly()) throw EDatabaseError(QStringLiteral("Cannot modify a read-only dataset"));
  // Deleting the pending row only cancels the insert.
  if (row == insertRow_) {
    ds_->Cancel();
    return;
  }
  // Any other edit or insert in progress is cancelled, not posted, before the delete.
  if (isEditing()) ds_->Cancel();
  moveTo(row);
  ds_->Delete();
}

}  // namespace qm::oda
