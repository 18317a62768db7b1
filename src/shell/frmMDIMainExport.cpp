// The main window's clipboard, export and print commands on the focused
// control.
#include "shell/MainWindowLayer.h"

#include "platform/print/ReportPrinter.h"
#include "shell/ExportCommands.h"
#include "shell/FocusedControl.h"
#include "shell/frmMDIMain.h"

namespace qm {

// Made on the first call and kept in printer_, so the page setup, print preview and print commands
// below all share this one printer.
ReportPrinter& TforMDIMain::Printer() {
  // Its page settings last for the run.
  if (!printer_) printer_ = std::make_unique<ReportPrinter>();
  return *printer_;
}

// Only a focused tree view or list view is copied. The second argument tells CopyViewToClipboard
// whether it is the list view. Any other focused control does nothing.
void TforMDIMain::ToclipboardExecute() {
  const FocusedControl c = ActiveControl();
  if (c.kind == ControlKind::TreeView || c.kind == ControlKind::ListView)
    CopyViewToClipboard(c.view, c.kind == ControlKind::ListView);
}

void TforMDIMain::EditortoHTMLExecute() { EditorToHTML(ActiveControl().editor, this); }

void TforMDIMain::actPageSetupExecute() { PageSetup(Printer(), this); }

// A focused grid wins over an editor, and with neither nothing happens. The true argument is what
// makes this a preview. actPrintExecute is the same except that it passes false.
void TforMDIMain::actPrintPreviewExecute() {
  const FocusedControl c = ActiveControl();
  if (c.grid)
    PrintGrid(Printer(), c.grid, true, this);
  else if (c.editor)
    PrintEditor(Printer(), c.editor, true, this);
}

void TforMDIMain::actPrintExecute() {
  const FocusedControl c = ActiveControl();
  if (c.grid)
    PrintGrid(Printer(), c.grid, false, this);
  else if (c.editor)
    PrintEditor(Printer(), c.editor, false, this);
}

}  // namespace qm
