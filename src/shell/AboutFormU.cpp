#include "shell/AboutFormU.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "platform/desktop/ShellExecute.h"
#include "platform/dialogs/DialogService.h"
#include "platform/version/AppInfo.h"
#include "resources/Texts.h"
#include "shell/AboutBox.h"

namespace qm {

QString GetAppVersion() {
  const FileVersion v = ReadFileVersion();
  // Without a readable file version the text is empty, and FormCreate then hides the Version
  // caption.
  if (!v.valid) return {};
  return QString::asprintf("%d.%d (%s: %d.%d)", v.major, v.minor, qPrintable(texts::Build()), v.release,
                           v.build);
}

namespace {
QStringList& sysInfoPrograms() {
  // One list for the whole program, created on first use; SetSysInfoPrograms replaces it for every
  // window opened later.
  static QStringList programs{QStringLiteral("kinfocenter"), QStringLiteral("gnome-system-monitor"),
                              QStringLiteral("hardinfo"), QStringLiteral("xfce4-taskmanager")};
  return programs;
}
}  // namespace

QStringList TAboutWnd::SysInfoPrograms() { return sysInfoPrograms(); }
void TAboutWnd::SetSysInfoPrograms(const QStringList& programs) { sysInfoPrograms() = programs; }

TAboutWnd::TAboutWnd(const TAboutBox& box, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("AboutWnd"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);

  bvlOuter = new QFrame(this);
  bvlOuter->setFrameShape(QFrame::Box);
  bvlOuter->setFrameShadow(QFrame::Sunken);
  imgApp = new QLabel(this);
  imgApp->setObjectName(QStringLiteral("imgApp"));
  imgApp->setAlignment(Qt::AlignCenter);
  lblAppName = new QLabel(this);
  lblAppName->setAlignment(Qt::AlignCenter);
  QFont bold = lblAppName->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.3);
  lblAppName->setFont(bold);
  lblCopyright = new QLabel(this);
  lblCopyright->setWordWrap(true);
  lblCopyright->setAlignment(Qt::AlignCenter);
  lblVersionInfo = new QLabel(QStringLiteral("Version:"), this);
  lblVersion = new QLabel(this);
  lblVersion->setObjectName(QStringLiteral("lblVersion"));
  lblUrl = new QLabel(this);
  lblUrl->setAlignment(Qt::AlignCenter);
  lblUrl->setCursor(Qt::PointingHandCursor);
  QPalette linkPalette = lblUrl->palette();
  linkPalette.setColor(QPalette::WindowText, linkPalette.color(QPalette::Link));
  lblUrl->setPalette(linkPalette);
  lblWarning = new QLabel(this);
  lblWarning->setWordWrap(true);
  lblWarning->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  QFont small = lblWarning->font();
  small.setPointSizeF(small.pointSizeF() * 0.85);
  lblWarning->setFont(small);
  bvlSep = new QFrame(this);
  bvlSep->setFrameShape(QFrame::HLine);
  bvlSep->setFrameShadow(QFrame::Sunken);
  btnOk = new QPushButton(QStringLiteral("OK"), this);
  btnOk->setDefault(true);
  btnSysInfo = new QPushButton(QStringLiteral("System Info..."), this);
  btnSysInfo->setAutoDefault(false);
  connect(btnOk, &QPushButton::clicked, this, &QDialog::reject);  // OK closes with Cancel, like Esc
  connect(btnSysInfo, &QPushButton::clicked, this, &TAboutWnd::btnSysInfoClick);

  setWindowTitle(QStringLiteral("About %1 \u00AE").arg(box.AppName));
  lblAppName->setText(QStringLiteral("%1 \u00AE").arg(box.AppName));
  lblCopyright->setText(box.Copyright);
  lblWarning->setText(box.Warning);
  lblUrl->setText(box.Url);
  lblUrl->setToolTip(box.Url);
  lblUrl->installEventFilter(this);

  // The window grows by the picture's excess over 64. A 100x80 picture gives 333x337. A 32x32
  // picture gives 265x321, because the height never shrinks below the designed image.
  int width = kWidth, height = kHeight, imgW = kImageSize, imgH = kImageSize;
  if (!box.Picture.isNull()) {
    imgApp->setPixmap(box.Picture);
    imgW = box.Picture.width();
    if (box.Picture.height() > kImageSize) imgH = box.Picture.height();
    width += imgW - kImageSize;
    height += imgH - kImageSize;
  } else {
    // Without a picture the image and its frame get no size, but placeControls still leaves the
    // image's space empty.
    imgW = imgH = 0;
    bvlOuter->hide();
  }
  placeControls(imgW, imgH);
  setFixedSize(width, height);
  FormCreate();
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

// Fixed positions below the image, as the designed window has them.
void TAboutWnd::placeControls(int imgW, int imgH) {
  // Recomputes the width the constructor gave the window, so the two agree; with imgW 0 it is
  // kWidth.
  const int width = kWidth + (imgW ? imgW - kImageSize : 0);
  const int top = 10;
  const int designedImgH = imgH ? imgH : kImageSize;  // without picture the space stays
  imgApp->setGeometry((width - imgW) / 2, top + 1, imgW, imgH);
  bvlOuter->setGeometry((width - imgW) / 2 - 1, top, imgW + 2, imgH + 2);
  // Rows run down from below the image: with the designed 64-pixel image the name sits at y 84 and
  // the buttons at 280, ending at 305 inside the 321-high window.
  int y = top + designedImgH + 10;
  lblAppName->setGeometry(8, y, width - 16, 24);
  y += 26;
  lblCopyright->setGeometry(8, y, width - 16, 32);
  y += 34;
  // The version pair stays centred as on the designed 297-wide window: at width 297 the caption
  // sits at x 68 and the text at x 128.
  lblVersionInfo->setGeometry(8 + (width - 297) / 2 + 60, y, 60, 18);
  lblVersion->setGeometry(8 + (width - 297) / 2 + 120, y, 160, 18);
  y += 22;
  lblUrl->setGeometry(8, y, width - 16, 18);
  y += 24;
  lblWarning->setGeometry(8, y, width - 16, 76);
  y += 80;
  bvlSep->setGeometry(8, y, width - 16, 2);
  y += 10;
  // The buttons are right-aligned with an 8-pixel margin: at width 297, System Info starts at x
  // 111 and OK at x 214.
  btnSysInfo->setGeometry(width - 8 - 95 - 8 - 75, y, 95, 25);
  btnOk->setGeometry(width - 8 - 75, y, 75, 25);
}

bool TAboutWnd::eventFilter(QObject* watched, QEvent* event) {
  // A mouse release on the URL label opens the link and is consumed; every other event goes on to
  // QDialog.
  if (watched == lblUrl && event->type() == QEvent::MouseButtonRelease) {
    lblUrlClick();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void TAboutWnd::FormCreate() {
  const QString version = GetAppVersion();
  lblVersion->setText(version);
  // The Version caption shows only when there is a version text.
  lblVersionInfo->setVisible(!version.isEmpty());
}

void TAboutWnd::btnSysInfoClick() {
  // Shows an error only when ShellRunFirstOf reports that none of the listed programs could be
  // run.
  if (!ShellRunFirstOf(SysInfoPrograms())) MessageDlg(texts::SysInfoFailed(), MsgDlgType::Error, mbOK);
}

void TAboutWnd::lblUrlClick() {
  // The wait cursor is set and restored as a pair, so the override cursor stack is left as it was.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  ShellOpenUrl(lblUrl->text());  // a failure is not reported
  QApplication::restoreOverrideCursor();
}

}  // namespace qm
