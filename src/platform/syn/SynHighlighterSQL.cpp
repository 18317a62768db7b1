/*
 * Highlights Oracle SQL and PL/SQL. TokenizeSqlLine splits one line into tokens and carries an int
 * state to the next line. The state's low byte names a construct left open: a block comment, a
 * string, a quoted name or a q-quote. For a q-quote, the bits from 8 up hold its closing
 * character. TSynSQLSyn holds one attribute per token kind, indexed by the kind's number, and can
 * save and load them through QSettings. TSynSQLLexer feeds Scintilla: it styles lines with the
 * same tokenizer, keeps each line's end state as Scintilla's line state and redraws on the model's
 * changed signal.
 */
#include "platform/syn/SynHighlighterSQL.h"

#include <Qsci/qsciscintilla.h>

#include <QSettings>
#include <algorithm>

namespace qm {

namespace {

// Splits on spaces and skips empty parts, so repeated spaces between words add nothing.
QSet<QString> Words(const char* list) {
  QSet<QString> out;
  for (const QString& w : QString::fromLatin1(list).split(u' ', Qt::SkipEmptyParts)) out.insert(w);
  return out;
}

// Oracle's word classes, upper case.
SqlWordLists MakeOracleWords() {
  // Upper case matters because ClassifyWord looks up the upper-cased word.
  SqlWordLists w;
  w.dataTypes = Words(
      "BFILE BINARY_DOUBLE BINARY_FLOAT BINARY_INTEGER BLOB BOOLEAN CHAR CHARACTER CLOB DATE DEC "
      "DECIMAL DOUBLE FLOAT INT INTEGER INTERVAL LONG MLSLABEL NATURAL NATURALN NCHAR NCLOB "
      "NUMBER NUMERIC NVARCHAR2 PLS_INTEGER POSITIVE POSITIVEN RAW REAL ROWID SIGNTYPE SIMPLE_INTEGER "
      "SMALLINT STRING TIMESTAMP UROWID VARCHAR VARCHAR2 XMLTYPE SYS_REFCURSOR");
  w.keys = Words(
      "ACCESS ADD ALL ALTER AND ANY AS ASC AUDIT BETWEEN BY CASCADE CHECK CLUSTER COLUMN COMMENT "
      "COMMIT COMPRESS CONNECT CONSTRAINT CREATE CROSS CURRENT DEFAULT DELETE DESC DISTINCT DROP "
      "ELSE EXCLUSIVE EXISTS EXPLAIN FILE FOR FOREIGN FROM FULL GRANT GROUP HAVING IDENTIFIED "
      "IMMEDIATE IN INCREMENT INDEX INITIAL INNER INSERT INTERSECT INTO IS JOIN KEY LEFT LEVEL LIKE "
      "LOCK MAXEXTENTS MERGE MINUS MODE MODIFY NATURAL NOAUDIT NOCOMPRESS NOT NOWAIT NULL OF OFFLINE "
      "ON ONLINE OPTION OR ORDER OUTER PCTFREE PLAN PRIMARY PRIOR PRIVILEGES PUBLIC REFERENCES "
      "RENAME REPLACE RESOURCE REVOKE RIGHT ROLLBACK ROW ROWNUM ROWS SAVEPOINT SELECT SEQUENCE "
      "SESSION SET SHARE SIZE START SYNONYM SYSDATE TABLE TABLESPACE THEN TO TRIGGER TRUNCATE UID "
      "UNION UNIQUE UPDATE USER USING VALIDATE VALUES VIEW WHENEVER WHERE WITH");
  w.plsql = Words(
      "BEGIN BODY BULK CASE CLOSE COLLECT CONSTANT CONTINUE CURSOR DECLARE DETERMINISTIC ELSIF END "
      "EXCEPTION EXCEPTION_INIT EXECUTE EXIT FETCH FORALL FUNCTION GOTO IF LOOP NOCOPY OPEN OTHERS "
      "OUT PACKAGE PIPELINED PIPE PRAGMA PROCEDURE RAISE RECORD REF RETURN RETURNING REVERSE "
      "ROWTYPE SUBTYPE TYPE WHEN WHILE AUTONOMOUS_TRANSACTION");
  w.functions = Words(
      "ABS ACOS ADD_MONTHS ASCII ASIN ATAN AVG CAST CEIL CHR COALESCE CONCAT COS COUNT DECODE "
      "DENSE_RANK DUMP EXP EXTRACT FLOOR GREATEST INITCAP INSTR LAG LAST_DAY LEAD LEAST LENGTH LN "
      "LOG LOWER LPAD LTRIM MAX MIN MOD MONTHS_BETWEEN NEXT_DAY NULLIF NVL NVL2 POWER RANK "
      "REGEXP_INSTR REGEXP_LIKE REGEXP_REPLACE REGEXP_SUBSTR ROUND ROW_NUMBER RPAD RTRIM SIGN SIN "
      "SQLCODE SQLERRM SQRT STDDEV SUBSTR SUM SYSTIMESTAMP TAN TO_CHAR TO_DATE TO_NUMBER "
      "TO_TIMESTAMP TRANSLATE TRIM TRUNC UPPER USERENV VARIANCE");
  w.exceptions = Words(
      "ACCESS_INTO_NULL CASE_NOT_FOUND COLLECTION_IS_NULL CURSOR_ALREADY_OPEN DUP_VAL_ON_INDEX "
      "INVALID_CURSOR INVALID_NUMBER LOGIN_DENIED NO_DATA_FOUND NOT_LOGGED_ON PROGRAM_ERROR "
      "ROWTYPE_MISMATCH SELF_IS_NULL STORAGE_ERROR SUBSCRIPT_BEYOND_COUNT SUBSCRIPT_OUTSIDE_LIMIT "
      "SYS_INVALID_ROWID TIMEOUT_ON_RESOURCE TOO_MANY_ROWS VALUE_ERROR ZERO_DIVIDE");
  w.packages = Words(
      "DBMS_ALERT DBMS_APPLICATION_INFO DBMS_DDL DBMS_DEBUG DBMS_JOB DBMS_LOB DBMS_LOCK "
      "DBMS_METADATA DBMS_OUTPUT DBMS_PIPE DBMS_RANDOM DBMS_SESSION DBMS_SQL DBMS_STATS "
      "DBMS_TRANSACTION DBMS_UTILITY STANDARD UTL_FILE UTL_HTTP UTL_RAW UTL_SMTP");
  w.sqlPlus = Words(
      "ACCEPT APPEND BREAK BTITLE CLEAR COLUMN COMPUTE CONNECT COPY DEFINE DEL DESCRIBE DISCONNECT "
      "EXEC EXECUTE EXIT GET HOST INPUT LIST PASSWORD PAUSE PRINT PROMPT QUIT REM REMARK "
      "REPFOOTER REPHEADER RUN SAVE SET SHOW SHUTDOWN SPOOL START STARTUP STORE TIMING TTITLE "
      "UNDEFINE VARIABLE WHENEVER");
  return w;
}

// Only a letter starts a word, so a leading '_', '$' or '#' becomes a Symbol; the rest of a word
// may also hold digits and those three signs.
bool IsIdentStart(QChar c) { return c.isLetter(); }
bool IsIdentChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'#'; }

// The first list that holds the word wins. NATURAL is in both the data types and the keys, so it
// is a DataType. Table names come last, so a table named like a keyword is still shown as a
// keyword.
SqlTokenKind ClassifyWord(const QString& upper, const SqlWordLists& w) {
  if (w.dataTypes.contains(upper)) return SqlTokenKind::DataType;
  if (w.keys.contains(upper)) return SqlTokenKind::Key;
  if (w.plsql.contains(upper)) return SqlTokenKind::PLSQL;
  if (w.functions.contains(upper)) return SqlTokenKind::Function;
  if (w.exceptions.contains(upper)) return SqlTokenKind::Exception;
  if (w.packages.contains(upper)) return SqlTokenKind::DefaultPackage;
  if (w.tableNames.contains(upper)) return SqlTokenKind::TableName;
  return SqlTokenKind::Identifier;
}

// Bracket openers close with their partner and any other character closes with itself, so q'[...]'
// ends at "]'" and q'!...!' at "!'".
QChar QuoteCloser(QChar open) {
  switch (open.unicode()) {
    case u'[': return u']';
    case u'{': return u'}';
    case u'(': return u')';
    case u'<': return u'>';
    default: return open;
  }
}

}  // namespace

