// Readers of the dictionary for the explorer's pages and compile commands:
// type words, columns with comments and key marks, references, validity
// and compile errors.
#pragma once

#include <QString>
#include <QStringList>

class QLabel;
class QTreeWidget;
class QWidget;

namespace qm::oda {
class TOraSession;
}

namespace qm::dict {

// A tab page's load mark: -1 asks its filler to load it, 0 means loaded.
int TabTag(const QWidget* tab);
void SetTabTag(QWidget* tab, int tag);

// The type word of an object kind (15 FUNCTION ... 19 TRIGGER); any other
// kind leaves `word` as it was.
void KindName(int kind, QString& word);

// The columns of a table or view into `listView` (name, then nullable, type,
// length, precision, scale, default and comment), key columns marked, and
// the table's comment into `commentLabel`. Runs only when the tab is
// marked -1; marks it 0 afterwards, also after an error. With `useOwner`
// the ALL_ views are read for `owner`.
void FillTableColumns(oda::TOraSession& session, QWidget* tab, const QString& tableName,
                      QTreeWidget* listView, QLabel* commentLabel, bool useOwner, const QString& owner);

// Objects using the object and tables referencing it into `usedByTree`,
// tables it references into `usesTree`. Same tab rule.
void FillReferences(oda::TOraSession& session, const QString& owner, QWidget* tab, const QString& objectName,
                    const QString& objectType, QTreeWidget* usedByTree, QTreeWidget* usesTree);

// True when the dictionary holds the object as VALID. Errors are shown and
// answer false.
bool IsObjectValid(oda::TOraSession& session, const QString& objectType, const QString& objectName,
                   const QString& owner);

// "Line :l, Position :p text" + CR per error, in order; empty without
// errors. Errors are shown and leave `text` empty.
void GetCompileErrors(oda::TOraSession& session, const QString& objectType, const QString& objectName,
                      const QString& owner, QString& text);

// The columns of the table's primary key, read on the session; empty when
// it has none. Errors propagate.
QStringList PrimaryKeyColumns(oda::TOraSession& session, const QString& owner, const QString& table);

}  // namespace qm::dict
