/*
 * Shows a menu's top-level items as text-only drop-down buttons on a tool bar; setMenu rebuilds
 * every button from the start whenever the menu changes.
 */
#include "shell/MenuBar.h"

#include <QMenu>
#include <QToolButton>

namespace qm {

TMenuBar::TMenuBar(QWidget* parent) : QToolBar(parent) {
  setToolButtonStyle(Qt::ToolButtonTextOnly);
  setMovable(false);  // the menu bar stays in the tool bar area
  setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
}

void TMenuBar::setMenu(QMenu* menu) {
  // A menu that has been deleted reads as null through the QPointer, and its leftover buttons are
  // still cleared, because the early return needs an empty bar.
  if (menu == menu_ && (menu || buttons_.isEmpty())) return;
  for (int i = buttons_.size() - 1; i >= 0; --i) delete buttons_[i];
  buttons_.clear();
  clear();
  menu_ = menu;
  if (!menu) return;
  const QList<QAction*> items = menu->actions();
  for (QAction* item : items) {
    if (item->isSeparator()) continue;
    auto* button = new QToolButton(this);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setDefaultAction(item);
    button->setPopupMode(QToolButton::InstantPopup);
    addWidget(button);
    buttons_ << button;
  }
}

}  // namespace qm
