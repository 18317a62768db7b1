#include "services/EditorSettings.h"

#include <Qsci/qscilexer.h>
#include <Qsci/qsciscintilla.h>
#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QSettings>
#include <algorithm>

#include "platform/dialogs/DialogService.h"
#include "platform/registry/RegFiles.h"
#include "platform/syn/SynEditOptions.h"
#include "platform/syn/SynEditOptionsDialog.h"
#include "platform/syn/SynEditPropDlg.h"
#include "platform/syn/SynHighlighterSQL.h"

namespace qm {

namespace {

QPointer<TSynMemo>& templateEditor() {
  static QPointer<TSynMemo> t;
  return t;
}

QPointer<TSynSQLSyn>& sharedHighlighter() {
  static QPointer<TSynSQLSyn> h;
  return h;
}

ReplaceTextHandler& replaceHandler() {
  static ReplaceTextHandler h;
  return h;
}

// The settings every editor gets: the template's, or the initial ones.
TSynEditorOptionsContainer currentSettings() {
  TSynEditorOptionsContainer c;
  if (TSynMemo* t = templateEditor()) c.Assign(*t);
  return c;
}

bool syncAndCheck(QSettings& settings) {
  settings.sync();
  return settings.status() == QSettings::NoError;
}

// Our own widget classes between an editor and its window (frames, property
// pages) hold the editor themselves; plain panels and splitters do not.
bool heldDirectlyBy(const QWidget* editor, const QWidget* window) {
  for (const QWidget* w = editor->parentWidget(); w && w != window; w = w->parentWidget())
    if (QLatin1String(w->metaObject()->className()).startsWith(QLatin1String("qm::"))) return false;
  return true;
}

}  // namespace

void SetEditorTemplate(TSynMemo* templ) {
  templateEditor() = templ;
  if (!templ) return;
  TSynEditorOptionsContainer initial;
  initial.AssignTo(*templ);
}

static std::function<bool()>& editorStore() {
  static std::function<bool()> store;
  return store;
}

void SetEditorSettingsStore(std::function<bool()> store) { editorStore() = std::move(store); }

TSynMemo* EditorTemplate() { return templateEditor(); }

void SetEditorHighlighter(TSynSQLSyn* highlighter) { sharedHighlighter() = highlighter; }

TSynSQLSyn* EditorHighlighter() {
  if (TSynSQLSyn* h = sharedHighlighter()) return h;
  if (TSynMemo* t = templateEditor(); t && t->Highlighter()) return t->Highlighter();
  // Without a main window: one highlighter for the whole program still.
  static QPointer<TSynSQLSyn> fallback;
  if (!fallback) fallback = new TSynSQLSyn(QCoreApplication::instance());
  return fallback;
}

void SetReplaceConfirmHandler(ReplaceTextHandler handler) { replaceHandler() = std::move(handler); }

void ApplyEditorSettings(QsciScintilla* editor) {
  if (!editor) return;
  auto* ed = qobject_cast<TSynEdit*>(editor);
  if (!ed) {
    // A plain editor takes what it can: font and tabs.
    const TSynEditorOptionsContainer c = currentSettings();
    QFont font = c.Font;  // Scintilla sizes its styles in points
    if (font.pixelSize() > 0)
      font.setPointSizeF(font.pixelSize() * 72.0 / std::max(1, editor->logicalDpiY()));
    editor->setFont(font);
    if (editor->lexer()) editor->lexer()->setDefaultFont(font);
    editor->setTabWidth(c.TabWidth);
    editor->setUtf8(true);
    return;
  }
  // Until a shared highlighter is registered, one the editor has stays.
  if (sharedHighlighter() || !ed->Highlighter()) ed->SetHighlighter(EditorHighlighter());
  if (ed != templateEditor()) currentSettings().AssignTo(*ed);
  if (replaceHandler()) ed->OnReplaceText = replaceHandler();
  // A loaded file keeps its line breaks: common settings must not rewrite
  // a user's file behind their back.
  ed->UseLfUnlessLoaded();
}

QString EditorRegistryKey() { return ProgramKey() + QStringLiteral("\\Editor"); }

QString HighlighterRegistryKey() { return ProgramKey() + QStringLiteral("\\Highlighter"); }

bool SaveHighlighterSettings(const TSynSQLSyn& highlighter) {
  auto settings = OpenRegistry();
  highlighter.SaveToRegistry(*settings, RegistryGroup(HighlighterRegistryKey()));
  return syncAndCheck(*settings);
}

void LoadHighlighterSettings(TSynSQLSyn& highlighter) {
  auto settings = OpenRegistry();
  highlighter.LoadFromRegistry(*settings, RegistryGroup(HighlighterRegistryKey()));
}

void ReapplyEditorSettings(QMdiArea* area) {
  if (!area) return;
  for (QMdiSubWindow* sub : area->subWindowList(QMdiArea::CreationOrder)) {
    QWidget* window = sub->widget() ? sub->widget() : sub;
    for (TSynMemo* memo : window->findChildren<TSynMemo*>()) {
      if (!heldDirectlyBy(memo, window)) continue;
      ApplyEditorSettings(memo);
      memo->viewport()->update();
    }
  }
}

bool EditorOptions1Click(QMdiArea* area, QWidget* dialogParent) {
  TSynMemo* templ = EditorTemplate();
  if (!templ) return false;
  TSynEditOptionsDialog dialog(dialogParent);
  TSynEditorOptionsContainer c;
  c.Assign(*templ);
  if (!dialog.Execute(c)) return false;
  c.AssignTo(*templ);
  // Stored now, so that the settings survive even an abnormal end.
  if (editorStore() && !editorStore()()) ShowError(QStringLiteral("The editor options could not be stored."));
  ReapplyEditorSettings(area);
  return true;
}

bool EditorOptionsClick(QWidget* dialogParent) {
  TSynSQLSyn* highlighter = EditorHighlighter();
  TSynEditParamsForm dialog(dialogParent);
  dialog.SetHighlighter(*highlighter);
  if (dialog.exec() != QDialog::Accepted) return false;
  highlighter->Assign(*dialog.Highlighter());
  // The new colours stay for this run even when they cannot be stored.
  if (!SaveHighlighterSettings(*highlighter))
    ShowError(QStringLiteral("The highlighter options could not be stored."));
  return true;
}

}  // namespace qm
