/*
 * Turns the focused view or editor into clipboard text, an HTML file or printed pages. Tree and
 * list views become tab-separated text. An editor's selection is exported once into both RTF and
 * HTML on one mime object. Both print commands go through printOrPreview, which picks the preview
 * or the print dialog and shows the wait cursor only while pages are painted.
 */
#include "shell/ExportCommands.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QMimeData>
#include <QTreeWidget>
#include <memory>

#include "dataviews/SynExportHTML.h"
#include "dataviews/SynExportRTF.h"
#include "platform/dialogs/DialogService.h"
#include "platform/grid/DataGrid.h"
#include "platform/grid/GridPrinter.h"
#include "platform/print/ReportPrinter.h"
#include "platform/syn/SynEdit.h"
#include "services/AppErrors.h"

namespace qm {

namespace {

// Walks depth-first, a parent before its children, so the text follows the tree's order; each
// level adds one tab, so a root's grandchild starts with two tabs. The children of a skipped
// placeholder are still walked.
void appendTree(const QTreeWidgetItem* item, int level, QString& out) {
  // A folder not filled yet holds this placeholder.
  if (item->text(0) != QLatin1String("/-1")) out += QString(level, u'\t') + item->text(0) + u'\n';
  for (int i = 0; i < item->childCount(); ++i) appendTree(item->child(i), level + 1, out);
}

const QString kPrintFailed = QStringLiteral("The printer could not be started.");

// The wait cursor while pages are laid out and painted.
struct WaitCursor {
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// In preview the preview dialog calls the painter and its result is not checked; for printing, a
// cancelled dialog does nothing and a false result from paint shows kPrintFailed.
void printOrPreview(ReportPrinter& printer, bool preview, QWidget* parent,
                    const std::function<bool(ReportPrinter&)>& paint) {
  RunGuarded([&] {
    if (preview) {
      Dialogs().printPreview(parent, printer, [&](QPrinter&) {
        WaitCursor wait;
        paint(printer);
      });
      return;
    }
    if (!Dialogs().printDialog(parent, printer)) return;
    bool ok;
    {
      WaitCursor wait;
      ok = paint(printer);
    }
    if (!ok) ShowError(kPrintFailed);
  });
}

}  // namespace

QString ViewClipboardText(const QTreeWidget* view, bool listView) {
  QString out;
  if (!view) return out;
  if (!listView) {
    for (int i = 0; i < view->topLevelItemCount(); ++i) appendTree(view->topLevelItem(i), 0, out);
    return out;
  }
  // The captions and every item's cells each end in a tab, so a two-column list gives
  // "Name\tType\t\n" and then one such line per item.
  const int columns = view->columnCount();
  const QTreeWidgetItem* header = view->headerItem();
  for (int c = 0; c < columns; ++c) out += header->text(c) + u'\t';
  out += u'\n';
  for (int i = 0; i < view->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = view->topLevelItem(i);
    // std::max still gives each item its first text when the view has zero columns.
    for (int c = 0; c < std::max(columns, 1); ++c) out += item->text(c) + u'\t';
    out += u'\n';
  }
  return out;
}

void CopyViewToClipboard(const QTreeWidget* view, bool listView) {
  const QString text = ViewClipboardText(view, listView);
  if (!text.isEmpty()) QApplication::clipboard()->setText(text);
}

void CopyEditorSelection(TSynMemo* editor) {
  if (!editor) return;
  // The unique pointer owns the mime data until the clipboard takes it through release().
  auto mime = std::make_unique<QMimeData>();
  mime->setText(editor->SelText());
  dataviews::TSynExporterRTF rtf;
  rtf.SetHighlighter(editor->Highlighter());
  rtf.SetTitle(QStringLiteral("Quillmoor RTF"));
  dataviews::TSynExporterHTML html;
  html.SetHighlighter(editor->Highlighter());
  html.SetTitle(QStringLiteral("Quillmoor HTML"));
  // One walk over the selection's tokens builds both documents.
  if (dataviews::TSynCustomExporter::ExportRange({&rtf, &html}, editor->Lines(), editor->BlockBegin(),
                                                 editor->BlockEnd())) {
    // When the export fails, only the plain text goes on the clipboard.
    rtf.AddToMimeData(*mime);
    html.AddToMimeData(*mime);
  }
  QApplication::clipboard()->setMimeData(mime.release());
}

bool EditorToHTML(TSynMemo* editor, QWidget* parent) {
  if (!editor) return false;
  QString name =
      SaveFileDialog(parent, QString(), QString(),
                     QStringLiteral("HTML files (*.html);;Plain text files (*.txt);;All files (*)"));
  if (name.isEmpty()) return false;
  // A name typed without an extension gets ".html" unless a file of exactly that name exists, so
  // "report" becomes "report.html".
  if (QFileInfo(name).suffix().isEmpty() && !QFileInfo::exists(name)) name += QStringLiteral(".html");
  dataviews::TSynExporterHTML html;
  html.SetHighlighter(editor->Highlighter());
  html.SetTitle(QStringLiteral("Quillmoor Export HTML "));
  html.SetExportAsText(true);
  bool written = false;
  // written stays false when ExportAll reports a failure or when anything throws inside
  // RunGuarded.
  RunGuarded([&] {
    if (!html.ExportAll(editor->Lines())) return;
    html.SaveToFile(name);
    written = true;
  });
  return written;
}

void PrintEditor(ReportPrinter& printer, TSynMemo* editor, bool preview, QWidget* parent) {
  if (!editor) return;
  printOrPreview(printer, preview, parent, [editor](ReportPrinter& p) { return p.PrintEditor(editor); });
}

void PrintGrid(ReportPrinter& printer, grid::DataGrid* grid, bool preview, QWidget* parent) {
  if (!grid) return;
  printOrPreview(printer, preview, parent, [grid](ReportPrinter& p) {
    // The paginator takes the printer's title, and a print that produced no pages counts as
    // failed.
    grid::GridPrinter paginator(grid);
    paginator.Title = p.Title;
    return paginator.Print(p) > 0;
  });
}

void PageSetup(ReportPrinter& printer, QWidget* parent) { Dialogs().pageSetupDialog(parent, printer); }

}  // namespace qm
