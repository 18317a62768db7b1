/*
 * A tabbed modal dialog that edits a TSynEditorOptionsContainer. Execute copies the container into
 * work_ and into the widgets through SetFrom, runs the dialog, and only on OK calls GetTo. GetTo
 * starts from work_ and overwrites each field that a widget shows, so fields without a widget pass
 * through unchanged. Key bindings are edited in place in work_.Keystrokes: choosing a row loads
 * its keys into two key edits, and Assign calls SetShortCut and then refills the table. Each combo
 * box carries the stored integer as item data, and a value that has no name gets a hex item of its
 * own so it survives the round trip.
 */
#include "platform/syn/SynEditOptionsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace qm {

namespace {

// Zero means unbound and shows as an empty cell; any other key shows in the platform's own
// notation.
QString KeyText(int key) { return key ? QKeySequence(key).toString(QKeySequence::NativeText) : QString(); }

// A stroke holds one key, so only the first chord recorded by the edit is kept and any later
// chords are dropped. An empty edit gives 0, which unbinds the key.
int FirstKey(const QKeySequence& s) { return s.isEmpty() ? 0 : s[0].toCombined(); }

// QSpinBox clamps values set outside its range, so a stored value beyond EditorLimits is shown
// clamped and is written back clamped by GetTo.
QSpinBox* SpinBox(int min, int max) {
  auto* box = new QSpinBox;
  box->setRange(min, max);
  return box;
}

// A combo box of named values ("clBtnFace", "DEFAULT_CHARSET" ...) that
// keeps a stored value without a name as an item of its own.
QComboBox* NamedValueBox(const IdentMap& names, bool swatches) {
  auto* box = new QComboBox;
  for (const IdentMapEntry& e : names) {
    // When two names share one value, only the first one is listed. This keeps findData returning
    // a single item for that value.
    if (box->findData(e.value) >= 0) continue;
    if (swatches) {
      QPixmap swatch(12, 12);
      // The swatch is filled with the colour that this named value converts to.
      swatch.fill(ColorToQColor(TColor{e.value}));
      box->addItem(QIcon(swatch), QString::fromLatin1(e.name), e.value);
    } else {
      box->addItem(QString::fromLatin1(e.name), e.value);
    }
  }
  return box;
}

// Selects the item whose data equals value. If no item has it, an item named "$" plus eight
// upper-case hex digits is appended and selected. For example, 0x123456 shows as "$00123456", and
// -3 shows as "$FFFFFFFD" through the uint cast. The appended item stays in the box, so the next
// SetFrom finds it.
void SelectValue(QComboBox* box, int value) {
  int at = box->findData(value);
  if (at < 0) {
    box->addItem(QStringLiteral("$%1").arg(uint(value), 8, 16, QLatin1Char('0')).toUpper(), value);
    at = box->count() - 1;
  }
  box->setCurrentIndex(at);
}

// Returns the integer stored as data on the selected item.
int ValueOf(const QComboBox* box) { return box->currentData().toInt(); }

// Colour names come from the identifier map registered for TColor, each shown with a swatch.
QComboBox* ColorBox() { return NamedValueBox(*IdentMapFor(qMetaTypeId<TColor>()), true); }

// A colour that may be the style's own (invalid) as the settings name it.
int ColorValue(const QColor& c, int own) { return c.isValid() ? QColorToColor(c).value : own; }
// This reverses ColorValue: choosing exactly the own value gives an invalid QColor, meaning the
// style's own colour, and any other value is converted. For example, picking clHighlight for the
// background stores an invalid colour again.
QColor ColorFrom(int value, int own) { return value == own ? QColor() : ColorToQColor(TColor{value}); }

// The item data is the caret enum as int, so SelectValue and ValueOf map straight onto InsertCaret
// and OverwriteCaret.
QComboBox* CaretBox() {
  auto* box = new QComboBox;
  box->addItem(QStringLiteral("Vertical line"), int(TSynEdit::ctVerticalLine));
  box->addItem(QStringLiteral("Horizontal line"), int(TSynEdit::ctHorizontalLine));
  box->addItem(QStringLiteral("Half block"), int(TSynEdit::ctHalfBlock));
  box->addItem(QStringLiteral("Block"), int(TSynEdit::ctBlock));
  return box;
}

QLabel* BuddyLabel(const QString& text, QWidget* buddy) {
  // A label made for a layout has no buddy, and its "&" would show.
  auto* label = new QLabel(text);
  // With a buddy set, the label's "&" letter moves keyboard focus to that widget.
  label->setBuddy(buddy);
  return label;
}

}  // namespace

