/*
 * Rebuilds CREATE statements from the dictionary's stored source. Each reader runs its queries
 * through DictQuery, collects field 0 of the rows and passes them to a builder, which adds the
 * CREATE head and the closing "/". For types, packages and procedures, an empty owner selects the
 * USER_ views, and a non-empty one is upper-cased and selects ALL_SOURCE. The view reader goes by
 * its useOwner flag and binds the owner unchanged; the trigger reader always reads the connected
 * user's triggers. The readers assign `text` only after every row is read, except GetViewDDL,
 * which clears it on any error.
 */
#include "dictionary/DictSource.h"

#include "dictionary/DictQuery.h"
#include "dictionary/DictText.h"

namespace qm::dict {

namespace {

// ---- GetViewDDL ----
const QString kViewColumnsAll = QStringLiteral(
    R"sql( SELECT  column_name AS Name
 FROM  all_tab_columns cols
 WHERE table_name = :OBJECT and
 Owner = :Owner
 ORDER BY column_id)sql");
const QString kViewColumnsUser = QStringLiteral(
    R"sql( SELECT  column_name AS Name
 FROM  user_tab_columns cols
 WHERE table_name = :OBJECT
 ORDER BY column_id)sql");
const QString kViewTextAll =
    QStringLiteral("select  Text from all_VIEWS  where View_NAME=:OBJECT and Owner = :Owner");
const QString kViewTextUser = QStringLiteral("select  Text from USER_VIEWS  where View_NAME=:OBJECT");

// ---- GetTriggerDDL ----
const QString kTrigger = QStringLiteral(
    " SELECT  DESCRIPTION, WHEN_CLAUSE, TRIGGER_BODY FROM user_triggers WHERE  trigger_name = :OBJECT");

// Source lines come back in line order only when asked for.
// ---- GetTypeSource ----
const QString kTypeUser =
    QStringLiteral("Select TEXT from user_Source Where  type = 'TYPE' and NAME = :OBJECT ORDER BY line");
const QString kTypeBodyUser =
    QStringLiteral("Select TEXT from user_Source Where  type = 'TYPE BODY' and NAME = :OBJECT ORDER BY line");
const QString kTypeAll = QStringLiteral(
    "Select TEXT from all_Source Where OWNER = :USERNAME and  type = 'TYPE' and NAME = :OBJECT ORDER BY line");
const QString kTypeBodyAll = QStringLiteral(
    "Select TEXT from all_Source Where OWNER = :USERNAME and  type = 'TYPE BODY' and NAME = :OBJECT ORDER BY line");

// ---- GetPackageSource ----
const QString kPackageUser =
    QStringLiteral("Select TEXT from user_Source Where  type = 'PACKAGE' and NAME = :OBJECT ORDER BY line");
const QString kPackageAll = QStringLiteral(
    "Select TEXT from all_Source Where OWNER = :USERNAME  and type = 'PACKAGE' and NAME = :OBJECT ORDER BY line");
const QString kPackageBodyUser = QStringLiteral(
    "Select TEXT from user_Source Where  type = 'PACKAGE BODY' and NAME = :OBJECT ORDER BY line");
const QString kPackageBodyAll = QStringLiteral(
    "Select TEXT from all_Source Where OWNER = :USERNAME  and type = 'PACKAGE BODY' and NAME = :OBJECT ORDER BY line");

// ---- GetProcSource (no type named: every unit stored under the name) ----
const QString kProcAll = QStringLiteral(
    "Select TEXT from all_Source Where OWNER = :USERNAME  and NAME = :OBJECT ORDER BY type, line");
const QString kProcUser =
    QStringLiteral("Select TEXT from User_Source Where NAME = :object ORDER BY type, line");

const QChar LF = QLatin1Char('\n');

// Field 0 of every row.
QStringList rowsOf(DictQuery& q) {
  // Reads to the end of the result and leaves the query there, without closing it.
  QStringList rows;
  for (; !q.eof(); q.next()) rows << q.text(0);
  return rows;
}

}  // namespace

QString BuildTypeSource(const QStringList& rows) {
  // Stored lines keep their own line feeds, so they are joined with no separator.
  const QString joined = rows.join(QString());
  // When there is no stored text, the result is empty rather than a bare "CREATE" and "/".
  if (joined.isEmpty()) return {};
  // A last line without its line feed would put the "/" behind "END;".
  return QStringLiteral("CREATE ") + joined + (joined.endsWith(LF) ? QString() : QString(LF)) +
         QLatin1Char('/') + LF;
}

QString BuildPackageSource(const QStringList& rows) {
  const QString joined = rows.join(QString());
  if (joined.isEmpty()) return {};
  // Unlike BuildTypeSource, no line feed follows the "/": both "END;\n" and "END;" end as
  // "END;\n/".
  return QStringLiteral("CREATE OR REPLACE ") + joined +
         (joined.endsWith(LF) ? QStringLiteral("/") : QStringLiteral("\n/"));
}

// Unlike the other two builders, no rows still gives "CREATE OR REPLACE \n/".
QString BuildProcSource(const QStringList& rows) {
  QString text = QStringLiteral("CREATE OR REPLACE ");
  for (QString line : rows) {
    // A line that already holds an LF or a CR is kept as it is; only a bare line gets an LF.
    if (!line.contains(LF) && !line.contains(QLatin1Char('\r'))) line += LF;
    text += line;
  }
  // The extra LF leaves a blank line before "/" when the last line already ends in one.
  return text + LF + QLatin1Char('/');
}

QString BuildViewDDL(const QString& viewName, const QStringList& columns, const QString& viewText) {
  QString text = QStringLiteral("CREATE OR REPLACE VIEW ") + SqlName(viewName) + LF + QLatin1Char('(');
  const int n = int(columns.size());
  for (int row = 1; row <= n; ++row) {
    text += SqlName(columns.at(row - 1));
    text += row == n ? QStringLiteral(") AS ") + LF : QStringLiteral(", ");
    // The row number after moving on: the last row stays where it is.
    const int after = row == n ? n : row + 1;
    // Trace for five columns A..E: row 3 gives after = 4, so a break follows C, and row 5 gives
    // after = 5, so none does: "(A, B, C, \n D, E) AS \n". With exactly four columns, the last
    // row's after is 4, so "\n " also follows ") AS \n".
    if (after % 4 == 0) text += LF + QLatin1Char(' ');
  }
  return text + viewText + LF + QLatin1Char('/') + LF;
}

void GetViewDDL(oda::TOraSession& session, const QString& owner, const QString& viewName, QString& text,
                bool useOwner) {
  try {
    DictQuery q(session);
    const Bind object{QStringLiteral("OBJECT"), viewName};
    // The owner is bound as given, without the upper-casing the other readers apply.
    const Bind own{QStringLiteral("Owner"), owner};
    if (useOwner)
      q.run(kViewColumnsAll, {object, own});
    else
      q.run(kViewColumnsUser, {object});
    QStringList columns;
    for (; !q.eof(); q.next()) columns << q.text(0);
    // The column query is closed before the same DictQuery is set up for the view text.
    q.close();
    if (useOwner)
      q.run(kViewTextAll, {object, own});
    else
      q.run(kViewTextUser, {object});
    text = BuildViewDDL(viewName, columns, rowsOf(q).join(QString()));
  } catch (...) {
    // Any exception, including a runner-reported one, leaves an empty text and returns normally.
    text.clear();
  }
}

bool GetTriggerDDL(oda::TOraSession& session, const QString& triggerName, QString& text) {
  try {
    DictQuery q(session);
    // Reads user_triggers only, whatever schema the caller has in view.
    q.run(kTrigger, {{QStringLiteral("OBJECT"), triggerName}});
    QString out = QStringLiteral("CREATE OR REPLACE TRIGGER ");
    for (; !q.eof(); q.next()) {
      out += trimControls(q.text(QStringLiteral("DESCRIPTION"))) + LF;
      const QString when = trimControls(q.text(QStringLiteral("WHEN_CLAUSE")));
      // A WHEN clause is added only when it is still non-empty after trimControls, wrapped as
      // "WHEN ( ... )".
      if (!when.isEmpty()) out += QStringLiteral("WHEN ( ") + when + QStringLiteral(" )") + LF;
      out += q.text(QStringLiteral("TRIGGER_BODY"));
    }
    // With no row, the text is still "CREATE OR REPLACE TRIGGER \n/" and the answer is true.
    text = out + LF + QLatin1Char('/');
    return true;
  } catch (const QueryAlreadyReported&) {
    return false;
  }
}

bool GetTypeSource(oda::TOraSession& session, const QString& owner, const QString& typeName, QString& text,
                   bool isBody) {
  const QString own = upperAscii(owner);
  try {
    DictQuery q(session);
    const Bind object{QStringLiteral("OBJECT"), typeName};
    // isBody picks the TYPE BODY text over the TYPE text in either view.
    if (own.isEmpty())
      q.run(isBody ? kTypeBodyUser : kTypeUser, {object});
    else
      q.run(isBody ? kTypeBodyAll : kTypeAll, {{QStringLiteral("USERNAME"), own}, object});
    // Assigned only after every row is read, so on a reported error `text` keeps its old value.
    text = BuildTypeSource(rowsOf(q));
    return true;
  } catch (const QueryAlreadyReported&) {
    return false;
  }
}

bool GetPackageSource(oda::TOraSession& session, const QString& owner, const QString& packageName,
                      QString& text, bool isBody) {
  const QString own = upperAscii(owner);
  try {
    DictQuery q(session);
    const Bind object{QStringLiteral("OBJECT"), packageName};
    if (own.isEmpty())
      q.run(isBody ? kPackageBodyUser : kPackageUser, {object});
    else
      q.run(isBody ? kPackageBodyAll : kPackageAll, {{QStringLiteral("USERNAME"), own}, object});
    text = BuildPackageSource(rowsOf(q));
    return true;
  } catch (const QueryAlreadyReported&) {
    return false;
  }
}

bool GetProcSource(oda::TOraSession& session, const QString& owner, const QString& objectName,
                   QString& text) {
  const QString own = upperAscii(owner);
  try {
    DictQuery q(session);
    const Bind object{QStringLiteral("OBJECT"), objectName};
    if (own.isEmpty())
      q.run(kProcUser, {object});
    else
      q.run(kProcAll, {{QStringLiteral("USERNAME"), own}, object});
    // Every unit stored under the name is concatenated, in type order.
    text = BuildProcSource(rowsOf(q));
    return true;
  } catch (const QueryAlreadyReported&) {
    return false;
  }
}

}  // namespace qm::dict
