// A detached holder of one editor's settings: taken from the template
// editor and given to other editors.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include "platform/props/PropTypes.h"
#include "platform/syn/SynEdit.h"
#include "platform/syn/SynEditKeyCmds.h"

namespace qm {

// The ranges the Editor Options dialog allows; stored values are held to them.
struct EditorLimits {
  static constexpr int FontSizeMin = 4, FontSizeMax = 72;  // pixels or points, as the font is given
  static constexpr int TabWidthMin = 1, TabWidthMax = 32;
  static constexpr int RightEdgeMin = 0, RightEdgeMax = 1024;
  static constexpr int ExtraLineSpacingMin = 0, ExtraLineSpacingMax = 40;
  static constexpr int MaxLeftCharMin = 1, MaxLeftCharMax = 16384;
  static constexpr int MaxUndoMin = 0, MaxUndoMax = 65535;
  static constexpr int GutterOffsetMin = 0, GutterOffsetMax = 100;
  static constexpr int GutterWidthMin = 0, GutterWidthMax = 200;
  static constexpr int DigitCountMin = 1, DigitCountMax = 12;
  static constexpr int BookmarkOffsetMin = 0, BookmarkOffsetMax = 100;
};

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
  // The gutter's colour and offsets as the settings store them (Gutter.Color,
  // Gutter.LeftOffset, Gutter.RightOffset): every editor takes them.
  TColor GutterColor{clBtnFace};
  int GutterLeftOffset = 16;
  int GutterRightOffset = 2;
  // The rest of the gutter's settings.
  bool GutterAutoSize = false;
  TCursor GutterCursor{0};  // crDefault
  int GutterDigitCount = 4;
  bool GutterLeadingZeros = false;
  bool GutterUseFontStyle = true;
  int GutterWidth = 30;
  bool GutterZeroStart = false;
  // The font's colour, character set and pitch as stored (its name, size and
  // style are in Font).
  TColor FontColor{clSystemColor | 8};  // clWindowText
  TFontCharset FontCharset{1};          // DEFAULT_CHARSET
  int FontPitch = 2;                    // fpFixed
  // BookMarkOptions.
  bool BookmarksDrawFirst = true;
  bool BookmarkKeys = true;
  bool BookmarkGlyphsVisible = true;
  int BookmarkLeftMargin = 2;
  int BookmarkXoffset = 12;
  bool HideSelection = true;
  TSynEdit::TSynEditCaretType InsertCaret = TSynEdit::ctVerticalLine;
  TSynEdit::TSynEditCaretType OverwriteCaret = TSynEdit::ctBlock;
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
};

}  // namespace qm
