/*
 * Text helpers for the dictionary routines: trimming, ASCII upper-casing, quoting names for
 * statements, 1-based substring search, and removal of tags and line breaks. SqlName decides on
 * quotes with a private plain-name test and a fixed reserved-word set that is built once, on first
 * use. StripTags works through PosEx and its 1-based positions, and turns them into 0-based
 * indexes only when it removes text. Each two-argument form writes into the caller's string, and
 * its one-argument form wraps it.
 */
#include "dictionary/DictText.h"

#include <QSet>

namespace qm::dict {

// Both ends move inward while the character code is at most 0x20, so a string of only blanks ends
// with first == last and gives an empty result. Characters inside the string are never touched.
QString trimControls(const QString& s) {
  qsizetype first = 0, last = s.size();
  while (first < last && s.at(first).unicode() <= 0x20) ++first;
  while (last > first && s.at(last - 1).unicode() <= 0x20) --last;
  return s.mid(first, last - first);
}

// Only a to z are shifted by the fixed ASCII distance. Accented and other non-ASCII letters stay
// as they are, unlike QString::toUpper.
QString upperAscii(const QString& s) {
  QString out = s;
  for (QChar& c : out)
    if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) c = QChar(c.unicode() - 'a' + 'A');
  return out;
}

namespace {
// Words Oracle never takes as an unquoted name.
const QSet<QString>& reservedWords() {
  // The lambda runs once, on the first call. The function-local static hands every later call the
  // same set.
  static const QSet<QString> words = [] {
    QSet<QString> w;
    for (const char* s :
         {"ACCESS",    "ADD",      "ALL",        "ALTER",      "AND",      "ANY",        "AS",
          "ASC",       "AUDIT",    "BETWEEN",    "BY",         "CHAR",     "CHECK",      "CLUSTER",
          "COLUMN",    "COMMENT",  "COMPRESS",   "CONNECT",    "CREATE",   "CURRENT",    "DATE",
          "DECIMAL",   "DEFAULT",  "DELETE",     "DESC",       "DISTINCT", "DROP",       "ELSE",
          "EXCLUSIVE", "EXISTS",   "FILE",       "FLOAT",      "FOR",      "FROM",       "GRANT",
          "GROUP",     "HAVING",   "IDENTIFIED", "IMMEDIATE",  "IN",       "INCREMENT",  "INDEX",
          "INITIAL",   "INSERT",   "INTEGER",    "INTERSECT",  "INTO",     "IS",         "LEVEL",
          "LIKE",      "LOCK",     "LONG",       "MAXEXTENTS", "MINUS",    "MLSLABEL",   "MODE",
          "MODIFY",    "NOAUDIT",  "NOCOMPRESS", "NOT",        "NOWAIT",   "NULL",       "NUMBER",
          "OF",        "OFFLINE",  "ON",         "ONLINE",     "OPTION",   "OR",         "ORDER",
          "PCTFREE",   "PRIOR",    "PRIVILEGES", "PUBLIC",     "RAW",      "RENAME",     "RESOURCE",
          "REVOKE",    "ROW",      "ROWID",      "ROWNUM",     "ROWS",     "SELECT",     "SESSION",
          "SET",       "SHARE",    "SIZE",       "SMALLINT",   "START",    "SUCCESSFUL", "SYNONYM",
          "SYSDATE",   "TABLE",    "THEN",       "TO",         "TRIGGER",  "UID",        "UNION",
          "UNIQUE",    "UPDATE",   "USER",       "VALIDATE",   "VALUES",   "VARCHAR",    "VARCHAR2",
          "VIEW",      "WHENEVER", "WHERE",      "WITH"})
      w.insert(QLatin1String(s));
    return w;
  }();
  return words;
}

// An upper-case ASCII first letter is required, so "a1" and "_X" fail and get quoted. The
// reserved-word lookup runs only after the character scan passes.
bool isPlainName(const QString& name) {
  if (name.isEmpty()) return false;
  const QChar first = name.at(0);
  if (first < QLatin1Char('A') || first > QLatin1Char('Z')) return false;
  for (QChar c : name) {
    const bool ok = (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                    (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_') ||
                    c == QLatin1Char('$') || c == QLatin1Char('#');
    if (!ok) return false;
  }
  // The lookup is exact and case-sensitive. Only upper-case names get this far: "SELECT" is
  // refused, "SELECT1" passes.
  return !reservedWords().contains(name);
}
}  // namespace

QString SqlName(const QString& name) {
  // An empty name comes back empty, not as a pair of quotes.
  if (name.isEmpty() || isPlainName(name)) return name;
  QString inner = name;
  // Each embedded double quote is doubled, so a"b becomes "a""b".
  inner.replace(QLatin1Char('"'), QLatin1String("\"\""));
  return QLatin1Char('"') + inner + QLatin1Char('"');
}

// Converts between the callers' 1-based positions and QString's 0-based index. For s = "a<b>",
// subStr "<" and start 1, the search begins at index 0, finds index 1 and returns 2.
int PosEx(const QString& subStr, const QString& s, int start) {
  if (subStr.isEmpty()) return 0;
  if (start < 1) start = 1;
  // A start past the end returns 0 without searching. An empty subStr also returns 0, which
  // callers read as absent.
  if (start > s.size()) return 0;
  const qsizetype at = s.indexOf(subStr, start - 1, Qt::CaseSensitive);
  return at < 0 ? 0 : int(at) + 1;
}

void StripTags(const QString& s, QString& result) {
  result = s;
  int p = 1;
  // After a removal, p stays at the removed tag's start, so the next search begins at the
  // character that moved there.
  while (p < result.size()) {
    p = PosEx(QStringLiteral("<"), result, p);
    if (p < 1) break;
    const int close = PosEx(QStringLiteral(">"), result, p);
    if (close < 1) break;
    // p is the 1-based position of "<" and close that of ">". For "a<b>c", p is 2 and close is 4,
    // so 3 characters go from index 1, leaving "ac".
    result.remove(p - 1, close - p + 1);
  }
}

QString StripTags(const QString& s) {
  QString r;
  StripTags(s, r);
  return r;
}

void ReplaceLineBreaks(const QString& s, QString& result) {
  result = s;
  result.replace(QLatin1Char('\r'), QLatin1Char(' '));
  result.replace(QLatin1Char('\n'), QLatin1Char(' '));
}

QString ReplaceLineBreaks(const QString& s) {
  QString r;
  ReplaceLineBreaks(s, r);
  return r;
}

}  // namespace qm::dict
