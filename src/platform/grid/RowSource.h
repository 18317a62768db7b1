// What the result grid reads: the rows of a result set, fetched so far or all,
// with per-field metadata and optional editing. The data-access data sets
// implement it with a thin adapter; the grid never copies the rows, it asks
// for cells as it paints, sorts, groups or sums them.
#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

#include "platform/grid/GridValues.h"

namespace qm::grid {

struct FieldInfo {
  QString name;
  QString displayLabel;  // empty: the name
  FieldType type = FieldType::String;
  int size = 0;  // characters of a string field, 0 when not sized
  bool visible = true;
  bool readOnly = false;

  QString label() const { return displayLabel.isEmpty() ? name : displayLabel; }
};

// Errors of a source (a failed post, a read-only result) are thrown as
// exceptions derived from std::exception; the grid reports their text and
// keeps the row as it was.
class RowSource : public QObject {
  Q_OBJECT

public:
  using QObject::QObject;
  ~RowSource() override;

  // The rows held so far, and whether the server has sent them all.
  virtual int rowCount() const = 0;
  virtual bool allFetched() const = 0;
  // Fetches the next batch and announces it with rowsInserted; does nothing
  // once everything is fetched.
  virtual void fetchMore() = 0;
  // Fetches until allFetched(); stops early when a fetch brings nothing.
  void fetchAll();

  virtual int columnCount() const = 0;
  virtual FieldInfo field(int column) const = 0;
  int fieldIndex(const QString& name) const;  // case-insensitive, -1 when none

  // A cell; a null QVariant is NULL. While a row is being edited, its
  // values are the edited ones.
  virtual QVariant value(int row, int column) const = 0;
  virtual bool isNull(int row, int column) const;
  // The cell's text as the grid shows it; by default from displayText().
  virtual QString displayText(int row, int column) const;

  // The field that identifies a row for updates ("ROWID"), empty when none.
  virtual QString keyField() const { return {}; }

  // Editing. A read-only source refuses every call below.
  virtual bool isReadOnly() const { return true; }
  // Changes one field of a row; the row is then in edit until post or cancel.
  virtual void setValue(int row, int column, const QVariant& value);
  // Adds an empty row at `before` (rowCount() appends) in insert state and
  // answers its index.
  virtual int insertRow(int before);
  // Writes the row being edited or inserted; on failure it stays in edit.
  virtual void post();
  // Forgets the pending edit; an unposted inserted row goes away.
  virtual void cancel();
  virtual bool isEditing() const { return false; }
  virtual int editingRow() const { return -1; }
  // Deletes a stored row.
  virtual void deleteRow(int row);

signals:
  // Emitted after the change, with the indexes it made.
  void rowsInserted(int first, int count);
  void rowsRemoved(int first, int count);
  void rowsChanged(int first, int last);
  // Fields and rows are new (the data set was reopened or closed).
  void sourceReset();
};

}  // namespace qm::grid
