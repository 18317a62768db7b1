/*
 * Finds the control that the edit, export and print commands act on, and runs the platform's
 * clipboard commands on plain edit boxes. ClassifyControl checks for a plain edit first, then
 * walks up the parents to the window looking for an editor, a grid or a known view. Each Plain
 * command checks its matching Can test first, so on an unsuitable widget it does nothing.
 */
#include "shell/FocusedControl.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTreeWidget>

#include "platform/grid/DataGrid.h"
#include "platform/syn/SynEdit.h"
#include "platform/views/ViewKind.h"

namespace qm {

namespace {

// The line edit behind a widget that edits one line of text.
QLineEdit* lineEditOf(QWidget* w) {
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e;
  // A combo box that is not editable has no line edit, so it does not count as a plain edit.
  if (auto* c = qobject_cast<QComboBox*>(w); c && c->isEditable()) return c->lineEdit();
  return nullptr;
}

bool isPlainEdit(QWidget* w) {
  return lineEditOf(w) || qobject_cast<QTextEdit*>(w) || qobject_cast<QPlainTextEdit*>(w);
}

// Runs `act` on the line, rich-text or plain-text edit the widget is.
template <class Act>
void withPlainEdit(QWidget* w, Act act) {
  if (QLineEdit* e = lineEditOf(w))
    act(e);
  else if (auto* t = qobject_cast<QTextEdit*>(w))
    act(t);
  else if (auto* p = qobject_cast<QPlainTextEdit*>(w))
    act(p);
}

bool clipboardHasText() {
  const QMimeData* data = QApplication::clipboard()->mimeData();
  return data && data->hasText() && !data->text().isEmpty();
}

}  // namespace

FocusedControl ClassifyControl(QWidget* focus) {
  FocusedControl c;
  c.widget = focus;
  // A null focus keeps kind None; any other focus gets at least Other.
  if (!focus) return c;
  c.kind = ControlKind::Other;
  // This check comes before the walk, so a cell editor inside a grid is treated as an edit box,
  // not as the grid.
  if (isPlainEdit(focus)) return c;
  for (QWidget* w = focus; w; w = w->parentWidget()) {
    if (auto* editor = qobject_cast<TSynMemo*>(w)) {
      c.kind = ControlKind::Editor;
      c.editor = editor;
      return c;
    }
    if (auto* grid = qobject_cast<grid::DataGrid*>(w)) {
      c.kind = ControlKind::Grid;
      c.grid = grid;
      return c;
    }
    if (const std::optional<ViewKind> kind = GetViewKind(w)) {
      // A TreeList view is taken as any item view; the List and tree kinds need a QTreeWidget, and
      // otherwise the walk goes on to the parent.
      if (*kind == ViewKind::TreeList) {
        c.kind = ControlKind::TreeList;
        c.treeList = qobject_cast<QAbstractItemView*>(w);
        return c;
      }
      if (auto* view = qobject_cast<QTreeWidget*>(w)) {
        c.kind = *kind == ViewKind::List ? ControlKind::ListView : ControlKind::TreeView;
        c.view = view;
        return c;
      }
    }
    // The walk stops at the top-level window, so a dialog's control never picks up its owner's
    // editor.
    if (w->isWindow()) break;
  }
  return c;
}

bool PlainCanCut(QWidget* w) {
  if (QLineEdit* e = lineEditOf(w))
    return e->hasSelectedText() && !e->isReadOnly() && e->echoMode() == QLineEdit::Normal;
  if (auto* e = qobject_cast<QTextEdit*>(w)) return e->textCursor().hasSelection() && !e->isReadOnly();
  if (auto* e = qobject_cast<QPlainTextEdit*>(w)) return e->textCursor().hasSelection() && !e->isReadOnly();
  return false;
}

bool PlainCanCopy(QWidget* w) {
  // A password never leaves its box.
  if (QLineEdit* e = lineEditOf(w)) return e->hasSelectedText() && e->echoMode() == QLineEdit::Normal;
  if (auto* e = qobject_cast<QTextEdit*>(w)) return e->textCursor().hasSelection();
  if (auto* e = qobject_cast<QPlainTextEdit*>(w)) return e->textCursor().hasSelection();
  return false;
}

bool PlainCanPaste(QWidget* w) {
  // A clipboard whose text is empty counts as nothing to paste.
  if (!isPlainEdit(w) || !clipboardHasText()) return false;
  if (QLineEdit* e = lineEditOf(w)) return !e->isReadOnly();
  if (auto* e = qobject_cast<QTextEdit*>(w)) return !e->isReadOnly();
  if (auto* e = qobject_cast<QPlainTextEdit*>(w)) return !e->isReadOnly();
  return false;
}

void PlainCut(QWidget* w) {
  if (PlainCanCut(w)) withPlainEdit(w, [](auto* e) { e->cut(); });
}

void PlainCopy(QWidget* w) {
  if (PlainCanCopy(w)) withPlainEdit(w, [](auto* e) { e->copy(); });
}

void PlainPaste(QWidget* w) {
  if (PlainCanPaste(w)) withPlainEdit(w, [](auto* e) { e->paste(); });
}

}  // namespace qm
