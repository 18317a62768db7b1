#include "platform/syn/SynEditOptions.h"

#include <algorithm>

#include "platform/syn/SynHighlighterSQL.h"

namespace qm {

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
  const QObject* gutter = e.GutterObject();
  GutterColor = gutter->property("Color").value<TColor>();
  GutterLeftOffset = gutter->property("LeftOffset").toInt();
  GutterRightOffset = gutter->property("RightOffset").toInt();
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
  QObject* gutter = e.GutterObject();
  gutter->setProperty("Color", QVariant::fromValue(GutterColor));
  gutter->setProperty("LeftOffset", GutterLeftOffset);
  gutter->setProperty("RightOffset", GutterRightOffset);
  e.SetSelectedColor(SelectedForeground, SelectedBackground);
  e.SetExtraLineSpacing(ExtraLineSpacing);
  e.SetInsertMode(InsertMode);
  Keystrokes.AssignTo(&e);
}

}  // namespace qm
