// Opening documents and links with the desktop, and starting programs.
#pragma once

#include <QString>
#include <QStringList>

namespace qm {

// Opens a link or document with the user's preferred program.
bool ShellOpenUrl(const QString& url);

// Starts the first of `programs` that is installed (searched on PATH),
// detached; false when none could be started.
bool ShellRunFirstOf(const QStringList& programs, const QStringList& args = QStringList());

}  // namespace qm
