/*
 * Shows a table's Data, Columns, References, Storage and Script tabs, plus toolbar and menu
 * actions for packages, views and truncating. ShowTable marks every tab stale and loads the
 * current one, and each later tab change loads the newly current tab by its index. The Data tab is
 * an editable grid over a smart query selecting every column plus rowid. A header click in the
 * grid re-runs that query with ORDER BY through the OrderAsc and OrderDesc actions. The Columns
 * tab's list also feeds tooltips for the grid's columns and the data view's edits, whenever it has
 * been loaded.
 */
#include "explorer/FrameTableProperties.h"

#include <QAction>
#include <QGuiApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QToolTip>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "dataviews/FrameData.h"
#include "dictionary/DictLists.h"
#include "dictionary/DictQuery.h"
#include "dictionary/DictReaders.h"
#include "dictionary/DictTemplates.h"
#include "dictionary/DictText.h"
#include "dictionary/MainWindowAccess.h"
#include "dictionary/TableScript.h"
#include "explorer/ExplorerImages.h"
#include "explorer/PageSupport.h"
#include "platform/dialogs/DialogService.h"
#include "platform/grid/DataGrid.h"
#include "platform/grid/GridWidgets.h"
#include "platform/oda/Oda.h"
#include "platform/syn/SynEdit.h"
#include "services/frmThread.h"
#include "services/uniRegistry.h"