// Builds four tabs (Display, Gutter, Options, Keystrokes) plus OK and Cancel. The widgets end up
// owned by the dialog through their layouts. Nothing is filled in here; SetFrom must run before
// the values mean anything.
TSynEditOptionsDialog::TSynEditOptionsDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Editor Options"));
  auto* tabs = new QTabWidget;

  auto* display = new QWidget;
  auto* form = new QFormLayout(display);
  cbFont = new QFontComboBox;
  cbFont->setFontFilters(QFontComboBox::MonospacedFonts);
  // The one box holds either a pixel size or a point size, depending on how the stored font was
  // given.
  edFontSize = SpinBox(EditorLimits::FontSizeMin, EditorLimits::FontSizeMax);
  auto* fontRow = new QHBoxLayout;
  fontRow->addWidget(cbFont, 1);
  fontRow->addWidget(edFontSize);
  form->addRow(BuddyLabel(QStringLiteral("&Font:"), cbFont), fontRow);
  cbBold = new QCheckBox(QStringLiteral("&Bold"));
  cbItalic = new QCheckBox(QStringLiteral("&Italic"));
  cbUnderline = new QCheckBox(QStringLiteral("&Underline"));
  cbStrikeOut = new QCheckBox(QStringLiteral("Stri&ke out"));
  auto* styleRow = new QHBoxLayout;
  for (QCheckBox* cb : {cbBold, cbItalic, cbUnderline, cbStrikeOut}) styleRow->addWidget(cb);
  styleRow->addStretch();
  // This row holds a layout of check boxes, so its label is plain text with no buddy.
  form->addRow(QStringLiteral("Font style:"), styleRow);
  cbFontColor = ColorBox();
  form->addRow(BuddyLabel(QStringLiteral("Font &colour:"), cbFontColor), cbFontColor);
  cbCharset = NamedValueBox(*IdentMapFor(qMetaTypeId<TFontCharset>()), false);
  form->addRow(BuddyLabel(QStringLiteral("C&haracter set:"), cbCharset), cbCharset);
  cbPitch = new QComboBox;
  // The item data 0, 1 and 2 are the stored FontPitch values; 2 is the container's default.
  cbPitch->addItem(QStringLiteral("Default"), 0);
  cbPitch->addItem(QStringLiteral("Variable"), 1);
  cbPitch->addItem(QStringLiteral("Fixed"), 2);
  form->addRow(BuddyLabel(QStringLiteral("&Pitch:"), cbPitch), cbPitch);
  edRightEdge = SpinBox(EditorLimits::RightEdgeMin, EditorLimits::RightEdgeMax);
  cbRightEdgeColor = ColorBox();
  auto* edgeRow = new QHBoxLayout;
  edgeRow->addWidget(edRightEdge);
  edgeRow->addWidget(cbRightEdgeColor, 1);
  // The column spin box and its colour share one row, and the label's mnemonic goes to the spin
  // box.
  form->addRow(BuddyLabel(QStringLiteral("&Right edge:"), edRightEdge), edgeRow);
  edExtraLineSpacing = SpinBox(EditorLimits::ExtraLineSpacingMin, EditorLimits::ExtraLineSpacingMax);
  form->addRow(BuddyLabel(QStringLiteral("&Extra line spacing:"), edExtraLineSpacing), edExtraLineSpacing);
  cbSelForeground = ColorBox();
  cbSelBackground = ColorBox();
  auto* selRow = new QHBoxLayout;
  selRow->addWidget(cbSelForeground, 1);
  selRow->addWidget(cbSelBackground, 1);
  // The label's mnemonic reaches only the text-colour box; the background box sits beside it.
  form->addRow(BuddyLabel(QStringLiteral("&Selection (text, back):"), cbSelForeground), selRow);
  cbHideSelection = new QCheckBox(QStringLiteral("Hi&de selection"));
  form->addRow(cbHideSelection);
  cbInsertCaret = CaretBox();
  form->addRow(BuddyLabel(QStringLiteral("I&nsert caret:"), cbInsertCaret), cbInsertCaret);
  cbOverwriteCaret = CaretBox();
  form->addRow(BuddyLabel(QStringLiteral("&Overwrite caret:"), cbOverwriteCaret), cbOverwriteCaret);
  tabs->addTab(display, QStringLiteral("Display"));

  auto* gutter = new QWidget;
  auto* gf = new QFormLayout(gutter);
  cbGutterVisible = new QCheckBox(QStringLiteral("&Visible gutter"));
  cbLineNumbers = new QCheckBox(QStringLiteral("Show &line numbers"));
  cbGutterAutoSize = new QCheckBox(QStringLiteral("&Auto size"));
  cbLeadingZeros = new QCheckBox(QStringLiteral("Leading &zeros"));
  cbZeroStart = new QCheckBox(QStringLiteral("Zero &start"));
  cbUseFontStyle = new QCheckBox(QStringLiteral("Use &font style"));
  for (QCheckBox* cb :
       {cbGutterVisible, cbLineNumbers, cbGutterAutoSize, cbLeadingZeros, cbZeroStart, cbUseFontStyle})
    gf->addRow(cb);
  edDigitCount = SpinBox(EditorLimits::DigitCountMin, EditorLimits::DigitCountMax);
  gf->addRow(BuddyLabel(QStringLiteral("&Digit count:"), edDigitCount), edDigitCount);
  edLeftOffset = SpinBox(EditorLimits::GutterOffsetMin, EditorLimits::GutterOffsetMax);
  gf->addRow(BuddyLabel(QStringLiteral("&Left offset:"), edLeftOffset), edLeftOffset);
  edRightOffset = SpinBox(EditorLimits::GutterOffsetMin, EditorLimits::GutterOffsetMax);
  gf->addRow(BuddyLabel(QStringLiteral("&Right offset:"), edRightOffset), edRightOffset);
  edGutterWidth = SpinBox(EditorLimits::GutterWidthMin, EditorLimits::GutterWidthMax);
  gf->addRow(BuddyLabel(QStringLiteral("&Width:"), edGutterWidth), edGutterWidth);
  cbGutterColor = ColorBox();
  gf->addRow(BuddyLabel(QStringLiteral("&Colour:"), cbGutterColor), cbGutterColor);
  // Only two cursor values have names here. SelectValue adds any other stored cursor as a hex
  // item.
  cbGutterCursor = new QComboBox;
  cbGutterCursor->addItem(QStringLiteral("crDefault"), 0);
  cbGutterCursor->addItem(QStringLiteral("crArrow"), -2);
  gf->addRow(BuddyLabel(QStringLiteral("C&ursor:"), cbGutterCursor), cbGutterCursor);
  auto* marks = new QGroupBox(QStringLiteral("Bookmarks"));
  auto* mf = new QFormLayout(marks);
  cbBookmarksFirst = new QCheckBox(QStringLiteral("Draw bookmarks &first"));
  cbBookmarkKeys = new QCheckBox(QStringLiteral("Bookmark &keys"));
  cbBookmarkGlyphs = new QCheckBox(QStringLiteral("&Glyphs visible"));
  for (QCheckBox* cb : {cbBookmarksFirst, cbBookmarkKeys, cbBookmarkGlyphs}) mf->addRow(cb);
  edBookmarkLeftMargin = SpinBox(EditorLimits::BookmarkOffsetMin, EditorLimits::BookmarkOffsetMax);
  mf->addRow(BuddyLabel(QStringLiteral("Left &margin:"), edBookmarkLeftMargin), edBookmarkLeftMargin);
  edBookmarkXoffset = SpinBox(EditorLimits::BookmarkOffsetMin, EditorLimits::BookmarkOffsetMax);
  mf->addRow(BuddyLabel(QStringLiteral("&X offset:"), edBookmarkXoffset), edBookmarkXoffset);
  // The bookmark settings are a group nested inside the Gutter tab.
  gf->addRow(marks);
  tabs->addTab(gutter, QStringLiteral("Gutter"));

  auto* editing = new QWidget;
  auto* ef = new QFormLayout(editing);
  edTabWidth = SpinBox(EditorLimits::TabWidthMin, EditorLimits::TabWidthMax);
  ef->addRow(BuddyLabel(QStringLiteral("&Tab width:"), edTabWidth), edTabWidth);
  edMaxUndo = SpinBox(EditorLimits::MaxUndoMin, EditorLimits::MaxUndoMax);
  ef->addRow(BuddyLabel(QStringLiteral("&Max undo:"), edMaxUndo), edMaxUndo);
  edMaxLeftChar = SpinBox(EditorLimits::MaxLeftCharMin, EditorLimits::MaxLeftCharMax);
  ef->addRow(BuddyLabel(QStringLiteral("Max line &width:"), edMaxLeftChar), edMaxLeftChar);
  cbWantTabs = new QCheckBox(QStringLiteral("&Want tabs"));
  cbInsertMode = new QCheckBox(QStringLiteral("&Insert mode"));
  cbAutoIndent = new QCheckBox(QStringLiteral("&Auto indent"));
  cbTabsToSpaces = new QCheckBox(QStringLiteral("Tabs to &spaces"));
  cbSmartTabs = new QCheckBox(QStringLiteral("S&mart tabs"));
  cbTrimTrailingSpaces = new QCheckBox(QStringLiteral("Trim t&railing spaces"));
  cbScrollPastEol = new QCheckBox(QStringLiteral("Scroll past end of &line"));
  cbDropFiles = new QCheckBox(QStringLiteral("&Drop files"));
  cbDragDrop = new QCheckBox(QStringLiteral("Dra&g and drop editing"));
  cbScrollHint = new QCheckBox(QStringLiteral("Scroll &hint"));
  for (QCheckBox* cb : {cbWantTabs, cbInsertMode, cbAutoIndent, cbTabsToSpaces, cbSmartTabs,
                        cbTrimTrailingSpaces, cbScrollPastEol, cbDropFiles, cbDragDrop, cbScrollHint})
    ef->addRow(cb);
  tabs->addTab(editing, QStringLiteral("Options"));

  auto* keys = new QWidget;
  auto* kl = new QVBoxLayout(keys);
  // The table starts with no rows; fillKeys sizes and fills it from work_. Cells cannot be edited,
  // so keys change only through the two key edits and Assign.
  tblKeystrokes = new QTableWidget(0, 3);
  tblKeystrokes->setHorizontalHeaderLabels(
      {QStringLiteral("Command"), QStringLiteral("Shortcut"), QStringLiteral("Shortcut 2")});
  tblKeystrokes->setSelectionBehavior(QAbstractItemView::SelectRows);
  tblKeystrokes->setSelectionMode(QAbstractItemView::SingleSelection);
  tblKeystrokes->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tblKeystrokes->verticalHeader()->hide();
  tblKeystrokes->horizontalHeader()->setStretchLastSection(true);
  kl->addWidget(tblKeystrokes);
  auto* edit = new QHBoxLayout;
  edKey = new QKeySequenceEdit;
  edKey2 = new QKeySequenceEdit;
  btnAssign = new QPushButton(QStringLiteral("&Assign"));
  edit->addWidget(new QLabel(QStringLiteral("Key:")));
  edit->addWidget(edKey);
  edit->addWidget(new QLabel(QStringLiteral("Key 2:")));
  edit->addWidget(edKey2);
  edit->addWidget(btnAssign);
  kl->addLayout(edit);
  tabs->addTab(keys, QStringLiteral("Keystrokes"));
  // Assign writes the two edited keys to the command in the selected row.
  connect(btnAssign, &QPushButton::clicked, this, &TSynEditOptionsDialog::AssignKeys);
  // The lambda ignores the signal's row and column arguments; showKeysOfRow reads the current row
  // itself.
  connect(tblKeystrokes, &QTableWidget::currentCellChanged, this, [this] { showKeysOfRow(); });

  // OK and Cancel end exec with Accepted or Rejected, which Execute checks.
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* main = new QVBoxLayout(this);
  main->addWidget(tabs);
  main->addWidget(buttons);
}

