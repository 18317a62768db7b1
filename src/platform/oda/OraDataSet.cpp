/*
 * Implements a row-buffered data set over a prepared server statement, along with its background
 * runner, a table variant and the source that forwards its signals to views. setSQL rebuilds
 * macros and parameters; preparing expands the macros and sends the text to the session; Open
 * binds, executes, picks the cursor, builds the fields and fetches a first batch into rows_, and
 * later batches come on demand from Next, Last and setRecNo. Editing writes the edit buffer back
 * through UPDATE, INSERT or DELETE keyed on the row's ROWID in the single target table, so a ROWID
 * column is required. While DisableControls is in effect, view signals collapse into one pending
 * reset that the outermost EnableControls emits. A detail set re-opens with its master's current
 * values bound whenever the master's source reports a data change.
 */
#include "platform/oda/OraDataSet.h"

#include <chrono>

#include "platform/oda/OraSession.h"

namespace qm::oda {

namespace eng = qm::engine;

// ---- TOraCommand -------------------------------------------------------------

TOraCommand::~TOraCommand() { Abandon(); }

void TOraCommand::finish() {
  // The worker is joined before the lease is released, so the worker is done with its lent lease
  // first. Controls are re-enabled to balance the DisableControls made in Execute.
  if (worker_.joinable()) worker_.join();
  started_ = false;
  lease_.Release();
  owner_->EnableControls();
}

void TOraCommand::Abandon() {
  // Does nothing unless a background run was started. Break errors are ignored and the break is
  // retried every 10 ms until the worker clears running_.
  if (!started_) return;
  // A break that comes before the statement reached the server is lost:
  // repeated until the worker ends.
  while (running_.load(std::memory_order_acquire)) {
    try {
      owner_->Break();
    } catch (...) {}
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  finish();
  // Drops any error from the worker, so an abandoned run never throws later.
  error_ = nullptr;
}

void TOraCommand::Execute() {
  // A started run is finished by a second call. While the worker still runs, that call throws the
  // "operation would block" error. Once the worker is done, the call joins it and rethrows the
  // worker's exception, if it had one.
  if (started_) {
    if (running_.load(std::memory_order_acquire))
      throw EOraError(3123, QStringLiteral("operation would block"));
    finish();
    if (std::exception_ptr e = std::exchange(error_, nullptr)) std::rethrow_exception(e);
    return;
  }
  // Without a session, or with a blocking session, the statement runs here on the calling thread.
  if (!owner_->Session() || !owner_->Session()->NonBlocking()) {
    owner_->Execute();
    return;
  }
  TOraSession& session = owner_->session();
  session.connection();  // not connected: fail now, not in the background
  // The lease is taken on this thread and a lent copy goes to the worker. The worker adopts the
  // lent copy before executing and releases it afterwards. The original lease is kept in lease_
  // until finish.
  TOraSessionLease lease = session.TakeLease(QStringLiteral("a background statement"));
  TOraSessionLease lent = lease.Lend();
  owner_->DisableControls();
  // running_ is set before the thread exists, so an Execute or Abandon right after this sees the
  // run as active. The release store paired with an acquire load also makes the worker's error_
  // visible once running_ reads false.
  running_.store(true, std::memory_order_release);
  try {
    worker_ = std::thread([this, lent = std::move(lent)]() mutable {
      try {
        lent.Adopt();
        owner_->Execute();
      } catch (...) {
        error_ = std::current_exception();
      }
      lent.Release();
      running_.store(false, std::memory_order_release);
    });
  } catch (...) {
    // If the thread cannot start, the running flag and the disabled controls are undone before the
    // exception propagates.
    running_.store(false, std::memory_order_release);
    owner_->EnableControls();
    throw;
  }
  lease_ = std::move(lease);
  started_ = true;
}

// ---- TOraDataSet -------------------------------------------------------------

TOraDataSet::TOraDataSet(QObject* parent) : QObject(parent) {}

TOraDataSet::~TOraDataSet() {
  // A background run is abandoned first, so no worker still uses this object while it is closed
  // and unprepared. Errors are swallowed because a destructor must not throw.
  command_.Abandon();
  try {
    Close();
    UnPrepare();
  } catch (...) {}
}

TOraSession* TOraDataSet::Session() const {
  // Falls back to the default session when none was set. session() below throws when neither
  // exists.
  return session_ ? session_.data() : TOraSession::DefaultSession();
}

TOraSession& TOraDataSet::session() const {
  TOraSession* s = Session();
  if (!s) throw EDatabaseError(QStringLiteral("Session is not defined"));
  return *s;
}

void TOraDataSet::setSession(TOraSession* s) {
  // Closes and unprepares against the old session before switching. The new session's
  // BeforeDisconnect does the same directly, through a DirectConnection, so the set lets go of its
  // statement before the disconnect goes ahead.
  if (s == session_) return;
  command_.Abandon();
  Close();
  UnPrepare();
  QObject::disconnect(sessionConn_);
  session_ = s;
  if (s) {
    sessionConn_ = connect(
        s, &TOraSession::BeforeDisconnect, this,
        [this] {
          command_.Abandon();
          Close();
          UnPrepare();
        },
        Qt::DirectConnection);
  }
}

void TOraDataSet::setSQL(const QString& text) {
  command_.Abandon();
  Close();
  UnPrepare();
  sql_ = text;
  // Macros come from the raw text and binds from the expanded text, so a bind that appears only
  // inside a macro's value still becomes a parameter. The update target is cleared so it is
  // derived again.
  macros_.Rebuild(sqltext::macroNames(text));
  params_.Rebuild(sqltext::bindNames(macros_.Expand(text)));
  target_ = {};
  targetChecked_ = false;
}

void TOraDataSet::addSQL(const QString& line) {
  setSQL(sql_.isEmpty() ? line : sql_ + QLatin1Char('\n') + line);
}

// statementText, which subclasses such as TOraTable build, is macro-expanded and converted to CR
// LF line ends.
QString TOraDataSet::FinalSQL() const { return sqltext::toCrLf(macros_.Expand(statementText())); }

void TOraDataSet::rememberError(const EDatabaseError& e) {
  if (auto* ora = dynamic_cast<const EOraError*>(&e))
    errorOffset_ = ora->ErrorOffset() > 0 ? ora->ErrorOffset() : 0;
}

void TOraDataSet::Prepare() {
  if (Prepared()) return;
  internalPrepare();
  // An explicit Prepare claims the statement, so Close and ExecSQL keep it instead of discarding
  // it.
  implicitPrepare_ = false;
}

void TOraDataSet::internalPrepare() {
  errorOffset_ = 0;
  beforePrepare();
  const QString text = FinalSQL();
  // Empty or blank text is rejected before anything reaches the server.
  if (text.trimmed().isEmpty()) throw EDatabaseError(QStringLiteral("SQL statement is empty"));
  try {
    cmd_ = session().prepare(text);
  } catch (const EDatabaseError& e) {
    rememberError(e);
    throw;
  }
  sentText_ = text;
  // Marks the statement as prepared on the set's own behalf, so it is discarded after use unless
  // Prepare or keepPrepared_ keeps it.
  implicitPrepare_ = true;
  // Binds only the server found (e.g. inside macros' values) join the list.
  if (paramsFromText()) {
    params_.Rebuild(sqltext::bindNames(macros_.Expand(statementText())));
    detail::mergeServerBinds(*cmd_, params_);
  }
}

void TOraDataSet::bindParameters(TOraDriverCommand& cmd) { detail::bindParams(cmd, params_, false); }

void TOraDataSet::readParameters(TOraDriverCommand& cmd) { detail::readOutParams(cmd, params_, false); }

void TOraDataSet::UnPrepare() {
  if (Active()) Close();
  cmd_.reset();
  sentText_.clear();
  implicitPrepare_ = false;
}

TStatementKind TOraDataSet::StatementKind() const {
  // Reads as unknown while nothing is prepared.
  return cmd_ ? detail::statementKind(cmd_->kind()) : skUnknown;
}

bool TOraDataSet::ReturnsRows() const {
  // A SELECT always returns rows. A PL/SQL block returns rows only when one of its parameters is a
  // cursor, and other kinds never do.
  if (!cmd_) return false;
  if (cmd_->kind() == eng::StatementKind::Select) return true;
  if (cmd_->kind() != eng::StatementKind::PlSqlBlock) return false;
  for (int i = 0; i < params_.Count(); ++i)
    if (params_.Items(i).DataType() == ftCursor) return true;
  return false;
}

void TOraDataSet::applyMasterParams() {
  // Does nothing without a master or while the master is closed, so parameters keep their earlier
  // values.
  if (!masterSource_ || !masterSource_->DataSet()) return;
  TOraDataSet* master = masterSource_->DataSet();
  if (!master->Active()) return;
  if (!masterFields_.isEmpty()) {
    const QStringList from = masterFields_.split(QLatin1Char(';'));
    const QStringList to = detailFields_.split(QLatin1Char(';'));
    // Master and detail field lists pair up by position, and any extra entries on the longer list
    // are ignored. A detail name with no parameter is skipped.
    for (int i = 0; i < from.size() && i < to.size(); ++i) {
      TOraParam* p = params_.FindParam(to[i].trimmed());
      if (!p) continue;
      // Exact first: a parent may have columns that differ only in case.
      const QString name = from[i].trimmed();
      TOraField* f = nullptr;
      for (int k = 0; k < master->FieldCount() && !f; ++k)
        if (master->Fields(k)->FieldName() == name) f = master->Fields(k);
      if (!f) f = master->FindField(name);
      if (f) p->setServerValue(f->value());
    }
    return;
  }
  // Without explicit field lists, each parameter takes the value of the master field whose name
  // matches it in any letter case.
  for (int i = 0; i < params_.Count(); ++i) {
    TOraParam& p = params_.Items(i);
    if (TOraField* f = master->FindField(p.Name())) p.setServerValue(f->value());
  }
}

void TOraDataSet::bindAndExecute() {
  bindParameters(*cmd_);
  // The monitor hears about the statement before execution, so a statement that fails is logged
  // too.
  session().notifyMonitor(sentText_, params_.Describe());
  try {
    cmd_->execute();
  } catch (const EDatabaseError& e) {
    rememberError(e);
    throw;
  }
  readParameters(*cmd_);
  rowsProcessed_ = cmd_->rowsProcessed();
}

void TOraDataSet::Open() {
  // Returns at once when already active, without raising BeforeOpen.
  if (Active()) return;
  emit BeforeOpen();
  const bool wasPrepared = Prepared();
  if (!wasPrepared) internalPrepare();
  try {
    if (!ReturnsRows()) throw EDatabaseError(QStringLiteral("SQL statement doesn't return rows"));
    applyMasterParams();
    bindAndExecute();
    openCursor();
    if (fetchAll_)
      fetch(-1);
    else
      fetch(fetchRows_);
  } catch (...) {
    // A failed Open drops the cursor and rows, and unprepares only a statement this call prepared,
    // so the set ends up as it was before the call.
    releaseCursor();
    rows_.reset(0);
    if (!wasPrepared) UnPrepare();
    throw;
  }
  // A statement that Open itself prepared is discarded by Close unless keepPrepared_ is set.
  implicitPrepare_ = !wasPrepared;
  // The cursor sits on the first row, or -1 when there are none; eof_ is true only for an empty
  // result.
  cur_ = rows_.rowCount() > 0 ? 0 : -1;
  bof_ = true;
  eof_ = rows_.rowCount() == 0;
  setState(dsBrowse);
  emitReset();
  emit AfterOpen();
  scrolled();
}

void TOraDataSet::openCursor() {
  cursor_ = nullptr;
  cursorOwner_.reset();
  // A SELECT is read through its own command. Otherwise the first cursor parameter that was opened
  // is read, kept alive by cursorOwner_, and having no such cursor is an error.
  if (cmd_->kind() == eng::StatementKind::Select) {
    cursor_ = cmd_.get();
  } else {
    for (int i = 0; i < params_.Count() && !cursor_; ++i) {
      TOraParam& p = params_.Items(i);
      if (p.DataType() == ftCursor && p.cursor()) {
        cursorOwner_ = p.cursor();
        cursor_ = cursorOwner_.get();
      }
    }
    if (!cursor_) throw EDatabaseError(QStringLiteral("Cursor parameter was not opened"));
  }
  // Fields and the row store are rebuilt to the cursor's width, and the update target is cleared
  // because the columns may have changed.
  buildFields(cursor_->columns());
  rows_.reset(FieldCount());
  allFetched_ = false;
  target_ = {};
  targetChecked_ = false;
}

int TOraDataSet::fetch(int max) {
  // A negative max reads to the end. The result is the number of rows added, and it is 0 at once
  // after the cursor ends.
  if (allFetched_ || !cursor_) return 0;
  std::vector<TOraValue> row;
  const int first = rows_.rowCount();
  const std::size_t width = static_cast<std::size_t>(FieldCount());
  int n = 0;
  while (max < 0 || n < max) {
    if (!cursor_->fetch(row)) {
      // The exhausted cursor is released and allFetched_ is set, so further calls reach the server
      // no more.
      releaseCursor();
      allFetched_ = true;
      break;
    }
    // Each row is resized to the field count, so the store always gets full-width rows.
    row.resize(width);
    rows_.append(row);
    ++n;
  }
  if (cmd_ && cmd_->kind() == eng::StatementKind::Select) rowsProcessed_ = rows_.rowCount();
  // While controls are disabled, the range signal becomes a pending reset that EnableControls
  // emits later.
  if (n > 0 && disableCount_ == 0)
    emit rowsFetched(first, first + n - 1);
  else if (n > 0)
    pendingReset_ = true;
  if (allFetched_ && disableCount_ == 0) emit fetchFinished();
  return n;
}

void TOraDataSet::releaseCursor() {
  cursor_ = nullptr;
  cursorOwner_.reset();
}

void TOraDataSet::buildFields(const std::vector<eng::ColumnDesc>& columns) {
  fields_.clear();
  rowidCol_ = -1;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    fields_.push_back(std::make_unique<TOraField>(this, static_cast<int>(i), columns[i]));
    // The first field named ROWID in any letter case becomes rowidCol_, and editing needs it; -1
    // means the set has none.
    if (rowidCol_ < 0 &&
        fields_.back()->FieldName().compare(QLatin1String("ROWID"), Qt::CaseInsensitive) == 0)
      rowidCol_ = static_cast<int>(i);
  }
  fieldsCreated();
}

void TOraDataSet::Close() {
  // Cleared even when inactive, so an explicit Close stops a detail from re-opening with its
  // master.
  reopenWithMaster_ = false;
  if (!Active()) return;
  emit BeforeClose();
  releaseCursor();
  rows_.reset(FieldCount());
  cur_ = -1;
  eof_ = bof_ = true;
  allFetched_ = true;
  editBuf_.clear();
  setState(dsInactive);
  // The statement is discarded only when it was prepared implicitly and keepPrepared_ is off; an
  // explicitly prepared one survives.
  if (implicitPrepare_ && !keepPrepared_) {
    cmd_.reset();
    implicitPrepare_ = false;
  }
  emitReset();
  emit AfterClose();
}

void TOraDataSet::Execute() {
  if (!Prepared()) internalPrepare();
  // A statement that returns rows is re-opened, and anything else runs through ExecSQL.
  if (ReturnsRows()) {
    Close();
    Open();
  } else {
    ExecSQL();
  }
}

void TOraDataSet::ExecSQL() {
  const bool wasPrepared = Prepared();
  if (!wasPrepared) internalPrepare();
  try {
    bindAndExecute();
    // With autoCommit_ on, the session's afterExecute is told the kind of statement that just ran.
    if (autoCommit_) session().afterExecute(cmd_->kind());
  } catch (...) {
    // Whether the run fails or succeeds, a statement prepared by this call is dropped afterwards
    // unless keepPrepared_ is set.
    if (!wasPrepared && !keepPrepared_) UnPrepare();
    throw;
  }
  if (!wasPrepared && !keepPrepared_) {
    cmd_.reset();
    implicitPrepare_ = false;
  }
}

void TOraDataSet::Refresh() {
  if (!Active()) return;
  // After re-opening, the set moves back to the same row index, stopping at the last row if fewer
  // remain. The views get a single reset because controls are disabled around the reload.
  const int keep = cur_;
  DisableControls();
  try {
    Close();
    Open();
    if (keep > 0) MoveBy(keep);
  } catch (...) {
    EnableControls();
    throw;
  }
  EnableControls();
}

void TOraDataSet::Break() {
  // Does nothing when no session is set or available.
  if (TOraSession* s = Session()) s->BreakExecution();
}

// ---- navigation ----

void TOraDataSet::scrolled() {
  emit AfterScroll();
  emitRecord();
}

void TOraDataSet::emitReset() {
  // While controls are disabled, both a reset and a record change collapse into one pending reset.
  if (disableCount_ > 0) {
    pendingReset_ = true;
    return;
  }
  emit dataReset();
  emit recordChanged();
}

void TOraDataSet::emitRecord() {
  if (disableCount_ > 0) {
    pendingReset_ = true;
    return;
  }
  emit recordChanged();
}

void TOraDataSet::setState(TDataSetState s) {
  if (s == state_) return;
  state_ = s;
  emit stateChanged();
}

static void requireBrowse(TDataSetState s) {
  if (s == dsEdit || s == dsInsert) throw EDatabaseError(QStringLiteral("Dataset is in edit or insert mode"));
}

void TOraDataSet::First() {
  if (!Active()) throw EDatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
  requireBrowse(state_);
  cur_ = rows_.rowCount() > 0 ? 0 : -1;
  bof_ = true;
  eof_ = rows_.rowCount() == 0;
  scrolled();
}

void TOraDataSet::Next() {
  if (!Active()) throw EDatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
  requireBrowse(state_);
  // Moves when a held row remains or when a batch fetch adds one. Otherwise only eof_ is set, and
  // the cursor and views stay as they were.
  if (cur_ + 1 < rows_.rowCount() || fetch(fetchRows_) > 0) {
    ++cur_;
    bof_ = false;
    scrolled();
  } else {
    eof_ = true;
  }
}

void TOraDataSet::Prior() {
  if (!Active()) throw EDatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
  requireBrowse(state_);
  // At the first row, Prior only sets bof_ and emits nothing.
  if (cur_ > 0) {
    --cur_;
    eof_ = false;
    scrolled();
  } else {
    bof_ = true;
  }
}

void TOraDataSet::Last() {
  if (!Active()) throw EDatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
  requireBrowse(state_);
  // Fetches every remaining row first. On an empty set cur_ ends at -1 with both flags true.
  fetch(-1);
  cur_ = rows_.rowCount() - 1;
  eof_ = true;
  bof_ = rows_.rowCount() == 0;
  scrolled();
}

// Steps one row at a time through Next and Prior, so batches are fetched as needed, and stops when
// a step fails to move. For example, on row 0 of 3 fully fetched rows, MoveBy(5) moves 2 and
// returns 2.
int TOraDataSet::MoveBy(int distance) {
  int moved = 0;
  while (distance > 0 && !eof_) {
    const int before = cur_;
    Next();
    if (cur_ == before) break;
    --distance;
    ++moved;
  }
  while (distance < 0 && !bof_) {
    const int before = cur_;
    Prior();
    if (cur_ == before) break;
    ++distance;
    --moved;
  }
  return moved;
}

int TOraDataSet::RecNo() const {
  // The number is 1-based, and during an insert it is the insertion point. It is 0 when there is
  // no current row.
  if (state_ == dsInsert) return insertAt_ + 1;
  return cur_ + 1;
}

void TOraDataSet::setRecNo(int recNo) {
  if (!Active() || recNo < 1) return;
  requireBrowse(state_);
  // Fetches batches until the requested row is held or the cursor ends; a number past the end
  // lands on the last row. For example, with 3 rows in all, setRecNo(10) makes cur_ 2.
  while (recNo > rows_.rowCount() && fetch(fetchRows_) > 0) {}
  if (rows_.rowCount() == 0) return;
  cur_ = std::min(recNo, rows_.rowCount()) - 1;
  eof_ = false;
  bof_ = cur_ == 0;
  scrolled();
}

void TOraDataSet::FetchMore() {
  if (Active()) fetch(fetchRows_);
}

int TOraDataSet::RecordSize() const {
  int size = 0;
  for (const auto& f : fields_) size += f->DataSize();
  return size;
}

void TOraDataSet::DisableControls() { ++disableCount_; }

void TOraDataSet::EnableControls() {
  // Calls nest through a counter, and an unmatched EnableControls is ignored. Only the outermost
  // call emits the pending reset.
  if (disableCount_ == 0) return;
  if (--disableCount_ == 0 && pendingReset_) {
    pendingReset_ = false;
    emit dataReset();
    emit recordChanged();
  }
}

// ---- fields ----

TOraField* TOraDataSet::Fields(int index) const {
  if (index < 0 || index >= FieldCount())
    throw EDatabaseError(QStringLiteral("List index out of bounds (%1)").arg(index));
  return fields_[static_cast<std::size_t>(index)].get();
}

TOraField* TOraDataSet::FindField(const QString& name) const {
  // Names match in any letter case, and the first match wins.
  for (const auto& f : fields_)
    if (f->FieldName().compare(name, Qt::CaseInsensitive) == 0) return f.get();
  return nullptr;
}

TOraField* TOraDataSet::FieldByName(const QString& name) const {
  if (TOraField* f = FindField(name)) return f;
  throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(name));
}

