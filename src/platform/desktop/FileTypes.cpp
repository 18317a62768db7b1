/*
 * Registers document extensions with a freedesktop desktop by writing per-user files, and reads
 * back which program opens them. RegisterFileType writes a MIME package, merges the type into the
 * single desktop entry, and sets the default in the user's mimeapps.list. It can also drop an
 * empty template, then calls the refresh tools through a replaceable runner. GetRegisteredApp goes
 * the other way along the XDG search order: the mimeapps lists give a desktop id, the desktop file
 * gives Exec, and ExecProgram plus PATH give the program. The escaping done by execQuoted is
 * undone step by step in GetRegisteredApp, so a program path written here reads back unchanged.
 */
#include "platform/desktop/FileTypes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>

#include "platform/dialogs/DialogService.h"
#include "platform/files/AtomicFile.h"

namespace qm {
namespace {

// The user's data folder: $XDG_DATA_HOME, or ~/.local/share when it is unset or empty. Desktop
// entries and MIME packages are written under it.
QString dataHome() {
  const QString env = qEnvironmentVariable("XDG_DATA_HOME");
  return env.isEmpty() ? QDir::homePath() + QStringLiteral("/.local/share") : env;
}

// The user's config folder: $XDG_CONFIG_HOME, or ~/.config when it is unset or empty.
// mimeapps.list and user-dirs.dirs are found here.
QString configHome() {
  const QString env = qEnvironmentVariable("XDG_CONFIG_HOME");
  return env.isEmpty() ? QDir::homePath() + QStringLiteral("/.config") : env;
}

// A colon-separated search path from the environment, or from `fallback` when the variable is
// unset or empty. Empty entries are dropped, so "/a::/b" gives two folders.
QStringList dirList(const char* var, const QString& fallback) {
  QString env = qEnvironmentVariable(var);
  if (env.isEmpty()) env = fallback;
  return env.split(QLatin1Char(':'), Qt::SkipEmptyParts);
}

// Folds the ways an extension is written into one key: " .SQL " and "sql" both give "sql". Only
// one leading dot is removed.
QString normalExt(const QString& ext) {
  QString e = ext.trimmed().toLower();
  if (e.startsWith(QLatin1Char('.'))) e.remove(0, 1);
  return e;
}

// Runs a refresh tool and blocks for up to 3 s while it starts and 15 s while it runs. A missing
// tool or a timeout is ignored, since the registration's files are already written by then.
void defaultRunner(const QString& program, const QStringList& args) {
  const QString path = QStandardPaths::findExecutable(program);
  if (path.isEmpty()) return;  // not installed: the desktop refreshes later
  QProcess p;
  p.start(path, args);
  if (p.waitForStarted(3000)) p.waitForFinished(15000);
}

// The process-wide runner swapped by SetDesktopCommandRunner; it starts as defaultRunner.
DesktopCommandRunner& runner() {
  static DesktopCommandRunner r = defaultRunner;
  return r;
}

// Reads one group of an INI-like freedesktop file as (key, value) pairs in order.
QList<QPair<QString, QString>> readGroup(const QString& file, const QString& group) {
  QList<QPair<QString, QString>> out;
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return out;
  bool inGroup = false;
  QTextStream in(&f);
  while (!in.atEnd()) {
    const QString line = in.readLine().trimmed();
    if (line.startsWith(QLatin1Char('['))) {
      // Every header decides anew, so another header ends the group and a second block with the
      // same name is read as well.
      inGroup = line == QLatin1Char('[') + group + QLatin1Char(']');
      continue;
    }
    if (!inGroup || line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
    const int eq = line.indexOf(QLatin1Char('='));
    // A line without '=' or with an empty key (eq is 0) is skipped. Only the first '=' splits, so
    // "Exec=a=b" gives ("Exec", "a=b").
    if (eq <= 0) continue;
    out.append({line.left(eq).trimmed(), line.mid(eq + 1).trimmed()});
  }
  return out;
}

// The first value of `key` in the group, or "" when the file, the group or the key is missing.
QString groupValue(const QString& file, const QString& group, const QString& key) {
  for (const auto& kv : readGroup(file, group))
    if (kv.first == key) return kv.second;
  return {};
}

// The mimeapps files in lookup order, most specific first: the user's config, the system config
// dirs, then the user and system applications folders. In each system data folder, the older
// defaults.list is tried after mimeapps.list.
QStringList mimeAppsLists() {
  QStringList files;
  files << configHome() + QStringLiteral("/mimeapps.list");
  for (const QString& d : dirList("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg")))
    files << d + QStringLiteral("/mimeapps.list");
  files << dataHome() + QStringLiteral("/applications/mimeapps.list");
  for (const QString& d : dirList("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share")))
    files << d + QStringLiteral("/applications/mimeapps.list")
          << d + QStringLiteral("/applications/defaults.list");
  return files;
}

// Looks for applications/<id> under the user's data folder first, then under each XDG_DATA_DIRS
// entry; "" when no such file exists.
QString findDesktopFile(const QString& id) {
  QStringList dirs;
  dirs << dataHome();
  dirs << dirList("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share"));
  for (const QString& d : dirs) {
    const QString path = d + QStringLiteral("/applications/") + id;
    if (QFileInfo::exists(path)) return path;
  }
  return {};
}

