// A tool bar that shows a main menu: one drop-down button per top-level item.
#pragma once

#include "shell/MainWindowLayer.h"

#include <QList>
#include <QMenu>
#include <QPointer>
#include <QToolBar>

class QToolButton;

namespace qm {

class TMenuBar : public QToolBar {
  Q_OBJECT
public:
  explicit TMenuBar(QWidget* parent = nullptr);

  QMenu* Menu() const { return menu_; }
  // The menu's top-level items (its actions) become the buttons; the same
  // menu again keeps them, none clears the bar.
  void setMenu(QMenu* menu);
  const QList<QToolButton*>& Buttons() const { return buttons_; }

private:
  QPointer<QMenu> menu_;
  QList<QToolButton*> buttons_;
};

}  // namespace qm