TOraValue TOraDataSet::currentValue(int column) const {
  // During an edit or insert, values come from the edit buffer. Otherwise they come from the
  // current held row, or NULL when there is none.
  if (state_ == dsEdit || state_ == dsInsert) return editBuf_.at(static_cast<std::size_t>(column));
  if (cur_ < 0 || cur_ >= rows_.rowCount()) return TOraValue::null();
  return rows_.value(cur_, column);
}

QString TOraDataSet::cellText(int row, int column) const {
  return displayTextFor(cell(row, column), Fields(column)->DataType());
}

QVector<TFieldDef> TOraDataSet::describe() {
  const bool wasPrepared = Prepared();
  // Prepares only to read the column descriptions. The statement is dropped again unless it was
  // already prepared or the set is open.
  if (!wasPrepared) internalPrepare();
  QVector<TFieldDef> defs;
  for (const eng::ColumnDesc& c : cmd_->columns()) {
    TFieldDef d;
    d.Name = QString::fromStdString(c.name);
    if (!describesColumn(d.Name)) continue;
    d.DataType = fieldTypeFor(c);
    d.Size = c.size;
    d.Precision = c.precision;
    d.Scale = c.scale;
    d.Required = !c.nullable;
    defs.push_back(d);
  }
  if (!wasPrepared && !Active()) UnPrepare();
  return defs;
}

