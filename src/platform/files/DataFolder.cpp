/*
 * Works out the per-user data folder from XDG_DATA_HOME or the home folder and lists it ahead of
 * the system's shared data folders. It can also create that folder and move entries up out of a
 * nested folder of the same name. Every function computes its paths afresh; nothing is stored.
 */
#include "platform/files/DataFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace qm {

namespace {

const QString kFolderName = QStringLiteral("Quillmoor");

// As the server finds it: $XDG_DATA_HOME when set, else ~/.local/share.
QString dataHome() {
  const QString env = qEnvironmentVariable("XDG_DATA_HOME");
  return env.isEmpty() ? QDir::homePath() + QStringLiteral("/.local/share") : env;
}

}  // namespace

QString DataFolder() { return QDir(dataHome()).filePath(kFolderName); }

QStringList DataFolders() {
  QStringList folders{DataFolder()};
  for (const QString& d : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
    folders << QDir(d).filePath(kFolderName);
  // The standard locations can include the user's own folder; removeDuplicates keeps the first
  // copy, so that folder stays in front.
  folders.removeDuplicates();
  return folders;
}

bool MakeDataFolder(QString* error) {
  const QString folder = DataFolder();
  if (QFileInfo(folder).isDir() || QDir().mkpath(folder)) return true;
  if (error) *error = QStringLiteral("Cannot create the folder \"%1\".").arg(folder);
  return false;
}

QString DoubledDataFolder() { return QDir(DataFolder()).filePath(kFolderName); }

void TakeInDoubledDataFolder() {
  const QString doubled = DoubledDataFolder();
  const QFileInfo info(doubled);
  // Only a real folder is emptied; a link that has the doubled name is left alone.
  if (!info.isDir() || info.isSymLink()) return;
  const QDir from(doubled);
  const QDir to(DataFolder());
  const QStringList entries =
      from.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QString& name : entries) {
    // A rename within one file system: nothing is copied, nothing can be lost.
    const QFileInfo target(to.filePath(name));
    // exists() follows links, so a dangling link would look free; isSymLink stops it from being
    // replaced.
    if (target.exists() || target.isSymLink()) continue;
    QDir().rename(from.filePath(name), to.filePath(name));
  }
  QDir().rmdir(doubled);  // only when empty
}

}  // namespace qm