// Built once on first use and shared; each TSynSQLSyn copies it, so its table names are its own.
const SqlWordLists& SqlWordLists::Oracle() {
  static const SqlWordLists words = MakeOracleWords();
  return words;
}

std::vector<SqlToken> TokenizeSqlLine(const QString& line, int& state, const SqlWordLists& words) {
  std::vector<SqlToken> out;
  // With all lists empty, words after the first of a line are Identifier without being upper-cased
  // or looked up; the first word is still checked for REM.
  const bool noWords = words.dataTypes.isEmpty() && words.keys.isEmpty() && words.plsql.isEmpty() &&
                       words.functions.isEmpty() && words.exceptions.isEmpty() && words.packages.isEmpty() &&
                       words.sqlPlus.isEmpty() && words.tableNames.isEmpty();
  const int n = static_cast<int>(line.size());
  // Empty ranges are never pushed, so a construct that ends exactly at a line start leaves no
  // zero-length token.
  auto push = [&](int start, int end, SqlTokenKind kind) {
    if (end > start) out.push_back({start, end - start, kind});
  };
  int i = 0;

  // Continue what the previous line left open.
  const int open = state & 0xFF;
  if (open == SqlLineState::BlockComment) {
    const int close = static_cast<int>(line.indexOf(QStringLiteral("*/")));
    if (close < 0) return push(0, n, SqlTokenKind::Comment), out;
    push(0, close + 2, SqlTokenKind::Comment);
    i = close + 2;
    state = SqlLineState::Normal;
  } else if (open == SqlLineState::String || open == SqlLineState::QuotedIdent) {
    // Strings skip doubled quotes, while a quoted name ends at its first '"'. For example, from an
    // open string, "s''t' x" finds ' at 1, sees another at 2 and goes on, then ends the token
    // after index 4.
    const QChar quote = open == SqlLineState::String ? u'\'' : u'"';
    int j = 0;
    for (;;) {
      const int q = static_cast<int>(line.indexOf(quote, j));
      if (q < 0)
        return push(0, n, open == SqlLineState::String ? SqlTokenKind::String : SqlTokenKind::Identifier),
               out;
      if (quote == u'\'' && q + 1 < n && line[q + 1] == u'\'') {
        j = q + 2;
        continue;
      }
      push(0, q + 1, open == SqlLineState::String ? SqlTokenKind::String : SqlTokenKind::Identifier);
      i = q + 1;
      break;
    }
    state = SqlLineState::Normal;
  } else if (open == SqlLineState::QString) {
    // The closer is the one stored when the q-quote opened, so a q'[ on an earlier line ends at
    // the first "]'" here.
    const QChar closer(static_cast<char16_t>(state >> 8));
    const int close = static_cast<int>(line.indexOf(QString(closer) + u'\''));
    if (close < 0) return push(0, n, SqlTokenKind::String), out;
    push(0, close + 2, SqlTokenKind::String);
    i = close + 2;
    state = SqlLineState::Normal;
  }

  // A word counts as the first of the line only if nothing was carried over from the line before;
  // leading spaces do not change that.
  bool firstWord = out.empty();
  while (i < n) {
    const QChar c = line[i];
    const int start = i;
    if (c.isSpace()) {
      while (i < n && line[i].isSpace()) ++i;
      push(start, i, SqlTokenKind::Space);
      continue;
    }
    // A line comment runs to the end of the line and leaves the state Normal.
    if (c == u'-' && i + 1 < n && line[i + 1] == u'-') {
      push(start, n, SqlTokenKind::Comment);
      return out;
    }
    if (c == u'/' && i + 1 < n && line[i + 1] == u'*') {
      const int close = static_cast<int>(line.indexOf(QStringLiteral("*/"), i + 2));
      if (close < 0) {
        push(start, n, SqlTokenKind::Comment);
        state = SqlLineState::BlockComment;
        return out;
      }
      i = close + 2;
      push(start, i, SqlTokenKind::Comment);
      firstWord = false;
      continue;
    }
    // q'[...]' and nq'[...]' quoting.
    {
      // An optional n or N may come before q, and the delimiter is any non-space character after
      // q'. For example, in "q'[it's]'" the closer is ']', the search for "]'" starts after '[',
      // and the single quote inside stays in the string.
      int k = i;
      if ((line[k] == u'n' || line[k] == u'N') && k + 1 < n && (line[k + 1] == u'q' || line[k + 1] == u'Q'))
        ++k;
      if ((line[k] == u'q' || line[k] == u'Q') && k + 2 < n && line[k + 1] == u'\'' &&
          !line[k + 2].isSpace()) {
        const QChar closer = QuoteCloser(line[k + 2]);
        const int close = static_cast<int>(line.indexOf(QString(closer) + u'\'', k + 3));
        if (close < 0) {
          push(start, n, SqlTokenKind::String);
          // Keeps the closer's character code in the bits above the low byte, so the next line
          // knows which pair ends the string.
          state = SqlLineState::QString | (closer.unicode() << 8);
          return out;
        }
        i = close + 2;
        push(start, i, SqlTokenKind::String);
        firstWord = false;
        continue;
      }
    }
    // Covers '...' and national N'...'; two quotes in a row are one quote inside the string, not
    // its end.
    if (c == u'\'' || ((c == u'n' || c == u'N') && i + 1 < n && line[i + 1] == u'\'')) {
      int j = c == u'\'' ? i + 1 : i + 2;
      for (;;) {
        const int q = static_cast<int>(line.indexOf(u'\'', j));
        if (q < 0) {
          push(start, n, SqlTokenKind::String);
          state = SqlLineState::String;
          return out;
        }
        if (q + 1 < n && line[q + 1] == u'\'') {
          j = q + 2;
          continue;
        }
        i = q + 1;
        break;
      }
      push(start, i, SqlTokenKind::String);
      firstWord = false;
      continue;
    }
    // A quoted name is styled as Identifier, like a plain name.
    if (c == u'"') {
      const int q = static_cast<int>(line.indexOf(u'"', i + 1));
      if (q < 0) {
        push(start, n, SqlTokenKind::Identifier);
        state = SqlLineState::QuotedIdent;
        return out;
      }
      i = q + 1;
      push(start, i, SqlTokenKind::Identifier);
      firstWord = false;
      continue;
    }
    // Reads digits, a fraction and an exponent. A '.' followed by another '.' is not a fraction,
    // so "1..10" gives Number "1", two Symbols and Number "10". An exponent counts only with a
    // digit after it, so "1e" gives Number "1" and then the word "e". ".5" starts a number too.
    if (c.isDigit() || (c == u'.' && i + 1 < n && line[i + 1].isDigit())) {
      while (i < n && line[i].isDigit()) ++i;
      if (i < n && line[i] == u'.' && !(i + 1 < n && line[i + 1] == u'.')) {
        ++i;
        while (i < n && line[i].isDigit()) ++i;
      }
      if (i < n && (line[i] == u'e' || line[i] == u'E')) {
        int k = i + 1;
        if (k < n && (line[k] == u'+' || line[k] == u'-')) ++k;
        if (k < n && line[k].isDigit()) {
          i = k;
          while (i < n && line[i].isDigit()) ++i;
        }
      }
      push(start, i, SqlTokenKind::Number);
      firstWord = false;
      continue;
    }
    // Reads ":name", "&name" and "&&name" as Variable. ":=" is not one, since '=' cannot be in a
    // name, so ':' falls through to a one-character Symbol.
    if ((c == u':' || c == u'&') && i + 1 < n) {
      int k = i + 1;
      if (c == u'&' && line[k] == u'&') ++k;
      if (k < n && (IsIdentChar(line[k]))) {
        i = k;
        while (i < n && IsIdentChar(line[i])) ++i;
        push(start, i, SqlTokenKind::Variable);
        firstWord = false;
        continue;
      }
    }
    if (IsIdentStart(c)) {
      while (i < n && IsIdentChar(line[i])) ++i;
      if (!firstWord && noWords) {
        // Without word lists every word after the first is a name.
        push(start, i, SqlTokenKind::Identifier);
        continue;
      }
      const QString upper = line.mid(start, i - start).toUpper();
      // REM or REMARK opening a line makes the rest of it a comment, whatever follows.
      if (firstWord && (upper == u"REM" || upper == u"REMARK")) {
        push(start, n, SqlTokenKind::Comment);
        return out;
      }
      SqlTokenKind kind = ClassifyWord(upper, words);
      // SQL*Plus commands only open a line and only where SQL has no such word.
      if (firstWord && kind == SqlTokenKind::Identifier && words.sqlPlus.contains(upper))
        kind = SqlTokenKind::SQLPlus;
      push(start, i, kind);
      firstWord = false;
      continue;
    }
    // Any other character is a one-character Symbol and ends first-word position.
    ++i;
    push(start, i, SqlTokenKind::Symbol);
    firstWord = false;
  }
  return out;
}