// ---- master / detail ----

void TOraDataSet::setMasterSource(TOraDataSource* source) {
  // The old master's connection is always dropped. The new source's DataChange calls masterChanged
  // directly.
  QObject::disconnect(masterConn_);
  masterSource_ = source;
  if (source)
    masterConn_ =
        connect(source, &TOraDataSource::DataChange, this, &TOraDataSet::masterChanged, Qt::DirectConnection);
}

void TOraDataSet::masterChanged() {
  // A detail its master closed opens again with the master, so a chain of
  // details follows a middle one that re-opens.
  if (!(state_ == dsBrowse || (state_ == dsInactive && reopenWithMaster_))) return;
  TOraDataSet* master = masterSource_ ? masterSource_->DataSet() : nullptr;
  if (!master || !master->Active()) {
    if (Active()) {
      Close();
      reopenWithMaster_ = true;
    }
    return;
  }
  reopenWithMaster_ = false;
  // keepPrepared_ is restored on both the success path and the failure path.
  const bool keep = keepPrepared_;
  keepPrepared_ = true;  // the statement stays; only the binds change
  // One reset for the views, with the same fields: a grid keeps its columns
  // and their widths instead of seeing the data set without fields between.
  DisableControls();
  try {
    Close();
    Open();
  } catch (...) {
    keepPrepared_ = keep;
    EnableControls();
    throw;
  }
  keepPrepared_ = keep;
  EnableControls();
}

