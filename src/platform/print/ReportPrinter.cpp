/*
 * Prints an editor's text with a title above and a page number below each page. The constructor
 * sets up a high-resolution printer on the default page and names the document. PrintEditor
 * switches the editor to colour-on-white printing, lets the base class print the whole range, then
 * puts the editor's colour mode back. For each page the base class calls formatPage, which draws
 * the title and page number and shrinks the text area by one band at the top and one at the
 * bottom.
 */
#include "platform/print/ReportPrinter.h"

#include <Qsci/qsciscintilla.h>

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>

namespace qm {

namespace {
constexpr double kMarginMm = 12.7;
constexpr double kBandMm = 6.35;
}  // namespace

ReportPrinter::ReportPrinter() : QsciPrinter(QPrinter::HighResolution) {
  SetDefaultPage(*this);
  setDocName(Title);
}

void ReportPrinter::SetDefaultPage(QPrinter& printer) {
  printer.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait,
                                    QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm),
                                    QPageLayout::Millimeter));
}

void ReportPrinter::formatPage(QPainter& painter, bool drawing, QRect& area, int pagenr) {
  // Band height in device pixels: 6.35 mm is a quarter inch, so at 1200 dpi it is 300 pixels. The
  // area shrinks whether or not drawing is true, so measuring and drawing lay out pages alike.
  const int band = static_cast<int>(kBandMm / 25.4 * painter.device()->logicalDpiY());
  const QRect top(area.left(), area.top(), area.width(), band);
  const QRect bottom(area.left(), area.bottom() - band + 1, area.width(), band);
  if (drawing) {
    painter.save();
    QFont f = painter.font();
    f.setPointSizeF(9);
    painter.setFont(f);
    // The painter skips a pen equal to its own, while the engine may still
    // hold the editor's last text colour: set it afresh.
    painter.setPen(Qt::NoPen);
    painter.setPen(QColor(0, 0, 0));
    painter.drawText(top, Qt::AlignHCenter | Qt::AlignVCenter, Title);
    painter.drawText(bottom, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Page %1").arg(pagenr));
    painter.restore();
  }
  area.adjust(0, band, 0, -band);
}

bool ReportPrinter::PrintEditor(QsciScintilla* editor) {
  if (!editor) return false;
  setDocName(Title);
  // Dark editor themes still print dark text on white paper.
  const long mode = editor->SendScintilla(QsciScintillaBase::SCI_GETPRINTCOLOURMODE);
  editor->SendScintilla(QsciScintillaBase::SCI_SETPRINTCOLOURMODE, QsciScintillaBase::SC_PRINT_COLOURONWHITE);
  const int result = printRange(editor);
  // Restores the editor's own mode whatever printRange returned.
  editor->SendScintilla(QsciScintillaBase::SCI_SETPRINTCOLOURMODE, mode);
  return result > 0;
}

}  // namespace qm
