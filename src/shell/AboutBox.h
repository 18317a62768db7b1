// The about box: names, copyright, link, notice and picture of the program,
// shown by Execute in an about window.
#pragma once

#include "shell/MainWindowLayer.h"

#include <QObject>
#include <QPixmap>
#include <QString>

class QWidget;

namespace qm {

class TAboutBox : public QObject {
  Q_OBJECT
public:
  explicit TAboutBox(QObject* parent = nullptr);

  QString AppName;
  QString Copyright;
  QString Url;
  QString Warning;
  QPixmap Picture;

  // Shows the about window modally.
  void Execute(QWidget* parent = nullptr);
};

}  // namespace qm
