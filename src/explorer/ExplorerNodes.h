// What the explorer's tree knows about a node, and the statements it builds
// from that knowledge. Free of widgets so tests can call it directly.
#pragma once

#include <QList>
#include <QString>
#include <Qt>
#include <QtGlobal>
#include <vector>

#include "dictionary/MainWindowAccess.h"

namespace qm::explorer {

// A node's image in the explorer's image list, shared with the pages.
enum ObjectKind : int {
  okFolder = 4,
  okTable = 11,
  okFunction = 15,
  okPackage = 16,
  okProcedure = 17,
  okPackageMember = 18,
  okTrigger = 19,
  okView = 20,
  okDatabase = 21,
  okTablespace = 22,
  okAbstractData = 24,
  okArray = 25,
  okObjectTable = 26,
  okNestedTable = 27,
  okNestedChildTable = 28,
  okIndex = 29,
  okJavaSource = 32,
  okJavaClass = 33,
  okJavaResource = 34,
  okSequence = 35,
};

// A node's state image.
enum ObjectState : int {
  osNone = -1,
  osInvalid = 1,
  osInvalidDisabled = 2,
  osInvalidBody = 3,
  osDisabled = 4,
};

// What a node stands for. Folders are told apart by this, never by their
// caption, so an object that happens to be named like a folder is still an
// object.
enum NodeRole : int {
  nrNone = 0,
  nrPlaceholder,
  nrRoot,
  nrObject,
  nrTables,
  nrSequences,
  nrFunctions,
  nrPackages,
  nrProcedures,
  nrViews,
  nrTriggers,
  nrSynonyms,
  nrTablespaces,
  nrIndexes,
  nrJavaObjects,
  nrJavaClass,
  nrJavaSource,
  nrJavaResource,
  nrObjectTypes,
  nrAbstractData,
  nrArray,
  nrObjectTables,
  nrNestedTable,
  nrNestedChildTable,
  nrTableIndexes,   // "Indexes" below a table
  nrTableTriggers,  // "Triggers" below a table
  nrTable,          // a table of "Tables": its "Indexes" and "Triggers" come on first expansion
};

// Item data roles of the tree's nodes.
constexpr int KindRole = dict::ImageIndexRole;
constexpr int StateRole = Qt::UserRole + 78;
constexpr int OwnerRole = Qt::UserRole + 79;  // empty for the connected user's own objects
constexpr int NameRole = Qt::UserRole + 80;   // the object's name as the dictionary holds it
constexpr int NodeRoleRole = Qt::UserRole + 81;

inline const QString kPlaceholder = QStringLiteral("/-1");

// True when `version` ("9.2.0.1.0") is at least `minimum` ("8.0.5"),
// compared part by part as numbers; missing parts count as 0.
bool VersionAtLeast(const QString& version, const QString& minimum);

// The state of a package from its specification's and its body's status.
int PackageState(const QString& headerStatus, const QString& bodyStatus);
// The state of a trigger from its object status and its trigger status.
int TriggerState(const QString& objectStatus, const QString& triggerStatus);

// A name for a statement: quoted only where Oracle needs it. With an owner
// the name is qualified by it.
QString QualifiedName(const QString& owner, const QString& name);
// A Java name: always quoted, its case and slashes kept.
QString JavaName(const QString& name);

// "Drop <Type> <name>"; empty for a kind that cannot be dropped from the tree.
// An owner (objects reached through a synonym) qualifies the name.
QString DropStatement(int kind, const QString& owner, const QString& name);

struct CompilePass {
  QString statement;
  QString checkType;  // the type the validity and error readers are asked for
  bool bodyPass = false;
};
// The statements of Compile (one pass, two for a plain package compile) or
// Compile with debug info; empty for a kind that cannot be compiled.
QList<CompilePass> CompileStatements(int kind, const QString& owner, const QString& name, bool debug);

// The statement Compile Invalid Objects sends for one row of the list.
QString CompileInvalidStatement(const QString& objectType, const QString& name);

// A filter expression made only of plain characters, escaped punctuation
// and bracket classes of plain characters, perhaps anchored by "^" and "$":
// for a name of ASCII characters it answers what the case-insensitive
// regular expression answers, without the expression's cost per call.
class TSimpleFilter {
public:
  // False when `pattern` holds anything beyond that.
  bool compile(const QString& pattern);
  // 1 or 0; -1 for a name with a non-ASCII character, which the regular
  // expression must answer (its case folding reaches beyond ASCII).
  int match(const QString& name) const;

private:
  struct Atom {
    quint64 bits[2] = {0, 0};  // the ASCII characters it takes
    bool has(char16_t c) const { return (bits[c >> 6] >> (c & 63)) & 1; }
    void add(char16_t c);
  };
  bool matchesAt(const char16_t* s, qsizetype at) const;
  std::vector<Atom> atoms_;
  bool anchorStart_ = false;
  bool anchorEnd_ = false;
};

}  // namespace qm::explorer
