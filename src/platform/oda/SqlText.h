// Client-side reading of SQL texts: bind names, macros, script splitting,
// the target table of an editable query. Strings, quoted identifiers and
// comments are never looked into.
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <optional>

namespace qm::oda::sqltext {

enum class TokenKind { Space, Comment, String, QuotedIdent, Word, Number, Bind, Macro, Symbol, End };

struct Token {
  TokenKind kind = TokenKind::End;
  int start = 0;
  int length = 0;
  QString name;  // Bind / Macro: the name; Word: upper-cased word
};

// The token starting at `pos` (End at or past the end of the text).
Token nextToken(const QString& text, int pos);
// Every token except spaces and comments.
QVector<Token> codeTokens(const QString& text);

// Distinct bind names in order of first appearance (as first written).
// Texts that create stored PL/SQL units have none (:new/:old of triggers).
QStringList bindNames(const QString& sql);

// Distinct `&name` macros in order of first appearance.
QStringList macroNames(const QString& sql);
// Replaces every macro for which `valueOf` answers; others stay as written.
QString substituteMacros(const QString& sql,
                         const std::function<std::optional<QString>(const QString&)>& valueOf);

// Every line break (LF, CR or CR LF) as CR LF: editors count a break as two
// characters and the server's error offsets must agree with them.
QString toCrLf(const QString& text);

// True when the text starts (after blanks and comments) with a PL/SQL unit:
// CREATE [OR REPLACE] PACKAGE [BODY] | PROCEDURE | FUNCTION | TRIGGER |
// TYPE [BODY], DECLARE or BEGIN.
bool startsPlsqlUnit(const QString& text, int pos = 0);
// True for texts that create a stored PL/SQL unit (not anonymous blocks).
bool createsStoredUnit(const QString& text);

struct ScriptStatement {
  QString text;    // as it will be sent, without the ending ';' of SQL
  int offset = 0;  // 0-based character offset of its start in the script
  int line = 1;    // 1-based line of its start
  bool plsql = false;
};

// Splits a script: SQL ends with ';' or a line holding only '/'; a PL/SQL
// unit runs up to a '/' line or the end of the text. Blank lines and
// comments between statements and PROMPT / REM / SET lines are skipped.
QVector<ScriptStatement> splitScript(const QString& script);

// The table an editable query's rows come from: the only table of the FROM
// clause of a plain single-table SELECT. Empty for joins, sub-queries, set
// operators, GROUP BY and DISTINCT.
struct UpdateTarget {
  QString table;  // as written, owner-qualified when it was
  QString alias;
  bool valid() const { return !table.isEmpty(); }
};
UpdateTarget updateTarget(const QString& sql);

// Hides secrets in statement texts meant for monitors and logs, by the
// server's rule (qm::engine::maskSecrets).
QString maskSecrets(const QString& sql);

// True for a plain identifier that needs no quotes (A-Z, 0-9, _, $, #).
bool isPlainIdentifier(const QString& name);
// The name as an identifier in SQL text: quoted unless plain upper-case.
QString quoteIdentifier(const QString& name);

}  // namespace qm::oda::sqltext
