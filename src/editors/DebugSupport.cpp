/*
 * Keeps a flat list of breakpoint entries, each keyed by its line, and draws them into an editor's
 * gutter. The plug-in turns an editor line into a list line by adding LineOffset. It forwards each
 * insertion and deletion to the list so entries follow the text, then calls Refresh, which
 * repaints the marks from the list. ForDebugRun gives a debug run callbacks that write the
 * server's answer back into the same heap entries, and the tooltip filter reads a refused entry's
 * reason from there.
 */
#include "editors/DebugSupport.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace qm {

// ---- the list

void TBreakpointList::AddBreakP(const QString& owner, const QString& name, int nameSpace, int line) {
  // Entries live on the heap, so a pointer to one stays valid while the vector grows or loses
  // other entries; ForDebugRun and LinesDeleted rely on that. A new entry counts as valid until a
  // run refuses it.
  auto b = std::make_unique<TBreakP>();
  b->Key = line;
  b->Owner = owner.toUpper();
  b->Name = name.toUpper();
  b->Line = line;
  b->NameSpace = nameSpace;
  b->Valid = 1;
  items_.push_back(std::move(b));
}

// Key always equals Line, so this removes the first entry on that line, whatever its unit.
void TBreakpointList::DeleteBreakP(int key) {
  for (int i = 0; i < Count(); ++i) {
    if (Items(i).Key == key) {
      removeAt(i);
      return;
    }
  }
}

void TBreakpointList::ToggleBreakP(const QString& owner, const QString& name, int nameSpace, int line) {
  if (const int key = FindBreakP(owner, name, nameSpace, line))
    DeleteBreakP(key);
  else
    AddBreakP(owner, name, nameSpace, line);
}

int TBreakpointList::FindBreakP(const QString& owner, const QString& name, int nameSpace, int line) const {
  // AddBreakP stores owner and name upper-cased, so the search upper-cases too and matching
  // ignores case.
  const QString o = owner.toUpper(), n = name.toUpper();
  for (const auto& b : items_)
    if (b->Line == line && b->Name == n && b->Owner == o && b->NameSpace == nameSpace) return b->Key;
  return 0;
}

// Matches by address, so LinesDeleted can find an entry again after removals have shifted its
// index.
int TBreakpointList::indexOf(const TBreakP* b) const {
  for (int i = 0; i < Count(); ++i)
    if (&Items(i) == b) return i;
  return -1;
}

int TBreakpointList::IndexOfBreakPLine(int line) const {
  for (int i = 0; i < Count(); ++i)
    if (Items(i).Line == line) return i;
  return -1;
}

bool TBreakpointList::IsBreakPValid(int key) const {
  for (const auto& b : items_)
    if (b->Key == key) return b->Valid != 0;
  return false;
}

// Example: firstLine 5, count 2 moves an entry on 5 to 7 and leaves one on 4; Key is reset so it
// stays equal to Line.
void TBreakpointList::LinesInserted(int firstLine, int count) {
  for (const auto& b : items_) {
    if (b->Line >= firstLine) {
      b->Line += count;
      b->Key = b->Line;
    }
  }
}

void TBreakpointList::LinesDeleted(int firstLine, int count, int lineCount) {
  if (count <= 0 || items_.empty()) return;
  // One removed line keeps the entry that stood on it: the line's text
  // usually joined its neighbour.
  if (count > 1)
    for (int line = firstLine + 1; line <= firstLine + count; ++line) DeleteBreakP(line);
  const int oldLast = lineCount + count;
  for (int line = firstLine + 1; line <= oldLast; ++line) {
    const int i = IndexOfBreakPLine(line);
    if (i < 0) continue;
    TBreakP* b = &Items(i);
    // An entry already on firstLine + 1 stays there; with one removed line, that is the entry the
    // removal kept.
    if (b->Line <= firstLine + 1) continue;
    // Entries below the cut move up by count, and any left inside it land on firstLine + 1. Both
    // targets lie above the scan position, so no entry is visited twice.
    const int to = b->Line >= firstLine + 1 + count ? b->Line - count : firstLine + 1;
    // Entries are held by pointer: removing another leaves `b` in place.
    if (const int other = IndexOfBreakPLine(to); other >= 0) removeAt(other);
    b->Line = to;
    b->Key = to;
    // An entry moved past the new end is dropped, and the final pass drops any entry still beyond
    // lineCount.
    if (to > lineCount) removeAt(indexOf(b));
  }
  for (int i = Count() - 1; i >= 0; --i)
    if (Items(i).Line > lineCount) removeAt(i);
}

dict::EditorBreakpoints TBreakpointList::ForDebugRun(int lineShift, const std::function<void()>& changed) {
  dict::EditorBreakpoints out;
  out.reserve(items_.size());
  for (const auto& item : items_) {
    TBreakP* b = item.get();
    // Answers come while the run starts, with the editor and its list alive.
    out.push_back({b->Owner, b->Name, b->NameSpace, b->Line - lineShift,
                   [b, changed](bool accepted, const QString& reason) {
                     b->Valid = accepted ? 1 : 0;
                     b->Reason = accepted ? QString() : reason;
                     if (changed) changed();
                   }});
  }
  return out;
}

// ---- the marks

