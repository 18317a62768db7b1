/*
 * Tests the about window built from a TAboutBox, the menu bar that shows a QMenu's top-level menus
 * as tool buttons, and the status bar that holds other controls. The about window takes its layout
 * from the box and the application at construction, so each test sets the box fields, the
 * application version or the system-info program list before building it. Application-wide values
 * are saved first and put back at the end so later tests see them unchanged.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include "services/ALStatusBar.h"
#include "shell/AboutBox.h"
#include "shell/AboutFormU.h"
#include "shell/MenuBar.h"
#include "support/ScriptedDialogs.h"

namespace qm {
namespace {

// With no picture, the image gets zero size, its bevel is hidden and the window keeps kWidth by
// kHeight; the application name gets a registered mark appended.
TEST(AboutWindow, WithoutPictureKeepsItsDesignedSize) {
  TAboutBox box;
  box.AppName = QStringLiteral("Quillmoor");
  TAboutWnd wnd(box);
  EXPECT_EQ(wnd.size(), QSize(TAboutWnd::kWidth, TAboutWnd::kHeight));
  EXPECT_EQ(wnd.imgApp->size(), QSize(0, 0));
  EXPECT_TRUE(wnd.bvlOuter->isHidden());
  EXPECT_EQ(wnd.windowTitle(), QStringLiteral("About Quillmoor \u00AE"));
  EXPECT_EQ(wnd.lblAppName->text(), QStringLiteral("Quillmoor \u00AE"));
  EXPECT_EQ(wnd.lblVersion->text(), "5.9 (Build: 0.41)");
  EXPECT_FALSE(wnd.lblVersionInfo->isHidden());
  EXPECT_EQ(wnd.lblUrl->text(), box.Url);
  EXPECT_EQ(wnd.lblUrl->toolTip(), box.Url);
  EXPECT_EQ(wnd.btnSysInfo->text(), "System Info...");
}

// The window changes by how far the picture differs from 64 by 64: 100 wide adds 36, 48 wide takes
// off 16 and 90 tall adds 26, while 40 tall leaves the height as it is.
TEST(AboutWindow, PictureSizeChangesTheWindowByTheDifference) {
  const struct {
    QSize picture;
    QSize window;
  } cases[] = {
      {{100, 40}, {TAboutWnd::kWidth + 36, TAboutWnd::kHeight}},  // wider, not taller
      {{64, 64}, {TAboutWnd::kWidth, TAboutWnd::kHeight}},
      {{48, 90}, {TAboutWnd::kWidth - 16, TAboutWnd::kHeight + 26}},  // narrower and taller
  };
  for (const auto& c : cases) {
    TAboutBox box;
    box.Picture = QPixmap(c.picture);
    box.Picture.fill(Qt::blue);
    TAboutWnd wnd(box);
    EXPECT_EQ(wnd.size(), c.window) << c.picture.width() << "x" << c.picture.height();
    // The bevel is always exactly two pixels wider than the image it frames.
    EXPECT_EQ(wnd.bvlOuter->width(), wnd.imgApp->width() + 2);
    EXPECT_FALSE(wnd.bvlOuter->isHidden());
  }
}

// An empty application version hides the version-info label and leaves the version text empty.
TEST(AboutWindow, NoVersionHidesTheVersionLabel) {
  const QString saved = QCoreApplication::applicationVersion();
  QCoreApplication::setApplicationVersion(QString());
  TAboutBox box;
  TAboutWnd wnd(box);
  EXPECT_TRUE(wnd.lblVersionInfo->isHidden());
  EXPECT_EQ(wnd.lblVersion->text(), "");
  QCoreApplication::setApplicationVersion(saved);
}

// The only program listed does not exist, so the click must end in one error message with a single
// OK button; ScriptedDialogs records it instead of showing it.
TEST(AboutWindow, SystemInfoWithoutAProgramSaysSo) {
  const QStringList saved = TAboutWnd::SysInfoPrograms();
  TAboutWnd::SetSysInfoPrograms({QStringLiteral("no-such-sysinfo-program")});
  test::ScriptedDialogs dialogs;
  TAboutBox box;
  TAboutWnd wnd(box);
  wnd.btnSysInfo->click();
  ASSERT_EQ(dialogs.shown().size(), 1u);
  EXPECT_EQ(dialogs.shown()[0].text, "Could not execute system information!");
  EXPECT_EQ(dialogs.shown()[0].type, MsgDlgType::Error);
  EXPECT_EQ(dialogs.shown()[0].buttons, mbOK);
  TAboutWnd::SetSysInfoPrograms(saved);
}

// Reads each button's caption from its default action, which carries the menu's title.
QStringList captions(const TMenuBar& bar) {
  QStringList out;
  for (QToolButton* b : bar.Buttons()) out << b->defaultAction()->text();
  return out;
}

// Setting the same menu again must keep the very same button objects, another menu rebuilds them,
// and null removes all buttons and clears Menu().
TEST(MenuBar, SameMenuKeepsButtonsAnotherReplacesNoneClears) {
  QMenu first, second;
  first.addMenu(QStringLiteral("&File"))->addAction(QStringLiteral("&Exit"));
  first.addMenu(QStringLiteral("&Help"));
  second.addMenu(QStringLiteral("&Window"));
  TMenuBar bar;
  bar.setMenu(&first);
  const QList<QToolButton*> buttons = bar.Buttons();
  EXPECT_EQ(captions(bar), (QStringList{"&File", "&Help"}));
  // Buttons pop their submenu up on press, and their action holds that submenu.
  EXPECT_EQ(buttons[0]->popupMode(), QToolButton::InstantPopup);
  EXPECT_NE(buttons[0]->defaultAction()->menu(), nullptr);
  bar.setMenu(&first);
  EXPECT_EQ(bar.Buttons(), buttons);
  bar.setMenu(&second);
  EXPECT_EQ(captions(bar), QStringList{"&Window"});
  bar.setMenu(nullptr);
  EXPECT_TRUE(bar.Buttons().isEmpty());
  EXPECT_EQ(bar.Menu(), nullptr);
}

// AddControl takes the widget in as a child of the bar.
TEST(StatusBar, HoldsOtherControls) {
  TALStatusBar bar;
  auto* tabs = new QPushButton(QStringLiteral("Spec"));
  bar.AddControl(tabs);
  EXPECT_EQ(tabs->parentWidget(), &bar);
}

}  // namespace
}  // namespace qm