// Goes through the lists in order and, inside each, through the ';'-separated ids of the type's
// Default Applications value. The first id whose desktop file exists wins, so a stale id falls
// through to the next id or the next file.
QString defaultDesktopId(const QString& mime) {
  for (const QString& list : mimeAppsLists()) {
    const QString ids = groupValue(list, QStringLiteral("Default Applications"), mime);
    for (const QString& id : ids.split(QLatin1Char(';'), Qt::SkipEmptyParts))
      if (!findDesktopFile(id.trimmed()).isEmpty()) return id.trimmed();
  }
  return {};
}

// Creates missing parent folders, then writes through WriteFileAtomically. Any failure becomes an
// EFileTypeError carrying the path and the reported error.
void writeFile(const QString& path, const QByteArray& data) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QString error;
  if (!WriteFileAtomically(path, data, &error))
    throw EFileTypeError(QStringLiteral("Cannot write %1: %2").arg(path, error).toStdString());
}

// Escapes &, <, > and double quotes for text placed in the MIME XML.
QString xmlEscaped(const QString& s) { return s.toHtmlEscaped(); }

// Quotes a program path for Exec= (desktop entry rules: quote, backslash-escape
// the reserved characters, then escape backslashes once more for the string).
QString execQuoted(const QString& path) {
  QString q;
  for (const QChar c : path) {
    if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
      q += QLatin1Char('\\');
    q += c;
  }
  // Every backslash is now doubled, including the ones just added. For example, /opt/a$b becomes
  // /opt/a\$b and then /opt/a\\$b.
  q.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
  // In Exec a % starts a field code, so a literal one is written as %%.
  q.replace(QLatin1Char('%'), QStringLiteral("%%"));
  return QLatin1Char('"') + q + QLatin1Char('"');
}

// Sets Key=Value in a group of an INI-like file, keeping every other line.
void setGroupValue(const QString& file, const QString& group, const QString& key, const QString& value) {
  // A missing or unreadable file counts as empty; the write below then creates it.
  QStringList lines;
  {
    QFile f(file);
    if (f.open(QIODevice::ReadOnly | QIODevice::Text)) {
      QTextStream in(&f);
      while (!in.atEnd()) lines << in.readLine();
    }
  }
  const QString header = QLatin1Char('[') + group + QLatin1Char(']');
  // groupAt is the group's header line. insertAt is the next header after it, that is the end of
  // the group; it stays -1 while still inside the group or when no group was found.
  int groupAt = -1, insertAt = -1;
  for (int i = 0; i < lines.size(); ++i) {
    const QString t = lines[i].trimmed();
    if (t.startsWith(QLatin1Char('['))) {
      if (groupAt >= 0 && insertAt < 0) insertAt = i;
      if (t == header) groupAt = i;
      continue;
    }
    // Only a key inside the group is matched. The first match is rewritten in place and the file
    // saved at once, leaving every other line and their order as they were.
    if (groupAt >= 0 && insertAt < 0 && t.section(QLatin1Char('='), 0, 0).trimmed() == key) {
      lines[i] = key + QLatin1Char('=') + value;
      writeFile(file, lines.join(QLatin1Char('\n')).toUtf8() + '\n');
      return;
    }
  }
  // The group does not exist yet: it is appended after a blank separator line, and the key goes
  // right under the new header.
  if (groupAt < 0) {
    if (!lines.isEmpty() && !lines.last().trimmed().isEmpty()) lines << QString();
    lines << header;
    insertAt = lines.size();
  } else if (insertAt < 0) {
    // The group runs to the end of the file.
    insertAt = lines.size();
  }
  while (insertAt > groupAt + 1 && lines[insertAt - 1].trimmed().isEmpty()) --insertAt;
  lines.insert(insertAt, key + QLatin1Char('=') + value);
  // The rewritten file always ends with one newline.
  writeFile(file, lines.join(QLatin1Char('\n')).toUtf8() + '\n');
}