QPixmap BreakpointGlyph(int index) {
  // The circle sits on half-pixel coordinates so its one-pixel outline falls on pixel centres
  // under antialiasing. Any index but 0 gives the refused look.
  QPixmap glyph(11, 14);
  glyph.fill(Qt::transparent);
  QPainter p(&glyph);
  p.setRenderHint(QPainter::Antialiasing);
  const LineColors colors =
      DefaultLineColors(index == 0 ? LineMark::Breakpoint : LineMark::RefusedBreakpoint);
  p.setPen(QPen(colors.background.darker(160), 1));
  p.setBrush(colors.background);
  p.drawEllipse(QRectF(0.5, 2.5, 10, 10));
  if (index != 0) {
    // A refused mark is crossed, so it reads apart from an accepted one
    // without its colour too.
    p.setPen(QPen(colors.foreground, 1.5));
    p.drawLine(QPointF(3, 5), QPointF(8, 10));
    p.drawLine(QPointF(8, 5), QPointF(3, 10));
  }
  return glyph;
}

void PaintBreakpoints(TSynEdit* editor, const QString& owner, const QString& name, int nameSpace,
                      const TBreakpointList* list, int lineOffset) {
  if (!editor) return;
  // Both kinds are cleared first so removed entries vanish, and a null list leaves the gutter
  // empty.
  editor->ClearLineMarks(LineMark::Breakpoint);
  editor->ClearLineMarks(LineMark::RefusedBreakpoint);
  if (!list) return;
  const QString o = owner.toUpper(), n = name.toUpper();
  for (int i = 0; i < list->Count(); ++i) {
    const TBreakP& b = list->Items(i);
    if (b.Owner != o || b.Name != n || b.NameSpace != nameSpace) continue;
    const int line = b.Line - lineOffset;
    if (line < 1 || line > editor->LineCount()) continue;
    editor->AddLineMark(line, b.Valid ? LineMark::Breakpoint : LineMark::RefusedBreakpoint);
  }
}

// ---- the plug-in

// A refused mark's tooltip names the server's reason.
class TDebugSupportPlugin::TipFilter : public QObject {
public:
  TipFilter(TDebugSupportPlugin* plugin, TSynEdit* editor)
      : QObject(editor), plugin_(plugin), editor_(editor) {
    editor->viewport()->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::ToolTip || !plugin_->List) return false;
    auto* help = static_cast<QHelpEvent*>(event);
    const int height = std::max(1, editor_->LineHeight());
    const int line = editor_->firstVisibleLine() + help->pos().y() / height + 1;
    if (line > editor_->LineCount()) return false;
    const TBreakpointList& list = *plugin_->List;
    const int key =
        list.FindBreakP(plugin_->owner(), plugin_->name(), plugin_->NameSpace, line + plugin_->LineOffset);
    // Only a refused entry with a reason takes the tooltip. Returning false leaves the event to
    // the editor, and since key equals line, the next lookup finds the entry by its key.
    if (!key || list.IsBreakPValid(key)) return false;
    const int i = list.IndexOfBreakPLine(key);
    const QString reason = i >= 0 ? list.Items(i).Reason : QString();
    if (reason.isEmpty()) return false;
    QToolTip::showText(help->globalPos(), reason, editor_);
    return true;
  }

private:
  TDebugSupportPlugin* plugin_;
  TSynEdit* editor_;
};

TDebugSupportPlugin::TDebugSupportPlugin(TSynEdit* editor) : TSynEditPlugin(editor) {
  if (!editor) return;
  editor->SetLineMarkGlyph(LineMark::Breakpoint, BreakpointGlyph(0));
  editor->SetLineMarkGlyph(LineMark::RefusedBreakpoint, BreakpointGlyph(1));
  tips_ = new TipFilter(this, editor);
}

TDebugSupportPlugin::~TDebugSupportPlugin() { delete tips_; }

void TDebugSupportPlugin::ToggleLine(int editorLine) {
  if (!List || editorLine < 1) return;
  List->ToggleBreakP(owner(), name(), NameSpace, editorLine + LineOffset);
  Refresh();
}

void TDebugSupportPlugin::Refresh() {
  if (Suspended || !Editor()) return;
  // Most editors never get a breakpoint; their edits cost nothing here.
  const int count = List ? List->Count() : 0;
  // shown_ records whether the last paint left marks, so an emptied list still clears them once.
  if (count == 0 && !shown_) return;
  PaintBreakpoints(Editor(), owner(), name(), NameSpace, List, LineOffset);
  shown_ = count > 0;
  Editor()->viewport()->update();
}

void TDebugSupportPlugin::AfterPaint(QPainter& painter, const QRect& clip, int firstLine, int lastLine) {
  if (OnPaint) OnPaint(painter, clip, firstLine, lastLine);
}

void TDebugSupportPlugin::LinesInserted(int firstLine, int count) {
  if (!List || Suspended) return;
  List->LinesInserted(firstLine + LineOffset, count);
  Refresh();
}

void TDebugSupportPlugin::LinesDeleted(int firstLine, int count) {
  if (!List || Suspended || !Editor()) return;
  // The list's line count after the deletion: the editor's lines plus the list lines above and
  // below them.
  const int lines = Editor()->LineCount() + LineOffset + LinesBelow;
  List->LinesDeleted(firstLine + LineOffset, count, lines);
  Refresh();
}

}  // namespace qm
