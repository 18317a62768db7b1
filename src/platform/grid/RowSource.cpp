/*
 * Gives every row source its shared behaviour: a fetch-all loop, name lookup, a NULL test and
 * display text, all built on the pure virtual accessors. The editing entry points refuse by
 * throwing, so a source overrides only what it supports.
 */
#include "platform/grid/RowSource.h"

#include <stdexcept>

namespace qm::grid {

RowSource::~RowSource() = default;

void RowSource::fetchAll() {
  while (!allFetched()) {
    const int before = rowCount();
    fetchMore();
    // Stops when a fetch adds no rows but the source is still unfinished; otherwise a stalled
    // source would loop forever.
    if (rowCount() == before && !allFetched()) break;
  }
}

int RowSource::fieldIndex(const QString& name) const {
  for (int i = 0, n = columnCount(); i < n; ++i)
    if (field(i).name.compare(name, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

bool RowSource::isNull(int row, int column) const {
  const QVariant v = value(row, column);
  // Both an invalid QVariant and a valid one holding null count as NULL.
  return !v.isValid() || v.isNull();
}

QString RowSource::displayText(int row, int column) const {
  return grid::displayText(value(row, column), field(column).type);
}

namespace {
[[noreturn]] void readOnly() { throw std::runtime_error("Cannot modify a read-only dataset"); }
}  // namespace

void RowSource::setValue(int, int, const QVariant&) { readOnly(); }
int RowSource::insertRow(int) { readOnly(); }
void RowSource::post() { readOnly(); }
// Does nothing, because a read-only source never has a pending edit to forget.
void RowSource::cancel() {}
void RowSource::deleteRow(int) { readOnly(); }

}  // namespace qm::grid
