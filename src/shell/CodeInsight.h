// What the main window knows for code insight: the user's objects and the
// standard routines (loaded after each connect), the members of one object
// and the parameter lists of one routine, read from the dictionary.
#pragma once

#include "shell/MainWindowLayer.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace qm::oda {
class TOraSession;
}

namespace qm::insight {

// The loader's dictionary queries, run as they stand.
extern const QString kUserObjectsSql;
extern const QString kUserTypesSql;
extern const QString kSysObjectsSql;
extern const QString kStandardSql;

struct LoadOptions {
  bool userObjects = true;  // GetUserObjects
  bool sysObjects = true;   // GetSysObjects
  bool standard = true;     // GetStandarObjs
};

// Told how the load goes; Rows comes at most every 100 rows.
class LoadProgress {
public:
  virtual ~LoadProgress() = default;
  virtual void Stage(const QString& caption) = 0;
  virtual void Info(const QString& text) = 0;
  virtual void Rows(int position, int maximum) = 0;
};

// Runs `load` behind a modal progress dialog, once the dialog shows; the
// dialog follows the stages and rows without repainting more than a few
// times a second.
void RunBehindProgress(QWidget* parent, const std::function<void(LoadProgress*)>& load);

// Servers from 8.0.5 have object types; versions compare as numbers.
bool LoadsObjectTypes(const QString& serverVersion);

// Fills `userObjects` ("name kind", lower case) and `standardMethods` as
// the options allow. An error stops the load and reaches the caller; the
// lists keep what was read.
void LoadUserObjects(oda::TOraSession& session, const LoadOptions& options, QStringList& userObjects,
                     QStringList& standardMethods, LoadProgress* progress = nullptr);

// An entry of the user-object list found by name: its kind upper-cased
// ("TABLE", "PACKAGE", ...) and its owner, SYS for the "sys." entries.
struct ObjectRef {
  bool found = false;
  QString kind;
  QString owner;
};
ObjectRef FindUserObject(const QStringList& userObjects, const QString& name, const QString& userName);

// The constants, types and routines a package header declares (routines
// once however often overloaded), as "NAME Kind" in the order found.
QStringList PackageMembers(const QString& specText);

// The members of `name` of `kind` owned by `owner`, sorted without regard
// to case: a table's or view's columns, a package's declarations, an object
// type's attributes and methods. Read errors end the list quietly.
QStringList ObjectMembers(oda::TOraSession& session, const QString& name, const ObjectRef& object);

// One row of a routine's arguments; a function's return has no name.
struct ArgumentRow {
  QString name;
  QString dataType;
  QString inOut;
  QString overload;
};

// One line per overload, "(name <c:blue>mode<c:black> type, ...)" and a
// function's return, lower case, each ended by LF. `textWidth` measures
// text in pixels; a line breaks before a parameter that would take it past
// `screenWidth`. No rows give "(*not parameters*)".
QString ParameterLines(const QList<ArgumentRow>& rows, const std::function<int(const QString&)>& textWidth,
                       int screenWidth);

// The parameter lines of routine `name` (in package or type `prefix` when
// given) of `kind` owned by `owner`. A read error is left in `error`; the
// lines then hold the rows read before it.
QString LoadParameterLines(oda::TOraSession& session, const QString& prefix, const QString& name,
                           const ObjectRef& object, const std::function<int(const QString&)>& textWidth,
                           int screenWidth, QString* error);

// The word before the caret and, for a call, the word before its dot.
// `caretColumn` is the caret's 1-based column on `line`.
QString WordBeforeDot(const QString& line, int caretColumn);
struct CallName {
  QString prefix;
  QString name;
};
CallName CallBeforeParen(const QString& line, int caretColumn);

}  // namespace qm::insight
