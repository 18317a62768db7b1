// A stored procedure or function called through a generated block. Prepare
// describes it from ALL_ARGUMENTS: its parameters with name, kind and
// direction, a function's result as the parameter RESULT. A cursor result
// becomes the data set's rows.
//
// Kinds: character types, ROWID and RAW are strings; integer types
// integers; other numbers floats; DATE dates; LONG and CLOB memos; LONG RAW
// blobs; REF CURSOR cursors; object types, VARRAYs, REFs and nested tables
// their own kinds (bound as NULL). BLOB keeps its own kind; BOOLEAN,
// records and anything else are ftUnknown: the caller decides what it can
// pass.
//
// A PL/SQL table (index-by) parameter has the kind of its elements and
// Table() set. The block declares a variable of the table's type, fills it
// from one bind per element (NAME_1 ... NAME_n, n its Length()), calls, and
// copies the OUT elements back, so no array binds are needed.
#pragma once

#include "platform/oda/OraDataSet.h"

namespace qm::oda {

class TOraStoredProc : public TOraDataSet {
  Q_OBJECT
public:
  explicit TOraStoredProc(QObject* parent = nullptr);

  // [OWNER.][PACKAGE.]NAME
  QString StoredProcName() const { return procName_; }
  void setStoredProcName(const QString& name);
  // 0: the first (or only) version; n: the overload numbered n.
  int Overload() const { return overload_; }
  void setOverload(int overload);

  // Executes; a cursor parameter (or result) opens the data set on it. A
  // table whose length changed since the prepare is prepared again.
  void ExecProc();

  // Describes (once per name and overload) and builds the call block from
  // the parameters as they are now, without preparing it.
  void PrepareSQL();

  // The binds of the call block in order, each with the value a call would
  // send (a table's elements as NAME_1 ...): what a debug run of the block
  // gets.
  void CallParams(TOraParams& out) const;

protected:
  void beforePrepare() override;
  bool paramsFromText() const override { return false; }
  void bindParameters(TOraDriverCommand& cmd) override;
  void readParameters(TOraDriverCommand& cmd) override;

private:
  void describe();
  QString buildBlock() const;

  QString procName_;
  int overload_ = 0;
  bool described_ = false;
};

}  // namespace qm::oda
