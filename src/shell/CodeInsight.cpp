/*
 * Loads and formats the data behind code completion and parameter hints from the Oracle data
 * dictionary. LoadUserObjects fills a list of lower-case "name kind" entries, optionally behind
 * the modal dialog that RunBehindProgress runs. FindUserObject later looks a typed name up in that
 * list and returns its kind and owner. ObjectMembers uses that kind to list columns, package
 * members or type attributes and methods. LoadParameterLines reads a routine's arguments, and
 * ParameterLines turns them into one coloured line per overload, using the names WordBeforeDot and
 * CallBeforeParen pick out of the edited line.
 */
#include "shell/CodeInsight.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QTimer>

#include "dictionary/DictQuery.h"
#include "dictionary/DictSource.h"
#include "dictionary/DictText.h"
#include "explorer/ExplorerNodes.h"
#include "platform/oda/OraSession.h"
#include "platform/syn/TextIndex.h"

namespace qm::insight {

// Only objects of these five types are listed; each row gives the name and type of one entry.
const QString kUserObjectsSql = QStringLiteral(
    "select object_name, object_type\n"
    "from user_objects\n"
    "where object_type = 'PACKAGE' or\n"
    "object_type = 'VIEW'  or\n"
    "object_type = 'TABLE' or\n"
    "object_type = 'PROCEDURE' or\n"
    "object_type = 'FUNCTION'");
const QString kUserTypesSql = QStringLiteral("select type_name from user_types where TYPECODE = 'OBJECT'");
// Objects owned by SYS that have a synonym of the same name; these become entries with "sys."
// before their kind.
const QString kSysObjectsSql = QStringLiteral(
    "select /*+ CHOOSE */ object_name, object_type\n"
    "from all_objects, all_synonyms\n"
    "where object_name = synonym_name and\n"
    "all_objects.owner  = table_owner and\n"
    "all_objects.owner = 'SYS' and\n"
    "object_type in ('TABLE','PACKAGE','PROCEDURE','FUNCTION','VIEW')");
// Bound with ID STANDARD and OWNER SYS to list the routine names of that package.
const QString kStandardSql = QStringLiteral(
    "select distinct object_name  from all_arguments where package_name = :ID and  OWNER = :OWNER");

namespace {

const QString kColumnsSql = QStringLiteral(
    "select column_name, Data_type from all_tab_columns where table_name = :OBJECT and Owner = :UsrName");
const QString kTypeAttrsSql =
    QStringLiteral("SELECT attr_name, attr_type_name FROM user_TYPE_ATTRS where type_name = :OBJECT");
const QString kTypeMethodsSql =
    QStringLiteral("SELECT DISTINCT METHOD_NAME FROM user_TYPE_methods where type_name = :OBJECT");
const QString kMethodParamsSql = QStringLiteral(
    "select Param_name Argument_name, Param_type_name Data_type, Param_mode In_out, method_no overload "
    "from user_method_params where type_name = :PARENT and method_name = :OBJECT order by method_no, param_no");
const QString kPackageArgumentsSql = QStringLiteral(
    "select Argument_name, Data_type, In_out, overload from all_arguments  where object_name = :OBJECT and "
    "Package_name = :PARENT and Owner = :USRNAME  and data_level < 1  order by overload, Position ");
// Only stand-alone routines: a package's routine of the same name would
// otherwise merge into the hint.
const QString kRoutineArgumentsSql = QStringLiteral(
    " select Argument_name, Data_type, In_out, overload from all_arguments  where object_name = :OBJECT and "
    "Owner = :USRNAME  and package_name is null and data_level < 1  order by overload, Position ");

// Runs one loader query and hands each row to `add`, telling the progress
// every 100 rows.
template <class Add>
void readRows(dict::DictQuery& q, LoadProgress* progress, Add&& add) {
  // The row count only sets the progress maximum, and the loop runs until eof: with 250 rows the
  // progress hears of rows 100 and 200.
  const int count = q.query().RecordCount();
  int n = 0;
  for (; !q.eof(); q.next()) {
    add();
    if (++n % 100 == 0 && progress) progress->Rows(n, count);
  }
}

// "name kind" in lower case, made in one pass over one buffer: the list of
// a large schema is made of tens of thousands of them.
QString entry(const QString& name, QLatin1StringView kindPrefix, const QString& kind) {
  // For "EMP", "SYS." and "TABLE" the size is 3+1+4+5 = 13, and the result is "emp sys.table".
  const qsizetype size = name.size() + 1 + kindPrefix.size() + kind.size();
  QString e(size, Qt::Uninitialized);
  char16_t* out = reinterpret_cast<char16_t*>(e.data());
  bool ascii = true;
  auto put = [&](char16_t c) {
    // ASCII capitals are folded in place by adding 32. Any character from 0x80 up marks the entry,
    // so that toLower lowers the whole entry again and handles the characters this loop cannot.
    if (c >= u'A' && c <= u'Z')
      c = static_cast<char16_t>(c + 32);
    else if (c >= 0x80)
      ascii = false;
    *out++ = c;
  };
  for (QChar c : name) put(c.unicode());
  put(u' ');
  // The prefix is Latin-1, so each byte is taken unsigned as its own code point.
  for (char c : kindPrefix) put(static_cast<char16_t>(static_cast<unsigned char>(c)));
  for (QChar c : kind) put(c.unicode());
  return ascii ? e : std::move(e).toLower();
}

void stage(LoadProgress* progress, const QString& caption) {
  if (progress) progress->Stage(caption);
}

}  // namespace

namespace {

// The loader's dialog: the stage as its caption, user@server as its text.
class DialogProgress final : public LoadProgress {
public:
  // The timer starts with the dialog, so nothing is repainted in the first 100 ms.
  explicit DialogProgress(QProgressDialog& dialog) : dialog_(dialog) { shown_.start(); }
  void Stage(const QString& caption) override {
    dialog_.setWindowTitle(caption);
    // A 0..0 range shows a busy bar until Rows supplies a maximum.
    dialog_.setRange(0, 0);
    if (due()) QCoreApplication::processEvents();
  }
  void Info(const QString& text) override { dialog_.setLabelText(text); }
  void Rows(int position, int maximum) override {
    if (!due()) return;
    dialog_.setMaximum(maximum);
    dialog_.setValue(position);  // modal: processes the pending events
  }

private:
  // Every repaint costs as much as reading many rows: a fast load shows
  // its dialog and is done.
  bool due() {
    // At most one update per 100 ms; a call that is due restarts the clock.
    if (shown_.elapsed() < 100) return false;
    shown_.restart();
    return true;
  }

public:
private:
  QProgressDialog& dialog_;
  QElapsedTimer shown_;
};

}  // namespace

void RunBehindProgress(QWidget* parent, const std::function<void(LoadProgress*)>& load) {
  // A new dialog each time: one kept hidden could stay the application's
  // active window, and the keys would go nowhere.
  QProgressDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("UserObjectsProgress"));
  // Application-modal with no cancel button, so the load cannot be interrupted from the dialog.
  dialog.setWindowModality(Qt::ApplicationModal);
  dialog.setCancelButton(nullptr);
  // Without auto reset and auto close, the dialog stays up when one stage's rows reach the
  // maximum, because later stages follow.
  dialog.setAutoReset(false);
  dialog.setAutoClose(false);
  dialog.setMinimumDuration(0);
  dialog.setMinimumWidth(300);
  dialog.setRange(0, 0);
  DialogProgress progress(dialog);
  // The load starts from the event loop that exec opens, so the dialog is already showing; accept
  // ends exec once the load returns.
  QTimer::singleShot(0, &dialog, [&] {
    load(&progress);
    dialog.accept();
  });
  dialog.exec();
}

