#include "editors/UserSqlStore.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>

#include "platform/files/AtomicFile.h"
#include "platform/files/DataFolder.h"

namespace qm {

namespace {

const QString kHeader = QStringLiteral("USERSQLS");

bool isHeader(const QString& line) { return line.startsWith(QLatin1Char('[')); }

int headerIndex(const QStringList& lines, const QString& header) {
  const QString wanted = QLatin1Char('[') + header + QLatin1Char(']');
  for (int i = 0; i < lines.size(); ++i)
    if (lines[i].compare(wanted, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

// The end of the section whose header is at `at`.
int sectionEnd(const QStringList& lines, int at) {
  int end = at + 1;
  while (end < lines.size() && !isHeader(lines[end])) ++end;
  return end;
}

void eraseSection(QStringList& lines, const QString& header) {
  for (int at; (at = headerIndex(lines, header)) >= 0;) {
    const int end = sectionEnd(lines, at);
    lines.erase(lines.begin() + at, lines.begin() + end);
  }
}

// A pane's text as written: its lines, a line starting with "[" behind a
// blank so that it does not end the section, and the empty line that the
// reader drops again.
void appendSection(QStringList& lines, const QString& header, const QString& text) {
  lines << QLatin1Char('[') + header + QLatin1Char(']');
  for (const QString& line : text.split(QLatin1Char('\n')))
    lines << (isHeader(line) ? QLatin1Char(' ') + line : line);
  lines << QString();
}

// Why the entry at `path` cannot be read as a library: empty when it can, or
// when there is no entry of that name at all (an empty library).
QString unreadableReason(const QString& path) {
  const QByteArray native = QFile::encodeName(path);
  struct stat st {};
  if (::stat(native.constData(), &st) != 0) {
    const int error = errno;
    struct stat link {};
    if (error == ENOENT && ::lstat(native.constData(), &link) != 0) return {};
    if (error == ENOENT)
      return QStringLiteral("It is a link to \"%1\", which does not exist.")
          .arg(QFileInfo(path).symLinkTarget());
    return qt_error_string(error);
  }
  if (S_ISDIR(st.st_mode)) return QStringLiteral("It is a folder.");
  if (!S_ISREG(st.st_mode)) return QStringLiteral("It is not a plain file.");
  return {};
}

}  // namespace

bool TUserSqlStore::read(Text& t, QString& error) const {
  t = Text{};
  // Whatever stands in the library's place but cannot be read is reported,
  // so that no write replaces it.
  if (const QString why = unreadableReason(path_); !why.isEmpty()) {
    error = why;
    return false;
  }
  if (!QFileInfo::exists(path_)) return true;
  DecodedText d;
  if (!ReadTextFile(path_, d, &error)) return false;
  if (!d.problem.isEmpty()) {
    error = d.problem;
    return false;
  }
  t.lines = d.lines;
  if (!t.lines.isEmpty() && t.lines.last().isEmpty()) t.lines.removeLast();  // the final line break
  t.encoding = d.encoding;
  return true;
}

bool TUserSqlStore::write(const Text& t, QString& error) const {
  // A fresh home has no data folder yet.
  const QString folder = QFileInfo(path_).absolutePath();
  if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) {
    error = QStringLiteral("Cannot create the folder \"%1\".").arg(folder);
    return false;
  }
  QStringList lines = t.lines;
  lines << QString();  // every line ends with its break
  return WriteFileAtomically(path_, EncodeText(lines, LineBreak::CRLF, t.encoding), &error);
}

bool TUserSqlStore::Names(QStringList& names, QString& error) const {
  Text t;
  names.clear();
  if (!read(t, error)) return false;
  const int at = headerIndex(t.lines, kHeader);
  if (at < 0) return true;
  const int end = sectionEnd(t.lines, at);
  for (int i = at + 1; i < end; ++i)
    if (!t.lines[i].trimmed().isEmpty()) names << t.lines[i];
  std::sort(names.begin(), names.end(),
            [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
  return true;
}

bool TUserSqlStore::Section(const QString& header, std::optional<QString>& text, QString& error) const {
  Text t;
  text.reset();
  if (!read(t, error)) return false;
  const int at = headerIndex(t.lines, header);
  if (at < 0) return true;
  QStringList content = t.lines.mid(at + 1, sectionEnd(t.lines, at) - at - 1);
  // The writer ends each section with one empty line of its own.
  if (!content.isEmpty() && content.last().isEmpty()) content.removeLast();
  text = content.join(QLatin1Char('\n'));
  return true;
}

QString TUserSqlStore::CheckName(const QString& name, const QStringList& names) {
  if (name.trimmed().isEmpty()) return QStringLiteral("A name is needed.");
  for (QChar c : {QLatin1Char('['), QLatin1Char(']'), QLatin1Char('\n'), QLatin1Char('\r')})
    if (name.contains(c)) return QStringLiteral("A name cannot hold \"[\", \"]\" or a line break.");
  for (const QString& n : names)
    if (n.compare(name, Qt::CaseInsensitive) == 0)
      return QStringLiteral("There is already a User SQL named \"%1\".").arg(n);
  return {};
}

bool TUserSqlStore::Add(const QString& name, QString& error) {
  Text t;
  if (!read(t, error)) return false;
  int at = headerIndex(t.lines, kHeader);
  if (at < 0) {
    t.lines.prepend(QLatin1Char('[') + kHeader + QLatin1Char(']'));
    at = 0;
  }
  bool hasNames = false;
  for (int i = at + 1, end = sectionEnd(t.lines, at); i < end; ++i)
    hasNames = hasNames || !t.lines[i].trimmed().isEmpty();
  // Below the first name, as the library always did; right below the
  // header while there is none.
  t.lines.insert(hasNames ? at + 2 : at + 1, name);
  return write(t, error);
}

bool TUserSqlStore::Save(const QString& name, const QString& description, const QString& source,
                         QString& error) {
  Text t;
  if (!read(t, error)) return false;
  eraseSection(t.lines, name + QStringLiteral("\\Desc"));
  eraseSection(t.lines, name + QStringLiteral("\\Source"));
  appendSection(t.lines, name + QStringLiteral("\\Desc"), description);
  appendSection(t.lines, name + QStringLiteral("\\Source"), source);
  return write(t, error);
}

bool TUserSqlStore::Remove(const QString& name, QString& error) {
  Text t;
  if (!read(t, error)) return false;
  const int at = headerIndex(t.lines, kHeader);
  if (at < 0) return true;
  const int end = sectionEnd(t.lines, at);
  int found = -1;
  for (int i = at + 1; i < end && found < 0; ++i)
    if (t.lines[i].compare(name, Qt::CaseInsensitive) == 0) found = i;
  if (found < 0) return true;
  t.lines.removeAt(found);
  eraseSection(t.lines, name + QStringLiteral("\\Desc"));
  eraseSection(t.lines, name + QStringLiteral("\\Source"));
  return write(t, error);
}

bool JoinUserSqls(const QString& fromPath, const QString& toPath, QString& error) {
  const TUserSqlStore from(fromPath);
  TUserSqlStore to(toPath);
  QStringList names, present;
  if (!from.Names(names, error) || !to.Names(present, error)) return false;
  for (const QString& name : names) {
    if (!TUserSqlStore::CheckName(name, present).isEmpty()) continue;
    std::optional<QString> description, source;
    if (!from.Section(name + QStringLiteral("\\Desc"), description, error) ||
        !from.Section(name + QStringLiteral("\\Source"), source, error) || !to.Add(name, error) ||
        !to.Save(name, description.value_or(QString()), source.value_or(QString()), error))
      return false;
    present << name;
  }
  return true;
}

QString UserSqlsPath() {
  TakeInDoubledDataFolder();
  const QString path = QDir(DataFolder()).filePath(QStringLiteral("UserSQLs.ini"));
  // A library left in the doubled folder beside one in the data folder: its
  // entries join this one once, and the old file stays under another name.
  const QString doubled = QDir(DoubledDataFolder()).filePath(QStringLiteral("UserSQLs.ini"));
  if (QFileInfo(doubled).isFile()) {
    QString error;
    if (JoinUserSqls(doubled, path, error)) QFile::rename(doubled, doubled + QStringLiteral(".joined"));
  }
  const QFileInfo info(path);
  if (!info.exists() && !info.isSymLink()) {
    const QString shipped =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("UserSQLs.ini"));
    QFile in(shipped);
    if (in.open(QIODevice::ReadOnly) && MakeDataFolder()) WriteFileAtomically(path, in.readAll());
  }
  return path;
}

}  // namespace qm