// ---- colours

int ColorToInt(const QColor& c) {
  // Packs red into the low byte, so QColor(0x80, 0, 0) becomes 0x000080; an invalid colour is
  // stored as kColorNone.
  if (!c.isValid()) return kColorNone;
  return c.red() | (c.green() << 8) | (c.blue() << 16);
}

QColor IntToColor(int v) {
  // kColorNone, negative values and values above 0xFFFFFF all give an invalid colour, which means
  // "use the default".
  if (v == kColorNone || v < 0 || v > 0xFFFFFF) return {};
  return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
}

// ---- model

TSynSQLSyn::TSynSQLSyn(QObject* parent) : QObject(parent), words_(SqlWordLists::Oracle()) { ResetDefaults(); }

void TSynSQLSyn::ResetDefaults() {
  const QColor teal(0, 0x80, 0x80), navy(0, 0, 0x80), blue(0, 0, 0xFF), purple(0x80, 0, 0x80), black(0, 0, 0),
      olive(0x80, 0x80, 0), red(0xFF, 0, 0), maroon(0x80, 0, 0), gray(0x80, 0x80, 0x80);
  // Each entry's position is the style number of its token kind, since SetAttribute by kind and
  // the lexer both use the kind's value as the index; the first string is the name shown and
  // matched, the second the settings group name.
  attrs_ = {
      {QStringLiteral("Comment"), QStringLiteral("Comment"), teal, {}, 0},
      {QStringLiteral("Data type"), QStringLiteral("DataType"), navy, {}, 0},
      {QStringLiteral("Default packages"), QStringLiteral("DefaultPackage"), blue, {}, 0},
      {QStringLiteral("Exception"), QStringLiteral("Exception"), navy, {}, 0},
      {QStringLiteral("Function"), QStringLiteral("Function"), purple, {}, 0},
      {QStringLiteral("Identifier"), QStringLiteral("Identifier"), black, {}, 0},
      {QStringLiteral("Key"), QStringLiteral("Key"), blue, {}, 0},
      {QStringLiteral("Number"), QStringLiteral("Number"), olive, {}, 0},
      {QStringLiteral("PL/SQL"), QStringLiteral("PLSQL"), blue, {}, 0},
      {QStringLiteral("Space"), QStringLiteral("Space"), {}, {}, 0},
      {QStringLiteral("SQL*Plus"), QStringLiteral("SQLPlus"), blue, {}, FontStyle::Italic},
      {QStringLiteral("String"), QStringLiteral("String"), red, {}, 0},
      {QStringLiteral("Symbol"), QStringLiteral("Symbol"), maroon, {}, FontStyle::Bold},
      {QStringLiteral("Table names"), QStringLiteral("TableName"), {}, {}, 0},
      {QStringLiteral("Variable"), QStringLiteral("Variable"), gray, {}, 0},
  };
  emit changed();
}

