/*
 * Keeps the recent-files list in two parallel lists and stores them in the registry. It also reads
 * a text file for the windows, refusing any file that cannot be read or held whole.
 */
#include "services/Companions.h"

#include <Qsci/qscilexer.h>
#include <Qsci/qsciscintilla.h>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QMenu>
#include <QSettings>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <stdexcept>

#include "platform/desktop/InstanceChannel.h"
#include "platform/dialogs/DialogService.h"
#include "platform/oda/OraSession.h"
#include "platform/registry/RegFiles.h"
#include "platform/syn/TextFile.h"
#include "services/uniRegistry.h"

namespace qm {

// An empty name is ignored. The two lists are kept in step, so an index names the same entry in
// both.
void TMRUManager::Add(const QString& fileName, int user) {
  if (fileName.isEmpty()) return;
  const qsizetype at = items_.indexOf(fileName);
  if (at >= 0) {
    items_.removeAt(at);
    users_.removeAt(at);
  }
  items_.prepend(fileName);
  users_.prepend(user);
  // Trims from the oldest end, so an eleventh name drops the tenth entry.
  while (items_.size() > kCapacity) {
    items_.removeLast();
    users_.removeLast();
  }
}

QString TMRUManager::RegistrySubKey() { return QStringLiteral("\\Recent\\TforMDIMain.MRUManager"); }

void TMRUManager::Load() {
  // Reading from 9 down to 0, each added at the top, leaves Item_0 first. Any entries already in
  // the list end up below the loaded ones and may be cut off at the capacity.
  for (int i = kCapacity - 1; i >= 0; --i) {
    const QString name = ReadRegString(QStringLiteral("Item_%1").arg(i), QString(), RegistrySubKey());
    if (!name.isEmpty()) Add(name, ReadRegInt(QStringLiteral("User_%1").arg(i), 0, RegistrySubKey()));
  }
}

void TMRUManager::Store() const {
  for (int i = 0; i < kCapacity; ++i) {
    if (i < items_.size()) {
      WriteRegString(QStringLiteral("Item_%1").arg(i), items_[i], RegistrySubKey());
      // The user number is stored as text.
      WriteRegString(QStringLiteral("User_%1").arg(i), QString::number(users_.value(i)), RegistrySubKey());
    } else {
      // A shorter list must not bring older names back at the next start.
      auto settings = OpenRegistry();
      // Numbers beyond the list's length are removed so that no stale entries remain.
      settings->beginGroup(RegistryGroup(ProgramKey() + RegistrySubKey()));
      settings->remove(QStringLiteral("Item_%1").arg(i));
      settings->remove(QStringLiteral("User_%1").arg(i));
    }
  }
}

QString LoadTextFile(const QString& path) {
  DecodedText d;
  QString error;
  if (!ReadTextFile(path, d, &error))
    throw std::runtime_error(QStringLiteral("Cannot open file \"%1\". %2").arg(path, error).toStdString());
  // A text that is not the file's whole content must not end up anywhere.
  if (!d.problem.isEmpty())
    throw std::runtime_error(
        QStringLiteral("Cannot read file \"%1\" as text: %2.").arg(path, d.problem).toStdString());
  // The lines are joined by LF whatever the file's own line breaks were.
  return d.lines.join(QLatin1Char('\n'));
}

}  // namespace qm
