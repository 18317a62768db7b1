// The query runner: every dictionary query of the program runs through
// ExecuteQuery, on a worker thread behind a cancellable dialog when the
// option ExecThread is on, otherwise directly. The SQL window's statements
// always run on that worker (ExecuteInThread), so a runaway one can be
// stopped.
#pragma once

#include <QDialog>
#include <QString>
#include <QThread>
#include <atomic>
#include <exception>
#include <functional>

#include "platform/oda/OraSession.h"

class QLabel;
class QObject;
class QPushButton;
class QTimer;

namespace qm {

namespace oda {
class TOraDataSet;
}

// Run dictionary queries on a worker thread (the option ExecThread).
bool ExecThreadSwitch();
void SetExecThreadSwitch(bool on);

class TforThread;

// Runs one data set's statement, or a piece of work, on a worker thread.
// Started by the runner, joined and deleted by it, never by itself.
class TExecuteThread : public QThread {
  Q_OBJECT
public:
  explicit TExecuteThread(TforThread* dialog);

  oda::TOraDataSet* DataSet = nullptr;
  // Runs instead of the data set's statement when set.
  std::function<void()> Work;
  // Stops Work from another thread (Cancel, sent again until the worker
  // ends); without it Cancel breaks the data set's statement.
  std::function<void()> Stop;
  // The data set's session, lent by the runner; the worker adopts it.
  oda::TOraSessionLease Lease;
  TforThread* Dialog;
  std::atomic<bool> Finished{false};
  // The message of the error the statement raised, for the user-interface
  // thread; empty when it ran.
  QString ErrorMessage;
  // The same error as it was raised.
  std::exception_ptr Error;

  // Set by Cancel: the statement is to stop even if it has not started yet.
  void requestCancel() { cancelled_ = true; }
  bool cancelled() const { return cancelled_; }
  // Stops what runs (Stop, or the data set's Break).
  void stop();

protected:
  void run() override;

private:
  void checkCancelled() const;
  std::atomic<bool> cancelled_{false};
};

// "Executing ...": shown modally while the worker runs; Cancel (also Enter
// and Esc) breaks the statement.
class TforThread : public QDialog {
  Q_OBJECT
public:
  TforThread();
  ~TforThread() override;

  QLabel* labMessage;
  QPushButton* butCancel;
  TExecuteThread* Thread;

public slots:
  void butCancelClick();
  // Thread-safe: queued to the dialog's thread.
  void setMessage(const QString& text);

protected:
  void reject() override;  // Esc cancels the statement, not the dialog
  void closeEvent(QCloseEvent* event) override;

private slots:
  void threadFinished();

private:
  QTimer* breakRetry_;
};

// What "Executing ..." reads for a prepared data set's statement: "Executing
// Query" when it returns rows, "Executing PLSQL" for another block,
// "Executing..." otherwise.
QString ExecutingLabel(const oda::TOraDataSet& dataSet);

// How long a call on the worker runs before "Executing ..." shows.
extern const int kDialogDelayMs;

// What ExecuteQuery did.
enum class QueryRun {
  Ran,      // the statement ran
  Failed,   // it failed on the worker; the error has been shown
  Refused,  // another user held the session: nothing ran (shown, see below)
  Ignored,  // not a data set the runner runs
};

// Runs the statement of a TSmartQuery, TOraQuery or TOraTable (any other
// object is ignored): a query is open afterwards, any other statement
// executed.
// With the worker, an error is shown once in an error box and the answer is
// Failed; without it the error reaches the caller. The runner holds the
// session's lease throughout: while another user holds it (a worker of this
// runner among them) the call answers Refused at once without running
// anything, and shows "Session is in use by ..." unless a refusal was shown
// since the runner last had the session: a routine that reads several times,
// or a timer that fires again, while the same statement runs is told once.
QueryRun ExecuteQuery(QObject* dataSet);

// Runs `work` on the runner's worker whatever the option ExecThread says,
// with "Executing ..." reading `label` once it has run kDialogDelayMs; the
// user-interface thread waits modally meanwhile. Cancel calls `stop` until
// the worker ends. The session's lease is taken ("Session is in use by ..."
// when another user holds it) and lent to the worker. `quiet`, when given,
// is the data set `work` fills: its controls wait for the end. An error
// raised by `work` is thrown here, on the caller's thread, as it was
// raised (ORA-01013 after Cancel).
void ExecuteInThread(oda::TOraSession* session, const QString& label, const std::function<void()>& work,
                     const std::function<void()>& stop, oda::TOraDataSet* quiet = nullptr);

}  // namespace qm
