/*
 * Reads SQL text one token at a time. nextToken reports each token's kind and span, and for words,
 * binds, macros and quoted identifiers it also gives a name. Every other scanner here calls it
 * repeatedly and moves on to start plus length. So bind and macro lists, macro substitution, the
 * PL/SQL tests and the script splitter never see words or separators inside strings, quoted
 * identifiers or comments. updateTarget works only on code tokens and matches keywords by their
 * upper-cased names. Line-break conversion and identifier quoting work on raw characters, and
 * secret masking hands the text to the engine.
 */
#include "platform/oda/SqlText.h"

#include <QSet>

#include "engine/Engine.h"

namespace qm::oda::sqltext {

namespace {

// Letters and underscore start a word. A leading digit starts a Number instead, and '$' and '#'
// may only follow the first character.
bool isIdentStart(QChar c) { return c.isLetter() || c == u'_'; }
bool isIdentChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'#'; }

// Returns the first index at or after i that is not an identifier character. That is i itself when
// s[i] is not one, and s.size() when the identifier runs to the end.
int identEnd(const QString& s, int i) {
  while (i < s.size() && isIdentChar(s[i])) ++i;
  return i;
}

// Bracket openers close with their partner, so q'[a]' ends at "]'". Any other character closes
// with itself, as in q'!a!'.
QChar closingQuote(QChar open) {
  switch (open.unicode()) {
    case '[': return u']';
    case '{': return u'}';
    case '(': return u')';
    case '<': return u'>';
    default: return open;
  }
}

// End of a '...' literal starting at `i` (the quote), '' being a quote inside.
int stringEnd(const QString& s, int i) {
  // Skips the opening quote. For 'it''s' the doubled quote at index 3 moves i by two, and the
  // quote at index 6 returns 7. An unclosed literal ends at s.size().
  ++i;
  while (i < s.size()) {
    if (s[i] == u'\'') {
      if (i + 1 < s.size() && s[i + 1] == u'\'') {
        i += 2;
        continue;
      }
      return i + 1;
    }
    ++i;
  }
  return i;
}

}  // namespace

