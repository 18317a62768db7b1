/*
 * Rebuilds a CREATE TABLE script for a table of the session's user from the data dictionary.
 * GenerateTableScript runs a fixed order of queries on one DictQuery: columns, server-generated
 * constraint names, primary key, checks, uniques, indexes that back no key, foreign keys, then
 * table and column comments. Each step appends its section to the script. Generated names are
 * gathered before any constraint is written, so those constraints are emitted without a CONSTRAINT
 * clause. Checks of the form "COL" IS NOT NULL fold back onto their column line, so the column
 * list is rebuilt after the checks are read. Failures already reported end the script early; other
 * exceptions are shown in a message box.
 */
#include "dictionary/TableScript.h"

#include <QSet>
#include <algorithm>
#include <vector>

#include "dictionary/DictQuery.h"
#include "dictionary/DictText.h"
#include "platform/dialogs/DialogService.h"
#include "platform/oda/OraSession.h"

namespace qm::dict {

namespace {

// Ordered by position, so the joined list follows the key's column order. It reads
// ALL_CONS_COLUMNS, so it also serves the parent table of another owner.
const QString kConstraintColumns = QStringLiteral(
    R"sql( SELECT Column_Name FROM
 ALL_CONS_COLUMNS
 WHERE owner=:owner
 AND table_name=:tabname
 AND constraint_name=:cname
 order by position)sql");

// The character length joins the column list: CHAR, NCHAR and NVARCHAR2
// sizes count characters, not bytes.
const QString kColumns = QStringLiteral(
    R"sql(Select  column_name as Name, nullable,
 data_type as Type,
 Decode( data_type, 'NUMBER', data_precision + data_scale, data_length ) Length,
 data_precision Precision, data_scale Scale, data_length dlength,
 data_default, char_length clength from
 user_tab_columns
 where table_name = :TABNAME
 order by
 column_id)sql");
// Ordered by position (column 3), so the key lists its columns in key order.
const QString kPrimaryKey = QStringLiteral(
    R"sql(select   a1.constraint_name,
 c1.column_name, c1.position
 from
 user_cons_columns C1,  user_constraints A1
 where C1.table_name = A1.Table_Name
 And  C1.constraint_name = A1.Constraint_Name
 And  C1.owner = A1.owner
 and A1.constraint_type = 'P'
 and A1.table_name =:TABNAME
 ORDER BY 3)sql");
// Ordered by owner, then column name, so the rows of one constraint can be scattered. The reader
// therefore groups them by name lookup.
const QString kChecks = QStringLiteral(
    R"sql(SELECT a1.table_name, a1.owner, a1.constraint_name,
 a1.search_condition,  a1.constraint_type, a1.status,
 c1.COLUMN_NAME, c1.POSITION  FROM
 user_cons_columns C1,  user_constraints A1
 WHERE c1.constraint_name=a1.constraint_name
 AND c1.owner=a1.owner
 AND a1.table_name= :TABNAME
 AND a1.owner=:OWNER AND a1.constraint_type='C'
 ORDER BY 2, 7)sql");
// Ordered by constraint name, then position, so the rows of one constraint are adjacent. The
// reader closes a clause whenever the name changes.
const QString kUniques = QStringLiteral(
    R"sql(select   a1.constraint_name,
 c1.column_name, c1.position
 from
 user_cons_columns C1,  user_constraints A1
 where C1.table_name = A1.Table_name
 And  C1.constraint_name = A1.Constraint_Name
 and A1.constraint_type = 'U'
 and A1.table_name =:TABNAME
 ORDER BY 1, 3)sql");
// The left join brings in the expression of each function-based key column. Indexes named like a
// primary or unique constraint of the table are left out, because those keys are written as
// constraints. Rows come ordered by index name, then position.
const QString kIndexes = QStringLiteral(
    R"sql(select a.column_name, a.column_position, a.index_name, e.column_expression FROM
 user_ind_columns a
 LEFT JOIN user_ind_expressions e
 ON e.index_name = a.index_name AND e.column_position = a.column_position
 WHERE
 a.Table_name = :TABNAME
 AND a.INDEX_NAME NOT IN ( SELECT constraint_name
 FROM
 user_Constraints
 WHERE (Constraint_type = 'U' OR  Constraint_type = 'P')
 AND owner=:Owner
 AND table_name=a.Table_name)
 ORDER BY 3, 2)sql");
const QString kUniqueIndexes = QStringLiteral(
    "select index_name from user_indexes where table_name = :TABNAME and uniqueness = 'UNIQUE'");
// Pairs each foreign key with the constraint it references, giving the parent owner, the parent
// table and the delete rule.
const QString kForeignKeys = QStringLiteral(
    R"sql(SELECT  c.constraint_name ccon, c.table_name ctab, c.owner cown, c.r_owner pown,
 c.r_constraint_name pcon, p.table_name ptab,
 c.delete_rule delr FROM
 ALL_CONSTRAINTS c, ALL_CONSTRAINTS p
 WHERE c.constraint_type = 'R'
 AND p.owner = c.r_owner
 AND p.constraint_name = c.r_constraint_name
 AND c.table_name=:tabname
 AND c.owner=:owner)sql");
// Names the server made up (SYS_C...): a script that copied them would clash
// with the original's and claim them as chosen names.
const QString kGeneratedNames = QStringLiteral(
    R"sql(select constraint_name from user_constraints
 where table_name = :TABNAME
 and generated = 'GENERATED NAME')sql");
const QString kTableComment = QStringLiteral(
    "SELECT comments FROM user_tab_comments WHERE table_name = :TABNAME AND comments is not null");
const QString kColumnComments = QStringLiteral(
    R"sql(select  comments, column_name from
 user_col_comments
 where table_name=:TABNAME
 and comments is not null
 order by 2)sql");

// A comment as one valid SQL string literal's content.
QString commentLiteral(const QString& comment) {
  // Line breaks become blanks first, so each COMMENT statement stays on one line. Then single
  // quotes are doubled: it's becomes it''s.
  QString text = ReplaceLineBreaks(comment);
  text.replace(QLatin1Char('\''), QLatin1String("''"));
  return text;
}

// The size a column's type needs to come back as it was.
QString typeSize(const DictQuery& q, const QString& type) {
  // LENGTH is precision plus scale for NUMBER, so it is null when there is no precision, and a
  // plain NUMBER gets no size.
  if (type == QLatin1String("NUMBER")) {
    if (q.text(QStringLiteral("LENGTH")).isEmpty()) return {};
    const QString precision = q.text(QStringLiteral("PRECISION"));
    const QString scale = q.text(QStringLiteral("SCALE"));
    // An empty or 0 scale gives (p); otherwise (p,s). Precision 10 with scale 2 gives (10,2).
    if (scale.isEmpty() || scale == QLatin1String("0"))
      return QLatin1Char('(') + precision + QLatin1Char(')');
    return QLatin1Char('(') + precision + QLatin1Char(',') + scale + QLatin1Char(')');
  }
  if (type == QLatin1String("VARCHAR2") || type == QLatin1String("VARCHAR"))
    return QLatin1Char('(') + q.text(QStringLiteral("LENGTH")) + QLatin1Char(')');
  if (type == QLatin1String("CHAR") || type == QLatin1String("NCHAR") || type == QLatin1String("NVARCHAR2")) {
    QString chars = q.text(QStringLiteral("CLENGTH"));
    // Falls back to the byte length when the character length is empty or 0.
    if (chars.isEmpty() || chars == QLatin1String("0")) chars = q.text(QStringLiteral("DLENGTH"));
    return QLatin1Char('(') + chars + QLatin1Char(')');
  }
  if (type == QLatin1String("RAW"))
    return QLatin1Char('(') + q.text(QStringLiteral("DLENGTH")) + QLatin1Char(')');
  // Every other type, DATE among them, gets no size.
  return {};
}

struct IndexColumns {
  QString name;
  QStringList columns;
};

// One line of the column list. It is kept apart from its text so a NOT NULL found later among the
// checks can still be attached.
struct ColumnLine {
  QString name;
  QString text;               // name, type, size and default
  bool notNull = false;       // not nullable, by a NOT NULL or by the primary key
  bool hasNotNull = false;    // a NOT NULL constraint of its own
  QString notNullConstraint;  // its name; empty when the server made it up
};

// "CONSTRAINT name\n    " before a constraint's kind, or nothing for a name
// the server made up.
QString constraintName(const QSet<QString>& generated, const QString& name, const QString& after) {
  // A generated name yields nothing, so the server names the new constraint. A chosen name PK_T
  // with after "\n    " gives "CONSTRAINT PK_T" followed by that break.
  return generated.contains(name) ? QString() : QStringLiteral("CONSTRAINT ") + SqlName(name) + after;
}

}  // namespace

// Binds upper-cased names. Returns false only when the query failed and was already reported. With
// no rows, columns becomes empty and the result is still true.
bool ConstraintColumns(oda::TOraSession& session, const QString& tableName, const QString& constraintName,
                       const QString& owner, QString& columns) {
  DictQuery q(session);
  try {
    q.run(kConstraintColumns, {{QStringLiteral("owner"), upperAscii(owner)},
                               {QStringLiteral("tabname"), upperAscii(tableName)},
                               {QStringLiteral("cname"), upperAscii(constraintName)}});
  } catch (const QueryAlreadyReported&) {
    return false;
  }
  QStringList names;
  for (; !q.eof(); q.next()) names << SqlName(q.text(QStringLiteral("COLUMN_NAME")));
  columns = names.join(QStringLiteral(", "));
  return true;
}

void GenerateTableScript(oda::TOraSession& session, const QString& tableName, QString& script) {
  const QString bound = upperAscii(tableName);
  // The name as given reads the same as the bound one unless it needs quotes.
  const QString T = SqlName(bound) == bound ? tableName : SqlName(bound);
  const QString user = upperAscii(session.Username());
  const Bind tab{QStringLiteral("TABNAME"), bound};
  const Bind owner{QStringLiteral("OWNER"), user};

  const QString header = QStringLiteral("CREATE TABLE ") + T + QStringLiteral(" (\n");
  script = header;
  std::vector<ColumnLine> lines;
  // Renders from lines on each call, so NOT NULL marks set while reading checks show up when the
  // list is rendered again.
  auto columnList = [&lines] {
    QStringList texts;
    for (const ColumnLine& c : lines) {
      QString text = c.text;
      if (c.hasNotNull)
        text +=
            (c.notNullConstraint.isEmpty() ? QString()
                                           : QStringLiteral(" CONSTRAINT ") + SqlName(c.notNullConstraint)) +
            QStringLiteral(" NOT NULL");
      texts << text;
    }
    return texts.join(QStringLiteral(",\n"));
  };
  try {
    DictQuery q(session);

    // Columns.
    q.open(kColumns, {tab});
    for (; !q.eof(); q.next()) {
      ColumnLine c;
      c.name = q.text(QStringLiteral("NAME"));
      const QString type = q.text(QStringLiteral("TYPE"));
      // Pads the name to 33 characters so the types line up. typeSize reads the length fields of
      // the same row.
      c.text = QStringLiteral("  ") + SqlName(c.name).leftJustified(33, QLatin1Char(' ')) + type +
               typeSize(q, type);
      const QString defaultText = q.text(QStringLiteral("DATA_DEFAULT"));
      // trimControls cuts blanks and control characters at both ends of the stored default text.
      if (!defaultText.isEmpty()) c.text += QStringLiteral(" DEFAULT ") + trimControls(defaultText);
      // Only records nullability. NOT NULL is written just when a matching check turns up later.
      c.notNull = q.text(QStringLiteral("NULLABLE")) == QLatin1String("N");
      lines.push_back(std::move(c));
    }
    q.close();
    script += columnList();

    QSet<QString> generated;
    q.run(kGeneratedNames, {tab});
    for (; !q.eof(); q.next()) generated.insert(q.text(0));
    q.close();

    // Primary key, checks, uniques.
    QString constraints;
    q.run(kPrimaryKey, {tab});
    // The first row's constraint name names the key. Each row adds one key column.
    if (!q.eof()) {
      constraints +=
          QStringLiteral(",\n  ") +
          constraintName(generated, q.text(QStringLiteral("CONSTRAINT_NAME")), QStringLiteral("\n    ")) +
          QStringLiteral("PRIMARY KEY (");
      QStringList columns;
      for (; !q.eof(); q.next()) columns << QLatin1Char(' ') + SqlName(q.text(QStringLiteral("COLUMN_NAME")));
      // Key columns ID and SEQ give "PRIMARY KEY ( ID, SEQ ) ".
      constraints += columns.join(QLatin1Char(',')) + QStringLiteral(" ) ");
    }
    q.close();

    q.run(kChecks, {tab, owner});
    if (!q.eof()) {
      // One row per column of the constraint.
      struct Check {
        QString name, condition;
        QStringList columns;
      };
      std::vector<Check> checks;
      for (; !q.eof(); q.next()) {
        const QString name = q.text(QStringLiteral("CONSTRAINT_NAME"));
        // A linear search by name gathers all the rows of one constraint, wherever they fall in
        // the query order.
        auto it = std::find_if(checks.begin(), checks.end(), [&](const Check& c) { return c.name == name; });
        if (it == checks.end())
          it = checks.insert(checks.end(), {name, q.text(QStringLiteral("SEARCH_CONDITION")), {}});
        it->columns << q.text(QStringLiteral("COLUMN_NAME"));
      }
      // A NOT NULL constraint goes back on its column as NOT NULL, which is
      // what makes the column not nullable; other checks stay checks.
      QStringList clauses;
      for (const Check& c : checks) {
        // Matches only a one-column check whose trimmed condition is exactly "NAME" IS NOT NULL,
        // on a not-nullable column not yet marked. A second such check on that column stays a
        // CHECK clause.
        auto column = std::find_if(lines.begin(), lines.end(), [&](const ColumnLine& l) {
          return c.columns.size() == 1 && l.name == c.columns[0] && l.notNull && !l.hasNotNull &&
                 c.condition.trimmed() == QLatin1Char('"') + l.name + QStringLiteral("\" IS NOT NULL");
        });
        if (column != lines.end()) {
          column->hasNotNull = true;
          // A generated name is dropped, so the server names the recreated NOT NULL itself.
          if (!generated.contains(c.name)) column->notNullConstraint = c.name;
          continue;
        }
        clauses << QStringLiteral("  ") + constraintName(generated, c.name, QStringLiteral("\n    ")) +
                       QStringLiteral("CHECK (") + c.condition + QStringLiteral(" )");
      }
      // Replaces the column list written earlier, because the hasNotNull marks changed after it.
      script = header + columnList();
      if (!clauses.isEmpty()) constraints += QStringLiteral(",\n") + clauses.join(QStringLiteral(",\n"));
    }
    q.close();

    q.run(kUniques, {tab});
    {
      // A null current means no UNIQUE clause is open yet, so the first row opens one without
      // closing anything.
      QString current;
      QStringList columns;
      for (; !q.eof(); q.next()) {
        const QString name = q.text(QStringLiteral("CONSTRAINT_NAME"));
        if (name != current) {
          // A new name closes the previous clause before opening the next: U1 on A, B and U2 on C
          // give UNIQUE(A, B) and UNIQUE(C).
          if (!current.isNull()) constraints += columns.join(QStringLiteral(", ")) + QLatin1Char(')');
          constraints += QStringLiteral(",\n  ") + constraintName(generated, name, QStringLiteral("\n    ")) +
                         QStringLiteral("UNIQUE(");
          current = name;
          columns.clear();
        }
        columns << SqlName(q.text(QStringLiteral("COLUMN_NAME")));
      }
      // Closes the last clause, if any row came.
      if (!current.isNull()) constraints += columns.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    q.close();
    // Constraints go inside the CREATE TABLE parentheses, after the columns, and the statement
    // ends here.
    script += constraints + QStringLiteral("\n);\n\n");

    // Indexes that back no key.
    q.run(kIndexes, {tab, {QStringLiteral("Owner"), user}});
    std::vector<IndexColumns> indexes;
    for (; !q.eof(); q.next()) {
      const QString name = q.text(QStringLiteral("INDEX_NAME"));
      // Rows arrive ordered by index name, so comparing with the last index is enough to group
      // them.
      if (indexes.empty() || indexes.back().name != name) indexes.push_back({name, {}});
      // A function-based index's key is a hidden SYS_NC column: write its expression.
      const QString expression = q.text(QStringLiteral("COLUMN_EXPRESSION"));
      indexes.back().columns << (expression.isEmpty() ? SqlName(q.text(QStringLiteral("COLUMN_NAME")))
                                                      : expression);
    }
    q.close();
    // The uniqueness query runs only when there is an index to write.
    if (!indexes.empty()) {
      // A unique index must stay unique.
      QSet<QString> unique;
      q.run(kUniqueIndexes, {tab});
      for (; !q.eof(); q.next()) unique.insert(q.text(0));
      q.close();
      QString section;
      for (const IndexColumns& index : indexes) {
        section += (unique.contains(index.name) ? QStringLiteral("CREATE UNIQUE INDEX  ")
                                                : QStringLiteral("CREATE INDEX  ")) +
                   SqlName(index.name) + QStringLiteral("\n    ON ") + T + QStringLiteral(" (") +
                   index.columns.join(QStringLiteral(", ")) + QStringLiteral(");\n\n");
      }
      script += section;
    }

    // Foreign keys.
    q.run(kForeignKeys, {{QStringLiteral("tabname"), bound}, {QStringLiteral("owner"), user}});
    QString keys;
    for (; !q.eof(); q.next()) {
      const QString pown = q.text(QStringLiteral("POWN"));
      QString childColumns, parentColumns;
      // Each key needs two more queries on the same session, one for its own columns and one for
      // the parent's. A failure of either was already reported, and it ends the script through the
      // catch below.
      if (!ConstraintColumns(session, q.text(QStringLiteral("CTAB")), q.text(QStringLiteral("CCON")),
                             q.text(QStringLiteral("COWN")), childColumns) ||
          !ConstraintColumns(session, q.text(QStringLiteral("PTAB")), q.text(QStringLiteral("PCON")), pown,
                             parentColumns))
        throw QueryAlreadyReported{};
      const QString ccon = q.text(QStringLiteral("CCON"));
      keys += QStringLiteral("ALTER TABLE ") + T + QStringLiteral(" ADD") +
              (generated.contains(ccon) ? QString() : QStringLiteral(" CONSTRAINT ") + SqlName(ccon)) +
              QStringLiteral("\n  FOREIGN KEY (") + childColumns + QStringLiteral(")\n    REFERENCES ");
      // The owner prefix appears only when the parent belongs to another user.
      if (pown != user) keys += SqlName(pown) + QLatin1Char('.');
      keys +=
          SqlName(q.text(QStringLiteral("PTAB"))) + QStringLiteral(" (") + parentColumns + QLatin1Char(')');
      const QString rule = q.text(QStringLiteral("DELR"));
      // Any other delete rule adds nothing to the key.
      if (rule == QLatin1String("CASCADE"))
        keys += QStringLiteral(" ON DELETE CASCADE");
      else if (rule == QLatin1String("SET NULL"))
        keys += QStringLiteral(" ON DELETE SET NULL");
      keys += QStringLiteral(";\n\n");
    }
    q.close();
    script += keys;

    // Comments.
    q.run(kTableComment, {tab});
    QString comments;
    for (; !q.eof(); q.next())
      comments += QStringLiteral("COMMENT ON TABLE ") + T + QStringLiteral(" IS '") +
                  commentLiteral(q.text(0)) + QStringLiteral("';\n\n");
    q.close();
    script += comments;

    q.run(kColumnComments, {tab});
    comments.clear();
    // Column comments end with a single line break each, unlike the table comment's two.
    for (; !q.eof(); q.next())
      comments += QStringLiteral("COMMENT ON COLUMN ") + T + QLatin1Char('.') +
                  SqlName(q.text(QStringLiteral("COLUMN_NAME"))) + QStringLiteral(" IS '") +
                  commentLiteral(q.text(QStringLiteral("COMMENTS"))) + QStringLiteral("';\n");
    q.close();
    script += comments;
  } catch (const QueryAlreadyReported&) {
  } catch (const std::exception& e) {
    // Any other failure is shown with its text. The script keeps what was built before the
    // failure.
    ShowMessage(errorText(e));
  }
}

}  // namespace qm::dict
