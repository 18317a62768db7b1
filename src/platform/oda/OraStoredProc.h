// A stored procedure or function called through a generated block. Prepare
// describes it from ALL_ARGUMENTS: its parameters with name, type and
// direction, a function's result as the parameter RESULT. A cursor result
// becomes the data set's rows.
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

  // Executes; a cursor parameter (or result) opens the data set on it.
  void ExecProc();

  // Describes and generates the call block without preparing it.
  void PrepareSQL();

protected:
  void beforePrepare() override;

private:
  QString procName_;
  int overload_ = 0;
  bool described_ = false;
};

}  // namespace qm::oda
