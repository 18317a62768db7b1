/*
 * Reads the data dictionary for the explorer's pages through DictQuery, using either an ALL_ view
 * bound to an upper-cased owner or the matching USER_ view. The two tab fillers load a tab only
 * when its Tag is -1. A LoadedMark created at their start sets the Tag to 0 on every way out, so a
 * failed load is not tried again by itself. Each filler clears its lists only after its first
 * query has run: a runner-reported failure of that query leaves them empty, and a later failure
 * keeps what was already read.
 */
#include "dictionary/DictReaders.h"

#include <QLabel>
#include <QTreeWidget>
#include <QVariant>

#include "dictionary/DictQuery.h"
#include "dictionary/DictText.h"
#include "dictionary/ListUpdate.h"
#include "dictionary/MainWindowAccess.h"
#include "platform/dialogs/DialogService.h"

namespace qm::dict {

namespace {

// ---- FillTableColumns ----
const QString kColumnsAll = QStringLiteral(
    R"sql(select column_name, nullable, Data_type,
Decode(data_Type,'NUMBER',data_precision,data_length)
Length, data_precision Precision, Data_scale Scale, data_Default
from all_tab_columns where  table_name = :id
and Owner = :Owner)sql");
const QString kColumnsUser = QStringLiteral(
    R"sql(select column_name, nullable, Data_type,
Decode(data_Type,'NUMBER',data_precision,data_length)
Length, data_precision Precision, Data_scale Scale, data_Default
from user_tab_columns where  table_name = :id)sql");
const QString kColCommentsAll = QStringLiteral(
    R"sql(select column_name, comments
from All_col_comments where table_name = :id and Owner = :Owner)sql");
const QString kColCommentsUser = QStringLiteral(R"sql(select column_name, comments
from user_col_comments where table_name = :id)sql");
const QString kTabCommentAll =
    QStringLiteral(R"sql(select comments from all_tab_comments where table_name = :id
and owner = :Owner)sql");
const QString kTabCommentUser =
    QStringLiteral("select comments from user_tab_comments where table_name = :id");
const QString kPrimaryKeyAll = QStringLiteral(
    R"sql(select Constraint_name from
all_constraints
where table_name = :Id
and Constraint_type = 'P'
and owner = :Owner)sql");
const QString kPrimaryKeyUser = QStringLiteral(
    R"sql(select Constraint_name from
user_constraints
where table_name = :Id
and Constraint_type = 'P')sql");
// Bound with the constraint name found by the primary-key query, not with a table name; it has no
// ORDER BY, so the key columns come in whatever order the server returns them.
const QString kKeyColumnsAll = QStringLiteral(
    R"sql(SELECT COLUMN_NAME NAME FROM ALL_CONS_COLUMNS WHERE CONSTRAINT_NAME = :ID
and owner = :Owner)sql");
const QString kKeyColumnsUser =
    QStringLiteral("SELECT COLUMN_NAME NAME FROM USER_CONS_COLUMNS WHERE CONSTRAINT_NAME = :ID");

// ---- FillReferences ----
const QString kUsersOfObject = QStringLiteral(
    "Select  distinct   owner uses_owner,   name object_used,   type from ALL_DEPENDENCIES  where  referenced_owner=:USERNAME and  referenced_name= :Object   and ( referenced_type<>'NON-EXISTENT') and( referenced_type=:Type ) and owner <> 'SYS' and name  <> 'DUAL' ");
// Foreign keys (type 'R') of any table whose referenced constraint has its columns on this object;
// one row per referenced column, ordered by table, constraint and position.
const QString kReferencingTables = QStringLiteral(
    " SELECT  B1.OWNER, B1.TABLE_NAME, InitCap(C1.COLUMN_NAME) COLUMN_NAME, C1.POSITION, B1.CONSTRAINT_NAME FROM  ALL_CONSTRAINTS B1, ALL_CONS_COLUMNS C1  where  B1.R_Constraint_Name = C1.Constraint_name  And B1.R_Owner=C1.Owner  And B1.CONSTRAINT_TYPE = 'R' And C1.Table_name= :Object  And C1.owner = :USERNAME order by B1.Table_name, B1.Constraint_Name, C1.Position");
// A1 is the referenced key (P or U) of the other table and B1 is this object's foreign key; the
// column comes from B1's constraint, so it is this object's own foreign-key column.
const QString kReferencedTables = QStringLiteral(
    "SELECT  A1.OWNER, A1.TABLE_NAME, InitCap(C1.COLUMN_NAME) Column_name, C1.POSITION,  b1.CONSTRAINT_NAME  FROM  ALL_CONSTRAINTS A1, ALL_CONSTRAINTS B1, ALL_CONS_COLUMNS C1  where A1.Constraint_Name = B1.R_Constraint_name  And A1.Owner=B1.R_Owner  And a1.CONSTRAINT_TYPE IN ('P', 'U')  And C1.Table_name=B1.table_name  And C1.Constraint_Name = B1.Constraint_name  And C1.owner = B1.owner  and B1.table_name =:Object  and B1.owner=:UserName  order by A1.Table_name, A1.Constraint_Name, C1.Position");

// ---- IsObjectValid, GetCompileErrors ----
const QString kObjectStatus = QStringLiteral(
    "Select Status from all_objects Where object_name = :OBJECT and object_type = :TYPE and Owner = :USERNAME");
const QString kCompileErrors = QStringLiteral(
    "Select line, position, text from all_Errors  where Name  =:OBJECT and  type = :TYPE and Owner = :USERNAME order by sequence");

// Marks the tab loaded however the filler ends.
class LoadedMark {
public:
  explicit LoadedMark(QWidget* tab) : tab_(tab) {}
  // The destructor runs both on return and during unwinding, so an exception thrown out of a
  // filler still marks the tab loaded.
  ~LoadedMark() { SetTabTag(tab_, 0); }
  LoadedMark(const LoadedMark&) = delete;
  LoadedMark& operator=(const LoadedMark&) = delete;

private:
  QWidget* tab_;
};

// Linear search of the top-level items only; the first item whose column 0 equals the caption
// exactly (case-sensitive) wins, and nullptr comes back when none does.
QTreeWidgetItem* findByCaption(QTreeWidget* list, const QString& caption) {
  for (int i = 0; i < list->topLevelItemCount(); ++i)
    if (list->topLevelItem(i)->text(0) == caption) return list->topLevelItem(i);
  return nullptr;
}

// A reference node: "owner.table (Column, position) constraint TABLE".
QString keyNodeText(const DictQuery& q) {
  // Fields 0..4 in query order are owner, table, column, position and constraint; for example HR,
  // EMP, Deptno, 1, FK_DEPT gives "HR.EMP (Deptno, 1) FK_DEPT TABLE".
  return q.text(0) + QLatin1Char('.') + q.text(1) + QStringLiteral(" (") + q.text(2) + QStringLiteral(", ") +
         q.text(3) + QStringLiteral(") ") + q.text(4) + QStringLiteral(" TABLE");
}

}  // namespace

// A null tab and a tab without a Tag property both read 0, because an invalid QVariant converts to
// 0, so the fillers skip them.
int TabTag(const QWidget* tab) { return tab ? tab->property("Tag").toInt() : 0; }

void SetTabTag(QWidget* tab, int tag) {
  if (tab) tab->setProperty("Tag", tag);
}

void KindName(int kind, QString& word) {
  switch (kind) {
    case 15: word = QStringLiteral("FUNCTION"); break;
    case 16: word = QStringLiteral("PACKAGE"); break;
    case 17: word = QStringLiteral("PROCEDURE"); break;
    case 18: word = QStringLiteral("METHOD"); break;
    case 19: word = QStringLiteral("TRIGGER"); break;
    default: break;
  }
}

void FillTableColumns(oda::TOraSession& session, QWidget* tab, const QString& tableName,
                      QTreeWidget* listView, QLabel* commentLabel, bool useOwner, const QString& owner) {
  // Only -1 means "to load". Loaded, null or otherwise tagged tabs return before the mark exists,
  // so their Tag is left as it was.
  if (TabTag(tab) != -1) return;
  LoadedMark loaded(tab);
  ListUpdate update(listView);
  // Cleared first; if the table-comment query fails or finds no row, the label stays empty.
  commentLabel->clear();
  DictQuery q(session);
  bool columnsRead = false;
  const Bind id{QStringLiteral("id"), tableName};
  const Bind own{QStringLiteral("Owner"), upperAscii(owner)};
  // Only QueryAlreadyReported is caught here; any other error leaves the function, and `loaded`
  // still marks the tab 0.
  try {
    if (useOwner)
      q.run(kColumnsAll, {id, own});
    else
      q.run(kColumnsUser, {id});
    columnsRead = true;
    // The list is cleared only after the column query has run, so a refused first read leaves the
    // clearing to the catch below.
    listView->clear();
    for (; !q.eof(); q.next()) {
      auto* item = new QTreeWidgetItem(listView);
      item->setText(0, q.text(QStringLiteral("COLUMN_NAME")));
      // Fields 1..6 (nullable, type, length, precision, scale, default) go into the columns with
      // the same numbers.
      for (int f = 1; f <= 6; ++f) item->setText(f, q.text(f));
      setItemImage(item, imgColumn);
    }
    q.close();

    if (useOwner)
      q.run(kColCommentsAll, {id, own});
    else
      q.run(kColCommentsUser, {id});
    for (; !q.eof(); q.next()) {
      // Once columns 0..6 are set, columnCount() is 7, so the comment lands in column 7. A comment
      // for a column not in the list is dropped.
      if (QTreeWidgetItem* item = findByCaption(listView, q.text(0)))
        item->setText(item->columnCount(), q.text(1));
    }
    q.close();

    if (useOwner)
      q.run(kTabCommentAll, {id, own});
    else
      q.run(kTabCommentUser, {id});
    // Every row overwrites the label, so when there are several rows the last one wins.
    for (; !q.eof(); q.next()) commentLabel->setText(q.text(0));
    q.close();

    // The same table name, under the bind name the key queries use.
    const Bind keyTable{QStringLiteral("Id"), tableName};
    if (useOwner)
      q.run(kPrimaryKeyAll, {keyTable, own});
    else
      q.run(kPrimaryKeyUser, {keyTable});
    // Only the first key-constraint row is used. No row gives an empty name, and the key-column
    // step is skipped.
    const QString keyName = q.eof() ? QString() : q.text(0);
    q.close();
    if (!keyName.isEmpty()) {
      const Bind key{QStringLiteral("ID"), keyName};
      if (useOwner)
        q.run(kKeyColumnsAll, {key, own});
      else
        q.run(kKeyColumnsUser, {key});
      for (; !q.eof(); q.next()) {
        // Key columns are matched by exact name against column 0 and get the key image in place of
        // the column image.
        if (QTreeWidgetItem* item = findByCaption(listView, q.text(0))) setItemImage(item, imgKeyColumn);
      }
    }
    q.close();
  } catch (const QueryAlreadyReported&) {
    // A failure of the first query empties the list. A later failure leaves the columns already
    // listed, without their remaining comments or key marks.
    if (!columnsRead) listView->clear();
  }
}

void FillReferences(oda::TOraSession& session, const QString& owner, QWidget* tab, const QString& objectName,
                    const QString& objectType, QTreeWidget* usedByTree, QTreeWidget* usesTree) {
  if (TabTag(tab) != -1) return;
  LoadedMark loaded(tab);
  ListUpdate updateUsedBy(usedByTree);
  ListUpdate updateUses(usesTree);
  DictQuery q(session);
  // USERNAME is the upper-cased owner and OBJECT is the name as given. TYPE is bound for the first
  // query only.
  const Bind user{QStringLiteral("USERNAME"), upperAscii(owner)};
  const Bind object{QStringLiteral("OBJECT"), objectName};
  bool usersRead = false;
  try {
    q.run(kUsersOfObject, {user, object, {QStringLiteral("TYPE"), objectType}});
    usersRead = true;
    // Both trees are cleared only after the first query has run; see the catch below.
    usedByTree->clear();
    usesTree->clear();
    for (; !q.eof(); q.next()) {
      auto* node = new QTreeWidgetItem(usedByTree);
      // "owner.name TYPE" for each dependent object. The query leaves out objects owned by SYS and
      // anything named DUAL.
      node->setText(0, q.text(0) + QLatin1Char('.') + q.text(1) + QLatin1Char(' ') + q.text(2));
      setItemImage(node, imgUser);
    }
    q.close();

    // Tables that reference this one go into the same tree as the objects that use it, after them.
    q.run(kReferencingTables, {object, user});
    for (; !q.eof(); q.next()) {
      auto* node = new QTreeWidgetItem(usedByTree);
      node->setText(0, keyNodeText(q));
      setItemImage(node, imgUser);
    }
    q.close();

    q.run(kReferencedTables, {object, user});
    for (; !q.eof(); q.next()) {
      auto* node = new QTreeWidgetItem(usesTree);
      node->setText(0, keyNodeText(q));
      setItemImage(node, imgReferencedTable);
    }
    q.close();
  } catch (const QueryAlreadyReported&) {
    // Only a failure of the first query empties both trees; later failures keep the nodes already
    // added.
    if (!usersRead) {
      usedByTree->clear();
      usesTree->clear();
    }
  }
}

bool IsObjectValid(oda::TOraSession& session, const QString& objectType, const QString& objectName,
                   const QString& owner) {
  try {
    DictQuery q(session);
    q.run(kObjectStatus, {{QStringLiteral("USERNAME"), upperAscii(owner)},
                          {QStringLiteral("OBJECT"), objectName},
                          {QStringLiteral("TYPE"), objectType}});
    // No row, or any status other than VALID, answers false.
    return !q.eof() && q.text(QStringLiteral("STATUS")) == QLatin1String("VALID");
  } catch (const QueryAlreadyReported&) {
  } catch (const std::exception& e) {
    // Errors the runner has not shown are shown here. A QueryAlreadyReported is swallowed, so the
    // user sees each error once.
    ShowMessage(errorText(e));
  }
  return false;
}

void GetCompileErrors(oda::TOraSession& session, const QString& objectType, const QString& objectName,
                      const QString& owner, QString& text) {
  // Cleared first and assigned only after the whole result is read, so any failure leaves it
  // empty.
  text.clear();
  try {
    DictQuery q(session);
    q.run(kCompileErrors, {{QStringLiteral("USERNAME"), upperAscii(owner)},
                           {QStringLiteral("OBJECT"), objectName},
                           {QStringLiteral("TYPE"), objectType}});
    QString out;
    for (; !q.eof(); q.next()) {
      // Each error becomes one line that ends in a carriage return alone, e.g. "Line :3, Position
      // :7 " followed by the message.
      out += QStringLiteral("Line :") + q.text(QStringLiteral("line")) + QStringLiteral(", Position :") +
             q.text(QStringLiteral("position")) + QLatin1Char(' ') + q.text(QStringLiteral("text")) +
             QLatin1Char('\r');
    }
    text = out;
  } catch (const QueryAlreadyReported&) {
  } catch (const std::exception& e) {
    ShowMessage(errorText(e));
  }
}

QStringList PrimaryKeyColumns(oda::TOraSession& session, const QString& owner, const QString& table) {
  DictQuery q(session);
  // Uses open, not run, so no runner is involved and errors propagate. The owner is bound as
  // given, not upper-cased as the fillers do.
  q.open(kPrimaryKeyAll, {{QStringLiteral("Id"), table}, {QStringLiteral("Owner"), owner}});
  const QString keyName = q.eof() ? QString() : q.text(0);
  q.close();
  QStringList columns;
  if (keyName.isEmpty()) return columns;
  q.open(kKeyColumnsAll, {{QStringLiteral("ID"), keyName}, {QStringLiteral("Owner"), owner}});
  for (; !q.eof(); q.next()) columns << q.text(0);
  return columns;
}

}  // namespace qm::dict
