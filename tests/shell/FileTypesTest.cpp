/*
 * Tests desktop file-type registration with the system XDG data and config folders pointed at
 * empty temporary folders and with desktop commands recorded instead of run. Each test writes into
 * the user folders, or lets RegisterDocumentTypes or RegisterFileType write the desktop entry,
 * MIME XML, mimeapps.list and templates, and then reads the result back through GetRegisteredApp
 * or the files themselves. The cases cover a fresh profile, repeated registration, taking over
 * another program's association, odd program paths, a missing program, an unwritable data folder
 * and splitting an Exec line.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>

#include "platform/desktop/FileTypes.h"
#include "shell/StartUp.h"
#include "support/ScriptedDialogs.h"

namespace qm {
namespace {

// Gives an empty string when the file cannot be opened, so a missing file makes the contains()
// checks fail instead of crashing.
QString readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Parent folders are made first. ASSERT_TRUE in a void helper returns only from this helper, so
// the calling test goes on after a failed open.
void writeText(const QString& path, const QString& text) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(text.toUtf8());
}

// The user's folders are temporary; the system's are made empty too, so the
// machine's own associations cannot leak in.
class FileTypes : public testing::Test {
protected:
  void SetUp() override {
    // The old values are kept so TearDown can restore them; otherwise later tests in the same
    // process would still see the emptied system folders.
    savedDataDirs_ = qgetenv("XDG_DATA_DIRS");
    savedConfigDirs_ = qgetenv("XDG_CONFIG_DIRS");
    qputenv("XDG_DATA_DIRS", (system_.path() + "/data").toLocal8Bit());
    qputenv("XDG_CONFIG_DIRS", (system_.path() + "/config").toLocal8Bit());
    // Each command is recorded as the program and its arguments joined by blanks, e.g.
    // "update-mime-database <dataHome>/mime". The runner it replaces is kept for TearDown.
    previous_ = SetDesktopCommandRunner(
        [this](const QString& program, const QStringList& args) { calls << program + ' ' + args.join(' '); });
    dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    // The running test binary is the program that gets registered; canonicalFilePath resolves any
    // symbolic links in its path.
    exe = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
  }
  void TearDown() override {
    SetDesktopCommandRunner(previous_);
    qputenv("XDG_DATA_DIRS", savedDataDirs_);
    qputenv("XDG_CONFIG_DIRS", savedConfigDirs_);
  }

  QStringList calls;
  QString dataHome, configHome, exe;

private:
  // QTemporaryDir removes the folder and its contents when the fixture is destroyed.
  QTemporaryDir system_;
  QByteArray savedDataDirs_, savedConfigDirs_;
  DesktopCommandRunner previous_;
};

TEST_F(FileTypes, FreshProfileHasNoProgramForEitherType) {
  for (const char* ext : {".pkg", ".sql"}) {
    QString app, type;
    GetRegisteredApp(QString::fromLatin1(ext), app, type);
    EXPECT_EQ(app, "") << ext;
  }
  QString app, type;
  // Even with no program registered, the type is still found for an upper-case extension.
  GetRegisteredApp(QStringLiteral(".PKG"), app, type);
  EXPECT_EQ(type, "text/x-plsql-package");
}

TEST_F(FileTypes, StartUpRegistersBothTypesOnceThenLeavesThemAlone) {
  RegisterDocumentTypes(exe, QStringLiteral("/icons/quillmoor.svg"));
  for (const char* ext : {".pkg", ".sql"}) {
    QString app, type;
    GetRegisteredApp(QString::fromLatin1(ext), app, type);
    EXPECT_EQ(app, exe) << ext;
  }
  const QString desktop = readAll(DesktopEntryPath());
  EXPECT_TRUE(desktop.contains("MimeType=text/x-plsql-package;application/sql;")) << desktop.toStdString();
  EXPECT_TRUE(desktop.contains("Icon=/icons/quillmoor.svg"));
  const QString pkgXml = readAll(dataHome + "/mime/packages/quillmoor-pkg.xml");
  EXPECT_TRUE(pkgXml.contains("<comment>PLSQL Package</comment>"));
  EXPECT_TRUE(pkgXml.contains("<glob pattern=\"*.pkg\"/>"));
  EXPECT_TRUE(readAll(configHome + "/mimeapps.list").contains("application/sql=quillmoor.desktop;"));
  // Four commands are recorded; only two of them are checked by name here.
  EXPECT_EQ(calls.size(), 4);
  EXPECT_TRUE(calls.contains("update-mime-database " + dataHome + "/mime"));
  EXPECT_TRUE(calls.contains("update-desktop-database " + dataHome + "/applications"));

  calls.clear();
  // The associations already point to this program, so the second call writes nothing and runs no
  // command.
  RegisterDocumentTypes(exe, QStringLiteral("/icons/quillmoor.svg"));
  EXPECT_TRUE(calls.isEmpty()) << "already ours: nothing written";
}

TEST_F(FileTypes, AnotherProgramsAssociationIsTakenOverKeepingOtherLines) {
  writeText(dataHome + "/applications/other.desktop",
            "[Desktop Entry]\nType=Application\nName=Other\nExec=\"/opt/Other Editor/edit\" %F\n");
  writeText(configHome + "/mimeapps.list",
            "[Default Applications]\ntext/plain=other.desktop;\napplication/sql=other.desktop;\n");
  QString app, type;
  GetRegisteredApp(QStringLiteral(".sql"), app, type);
  // The program is the first token of the other entry's Exec line with its quotes removed, so the
  // blank in its folder name survives.
  EXPECT_EQ(app, "/opt/Other Editor/edit");

  RegisterDocumentTypes(exe, QString());
  GetRegisteredApp(QStringLiteral(".sql"), app, type);
  EXPECT_EQ(app, exe);
  const QString list = readAll(configHome + "/mimeapps.list");
  EXPECT_TRUE(list.contains("text/plain=other.desktop;"));
  // Only the application/sql line changes hands; the other program's text/plain line is kept.
  EXPECT_FALSE(list.contains("application/sql=other.desktop;"));
}

TEST_F(FileTypes, ProgramPathWithBlanksAndQuotesSurvivesTheDesktopEntry) {
  QTemporaryDir dir;
  // The blanks, double quotes and dollar sign all have meaning in an Exec line; the lookup must
  // still give back the canonical path.
  const QString odd = dir.path() + "/My \"Tools\" $1/quill moor";
  writeText(odd, "");
  RegisterFileType(QStringLiteral(".sql"), odd, QString(), QStringLiteral("SQL Document"),
                   QStringLiteral("SQL Document"), false);
  QString app, type;
  GetRegisteredApp(QStringLiteral(".sql"), app, type);
  EXPECT_EQ(app, QFileInfo(odd).canonicalFilePath());
}

TEST_F(FileTypes, MissingProgramIsReportedAndNothingWritten) {
  test::ScriptedDialogs dialogs;
  RegisterFileType(QStringLiteral(".sql"), QStringLiteral("/no/such/quillmoor"), QString(),
                   QStringLiteral("SQL Document"), QStringLiteral("SQL Document"), true);
  // With the last argument true the missing program is reported in a dialog, and no desktop entry
  // is written and no command is run.
  EXPECT_EQ(dialogs.texts(), QStringList{"Error: Program not found: /no/such/quillmoor"});
  EXPECT_FALSE(QFileInfo::exists(DesktopEntryPath()));
  EXPECT_TRUE(calls.isEmpty());
}

TEST_F(FileTypes, EmptyTemplateGoesIntoTheUsersTemplatesFolderOnly) {
  const QString templates = QDir::homePath() + "/Vorlagen";
  QDir().mkpath(templates);
  // The templates folder comes from user-dirs.dirs with $HOME expanded; an empty template for each
  // type is expected there, named after the type's description.
  writeText(configHome + "/user-dirs.dirs", "XDG_TEMPLATES_DIR=\"$HOME/Vorlagen\"\n");
  RegisterDocumentTypes(exe, QString());
  EXPECT_TRUE(QFileInfo::exists(templates + "/PLSQL Package.pkg"));
  EXPECT_TRUE(QFileInfo::exists(templates + "/SQL Document.sql"));
  EXPECT_EQ(QFileInfo(templates + "/SQL Document.sql").size(), 0);
}

TEST_F(FileTypes, UnwritableDataFolderDoesNotStopTheStart) {
  // The data folder is a plain file: nothing below it can be created.
  QDir(dataHome).removeRecursively();
  writeText(dataHome, "not a folder");
  // Called alone, RegisterFileType throws EFileTypeError; RegisterDocumentTypes must not let that
  // error escape.
  EXPECT_THROW(RegisterFileType(QStringLiteral(".pkg"), exe, QString(), QStringLiteral("PLSQL Package"),
                                QStringLiteral("PLSQL Package"), true),
               EFileTypeError);
  EXPECT_NO_THROW(RegisterDocumentTypes(exe, QString()));
}

TEST(ExecLine, ProgramIsTheFirstUnquotedToken) {
  const struct {
    const char* exec;
    const char* program;
  } cases[] = {
      {"quillmoor %f", "quillmoor"},
      {"\"/opt/My App/quillmoor\" %f", "/opt/My App/quillmoor"},
      {"  /usr/bin/edit   --new %U", "/usr/bin/edit"},
      {"\"/a/b\\\"c\" %f", "/a/b\"c"},
      {"", ""},
  };
  // The program is the first token after any leading blanks; double quotes group blanks, a
  // backslash escapes a quote inside them, and an empty line gives an empty program.
  for (const auto& c : cases) EXPECT_EQ(ExecProgram(QString::fromLatin1(c.exec)), c.program) << c.exec;
}

}  // namespace
}  // namespace qm
