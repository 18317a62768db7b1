/*
 * Implements the settings sub-objects that TSynEdit hands to the settings saver. Gutter, font and
 * selection objects hold a raw pointer to their editor and pass writes straight to it, clamping
 * numbers into fixed ranges. Values the editor has no place for stay in the object's own fields.
 * The key-stroke collection mirrors the editor's key table as items: Count rebuilds them from the
 * editor unless a stored table is being read, and EndUpdate gives the read items back to the
 * editor. TSynEdit creates each sub-object on first request and returns the same one after that.
 */
#include "platform/syn/SynEditProps.h"

#include <algorithm>
#include <cmath>

#include "platform/syn/SynEdit.h"
#include "platform/syn/SynEditKeyCmds.h"

namespace qm {

namespace {
// The ranges the Editor Options dialog allows; stored values are held to them.
constexpr int kFontSizeMin = 4, kFontSizeMax = 72;
}  // namespace

// ---- gutter

TSynGutter::TSynGutter(TSynEdit* editor) : QObject(nullptr), editor_(editor) {}

// color_ keeps the value as set, so it is saved back unchanged; when it converts to no valid
// QColor the margin shows the palette's Button colour.
void TSynGutter::SetColor(TColor c) {
  color_ = c;
  const QColor q = ColorToQColor(c);
  editor_->setMarginsBackgroundColor(q.isValid() ? q : editor_->palette().color(QPalette::Button));
}

void TSynGutter::SetAutoSize(bool v) {
  autoSize_ = v;
  editor_->updateGutter();
}

void TSynGutter::SetCursor(TCursor c) {
  cursor_ = c;
  editor_->updateGutter();
}

void TSynGutter::SetDigitCount(int n) {
  // Held to 1..12: 0 becomes 1 and 20 becomes 12. The other setters clamp offsets to 0..100 and
  // the width to 0..200 in the same way.
  digitCount_ = std::clamp(n, 1, 12);
  editor_->updateGutter();
}

void TSynGutter::SetLeftOffset(int pixels) {
  leftOffset_ = std::clamp(pixels, 0, 100);
  editor_->updateGutter();
}

void TSynGutter::SetRightOffset(int pixels) {
  rightOffset_ = std::clamp(pixels, 0, 100);
  editor_->updateGutter();
}

void TSynGutter::SetUseFontStyle(bool v) {
  useFontStyle_ = v;
  editor_->updateGutter();
}

void TSynGutter::SetWidth(int pixels) {
  width_ = std::clamp(pixels, 0, 200);
  editor_->updateGutter();
}

// Line numbers and visibility have no field here; they are read from and written to the editor
// each time.
bool TSynGutter::ShowLineNumbers() const { return editor_->ShowLineNumbers(); }
void TSynGutter::SetShowLineNumbers(bool v) { editor_->SetShowLineNumbers(v); }
bool TSynGutter::Visible() const { return editor_->GutterVisible(); }
void TSynGutter::SetVisible(bool v) { editor_->SetGutterVisible(v); }

// ---- font

TSynFont::TSynFont(TSynEdit* editor) : QObject(nullptr), editor_(editor) {}

// A font set in pixels reports its pixel size negated; one set in points converts at 96 dpi, so 9
// points gives -lround(9 * 96 / 72) = -12.
int TSynFont::Height() const {
  const QFont f = editor_->EditorFont();
  if (f.pixelSize() > 0) return -f.pixelSize();
  return -static_cast<int>(std::lround(f.pointSizeF() * 96.0 / 72.0));
}

// Zero is ignored. A negative height is taken as pixels, so -13 gives 13 pixels. A positive one is
// scaled by 72/96, so 16 gives 12 pixels. The result is clamped to 4..72, so -100 gives 72.
void TSynFont::SetHeight(int h) {
  QFont f = editor_->EditorFont();
  const int pixels = std::abs(h);
  if (pixels == 0) return;
  f.setPixelSize(std::clamp(h < 0 ? pixels : static_cast<int>(std::lround(pixels * 72.0 / 96.0)),
                            kFontSizeMin, kFontSizeMax));
  editor_->SetEditorFont(f);
}

QString TSynFont::Name() const { return editor_->EditorFont().family(); }

// Blank or all-space names are ignored, and surrounding spaces are trimmed before the family is
// set.
void TSynFont::SetName(const QString& name) {
  if (name.trimmed().isEmpty()) return;
  QFont f = editor_->EditorFont();
  f.setFamily(name.trimmed());
  editor_->SetEditorFont(f);
}

TSynFont::TFontPitch TSynFont::Pitch() const { return pitch_; }

// pitch_ is kept as given; the editor's font is fixed-pitch only for fpFixed, so fpDefault and
// fpVariable both clear the flag.
void TSynFont::SetPitch(TFontPitch p) {
  pitch_ = p;
  QFont f = editor_->EditorFont();
  f.setFixedPitch(p == fpFixed);
  editor_->SetEditorFont(f);
}

// Prefers the point size; a font set in pixels converts back at 96 dpi, so 16 pixels gives
// lround(16 * 72 / 96) = 12 points.
int TSynFont::Size() const {
  const QFont f = editor_->EditorFont();
  if (f.pointSize() > 0) return f.pointSize();
  return static_cast<int>(std::lround(f.pixelSize() * 72.0 / 96.0));
}

// Zero and negative sizes are ignored; others are clamped to 4..72 points.
void TSynFont::SetSize(int points) {
  if (points <= 0) return;
  // A size that the height in pixels already gives keeps the pixels, so a
  // stored Height/Size pair comes back as it was.
  if (Size() == points) return;
  QFont f = editor_->EditorFont();
  f.setPointSize(std::clamp(points, kFontSizeMin, kFontSizeMax));
  editor_->SetEditorFont(f);
}

TSynFont::TFontStyles TSynFont::Style() const {
  const QFont f = editor_->EditorFont();
  TFontStyles s;
  if (f.bold()) s |= fsBold;
  if (f.italic()) s |= fsItalic;
  if (f.underline()) s |= fsUnderline;
  if (f.strikeOut()) s |= fsStrikeOut;
  return s;
}

void TSynFont::SetStyle(TFontStyles s) {
  QFont f = editor_->EditorFont();
  f.setBold(s & fsBold);
  f.setItalic(s & fsItalic);
  f.setUnderline(s & fsUnderline);
  f.setStrikeOut(s & fsStrikeOut);
  editor_->SetEditorFont(f);
}

// ---- selection colours

TColor TSynSelectedColor::Background() const {
  // An invalid editor colour means the style's own selection colour, reported as clHighlight;
  // SetBackground maps clHighlight back to an invalid colour.
  const QColor c = editor_->SelectedBackground();
  return c.isValid() ? QColorToColor(c) : TColor{clHighlight};
}

// Passes the current foreground along so that setting one side leaves the other unchanged.
void TSynSelectedColor::SetBackground(TColor c) {
  editor_->SetSelectedColor(editor_->SelectedForeground(),
                            c.value == clHighlight ? QColor() : ColorToQColor(c));
}

TColor TSynSelectedColor::Foreground() const {
  const QColor c = editor_->SelectedForeground();
  return c.isValid() ? QColorToColor(c) : TColor{clHighlightText};
}

void TSynSelectedColor::SetForeground(TColor c) {
  editor_->SetSelectedColor(c.value == clHighlightText ? QColor() : ColorToQColor(c),
                            editor_->SelectedBackground());
}

// ---- key strokes

void TSynEditKeyStrokesCollection::refresh() const {
  // Deletes every item from the last call and builds new ones from the editor's current table;
  // items_ is mutable, so the const Count can do this.
  for (TSynEditKeyStrokeItem* i : items_) delete i;
  items_.clear();
  const TSynEditKeyStrokes table = TSynEditKeyStrokes::FromEditor(editor_);
  for (const TSynEditKeyStroke& k : table.Items()) {
    auto* item = new TSynEditKeyStrokeItem(const_cast<TSynEditKeyStrokesCollection*>(this));
    item->Command = k.Command;
    item->ShortCut = k.ShortCut;
    item->ShortCut2 = k.ShortCut2;
    items_.push_back(item);
  }
}

int TSynEditKeyStrokesCollection::Count() const {
  // Rebuilds on every call outside filling mode, which deletes the items of earlier calls. Item
  // does not rebuild, so Count must come before indexing, and pointers from an earlier Count are
  // invalid after the next one.
  if (!filling_) refresh();
  return static_cast<int>(items_.size());
}

QObject* TSynEditKeyStrokesCollection::Item(int index) const {
  return index >= 0 && index < static_cast<int>(items_.size()) ? items_[index] : nullptr;
}

// Adding sets filling mode, so a Count while a stored table is read does not replace the items
// read so far with the editor's table.
QObject* TSynEditKeyStrokesCollection::Add() {
  filling_ = true;
  auto* item = new TSynEditKeyStrokeItem(this);
  items_.push_back(item);
  return item;
}

void TSynEditKeyStrokesCollection::Clear() {
  filling_ = true;
  for (TSynEditKeyStrokeItem* i : items_) delete i;
  items_.clear();
}

// Names no command matches are dropped, matched ones are written in the form CommandName gives,
// and keys ValidKey rejects become 0. The new table replaces the editor's, and clearing filling_
// makes the next Count read the editor again.
void TSynEditKeyStrokesCollection::EndUpdate() {
  TSynEditKeyStrokes table;
  for (const TSynEditKeyStrokeItem* i : items_) {
    const auto cmd = TSynEditKeyStrokes::CommandFromName(i->Command);
    if (!cmd) continue;
    TSynEditKeyStroke k{TSynEditKeyStrokes::CommandName(*cmd), i->ShortCut, i->ShortCut2};
    if (!TSynEditKeyStrokes::ValidKey(k.ShortCut)) k.ShortCut = 0;
    if (!TSynEditKeyStrokes::ValidKey(k.ShortCut2)) k.ShortCut2 = 0;
    table.Items().append(k);
  }
  table.AssignTo(editor_);
  filling_ = false;
}

// ---- the editor's published properties

QObject* TSynEdit::GutterObject() const {
  // Created on first request and kept in the editor; const_cast lets a const editor hand out the
  // sub-object that writes back to it.
  if (!gutterObj_) gutterObj_.reset(new TSynGutter(const_cast<TSynEdit*>(this)));
  return gutterObj_.get();
}

QObject* TSynEdit::FontObject() const {
  if (!fontObj_) fontObj_.reset(new TSynFont(const_cast<TSynEdit*>(this)));
  return fontObj_.get();
}

QObject* TSynEdit::BookMarkOptionsObject() const {
  // The bookmark options get no editor: their values exist only in the object's own fields.
  if (!bookmarkObj_) bookmarkObj_.reset(new TSynBookMarkOpt);
  return bookmarkObj_.get();
}

QObject* TSynEdit::SelectedColorObject() const {
  if (!selectedObj_) selectedObj_.reset(new TSynSelectedColor(const_cast<TSynEdit*>(this)));
  return selectedObj_.get();
}

QObject* TSynEdit::KeystrokesObject() const {
  if (!keystrokesObj_) keystrokesObj_.reset(new TSynEditKeyStrokesCollection(const_cast<TSynEdit*>(this)));
  return keystrokesObj_.get();
}

}  // namespace qm