// ---- editing ----

void TOraDataSet::setCachedUpdates(bool on) {
  // Turning cached updates on always throws, while turning them off is accepted and changes
  // nothing.
  if (on) throw EDatabaseError(QStringLiteral("Cached updates are not supported"));
}

bool TOraDataSet::CanModify() const {
  // Writing needs an open set that is not read-only, has a ROWID column, and has text that reads
  // as a single update target.
  return Active() && !readOnly_ && rowidCol_ >= 0 && sqltext::updateTarget(statementText()).valid();
}

void TOraDataSet::PrepareUpdate() {
  if (CanModify()) ensureTarget();
}

void TOraDataSet::ensureTarget() {
  if (!CanModify()) throw EDatabaseError(QStringLiteral("Cannot modify a read-only dataset"));
  // The target is derived once per cursor, because openCursor and setSQL clear targetChecked_.
  if (targetChecked_) return;
  target_ = sqltext::updateTarget(statementText());
  // Only columns of the table can be written; expressions stay read-only.
  std::unique_ptr<TOraDriverCommand> d =
      session().prepare(QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(target_.table));
  QSet<QString> columns;
  QStringList tableColumns;
  for (const eng::ColumnDesc& c : d->columns()) {
    columns.insert(QString::fromStdString(c.name));
    tableColumns << QString::fromStdString(c.name);
  }
  for (const auto& f : fields_)
    if (!columns.contains(f->FieldName())) f->setReadOnly(true);
  // A field is written to the column of its name only when it shows that
  // column: an expression or another column under the name stays read-only.
  const std::vector<bool> plain = plainColumnFields(statementText(), tableColumns, FieldCount());
  for (int i = 0; i < FieldCount(); ++i)
    if (!plain[static_cast<std::size_t>(i)]) fields_[static_cast<std::size_t>(i)]->setReadOnly(true);
  targetChecked_ = true;
}