namespace qm::explorer {

namespace {

// With an owner, all_tables is read for that owner. Otherwise user_tables is read, which holds
// only the session user's own tables.
const QString kStorageAll =
    QStringLiteral("SELECT * from all_tables where table_name = :NAME and OWNER = :OWNER");
const QString kStorageUser = QStringLiteral("SELECT * from user_tables where table_name = :NAME");

// The hourglass for the length of a scope, also when it ends by an exception.
class WaitCursor {
public:
  // Pushes the wait cursor when constructed and pops it when destroyed. Copying is deleted so each
  // push gets exactly one pop.
  WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

// Shows an exception's text in an error dialog.
void showFailure(const std::exception& e) { ShowError(dict::errorText(e)); }

}  // namespace

// Oracle rejects a bare * next to another column, so the star is qualified with the same name that
// follows FROM. rowid is added so each row in the grid can be identified.
QString TfraTableProperties::DataSql(const QString& table, const QString& owner, bool useOwner) {
  const QString t = QualifiedName(table, owner, useOwner);
  return QStringLiteral(" Select ") + t + QStringLiteral(".*, rowid from ") + t;
}

QString TfraTableProperties::OrderSql(const QString& table, const QString& owner, bool useOwner,
                                      const QString& column, bool descending) {
  // For example, column SAL descending gives the data query followed by " Order By " and the
  // column as SqlName writes it, then two spaces and "desc".
  return DataSql(table, owner, useOwner) + QStringLiteral(" Order By ") + dict::SqlName(column) +
         QLatin1Char(' ') + (descending ? QStringLiteral(" desc") : QStringLiteral(" asc"));
}

QString TfraTableProperties::TruncateSql(const QString& table, const QString& owner) {
  // Always qualified with the owner, whatever UseOwner says.
  return QStringLiteral("Truncate Table ") + QualifiedName(table, owner, true);
}

TfraTableProperties::TfraTableProperties(QWidget* owner) : TPropertyPage(owner) {
  setObjectName(QStringLiteral("TfraTableProperties"));
  setFrameShape(QFrame::NoFrame);

  // The last number given to Data, Columns, References, Storage and Script runs 0 to 4 in the
  // order the tabs are added below. showTab reads each action's data as a tab index, so these
  // numbers and the tab order must change together.
  OrderAsc = PageAction(this, "OrderAsc", QStringLiteral("Order Asc"), QStringLiteral("Order Asc"));
  OrderDesc = PageAction(this, "OrderDesc", QStringLiteral("Order Desc"), QStringLiteral("Order Desc"));
  GenBasicPackage = PageAction(this, "GenBasicPackage", QStringLiteral("Generate Data Access Package"),
                               QStringLiteral("Generate Data Access Package"), 16);
  GenFormPackage = PageAction(this, "GenFormPackage", QStringLiteral("Generate Form Services Package"),
                              QStringLiteral("Generate Form Services Package"), 16);
  Data = PageAction(this, "Data", QStringLiteral("View Data ..."), QStringLiteral("Table data "), 11, 0);
  Columns = PageAction(this, "Columns", QStringLiteral("View Columns ..."),
                       QStringLiteral("Table columns ..."), 2, 1);
  References = PageAction(this, "References", QStringLiteral("View References ..."),
                          QStringLiteral("References of table"), 12, 2);
  actStorage = PageAction(this, "actStorage", QStringLiteral("View Storage ..."),
                          QStringLiteral("Information Storage"), 22, 3);
  actScript = PageAction(this, "actScript", QStringLiteral("View Script ..."),
                         QStringLiteral("Table Creation SQL Script"), 14, 4);
  actTruncate =
      PageAction(this, "actTruncate", QStringLiteral("Truncate"), QStringLiteral("Truncate Table"), 36);
  connect(OrderAsc, &QAction::triggered, this, &TfraTableProperties::OrderAscExecute);
  connect(OrderDesc, &QAction::triggered, this, &TfraTableProperties::OrderDescExecute);
  connect(GenBasicPackage, &QAction::triggered, this, &TfraTableProperties::GenBasicPackageExecute);
  connect(GenFormPackage, &QAction::triggered, this, &TfraTableProperties::GenFormPackageExecute);
  // Each view action brings its own tab forward.
  for (QAction* a : {Data, Columns, References, actStorage, actScript})
    connect(a, &QAction::triggered, this, [this, a] { showTab(a); });
  connect(actTruncate, &QAction::triggered, this, &TfraTableProperties::actTruncateExecute);

  tobaTable = new QToolBar(this);
  tobaTable->setObjectName(QStringLiteral("tobaTable"));
  tobaTable->setIconSize(QSize(16, 16));
  tobaTable->addSeparator();
  tobaTable->addActions({GenBasicPackage, GenFormPackage});
  tobaTable->addSeparator();
  tobaTable->addActions({Data, Columns, References, actStorage, actScript});
  tobaTable->addSeparator();
  tobaTable->addAction(actTruncate);

  pomeActions_ = new QMenu(this);
  pomeActions_->setObjectName(QStringLiteral("pomeActions"));
  pomeActions_->addActions({GenBasicPackage, GenFormPackage});
  pomeActions_->addSeparator();
  pomeActions_->addActions({Data, Columns, References, actStorage, actScript});
  pomeActions_->addSeparator();
  pomeActions_->addAction(actTruncate);
  pomeActions_->addSeparator();
  // Data is the menu's default action.
  pomeActions_->setDefaultAction(Data);

  pacoTable = new QTabWidget(this);
  pacoTable->setObjectName(QStringLiteral("pacoTable"));

  // Tab order fixes the indexes that LoadCurrentTab switches on: Data 0, Columns 1, References 2,
  // Storage 3, Script 4.
  tashData = AddPageTab(pacoTable, "tashData", QStringLiteral("Data"));
  fraTableData = new TfraData(tashData);
  fraTableData->setObjectName(QStringLiteral("fraTableData"));
  fraTableData->labRecord->show();
  auto* dataLayout = new QVBoxLayout(tashData);
  dataLayout->setContentsMargins(0, 0, 0, 0);
  dataLayout->addWidget(fraTableData);

  tashColumnsTable = AddPageTab(pacoTable, "tashColumnsTable", QStringLiteral("Columns"));
  labTable = new QLabel(tashColumnsTable);
  labTable->setObjectName(QStringLiteral("labTable"));
  labTable->setAlignment(Qt::AlignCenter);
  labTable->setTextFormat(Qt::PlainText);
  // The column order matters: ColumnHint reads Name from column 0, Nullable from 1, Data Type from
  // 2 and Comments from 7.
  liviColumnsTable =
      ReportList(tashColumnsTable, "liviColumnsTable",
                 {QStringLiteral("Name"), QStringLiteral("Nullable"), QStringLiteral("Data Type"),
                  QStringLiteral("Length"), QStringLiteral("Precision"), QStringLiteral("Scale"),
                  QStringLiteral("Default"), QStringLiteral("Comments")},
                 {125, 40, 67, -1, 55, 45, -1, 175});
  auto* columnsLayout = new QVBoxLayout(tashColumnsTable);
  columnsLayout->setContentsMargins(0, 2, 0, 0);
  columnsLayout->addWidget(labTable);
  columnsLayout->addWidget(liviColumnsTable, 1);

  tashReferencesTable = AddPageTab(pacoTable, "tashReferencesTable", QStringLiteral("References"));
  // Index 2 is the References tab just added.
  pacoTable->setTabToolTip(2, QStringLiteral("Objects Reference"));
  auto* split = new QSplitter(Qt::Vertical, tashReferencesTable);
  trviUseTable = ReferenceTree(split, "trviUseTable");
  trviUseByTable = ReferenceTree(split, "trviUseByTable");
  auto* referencesLayout = new QVBoxLayout(tashReferencesTable);
  referencesLayout->setContentsMargins(0, 0, 0, 0);
  referencesLayout->addWidget(split);

  tashStorage = AddPageTab(pacoTable, "tashStorage", QStringLiteral("&Storage"));
  liviStorage = ReportList(tashStorage, "liviStorage");
  auto* storageLayout = new QVBoxLayout(tashStorage);
  storageLayout->setContentsMargins(0, 0, 0, 0);
  storageLayout->addWidget(liviStorage);

  tashScript = AddPageTab(pacoTable, "tashScript", QStringLiteral("&Script"));
  ediScript = SourceEditor(tashScript, "ediScript");
  auto* scriptLayout = new QVBoxLayout(tashScript);
  scriptLayout->setContentsMargins(0, 0, 0, 0);
  scriptLayout->addWidget(ediScript);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(tobaTable);
  layout->addWidget(pacoTable, 1);
  // The page opens on the Data tab.
  pacoTable->setCurrentWidget(tashData);
  connect(pacoTable, &QTabWidget::currentChanged, this, &TfraTableProperties::LoadCurrentTab);

  smquData = new oda::TSmartQuery(this);
  smquData->setObjectName(QStringLiteral("smquData"));
  smquData->setCheckMode(oda::cmException);
  // Changes made in the grid are not committed automatically.
  smquData->setAutoCommit(false);
  smquData->setLockMode(oda::lmNone);
  // A posted row shows what the table holds (a NUMBER's scale, CHAR's blanks, triggers).
  smquData->setDMLRefresh(true);
  smquData->setKeepPrepared(true);
  smquData->setNumberRange(true);
  smquData->setObjectView(true);
  dasoExplorerData = new oda::TOraDataSource(this);
  dasoExplorerData->setObjectName(QStringLiteral("dasoExplorerData"));
  dasoExplorerData->setDataSet(smquData);
  fraTableData->setDataSource(dasoExplorerData);
  // Scrolling, closing, finishing a fetch, a data reset and each batch of fetched rows all refresh
  // the record label.
  for (auto signal : {&oda::TOraDataSet::AfterScroll, &oda::TOraDataSet::AfterClose,
                      &oda::TOraDataSet::fetchFinished, &oda::TOraDataSet::dataReset})
    connect(smquData, signal, this, &TfraTableProperties::updateRecordLabel);
  connect(smquData, &oda::TOraDataSet::rowsFetched, this, &TfraTableProperties::updateRecordLabel);

  grid::DataGrid* g = fraTableData->dbgrData;
  g->setHeaderClickHandler([this](int column) { dbgrDataColumnClick(column); });
  // The viewport filter lets eventFilter replace the grid's tooltips with column hints. The
  // destructor removes it again.
  g->view()->viewport()->installEventFilter(this);
  for (QTreeWidget* list : {liviColumnsTable, liviStorage})
    connect(list->header(), &QHeaderView::sectionClicked, this,
            [this, list](int column) { liviColumnClick(list, column); });
}

TfraTableProperties::~TfraTableProperties() {
  fraTableData->dbgrData->view()->viewport()->removeEventFilter(this);
  // Cuts the query's signals to the page before its children are destroyed, so nothing emitted
  // during that teardown reaches updateRecordLabel.
  disconnect(smquData, nullptr, this, nullptr);
}

void TfraTableProperties::ShowTable(const QString& name) {
  // All five tabs go stale, so each reloads for the new table when it next becomes current.
  MarkStale({tashData, tashColumnsTable, tashReferencesTable, tashStorage, tashScript});
  SortColumnIndex = -1;
  TableName = name;
  // When the CommentColumns setting is on, loading the Data tab also loads the column list, so
  // hints are ready.
  ShowColumnInfo = ReadRegBool(QStringLiteral("CommentColumns"), false);
  shown(QStringLiteral("ShowTable"), name);
  LoadCurrentTab();
}

void TfraTableProperties::LoadCurrentTab() {
  if (!Session) return;
  try {
    // The cases follow the tab order set in the constructor.
    switch (pacoTable->currentIndex()) {
      case 0: loadData(); break;
      case 1: loadColumns(); break;
      case 2: loadReferences(); break;
      case 3: loadStorage(); break;
      case 4: loadScript(); break;
      default: break;
    }
  } catch (const dict::QueryAlreadyReported&) {
  } catch (const std::exception& e) {
    showFailure(e);
  }
}

void TfraTableProperties::showTab(QAction* action) {
  const int tab = action->data().toInt();
  // Selecting the tab that is already current emits no change, so in that case the tab is loaded
  // directly.
  if (pacoTable->currentIndex() == tab)
    LoadCurrentTab();
  else
    pacoTable->setCurrentIndex(tab);  // its change loads it
}

void TfraTableProperties::loadData() {
  if (dict::TabTag(tashData) != -1) return;
  // The query is rebound only when the page's session has changed.
  if (smquData->Session() != Session) smquData->setSession(Session);
  grid::DataGrid* g = fraTableData->dbgrData;
  {
    // The grid hears of the new rows once, when they are there.
    smquData->DisableControls();
    // The guard re-enables the grid's controls on every way out of this block, including the early
    // return and any exception.
    struct Enable {
      oda::TSmartQuery* q;
      ~Enable() { q->EnableControls(); }
    } enable{smquData};
    fraTableData->ClearDataView();
    // A filter left from the previous table would hide the new rows.
    if (g->isFiltered()) g->clearFilter();
    // Prepared by the runner, which alone tells of a session in use.
    smquData->setSQL(DataSql(TableName, Owner, UseOwner));
    // Loaded even when the query fails: it is tried again at the next show.
    dict::SetTabTag(tashData, 0);
    // When the query does not run, the grid stays cleared, and the rest of the setup is skipped.
    if (ExecuteQuery(smquData) != QueryRun::Ran) return;
  }
  fraTableData->SetupGridColumns(QStringLiteral("ROWID"));
  fraTableData->BuildDataView();
  updateRecordLabel();
  // Column hints need the column list. It is read only when the CommentColumns setting is on or
  // when the Columns tab has already been loaded.
  if (!ShowColumnInfo && dict::TabTag(tashColumnsTable) == -1) return;
  loadColumns();
  // Each edit in the data view gets the hint for the field it shows.
  for (TDBEdit* edit : fraTableData->dataViewEdits()) edit->setToolTip(ColumnHint(edit->DataField()));
  // The key columns' headers get the key image.
  for (int i = liviColumnsTable->topLevelItemCount() - 1; i >= 0; --i) {
    const QTreeWidgetItem* item = liviColumnsTable->topLevelItem(i);
    if (item->data(0, dict::ImageIndexRole).toInt() != dict::imgKeyColumn) continue;
    const int c = g->columnByField(item->text(0));
    // A listed column with no grid column gets no image.
    if (c < 0) continue;
    g->setHeaderIcon(c, ExplorerImage(dict::imgKeyColumn));
    // Widens the header to make room for the image. For example, a width of 80 becomes 98.
    g->setColumnWidth(c, g->columnWidth(c) + 18);
  }
}

void TfraTableProperties::loadColumns() {
  // Unlike the other loaders, this one has no tag check of its own before calling
  // FillTableColumns.
  dict::FillTableColumns(*Session, tashColumnsTable, TableName, liviColumnsTable, labTable, UseOwner, Owner);
}

void TfraTableProperties::loadReferences() {
  if (dict::TabTag(tashReferencesTable) != -1) return;
  dict::FillReferences(*Session, Owner, tashReferencesTable, TableName, QStringLiteral("TABLE"),
                       trviUseByTable, trviUseTable);
  // Both reference trees are sorted ascending on their first column's text.
  SortByText(trviUseByTable, 0, false);
  SortByText(trviUseTable, 0, false);
}

void TfraTableProperties::loadStorage() {
  if (dict::TabTag(tashStorage) != -1) return;
  const QStringList params{QStringLiteral("NAME"), TableName};
  if (UseOwner)
    dict::FillPropertyList(*Session, kStorageAll, params, liviStorage, Owner);
  else
    dict::FillPropertyList(*Session, kStorageUser, params, liviStorage, QString());
  // The tag is set only after the fill returns, so a fill that throws leaves the tab stale and it
  // is read again next time.
  dict::SetTabTag(tashStorage, 0);
}

void TfraTableProperties::loadScript() {
  if (dict::TabTag(tashScript) != -1) return;
  QString script;
  dict::GenerateTableScript(*Session, TableName, script);
  SetSourceText(ediScript, script);
  // Set after the text is in the editor, so a failed script generation is tried again on the next
  // visit.
  dict::SetTabTag(tashScript, 0);
}

// Finds the column by a case-insensitive name match and builds its comments, type and nullability.
// For example: "Salary\nType : NUMBER\nNull : Y". It returns empty when the column is not in the
// list.
QString TfraTableProperties::ColumnHint(const QString& fieldName) const {
  for (int i = 0; i < liviColumnsTable->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = liviColumnsTable->topLevelItem(i);
    if (item->text(0).compare(fieldName, Qt::CaseInsensitive) != 0) continue;
    return item->text(7) + QStringLiteral("\nType : ") + item->text(2) + QStringLiteral("\nNull : ") +
           item->text(1);
  }
  return {};
}

bool TfraTableProperties::eventFilter(QObject* watched, QEvent* event) {
  // Only tooltip events on the grid's viewport are handled here. Every other event goes to the
  // base class.
  if (event->type() == QEvent::ToolTip && watched == fraTableData->dbgrData->view()->viewport())
    return gridHint(event);
  return TPropertyPage::eventFilter(watched, event);
}

bool TfraTableProperties::gridHint(QEvent* event) {
  auto* help = static_cast<QHelpEvent*>(event);
  grid::DataGrid* g = fraTableData->dbgrData;
  QWidget* viewport = g->view()->viewport();
  const int c = g->view()->columnAt(help->pos().x());
  // Hints are looked up only when the column list is loaded: the Columns tab is tagged 0, or the
  // CommentColumns setting made loadData read it.
  const bool known = ShowColumnInfo || dict::TabTag(tashColumnsTable) == 0;
  const QString hint =
      known && c >= 0 && c < g->columnCount() ? ColumnHint(g->column(c).fieldName) : QString();
  if (hint.isEmpty()) {
    QToolTip::hideText();
    event->ignore();
    // Returning true with no text keeps the grid's default tooltip from showing.
    return true;
  }
  // The hint belongs to its column: moving to another one replaces it.
  const QRect column(g->view()->columnViewportPosition(c), 0, g->view()->columnWidth(c), viewport->height());
  // The tooltip closes when the pointer leaves the column's rectangle, and otherwise stays up to
  // 60 seconds.
  QToolTip::showText(help->globalPos(), hint, viewport, column, 60000);
  return true;
}

void TfraTableProperties::updateRecordLabel() {
  const RecordPosition at = CurrentRecordPosition(*smquData, fraTableData->dbgrData);
  QString text;
  if (at.none)
    text = QStringLiteral("Record ???");
  else if (at.allFetched)
    text = QStringLiteral("Record  ") + at.number + QStringLiteral(" / ") + at.count;
  else
    text = QStringLiteral("Record ") + at.number + QStringLiteral(" / ?");
  fraTableData->labRecord->setText(text);
}

void TfraTableProperties::dbgrDataColumnClick(int column) {
  grid::DataGrid* g = fraTableData->dbgrData;
  // A grouped grid and an out-of-range column are ignored.
  if (g->isGrouped() || column < 0 || column >= g->columnCount()) return;
  for (int c = 0; c < g->columnCount(); ++c)
    if (c != column) g->setSortMark(c, grid::SortState::None);
  // OrderColumn is stored even for a LOB column, but the return that follows keeps LOB columns
  // from being ordered, since Oracle cannot sort on a LOB.
  OrderColumn = g->column(column).fieldName;
  const grid::FieldType type = g->column(column).fieldType;
  if (type == grid::FieldType::OraBlob || type == grid::FieldType::OraClob) return;
  // Clicking toggles the column: ascending becomes descending, and anything else becomes
  // ascending.
  if (g->column(column).sortState == grid::SortState::Ascending) {
    g->setSortMark(column, grid::SortState::Descending);
    OrderDesc->trigger();
  } else {
    g->setSortMark(column, grid::SortState::Ascending);
    OrderAsc->trigger();
  }
}

void TfraTableProperties::order(bool descending) {
  // Does nothing without a session or before any grid column has been clicked.
  if (!Session || OrderColumn.isEmpty()) return;
  try {
    if (smquData->Session() != Session) smquData->setSession(Session);
    // The grid keeps its columns, marks and glyphs: it hears of the
    // reopened rows once, when they are there.
    smquData->DisableControls();
    struct Enable {
      oda::TSmartQuery* q;
      ~Enable() { q->EnableControls(); }
    } enable{smquData};
    // The data tab's tag is left as it is, so the ordered rows stay until the next ShowTable.
    smquData->setSQL(OrderSql(TableName, Owner, UseOwner, OrderColumn, descending));
    ExecuteQuery(smquData);
  } catch (const std::exception& e) {
    showFailure(e);
  }
}

void TfraTableProperties::liviColumnClick(QTreeWidget* list, int column) {
  ListColumnClick(list, column, SortColumnIndex, SortDescending);
}

void TfraTableProperties::generatePackage(bool dataAccess) {
  if (!Session) return;
  WaitCursor wait;
  QString answer;
  if (dataAccess) {
    // The data-access package needs error-code values. A cancelled dialog or an empty answer stops
    // generation with a message.
    if (!InputQuery(QStringLiteral("Messages"), QStringLiteral("Values for error codes :"), answer) ||
        answer.isEmpty()) {
      ShowMessage(QStringLiteral("No values for error codes."));
      return;
    }
  }
  // For example, table EMP with the answer 20001 gives "EMP 20001". The form package's empty
  // answer gives "EMP " with a trailing space.
  QString argument = TableName + QLatin1Char(' ') + answer;
  QString text;
  try {
    // On failure the error is shown and no editor opens. WaitCursor restores the cursor on both
    // paths.
    dict::GeneratePackage(Session, argument, dataAccess, text);
  } catch (const std::exception& e) {
    showFailure(e);
    return;
  }
  // The generated text opens in a package editor only when main services are available, titled
  // with the same argument.
  if (dict::IMainServices* main = dict::MainServices())
    main->OpenPackageEditor(Session, argument, QStringLiteral("SQL - Package ") + argument, text,
                            dict::peReadOnlyModified);
}

void TfraTableProperties::actTruncateExecute() {
  if (!Session) return;
  const QString sql = TruncateSql(TableName, Owner);
  // The confirmation shows the exact statement that will run, followed by a question mark.
  if (MessageDlg(sql + QLatin1Char('?'), MsgDlgType::Confirmation, mbYesNo) != mrYes) return;
  QString failure;
  try {
    Session->ExecSQL(sql);
  } catch (const std::exception& e) {
    failure = dict::errorText(e);
  }
  // The page shows what is there now, also after a failure.
  ShowTable(TableName);
  // The error is shown after the reload, so the page is already current when the message appears.
  if (!failure.isEmpty()) ShowError(failure);
}

}  // namespace qm::explorer
