/*
 * Keeps a list of recent file names and reads a text file whole for the editors; the two share no
 * state.
 */
#include "shell/Companions.h"

#include <Qsci/qscilexer.h>
#include <Qsci/qsciscintilla.h>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QMenu>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <stdexcept>

#include "platform/desktop/InstanceChannel.h"
#include "platform/dialogs/DialogService.h"
#include "platform/oda/OraSession.h"
#include "platform/syn/TextFile.h"
#include "shell/uniRegistry.h"

namespace qm {

void TMRUManager::Add(const QString& fileName) {
  // Removing the name first keeps each name once, so adding a name that is already listed moves it
  // to the front.
  items_.removeAll(fileName);
  items_.prepend(fileName);
  while (items_.size() > 10) items_.removeLast();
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
  // Lines are joined by LF whatever line ends the file used, so the lines "a" and "b" give "a\nb".
  return d.lines.join(QLatin1Char('\n'));
}

}  // namespace qm
