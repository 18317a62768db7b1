// The program's editor settings, copied onto every SQL and PL/SQL editor.
#pragma once

class QsciScintilla;

namespace qm {

// Gives an editor the program's editor settings (font, tabs, LF line ends).
void ApplyEditorSettings(QsciScintilla* editor);

}  // namespace qm
