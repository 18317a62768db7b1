/*
 * Builds the sessions monitor. A master query joins v$session, v$sess_io and v$process, and three
 * detail queries follow its current row: open cursors, locked objects and connect info. A fourth
 * query follows the current cursor and reads its statement text in pieces. butRefreshClick closes
 * everything and reopens the master, then each detail, rebuilding each grid. After that, the data
 * sources' DataChange signals keep the details and the SQL memo in step with the selected rows.
 * Session rows are coloured by status, and Kill issues ALTER SYSTEM KILL SESSION for the current
 * row, then refreshes.
 */
#include "explorer/frmSessions.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>
#include <utility>

#include "dataviews/FrameData.h"
#include "platform/dialogs/DialogService.h"
#include "platform/grid/DataGrid.h"
#include "platform/oda/Oda.h"
#include "platform/syn/SynEdit.h"
#include "services/AppErrors.h"
#include "services/frmThread.h"

namespace qm {

namespace {

// The quoted aliases become the field names that kSessionColumns and the status colouring look
// for, such as "Status". The (+) outer joins keep sessions that have no I/O or process row.
const char* const kSessionSQL[] = {
    R"(select s.username "User Name",)",
    R"(s.osuser "OS User",)",
    R"(s.status "Status",)",
    R"(lockwait "Lock Wait",)",
    R"(s.program "Program",)",
    R"(Machine  "Machine",)",
    R"(Module "Module",)",
    R"(Action "Action",)",
    R"(s.logon_time "Connect Time",)",
    R"(p.program "P Program",)",
    R"(si.physical_reads "Physical Reads",)",
    R"(si.block_gets "Block Gets",)",
    R"(si.consistent_gets "Consistent Gets",)",
    R"(si.block_changes "Block Changes",)",
    R"(si.consistent_changes "Consistent Changes",)",
    R"(s.process "Process",)",
    "p.spid, p.pid, s.serial#, si.sid",
    "from sys.v_$sess_io si, sys.v_$session s, sys.v_$process p",
    "where s.username is not null and ",
    "si.sid(+)=s.sid",
    "and p.addr(+)=s.paddr",
    "order by",
    "s.status, s.username, s.osuser",
};

// No value for :sid is set in this file; this query and the other :sid queries are linked to
// dasoSessions in the constructor.
const char* const kSQLsSQL[] = {"select sql_text, address, hash_value ", "from V$open_cursor ", "where",
                                "sid=:sid "};

// The text comes back in pieces ordered by PIECE; LoadSQLText joins column 0 of every row.
const char* const kSQLSQL[] = {"SELECT SQL_TEXT FROM  V$SQLTEXT_WITH_NEWLINES WHERE",
                               "ADDRESS=HEXTORAW(:address) AND",
                               "HASH_VALUE=TO_NUMBER(:hash_value) ORDER BY PIECE"};

const char* const kLockedSQL[] = {
    R"(select b.Object_Name "Object Name",)",
    R"(       b.Object_Type "Type",)",
    R"(       DECODE(a.locked_mode,0,'None',1,'Null',2,'Row-S',)",
    R"(                            3,'Row-X',4,'Share',5,'S/Row-X',)",
    R"(                            6,'Exclusive',a.Locked_Mode) "Locked Mode")",
    "  from v$locked_object a,all_objects b",
    " where a.object_id = b.object_id",
    "   and a.session_id =:sid",
};

const char* const kConnectInfoSQL[] = {"select authentication_type,osuser,network_service_banner",
                                       "from v$session_connect_info where sid =:sid"};

// The session grid's columns and their widths.
const std::pair<const char*, int> kSessionColumns[] = {
    {"User Name", 101},
    {"OS User", 87},
    {"Status", 52},
    {"Lock Wait", 55},
    {"Program", 101},
    {"Machine", 124},
    {"Module", 65},
    {"Action", 112},
    {"Connect Time", 112},
    {"P Program", 154},
    {"Physical Reads", 79},
    {"Block Gets", 64},
    {"Consistent Gets", 80},
    {"Block Changes", 78},
    {"Consistent Changes", 100},
    {"Process", 58},
    {"SPID", 58},
    {"PID", 64},
    {"SERIAL#", 64},
    {"SID", 64},
};

// Joins with '\n', so each statement keeps its line layout.
template <std::size_t N>
QString joinLines(const char* const (&lines)[N]) {
  QStringList out;
  for (const char* line : lines) out << QString::fromUtf8(line);
  return out.join(QLatin1Char('\n'));
}

// Every query here fetches all rows, with no record checks and no locks.
oda::TSmartQuery* newQuery(QObject* owner, const char* name, const QString& sql) {
  auto* q = new oda::TSmartQuery(owner);
  q->setObjectName(QString::fromLatin1(name));
  q->setFetchAll(true);
  q->setCheckMode(oda::cmNone);
  q->setLockMode(oda::lmNone);
  q->setSQL(sql);
  return q;
}

oda::TOraDataSource* newSource(QObject* owner, const char* name, oda::TOraDataSet* dataSet) {
  auto* s = new oda::TOraDataSource(owner);
  s->setObjectName(QString::fromLatin1(name));
  s->setDataSet(dataSet);
  return s;
}

TfraData* newFrame(QWidget* parent, const char* name, oda::TOraDataSource* source) {
  auto* f = new TfraData(parent);
  f->setObjectName(QString::fromLatin1(name));
  f->paNav->hide();
  f->setDataSource(source);
  return f;
}

QWidget* framed(QWidget* page, QWidget* child) {
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(child);
  return page;
}

}  // namespace

// ACTIVE gives bright green, INACTIVE dark green and KILLED red. Any other status gives an invalid
// QColor, which the cell callback returns unchanged.
QColor SessionStatusColor(const QString& status) {
  if (status == QLatin1String("ACTIVE")) return QColor(0x00, 0xFF, 0x00);
  if (status == QLatin1String("INACTIVE")) return QColor(0x00, 0x80, 0x00);
  if (status == QLatin1String("KILLED")) return QColor(0xFF, 0x00, 0x00);
  return {};
}

// Example: sid "23" and serial "4512" give ALTER SYSTEM KILL SESSION '23,4512'.
QString KillSessionStatement(const QString& sid, const QString& serial) {
  return QStringLiteral("ALTER SYSTEM KILL SESSION '") + sid + QLatin1Char(',') + serial + QLatin1Char('\'');
}

TforSessions::TforSessions(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("forSessions"));
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Sessions"));
  resize(573, 493);

