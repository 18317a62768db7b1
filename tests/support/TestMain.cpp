// One main for the Qt test binaries: a QApplication on the offscreen platform,
// and for every test its own settings store and XDG folders, so no test
// touches the real home.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <memory>

#include "engine/Engine.h"
#include "platform/dialogs/DialogService.h"
#include "platform/oda/LargeMemory.h"
#include "platform/registry/RegFiles.h"
#include "platform/version/AppInfo.h"

namespace {

class IsolatedFolders : public testing::EmptyTestEventListener {
public:
  void OnTestStart(const testing::TestInfo&) override {
    dir_ = std::make_unique<QTemporaryDir>();
    const QString root = dir_->path();
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                             "XDG_RUNTIME_DIR"}) {
      const QString path = root + QLatin1Char('/') + QString::fromLatin1(name).toLower();
      QDir().mkpath(path);
      QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
      qputenv(name, path.toLocal8Bit());
    }
    qm::SetCurrentDirectory(root + QStringLiteral("/home"));  // the file dialogs' folder, as on a fresh start
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       root + QStringLiteral("/xdg_config_home"));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, root + QStringLiteral("/xdg_config_home"));
    // Network messages: a free port per test, never the real one, so that
    // parallel test processes do not meet.
    QUdpSocket probe;
    if (probe.bind(QHostAddress::LocalHost, 0))
      qm::RegWriteString(qm::RegRoot::CurrentUser, qm::ProgramKey() + QStringLiteral("\\Options"),
                         QStringLiteral("MessagePort"), QString::number(probe.localPort()));
  }
  void OnTestEnd(const testing::TestInfo&) override { dir_.reset(); }

private:
  std::unique_ptr<QTemporaryDir> dir_;
};

}  // namespace

int main(int argc, char** argv) {
  qm::oda::KeepHeapTop();  // as the program does
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  qm::InitApplicationInfo();
  // Full-strength password hashing costs a fifth of a second per logon; the
  // tests create databases and log on thousands of times.
  qm::engine::ServerOptions options = qm::engine::Server::defaultOptions();
  options.passwordIterations = 1000;
  qm::engine::Server::setDefaultOptions(options);
  testing::InitGoogleTest(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new IsolatedFolders);
  return RUN_ALL_TESTS();
}