QString templatesDir() {
  // Only a folder the user configured and that exists: never create one.
  QString dir;
  QFile f(configHome() + QStringLiteral("/user-dirs.dirs"));
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
  QTextStream in(&f);
  while (!in.atEnd()) {
    const QString line = in.readLine().trimmed();
    if (!line.startsWith(QLatin1String("XDG_TEMPLATES_DIR="))) continue;
    // 18 is the length of "XDG_TEMPLATES_DIR=", so the rest of the line is the value. Surrounding
    // double quotes are stripped and $HOME is expanded, and a later matching line overrides an
    // earlier one.
    dir = line.mid(18);
    if (dir.startsWith(QLatin1Char('"'))) dir = dir.mid(1, dir.size() - 2);
    dir.replace(QLatin1String("$HOME"), QDir::homePath());
  }
  // A value equal to the home folder counts as no templates folder, as does one that does not
  // exist.
  return (!dir.isEmpty() && QFileInfo(dir).isDir() && QDir(dir) != QDir::home()) ? dir : QString();
}

}  // namespace

// An empty extension gives "" (no type). pkg and sql have fixed types; any other extension gets a
// private one, e.g. "log" gives application/x-quillmoor-log.
QString MimeTypeForExtension(const QString& ext) {
  const QString e = normalExt(ext);
  if (e.isEmpty()) return {};
  if (e == QLatin1String("pkg")) return QStringLiteral("text/x-plsql-package");
  if (e == QLatin1String("sql")) return QStringLiteral("application/sql");
  return QStringLiteral("application/x-quillmoor-") + e;
}

QString DesktopEntryId() { return QStringLiteral("quillmoor.desktop"); }
// $XDG_DATA_HOME/applications/quillmoor.desktop, the single entry that RegisterFileType rewrites.
QString DesktopEntryPath() { return dataHome() + QStringLiteral("/applications/") + DesktopEntryId(); }

// Reads only the first word, shell-like. Outside quotes, leading blanks are skipped and whitespace
// ends a started token. Inside quotes, a backslash takes the next character as it is. E.g.
// `"/opt/my app/q" %f` gives /opt/my app/q, and `q --new` gives q.
QString ExecProgram(const QString& execLine) {
  QString token;
  bool quoted = false, started = false;
  for (int i = 0; i < execLine.size(); ++i) {
    const QChar c = execLine[i];
    if (quoted) {
      if (c == QLatin1Char('\\') && i + 1 < execLine.size()) {
        token += execLine[++i];
        continue;
      }
      if (c == QLatin1Char('"')) {
        quoted = false;
        continue;
      }
      token += c;
    } else if (c == QLatin1Char('"')) {
      quoted = started = true;
    } else if (c.isSpace()) {
      if (started) break;
    } else {
      token += c;
      started = true;
    }
  }
  return token;
}

void GetRegisteredApp(const QString& ext, QString& appPath, QString& typeName) {
  // Both outputs are set first, so on any early return appPath is "" and typeName holds the type,
  // or "".
  appPath.clear();
  typeName = MimeTypeForExtension(ext);
  if (typeName.isEmpty()) return;
  const QString id = defaultDesktopId(typeName);
  if (id.isEmpty()) return;
  // Desktop files escape backslashes once more inside a value.
  QString exec = groupValue(findDesktopFile(id), QStringLiteral("Desktop Entry"), QStringLiteral("Exec"));
  exec.replace(QLatin1String("\\\\"), QLatin1String("\\"));
  // ExecProgram removes the remaining quoting backslashes, then %% turns back into %. The stored
  // "/opt/a\\$b" thus becomes /opt/a\$b and then /opt/a$b.
  QString program = ExecProgram(exec).replace(QLatin1String("%%"), QLatin1String("%"));
  if (program.isEmpty()) return;
  // A bare program name is looked up on PATH; when it is not found, appPath stays "".
  if (!QFileInfo(program).isAbsolute()) program = QStandardPaths::findExecutable(program);
  if (program.isEmpty()) return;
  const QFileInfo fi(program);
  // The canonical path resolves symlinks but is empty for a file that does not exist; the absolute
  // path is reported instead then.
  appPath = fi.canonicalFilePath().isEmpty() ? fi.absoluteFilePath() : fi.canonicalFilePath();
}