  smquSession = newQuery(this, "smquSession", joinLines(kSessionSQL));
  smquSession->setReadOnly(true);
  smquSession->setAutoCommit(false);
  smquSQLs = newQuery(this, "smquSQLs", joinLines(kSQLsSQL));
  smquSQL = newQuery(this, "smquSQL", joinLines(kSQLSQL));
  smquLocked = newQuery(this, "smquLocked", joinLines(kLockedSQL));
  smquConnectInfo = newQuery(this, "smquConnectInfo", joinLines(kConnectInfoSQL));
  dasoSessions = newSource(this, "dasoSessions", smquSession);
  dasoSQLs = newSource(this, "dasoSQLs", smquSQLs);
  oraLocked = newSource(this, "oraLocked", smquLocked);
  dasoConnectInfo = newSource(this, "dasoConnectInfo", smquConnectInfo);
  // Details follow the current row; the text is rebuilt after its pieces
  // re-opened, so these links come first.
  smquSQLs->setMasterSource(dasoSessions);
  smquSQL->setMasterSource(dasoSQLs);
  smquLocked->setMasterSource(dasoSessions);
  smquConnectInfo->setMasterSource(dasoSessions);
  // The cursor list closes and re-opens on every session row; its pieces
  // open again with it.
  connect(dasoSQLs, &oda::TOraDataSource::DataChange, this, [this] {
    // During a refresh piecesOpen_ is false, so butRefreshClick opens the pieces itself in order.
    // Nothing opens while they are already active or the cursor list is closed.
    if (!piecesOpen_ || smquSQL->Active() || !smquSQLs->Active()) return;
    try {
      smquSQL->Open();
    } catch (const std::exception& e) {
      ShowError(ErrorMessage(e));
    }
  });
  // Any change in cursors, locks or connect info re-reads the memo text. LoadSQLText writes only
  // when the text differs.
  for (oda::TOraDataSource* s : {dasoSQLs, oraLocked, dasoConnectInfo})
    connect(s, &oda::TOraDataSource::DataChange, this, &TforSessions::LoadSQLText);

