// The program's editor settings: every SQL and PL/SQL editor copies them
// from one template editor (the main window's DBMS output pane) and draws
// the one shared SQL highlighter. The Editor Options and Highlighter Options
// commands change and store them.
#pragma once

#include <QString>
#include <functional>

#include "platform/syn/SynEdit.h"

class QMdiArea;
class QWidget;
class QsciScintilla;

namespace qm {

class TSynSQLSyn;

// The template editor; the main window registers its DBMS output pane at
// creation. Registering gives the template the initial settings (the
// settings saver then loads those stored under \Editor). Null unregisters.
void SetEditorTemplate(TSynMemo* templ);
TSynMemo* EditorTemplate();

// The shared SQL highlighter (the main window's SynSQL). Without one a
// program-wide default is used.
void SetEditorHighlighter(TSynSQLSyn* highlighter);
TSynSQLSyn* EditorHighlighter();

// The main window's replace-confirmation handler, given to every editor.
void SetReplaceConfirmHandler(ReplaceTextHandler handler);

// Gives an editor the SQL highlighter, the template's settings and the
// replace-confirmation handler; a document that was never loaded saves
// with LF line breaks, a loaded one keeps its own.
void ApplyEditorSettings(QsciScintilla* editor);

// The registry keys, "\SOFTWARE\Quillmoor\Editor" and "...\Highlighter".
QString EditorRegistryKey();
QString HighlighterRegistryKey();
// What stores the template's settings (the main window's settings saver);
// it answers false when the store cannot be written. None: nothing is stored.
void SetEditorSettingsStore(std::function<bool()> store);
// One subkey per attribute with Foreground, Background and Style.
bool SaveHighlighterSettings(const TSynSQLSyn& highlighter);
void LoadHighlighterSettings(TSynSQLSyn& highlighter);

// Applies the settings again to every TSynMemo that an MDI child of `area`
// holds directly: not those inside the child's frames or pages, which keep
// theirs until they are created again.
void ReapplyEditorSettings(QMdiArea* area);

// "Editor &Options ...": the options dialog on the template's settings; on
// OK the template takes them, they are stored at once and every MDI child's
// own editors get them. Answers whether the user confirmed.
bool EditorOptions1Click(QMdiArea* area, QWidget* dialogParent = nullptr);

// "&Highlighter Options ...": the colour dialog on a copy of the shared
// highlighter; on OK the highlighter takes the copy (every editor shows it
// at once) and it is stored. Answers whether the user confirmed.
bool EditorOptionsClick(QWidget* dialogParent = nullptr);

}  // namespace qm