bool LoadsObjectTypes(const QString& serverVersion) {
  // Object types are read only when VersionAtLeast reports the server at 8.0.5 or later.
  return explorer::VersionAtLeast(serverVersion, QStringLiteral("8.0.5"));
}

void LoadUserObjects(oda::TOraSession& session, const LoadOptions& options, QStringList& userObjects,
                     QStringList& standardMethods, LoadProgress* progress) {
  stage(progress, QStringLiteral("Loading user objects ..."));
  // The list is cleared only here, so user objects replace earlier entries, while the sys objects
  // below are appended after them.
  if (options.userObjects) {
    if (progress) progress->Info(session.Username() + QLatin1Char('@') + session.Server());
    dict::DictQuery q(session);
    q.run(kUserObjectsSql);
    userObjects.clear();
    userObjects.reserve(q.query().RecordCount());
    readRows(q, progress, [&] { userObjects << entry(q.text(0), {}, q.text(1)); });
    if (LoadsObjectTypes(session.ServerVersion())) {
      stage(progress, QStringLiteral("Loading user types ..."));
      dict::DictQuery types(session);
      types.run(kUserTypesSql);
      readRows(types, progress, [&] { userObjects << entry(types.text(0), {}, QStringLiteral("Object")); });
    }
  }
  // Skipped when logged on as SYS, whatever the case of the user name.
  if (options.sysObjects && session.Username().toUpper() != QLatin1String("SYS")) {
    stage(progress, QStringLiteral("Loading Sys Objects ..."));
    dict::DictQuery q(session);
    q.run(kSysObjectsSql);
    readRows(q, progress, [&] { userObjects << entry(q.text(0), QLatin1StringView("SYS."), q.text(1)); });
  }
  if (options.standard) {
    stage(progress, QStringLiteral("Loading Standard Methods ..."));
    dict::DictQuery q(session);
    q.run(kStandardSql, {{QStringLiteral("ID"), QStringLiteral("STANDARD")},
                         {QStringLiteral("OWNER"), QStringLiteral("SYS")}});
    // Method names are only lowered and trimmed and carry no kind.
    readRows(q, progress, [&] { standardMethods << q.text(0).toLower().trimmed(); });
  }
}