// Tests run in a fixed order: space, line and block comments, plain strings, alternative-quoted
// strings, quoted identifiers, words, numbers, binds, macros, and finally a one-character Symbol.
// So every token before End is at least one character long and callers always advance. At or past
// the end it returns the default End token with length zero.
Token nextToken(const QString& s, int pos) {
  Token t;
  t.start = pos;
  const int n = s.size();
  if (pos >= n) return t;
  const QChar c = s[pos];
  // Sets kind and length from the end index and returns a copy of t, so any name assigned before
  // make is kept.
  auto make = [&](TokenKind k, int end) {
    t.kind = k;
    t.length = end - pos;
    return t;
  };
  if (c.isSpace()) {
    int i = pos;
    while (i < n && s[i].isSpace()) ++i;
    return make(TokenKind::Space, i);
  }
  // A '--' comment stops before the line break, which becomes part of the next Space token.
  if (c == u'-' && pos + 1 < n && s[pos + 1] == u'-') {
    int i = pos;
    while (i < n && s[i] != u'\n' && s[i] != u'\r') ++i;
    return make(TokenKind::Comment, i);
  }
  if (c == u'/' && pos + 1 < n && s[pos + 1] == u'*') {
    // An unclosed block comment takes the rest of the text.
    int e = s.indexOf(QStringLiteral("*/"), pos + 2);
    return make(TokenKind::Comment, e < 0 ? n : e + 2);
  }
  if (c == u'\'') return make(TokenKind::String, stringEnd(s, pos));
  // q'[...]', nq'{...}': alternative quoting.
  {
    // q first skips an optional n/N prefix. The q'..' form needs a character after the quote. The
    // text then runs to the first closing character that is followed by a quote, and without such
    // a pair it takes the rest. A lone n'..' is read like a plain literal. Words such as NAME or
    // QUIT match neither form and fall through to the word test.
    int q = pos;
    if ((s[q] == u'n' || s[q] == u'N') && q + 1 < n && (s[q + 1] == u'q' || s[q + 1] == u'Q')) ++q;
    if ((s[q] == u'q' || s[q] == u'Q') && q + 2 < n && s[q + 1] == u'\'') {
      const QChar close = closingQuote(s[q + 2]);
      int i = q + 3;
      while (i < n && !(s[i] == close && i + 1 < n && s[i + 1] == u'\'')) ++i;
      return make(TokenKind::String, i < n ? i + 2 : n);
    }
    if ((s[pos] == u'n' || s[pos] == u'N') && pos + 1 < n && s[pos + 1] == u'\'')
      return make(TokenKind::String, stringEnd(s, pos + 1));
  }
  // The name excludes the quotes and keeps its case. An unclosed identifier takes the rest of the
  // text.
  if (c == u'"') {
    int e = s.indexOf(u'"', pos + 1);
    t.name = s.mid(pos + 1, (e < 0 ? n : e) - pos - 1);
    return make(TokenKind::QuotedIdent, e < 0 ? n : e + 1);
  }
  if (isIdentStart(c)) {
    int e = identEnd(s, pos + 1);
    // Word names are upper-cased so keyword tests compare exactly, while the span still covers the
    // text as written.
    t.name = s.mid(pos, e - pos).toUpper();
    return make(TokenKind::Word, e);
  }
  // Digits and dots are read together, so 1.5e-3 is one Number. The exponent is taken only when a
  // digit follows its optional sign: in 2e+ the token is just 2.
  if (c.isDigit()) {
    int i = pos;
    while (i < n && (s[i].isDigit() || s[i] == u'.')) ++i;
    if (i < n && (s[i] == u'e' || s[i] == u'E')) {
      int j = i + 1;
      if (j < n && (s[j] == u'+' || s[j] == u'-')) ++j;
      if (j < n && s[j].isDigit()) {
        i = j;
        while (i < n && s[i].isDigit()) ++i;
      }
    }
    return make(TokenKind::Number, i);
  }
  // A colon followed by an identifier character is a bind, digits included as in :1. The form
  // :"name" keeps the name as written, but an empty :"" is no bind. Anything else, such as :=,
  // falls through to a Symbol.
  if (c == u':' && pos + 1 < n) {
    const QChar d = s[pos + 1];
    if (isIdentChar(d)) {
      int e = identEnd(s, pos + 1);
      t.name = s.mid(pos + 1, e - pos - 1);
      return make(TokenKind::Bind, e);
    }
    if (d == u'"') {
      int e = s.indexOf(u'"', pos + 2);
      if (e > pos + 2) {
        t.name = s.mid(pos + 2, e - pos - 2);
        return make(TokenKind::Bind, e + 1);
      }
    }
  }
  // A macro needs a letter or underscore after the ampersand, so '&&' and '& 1' give Symbols. The
  // name excludes the ampersand and keeps its case.
  if (c == u'&' && pos + 1 < n && isIdentStart(s[pos + 1])) {
    int e = identEnd(s, pos + 1);
    t.name = s.mid(pos + 1, e - pos - 1);
    return make(TokenKind::Macro, e);
  }
  return make(TokenKind::Symbol, pos + 1);
}

// Advances by each token's span, and since nextToken returns no zero-length token before End, the
// loop always finishes.
QVector<Token> codeTokens(const QString& text) {
  QVector<Token> out;
  int pos = 0;
  for (;;) {
    Token t = nextToken(text, pos);
    if (t.kind == TokenKind::End) break;
    pos = t.start + t.length;
    if (t.kind != TokenKind::Space && t.kind != TokenKind::Comment) out.push_back(t);
  }
  return out;
}

namespace {

// Removes duplicates without regard to case but keeps the first spelling: :Id followed by :ID
// yields only Id.
QStringList distinctNames(const QString& text, TokenKind kind) {
  QStringList out;
  QSet<QString> seen;
  int pos = 0;
  for (;;) {
    Token t = nextToken(text, pos);
    if (t.kind == TokenKind::End) break;
    pos = t.start + t.length;
    if (t.kind != kind) continue;
    const QString key = t.name.toUpper();
    if (seen.contains(key)) continue;
    seen.insert(key);
    out << t.name;
  }
  return out;
}

// Code words from `pos` on, up to `count` of them.
QStringList leadingWords(const QString& text, int pos, int count) {
  // Spaces and comments are skipped, but any other non-word token (string, symbol, quoted
  // identifier) ends the list, so CREATE "X" yields just CREATE.
  QStringList words;
  while (words.size() < count) {
    Token t = nextToken(text, pos);
    if (t.kind == TokenKind::End) break;
    pos = t.start + t.length;
    if (t.kind == TokenKind::Space || t.kind == TokenKind::Comment) continue;
    if (t.kind != TokenKind::Word) break;
    words << t.name;
  }
  return words;
}

// Accepts CREATE, an optional OR REPLACE, an optional EDITIONABLE or NONEDITIONABLE, then a listed
// unit word. Five words cover the longest prefix, e.g. CREATE OR REPLACE EDITIONABLE PACKAGE. A
// following BODY is never read.
bool isStoredUnitWords(const QStringList& w) {
  if (w.isEmpty() || w[0] != QLatin1String("CREATE")) return false;
  int i = 1;
  if (i + 1 < w.size() && w[i] == QLatin1String("OR") && w[i + 1] == QLatin1String("REPLACE")) i += 2;
  if (i < w.size() && (w[i] == QLatin1String("EDITIONABLE") || w[i] == QLatin1String("NONEDITIONABLE"))) ++i;
  if (i >= w.size()) return false;
  static const QStringList units = {"PACKAGE", "PROCEDURE", "FUNCTION", "TRIGGER", "TYPE"};
  return units.contains(w[i]);
}

}  // namespace

