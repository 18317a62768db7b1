// Data sets over a session: TOraQuery, TSmartQuery, TOraTable (and
// TOraStoredProc elsewhere). Rows live packed in the data set; grids read
// them through rowCount()/cell() and the row signals, never copying them.
//
// Threads: one thread at a time uses a data set (the query runner opens it
// on a worker while the user-interface thread waits); Break() is the one
// call allowed from another thread while it runs. Signals are emitted on
// the thread that did the work.
#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <atomic>
#include <exception>
#include <memory>
#include <thread>
#include <vector>

#include "platform/oda/OdaTypes.h"
#include "platform/oda/OraDriver.h"
#include "platform/oda/OraFields.h"
#include "platform/oda/OraParams.h"
#include "platform/oda/OraSession.h"
#include "platform/oda/RowStore.h"
#include "platform/oda/SqlText.h"

namespace qm::oda {

class TOraSession;
class TOraDataSet;
class TOraDataSource;

// The low-level command of a data set. In the session's non-blocking mode
// the first Execute starts the statement on a worker thread and returns; each
// later Execute answers ORA-03123 while it runs, then returns its completion
// or throws its error. Meanwhile the worker holds the session's lease and
// the data set's controls stay disabled: grids bound to it read nothing
// until the step that collects the completion enables them again.
class TOraCommand {
public:
  explicit TOraCommand(TOraDataSet* owner) : owner_(owner) {}
  ~TOraCommand();
  TOraCommand(const TOraCommand&) = delete;
  TOraCommand& operator=(const TOraCommand&) = delete;

  void Execute();
  bool Executing() const { return running_.load(std::memory_order_acquire); }
  // Breaks a background run and waits for its end; its error is dropped.
  void Abandon();

private:
  // Joins the finished worker and gives back what it held.
  void finish();

  TOraDataSet* owner_;
  TOraSessionLease lease_;
  std::thread worker_;
  std::atomic<bool> running_{false};
  bool started_ = false;
  std::exception_ptr error_;
};

// For each field of a single-table SELECT, whether it shows the table's
// column of its own name (so an edit of it may be written there).
std::vector<bool> plainColumnFields(const QString& sql, const QStringList& tableColumns, int fieldCount);

class TOraDataSet : public QObject {
  Q_OBJECT
public:
  explicit TOraDataSet(QObject* parent = nullptr);
  ~TOraDataSet() override;

  // ---- statement ----
  TOraSession* Session() const;  // the default session when none was set
  void setSession(TOraSession* session);
  QString SQL() const { return sql_; }
  void setSQL(const QString& text);
  void addSQL(const QString& line);  // appends a line
  void clearSQL() { setSQL(QString()); }
  TOraParams& Params() { return params_; }
  TOraParam& ParamByName(const QString& name) { return params_.ParamByName(name); }
  TOraMacros& Macros() { return macros_; }
  TOraMacro& MacroByName(const QString& name) { return macros_.MacroByName(name); }
  // The text as sent: macros substituted, line breaks CR LF.
  QString FinalSQL() const;

  bool FetchAll() const { return fetchAll_; }
  void setFetchAll(bool on) { fetchAll_ = on; }
  int FetchRows() const { return fetchRows_; }
  void setFetchRows(int n) { fetchRows_ = n > 0 ? n : 1; }
  bool KeepPrepared() const { return keepPrepared_; }
  void setKeepPrepared(bool on) { keepPrepared_ = on; }
  bool AutoCommit() const { return autoCommit_; }
  void setAutoCommit(bool on) { autoCommit_ = on; }

  void Prepare();
  bool Prepared() const { return cmd_ != nullptr; }
  void UnPrepare();
  TStatementKind StatementKind() const;  // skUnknown before Prepare
  bool IsQuery() const { return StatementKind() == skQuery; }
  bool IsPLSQL() const { return StatementKind() == skPLSQL; }
  // Rows come back: a query, or a block that returns a cursor parameter.
  bool ReturnsRows() const;

  void Open();
  void Close();
  bool Active() const { return state_ != dsInactive; }
  void setActive(bool on) { on ? Open() : Close(); }
  // Opens a statement that returns rows, executes any other.
  void Execute();
  // Executes without opening.
  void ExecSQL();
  void Refresh();
  void Break();  // from any thread
  TOraCommand& TargetCommand() { return command_; }

  qint64 RowsProcessed() const { return rowsProcessed_; }
  int ErrorOffset() const { return errorOffset_; }

