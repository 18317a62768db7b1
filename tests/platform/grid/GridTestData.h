// A small employee table shared by the grid tests.
#pragma once

#include <QDateTime>

#include "platform/grid/MemoryRowSource.h"

namespace qm::grid::test {

// Field order matches the column index constants in GridModelTest, and ENAME is the only field
// given a size (10).
inline QVector<FieldInfo> empFields() {
  return {
      {"EMPNO", "", FieldType::Integer, 0, true, false},
      {"ENAME", "", FieldType::String, 10, true, false},
      {"DEPTNO", "", FieldType::Integer, 0, true, false},
      {"SAL", "", FieldType::Float, 0, true, false},
      {"HIREDATE", "", FieldType::DateTime, 0, true, false},
  };
}

// Dates are stored as a QDateTime at midnight, wrapped in a QVariant.
inline QVariant d(int y, int m, int day) { return QDateTime(QDate(y, m, day), QTime(0, 0)); }

// DEPTNO has a NULL, SAL has two.
inline std::vector<MemoryRowSource::Row> empRows() {
  // Values follow empFields order. JAMES, source row 7, also has no HIREDATE, and CLARK is source
  // row 5; the grid tests rely on these positions.
  return {
      {7369, "SMITH", 20, 800.0, d(1980, 12, 17)}, {7499, "ALLEN", 30, 1600.0, d(1981, 2, 20)},
      {7521, "WARD", 30, 1250.0, d(1981, 2, 22)},  {7566, "JONES", 20, QVariant(), d(1981, 4, 2)},
      {7698, "BLAKE", 30, 2850.0, d(1981, 5, 1)},  {7782, "CLARK", 10, 2450.0, d(1981, 6, 9)},
      {7839, "KING", 10, 5000.0, d(1981, 11, 17)}, {7900, "JAMES", QVariant(), QVariant(), QVariant()},
  };
}

}  // namespace qm::grid::test
