/*
 * Turns a string list into one comma-separated line and back. JoinCommaText quotes an entry only
 * when it holds a character at or below space, a double quote or a comma, doubling any quotes
 * inside. SplitCommaText removes that quoting and skips blanks around entries.
 */
#include "platform/props/CommaText.h"

namespace qm {

namespace {
bool blank(QChar c) { return c.unicode() >= 1 && c.unicode() <= 32; }
}  // namespace

QString JoinCommaText(const QStringList& entries) {
  // Without this, one empty entry would join to an empty line, which splits back to no entries.
  if (entries.size() == 1 && entries[0].isEmpty()) return QStringLiteral("\"\"");
  QStringList out;
  out.reserve(entries.size());
  for (const QString& e : entries) {
    bool quote = false;
    for (QChar c : e)
      if (c.unicode() <= 32 || c == u'"' || c == u',') {
        quote = true;
        break;
      }
    if (!quote) {
      out << e;
      continue;
    }
    QString q = e;
    q.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    out << QLatin1Char('"') + q + QLatin1Char('"');
  }
  return out.join(QLatin1Char(','));
}

QStringList SplitCommaText(const QString& text) {
  QStringList out;
  const qsizetype n = text.size();
  qsizetype i = 0;
  while (i < n && blank(text[i])) ++i;
  while (i < n) {
    QString entry;
    if (text[i] == u'"') {
      ++i;
      while (i < n) {
        if (text[i] == u'"') {
          if (i + 1 < n && text[i + 1] == u'"') {
            entry += u'"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        entry += text[i++];
      }
    } else {
      const qsizetype start = i;
      while (i < n && text[i].unicode() > 32 && text[i] != u',') ++i;
      entry = text.mid(start, i - start);
    }
    out << entry;
    while (i < n && blank(text[i])) ++i;
    // When the comma is the last character, the loop ends before reading another entry, so the
    // trailing empty one is added here: a,b, gives a, b and an empty entry.
    if (i < n && text[i] == u',') {
      if (i + 1 == n) out << QString();
      do ++i;
      while (i < n && blank(text[i]));
    }
  }
  return out;
}

}  // namespace qm