  // ---- navigation ----
  void First();
  void Next();
  void Prior();
  void Last();
  int MoveBy(int distance);
  bool Eof() const { return eof_; }
  bool Bof() const { return bof_; }
  bool IsEmpty() const { return rows_.rowCount() == 0 && state_ != dsInsert; }
  int RecNo() const;  // 1-based; 0 when empty
  void setRecNo(int recNo);
  int RecordCount() const { return rows_.rowCount(); }
  bool AllRowsFetched() const { return allFetched_; }
  int RecordSize() const;
  void FetchMore();  // the next FetchRows rows

  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const { return disableCount_ > 0; }

  // ---- fields ----
  int FieldCount() const { return static_cast<int>(fields_.size()); }
  TOraField* Fields(int index) const;
  TOraField* FindField(const QString& name) const;
  TOraField* FieldByName(const QString& name) const;  // throws "Field 'X' not found"
  TFieldDefs& FieldDefs() { return fieldDefs_; }

  // ---- master / detail ----
  TOraDataSource* MasterSource() const { return masterSource_; }
  void setMasterSource(TOraDataSource* source);
  // When set, the master's fields (";"-separated) fill the detail's binds of
  // the same position in DetailFields; otherwise each bind takes the master
  // field of its own name.
  QString MasterFields() const { return masterFields_; }
  void setMasterFields(const QString& fields) { masterFields_ = fields; }
  QString DetailFields() const { return detailFields_; }
  void setDetailFields(const QString& fields) { detailFields_ = fields; }

  // ---- editing by ROWID ----
  TDataSetState State() const { return state_; }
  bool ReadOnly() const { return readOnly_; }
  void setReadOnly(bool on) { readOnly_ = on; }
  TCheckMode CheckMode() const { return checkMode_; }
  void setCheckMode(TCheckMode mode) { checkMode_ = mode; }
  TLockMode LockMode() const { return lockMode_; }
  void setLockMode(TLockMode mode) { lockMode_ = mode; }
  bool DMLRefresh() const { return dmlRefresh_; }
  void setDMLRefresh(bool on) { dmlRefresh_ = on; }
  // Updates are always posted at once; asking for cached updates fails.
  bool CachedUpdates() const { return false; }
  void setCachedUpdates(bool on);
  // Kept for callers that set them; they change nothing here (numbers keep
  // their full range, object columns are read as their text).
  bool NumberRange() const { return numberRange_; }
  void setNumberRange(bool on) { numberRange_ = on; }
  bool ObjectView() const { return objectView_; }
  void setObjectView(bool on) { objectView_ = on; }
  // Closes the cursor as soon as every row is fetched (always done here).
  bool AutoClose() const { return true; }
  void setAutoClose(bool) {}
  // Open, not read-only, with a ROWID field over a single table.
  bool CanModify() const;
  // Marks the fields an edit cannot write (expressions, other tables'
  // columns) read-only now rather than at the first Edit.
  void PrepareUpdate();
  QString UpdatingTable() const { return target_.table; }

  void Edit();
  void Insert();
  void Append();
  void Post();
  void Cancel();
  void Delete();
  void RefreshRecord();

  // ---- rows for grids ----
  int rowCount() const { return rows_.rowCount(); }
  TOraValue cell(int row, int column) const { return rows_.value(row, column); }
  QVariant cellValue(int row, int column) const { return toVariant(cell(row, column)); }
  QString cellText(int row, int column) const;
  bool canFetchMore() const { return Active() && !allFetched_; }
  const TOraRowStore& rowStore() const { return rows_; }
  int currentRow() const { return cur_; }

