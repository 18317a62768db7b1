// The settings of one grid column, bound to one field of the row source.
#pragma once

#include <QIcon>
#include <QString>
#include <QVariant>
#include <utility>
#include <vector>

#include "platform/grid/GridValues.h"

namespace qm::grid {

enum class ColumnKind { Default, Memo, Blob, Date, Mask };
// The numbers match the menus' tags: 1 ascending, 2 descending.
enum class SortState { None = 0, Ascending = 1, Descending = 2 };
enum class ColumnAlignment { Left = 0, Right = 1, Center = 2 };

Qt::Alignment toQtAlignment(ColumnAlignment alignment);

struct GridColumn {
  QString name;  // unique within the grid; names the column in layouts and exports
  QString fieldName;
  FieldType fieldType = FieldType::String;
  int fieldSize = 0;
  QString caption;
  ColumnKind kind = ColumnKind::Default;
  ColumnAlignment alignment = ColumnAlignment::Left;
  ColumnAlignment headerAlignment = ColumnAlignment::Left;
  bool disableGrouping = false;
  bool disableFilter = false;
  bool wantReturns = false;   // memo and blob text: Enter makes a new line
  int maxDisplayLength = -1;  // memo: characters shown in the cell, -1 all
  QString editMask;           // mask column: a QLineEdit input mask
  SummaryKind summaryFooterType = cstNone;
  QString summaryFooterField;             // empty: the column's own field
  SortState sortState = SortState::None;  // kept by the model
  int groupIndex = -1;                    // kept by the model
  QIcon headerIcon;                       // drawn before the caption; null for none
};

// One summary shown in the group footers, for every grouping level.
struct GroupSummaryItem {
  int column = -1;  // the column whose footer cell shows it
  SummaryKind kind = cstNone;
  QString fieldName;  // the field summed; empty: the column's own
};

enum class FilterOp {
  Equal,
  NotEqual,
  Less,
  LessEqual,
  Greater,
  GreaterEqual,
  Like,
  NotLike,
  IsNull,
  IsNotNull
};

struct FilterCondition {
  FilterOp op = FilterOp::Equal;
  QVariant value;
};

// The filter of one column: conditions joined by AND (or OR). A NULL cell
// passes only IS NULL, as in SQL. LIKE takes % and _ as in Oracle.
struct ColumnFilter {
  std::vector<FilterCondition> conditions;
  bool orJoin = false;

  bool isEmpty() const { return conditions.empty(); }
  bool accepts(const QVariant& value, FieldType type) const;
  // A readable form for the filter bar, e.g. "SAL > 1000 and SAL < 3000".
  QString text(const QString& caption, FieldType type) const;
  static ColumnFilter equalTo(const QVariant& value);
};

// A column filter from the conditions a user typed (operator and text);
// false with the text that does not read as the field's type.
bool buildColumnFilter(const std::vector<std::pair<FilterOp, QString>>& typed, bool orJoin, FieldType type,
                       ColumnFilter* filter, QString* badText = nullptr);

bool likeMatch(const QString& text, const QString& pattern);
// Reads the text a user typed into a typed value of the field (a number, a
// date); null when the text is empty; `ok` false when it does not parse.
QVariant parseValue(const QString& text, FieldType type, bool* ok = nullptr);

}  // namespace qm::grid
