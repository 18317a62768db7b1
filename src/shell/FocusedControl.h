// The control the edit, file, export and print commands act on: the
// application's focused widget, walked up to the nearest control they know.
#pragma once

#include "shell/MainWindowLayer.h"

class QAbstractItemView;
class QTreeWidget;
class QWidget;

namespace qm {

class TSynMemo;

namespace grid {
class DataGrid;
}

enum class ControlKind { None, Editor, Grid, TreeView, ListView, TreeList, Other };

struct FocusedControl {
  ControlKind kind = ControlKind::None;
  QWidget* widget = nullptr;              // the focused widget itself
  TSynMemo* editor = nullptr;             // kind Editor
  grid::DataGrid* grid = nullptr;         // kind Grid
  QTreeWidget* view = nullptr;            // kind TreeView or ListView
  QAbstractItemView* treeList = nullptr;  // kind TreeList (the explorer's object tree)
};

// A plain edit control (line edit, text edit, editable combo box) is taken
// as itself, even inside a grid; anything else walks up to its window.
FocusedControl ClassifyControl(QWidget* focus);

// The platform's own clipboard commands for plain edit controls (any kind
// Other): whether each applies, and running it.
bool PlainCanCut(QWidget* w);
bool PlainCanCopy(QWidget* w);
bool PlainCanPaste(QWidget* w);
void PlainCut(QWidget* w);
void PlainCopy(QWidget* w);
void PlainPaste(QWidget* w);

}  // namespace qm
