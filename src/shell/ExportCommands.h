// The clipboard, export and print commands on the focused control: a list
// or tree view as tab-separated lines, an editor's selection as text, RTF
// and HTML at once, an editor as an HTML page, and an editor or a grid on
// paper.
#pragma once

#include "shell/MainWindowLayer.h"

#include <QString>

class QTreeWidget;
class QWidget;

namespace qm {

namespace grid {
class DataGrid;
}

class ReportPrinter;
class TSynMemo;

// A tree view: every node in view order (collapsed ones too), one tab per
// level, LF after each; "/-1" placeholders are left out. A list view: the
// column captions, then each item with its sub-items, each followed by a tab,
// every line ended by LF.
QString ViewClipboardText(const QTreeWidget* view, bool listView);
// Puts that text on the clipboard; an empty text leaves the clipboard alone.
void CopyViewToClipboard(const QTreeWidget* view, bool listView);

// The selection as plain text, RTF and HTML in one clipboard content (the
// text alone when nothing is selected).
void CopyEditorSelection(TSynMemo* editor);

// Asks for a file and writes the editor's text there as a coloured HTML
// page; false when cancelled or failed (a failure is shown).
bool EditorToHTML(TSynMemo* editor, QWidget* parent);

// Printing on the kept printer, through the print dialog or the preview.
void PrintEditor(ReportPrinter& printer, TSynMemo* editor, bool preview, QWidget* parent);
void PrintGrid(ReportPrinter& printer, grid::DataGrid* grid, bool preview, QWidget* parent);
void PageSetup(ReportPrinter& printer, QWidget* parent);

}  // namespace qm