  auto* split = new QSplitter(Qt::Vertical, this);
  split->setObjectName(QStringLiteral("spliSessions"));
  split->setChildrenCollapsible(false);
  split->setHandleWidth(3);

  fraSessions = newFrame(split, "fraSessions", dasoSessions);
  grid::DataGrid* g = fraSessions->dbgrData;
  g->setKeyField(QStringLiteral("SID"));
  // The callback ignores the column, so every cell of a row gets that row's status colour.
  g->setCellBackground(
      [this](int sourceRow, int column) { return fraSessionsdbgrDataCustomDrawCell(sourceRow, column); });

  pacoOthers = new QTabWidget(split);
  pacoOthers->setObjectName(QStringLiteral("pacoOthers"));

  tashSQLs = new QWidget;
  tashSQLs->setObjectName(QStringLiteral("tashSQLs"));
  auto* sqlSplit = new QSplitter(Qt::Horizontal);
  sqlSplit->setObjectName(QStringLiteral("spliSQL"));
  sqlSplit->setChildrenCollapsible(false);
  fraSQLs = newFrame(sqlSplit, "fraSQLs", dasoSQLs);
  fraSQLs->dbgrData->setKeyField(QStringLiteral("ADDRESS"));
  fraSQLs->dbgrData->setShowGroupPanel(false);
  fraSQLs->dbgrData->setShowFooter(false);
  ediSQL = new TSynMemo(sqlSplit);
  ediSQL->setObjectName(QStringLiteral("ediSQL"));
  QFont courier(QStringLiteral("Courier New"));
  courier.setStyleHint(QFont::Monospace);
  ediSQL->SetEditorFont(courier);
  ediSQL->SetTabWidth(4);
  ediSQL->SetReadOnly(true);
  sqlSplit->addWidget(fraSQLs);
  sqlSplit->addWidget(ediSQL);
  sqlSplit->setSizes({265, 300});
  sqlSplit->setStretchFactor(1, 1);
  pacoOthers->addTab(framed(tashSQLs, sqlSplit), QStringLiteral("&Sentences"));

  tashLocked = new QWidget;
  tashLocked->setObjectName(QStringLiteral("tashLocked"));
  fraLocked = newFrame(tashLocked, "fraLocked", oraLocked);
  pacoOthers->addTab(framed(tashLocked, fraLocked), QStringLiteral("Locked &Objects"));

  tashConnectInfo = new QWidget;
  tashConnectInfo->setObjectName(QStringLiteral("tashConnectInfo"));
  fraConnectInfo = newFrame(tashConnectInfo, "fraConnectInfo", dasoConnectInfo);
  pacoOthers->addTab(framed(tashConnectInfo, fraConnectInfo), QStringLiteral("&Connect info"));

  split->addWidget(fraSessions);
  split->addWidget(pacoOthers);
  split->setSizes({265, 190});
  split->setStretchFactor(1, 1);

  auto* bottom = new QWidget(this);
  bottom->setObjectName(QStringLiteral("paBottom"));
  auto* buttons = new QHBoxLayout(bottom);
  buttons->setContentsMargins(4, 4, 4, 4);
  butRefresh = new QPushButton(QStringLiteral("&Refresh"), bottom);
  butRefresh->setObjectName(QStringLiteral("butRefresh"));
  buKill = new QPushButton(QStringLiteral("&Kill"), bottom);
  buKill->setObjectName(QStringLiteral("buKill"));
  buttons->addWidget(butRefresh);
  buttons->addWidget(buKill);
  buttons->addStretch(1);
  connect(butRefresh, &QPushButton::clicked, this, &TforSessions::butRefreshClick);
  connect(buKill, &QPushButton::clicked, this, &TforSessions::buKillClick);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(split, 1);
  layout->addWidget(bottom);
}

TforSessions::~TforSessions() {
  // The details go first: closing the master must not re-open them.
  for (oda::TSmartQuery* q : {smquSQL, smquSQLs, smquLocked, smquConnectInfo, smquSession})
    q->setMasterSource(nullptr);
}

// All five queries share one session, and it has to be set before the first refresh.
void TforSessions::setSession(oda::TOraSession* session) {
  for (oda::TSmartQuery* q : {smquSession, smquSQLs, smquSQL, smquLocked, smquConnectInfo})
    q->setSession(session);
}

