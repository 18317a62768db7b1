// Comma text: a list of strings as one line, entries separated by commas and
// quoted where they hold a blank, a control character, a quote or a comma.
// The settings store lists and key tables in this form.
#pragma once

#include <QString>
#include <QStringList>

namespace qm {

// Entries joined by ","; an entry holding a character <= ' ', '"' or ',' is
// quoted with its quotes doubled. A list of one empty entry is `""`.
QString JoinCommaText(const QStringList& entries);
// Leading blanks are skipped; a quoted entry ends at its closing quote ("" is
// one quote; an unclosed quote takes the rest); an unquoted one at a comma or
// any character <= ' '. A comma at the very end adds an empty entry.
QStringList SplitCommaText(const QString& text);

}  // namespace qm