// For each field of a single-table SELECT: whether its select item is the
// table's column of the field's own name (a star, or a plain column
// reference not renamed to another column). All false when the select list
// does not read as that.
std::vector<bool> plainColumnFields(const QString& sql, const QStringList& tableColumns, int fieldCount) {
  using sqltext::TokenKind;
  std::vector<bool> out;
  const std::vector<bool> none(static_cast<std::size_t>(std::max(fieldCount, 0)), false);
  const QVector<sqltext::Token> t = sqltext::codeTokens(sql);
  auto sym = [&](int i, char c) {
    return i < t.size() && t[i].kind == TokenKind::Symbol && sql[t[i].start] == QLatin1Char(c);
  };
  auto isName = [&](int i) {
    return i < t.size() && (t[i].kind == TokenKind::Word || t[i].kind == TokenKind::QuotedIdent);
  };
  auto nameOf = [&](int i) {
    if (t[i].kind == TokenKind::Word) return t[i].name;
    QString q = sql.mid(t[i].start + 1, t[i].length - 2);
    return q.replace(QLatin1String("\"\""), QLatin1String("\""));
  };
  // Text that does not start with SELECT gives all false.
  if (t.isEmpty() || t[0].kind != TokenKind::Word || t[0].name != QLatin1String("SELECT")) return none;
  // Split the select list at top-level commas, up to FROM.
  std::vector<std::pair<int, int>> items;
  // depth skips commas inside parentheses, so function arguments do not split an item.
  int depth = 0, start = 1, i = 1;
  for (; i < t.size(); ++i) {
    if (sym(i, '('))
      ++depth;
    else if (sym(i, ')'))
      --depth;
    else if (depth == 0 && sym(i, ',')) {
      items.emplace_back(start, i);
      start = i + 1;
    } else if (depth == 0 && t[i].kind == TokenKind::Word && t[i].name == QLatin1String("FROM")) {
      break;
    }
  }
  // A select list with no top-level FROM gives all false.
  if (i >= t.size()) return none;
  items.emplace_back(start, i);
  for (const auto& [b, e] : items) {
    const int n = e - b;
    // *, or q.* / o.q.*
    const bool star = (n == 1 && sym(b, '*')) || (n >= 3 && sym(e - 1, '*') && sym(e - 2, '.'));
    if (star) {
      for (const QString& c : tableColumns) {
        Q_UNUSED(c);
        out.push_back(true);
      }
      continue;
    }
    // [q.]column [[AS] alias]
    int k = b;
    if (!isName(k)) {
      out.push_back(false);
      continue;
    }
    while (sym(k + 1, '.') && isName(k + 2) && k + 2 < e) k += 2;
    const QString column = nameOf(k);
    ++k;
    QString alias = column;
    if (k < e && t[k].kind == TokenKind::Word && t[k].name == QLatin1String("AS")) ++k;
    if (k < e && isName(k)) alias = nameOf(k++);
    // An item counts only when nothing follows the optional alias, the alias equals the column,
    // and the table has that column. So "sal AS sal" counts, while "sal AS pay" and "sal * 2" do
    // not.
    out.push_back(k == e && alias == column && tableColumns.contains(column));
  }
  // When the item count differs from the field count, every field is treated as not plain.
  if (static_cast<int>(out.size()) != fieldCount) return none;
  // A star item stands for the table's columns in their order.
  return out;
}

