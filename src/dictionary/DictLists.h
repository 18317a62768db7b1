// Any query's result in a report list: as a table, or as name/value lines;
// and the prompt for a statement's macro values.
#pragma once

#include <QString>
#include <QStringList>

class QTreeWidget;

namespace qm::oda {
class TOraSession;
class TOraMacros;
}  // namespace qm::oda

namespace qm::dict {

// `params` holds name, value pairs bound as text; an odd last element is
// ignored. The result's field names become the columns, its rows the items.
// Database errors reach the caller.
void FillListViewFromQuery(oda::TOraSession& session, const QString& sql, const QStringList& params,
                           QTreeWidget* listView);

// One line per field of the result: its name and its value, under
// "Parameter" and "Value    ". A non-empty `owner` is bound as OWNER.
void FillPropertyList(oda::TOraSession& session, const QString& sql, const QStringList& params,
                      QTreeWidget* listView, const QString& owner);

// Asks "Value for '<name>'" for every macro in order and stores the
// answers. A Cancel stops the series and answers false: the statement must
// not run then (an empty value could drop its WHERE clause).
bool AskMacroValues(oda::TOraMacros& macros);

}  // namespace qm::dict
