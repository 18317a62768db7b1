/*
 * Replaces a mistyped word with its listed correction as the user ends it in a TSynEdit. The
 * object filters the editor's events. A key press that ends a word, or an input-method commit
 * whose first character is no word character, calls CorrectWordBeforeCaret. That method finds the
 * word ending at the caret, asks CorrectionFor for a replacement from ReplaceItems and writes it
 * through the editor's selection. ReplaceItems is filled by Add, or read from one INI line by
 * LoadFromIni and ParseReplaceItems.
 */
#include "platform/syn/SynAutoCorrect.h"

#include <QInputMethodEvent>
#include <QKeyEvent>

#include "platform/syn/SynEdit.h"
#include "platform/syn/TextFile.h"
#include "platform/syn/TextIndex.h"

namespace qm {

namespace {

// Trims, then drops one pair of surrounding double quotes; quotes inside stay.
QString Unquote(QString s) {
  s = s.trimmed();
  if (s.size() >= 2 && s.startsWith(u'"') && s.endsWith(u'"')) s = s.mid(1, s.size() - 2);
  return s;
}

// Copies the typed word's case pattern: all upper (with at least one cased letter), all lower, or
// a capital first letter with the rest lower. Any other mix leaves the replacement as listed.
// Example: "Fomr" with "from" gives "From", and "FOMR" gives "FROM".
QString WithCaseOf(const QString& typed, const QString& replacement) {
  if (typed == typed.toUpper() && typed != typed.toLower()) return replacement.toUpper();
  if (typed == typed.toLower()) return replacement.toLower();
  if (!typed.isEmpty() && typed[0].isUpper() && typed.mid(1) == typed.mid(1).toLower())
    return replacement.left(1).toUpper() + replacement.mid(1).toLower();
  return replacement;
}

}  // namespace

TAsSynAutoCorrect::TAsSynAutoCorrect(QObject* parent) : QObject(parent) {}

// Moves the event filter from the old editor to the new one. Setting the same editor again does
// nothing, and a null editor only removes the filter.
void TAsSynAutoCorrect::SetEditor(TSynEdit* editor) {
  if (editor_ == editor) return;
  if (editor_) editor_->removeEventFilter(this);
  editor_ = editor;
  if (editor_) editor_->installEventFilter(this);
}

void TAsSynAutoCorrect::Add(const QString& original, const QString& replacement) {
  if (!original.isEmpty()) ReplaceItems.append({original, replacement});
}

// Splits at every comma, even one inside quotes, so neither side of a pair can hold a comma. Items
// without '=', or with nothing before it, are skipped, while an empty replacement is kept.
// Example: ' "fomr = from" ' gives the pair fomr, from.
QList<QPair<QString, QString>> TAsSynAutoCorrect::ParseReplaceItems(const QString& value) {
  QList<QPair<QString, QString>> out;
  for (const QString& raw : value.split(u',', Qt::SkipEmptyParts)) {
    const QString item = Unquote(raw);
    const qsizetype eq = item.indexOf(u'=');
    if (eq <= 0) continue;
    const QString from = item.left(eq).trimmed();
    if (!from.isEmpty()) out.append({from, item.mid(eq + 1).trimmed()});
  }
  return out;
}

// Section and key names compare without case. The first matching key line in any section of that
// name wins, and every later section with the same name is searched until one is found. Lines
// starting with ';' are skipped.
bool TAsSynAutoCorrect::LoadFromIni(const QString& path, const QString& section, const QString& key) {
  ReplaceItems.clear();
  // Read by hand: QSettings would take the value's commas for a list and
  // its backslashes for escapes.
  DecodedText d;
  if (!ReadTextFile(path, d)) return false;
  bool inSection = false;
  for (const QString& raw : d.lines) {
    const QString line = raw.trimmed();
    if (line.startsWith(u'[') && line.endsWith(u']')) {
      inSection = line.mid(1, line.size() - 2).trimmed().compare(section, Qt::CaseInsensitive) == 0;
      continue;
    }
    if (!inSection || line.startsWith(u';')) continue;
    const qsizetype eq = line.indexOf(u'=');
    if (eq > 0 && line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0) {
      ReplaceItems = ParseReplaceItems(line.mid(eq + 1));
      return true;
    }
  }
  return false;
}

// The first pair whose original matches the whole word wins. IgnoreCase chooses the comparison,
// and MaintainCase chooses whether the typed case pattern is carried over.
std::optional<QString> TAsSynAutoCorrect::CorrectionFor(const QString& word) const {
  if (word.isEmpty()) return std::nullopt;
  const Qt::CaseSensitivity cs = IgnoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
  for (const auto& [from, to] : ReplaceItems)
    if (from.compare(word, cs) == 0) return MaintainCase ? WithCaseOf(word, to) : to;
  return std::nullopt;
}

bool TAsSynAutoCorrect::CorrectWordBeforeCaret() {
  if (!editor_ || !Enabled || editor_->ReadOnly()) return false;
  // Typed over a selection, the word ends where the selection starts; the
  // selection stays, moved with the corrected word, for the key to replace.
  const bool selected = editor_->SelAvail();
  const RowCol begin = editor_->BlockBegin(), blockEnd = editor_->BlockEnd();
  const RowCol caret = selected ? begin : editor_->CaretXY();
  const QString line = editor_->LineText(caret.Row - 1);
  // Columns are 1-based. end is the 0-based index just past the word, capped at the line length
  // when the caret stands beyond the line's end.
  const int end = std::min<int>(caret.Column - 1, line.size());
  // Returns false when the character before the caret is no word character, so a second ender in a
  // row changes nothing.
  if (end == 0 || !IsWordChar(line[end - 1])) return false;
  int start = end;
  while (start > 0 && IsWordChar(line[start - 1])) --start;
  // Literals, comments and quoted names are the user's data, never corrected.
  if (!editor_->IsCodeAt({start + 1, caret.Row})) return false;
  const auto fix = CorrectionFor(line.mid(start, end - start));
  // A correction equal to the word as it stands counts as no change, and the editor is left
  // untouched.
  if (!fix || *fix == line.mid(start, end - start)) return false;
  editor_->SetSelection({start + 1, caret.Row}, {end + 1, caret.Row});
  editor_->SetSelText(*fix);
  if (selected) {
    // Both ends of the selection move by the length difference, but the end moves only when it
    // lies on the same row. Example: replacing "u" with "you" gives a shift of 2.
    const int shift = static_cast<int>(fix->size()) - (end - start);
    editor_->SetSelection({begin.Column + shift, begin.Row},
                          {blockEnd.Column + (blockEnd.Row == begin.Row ? shift : 0), blockEnd.Row});
  }
  return true;
}

bool TAsSynAutoCorrect::eventFilter(QObject* watched, QEvent* event) {
  // Once a click has shown the input method, typed text arrives committed
  // by it rather than as key presses: a word ends there just the same.
  if (watched == editor_ && event->type() == QEvent::InputMethod && Enabled) {
    const auto* im = static_cast<QInputMethodEvent*>(event);
    const QString commit = im->commitString();
    if (!commit.isEmpty() && !IsWordChar(commit[0])) CorrectWordBeforeCaret();
    return false;
  }
  if (watched == editor_ && event->type() == QEvent::KeyPress && Enabled) {
    auto* key = static_cast<QKeyEvent*>(event);
    // An ender is Enter, Tab, or a single printable character that is no word character. With Ctrl
    // or Alt held, the key is a shortcut and nothing is corrected.
    const bool ender = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
                       key->key() == Qt::Key_Tab ||
                       (key->text().size() == 1 && !IsWordChar(key->text()[0]) && key->text()[0].isPrint());
    // Correct first; the key then goes on to the editor as typed.
    if (ender && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) CorrectWordBeforeCaret();
  }
  // Every path answers false, so the editor always gets the event after any correction.
  return false;
}

}  // namespace qm