// A linear, case-insensitive search over the shown names; null when no attribute has that name.
const TSynHighlighterAttributes* TSynSQLSyn::Attribute(const QString& name) const {
  for (const auto& a : attrs_)
    if (a.Name.compare(name, Qt::CaseInsensitive) == 0) return &a;
  return nullptr;
}

void TSynSQLSyn::SetAttribute(SqlTokenKind kind, const TSynHighlighterAttributes& a) {
  SetAttribute(static_cast<int>(kind), a);
}

// Out-of-range indexes are ignored without emitting changed.
void TSynSQLSyn::SetAttribute(int index, const TSynHighlighterAttributes& a) {
  if (index < 0 || index >= attrs_.size()) return;
  // Names identify the token kind; only colours and style change.
  auto& dst = attrs_[index];
  dst.Foreground = a.Foreground;
  dst.Background = a.Background;
  dst.Style = a.Style;
  emit changed();
}

// Copies the attributes and the table names; the other word lists are the shared Oracle ones in
// every instance.
void TSynSQLSyn::Assign(const TSynSQLSyn& other) {
  if (&other == this) return;
  attrs_ = other.attrs_;
  words_.tableNames = other.words_.tableNames;
  emit changed();
}

// Upper-cased because ClassifyWord looks up upper-case words; an empty list removes all table
// names.
void TSynSQLSyn::SetTableNames(const QStringList& names) {
  words_.tableNames.clear();
  for (const QString& n : names) words_.tableNames.insert(n.toUpper());
  emit changed();
}

