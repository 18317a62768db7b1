// The script that recreates one table of the connected user: CREATE TABLE
// with columns and key, check and unique constraints, its other indexes,
// foreign keys and comments.
#pragma once

#include <QString>

namespace qm::oda {
class TOraSession;
}

namespace qm::dict {

// On an error the message is shown and `script` keeps what was built
// before the failing section.
void GenerateTableScript(oda::TOraSession& session, const QString& tableName, QString& script);

// The columns of a constraint in key order, joined by ", ". False when the
// runner already reported an error; other errors reach the caller.
bool ConstraintColumns(oda::TOraSession& session, const QString& tableName, const QString& constraintName,
                       const QString& owner, QString& columns);

}  // namespace qm::dict