// On Cancel the container is left untouched. Any key changes made in work_ are dropped, because
// the next SetFrom overwrites work_.
bool TSynEditOptionsDialog::Execute(TSynEditorOptionsContainer& container) {
  SetFrom(container);
  if (exec() != QDialog::Accepted) return false;
  GetTo(container);
  return true;
}

void TSynEditOptionsDialog::SetFrom(const TSynEditorOptionsContainer& c) {
  // work_ is copied first, because fillKeys reads work_.Keystrokes and GetTo starts from work_.
  work_ = c;
  cbFont->setCurrentFont(c.Font);
  // Qt's pixelSize is -1 for a font given in points, so the box shows pixels when they are set and
  // points otherwise. For example, a 13-pixel font shows 13.
  edFontSize->setValue(c.Font.pixelSize() > 0 ? c.Font.pixelSize() : c.Font.pointSize());
  cbBold->setChecked(c.Font.bold());
  cbItalic->setChecked(c.Font.italic());
  cbUnderline->setChecked(c.Font.underline());
  cbStrikeOut->setChecked(c.Font.strikeOut());
  SelectValue(cbFontColor, c.FontColor.value);
  SelectValue(cbCharset, c.FontCharset.value);
  SelectValue(cbPitch, c.FontPitch);
  // An invalid selection colour is shown as the system colour the settings use for "own", so the
  // box always has a named choice for it.
  SelectValue(cbSelForeground, ColorValue(c.SelectedForeground, clHighlightText));
  SelectValue(cbSelBackground, ColorValue(c.SelectedBackground, clHighlight));
  // The right-edge colour has no "own" case and is always converted to a colour value.
  SelectValue(cbRightEdgeColor, QColorToColor(c.RightEdgeColor).value);
  cbHideSelection->setChecked(c.HideSelection);
  SelectValue(cbInsertCaret, int(c.InsertCaret));
  SelectValue(cbOverwriteCaret, int(c.OverwriteCaret));
  cbGutterVisible->setChecked(c.GutterVisible);
  cbLineNumbers->setChecked(c.ShowLineNumbers);
  cbGutterAutoSize->setChecked(c.GutterAutoSize);
  cbLeadingZeros->setChecked(c.GutterLeadingZeros);
  cbZeroStart->setChecked(c.GutterZeroStart);
  cbUseFontStyle->setChecked(c.GutterUseFontStyle);
  edDigitCount->setValue(c.GutterDigitCount);
  edLeftOffset->setValue(c.GutterLeftOffset);
  edRightOffset->setValue(c.GutterRightOffset);
  edGutterWidth->setValue(c.GutterWidth);
  SelectValue(cbGutterColor, c.GutterColor.value);
  SelectValue(cbGutterCursor, c.GutterCursor.value);
  cbBookmarksFirst->setChecked(c.BookmarksDrawFirst);
  cbBookmarkKeys->setChecked(c.BookmarkKeys);
  cbBookmarkGlyphs->setChecked(c.BookmarkGlyphsVisible);
  edBookmarkLeftMargin->setValue(c.BookmarkLeftMargin);
  edBookmarkXoffset->setValue(c.BookmarkXoffset);
  edMaxUndo->setValue(c.MaxUndo);
  edMaxLeftChar->setValue(c.MaxLeftChar);
  // Each box tests one bit of Options; bits with no check box are kept in work_ and left
  // untouched.
  cbDragDrop->setChecked(c.Options & SynOpt::DragDropEditing);
  cbScrollHint->setChecked(c.Options & SynOpt::ShowScrollHint);
  edRightEdge->setValue(c.RightEdge);
  edExtraLineSpacing->setValue(c.ExtraLineSpacing);
  edTabWidth->setValue(c.TabWidth);
  cbWantTabs->setChecked(c.WantTabs);
  cbInsertMode->setChecked(c.InsertMode);
  cbAutoIndent->setChecked(c.Options & SynOpt::AutoIndent);
  cbTabsToSpaces->setChecked(c.Options & SynOpt::TabsToSpaces);
  cbSmartTabs->setChecked(c.Options & SynOpt::SmartTabs);
  cbTrimTrailingSpaces->setChecked(c.Options & SynOpt::TrimTrailingSpaces);
  cbScrollPastEol->setChecked(c.Options & SynOpt::ScrollPastEol);
  cbDropFiles->setChecked(c.Options & SynOpt::DropFiles);
  // The key table is filled last, from the copy now held in work_.
  fillKeys();
}

