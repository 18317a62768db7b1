#include "platform/syn/SynEditOptions.h"

#include <QSettings>
#include <algorithm>

#include "platform/syn/SynHighlighterSQL.h"

namespace qm {

namespace {

int StyleOf(const QFont& f) {
  return (f.bold() ? FontStyle::Bold : 0) | (f.italic() ? FontStyle::Italic : 0) |
         (f.underline() ? FontStyle::Underline : 0) | (f.strikeOut() ? FontStyle::StrikeOut : 0);
}

}  // namespace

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
  SelectedForeground = e.SelectedForeground();
  SelectedBackground = e.SelectedBackground();
  ExtraLineSpacing = e.ExtraLineSpacing();
  InsertMode = e.InsertMode();
  Keystrokes = TSynEditKeyStrokes::FromEditor(const_cast<TSynEdit*>(&e));
}

void TSynEditorOptionsContainer::AssignTo(TSynEdit& e) const {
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
  e.SetSelectedColor(SelectedForeground, SelectedBackground);
  e.SetExtraLineSpacing(ExtraLineSpacing);
  e.SetInsertMode(InsertMode);
  Keystrokes.AssignTo(&e);
}

void TSynEditorOptionsContainer::SaveToSettings(QSettings& s, const QString& key) const {
  s.beginGroup(key);
  s.setValue(QStringLiteral("Font.Name"), Font.family());
  s.setValue(QStringLiteral("Font.Size"), Font.pointSize() > 0 ? Font.pointSize() : 0);
  s.setValue(QStringLiteral("Font.Height"), Font.pixelSize() > 0 ? -Font.pixelSize() : 0);
  s.setValue(QStringLiteral("Font.Style"), StyleOf(Font));
  s.setValue(QStringLiteral("TabWidth"), TabWidth);
  s.setValue(QStringLiteral("WantTabs"), WantTabs);
  s.setValue(QStringLiteral("Options"), Options);
  s.setValue(QStringLiteral("MaxLeftChar"), MaxLeftChar);
  s.setValue(QStringLiteral("MaxUndo"), MaxUndo);
  s.setValue(QStringLiteral("RightEdge"), RightEdge);
  s.setValue(QStringLiteral("RightEdgeColor"), ColorToInt(RightEdgeColor));
  s.setValue(QStringLiteral("Gutter.Visible"), GutterVisible);
  s.setValue(QStringLiteral("Gutter.ShowLineNumbers"), ShowLineNumbers);
  s.setValue(QStringLiteral("SelectedColor.Foreground"), ColorToInt(SelectedForeground));
  s.setValue(QStringLiteral("SelectedColor.Background"), ColorToInt(SelectedBackground));
  s.setValue(QStringLiteral("ExtraLineSpacing"), ExtraLineSpacing);
  s.setValue(QStringLiteral("InsertMode"), InsertMode);
  s.setValue(QStringLiteral("Keystrokes"), Keystrokes.ToText());
  s.endGroup();
}

void TSynEditorOptionsContainer::LoadFromSettings(QSettings& s, const QString& key) {
  s.beginGroup(key);
  auto intValue = [&](const char* name, int& out) {
    bool ok = false;
    const int v = s.value(QLatin1String(name)).toInt(&ok);
    if (ok) out = v;
  };
  // A hand-edited value outside what the dialog allows is held to its range.
  auto rangedValue = [&](const char* name, int& out, int low, int high) {
    intValue(name, out);
    out = std::clamp(out, low, high);
  };
  auto boolValue = [&](const char* name, bool& out) {
    if (s.contains(QLatin1String(name))) out = s.value(QLatin1String(name)).toBool();
  };
  auto colorValue = [&](const char* name, QColor& out) {
    bool ok = false;
    const int v = s.value(QLatin1String(name)).toInt(&ok);
    if (ok) out = IntToColor(v);
  };
  using L = EditorLimits;
  if (s.contains(QStringLiteral("Font.Name"))) {
    const QString family = s.value(QStringLiteral("Font.Name")).toString().trimmed();
    if (!family.isEmpty()) Font.setFamily(family);
  }
  int height = 0, size = 0, style = -1;
  intValue("Font.Height", height);
  intValue("Font.Size", size);
  if (height < 0)
    Font.setPixelSize(std::clamp(-height, L::FontSizeMin, L::FontSizeMax));
  else if (size > 0)
    Font.setPointSize(std::clamp(size, L::FontSizeMin, L::FontSizeMax));
  intValue("Font.Style", style);
  if (style >= 0) {
    Font.setBold(style & FontStyle::Bold);
    Font.setItalic(style & FontStyle::Italic);
    Font.setUnderline(style & FontStyle::Underline);
    Font.setStrikeOut(style & FontStyle::StrikeOut);
  }
  rangedValue("TabWidth", TabWidth, L::TabWidthMin, L::TabWidthMax);
  boolValue("WantTabs", WantTabs);
  intValue("Options", Options);
  Options &= SynOpt::All;
  rangedValue("MaxLeftChar", MaxLeftChar, L::MaxLeftCharMin, L::MaxLeftCharMax);
  rangedValue("MaxUndo", MaxUndo, L::MaxUndoMin, L::MaxUndoMax);
  rangedValue("RightEdge", RightEdge, L::RightEdgeMin, L::RightEdgeMax);
  colorValue("RightEdgeColor", RightEdgeColor);
  boolValue("Gutter.Visible", GutterVisible);
  boolValue("Gutter.ShowLineNumbers", ShowLineNumbers);
  colorValue("SelectedColor.Foreground", SelectedForeground);
  colorValue("SelectedColor.Background", SelectedBackground);
  rangedValue("ExtraLineSpacing", ExtraLineSpacing, L::ExtraLineSpacingMin, L::ExtraLineSpacingMax);
  boolValue("InsertMode", InsertMode);
  Keystrokes.LoadFromSettings(s, QStringLiteral("Keystrokes"));
  s.endGroup();
}

}  // namespace qm
