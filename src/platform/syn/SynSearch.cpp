/*
 * Finds a pattern in plain text and runs search and replace over it. FindInText scans one way
 * within a clamped scope and retries past any hit that fails the whole-word test. SearchReplace
 * calls it again and again on the unchanged original text, moving `from` past each match, and
 * builds the replaced text beside it. Positions given to the callbacks and left in the selection
 * are mapped into the new text.
 */
#include "platform/syn/SynSearch.h"

#include <algorithm>

#include "platform/syn/TextIndex.h"

namespace qm {

namespace {

// The text's start and end count as word boundaries; only the neighbouring character on each side
// is checked.
bool IsWholeWord(const QString& text, int start, int length) {
  if (start > 0 && IsWordChar(text[start - 1])) return false;
  const int end = start + length;
  if (end < text.size() && IsWordChar(text[end])) return false;
  return true;
}

}  // namespace

std::optional<TextMatch> FindInText(const QString& text, const QString& pattern, int from, int scopeStart,
                                    int scopeEnd, SearchOptions options) {
  const int len = static_cast<int>(pattern.size());
  const int n = static_cast<int>(text.size());
  scopeStart = std::clamp(scopeStart, 0, n);
  scopeEnd = std::clamp(scopeEnd, scopeStart, n);
  if (len == 0 || scopeEnd - scopeStart < len) return std::nullopt;
  const Qt::CaseSensitivity cs = (options & SearchOpt::MatchCase) ? Qt::CaseSensitive : Qt::CaseInsensitive;
  const bool whole = options & SearchOpt::WholeWord;

  if (options & SearchOpt::Backwards) {
    // lastIndexOf from `last` finds a match starting at or before it, so the match ends at or
    // before `from`: with from 10 and a 3-character pattern, last is 7.
    int last = std::min(from, scopeEnd) - len;
    while (last >= scopeStart) {
      const int at = static_cast<int>(text.lastIndexOf(pattern, last, cs));
      if (at < scopeStart) return std::nullopt;
      if (!whole || IsWholeWord(text, at, len)) return TextMatch{at, len};
      last = at - 1;
    }
    return std::nullopt;
  }
  int pos = std::max(from, scopeStart);
  while (pos + len <= scopeEnd) {
    const int at = static_cast<int>(text.indexOf(pattern, pos, cs));
    // Hits come in rising order, so once one runs past the scope's end, every later one would too.
    if (at < 0 || at + len > scopeEnd) return std::nullopt;
    if (!whole || IsWholeWord(text, at, len)) return TextMatch{at, len};
    pos = at + 1;
  }
  return std::nullopt;
}

int SearchReplace(SearchDocument& doc, const QString& search, const QString& replace, SearchOptions options,
                  const ConfirmReplaceFn& confirm, const ReplacedFn& replaced) {
  if (search.isEmpty()) return 0;
  const int n = static_cast<int>(doc.text.size());
  const bool backwards = options & SearchOpt::Backwards;
  const int selStart = std::clamp(std::min(doc.selStart, doc.selEnd), 0, n);
  const int selEnd = std::clamp(std::max(doc.selStart, doc.selEnd), 0, n);

  int scopeStart = 0, scopeEnd = n;
  if ((options & SearchOpt::SelectedOnly) && selStart < selEnd) {
    scopeStart = selStart;
    scopeEnd = selEnd;
  }
  int from;
  if (options & SearchOpt::EntireScope)
    from = backwards ? scopeEnd : scopeStart;
  else
    from = std::clamp(backwards ? selStart : selEnd, scopeStart, scopeEnd);

  const bool doReplace = options & SearchOpt::Replace;
  const bool all = options & SearchOpt::ReplaceAll;
  bool prompt = options & SearchOpt::Prompt;
  int found = 0;
  std::optional<TextMatch> last;

  // Matches are found in the text as it was; the new text is built beside
  // it, so a replacement is never searched again and the run stays linear.
  // Positions handed out are in the new text: forward, shifted by what was
  // replaced before them; backwards, replacements lie after them.
  const QString& orig = doc.text;
  QString head;      // forward: the new text up to `copied`
  QStringList tail;  // backwards: new pieces after `copied`, last first
  int copied = backwards ? n : 0;
  bool changed = false;
  // Forward example: replacing "ab" by "xyz" at 2 leaves head 5 characters long with copied at 4,
  // so a next match at 6 is reported at 5 + (6 - 4) = 7. Backward matches need no shift, because
  // every replacement so far lies after them.
  auto current = [&](const TextMatch& m) {
    return backwards ? m : TextMatch{static_cast<int>(head.size()) + (m.start - copied), m.length};
  };

  for (;;) {
    const auto m = FindInText(orig, search, from, scopeStart, scopeEnd, options);
    if (!m) break;
    ++found;
    if (!doReplace) {
      last = m;
      break;
    }
    const TextMatch now = current(*m);
    ReplaceAction action = ReplaceAction::Replace;
    if (prompt && confirm) action = confirm(now);
    if (action == ReplaceAction::Cancel) {
      last = now;
      break;
    }
    // The next search starts past this match, so matches never overlap and a skipped one is not
    // offered again.
    from = backwards ? m->start : m->end();
    if (action == ReplaceAction::Skip) {
      last = now;
    } else {
      if (backwards) {
        // This keeps the original text between this match and the previous one, then adds the
        // replacement; tail is read in reverse when the result is put together.
        tail.append(orig.mid(m->end(), copied - m->end()));
        tail.append(replace);
        copied = m->start;
      } else {
        if (!changed) head.reserve(orig.size());
        head.append(QStringView(orig).mid(copied, m->start - copied));
        head.append(replace);
        copied = m->end();
      }
      changed = true;
      last = TextMatch{now.start, static_cast<int>(replace.size())};
      if (replaced) replaced(now, replace);
      // Once the user answers ReplaceAll, no further prompts appear in this run.
      if (action == ReplaceAction::ReplaceAll) prompt = false;
    }
    if (!all) break;
  }
  if (changed) {
    QString result;
    if (backwards) {
      result = orig.left(copied);
      for (auto it = tail.crbegin(); it != tail.crend(); ++it) result += *it;
    } else {
      result = std::move(head);
      result.append(QStringView(orig).mid(copied));
    }
    doc.text = std::move(result);
  }
  if (last) {
    doc.selStart = last->start;
    doc.selEnd = last->end();
    doc.caret = backwards ? last->start : last->end();
  }
  return found;
}

}  // namespace qm
