// The package editor's text model, free of widgets. A package text is its
// specification, a line holding only "/", and its body. Positions follow the
// editor's flat index (every line break counts two characters, CR LF) and
// are 1-based unless said otherwise; rows and columns are 1-based.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

#include "platform/syn/SynHighlighterSQL.h"
#include "platform/syn/TextIndex.h"

namespace qm::pkgtext {

// The lines of a text as a string list holds them: a final line break ends
// the last line instead of starting an empty one.
QStringList TextLines(const QString& text);
// TextLines for a text known to hold no CR.
QStringList LfTextLines(const QString& text);
// Every line followed by CR LF: the text the body's positions count in.
QString FlatText(const QStringList& lines);

struct TPackageSplit {
  QStringList spec;
  QStringList body;
  bool separated = false;
};
// Splits at the first line below the first that holds only "/". A text
// without one is all specification, with an empty body.
TPackageSplit SplitPackageText(QStringList lines);
// A body's own closing "/" line (a script's end) and the blank lines after
// it, taken off the body: the pane shows the body as the specification's
// pane shows the specification, and saving puts them back.
QStringList TakeBodyCloser(QStringList& body);
// The lines of a package file: the specification, "/", the body.
QStringList JoinPackageText(const QStringList& spec, const QStringList& body);

// One section of a body: where it starts, how many characters it holds and
// how many body lines lie above it.
struct TSection {
  int start = 1;
  int length = 0;
  int lineOffset = 0;
};

// A body's lines, tokenised once, with its method list: "(General)" and the
// procedure and function headers outside comments, each with the position
// of its header match (MethodOffsets).
class TBodyParse {
public:
  static constexpr int kMaxMethods = 256;

  explicit TBodyParse(const QStringList& lines = {});

  const QStringList& Lines() const { return lines_; }
  const QString& Text() const { return text_; }
  const QStringList& Items() const { return items_; }
  const QList<int>& Offsets() const { return offsets_; }
  int Count() const { return static_cast<int>(items_.size()); }

  // Whether (row, column) lies in a comment, as the highlighter colours it;
  // `tokenStart` gets the column where that comment starts.
  bool IsComment(int row, int column, int* tokenStart = nullptr) const;

  // Where the section of the header matched at `pos` starts: the blank and
  // comment lines right above the header belong to it; after other text on
  // the header's line it starts at the keyword. `stopRow` gets the row
  // where the walk back stopped.
  int FindSectionStart(int pos, int* stopRow = nullptr) const;
  // The section of entry `index`: "(General)" up to the first method, a
  // method up to the next one, the last method up to the body's own "/"
  // line. Any other index gives an empty section.
  TSection Section(int index) const;
  // The entry whose section holds the 0-based flat index; the last entry
  // past the last section.
  int SectionIndexAt(int index) const;

  // 0-based flat index <-> position, in O(log lines).
  RowCol RowColOf(int index) const;
  int IndexOf(RowCol pos) const;

private:
  int lineOf(int index) const;
  int lineLength(int line) const { return static_cast<int>(lines_[line].size()); }
  void parseMethods();

  QStringList lines_;
  QString text_;
  std::vector<int> starts_;  // each line's 0-based flat start
  std::vector<int> states_;  // the tokenizer's state at each line's start
  QStringList items_;
  QList<int> offsets_;
  // The tokens of the line asked about last (the walk back asks each
  // character of a line in turn).
  mutable int cachedLine_ = -1;
  mutable std::vector<SqlToken> cachedTokens_;
};

// The owner and name a package's specification gives, as written; quoted parts without their
// quotes.
struct TPackageName {
  QString owner;
  QString name;
  bool ownerQuoted = false;
  bool nameQuoted = false;
  bool found() const { return !name.isEmpty(); }
};
// The first "package <name>" of the text (a comment before the
// specification counts too); `owner.name` and quoted parts are recognised.
TPackageName GetPackageName(const QString& text);
// A part as the dictionary stores it: upper-cased unless it was quoted.
QString DictionaryName(const QString& part, bool quoted);
// "ALTER PACKAGE [owner.]name COMPILE DEBUG BODY": a plain name goes as
// typed, a quoted one quoted where it needs it; empty without a name.
QString DebugInformationStatement(const TPackageName& name);

// The 1-based line of the unit keyword of the text's first statement
// ("PACKAGE" after CREATE [OR REPLACE]), from which the server counts error
// lines; the line of the first word that is not a comment when there is
// none, 1 for an empty text.
int UnitKeywordLine(const QStringList& lines);

}  // namespace qm::pkgtext
