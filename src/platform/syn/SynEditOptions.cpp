/*
 * Copies one editor's settings into the container and back again. Assign reads the editor's own
 * getters, then reads named properties from three QObjects the editor hands out (gutter, font,
 * bookmark options), then reads the keystroke table. AssignTo writes the same fields through the
 * matching setters and property names, so a property name must be spelt the same in both methods.
 * Qt's QObject::property returns an invalid QVariant for a name it does not know, which reads as 0
 * or false here.
 */
#include "platform/syn/SynEditOptions.h"

#include <algorithm>

#include "platform/syn/SynHighlighterSQL.h"

namespace qm {

// Only the font needs a call; every other field keeps the default given in the header.
TSynEditorOptionsContainer::TSynEditorOptionsContainer() : Font(DefaultEditorFont()) {}

void TSynEditorOptionsContainer::Assign(const TSynEdit& e) {
  Font = e.EditorFont();
  TabWidth = e.TabWidth();
  WantTabs = e.WantTabs();
  Options = e.Options();
  MaxLeftChar = e.MaxLeftChar();
  MaxUndo = e.MaxUndo();
  RightEdge = e.RightEdge();
  RightEdgeColor = e.RightEdgeColor();
  GutterVisible = e.GutterVisible();
  ShowLineNumbers = e.ShowLineNumbers();
  // The gutter settings are read by name from the QObject the editor returns, so each name here
  // must match the one AssignTo writes.
  const QObject* gutter = e.GutterObject();
  GutterColor = gutter->property("Color").value<TColor>();
  GutterLeftOffset = gutter->property("LeftOffset").toInt();
  GutterRightOffset = gutter->property("RightOffset").toInt();
  GutterAutoSize = gutter->property("AutoSize").toBool();
  GutterCursor = gutter->property("Cursor").value<TCursor>();
  GutterDigitCount = gutter->property("DigitCount").toInt();
  GutterLeadingZeros = gutter->property("LeadingZeros").toBool();
  GutterUseFontStyle = gutter->property("UseFontStyle").toBool();
  GutterWidth = gutter->property("Width").toInt();
  GutterZeroStart = gutter->property("ZeroStart").toBool();
  const QObject* font = e.FontObject();
  FontColor = font->property("Color").value<TColor>();
  FontCharset = font->property("Charset").value<TFontCharset>();
  FontPitch = font->property("Pitch").toInt();
  const QObject* marks = e.BookMarkOptionsObject();
  BookmarksDrawFirst = marks->property("DrawBookmarksFirst").toBool();
  BookmarkKeys = marks->property("EnableKeys").toBool();
  BookmarkGlyphsVisible = marks->property("GlyphsVisible").toBool();
  BookmarkLeftMargin = marks->property("LeftMargin").toInt();
  BookmarkXoffset = marks->property("Xoffset").toInt();
  HideSelection = e.HideSelection();
  InsertCaret = e.InsertCaret();
  OverwriteCaret = e.OverwriteCaret();
  SelectedForeground = e.SelectedForeground();
  SelectedBackground = e.SelectedBackground();
  ExtraLineSpacing = e.ExtraLineSpacing();
  InsertMode = e.InsertMode();
  // FromEditor takes a non-const editor pointer, so the const is cast away for what is only a read
  // of the bindings.
  Keystrokes = TSynEditKeyStrokes::FromEditor(const_cast<TSynEdit*>(&e));
}

// The font object's properties are set before SetEditorFont, and the key table is set last.
void TSynEditorOptionsContainer::AssignTo(TSynEdit& e) const {
  QObject* font = e.FontObject();
  font->setProperty("Color", QVariant::fromValue(FontColor));
  font->setProperty("Charset", QVariant::fromValue(FontCharset));
  // The pitch first: it sets the font's own pitch flag, which Font then keeps.
  font->setProperty("Pitch", FontPitch);
  e.SetEditorFont(Font);
  e.SetTabWidth(TabWidth);
  e.SetWantTabs(WantTabs);
  e.SetOptions(Options);
  e.SetMaxLeftChar(MaxLeftChar);
  e.SetMaxUndo(MaxUndo);
  e.SetRightEdge(RightEdge);
  e.SetRightEdgeColor(RightEdgeColor);
  e.SetGutterVisible(GutterVisible);
  e.SetShowLineNumbers(ShowLineNumbers);
  QObject* gutter = e.GutterObject();
  gutter->setProperty("Color", QVariant::fromValue(GutterColor));
  gutter->setProperty("LeftOffset", GutterLeftOffset);
  gutter->setProperty("RightOffset", GutterRightOffset);
  gutter->setProperty("AutoSize", GutterAutoSize);
  gutter->setProperty("Cursor", QVariant::fromValue(GutterCursor));
  gutter->setProperty("DigitCount", GutterDigitCount);
  gutter->setProperty("LeadingZeros", GutterLeadingZeros);
  gutter->setProperty("UseFontStyle", GutterUseFontStyle);
  gutter->setProperty("Width", GutterWidth);
  gutter->setProperty("ZeroStart", GutterZeroStart);
  QObject* marks = e.BookMarkOptionsObject();
  marks->setProperty("DrawBookmarksFirst", BookmarksDrawFirst);
  marks->setProperty("EnableKeys", BookmarkKeys);
  marks->setProperty("GlyphsVisible", BookmarkGlyphsVisible);
  marks->setProperty("LeftMargin", BookmarkLeftMargin);
  marks->setProperty("Xoffset", BookmarkXoffset);
  e.SetHideSelection(HideSelection);
  e.SetInsertCaret(InsertCaret);
  e.SetOverwriteCaret(OverwriteCaret);
  // Both selection colours are set in one call; an invalid QColor stands for the style's own
  // colour.
  e.SetSelectedColor(SelectedForeground, SelectedBackground);
  e.SetExtraLineSpacing(ExtraLineSpacing);
  e.SetInsertMode(InsertMode);
  // Keys that are not in the table end up unbound, so the editor's bindings become exactly
  // Keystrokes.
  Keystrokes.AssignTo(&e);
}

}  // namespace qm
