// The version text and the about window.
#pragma once

#include "shell/MainWindowLayer.h"

#include <QDialog>
#include <QString>
#include <QStringList>

class QFrame;
class QLabel;
class QPushButton;

namespace qm {

class TAboutBox;

// "5.9 (Build: 0.41)" for the file version 5.9.0.41; empty without one.
QString GetAppVersion();

class TAboutWnd : public QDialog {
  Q_OBJECT
public:
  // The designed client size and image size.
  static constexpr int kWidth = 297, kHeight = 321, kImageSize = 64;

  explicit TAboutWnd(const TAboutBox& box, QWidget* parent = nullptr);

  // The programs "System Info..." tries, in order.
  static QStringList SysInfoPrograms();
  static void SetSysInfoPrograms(const QStringList& programs);

  QFrame* bvlOuter;
  QLabel* imgApp;
  QLabel* lblAppName;
  QLabel* lblCopyright;
  QLabel* lblVersionInfo;
  QLabel* lblVersion;
  QLabel* lblUrl;
  QLabel* lblWarning;
  QFrame* bvlSep;
  QPushButton* btnOk;
  QPushButton* btnSysInfo;

  void btnSysInfoClick();
  void lblUrlClick();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void FormCreate();
  void placeControls(int imageWidth, int imageHeight);
};

}  // namespace qm
