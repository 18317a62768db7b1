/*
 * A tabbed window that chains tables along their foreign keys. Each page holds a frame with a
 * table chooser and a query, and each added page's query takes the previous page's data source as
 * its master. Choosing a table on page n does two things. It refills page n+1's chooser with the
 * tables whose foreign keys point at it. It also reopens page n's query, with a where clause whose
 * binds are filled from the parent page's key columns. Pages are added or removed at the end
 * through the tab context menu, and the first two are never removed. The data dictionary is read
 * through QueryStringList.
 */
#include "dataviews/frmMasterDetail.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QTabWidget>
#include <QVBoxLayout>

#include "dataviews/FrameData.h"
#include "dataviews/FrameMasterDetail.h"
#include "dictionary/DictText.h"
#include "platform/dialogs/DialogService.h"
#include "platform/oda/OraDataSet.h"
#include "platform/oda/OraSession.h"

namespace qm {

namespace {

// Every table the session user owns; these fill the first page's chooser when the window is built.
const char kUserTables[] = "select distinct table_name from user_tables";
// The child tables must be the user's own: only those can be joined and read.
const char kChildTables[] =
    "select distinct a1.table_name from all_constraints a1, all_constraints b1 where a1.r_constraint_name = "
    "b1.constraint_name and a1.r_owner=b1.owner and a1.constraint_type in ('R') and b1.table_name =:P and "
    "b1.owner=:OWNER and a1.owner=:OWNER";
// Each row reads "childConstraint;parentConstraint" for a foreign key from :C to :P. Rows are
// ordered by constraint name, so when several keys qualify, BuildDetailWhere takes the
// alphabetically first.
const char kForeignKeys[] =
    "SELECT  c.constraint_name ||';'|| c.r_constraint_name REF FROM USER_CONSTRAINTS c, USER_CONSTRAINTS p "
    "WHERE c.constraint_type = 'R' and p.owner = c.r_owner and p.constraint_name = c.r_constraint_name AND "
    "P.TABLE_NAME=:P AND c.table_name=:C order by c.constraint_name --hijo ";
// The columns of one constraint in key order, so that position i of a foreign key pairs with
// position i of the key it refers to.
const char kKeyColumns[] =
    "SELECT COLUMN_NAME NAME FROM USER_CONS_COLUMNS WHERE CONSTRAINT_NAME = :NAME ORDER BY POSITION";
// Caption of a page whose chooser has no table, and of a newly added page.
const char kNull[] = "<Null>";

// Shows the busy cursor for its scope and restores it on the way out, thrown exceptions included.
struct WaitCursor {
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

// Pairs columns by position and stops at the shorter list. Example: child (DEPT_ID, LOC) and
// parent (ID, CODE) give " Where " + SqlName(DEPT_ID) + "=:P1 AND " + SqlName(LOC) + "=:P2", with
// master fields ID, CODE and binds P1, P2. Two empty lists give an empty where and no fields.
DetailJoin DetailJoinFor(const QStringList& childColumns, const QStringList& parentColumns) {
  DetailJoin join;
  QStringList pairs;
  for (int i = 0; i < parentColumns.size() && i < childColumns.size(); ++i) {
    const QString bind = QStringLiteral("P%1").arg(i + 1);
    pairs << dict::SqlName(childColumns[i]) + QStringLiteral("=:") + bind;
    join.masterFields << parentColumns[i];
    join.detailBinds << bind;
  }
  if (!pairs.isEmpty()) join.where = QStringLiteral(" Where ") + pairs.join(QStringLiteral(" AND "));
  return join;
}

QString DetailSelect(const QString& table) {
  const QString name = dict::SqlName(table);
  // The rowid column is later handed to SetupGridColumns by name. The trailing blank sits before
  // any appended where clause.
  return QStringLiteral("select ") + name + QStringLiteral(".*, rowid from ") + name + QLatin1Char(' ');
}

TforMasterDetail::TforMasterDetail(oda::TOraSession* session, QWidget* parent)
    : QWidget(parent), session_(session) {
  setObjectName(QStringLiteral("forMasterDetail"));
  setWindowTitle(QStringLiteral("Master/Detail"));
  setAttribute(Qt::WA_DeleteOnClose);

  pacoMasterDetail = new QTabWidget(this);
  pacoMasterDetail->setObjectName(QStringLiteral("pacoMasterDetail"));
  pacoMasterDetail->setContextMenuPolicy(Qt::CustomContextMenu);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(pacoMasterDetail);

  // addPage parents the frame to a new page widget, so the frame's parent is the page that
  // tashMain names.
  fraMaster = addPage(QStringLiteral("Master"), nullptr);
  tashMain = fraMaster->parentWidget();
  tashMain->setObjectName(QStringLiteral("tashMain"));
  fraMaster->setObjectName(QStringLiteral("fraMaster"));
  // Passing fraMaster makes the detail query follow the master's data source.
  fraDetail = addPage(QStringLiteral("Detail"), fraMaster);
  tashDetail = fraDetail->parentWidget();
  tashDetail->setObjectName(QStringLiteral("tashDetail"));
  fraDetail->setObjectName(QStringLiteral("fraDetail"));

  pomePages = new QMenu(this);
  pomePages->setObjectName(QStringLiteral("pomePages"));
  Add = pomePages->addAction(QStringLiteral("&Add ..."));
  Add->setObjectName(QStringLiteral("Add"));
  Delete = pomePages->addAction(QStringLiteral("&Delete ..."));
  Delete->setObjectName(QStringLiteral("Delete"));
  connect(Add, &QAction::triggered, this, &TforMasterDetail::AddClick);
  connect(Delete, &QAction::triggered, this, &TforMasterDetail::DeleteClick);
  connect(pacoMasterDetail, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { pomePages->popup(pacoMasterDetail->mapToGlobal(p)); });

  // An error while reading the table list is shown, and the window is still built with an empty
  // chooser.
  FormCreate();
}

// The page is unparented until addTab takes it. The chooser's lambda passes the combo itself so
// the handler can find which page fired; pages can be added later, so no fixed index is used.
TfraMasterDetail* TforMasterDetail::addPage(const QString& caption, TfraMasterDetail* master) {
  auto* page = new QWidget;
  auto* frame = new TfraMasterDetail(session_, page);
  auto* l = new QVBoxLayout(page);
  l->setContentsMargins(0, 0, 0, 0);
  l->addWidget(frame);
  if (master) frame->smquData->setMasterSource(master->dasoData);
  QComboBox* combo = frame->coboTable;
  connect(combo, &QComboBox::activated, this, [this, combo] { fraMastercoboTableChange(combo); });
  pacoMasterDetail->addTab(page, caption);
  return frame;
}

void TforMasterDetail::FormCreate() {
  try {
    fraMaster->setTables(QueryStringList(QString::fromLatin1(kUserTables), QStringLiteral("TABLE_NAME")));
  } catch (const std::exception& e) {
    ShowError(QString::fromUtf8(e.what()));
  }
}

// Binds are set by name as strings before Prepare. All rows are fetched and one column is read
// from each. An error from Prepare or Open propagates to the caller. A query with no rows gives an
// empty list.
QStringList TforMasterDetail::QueryStringList(const QString& sql, const QString& column,
                                              const std::vector<std::pair<QString, QString>>& binds) {
  oda::TSmartQuery q;
  q.setSession(session_);
  q.setFetchAll(true);
  q.setSQL(sql);
  for (const auto& [name, value] : binds) q.ParamByName(name).setAsString(value);
  q.Prepare();
  q.Open();
  WaitCursor wait;
  QStringList list;
  oda::TOraField* field = q.FieldByName(column);
  for (q.First(); !q.Eof(); q.Next()) list << field->AsString();
  q.Close();
  return list;
}

TfraMasterDetail* TforMasterDetail::FrameOnPage(int index) const {
  QWidget* page = pacoMasterDetail->widget(index);
  // Looks only at direct children of the page. An out-of-range index gives a null page and so
  // nullptr.
  return page ? page->findChild<TfraMasterDetail*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

int TforMasterDetail::PageCount() const { return pacoMasterDetail->count(); }

// Example: the first ref "FK_EMP_DEPT;PK_DEPT" cuts at 11, giving foreignKey "FK_EMP_DEPT" and
// parentKey "PK_DEPT". The columns of each constraint are then read and paired by DetailJoinFor.
DetailJoin TforMasterDetail::BuildDetailWhere(const QString& parent, const QString& child) {
  const QStringList refs = QueryStringList(QString::fromLatin1(kForeignKeys), QStringLiteral("REF"),
                                           {{QStringLiteral("P"), parent}, {QStringLiteral("C"), child}});
  if (refs.isEmpty())
    throw oda::EDatabaseError(QStringLiteral("No foreign key of %1 refers to %2.").arg(child, parent));
  const QString& ref = refs.first();
  const int cut = ref.indexOf(QLatin1Char(';'));
  const QString foreignKey = ref.left(cut);
  const QString parentKey = ref.mid(cut + 1);
  const QStringList parentColumns = QueryStringList(QString::fromLatin1(kKeyColumns), QStringLiteral("NAME"),
                                                    {{QStringLiteral("NAME"), parentKey}});
  const QStringList childColumns = QueryStringList(QString::fromLatin1(kKeyColumns), QStringLiteral("NAME"),
                                                   {{QStringLiteral("NAME"), foreignKey}});
  return DetailJoinFor(childColumns, parentColumns);
}

// Used after a failed open so the page shows no rows.
void TforMasterDetail::closePage(TfraMasterDetail* frame) {
  frame->smquData->Close();
  frame->fraData->ClearDataView();
}

void TforMasterDetail::fraMastercoboTableChange(QComboBox* sender) {
  int n = -1;
  for (int i = 0; i < PageCount(); ++i)
    if (FrameOnPage(i) && FrameOnPage(i)->coboTable == sender) n = i;
  if (n < 0) return;
  TfraMasterDetail* f = FrameOnPage(n);
  const QString table = f->Table();
  pacoMasterDetail->setTabText(n, table.isEmpty() ? QString::fromLatin1(kNull) : table);

  try {
    // Only the immediate next page is reset: its choices become the user's tables that reference
    // this one, its query is closed and its caption goes back to <Null>. Pages further on are not
    // touched.
    if (n + 1 < PageCount() && !table.isEmpty()) {
      TfraMasterDetail* next = FrameOnPage(n + 1);
      next->setTables(QueryStringList(
          QString::fromLatin1(kChildTables), QStringLiteral("TABLE_NAME"),
          {{QStringLiteral("P"), table}, {QStringLiteral("OWNER"), dict::upperAscii(session_->Username())}}));
      next->smquData->Close();
      pacoMasterDetail->setTabText(n + 1, QString::fromLatin1(kNull));
    }
    // Choosing no table just closes this page's query.
    if (table.isEmpty()) {
      f->smquData->Close();
      return;
    }
    QString sql = DetailSelect(table);
    DetailJoin join;
    // The first page has no parent, so its query reads the whole table with no master fields.
    const QString parent = n > 0 ? FrameOnPage(n - 1)->Table() : QString();
    if (!parent.isEmpty()) {
      join = BuildDetailWhere(parent, table);
      sql += join.where;
    }
    oda::TSmartQuery* q = f->smquData;
    q->setSQL(sql);
    // Both lists are joined by ';' in the same order, so parent field i fills bind Pi.
    q->setMasterFields(join.masterFields.join(QLatin1Char(';')));
    q->setDetailFields(join.detailBinds.join(QLatin1Char(';')));
    q->Prepare();
    // The old view and any grid filter are dropped before Open, so nothing from the previous table
    // carries over.
    f->fraData->ClearDataView();
    if (f->fraData->dbgrData->isFiltered()) f->fraData->dbgrData->clearFilter();
    q->Open();
    f->fraData->BuildDataView();
    f->fraData->SetupGridColumns(QStringLiteral("ROWID"));
  } catch (const std::exception& e) {
    // The caption names the new table: never leave another table's rows under it.
    closePage(f);
    // Database errors show their own message; anything else shows what().
    const auto* db = dynamic_cast<const oda::EDatabaseError*>(&e);
    ShowError(db ? db->Message() : QString::fromUtf8(e.what()));
  }
}

// The new page follows the last page's data. Its chooser gets tables only when a table is next
// chosen on the page before it.
void TforMasterDetail::AddClick() {
  TfraMasterDetail* last = FrameOnPage(PageCount() - 1);
  addPage(QString::fromLatin1(kNull), last);
}

void TforMasterDetail::DeleteClick() {
  // Master and Detail are always kept, so only pages beyond the second are removed, last first.
  if (PageCount() <= 2) return;
  QWidget* page = pacoMasterDetail->widget(PageCount() - 1);
  pacoMasterDetail->removeTab(PageCount() - 1);
  // removeTab does not delete the page widget, so it is deleted here, taking its frame with it.
  delete page;
}

}  // namespace qm
