// The editors' search and replace, on plain text: the editor hands over its
// text (lines joined by LF), selection and caret, and mirrors each
// replacement the run makes. Offsets are 0-based characters into that text.
#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace qm {

namespace SearchOpt {
enum : int {
  MatchCase = 0x01,
  WholeWord = 0x02,
  Backwards = 0x04,
  EntireScope = 0x08,   // from the scope's start (end when backwards), not from the caret
  SelectedOnly = 0x10,  // the scope is the selection
  Replace = 0x20,
  ReplaceAll = 0x40,
  Prompt = 0x80,  // ask before each replacement
};
}
using SearchOptions = int;

enum class ReplaceAction { Cancel, Skip, Replace, ReplaceAll };

struct TextMatch {
  int start = 0;
  int length = 0;
  int end() const { return start + length; }
  friend bool operator==(const TextMatch&, const TextMatch&) = default;
};

// The document state a run reads and leaves behind.
struct SearchDocument {
  QString text;
  int selStart = 0;  // selStart <= selEnd; equal when nothing is selected
  int selEnd = 0;
  int caret = 0;
};

// Forward: the first match starting at or after `from` that ends within the
// scope. Backwards: the last match that ends at or before `from` and starts
// within the scope.
std::optional<TextMatch> FindInText(const QString& text, const QString& pattern, int from, int scopeStart,
                                    int scopeEnd, SearchOptions options);

// Called before each replacement when Prompt is set; the match is in the
// current (partly replaced) text. Without a callback every match is replaced.
using ConfirmReplaceFn = std::function<ReplaceAction(const TextMatch& match)>;
// Told about each replacement, the match given as for the callback above
// (doc.text itself holds the new text when the run ends).
using ReplacedFn = std::function<void(const TextMatch& match, const QString& with)>;

// Runs one search (or search and replace). Answers the number of matches
// found. The match found last, or the text that replaced it, ends selected;
// the caret is at its end, or at its start when searching backwards. With
// nothing found the document is left as it was.
int SearchReplace(SearchDocument& doc, const QString& search, const QString& replace, SearchOptions options,
                  const ConfirmReplaceFn& confirm = {}, const ReplacedFn& replaced = {});

}  // namespace qm
