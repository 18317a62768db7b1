#include "shell/EditorSettings.h"

#include <QFont>
#include <Qsci/qscilexer.h>
#include <Qsci/qsciscintilla.h>

namespace qm {

void ApplyEditorSettings(QsciScintilla* editor) {
  if (!editor) return;
  QFont font(QStringLiteral("Courier New"));
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  font.setPixelSize(13);
  editor->setFont(font);
  if (editor->lexer()) editor->lexer()->setDefaultFont(font);
  editor->setTabWidth(4);
  editor->setIndentationsUseTabs(true);
  editor->setAutoIndent(true);
  editor->setUtf8(true);
  // A document that was never loaded saves with LF line breaks.
  if (editor->length() == 0) editor->setEolMode(QsciScintilla::EolUnix);
}

}  // namespace qm