void RegisterFileType(const QString& ext, const QString& exePath, const QString& iconPath,
                      const QString& typeName, const QString& description, bool shellNew) {
  const QString e = normalExt(ext);
  // The type name only names the template file; the MIME type itself comes from the extension.
  if (e.isEmpty() || typeName.isEmpty()) return;
  if (!QFileInfo::exists(exePath)) {
    ShowMessage(QStringLiteral("Error: Program not found: ") + exePath);
    return;
  }
  const QString mime = MimeTypeForExtension(e);

  // The type and its glob; a type the system already knows only gains the glob.
  const bool ownType =
      mime.startsWith(QLatin1String("text/x-plsql")) || mime.contains(QLatin1String("x-quillmoor"));
  QString xml = QStringLiteral(
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                    "  <mime-type type=\"%1\">\n")
                    .arg(mime);
  if (ownType)
    xml += QStringLiteral("    <comment>%1</comment>\n    <sub-class-of type=\"text/plain\"/>\n")
               .arg(xmlEscaped(description));
  xml += QStringLiteral("    <glob pattern=\"*.%1\"/>\n  </mime-type>\n</mime-info>\n").arg(xmlEscaped(e));
  // One package file per extension, so registering again overwrites it instead of adding a second
  // glob.
  writeFile(dataHome() + QStringLiteral("/mime/packages/quillmoor-") + e + QStringLiteral(".xml"),
            xml.toUtf8());

  // One desktop entry for every type it opens.
  const QString entry = DesktopEntryPath();
  // Types listed by earlier registrations are kept and the new one is added once, so the entry
  // still opens every registered type. The entry file is then rewritten whole.
  QStringList mimes = groupValue(entry, QStringLiteral("Desktop Entry"), QStringLiteral("MimeType"))
                          .split(QLatin1Char(';'), Qt::SkipEmptyParts);
  if (!mimes.contains(mime)) mimes << mime;
  QString desktop = QStringLiteral(
                        "[Desktop Entry]\nType=Application\nName=Quillmoor\nComment=Oracle database client\n"
                        "Exec=%1 %f\nTerminal=false\nCategories=Development;Database;\nMimeType=%2;\n")
                        .arg(execQuoted(QFileInfo(exePath).absoluteFilePath()), mimes.join(QLatin1Char(';')));
  if (!iconPath.isEmpty()) desktop += QStringLiteral("Icon=%1\n").arg(iconPath);
  writeFile(entry, desktop.toUtf8());

  // The type's key in the user's mimeapps.list becomes "quillmoor.desktop;", replacing any earlier
  // default there.
  setGroupValue(configHome() + QStringLiteral("/mimeapps.list"), QStringLiteral("Default Applications"), mime,
                DesktopEntryId() + QLatin1Char(';'));

  if (shellNew) {
    const QString dir = templatesDir();
    if (!dir.isEmpty()) {
      const QString file = dir + QLatin1Char('/') + typeName + QLatin1Char('.') + e;
      // A template is written only when the user has a templates folder, and an existing file of
      // that name is left untouched.
      if (!QFileInfo::exists(file)) writeFile(file, QByteArray());
    }
  }

  // The desktop caches are refreshed last, after every file exists; a test's runner only records
  // these calls.
  runner()(QStringLiteral("update-mime-database"), {dataHome() + QStringLiteral("/mime")});
  runner()(QStringLiteral("update-desktop-database"), {dataHome() + QStringLiteral("/applications")});
}

// Installs a new runner and returns the one it replaces; an empty function restores defaultRunner.
DesktopCommandRunner SetDesktopCommandRunner(DesktopCommandRunner r) {
  DesktopCommandRunner old = runner();
  runner() = r ? std::move(r) : DesktopCommandRunner(defaultRunner);
  return old;
}

}  // namespace qm