// Reads from the very start of the text, so DECLARE or BEGIN blocks do not count.
bool createsStoredUnit(const QString& text) { return isStoredUnitWords(leadingWords(text, 0, 5)); }

// splitScript uses this to decide whether ';' may end a statement starting at pos.
bool startsPlsqlUnit(const QString& text, int pos) {
  const QStringList w = leadingWords(text, pos, 5);
  if (w.isEmpty()) return false;
  if (w[0] == QLatin1String("DECLARE") || w[0] == QLatin1String("BEGIN")) return true;
  return isStoredUnitWords(w);
}

QStringList bindNames(const QString& sql) {
  if (createsStoredUnit(sql)) return {};
  return distinctNames(sql, TokenKind::Bind);
}

QStringList macroNames(const QString& sql) { return distinctNames(sql, TokenKind::Macro); }

// Copies the text token by token, so the output equals the input when valueOf answers nothing. A
// substituted value is inserted as is and not scanned again for macros. Ampersands inside strings
// or comments never form Macro tokens.
QString substituteMacros(const QString& sql,
                         const std::function<std::optional<QString>(const QString&)>& valueOf) {
  QString out;
  out.reserve(sql.size());
  int pos = 0;
  for (;;) {
    Token t = nextToken(sql, pos);
    if (t.kind == TokenKind::End) break;
    pos = t.start + t.length;
    if (t.kind == TokenKind::Macro) {
      if (auto v = valueOf(t.name)) {
        out += *v;
        continue;
      }
    }
    out += QStringView(sql).mid(t.start, t.length);
  }
  return out;
}

// A CR followed by LF is written once and the LF is skipped, while a lone CR or lone LF each
// becomes CR LF: a\r\nb\nc gives a\r\nb\r\nc. The reserve leaves room for about one added
// character per 32.
QString toCrLf(const QString& text) {
  QString out;
  out.reserve(text.size() + text.size() / 32);
  for (int i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == u'\r') {
      out += QLatin1String("\r\n");
      if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    } else if (c == u'\n') {
      out += QLatin1String("\r\n");
    } else {
      out += c;
    }
  }
  return out;
}

namespace {

// Walks back to just after the previous CR or LF, or to 0.
int lineStart(const QString& s, int pos) {
  while (pos > 0 && s[pos - 1] != u'\n' && s[pos - 1] != u'\r') --pos;
  return pos;
}

int lineEnd(const QString& s, int pos) {
  while (pos < s.size() && s[pos] != u'\n' && s[pos] != u'\r') ++pos;
  return pos;
}

// Moves to the end of the line, then past one CR, one LF, or a CR LF pair.
int afterLineBreak(const QString& s, int pos) {
  pos = lineEnd(s, pos);
  if (pos < s.size() && s[pos] == u'\r') ++pos;
  if (pos < s.size() && s[pos] == u'\n') ++pos;
  return pos;
}

bool blankBetween(const QString& s, int from, int to) {
  for (int i = from; i < to; ++i)
    if (!s[i].isSpace()) return false;
  return true;
}

// A '/' token alone on its line.
bool isSlashLine(const QString& s, const Token& t) {
  // Only blanks may stand beside the slash on its line. A slash token is one character, so the
  // rest of the line starts at t.start + 1. An End token fails the kind test before s is indexed.
  if (t.kind != TokenKind::Symbol || s[t.start] != u'/') return false;
  return blankBetween(s, lineStart(s, t.start), t.start) && blankBetween(s, t.start + 1, lineEnd(s, t.start));
}

// Only the first two words are read. A bare SET, or SET followed by a non-word, also counts as a
// tool command.
bool isToolCommand(const QString& s, int pos) {
  const QStringList w = leadingWords(s, pos, 2);
  if (w.isEmpty()) return false;
  if (w[0] == QLatin1String("PROMPT") || w[0] == QLatin1String("REM") || w[0] == QLatin1String("REMARK"))
    return true;
  if (w[0] == QLatin1String("SET")) {
    // SET TRANSACTION / ROLE / CONSTRAINT(S) are SQL, not tool settings.
    static const QStringList sql = {"TRANSACTION", "ROLE", "CONSTRAINT", "CONSTRAINTS"};
    return w.size() < 2 || !sql.contains(w[1]);
  }
  return false;
}

// Adds the line breaks in [fromPos, pos) to fromLine. An LF counts, and a CR counts only when no
// LF follows, so CR LF adds one line. When fromPos >= pos, fromLine comes back unchanged.
int lineNumberAt(const QString& s, int pos, int fromPos, int fromLine) {
  int line = fromLine;
  for (int i = fromPos; i < pos; ++i) {
    if (s[i] == u'\n')
      ++line;
    else if (s[i] == u'\r' && !(i + 1 < s.size() && s[i + 1] == u'\n'))
      ++line;
  }
  return line;
}

// Removes trailing whitespace, line breaks included.
QString trimRight(const QString& s) {
  int e = s.size();
  while (e > 0 && s[e - 1].isSpace()) --e;
  return s.left(e);
}

}  // namespace