// Writes one group per attribute under key, named by its store name; a default colour is written
// as kColorNone.
void TSynSQLSyn::SaveToRegistry(QSettings& settings, const QString& key) const {
  settings.beginGroup(key);
  for (const auto& a : attrs_) {
    settings.beginGroup(a.StoreName);
    settings.setValue(QStringLiteral("Foreground"), ColorToInt(a.Foreground));
    settings.setValue(QStringLiteral("Background"), ColorToInt(a.Background));
    settings.setValue(QStringLiteral("Style"), a.Style);
    settings.endGroup();
  }
  settings.endGroup();
}

// A value that is missing or does not read as an int leaves that part of the attribute as it was.
// Style keeps only the four low flag bits, so a stored 0x13 loads as 0x3.
void TSynSQLSyn::LoadFromRegistry(QSettings& settings, const QString& key) {
  settings.beginGroup(key);
  for (auto& a : attrs_) {
    settings.beginGroup(a.StoreName);
    bool ok = false;
    int v = settings.value(QStringLiteral("Foreground")).toInt(&ok);
    if (ok) a.Foreground = IntToColor(v);
    v = settings.value(QStringLiteral("Background")).toInt(&ok);
    if (ok) a.Background = IntToColor(v);
    v = settings.value(QStringLiteral("Style")).toInt(&ok);
    if (ok) a.Style = v & 0xF;
    settings.endGroup();
  }
  settings.endGroup();
  emit changed();
}