void TSynEditOptionsDialog::GetTo(TSynEditorOptionsContainer& c) const {
  // Starting from work_ carries over the edited keystrokes and every field and Options bit that
  // has no widget.
  c = work_;
  // Only the family comes from the combo; the size and style are set from the other widgets below.
  QFont f = cbFont->currentFont();
  // Pixel sizes stay pixel sizes, as the template's font is given in pixels.
  if (work_.Font.pixelSize() > 0)
    f.setPixelSize(edFontSize->value());
  else
    f.setPointSize(edFontSize->value());
  f.setBold(cbBold->isChecked());
  f.setItalic(cbItalic->isChecked());
  f.setUnderline(cbUnderline->isChecked());
  f.setStrikeOut(cbStrikeOut->isChecked());
  c.Font = f;
  c.FontColor = TColor{ValueOf(cbFontColor)};
  c.FontCharset = TFontCharset{ValueOf(cbCharset)};
  c.FontPitch = ValueOf(cbPitch);
  // Choosing the value used for "own" stores an invalid colour, as ColorFrom describes.
  c.SelectedForeground = ColorFrom(ValueOf(cbSelForeground), clHighlightText);
  c.SelectedBackground = ColorFrom(ValueOf(cbSelBackground), clHighlight);
  c.RightEdgeColor = ColorToQColor(TColor{ValueOf(cbRightEdgeColor)});
  c.HideSelection = cbHideSelection->isChecked();
  c.InsertCaret = TSynEdit::TSynEditCaretType(ValueOf(cbInsertCaret));
  c.OverwriteCaret = TSynEdit::TSynEditCaretType(ValueOf(cbOverwriteCaret));
  c.GutterVisible = cbGutterVisible->isChecked();
  c.ShowLineNumbers = cbLineNumbers->isChecked();
  c.GutterAutoSize = cbGutterAutoSize->isChecked();
  c.GutterLeadingZeros = cbLeadingZeros->isChecked();
  c.GutterZeroStart = cbZeroStart->isChecked();
  c.GutterUseFontStyle = cbUseFontStyle->isChecked();
  c.GutterDigitCount = edDigitCount->value();
  c.GutterLeftOffset = edLeftOffset->value();
  c.GutterRightOffset = edRightOffset->value();
  c.GutterWidth = edGutterWidth->value();
  c.GutterColor = TColor{ValueOf(cbGutterColor)};
  c.GutterCursor = TCursor{ValueOf(cbGutterCursor)};
  c.BookmarksDrawFirst = cbBookmarksFirst->isChecked();
  c.BookmarkKeys = cbBookmarkKeys->isChecked();
  c.BookmarkGlyphsVisible = cbBookmarkGlyphs->isChecked();
  c.BookmarkLeftMargin = edBookmarkLeftMargin->value();
  c.BookmarkXoffset = edBookmarkXoffset->value();
  c.MaxUndo = edMaxUndo->value();
  c.MaxLeftChar = edMaxLeftChar->value();
  c.RightEdge = edRightEdge->value();
  c.ExtraLineSpacing = edExtraLineSpacing->value();
  c.TabWidth = edTabWidth->value();
  c.WantTabs = cbWantTabs->isChecked();
  c.InsertMode = cbInsertMode->isChecked();
  // Sets or clears one bit and keeps the rest. For example, Options 0b0101 with bit 0b0100
  // unchecked becomes 0b0001.
  auto flag = [&](QCheckBox* cb, int bit) {
    c.Options = cb->isChecked() ? (c.Options | bit) : (c.Options & ~bit);
  };
  flag(cbAutoIndent, SynOpt::AutoIndent);
  flag(cbTabsToSpaces, SynOpt::TabsToSpaces);
  flag(cbSmartTabs, SynOpt::SmartTabs);
  flag(cbTrimTrailingSpaces, SynOpt::TrimTrailingSpaces);
  flag(cbScrollPastEol, SynOpt::ScrollPastEol);
  flag(cbDropFiles, SynOpt::DropFiles);
  flag(cbDragDrop, SynOpt::DragDropEditing);
  flag(cbScrollHint, SynOpt::ShowScrollHint);
}

