// Editor breakpoints: the marks a user sets in a SQL window's or a package
// pane's gutter before any debug run exists. The list is the truth; the
// editor's line marks are set from it after every change, and a debug run
// writes the server's answer back into each entry.
#pragma once

#include <QObject>
#include <QPixmap>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "dictionary/MainWindowAccess.h"
#include "platform/syn/SynEdit.h"

namespace qm {

struct TBreakP {
  int Key = 0;  // always Line; 0 is never a key
  QString Owner;
  QString Name;
  int Line = 0;       // 1-based
  int NameSpace = 1;  // 1 a block or package specification, 2 a package body
  int Valid = 1;      // the server's answer of the last debug run
  QString Reason;     // why the server refused it
};

class TBreakpointList {
public:
  // Appends without a duplicate test; owner and name upper-cased.
  void AddBreakP(const QString& owner, const QString& name, int nameSpace, int line);
  // The first entry with this key; nothing when there is none.
  void DeleteBreakP(int key);
  void ToggleBreakP(const QString& owner, const QString& name, int nameSpace, int line);
  // The key of the matching entry; 0 when there is none.
  int FindBreakP(const QString& owner, const QString& name, int nameSpace, int line) const;
  // -1 when no entry stands on the line.
  int IndexOfBreakPLine(int line) const;
  bool IsBreakPValid(int key) const;

  int Count() const { return static_cast<int>(items_.size()); }
  TBreakP& Items(int index) const { return *items_[static_cast<std::size_t>(index)]; }
  TBreakP& operator[](int index) const { return Items(index); }

  // Entries follow the text: `firstLine` is the first new line.
  void LinesInserted(int firstLine, int count);
  // The removed lines were firstLine + 1 .. firstLine + count; `lineCount`
  // is the text's line count without them.
  void LinesDeleted(int firstLine, int count, int lineCount);

  // The entries as a debug run sends them: a server line is the entry's
  // line less `lineShift`; an answer sets Valid and Reason and then calls
  // `changed`.
  dict::EditorBreakpoints ForDebugRun(int lineShift, const std::function<void()>& changed);

private:
  void removeAt(int index) { items_.erase(items_.begin() + index); }
  int indexOf(const TBreakP* b) const;
  std::vector<std::unique_ptr<TBreakP>> items_;
};

// The gutter glyphs, 11 x 14: 0 an accepted or untried breakpoint, 1 a
// refused one.
QPixmap BreakpointGlyph(int index);

// Shows the entries of `list` for this unit as the editor's line marks
// (white on red, lime on green for a refused one); a list line is an editor
// line plus `lineOffset`.
void PaintBreakpoints(TSynEdit* editor, const QString& owner, const QString& name, int nameSpace,
                      const TBreakpointList* list, int lineOffset = 0);

// Keeps an editor's breakpoints on their lines as text is inserted and
// deleted, and shows them. Created on its editor, which owns it.
class TDebugSupportPlugin : public TSynEditPlugin {
public:
  explicit TDebugSupportPlugin(TSynEdit* editor);
  ~TDebugSupportPlugin() override;

  // After painting; may be unassigned.
  std::function<void(QPainter& painter, const QRect& clip, int firstLine, int lastLine)> OnPaint;
  TBreakpointList* List = nullptr;  // not owned
  // The unit whose entries the gutter shows.
  std::function<QString()> Owner;
  std::function<QString()> Name;
  int NameSpace = 1;
  // Lines of the list above the editor's first line (a section of a body).
  int LineOffset = 0;
  // List lines below the editor's last line.
  int LinesBelow = 0;
  // While the owner replaces the editor's text the entries stay put.
  bool Suspended = false;

  // The gutter click: toggles the clicked line's entry and shows the list.
  void ToggleLine(int editorLine);
  // Shows the list's entries again as the editor's marks.
  void Refresh();

  void AfterPaint(QPainter& painter, const QRect& clip, int firstLine, int lastLine) override;
  void LinesInserted(int firstLine, int count) override;
  void LinesDeleted(int firstLine, int count) override;

private:
  class TipFilter;
  QString owner() const { return Owner ? Owner() : QString(); }
  QString name() const { return Name ? Name() : QString(); }
  TipFilter* tips_ = nullptr;
  bool shown_ = false;  // marks may stand in the editor
};

}  // namespace qm