void TOraDataSet::setEditValue(int column, const TOraValue& value) {
  if (state_ != dsEdit && state_ != dsInsert)
    throw EDatabaseError(QStringLiteral("Dataset not in edit or insert mode"));
  // at() throws on a bad column index, and the column is flagged modified even if the value is
  // unchanged.
  editBuf_.at(static_cast<std::size_t>(column)) = value;
  modified_.at(static_cast<std::size_t>(column)) = true;
}

QString TOraDataSet::bindNameFor(int column) const {
  const QString name = Fields(column)->FieldName();
  // The field name is used as the bind name only when it is a plain identifier other than ROWID,
  // which is kept for the ROWID binds. Otherwise the name is P plus the 1-based column: a field at
  // index 2 named "A B" binds as :P3.
  return sqltext::isPlainIdentifier(name) && name != QLatin1String("ROWID")
             ? name
             : QStringLiteral("P%1").arg(column + 1);
}

std::unique_ptr<TOraDriverCommand> TOraDataSet::runDml(
    const QString& text, const std::vector<std::pair<QString, TOraValue>>& binds,
    eng::ParamDirection lastDirection) {
  std::unique_ptr<TOraDriverCommand> c = session().prepare(text);
  QStringList described;
  for (std::size_t i = 0; i < binds.size(); ++i) {
    const bool last = i + 1 == binds.size();
    // Every bind is In except the last, which takes lastDirection; Post relies on this to make its
    // trailing ROWID bind an out bind.
    c->bind(binds[i].first.toStdString(), binds[i].second, last ? lastDirection : eng::ParamDirection::In);
    described << QStringLiteral(":%1 = %2")
                     .arg(binds[i].first,
                          binds[i].second.isNull()
                              ? QStringLiteral("NULL")
                              : QLatin1Char('\'') + valueText(binds[i].second) + QLatin1Char('\''));
  }
  // The monitor gets one ":name = 'value'" line per bind, with NULL unquoted.
  session().notifyMonitor(text, described.join(QLatin1Char('\n')));
  c->execute();
  return c;
}

