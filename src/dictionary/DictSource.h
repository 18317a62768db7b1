// CREATE statements rebuilt from the dictionary's stored text of views,
// triggers, object types, packages and stand-alone procedures, so that the
// editors can compile them again unchanged.
#pragma once

#include <QString>
#include <QStringList>

namespace qm::oda {
class TOraSession;
}

namespace qm::dict {

// "CREATE OR REPLACE VIEW name\n(" + the column list (three names on the
// first line, then four a line) + ") AS \n" + text + "\n/\n". Any error
// gives an empty text. With `useOwner` the ALL_ views are read for `owner`.
void GetViewDDL(oda::TOraSession& session, const QString& owner, const QString& viewName, QString& text,
                bool useOwner);
// The text GetViewDDL makes of a view's columns and query.
QString BuildViewDDL(const QString& viewName, const QStringList& columns, const QString& viewText);

// The connected user's trigger: description, optional WHEN clause, body.
// The readers below answer false when the runner already reported an error
// (`text` is then unchanged); other errors reach the caller.
bool GetTriggerDDL(oda::TOraSession& session, const QString& triggerName, QString& text);

// "CREATE " + the type's (or its body's) stored text + "/\n"; empty when
// there is none. A non-empty `owner` reads another schema's.
bool GetTypeSource(oda::TOraSession& session, const QString& owner, const QString& typeName, QString& text,
                   bool isBody);

// "CREATE OR REPLACE " + the package specification or body, ended by "/" on
// a line of its own; empty when there is none.
bool GetPackageSource(oda::TOraSession& session, const QString& owner, const QString& packageName,
                      QString& text, bool isBody);

// "CREATE OR REPLACE " + every source line stored under the name + "\n/".
bool GetProcSource(oda::TOraSession& session, const QString& owner, const QString& objectName, QString& text);

// The texts the readers make of the stored source lines.
QString BuildTypeSource(const QStringList& rows);
QString BuildPackageSource(const QStringList& rows);
QString BuildProcSource(const QStringList& rows);

}  // namespace qm::dict