bool IsSqlCodeAt(const QString& line, int state, int index) {
  const int open = state & 0xFF;
  // The words themselves do not change what is quoted: no word lists needed.
  static const SqlWordLists none;
  // Only the line up to index is tokenized, with state taken by value, so the caller's state is
  // untouched. For example, for "x := 'a--b'" at index 7 the token is a String and the answer is
  // false.
  const auto tokens = TokenizeSqlLine(line.left(index + 1), state, none);
  for (const SqlToken& t : tokens) {
    if (index < t.start || index >= t.start + t.length) continue;
    switch (t.kind) {
      case SqlTokenKind::String:
      case SqlTokenKind::Comment: return false;
      case SqlTokenKind::Identifier:
        // A quoted name, or the rest of one the previous line left open.
        return !(line[t.start] == u'"' || (t.start == 0 && open == SqlLineState::QuotedIdent));
      default: return true;
    }
  }
  return true;
}

const TSynHighlighterAttributes& TSynSQLSyn::TokenAttributeAt(const QStringList& lines, int row, int column,
                                                              int* tokenStart) const {
  if (tokenStart) *tokenStart = column;
  // Rows and columns are 1-based; a row outside the lines gives the Space attribute and leaves
  // tokenStart at column.
  if (row < 1 || row > lines.size()) return Attribute(SqlTokenKind::Space);
  int state = SqlLineState::Normal;
  // The state at the row comes from tokenizing every line above it again, so the cost grows with
  // the row.
  for (int r = 0; r < row - 1; ++r) TokenizeSqlLine(lines[r], state, words_);
  const auto tokens = TokenizeSqlLine(lines[row - 1], state, words_);
  const int idx = column - 1;
  for (const SqlToken& t : tokens) {
    if (idx >= t.start && idx < t.start + t.length) {
      // Reports the token's 1-based start. For example, on the line "Begin x", column 3 falls in
      // the token at 0 with length 5, so the result is PL/SQL and tokenStart is 1.
      if (tokenStart) *tokenStart = t.start + 1;
      return Attribute(t.kind);
    }
  }
  return Attribute(SqlTokenKind::Space);
}