// Each pass skips blanks and comments, lone ';' and empty '/' lines, and tool-command lines, then
// scans one statement from its first code token. SQL ends at the first ';' or '/' line. A PL/SQL
// unit ignores ';' and ends only at a '/' line or the end of the text.
QVector<ScriptStatement> splitScript(const QString& s) {
  QVector<ScriptStatement> out;
  int pos = 0;
  // lineOf resumes from the last position asked about, so each character is counted once over the
  // whole split. This relies on statement starts coming in increasing order.
  int linePos = 0, line = 1;  // line counting is incremental
  auto lineOf = [&](int p) {
    line = lineNumberAt(s, p, linePos, line);
    linePos = p;
    return line;
  };
  while (pos < s.size()) {
    Token t = nextToken(s, pos);
    if (t.kind == TokenKind::End) break;
    if (t.kind == TokenKind::Space || t.kind == TokenKind::Comment) {
      pos = t.start + t.length;
      continue;
    }
    // A '/' line with nothing pending, or ';' alone: nothing to run.
    if (isSlashLine(s, t) || (t.kind == TokenKind::Symbol && s[t.start] == u';')) {
      pos = t.start + 1;
      continue;
    }
    // A tool command counts only as the first code on its line, and its whole line is dropped,
    // including any ';' on it.
    if (t.kind == TokenKind::Word && blankBetween(s, lineStart(s, t.start), t.start) &&
        isToolCommand(s, t.start)) {
      pos = afterLineBreak(s, t.start);
      continue;
    }
    const int start = t.start;
    // Decided once from the statement's first words. In PL/SQL the semicolons inside the body must
    // not end it.
    const bool plsql = startsPlsqlUnit(s, start);
    int end = s.size();   // end of the statement text
    int next = s.size();  // where scanning resumes
    int p = start;
    for (;;) {
      Token u = nextToken(s, p);
      if (u.kind == TokenKind::End) break;
      p = u.start + u.length;
      // Both SQL and PL/SQL end before a '/' line and resume just after the slash.
      if (isSlashLine(s, u) && u.start > start) {
        end = u.start;
        next = u.start + 1;
        break;
      }
      // The ';' is left out of the statement text, and scanning resumes right after it.
      if (!plsql && u.kind == TokenKind::Symbol && s[u.start] == u';') {
        end = u.start;
        next = u.start + 1;
        // A '/' line right after "...;" repeats the statement in tools; here it is the same one.
        Token v = nextToken(s, next);
        while (v.kind == TokenKind::Space) v = nextToken(s, v.start + v.length);
        // Only Space tokens are passed over here. With a comment between ';' and '/', the slash is
        // instead skipped later as an empty '/' line, with the same result.
        if (isSlashLine(s, v)) next = v.start + 1;
        break;
      }
    }
    ScriptStatement st;
    st.text = trimRight(s.mid(start, end - start));
    st.offset = start;
    // Offset and line refer to the first code token, after any comments before it.
    st.line = lineOf(start);
    st.plsql = plsql;
    if (!st.text.isEmpty()) out.push_back(st);
    pos = next;
  }
  return out;
}

