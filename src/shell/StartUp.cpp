/*
 * Starts the program from the command line. The arguments are sorted into connect strings and
 * absolute file paths, then offered to a running instance. If no instance takes them, this process
 * registers the file types, repairs the settings, opens the main window and listens for later
 * starts. It acts on the arguments once the event loop runs. The client-layer flags are set before
 * anything else, and the instance server is built after the window so that its handler always
 * finds the window alive.
 */
#include "shell/StartUp.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>

#include "platform/desktop/FileTypes.h"
#include "platform/desktop/InstanceChannel.h"
#include "platform/dialogs/DialogService.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/DataFolder.h"
#include "platform/oda/OraSession.h"
#include "platform/registry/RegFiles.h"
#include "platform/registry/SettingsFile.h"
#include "platform/syn/TextFile.h"
#include "platform/version/AppInfo.h"
#include "resources/Texts.h"
#include "services/AppErrors.h"
#include "shell/About.h"
#include "shell/frmMDIMain.h"

namespace qm {

// The prefix test comes first, so "./missing.sql" counts as a path even when no such file exists.
// Only then is the disk asked whether the argument names a file.
ArgumentKind ClassifyArgument(const QString& argument) {
  static const char* const prefixes[] = {"/", "./", "../", "~/"};
  for (const char* p : prefixes)
    if (argument.startsWith(QLatin1String(p))) return ArgumentKind::FilePath;
  // An empty argument is never looked up on disk and ends as a connect string.
  if (!argument.isEmpty() && QFileInfo(argument).isFile()) return ArgumentKind::FilePath;
  return ArgumentKind::ConnectString;
}

QString AbsoluteArgument(const QString& argument, const QString& currentDir) {
  if (ClassifyArgument(argument) != ArgumentKind::FilePath) return argument;
  // mid(1) keeps the slash: "~/a.sql" becomes the home folder plus "/a.sql".
  if (argument.startsWith(QLatin1String("~/"))) return QDir::homePath() + argument.mid(1);
  // With currentDir "/home/u/w", "../x.sql" resolves and cleans to "/home/u/x.sql".
  return QDir::cleanPath(QDir(currentDir).absoluteFilePath(argument));
}

void RegisterDocumentTypes(const QString& exePath, const QString& iconPath) {
  const QFileInfo exe(exePath);
  // canonicalFilePath is empty for a file that does not exist, so the absolute path stands in for
  // the comparison below.
  const QString self = exe.canonicalFilePath().isEmpty() ? exe.absoluteFilePath() : exe.canonicalFilePath();
  const struct {
    const char* ext;
    QString type;
  } types[] = {
      {".pkg", texts::PlsqlPackageType()},
      {".sql", texts::SqlDocumentType()},
  };
  for (const auto& t : types) {
    const QString ext = QString::fromLatin1(t.ext);
    try {
      QString app, typeName;
      GetRegisteredApp(ext, app, typeName);
      // The association is written only when another program, or none, holds it, so repeated
      // starts leave an existing registration alone.
      if (app != self) RegisterFileType(ext, self, iconPath, t.type, t.type, true);
    } catch (const std::exception& e) {
      // The user may not change file associations: start all the same.
      std::fprintf(stderr, "quillmoor: cannot register %s: %s\n", t.ext, e.what());
    }
  }
}

QString InstallAppIcon() {
  QString base = qEnvironmentVariable("XDG_DATA_HOME");
  if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.local/share");
  const QString path = base + QStringLiteral("/icons/hicolor/scalable/apps/quillmoor.svg");
  // An icon already in place is reused and not rewritten.
  if (QFileInfo::exists(path)) return path;
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile icon(QStringLiteral(":/icons/app.svg"));
  if (!icon.open(QIODevice::ReadOnly)) return {};
  AtomicFile out(path);
  out.setNewFileMode(0644);
  // Any failure yields an empty path, which RegisterDocumentTypes then receives as the icon.
  if (!out.open() || !out.write(icon.readAll()) || !out.commit()) return {};
  return path;
}

bool HandOverIfRunning(const QString& argument, const QString& folder) {
  if (argument.isEmpty()) return false;
  // Too long to hand over: this process opens it itself.
  if (argument.toUtf8().size() > kMaxHandOverBytes) return false;
  // Both a delivered argument and an instance that did not answer in time count as handed over;
  // only NoInstance lets this process go on.
  return HandOverArgument(argument, folder) != HandOverResult::NoInstance;
}

bool HandOverIfRunning(const QStringList& arguments, const QString& folder) {
  // Only the first argument decides; the results of the later hand-overs are not examined.
  if (arguments.isEmpty() || !HandOverIfRunning(arguments.first(), folder)) return false;
  for (const QString& argument : arguments.mid(1)) HandOverIfRunning(argument, folder);
  return true;
}

QStringList StartArguments(const QStringList& arguments, const QString& currentDir) {
  QStringList connects, files;
  for (const QString& a : arguments) {
    if (a.isEmpty()) continue;
    if (ClassifyArgument(a) == ArgumentKind::ConnectString)
      connects << a;
    else
      files << AbsoluteArgument(a, currentDir);
  }
  // ["a.sql", "u/p@db"] with currentDir "/w" becomes ["u/p@db", "/w/a.sql"].
  return connects + files;
}

void ActOnStartArguments(TforMDIMain& window, const QStringList& arguments) {
  if (arguments.isEmpty()) {
    window.ConnectDBExecute();
    return;
  }
  for (const QString& argument : arguments) {
    try {
      window.OpenFileByName(argument);
    } catch (const std::exception& e) {
      ShowError(OpeningErrorText(argument, e));
    }
  }
}

QString OpeningErrorText(const QString& name, const std::exception& e) {
  const auto* open = dynamic_cast<const EFileOpenError*>(&e);
  // The exception's own reason is used only when it concerns this very path; any other error falls
  // back to the general message.
  const QString reason = open && open->Path == name ? open->Reason : ErrorMessage(e);
  return texts::ErrorOpening().trimmed() + QLatin1Char('\n') + name + QLatin1Char('\n') + reason;
}

int RunQuillmoor() {
  // Before any connection: the client layer reads these once.
  oda::TOraEnvironment::setThreaded(true);
  oda::TOraEnvironment::setMutexed(false);
  TIAboutBox::Register();

  // Without the instance folder neither hand-over nor listening can work, so the start ends with
  // exit code 1.
  const QString folder = InstanceFolder();
  if (!QFileInfo(folder).isDir()) {
    ShowError(texts::InitializationFailed());
    return 1;
  }

  // mid(1) drops the program name; paths are made absolute here, before any hand-over.
  const QStringList arguments = StartArguments(QCoreApplication::arguments().mid(1), QDir::currentPath());
  // Exit code 0: a running instance took the arguments.
  if (HandOverIfRunning(arguments, folder)) return 0;

  SetApplicationTitle(texts::AppTitle());
  RegisterDocumentTypes(QCoreApplication::applicationFilePath(), InstallAppIcon());

  // A damaged settings file is mended before the window reads it, and said once.
  const QString settingsDamage = RepairSettingsFile(OpenRegistry()->fileName());
  // Files an older version kept in a doubled data folder move to the one.
  TakeInDoubledDataFolder();

  TforMDIMain window;
  window.show();
  // Declared after the window, so it is destroyed first and its handler never reaches a destroyed
  // window.
  TInstanceServer server;
  server.setHandler(
      [&window](const QString& arg, std::function<void()> done) { window.HandOver(arg, done); });
  // This instance still runs; it only cannot receive later starts.
  if (!server.listen(folder))
    std::fprintf(stderr, "quillmoor: other starts cannot hand over to this instance\n");

  // A zero timer runs once the event loop has started, so the window is already shown under the
  // warning and under the login dialog or files.
  QTimer::singleShot(0, &window, [&window, arguments, settingsDamage] {
    if (!settingsDamage.isEmpty()) Dialogs().messageDlg(settingsDamage, MsgDlgType::Warning, mbOK);
    ActOnStartArguments(window, arguments);
  });
  return QApplication::exec();
}

}  // namespace qm