// ---- lexer

namespace {
// Scintilla takes colours as 0xBBGGRR.
long ColorBgr(const QColor& c) { return long(c.red()) | long(c.green()) << 8 | long(c.blue()) << 16; }
}  // namespace

// Restyles on every model change, and drops the model pointer when the model is destroyed, so the
// overrides below do nothing after that.
TSynSQLLexer::TSynSQLLexer(TSynSQLSyn* model, QObject* parent) : QsciLexerCustom(parent), model_(model) {
  connect(model_, &TSynSQLSyn::changed, this, &TSynSQLLexer::Refresh);
  connect(model_, &QObject::destroyed, this, [this] { model_ = nullptr; });
}

// The style number is the attribute index, so the description is the attribute's shown name.
QString TSynSQLLexer::description(int style) const {
  if (!model_ || style < 0 || style >= model_->AttrCount()) return {};
  return model_->Attributes()[style].Name;
}

void TSynSQLLexer::SetBaseFont(const QFont& f) {
  base_ = f;
  Refresh();
}

// Invalid colours fall back to black text on white paper; each style's font is the base font with
// the attribute's four style flags.
void TSynSQLLexer::Refresh() {
  if (!model_) return;
  setDefaultFont(base_);
  setDefaultColor(Qt::black);
  setDefaultPaper(Qt::white);
  setFont(base_, -1);
  for (int s = 0; s < model_->AttrCount(); ++s) {
    const auto& a = model_->Attributes()[s];
    QFont f = base_;
    f.setBold(a.Style & FontStyle::Bold);
    f.setItalic(a.Style & FontStyle::Italic);
    f.setUnderline(a.Style & FontStyle::Underline);
    f.setStrikeOut(a.Style & FontStyle::StrikeOut);
    setFont(f, s);
    setColor(a.Foreground.isValid() ? a.Foreground : QColor(Qt::black), s);
    setPaper(a.Background.isValid() ? a.Background : QColor(Qt::white), s);
  }
  // Words (table names) may have changed: style the whole text again.
  if (QsciScintilla* ed = editor()) ed->recolor();
}