namespace {

// Words that can follow the table name without being an alias, so FROM emp WHERE ... gives no
// alias.
bool isClauseWord(const QString& w) {
  static const QSet<QString> words = {"WHERE",  "GROUP",     "ORDER",  "CONNECT", "START",   "UNION",
                                      "MINUS",  "INTERSECT", "HAVING", "FOR",     "JOIN",    "INNER",
                                      "LEFT",   "RIGHT",     "FULL",   "CROSS",   "NATURAL", "PARTITION",
                                      "SAMPLE", "OUTER",     "MODEL",  "WITH"};
  return words.contains(w);
}

}  // namespace

// Rejects non-SELECT statements and SELECT DISTINCT or UNIQUE. It takes the first FROM at
// parenthesis depth 0, skipping sub-queries in the select list, and reads a dotted name and an
// optional alias. It then rejects '@', a comma or join word, TABLE(...), and any top-level set
// operator or GROUP BY. Example: SELECT e.* FROM hr.emp e WHERE x = 1 gives table hr.emp and alias
// e.
UpdateTarget updateTarget(const QString& sql) {
  const QVector<Token> t = codeTokens(sql);
  auto sym = [&](int i, char c) {
    return i < t.size() && t[i].kind == TokenKind::Symbol && sql[t[i].start] == QLatin1Char(c);
  };
  auto word = [&](int i, const char* w) {
    return i < t.size() && t[i].kind == TokenKind::Word && t[i].name == QLatin1String(w);
  };
  // Returns names as written, keeping case and any quotes.
  auto text = [&](int i) { return sql.mid(t[i].start, t[i].length); };
  if (!word(0, "SELECT")) return {};
  if (word(1, "DISTINCT") || word(1, "UNIQUE")) return {};
  int depth = 0;
  int from = -1;
  for (int i = 1; i < t.size(); ++i) {
    if (sym(i, '('))
      ++depth;
    else if (sym(i, ')'))
      --depth;
    else if (depth == 0 && word(i, "FROM")) {
      from = i;
      break;
    }
  }
  if (from < 0) return {};
  int i = from + 1;
  auto isName = [&](int k) {
    return k < t.size() && (t[k].kind == TokenKind::Word || t[k].kind == TokenKind::QuotedIdent);
  };
  // A sub-query source starts with '(', which isName rejects.
  if (!isName(i) || (word(i, "TABLE") && sym(i + 1, '('))) return {};
  UpdateTarget target;
  target.table = text(i++);
  while (sym(i, '.') && isName(i + 1)) {
    target.table += QLatin1Char('.') + text(i + 1);
    i += 2;
  }
  // A '@' after the name means a database link, so there is no target.
  if (sym(i, '@')) return {};
  if (isName(i) && !(t[i].kind == TokenKind::Word && isClauseWord(t[i].name))) {
    target.alias = text(i++);
  }
  if (sym(i, ',') || (i < t.size() && t[i].kind == TokenKind::Word &&
                      (t[i].name == QLatin1String("JOIN") || t[i].name == QLatin1String("INNER") ||
                       t[i].name == QLatin1String("LEFT") || t[i].name == QLatin1String("RIGHT") ||
                       t[i].name == QLatin1String("FULL") || t[i].name == QLatin1String("CROSS") ||
                       t[i].name == QLatin1String("NATURAL"))))
    return {};
  // Depth restarts here, so a UNION or GROUP BY inside parentheses, as in a WHERE sub-query, does
  // not reject the query.
  depth = 0;
  for (; i < t.size(); ++i) {
    if (sym(i, '('))
      ++depth;
    else if (sym(i, ')'))
      --depth;
    else if (depth == 0 && (word(i, "UNION") || word(i, "MINUS") || word(i, "INTERSECT") ||
                            (word(i, "GROUP") && word(i + 1, "BY"))))
      return {};
  }
  return target;
}

QString maskSecrets(const QString& sql) {
  // The server's own rule, so a monitor never shows what V$SQL hides.
  return QString::fromStdString(qm::engine::maskSecrets(sql.toStdString()));
}

// Only ASCII upper-case letters may start a plain name, so emp, 1X and names with non-ASCII
// letters all need quotes.
bool isPlainIdentifier(const QString& name) {
  if (name.isEmpty() || !(name[0] >= u'A' && name[0] <= u'Z')) return false;
  for (QChar c : name)
    if (!((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'$' || c == u'#'))
      return false;
  return true;
}

// Embedded quotes are doubled: the name a"b comes out as "a""b".
QString quoteIdentifier(const QString& name) {
  if (isPlainIdentifier(name)) return name;
  QString q = name;
  q.replace(QLatin1Char('"'), QLatin1String("\"\""));
  return QLatin1Char('"') + q + QLatin1Char('"');
}

}  // namespace qm::oda::sqltext
