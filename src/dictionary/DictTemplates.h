// Routines that reach beyond the dictionary views: new objects from the
// templates of the util folder, DBMS output of a session, and package
// generation by the generator scripts of the util folder.
#pragma once

#include <QString>
#include <QStringList>

namespace qm::oda {
class TOraSession;
}

namespace qm::dict {

// Object kinds the templates serve.
enum TemplateKind : int { tkFunction = 15, tkPackage = 16, tkProcedure = 17, tkTrigger = 19 };

// The folders searched for util files, in order: util/ beside the
// executable, then util/ under each of the user's and the system's data
// folders. Tests may replace the list (empty restores it).
QStringList UtilDirs();
void SetUtilDirs(const QStringList& dirs);
// The file `fileName` of the first util folder holding it, the name matched
// without regard to case; the path beside the executable when none has it.
QString UtilFilePath(const QString& fileName);

// The text of a util file; on failure the error box "Can't load file ..."
// and an empty text.
QString LoadUtilFile(const QString& fileName);

// Asks for a name and opens the kind's template, filled in, in a new editor
// (a package editor for packages, a SQL window in object mode otherwise).
void NewObjectFromTemplate(oda::TOraSession* session, int kind);
// The template text with every %NAME% and %SYSDATE% (any case) filled in.
QString FillTemplate(const QString& text, const QString& name, const QString& date);

// Enables (with the stored DBMSOutPutBuffer) or disables DBMS output on the
// session; an error is shown in a plain message box.
void SetDbmsOutput(oda::TOraSession* session, bool enable);

// Reads every pending line of DBMS output, each followed by "\n". Stops at
// the first status other than 0 and after kMaxDbmsOutputLines lines; an
// error is shown in a plain message box and the lines read so far are kept.
constexpr int kMaxDbmsOutputLines = 1000000;
void GetDbmsOutput(oda::TOraSession* session, QString& text);

// Asks the main window to refresh its DBMS output pane.
void RefreshMainDbmsOutput();

// The generated package's name from the generator's RESULT lines: the
// prefix (line 0) and the first word of a table line (the whole line when
// it has no blank).
QString GeneratedPackageName(const QString& prefix, const QString& tableLine);

// Runs the generator (GENPACK.SQL with dataAccess, GENFORMPACK.SQL
// otherwise) for `argument` (a table name and the generator's extra words);
// `text` gets the package, or "Package not generated " + name when the
// generator left none; `argument` gets the package's name. Server errors
// propagate.
void GeneratePackage(oda::TOraSession* session, QString& argument, bool dataAccess, QString& text);

// Runs the generator once for the lines of `input` and writes one
// "<name>.pkg" per table line into `directory`. A package the generator
// left no row for is not written; the names of those are listed in one
// message at the end. Server and file errors propagate; files written
// before stay.
void GeneratePackagesToDir(oda::TOraSession* session, const QString& input, const QString& directory,
                           bool dataAccess);

// A file name made from server output: path separators, control
// characters and characters no file system takes become "_"; "." and ".."
// and an empty name become "_".
QString SafeFileName(const QString& name);

}  // namespace qm::dict
