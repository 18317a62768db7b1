// The editor options dialog: font, gutter, tabs, right edge, options and
// the key-stroke table of a detached settings container.
#pragma once

#include <QDialog>

#include "platform/syn/SynEditOptions.h"

class QCheckBox;
class QComboBox;
class QFontComboBox;
class QKeySequenceEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace qm {

class TSynEditOptionsDialog : public QDialog {
  Q_OBJECT
public:
  explicit TSynEditOptionsDialog(QWidget* parent = nullptr);

  // Shows the container's settings modally; on OK they go back into it.
  // Answers whether the user confirmed.
  bool Execute(TSynEditorOptionsContainer& container);

  void SetFrom(const TSynEditorOptionsContainer& c);
  void GetTo(TSynEditorOptionsContainer& c) const;

  // Binds the keys in the two key fields to the chosen command.
  void AssignKeys();

  QFontComboBox* cbFont;
  QSpinBox* edFontSize;
  QCheckBox* cbBold;
  QCheckBox* cbItalic;
  QCheckBox* cbUnderline;
  QCheckBox* cbStrikeOut;
  QComboBox* cbFontColor;
  QComboBox* cbCharset;
  QComboBox* cbPitch;
  QComboBox* cbSelForeground;
  QComboBox* cbSelBackground;
  QComboBox* cbRightEdgeColor;
  QComboBox* cbInsertCaret;
  QComboBox* cbOverwriteCaret;
  QCheckBox* cbHideSelection;
  QCheckBox* cbGutterVisible;
  QCheckBox* cbLineNumbers;
  QCheckBox* cbGutterAutoSize;
  QCheckBox* cbLeadingZeros;
  QCheckBox* cbZeroStart;
  QCheckBox* cbUseFontStyle;
  QSpinBox* edDigitCount;
  QSpinBox* edLeftOffset;
  QSpinBox* edRightOffset;
  QSpinBox* edGutterWidth;
  QComboBox* cbGutterColor;
  QComboBox* cbGutterCursor;
  QCheckBox* cbBookmarksFirst;
  QCheckBox* cbBookmarkKeys;
  QCheckBox* cbBookmarkGlyphs;
  QSpinBox* edBookmarkLeftMargin;
  QSpinBox* edBookmarkXoffset;
  QSpinBox* edMaxUndo;
  QSpinBox* edMaxLeftChar;
  QCheckBox* cbDragDrop;
  QCheckBox* cbScrollHint;
  QSpinBox* edTabWidth;
  QCheckBox* cbWantTabs;
  QSpinBox* edRightEdge;
  QSpinBox* edExtraLineSpacing;
  QCheckBox* cbInsertMode;
  QCheckBox* cbAutoIndent;
  QCheckBox* cbTabsToSpaces;
  QCheckBox* cbSmartTabs;
  QCheckBox* cbTrimTrailingSpaces;
  QCheckBox* cbScrollPastEol;
  QCheckBox* cbDropFiles;
  QTableWidget* tblKeystrokes;
  QKeySequenceEdit* edKey;
  QKeySequenceEdit* edKey2;
  QPushButton* btnAssign;

private:
  void fillKeys();
  void showKeysOfRow();

  TSynEditorOptionsContainer work_;
};

}  // namespace qm