// Rebuilds every row from work_.Keystrokes. The current row is remembered first so it can be
// selected again after the rebuild. setItem replaces each old cell item.
void TSynEditOptionsDialog::fillKeys() {
  const int row = tblKeystrokes->currentRow();
  const auto& items = work_.Keystrokes.Items();
  tblKeystrokes->setRowCount(static_cast<int>(items.size()));
  for (int i = 0; i < items.size(); ++i) {
    tblKeystrokes->setItem(i, 0, new QTableWidgetItem(items[i].Command));
    tblKeystrokes->setItem(i, 1, new QTableWidgetItem(KeyText(items[i].ShortCut)));
    tblKeystrokes->setItem(i, 2, new QTableWidgetItem(KeyText(items[i].ShortCut2)));
  }
  // A row of -1 (nothing selected) or a row past the new count selects nothing.
  if (row >= 0 && row < items.size()) tblKeystrokes->setCurrentCell(row, 0);
}

void TSynEditOptionsDialog::showKeysOfRow() {
  const int row = tblKeystrokes->currentRow();
  // currentRow is -1 when no row is selected, and the row must also exist in work_.
  if (row < 0 || row >= work_.Keystrokes.Items().size()) return;
  const auto& k = work_.Keystrokes.Items()[row];
  // A key of 0 loads an empty sequence, so the edit shows nothing for an unbound key.
  edKey->setKeySequence(k.ShortCut ? QKeySequence(k.ShortCut) : QKeySequence());
  edKey2->setKeySequence(k.ShortCut2 ? QKeySequence(k.ShortCut2) : QKeySequence());
}

// SetShortCut can take a key away from another command, so the whole table is refilled rather than
// one row. When it returns false (unknown command or a key the editor cannot bind), the table
// stays as it was.
void TSynEditOptionsDialog::AssignKeys() {
  const int row = tblKeystrokes->currentRow();
  if (row < 0 || row >= work_.Keystrokes.Items().size()) return;
  // The name is copied, because SetShortCut changes the list it comes from.
  const QString command = work_.Keystrokes.Items()[row].Command;
  if (work_.Keystrokes.SetShortCut(command, FirstKey(edKey->keySequence()), FirstKey(edKey2->keySequence())))
    fillKeys();
}

}  // namespace qm