// The strike-out indicator is defined again each time an editor is attached.
void TSynSQLLexer::setEditor(QsciScintilla* editor) {
  QsciLexerCustom::setEditor(editor);
  if (!editor) return;
  // Scintilla's style fonts carry no strike-out: an indicator in the token's
  // colour draws it. Defined here, once, outside any paint.
  editor->SendScintilla(QsciScintillaBase::SCI_INDICSETSTYLE, long(kStrikeIndicator),
                        long(QsciScintillaBase::INDIC_STRIKE));
  editor->SendScintilla(QsciScintillaBase::SCI_INDICSETFLAGS, long(kStrikeIndicator),
                        long(QsciScintillaBase::SC_INDICFLAG_VALUEBEFORE));
}

// Styles whole lines from the one holding start to the one holding end.
void TSynSQLLexer::styleText(int start, int end) {
  QsciScintilla* ed = editor();
  if (!ed || !model_) return;
  const int firstLine =
      static_cast<int>(ed->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, long(start)));
  const int lastLine =
      static_cast<int>(ed->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, long(end)));
  // Continues from the state stored on the previous line at the end of this method; the first line
  // starts from Normal.
  int state =
      firstLine > 0
          ? static_cast<int>(ed->SendScintilla(QsciScintillaBase::SCI_GETLINESTATE, long(firstLine - 1)))
          : SqlLineState::Normal;
  const int space = static_cast<int>(SqlTokenKind::Space);
  for (int line = firstLine; line <= lastLine; ++line) {
    const long lineStart = ed->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, long(line));
    const long lineEnd = ed->SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION, long(line));
    // next is the start of the following line, so the styled range includes the line-end
    // characters; the last line stops at its end.
    const long next = line + 1 < ed->lines()
                          ? ed->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, long(line + 1))
                          : lineEnd;
    // Line-end characters are removed so no token runs into them.
    QString text = ed->text(line);
    while (!text.isEmpty() && (text.endsWith(u'\n') || text.endsWith(u'\r'))) text.chop(1);
    const auto tokens = TokenizeSqlLine(text, state, model_->Words());
    ed->SendScintilla(QsciScintillaBase::SCI_SETINDICATORCURRENT, long(kStrikeIndicator));
    // Strike-out marks are cleared over the whole line first, so a kind that lost strike-out shows
    // none after restyling.
    ed->SendScintilla(QsciScintillaBase::SCI_INDICATORCLEARRANGE, lineStart, next - lineStart);
    startStyling(lineStart);
    int at = 0;
    for (const SqlToken& t : tokens) {
      // Gaps between tokens are styled as Space. Lengths are converted to UTF-8 bytes because
      // Scintilla counts bytes: "é" is one QChar but two bytes.
      if (t.start > at) setStyling(text.mid(at, t.start - at).toUtf8().size(), space);
      const int bytes = static_cast<int>(text.mid(t.start, t.length).toUtf8().size());
      setStyling(bytes, static_cast<int>(t.kind));
      const auto& a = model_->Attribute(t.kind);
      if (a.Style & FontStyle::StrikeOut) {
        const QColor c = a.Foreground.isValid() ? a.Foreground : QColor(Qt::black);
        const long from = lineStart + text.left(t.start).toUtf8().size();
        // With the value-before flag set on the indicator, the value bit plus the colour in
        // 0xBBGGRR form draws the strike in the token's own colour.
        ed->SendScintilla(QsciScintillaBase::SCI_SETINDICATORVALUE,
                          long(QsciScintillaBase::SC_INDICVALUEBIT | ColorBgr(c)));
        ed->SendScintilla(QsciScintillaBase::SCI_INDICATORFILLRANGE, from, long(bytes));
      }
      at = t.start + t.length;
    }
    const long styled = lineStart + text.left(at).toUtf8().size();
    // Whatever is left up to the next line, the line end included, is styled as Space.
    if (next > styled) setStyling(static_cast<int>(next - styled), space);
    // The state left open at this line's end is stored for the next call to start from.
    ed->SendScintilla(QsciScintillaBase::SCI_SETLINESTATE, long(line), long(state));
  }
}

}  // namespace qm
