#include "dictionary/DictTemplates.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <stdexcept>

#include "dictionary/DictQuery.h"
#include "dictionary/MainWindowAccess.h"
#include "platform/dialogs/DialogService.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/DataFolder.h"
#include "platform/oda/OraSession.h"
#include "platform/syn/TextFile.h"
#include "services/uniRegistry.h"

namespace qm::dict {

namespace {

QStringList& utilDirsOverride() {
  static QStringList dirs;
  return dirs;
}

const QString kWorkTableQuery = QStringLiteral(R"sql(select packcontent from tmppackgen
where upper(packname) = :OBJECT)sql");
const QString kWorkTableDelete = QStringLiteral(R"sql(delete tmppackgen
where upper(packname) = :OBJECT)sql");

QString generatorFile(bool dataAccess) {
  return dataAccess ? QStringLiteral("GENPACK.SQL") : QStringLiteral("GENFORMPACK.SQL");
}

// The generator's RESULT as lines, without carriage returns.
QStringList resultLines(const QString& result) {
  QStringList lines = result.split(QLatin1Char('\n'));
  for (QString& l : lines)
    if (l.endsWith(QLatin1Char('\r'))) l.chop(1);
  return lines;
}

// Replaces the file in one step: a reader sees the old text or the new one,
// never part of one. Not forced to disk: a generated package can be made
// again, and a flush per file made a hundred packages take seconds.
bool writeReplacing(const QString& path, const QByteArray& bytes, QString& error) {
  return WriteFileAtomically(path, bytes, &error, /*syncToDisk=*/false);
}

// Runs the generator script with '' and the argument by position and
// answers its RESULT.
QString runGenerator(oda::TOraSession& session, const QString& script, const QString& argument) {
  session.ExecSQL(script, {QString(), argument});
  return session.ParamByName(QStringLiteral("RESULT")).AsString();
}

// The generator's work rows are read and deleted again: nothing of it stays.
// It runs after a savepoint and goes back to it, so the session is left as it
// was (no commit of the user's work, and no lock held for the work rows). A
// generator that had to create its work table has committed (DDL) on its
// own: what follows that is its work alone, and is committed too.
class GeneratorWork {
public:
  explicit GeneratorWork(oda::TOraSession& session) : session_(session) {
    session_.ExecSQL(QStringLiteral("savepoint qm_generate"));
  }
  GeneratorWork(const GeneratorWork&) = delete;
  GeneratorWork& operator=(const GeneratorWork&) = delete;
  // A failed generation goes back too; its own error is the one reported.
  ~GeneratorWork() {
    try {
      done();
    } catch (const std::exception&) {}
  }
  void done() {
    if (done_) return;
    done_ = true;
    try {
      session_.ExecSQL(QStringLiteral("rollback to savepoint qm_generate"));
    } catch (const oda::EOraError& e) {
      if (e.ErrorCode() != 1086) throw;
      session_.Commit();
    }
  }

private:
  oda::TOraSession& session_;
  bool done_ = false;
};

// The work row's content (the last row wins), or `fallback` without one;
// the row is deleted afterwards. No commit: the caller's transaction owns it.
QString takeWorkRow(oda::TOraSession& session, const QString& packageName, const QString& fallback,
                    bool* found) {
  const QString key = packageName.toUpper();
  QString text = fallback;
  *found = false;
  {
    DictQuery q(session);
    try {
      q.run(kWorkTableQuery, {{QStringLiteral("OBJECT"), key}});
      for (; !q.eof(); q.next()) {
        text = q.text(0);
        *found = true;
      }
    } catch (const QueryAlreadyReported&) {
      // The runner has shown the error; nothing was read.
    }
  }
  session.ExecSQL(kWorkTableDelete, {key});
  return text;
}

}  // namespace

QStringList UtilDirs() {
  if (!utilDirsOverride().isEmpty()) return utilDirsOverride();
  QStringList dirs;
  dirs << QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("util"));
  for (const QString& d : DataFolders()) dirs << QDir(d).filePath(QStringLiteral("util"));
  dirs.removeDuplicates();
  return dirs;
}

void SetUtilDirs(const QStringList& dirs) { utilDirsOverride() = dirs; }

QString UtilFilePath(const QString& fileName) {
  const QStringList dirs = UtilDirs();
  for (const QString& dirPath : dirs) {
    const QDir dir(dirPath);
    if (dir.exists(fileName)) return dir.filePath(fileName);
    // File names on Linux are case-sensitive; the installation's may not be.
    for (const QString& entry : dir.entryList(QDir::Files | QDir::Readable))
      if (entry.compare(fileName, Qt::CaseInsensitive) == 0) return dir.filePath(entry);
  }
  return dirs.isEmpty() ? fileName : QDir(dirs.first()).filePath(fileName);
}

QString LoadUtilFile(const QString& fileName) {
  const QString path = UtilFilePath(fileName);
  DecodedText decoded;
  if (!ReadTextFile(path, decoded)) {
    MessageDlg(QStringLiteral("Can't load file \"") + path + QStringLiteral("\".\nError loading header file"),
               MsgDlgType::Error, mbOK);
    return {};
  }
  // A string list's text: every line followed by a line break.
  QStringList lines = decoded.lines;
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  QString text;
  for (const QString& l : lines) text += l + QLatin1Char('\n');
  return text;
}

QString FillTemplate(const QString& text, const QString& name, const QString& date) {
  QString out = text;
  out.replace(QStringLiteral("%NAME%"), name, Qt::CaseInsensitive);
  out.replace(QStringLiteral("%SYSDATE%"), date, Qt::CaseInsensitive);
  return out;
}