void TOraDataSet::lockCurrent() {
  // Locks only with lmLockImmediate and a current row. NOWAIT makes a row locked elsewhere fail at
  // once, so Edit and Delete stop before changing any state.
  if (lockMode_ != lmLockImmediate || cur_ < 0) return;
  runDml(QStringLiteral("SELECT * FROM %1 WHERE ROWID = :Old_ROWID FOR UPDATE NOWAIT").arg(target_.table),
         {{QStringLiteral("Old_ROWID"), rows_.value(cur_, rowidCol_)}}, eng::ParamDirection::In);
}

void TOraDataSet::Edit() {
  if (state_ == dsEdit || state_ == dsInsert) return;
  ensureTarget();
  if (cur_ < 0) throw EDatabaseError(QStringLiteral("Cannot perform this operation on an empty dataset"));
  lockCurrent();
  // The current row is copied into the edit buffer, and all modified flags start out false.
  rows_.read(cur_, editBuf_);
  modified_.assign(editBuf_.size(), false);
  setState(dsEdit);
  emit AfterEdit();
}

void TOraDataSet::Insert() {
  if (state_ == dsEdit || state_ == dsInsert) return;
  ensureTarget();
  editBuf_.assign(static_cast<std::size_t>(FieldCount()), TOraValue::null());
  modified_.assign(editBuf_.size(), false);
  // A new row goes before the current one, or at position 0 when the set is empty.
  insertAt_ = cur_ < 0 ? 0 : cur_;
  setState(dsInsert);
  emit AfterInsert();
}

void TOraDataSet::Append() {
  if (state_ == dsEdit || state_ == dsInsert) return;
  ensureTarget();
  // Every row is fetched first, so the appended row lands after the last row the server has.
  fetch(-1);
  editBuf_.assign(static_cast<std::size_t>(FieldCount()), TOraValue::null());
  modified_.assign(editBuf_.size(), false);
  insertAt_ = rows_.rowCount();
  setState(dsInsert);
  emit AfterInsert();
}

void TOraDataSet::Cancel() {
  if (state_ != dsEdit && state_ != dsInsert) return;
  // The buffer is discarded, and the held rows were never touched.
  editBuf_.clear();
  setState(dsBrowse);
  emit AfterCancel();
  emitRecord();
}

void TOraDataSet::refreshRow(int row, const TOraValue& rowid) {
  std::unique_ptr<TOraDriverCommand> c =
      runDml(QStringLiteral("SELECT %1.*, ROWID FROM %1 WHERE ROWID = :ROWID").arg(target_.table),
             {{QStringLiteral("ROWID"), rowid}}, eng::ParamDirection::In);
  std::vector<TOraValue> fresh;
  // When the row is gone, cmException throws; otherwise the held values stay as they are.
  if (!c->fetch(fresh)) {
    if (checkMode_ == cmException)
      throw EDatabaseError(QStringLiteral("Refresh failed. Record was deleted by another user"));
    return;
  }
  std::vector<TOraValue> values;
  rows_.read(row, values);
  const auto& cols = c->columns();
  // Fresh columns are matched to fields by name in any letter case, and fields with no match keep
  // their held values.
  for (std::size_t i = 0; i < cols.size() && i < fresh.size(); ++i)
    if (TOraField* f = FindField(QString::fromStdString(cols[i].name)))
      values[static_cast<std::size_t>(f->Index())] = fresh[i];
  rows_.replace(row, values);
}

void TOraDataSet::Post() {
  if (state_ != dsEdit && state_ != dsInsert) return;
  emit BeforePost();
  const QString& table = target_.table;
  std::vector<std::pair<QString, TOraValue>> binds;
  QStringList columns, values;
  for (int i = 0; i < FieldCount(); ++i) {
    // Only fields that were modified and are writable are written.
    if (!modified_[static_cast<std::size_t>(i)] || Fields(i)->ReadOnly()) continue;
    const QString col = sqltext::quoteIdentifier(Fields(i)->FieldName());
    const QString bind = bindNameFor(i);
    columns << col;
    values << QLatin1Char(':') + bind;
    binds.emplace_back(bind, editBuf_[static_cast<std::size_t>(i)]);
  }
  if (state_ == dsEdit) {
    // An edit with no written fields sends no statement and just returns to browse.
    if (!binds.empty()) {
      QStringList sets;
      for (int i = 0; i < columns.size(); ++i) sets << columns[i] + QStringLiteral(" = ") + values[i];
      binds.emplace_back(QStringLiteral("Old_ROWID"), editBuf_[static_cast<std::size_t>(rowidCol_)]);
      std::unique_ptr<TOraDriverCommand> c =
          runDml(QStringLiteral("UPDATE %1 SET %2 WHERE ROWID = :Old_ROWID")
                     .arg(table, sets.join(QStringLiteral(", "))),
                 binds, eng::ParamDirection::In);
      rowsProcessed_ = c->rowsProcessed();
      if (rowsProcessed_ == 0 && checkMode_ == cmException)
        throw EDatabaseError(QStringLiteral("Update failed. Record was changed by another user"));
      rows_.replace(cur_, editBuf_);
      if (dmlRefresh_) refreshRow(cur_, editBuf_[static_cast<std::size_t>(rowidCol_)]);
      if (autoCommit_) session().afterExecute(eng::StatementKind::Update);
    }
    editBuf_.clear();
    setState(dsBrowse);
    if (disableCount_ == 0) emit rowChanged(cur_);
  } else {
    if (columns.isEmpty()) {
      // Nothing set: one column's NULL makes a row of defaults.
      for (int i = 0; i < FieldCount(); ++i) {
        if (Fields(i)->ReadOnly()) continue;
        columns << sqltext::quoteIdentifier(Fields(i)->FieldName());
        values << QStringLiteral("DEFAULT");
        break;
      }
      if (columns.isEmpty()) throw EDatabaseError(QStringLiteral("Cannot modify a read-only dataset"));
    }
    // The ROWID bind must come last, because only the last bind takes the Out direction.
    binds.emplace_back(QStringLiteral("ROWID"), TOraValue::null());
    std::unique_ptr<TOraDriverCommand> c =
        runDml(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) RETURNING ROWID INTO :ROWID")
                   .arg(table, columns.join(QStringLiteral(", ")), values.join(QStringLiteral(", "))),
               binds, eng::ParamDirection::Out);
    rowsProcessed_ = c->rowsProcessed();
    const TOraValue rowid = c->outValue("ROWID");
    // The ROWID returned by the server is stored in the buffer, so later edits and deletes of the
    // new row can find it.
    editBuf_[static_cast<std::size_t>(rowidCol_)] = rowid;
    rows_.insert(insertAt_, editBuf_);
    cur_ = insertAt_;
    eof_ = bof_ = false;
    if (dmlRefresh_ && !rowid.isNull()) refreshRow(cur_, rowid);
    if (autoCommit_) session().afterExecute(eng::StatementKind::Insert);
    editBuf_.clear();
    setState(dsBrowse);
    if (disableCount_ == 0) emit rowInserted(cur_);
  }
  emit AfterPost();
  emitRecord();
}