  // Internal: the current record's value (edit buffer while editing).
  TOraValue currentValue(int column) const;
  void setEditValue(int column, const TOraValue& value);
  // Internal: column descriptions of the prepared statement, no rows.
  QVector<TFieldDef> describe();

signals:
  void BeforeOpen();
  void AfterOpen();
  void BeforeClose();
  void AfterClose();
  void AfterScroll();
  void AfterEdit();
  void AfterInsert();
  void BeforePost();
  void AfterPost();
  void AfterCancel();
  void BeforeDelete();
  void AfterDelete();
  // For grids and data sources (held back while controls are disabled).
  void dataReset();
  void rowsFetched(int first, int last);
  // The last row has been fetched (after its rowsFetched, if it brought any).
  void fetchFinished();
  void rowChanged(int row);
  void rowInserted(int row);
  void rowRemoved(int row);
  void recordChanged();
  void stateChanged();

protected:
  // The text to prepare; TOraTable and TOraStoredProc build their own.
  virtual QString statementText() const { return sql_; }
  virtual void fieldsCreated() {}
  // FieldDefs leave out columns the data set adds itself (TOraTable's ROWID).
  virtual bool describesColumn(const QString& name) const { return true; }
  // Runs first in every prepare (TOraStoredProc describes itself here).
  virtual void beforePrepare() {}
  // Whether the parameters follow the binds of the statement's text; a data
  // set that keeps its own list (TOraStoredProc) answers false.
  virtual bool paramsFromText() const { return true; }
  // Bind the parameters before each execute and read them back after it.
  virtual void bindParameters(TOraDriverCommand& cmd);
  virtual void readParameters(TOraDriverCommand& cmd);
  QString sql_;

private:
  friend class TOraCommand;
  TOraSession& session() const;
  void internalPrepare();
  void bindAndExecute();
  void openCursor();
  int fetch(int max);
  void releaseCursor();
  void buildFields(const std::vector<qm::engine::ColumnDesc>& columns);
  void setState(TDataSetState s);
  void scrolled();
  void emitReset();
  void emitRecord();
  void applyMasterParams();
  void masterChanged();
  void rememberError(const EDatabaseError& e);
  void ensureTarget();
  std::unique_ptr<TOraDriverCommand> runDml(const QString& text,
                                            const std::vector<std::pair<QString, TOraValue>>& binds,
                                            qm::engine::ParamDirection lastDirection);
  void refreshRow(int row, const TOraValue& rowid);
  void lockCurrent();
  QString bindNameFor(int column) const;

  QPointer<TOraSession> session_;
  QMetaObject::Connection sessionConn_;
  TOraParams params_;
  TOraMacros macros_;
  TFieldDefs fieldDefs_{this};
  bool fetchAll_ = false;
  int fetchRows_ = 25;
  bool keepPrepared_ = false;
  bool autoCommit_ = true;
  bool readOnly_ = false;
  bool dmlRefresh_ = false;
  TCheckMode checkMode_ = cmNone;
  TLockMode lockMode_ = lmNone;
  bool numberRange_ = false;
  bool objectView_ = false;

  std::unique_ptr<TOraDriverCommand> cmd_;
  QString sentText_;
  bool implicitPrepare_ = false;
  std::shared_ptr<TOraDriverCommand> cursorOwner_;
  TOraDriverCommand* cursor_ = nullptr;
  bool allFetched_ = true;

  std::vector<std::unique_ptr<TOraField>> fields_;
  TOraRowStore rows_;
  int cur_ = -1;
  bool eof_ = true, bof_ = true;
  TDataSetState state_ = dsInactive;
  std::vector<TOraValue> editBuf_;
  std::vector<bool> modified_;
  int insertAt_ = 0;
  int rowidCol_ = -1;
  sqltext::UpdateTarget target_;
  bool targetChecked_ = false;

  qint64 rowsProcessed_ = -1;
  int errorOffset_ = 0;
  int disableCount_ = 0;
  bool pendingReset_ = false;
  QPointer<TOraDataSource> masterSource_;
  QString masterFields_, detailFields_;
  bool reopenWithMaster_ = false;
  QMetaObject::Connection masterConn_;
  TOraCommand command_{this};
};

class TOraQuery : public TOraDataSet {
  Q_OBJECT
public:
  explicit TOraQuery(QObject* parent = nullptr) : TOraDataSet(parent) {}
};

class TSmartQuery : public TOraDataSet {
  Q_OBJECT
public:
  explicit TSmartQuery(QObject* parent = nullptr) : TOraDataSet(parent) {}
};

// All rows of one table, editable by ROWID (the ROWID field is hidden).
class TOraTable : public TOraDataSet {
  Q_OBJECT
public:
  explicit TOraTable(QObject* parent = nullptr) : TOraDataSet(parent) {}
  QString TableName() const { return tableName_; }
  void setTableName(const QString& name);

protected:
  QString statementText() const override;
  void fieldsCreated() override;
  bool describesColumn(const QString& name) const override { return name != QLatin1String("ROWID"); }

private:
  QString tableName_;
};

// Links a data set to grids, edit controls and detail data sets.
class TOraDataSource : public QObject {
  Q_OBJECT
public:
  explicit TOraDataSource(QObject* parent = nullptr) : QObject(parent) {}
  TOraDataSet* DataSet() const { return dataSet_; }
  void setDataSet(TOraDataSet* dataSet);
  bool Enabled() const { return enabled_; }
  void setEnabled(bool on) { enabled_ = on; }

signals:
  // The current record or the whole data changed (scroll, open, close, post).
  void DataChange();
  void StateChange();

private:
  QPointer<TOraDataSet> dataSet_;
  QMetaObject::Connection c1_, c2_;
  bool enabled_ = true;
};

}  // namespace qm::oda
