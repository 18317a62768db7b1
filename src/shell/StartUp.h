// The program's entry: hand-over to a running instance, file types, the main
// window and the first action on the command-line argument.
#pragma once

#include "shell/MainWindowLayer.h"

#include <QString>
#include <QStringList>
#include <exception>

namespace qm {

enum class ArgumentKind { ConnectString, FilePath };

// A file path when it names an existing file or starts with "/", "./",
// "../" or "~/"; anything else is a connect string (user/password@server).
ArgumentKind ClassifyArgument(const QString& argument);

// A path made absolute against `currentDir` ("~/" is the home folder); a
// connect string unchanged. The receiving instance has its own folder.
QString AbsoluteArgument(const QString& argument, const QString& currentDir);

// Hands a start's argument to a running instance. True when this process
// should end: the argument was delivered, or an instance was found but did
// not acknowledge in time. A start without an argument never looks.
bool HandOverIfRunning(const QString& argument, const QString& folder);
// The same for all of a start's arguments, each handed over in turn once
// the first found an instance.
bool HandOverIfRunning(const QStringList& arguments, const QString& folder);

// A start's arguments in the order they are acted on: the connect strings
// first, so that the files open on the session they name; empty ones are
// dropped and paths made absolute against `currentDir`.
QStringList StartArguments(const QStringList& arguments, const QString& currentDir);

class TforMDIMain;
// The first action of a start: the login dialog without arguments, else
// each argument opened in turn (a failure is shown and the next goes on).
void ActOnStartArguments(TforMDIMain& window, const QStringList& arguments);

// The box for a file that could not be opened: "Error opening", the name
// on a line of its own and why; the reason does not name the file again.
QString OpeningErrorText(const QString& name, const std::exception& e);

// (Re)registers ".pkg" and ".sql" for `exePath` when no program or another
// one opens them. A type that cannot be written is reported on stderr only.
void RegisterDocumentTypes(const QString& exePath, const QString& iconPath);

// The program icon as a file for the desktop entry ("" when it cannot be written).
QString InstallAppIcon();

// Runs the program with the arguments of the running QApplication.
int RunQuillmoor();

}  // namespace qm
