/*
 * Thin wrappers over Qt: one opens links with the desktop's preferred handler, one starts the
 * first installed program of a list, detached.
 */
#include "platform/desktop/ShellExecute.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace qm {

bool ShellOpenUrl(const QString& url) { return QDesktopServices::openUrl(QUrl::fromUserInput(url)); }

bool ShellRunFirstOf(const QStringList& programs, const QStringList& args) {
  for (const QString& p : programs) {
    const QString path = QStandardPaths::findExecutable(p);
    // An installed program that fails to start lets the next one be tried.
    if (!path.isEmpty() && QProcess::startDetached(path, args)) return true;
  }
  return false;
}

}  // namespace qm
