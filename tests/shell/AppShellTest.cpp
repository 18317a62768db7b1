/*
 * Checks the shell's version text, the main window's caption and its central MDI area, and that
 * the test harness puts the home, data and settings folders under one temporary root. The version
 * tests read the application-wide version string, and the second test changes it. That test must
 * restore the value before the caption test, which expects the caption built from the four-part
 * version.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMdiArea>
#include <QSettings>
#include <QStandardPaths>

#include "shell/AboutFormU.h"
#include "shell/frmMDIMain.h"

namespace qm {
namespace {

TEST(VersionText, FormatsFileVersionWithBuildWord) {
  EXPECT_EQ(QCoreApplication::applicationVersion(), "5.9.0.41");
  EXPECT_EQ(GetAppVersion(), "5.9 (Build: 0.41)");
}

TEST(VersionText, EmptyWithoutFileVersion) {
  const QString saved = QCoreApplication::applicationVersion();
  // None of these has four numeric parts: one is empty, one has only two parts, and one has a
  // non-number third part. Each must give an empty version text.
  for (const char* bad : {"", "5.9", "5.9.x.41"}) {
    QCoreApplication::setApplicationVersion(QString::fromLatin1(bad));
    EXPECT_EQ(GetAppVersion(), "") << bad;
  }
  QCoreApplication::setApplicationVersion(saved);
}

TEST(MainWindow, CaptionCarriesVersionAndHostsMdiArea) {
  TforMDIMain window;
  EXPECT_EQ(window.windowTitle(), "Quillmoor 5.9 (Build: 0.41)");
  ASSERT_NE(window.mdiArea(), nullptr);
  EXPECT_EQ(window.centralWidget(), window.mdiArea());
}

TEST(TestHarness, SettingsAndDataFoldersAreTemporary) {
  // Every per-test folder lies under one temporary root, never the real home.
  const QString root = QFileInfo(QString::fromLocal8Bit(qgetenv("HOME"))).path();
  EXPECT_TRUE(root.startsWith(QDir::tempPath())) << root.toStdString();
  const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  EXPECT_TRUE(data.startsWith(root)) << data.toStdString();
  QSettings settings;
  EXPECT_TRUE(settings.fileName().startsWith(root)) << settings.fileName().toStdString();
}

}  // namespace
}  // namespace qm
