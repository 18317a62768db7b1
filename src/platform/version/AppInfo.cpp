/*
 * Sets the application's identity on QCoreApplication and reads the file version back from it. It
 * also keeps a title that callers can replace and that defaults to the application name.
 */
#include "platform/version/AppInfo.h"

#include <QCoreApplication>
#include <QStringList>

#include "platform/registry/SettingsFile.h"

// The two steps expand a version macro to its number before turning it into text.
#define QM_STR2(x) #x
#define QM_STR(x) QM_STR2(x)

namespace qm {

void InitApplicationInfo() {
  QCoreApplication::setOrganizationName(QStringLiteral("Quillmoor"));
  QCoreApplication::setApplicationName(QStringLiteral("Quillmoor"));
  QCoreApplication::setApplicationVersion(QStringLiteral(QM_STR(QM_VERSION_MAJOR) "." QM_STR(
      QM_VERSION_MINOR) "." QM_STR(QM_VERSION_RELEASE) "." QM_STR(QM_VERSION_BUILD)));
  // Every settings store of the program reads and writes through one format.
  SettingsFormat();
}

FileVersion ReadFileVersion() {
  FileVersion v;
  const QStringList parts = QCoreApplication::applicationVersion().split(QLatin1Char('.'));
  // Any count other than four parts, or any part that is not a number, gives an all-zero version
  // whose `valid` flag is false.
  if (parts.size() != 4) return v;
  int* fields[] = {&v.major, &v.minor, &v.release, &v.build};
  for (int i = 0; i < 4; ++i) {
    bool ok = false;
    *fields[i] = parts[i].toInt(&ok);
    if (!ok) return FileVersion{};
  }
  v.valid = true;
  return v;
}

namespace {
QString& titleStore() {
  // A function-local static is created at its first use.
  static QString title;
  return title;
}
}  // namespace

void SetApplicationTitle(const QString& title) { titleStore() = title; }

QString ApplicationTitle() {
  return titleStore().isEmpty() ? QCoreApplication::applicationName() : titleStore();
}

}  // namespace qm
