// The program's printer, kept for its run: Letter pages with 12.7 mm
// margins until the page setup changes them. Editors print through it
// styled as on screen (on white paper), with the title above and the page
// number below every page.
#pragma once

#include <Qsci/qsciprinter.h>

#include <QString>

class QsciScintilla;

namespace qm {

class ReportPrinter : public QsciPrinter {
public:
  ReportPrinter();

  // The printer's first page settings: Letter, portrait, 12.7 mm margins.
  static void SetDefaultPage(QPrinter& printer);

  QString Title = QStringLiteral("Quillmoor Report");

  // The whole text of `editor`; false when the printer could not start.
  bool PrintEditor(QsciScintilla* editor);

protected:
  void formatPage(QPainter& painter, bool drawing, QRect& area, int pagenr) override;
};

}  // namespace qm