ObjectRef FindUserObject(const QStringList& userObjects, const QString& name, const QString& userName) {
  // Entries are lower case, so the typed name is lowered before comparing; the first entry whose
  // part before the blank matches wins.
  const QString key = name.toLower();
  for (const QString& entry : userObjects) {
    const qsizetype blank = entry.indexOf(u' ');
    if ((blank < 0 ? entry : entry.left(blank)) != key) continue;
    const QString kind = blank < 0 ? QString() : entry.mid(blank + 1);
    const qsizetype dot = kind.indexOf(u'.');
    // A kind without a dot belongs to the user: "emp table" gives TABLE owned by userName, while
    // "emp sys.view" gives VIEW owned by SYS.
    if (dot < 0) return {true, kind.toUpper(), userName};
    return {true, kind.mid(dot + 1).toUpper(), QStringLiteral("SYS")};
  }
  // A name not in the list gives a default-built ObjectRef.
  return {};
}

QStringList PackageMembers(const QString& specText) {
  // Each pattern needs a blank before the name, so a member is found inside the spec text but not
  // at its very start.
  static const QRegularExpression constants(
      QStringLiteral("[\\s\\n]([_a-zA-Z0-9]+)[\\s\\n]+CONSTANT[\\s\\n]"),
      QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression types(QStringLiteral("[\\s\\n](SUBTYPE|TYPE)[\\s]+([_a-zA-Z0-9]+)[\\s\\n]"),
                                        QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression routines(
      QStringLiteral("[\\s\\n](PROCEDURE|FUNCTION)[\\s]+([_a-zA-Z0-9]+)"),
      QRegularExpression::CaseInsensitiveOption);
  QStringList out;
  // Constants come first, then types and subtypes, then routines: " MAX_ROWS CONSTANT " gives
  // "MAX_ROWS Constant", and " TYPE t_rec IS" gives "t_rec TYPE".
  for (auto it = constants.globalMatch(specText); it.hasNext();)
    out << it.next().captured(1) + QStringLiteral(" Constant");
  for (auto it = types.globalMatch(specText); it.hasNext();) {
    const auto m = it.next();
    out << m.captured(2) + QLatin1Char(' ') + m.captured(1);
  }
  for (auto it = routines.globalMatch(specText); it.hasNext();) {
    const auto m = it.next();
    const QString entry = m.captured(2) + QLatin1Char(' ') + m.captured(1);
    if (!out.contains(entry, Qt::CaseInsensitive)) out << entry;  // overloads once
  }
  return out;
}

QStringList ObjectMembers(oda::TOraSession& session, const QString& name, const ObjectRef& object) {
  QStringList out;
  const QString upper = name.toUpper();
  const QString owner = dict::upperAscii(object.owner);
  try {
    // The kind from FindUserObject picks the source; any other kind gives an empty list.
    if (object.kind == QLatin1String("TABLE") || object.kind == QLatin1String("VIEW")) {
      dict::DictQuery q(session);
      q.run(kColumnsSql, {{QStringLiteral("OBJECT"), upper}, {QStringLiteral("USRNAME"), owner}});
      for (; !q.eof(); q.next()) out << (q.text(0) + QLatin1Char(' ') + q.text(1)).toLower();
    } else if (object.kind == QLatin1String("PACKAGE")) {
      QString spec;
      // Only the specification is read, and PackageMembers parses it as plain text.
      dict::GetPackageSource(session, owner, upper, spec, false);
      out = PackageMembers(spec);
    } else if (object.kind == QLatin1String("OBJECT")) {
      dict::DictQuery attrs(session);
      attrs.run(kTypeAttrsSql, {{QStringLiteral("OBJECT"), upper}});
      for (; !attrs.eof(); attrs.next())
        out << attrs.text(0).toLower() + QLatin1Char(' ') + attrs.text(1).toLower();
      dict::DictQuery methods(session);
      methods.run(kTypeMethodsSql, {{QStringLiteral("OBJECT"), upper}});
      for (; !methods.eof(); methods.next()) out << methods.text(0).toLower() + QStringLiteral(" method");
    }
  } catch (const dict::QueryAlreadyReported&) {
    // The list holds what was read.
  } catch (const std::exception&) {
    // A member list is a convenience: no message while the user types.
  }
  // The sort runs after an error as well, so a partial list still comes back ordered.
  out.sort(Qt::CaseInsensitive);
  return out;
}

QString ParameterLines(const QList<ArgumentRow>& rows, const std::function<int(const QString&)>& textWidth,
                       int screenWidth) {
  QString lines, params, result, measure;
  // Each group becomes one line: the parameters with their trailing ", " cut off, then the return
  // part after the parenthesis, all lowered and ended by a newline.
  auto closeGroup = [&] {
    // A group without parameters shows this text; its two trailing blanks are what chopped(2)
    // removes.
    if (params.isEmpty()) params = QStringLiteral("*Not Parameters*  ");
    lines += (QLatin1Char('(') + params.chopped(2) + QLatin1Char(')') + result).toLower() + QLatin1Char('\n');
  };
  bool open = false;
  QString overload;
  for (const ArgumentRow& r : rows) {
    // The rows come ordered by overload, so each new overload value starts a new group.
    if (!open || r.overload != overload) {
      if (open) closeGroup();
      open = true;
      overload = r.overload;
      params.clear();
      result.clear();
      // The measure restarts with "W", so the width check counts one character more than the text
      // itself.
      measure = QStringLiteral("W");
    }
    QString piece = r.name + QStringLiteral(" <c:Blue>") + r.inOut + QStringLiteral("<c:Black> ") +
                    r.dataType + QStringLiteral(", ");
    measure += r.name + QLatin1Char(' ') + r.inOut + QLatin1Char(' ') + r.dataType + QStringLiteral(", ");
    // When the plain text of the line so far, without colour tags, is wider than the screen, this
    // piece starts on a new line and the measure starts over; with no textWidth nothing wraps.
    if (textWidth && textWidth(measure) > screenWidth) {
      piece.prepend(QLatin1Char('\n'));
      measure = QStringLiteral("W");
    }
    // A row with a name is a parameter, and a row with only a data type is the result. For
    // example, rows (A, IN, NUMBER) and ("", OUT, VARCHAR2) give "(a <c:blue>in<c:black>
    // number)<c:blue> return <c:black> varchar2".
    if (!r.name.isEmpty())
      params += piece;
    else if (!r.dataType.isEmpty())
      result = QStringLiteral("<c:blue> Return <c:Black> ") + r.dataType;
  }
  closeGroup();  // no rows at all: the not-parameters line
  return lines;
}

QString LoadParameterLines(oda::TOraSession& session, const QString& prefix, const QString& name,
                           const ObjectRef& object, const std::function<int(const QString&)>& textWidth,
                           int screenWidth, QString* error) {
  QList<ArgumentRow> rows;
  const QString parent = prefix.toUpper();
  const QString routine = name.toUpper();
  const QString owner = dict::upperAscii(object.owner);
  try {
    dict::DictQuery q(session);
    // For an object type, prefix is the type whose method is looked up; otherwise a prefix means a
    // packaged routine, and no prefix means a stand-alone one.
    if (object.kind == QLatin1String("OBJECT"))
      q.run(kMethodParamsSql, {{QStringLiteral("PARENT"), parent}, {QStringLiteral("OBJECT"), routine}});
    else if (!parent.isEmpty())
      q.run(kPackageArgumentsSql, {{QStringLiteral("OBJECT"), routine},
                                   {QStringLiteral("PARENT"), parent},
                                   {QStringLiteral("USRNAME"), owner}});
    else
      q.run(kRoutineArgumentsSql, {{QStringLiteral("OBJECT"), routine}, {QStringLiteral("USRNAME"), owner}});
    for (; !q.eof(); q.next()) rows.append({q.text(0), q.text(1), q.text(2), q.text(3)});
  } catch (const dict::QueryAlreadyReported&) {
    // The runner has shown it.
  } catch (const std::exception& e) {
    // Other errors go to *error when the caller asks for them. The rows read so far are still
    // formatted, and no rows at all give the not-parameters line.
    if (error) *error = dict::errorText(e);
  }
  return ParameterLines(rows, textWidth, screenWidth);
}

QString WordBeforeDot(const QString& line, int caretColumn) {
  // The caret stands after a name and its dot.
  if (caretColumn < 3) return {};
  return WordAt(line, caretColumn - 3);
}

CallName CallBeforeParen(const QString& line, int caretColumn) {
  // The caret stands after a name and its "(".
  if (caretColumn < 2) return {};
  int start = 0;
  CallName call;
  // start receives the column where the name begins, which the next line uses to look for a dot
  // before it.
  call.name = WordAt(line, caretColumn - 2, &start);
  // When a dot stands right before the name, the word read at the dot becomes prefix, the package
  // or type name that LoadParameterLines takes.
  if (!call.name.isEmpty() && start > 0 && line[start - 1] == u'.') call.prefix = WordAt(line, start - 1);
  return call;
}

}  // namespace qm::insight