void NewObjectFromTemplate(oda::TOraSession* session, int kind) {
  QString file, typeWord;
  switch (kind) {
    case tkFunction: file = QStringLiteral("HEADFUNC.SQL"), typeWord = QStringLiteral("FUNCTION"); break;
    case tkPackage: file = QStringLiteral("HEADPACK.SQL"); break;
    case tkProcedure: file = QStringLiteral("HEADPROC.SQL"), typeWord = QStringLiteral("PROCEDURE"); break;
    case tkTrigger: file = QStringLiteral("HEADTRIG.SQL"), typeWord = QStringLiteral("TRIGGER"); break;
    default: return;
  }
  const QString templ = LoadUtilFile(file);
  QString name;
  if (!InputQuery(QStringLiteral("New ..."), QStringLiteral("Name :"), name) || name.isEmpty()) return;
  const QString text =
      FillTemplate(templ, name, QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat));
  IMainServices* main = MainServices();
  if (!main) return;
  if (kind == tkPackage)
    main->OpenPackageEditor(session, name, QStringLiteral("SQL - Package ") + name, text);
  else
    main->OpenObjectEditor(typeWord, QString(), typeWord + QLatin1Char(' '), text);
}

void SetDbmsOutput(oda::TOraSession* session, bool enable) {
  if (!session) return;
  try {
    if (enable)
      session->ExecSQL(QStringLiteral(" begin  sys.dbms_output.enable(:buffer);  end;"),
                       {QString::number(ReadRegInt(QStringLiteral("DBMSOutPutBuffer"), 20000,
                                                   kDbmsOutputBufferMin, kDbmsOutputBufferMax))});
    else
      session->ExecSQL(QStringLiteral(" begin  sys.dbms_output.disable;  end;"));
  } catch (const std::exception& e) {
    ShowMessage(errorText(e));
  }
}

void GetDbmsOutput(oda::TOraSession* session, QString& text) {
  text.clear();
  if (!session) return;
  try {
    // A status other than 0 (1 when the buffer is empty, or anything odd)
    // ends the loop, and so does the cap: it must never run without end.
    for (int n = 0; n < kMaxDbmsOutputLines; ++n) {
      session->ExecSQL(QStringLiteral("begin sys.dbms_output.get_line(:Line, :Status); end; "),
                       {QString(), 0});
      const oda::TOraParam& status = session->ParamByName(QStringLiteral("STATUS"));
      if (status.IsNull() || status.AsInteger() != 0) break;
      text += session->ParamByName(QStringLiteral("LINE")).AsString() + QLatin1Char('\n');
    }
  } catch (const std::exception& e) {
    ShowMessage(errorText(e));
  }
}

void RefreshMainDbmsOutput() {
  if (IMainServices* main = MainServices()) main->RefreshDbmsOutput();
}

QString GeneratedPackageName(const QString& prefix, const QString& tableLine) {
  const qsizetype blank = tableLine.indexOf(QLatin1Char(' '));
  // A line without a blank is the table name itself.
  return prefix + (blank < 0 ? tableLine : tableLine.left(blank));
}

void GeneratePackage(oda::TOraSession* session, QString& argument, bool dataAccess, QString& text) {
  if (!session) throw std::runtime_error("No session");
  const QString script = LoadUtilFile(generatorFile(dataAccess));
  GeneratorWork work(*session);
  const QStringList lines = resultLines(runGenerator(*session, script, argument));
  const QString name = GeneratedPackageName(lines.value(0), lines.value(1));
  bool found = false;
  text = takeWorkRow(*session, name, QStringLiteral("Package not generated ") + name, &found);
  work.done();
  argument = name;
}

void GeneratePackagesToDir(oda::TOraSession* session, const QString& input, const QString& directory,
                           bool dataAccess) {
  if (!session) throw std::runtime_error("No session");
  const QString script = LoadUtilFile(generatorFile(dataAccess));
  GeneratorWork work(*session);
  const QStringList lines = resultLines(runGenerator(*session, script, input));
  const QString prefix = lines.value(0);
  const QDir dir(directory);
  QStringList missing;
  for (qsizetype i = 1; i < lines.size(); ++i) {
    if (lines.at(i).trimmed().isEmpty()) continue;
    const QString name = GeneratedPackageName(prefix, lines.at(i));
    bool found = false;
    const QString text = takeWorkRow(*session, name, QString(), &found);
    // Without a row there is nothing to write: an old or empty text would
    // pass for a package.
    if (!found) {
      missing << QStringLiteral("Package not generated ") + name;
      continue;
    }
    const QString path = dir.filePath(SafeFileName(name) + QStringLiteral(".pkg"));
    if (QString error; !writeReplacing(path, text.toUtf8(), error)) {
      throw std::runtime_error(QStringLiteral("Cannot write file \"%1\". %2").arg(path, error).toStdString());
    }
  }
  work.done();
  if (!missing.isEmpty()) ShowMessage(missing.join(QLatin1Char('\n')));
}

QString SafeFileName(const QString& name) {
  QString out;
  out.reserve(name.size());
  for (const QChar c : name) {
    const bool bad = c.unicode() < 0x20 || c.unicode() == 0x7F || c == u'/' || c == u'\\' || c == u':' ||
                     c == u'*' || c == u'?' || c == u'"' || c == u'<' || c == u'>' || c == u'|';
    out += bad ? QChar(u'_') : c;
  }
  if (out.isEmpty() || out == u"." || out == u"..") return QStringLiteral("_");
  return out;
}

}  // namespace qm::dict