void TforSessions::butRefreshClick() {
  // This keeps the cursor handler from opening the pieces while queries close and reopen; it is
  // set true once smquSQL has been opened here.
  piecesOpen_ = false;
  // Pieces and cursors close before the session query they depend on.
  for (oda::TSmartQuery* q : {smquSQL, smquSQLs, smquSession, smquLocked, smquConnectInfo}) q->Close();
  try {
    // The master opens first so the detail queries have a current session row.
    ExecuteQuery(smquSession);
    fraSessions->ClearDataView();
    fraSessions->BuildDataView();
    applySessionColumns();
    ExecuteQuery(smquSQLs);
    fraSQLs->ClearDataView();
    fraSQLs->BuildDataView();
    ExecuteQuery(smquSQL);
    piecesOpen_ = true;
    LoadSQLText();
    ExecuteQuery(smquLocked);
    fraLocked->ClearDataView();
    fraLocked->BuildDataView();
    ExecuteQuery(smquConnectInfo);
    fraConnectInfo->ClearDataView();
    fraConnectInfo->BuildDataView();
  } catch (const std::exception& e) {
    ShowError(ErrorMessage(e));
  }
}

void TforSessions::applySessionColumns() {
  grid::DataGrid* g = fraSessions->dbgrData;
  g->beginUpdate();
  for (const auto& [field, width] : kSessionColumns) {
    const int c = g->columnByField(QString::fromLatin1(field));
    if (c < 0) continue;
    // Connect Time is shown in a date column, so a column built as another kind is replaced.
    if (field == std::string_view("Connect Time") && g->column(c).kind != grid::ColumnKind::Date)
      fraSessions->ReplaceGridColumn(grid::ColumnKind::Date, c);
    // The designed width, or wider where the caption or the values need it.
    g->bestFit(c);
    // Example: Status is designed at 52. A best fit of 70 gives 70; a best fit of 40 gives 52.
    g->setColumnWidth(c, std::max(width, g->columnWidth(c)));
  }
  g->endUpdate();
}

void TforSessions::buKillClick() {
  // Numbers as the integers they are; a missing row leaves them empty.
  auto text = [this](const char* name) {
    // With no active query or an empty result there is no field, and the statement gets empty
    // parts.
    oda::TOraField* f = smquSession->Active() && !smquSession->IsEmpty()
                            ? smquSession->FindField(QString::fromLatin1(name))
                            : nullptr;
    return f && !f->IsNull() ? QString::number(f->AsInteger()) : QString();
  };
  const QString statement = KillSessionStatement(text("SID"), text("SERIAL#"));
  // The statement is built first, but nothing runs unless the answer is Yes.
  if (MessageDlg(QStringLiteral("Kill the seleted session ?"), MsgDlgType::Warning, mbYesNo) != mrYes) return;
  try {
    // Runs on the master query's own session.
    smquSession->Session()->ExecSQL(statement);
  } catch (const std::exception& e) {
    ShowError(ErrorMessage(e));
    return;
  }
  // Refreshes so the list shows the session's new state.
  butRefreshClick();
}

void TforSessions::LoadSQLText() {
  QString text;
  // An inactive pieces query gives an empty memo.
  if (smquSQL->Active())
    for (int r = 0; r < smquSQL->rowCount(); ++r) text += smquSQL->cellText(r, 0);
  // The comparison skips a rewrite when nothing changed. The memo is writable only for the SetText
  // call.
  if (text != ediSQL->Text()) {
    ediSQL->SetReadOnly(false);
    ediSQL->SetText(text);
    ediSQL->SetReadOnly(true);
  }
}

// Looks for the column captioned "Status" on every call, falling back to column 0 when there is
// none. Its field is then matched to the row source's field list, and the displayed text picks the
// colour.
QColor TforSessions::fraSessionsdbgrDataCustomDrawCell(int sourceRow, int column) const {
  (void)column;
  const grid::DataGrid* g = fraSessions->dbgrData;
  const grid::RowSource* source = g->source();
  if (!source || g->columnCount() == 0) return {};
  int statusColumn = 0;
  for (int c = 0; c < g->columnCount(); ++c)
    if (g->column(c).caption == QLatin1String("Status")) {
      statusColumn = c;
      break;
    }
  const QString field = g->column(statusColumn).fieldName;
  for (int i = 0; i < source->columnCount(); ++i)
    if (source->field(i).name == field) return SessionStatusColor(source->displayText(sourceRow, i));
  return {};
}

}  // namespace qm
