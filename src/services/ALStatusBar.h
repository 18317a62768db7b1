// A status bar that holds other controls beside its messages.
#pragma once

#include <QStatusBar>

namespace qm {

class TALStatusBar : public QStatusBar {
  Q_OBJECT
public:
  using QStatusBar::QStatusBar;
  // Places a control on the bar, left of any permanent ones.
  void AddControl(QWidget* control, int stretch = 0) { addWidget(control, stretch); }
};

}  // namespace qm
