// Document file types on a freedesktop desktop: a MIME type per extension,
// our .desktop entry that opens it, and the user's default association.
// Everything is per user, under the XDG data and config folders.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <stdexcept>

namespace qm {

// A file-type entry that cannot be written.
class EFileTypeError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The MIME type the program uses for an extension (".pkg", ".SQL", "pkg").
QString MimeTypeForExtension(const QString& ext);

// Which program opens files of the extension: TypeName is its MIME type (empty
// when the extension has none), AppPath the canonical path of the program of
// the default desktop entry (empty when there is none).
void GetRegisteredApp(const QString& ext, QString& appPath, QString& typeName);

// Makes ExePath the user's default program for the extension: a MIME package
// with the type (described by Description), our desktop entry, the default
// association and, with ShellNew, an empty template in the user's templates
// folder. Nothing happens when Ext or TypeName is empty. A missing program
// shows "Error: Program not found: " + ExePath and writes nothing. Throws
// EFileTypeError when an entry cannot be written.
void RegisterFileType(const QString& ext, const QString& exePath, const QString& iconPath,
                      const QString& typeName, const QString& description, bool shellNew);

// The desktop entry's file name and where it is written.
QString DesktopEntryId();
QString DesktopEntryPath();

// The program that Exec names (first token, unquoted), or "" when none.
QString ExecProgram(const QString& execLine);

// Runs the desktop's refresh tools; tests replace it to see the calls.
using DesktopCommandRunner = std::function<void(const QString& program, const QStringList& args)>;
DesktopCommandRunner SetDesktopCommandRunner(DesktopCommandRunner runner);

}  // namespace qm