void TOraDataSet::Delete() {
  // In insert mode nothing exists on the server, so Delete only cancels the insert; pending edits
  // are cancelled before deleting.
  if (state_ == dsInsert) {
    Cancel();
    return;
  }
  if (state_ == dsEdit) Cancel();
  ensureTarget();
  if (cur_ < 0) throw EDatabaseError(QStringLiteral("Cannot perform this operation on an empty dataset"));
  emit BeforeDelete();
  lockCurrent();
  std::unique_ptr<TOraDriverCommand> c =
      runDml(QStringLiteral("DELETE FROM %1 WHERE ROWID = :Old_ROWID").arg(target_.table),
             {{QStringLiteral("Old_ROWID"), rows_.value(cur_, rowidCol_)}}, eng::ParamDirection::In);
  rowsProcessed_ = c->rowsProcessed();
  if (rowsProcessed_ == 0 && checkMode_ == cmException)
    throw EDatabaseError(QStringLiteral("Delete failed. Record was changed by another user"));
  if (autoCommit_) session().afterExecute(eng::StatementKind::Delete);
  const int removed = cur_;
  rows_.remove(cur_);
  // The cursor stays at the same index, which is now the next row. It moves to the last row when
  // the removed row was last, and to -1 when none remain.
  if (cur_ >= rows_.rowCount()) cur_ = rows_.rowCount() - 1;
  eof_ = rows_.rowCount() == 0;
  bof_ = cur_ <= 0;
  if (disableCount_ == 0) emit rowRemoved(removed);
  emit AfterDelete();
  scrolled();
}

void TOraDataSet::RefreshRecord() {
  if (!Active() || cur_ < 0) return;
  requireBrowse(state_);
  // Without a ROWID column or a single target table, the whole set is reloaded instead.
  if (rowidCol_ < 0 || !sqltext::updateTarget(statementText()).valid()) {
    Refresh();
    return;
  }
  target_ = sqltext::updateTarget(statementText());
  refreshRow(cur_, rows_.value(cur_, rowidCol_));
  if (disableCount_ == 0) emit rowChanged(cur_);
  emitRecord();
}

// ---- TOraTable ---------------------------------------------------------------

void TOraTable::setTableName(const QString& name) {
  if (name == tableName_) return;
  // setSQL with empty text closes and unprepares, and clears macros and parameters, before the
  // name changes.
  setSQL(QString());
  tableName_ = name.trimmed();
}

QString TOraTable::statementText() const {
  if (tableName_.isEmpty()) return {};
  // For example, "EMP" gives "SELECT EMP.*, ROWID FROM EMP". The added ROWID makes the set
  // editable, and fieldsCreated hides that column.
  return QStringLiteral("SELECT %1.*, ROWID FROM %1").arg(tableName_);
}

void TOraTable::fieldsCreated() {
  if (TOraField* f = FindField(QStringLiteral("ROWID"))) f->setVisible(false);
}

// ---- TOraDataSource ----------------------------------------------------------

void TOraDataSource::setDataSet(TOraDataSet* dataSet) {
  QObject::disconnect(c1_);
  QObject::disconnect(c2_);
  dataSet_ = dataSet;
  if (dataSet) {
    c1_ = connect(
        dataSet, &TOraDataSet::recordChanged, this,
        [this] {
          // Forwarding is gated by enabled_ when the signal fires, not when the connection is
          // made.
          if (enabled_) emit DataChange();
        },
        Qt::DirectConnection);
    c2_ = connect(
        dataSet, &TOraDataSet::stateChanged, this,
        [this] {
          if (enabled_) emit StateChange();
        },
        Qt::DirectConnection);
  }
  // DataChange is emitted whatever the new data set is, null included, so listeners pick up the
  // switch.
  emit DataChange();
}

}  // namespace qm::oda
