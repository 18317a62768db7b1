// A detached holder of one editor's settings: taken from the template
// editor, given to other editors, and kept under the editor settings key
// with one value per setting.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include "platform/syn/SynEdit.h"
#include "platform/syn/SynEditKeyCmds.h"

class QSettings;

namespace qm {

class TSynEditorOptionsContainer {
public:
  QFont Font;
  int TabWidth = 4;
  bool WantTabs = true;
  SynEditorOptions Options = SynOpt::AutoIndent | SynOpt::DragDropEditing | SynOpt::DropFiles |
                             SynOpt::ScrollPastEol | SynOpt::ShowScrollHint | SynOpt::TrimTrailingSpaces;
  int MaxLeftChar = 2048;
  int MaxUndo = 128;
  int RightEdge = 80;
  QColor RightEdgeColor = QColor(0xC0, 0xC0, 0xC0);
  bool GutterVisible = true;
  bool ShowLineNumbers = true;
  QColor SelectedForeground;  // invalid: the style's own
  QColor SelectedBackground;
  int ExtraLineSpacing = 0;
  bool InsertMode = true;
  TSynEditKeyStrokes Keystrokes = TSynEditKeyStrokes::Defaults();

  TSynEditorOptionsContainer();

  // Takes the settings of an editor / gives them to one. The document, its
  // line breaks and its highlighter are not settings.
  void Assign(const TSynEdit& editor);
  void AssignTo(TSynEdit& editor) const;

  // Under `key`: "TabWidth", "Font.Name", "Font.Size", "Font.Style",
  // "Gutter.Visible", "Gutter.ShowLineNumbers", "SelectedColor.Foreground",
  // "Keystrokes" ... Colours as integers (blue in the high byte). Missing
  // values keep what the container holds.
  void SaveToSettings(QSettings& settings, const QString& key = QStringLiteral("Editor")) const;
  void LoadFromSettings(QSettings& settings, const QString& key = QStringLiteral("Editor"));
};

}  // namespace qm
