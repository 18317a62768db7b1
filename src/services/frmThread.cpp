#include "services/frmThread.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/dialogs/DialogService.h"
#include "platform/oda/Oda.h"

namespace qm {
namespace {
std::atomic<bool> execThread{false};

QString messageOf(const std::exception& e) {
  if (const auto* db = dynamic_cast<const oda::EDatabaseError*>(&e)) return db->Message();
  return QString::fromLocal8Bit(e.what());
}

bool isRunnable(QObject* object) {
  return qobject_cast<oda::TSmartQuery*>(object) || qobject_cast<oda::TOraQuery*>(object) ||
         qobject_cast<oda::TOraTable*>(object);
}

// A Cancel can come before the statement reached the server, where a break
// would find nothing to stop; it is repeated until the worker ends.
constexpr int kBreakRetryMs = 100;
}  // namespace

const int kDialogDelayMs = 400;

bool ExecThreadSwitch() { return execThread; }

QString ExecutingLabel(const oda::TOraDataSet& dataSet) {
  if (dataSet.ReturnsRows()) return QStringLiteral("Executing Query");
  return dataSet.IsPLSQL() ? QStringLiteral("Executing PLSQL") : QStringLiteral("Executing...");
}
void SetExecThreadSwitch(bool on) { execThread = on; }

// ---- worker ----

TExecuteThread::TExecuteThread(TforThread* dialog) : Dialog(dialog) {}

void TExecuteThread::checkCancelled() const {
  if (cancelled_ || isInterruptionRequested()) throw oda::EOraError::cancelled();
}

void TExecuteThread::stop() {
  if (Stop)
    Stop();
  else if (DataSet)
    DataSet->Break();
}

void TExecuteThread::run() {
  // Given back as the worker ends, before the dialog hears of it.
  oda::TOraSessionLease lease = std::move(Lease);
  try {
    lease.Adopt();
    if (Work) {
      checkCancelled();
      Work();
    } else if (DataSet && isRunnable(DataSet)) {
      if (DataSet->Active()) DataSet->Close();
      if (!DataSet->Prepared()) DataSet->Prepare();
      if (Dialog) Dialog->setMessage(ExecutingLabel(*DataSet));
      checkCancelled();
      if (DataSet->ReturnsRows())
        DataSet->Open();
      else
        DataSet->ExecSQL();
    }
  } catch (const std::exception& e) {
    Error = std::current_exception();
    ErrorMessage = messageOf(e);
  } catch (...) {
    Error = std::current_exception();
    ErrorMessage = QStringLiteral("Unknown error");
  }
  Finished = true;
}

// ---- dialog ----

TforThread::TforThread() : QDialog(nullptr) {
  setObjectName(QStringLiteral("forThread"));
  setWindowTitle(QStringLiteral("Executing ..."));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint);
  setModal(true);

  labMessage = new QLabel(QStringLiteral("Executing ..."), this);
  labMessage->setObjectName(QStringLiteral("labMessage"));
  labMessage->setAlignment(Qt::AlignCenter);
  labMessage->setMinimumWidth(220);
  butCancel = new QPushButton(QStringLiteral("Cancel"), this);
  butCancel->setObjectName(QStringLiteral("butCancel"));
  butCancel->setDefault(true);
  connect(butCancel, &QPushButton::clicked, this, &TforThread::butCancelClick);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(butCancel);
  buttons->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(labMessage);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  breakRetry_ = new QTimer(this);
  breakRetry_->setInterval(kBreakRetryMs);
  connect(breakRetry_, &QTimer::timeout, this, [this] {
    if (Thread && Thread->isRunning())
      Thread->stop();
    else
      breakRetry_->stop();
  });

  Thread = new TExecuteThread(this);
  // The worker's end closes the dialog on this thread; one that ends
  // before exec() starts is handled inside exec's loop.
  connect(Thread, &QThread::finished, this, &TforThread::threadFinished, Qt::QueuedConnection);
}

TforThread::~TforThread() {
  if (Thread) {
    Thread->wait();
    delete Thread;
  }
}

void TforThread::setMessage(const QString& text) {
  if (QThread::currentThread() != thread()) {
    QMetaObject::invokeMethod(this, "setMessage", Qt::QueuedConnection, Q_ARG(QString, text));
    return;
  }
  if (!butCancel->isEnabled()) return;  // "Canceling ..." stays
  labMessage->setText(text);
}

void TforThread::butCancelClick() {
  if (!butCancel->isEnabled()) return;
  butCancel->setEnabled(false);
  labMessage->setText(QStringLiteral("Canceling ..."));
  repaint();
  if (!Thread) return;
  Thread->requestCancel();
  Thread->stop();
  Thread->requestInterruption();
  if (Thread->isRunning()) breakRetry_->start();
}

void TforThread::reject() { butCancelClick(); }

void TforThread::closeEvent(QCloseEvent* event) {
  // Only the worker's end closes the dialog.
  if (Thread && !Thread->Finished) {
    event->ignore();
    butCancelClick();
    return;
  }
  QDialog::closeEvent(event);
}

void TforThread::threadFinished() {
  breakRetry_->stop();
  hide();
  done(QDialog::Accepted);
}

// ---- runner ----

namespace {

// Starts the dialog's worker and waits for its end: a call that ends within
// its first moments shows no dialog, so quick queries stay calm; input
// waits meanwhile. A slow one offers Cancel. The worker's error stays in it.
void runWorker(TforThread& dialog, oda::TOraDataSet* quiet) {
  TExecuteThread* worker = dialog.Thread;
  // Grids bound to the data set wait for the end instead of reading rows
  // the worker is still writing.
  if (quiet) quiet->DisableControls();
  worker->start();
  try {
    QEventLoop first;
    QTimer::singleShot(kDialogDelayMs, &first, &QEventLoop::quit);
    QObject::connect(worker, &QThread::finished, &first, &QEventLoop::quit, Qt::QueuedConnection);
    if (!worker->isFinished()) first.exec(QEventLoop::ExcludeUserInputEvents);
    if (!worker->isFinished()) dialog.exec();
  } catch (...) {
    // Nobody waits for the statement any more: stop it.
    worker->requestCancel();
    while (!worker->wait(kBreakRetryMs)) worker->stop();
    if (quiet) quiet->EnableControls();
    throw;
  }
  worker->wait();
  if (quiet) quiet->EnableControls();
}

QString runnerName() { return QStringLiteral("the query runner"); }

// The session whose refusal has been shown since the runner last had it.
std::atomic<const oda::TOraSession*> refusalShownFor{nullptr};

void runnerHasSession(const oda::TOraSession& session) {
  const oda::TOraSession* shown = &session;
  refusalShownFor.compare_exchange_strong(shown, nullptr);
}

QueryRun refused(const oda::TOraSession& session) {
  QString holder = session.LeaseHolder();
  if (holder.isEmpty()) holder = QStringLiteral("another user");  // given back just now
  if (refusalShownFor.exchange(&session) != &session)
    ShowError(QStringLiteral("Session is in use by %1").arg(holder));
  return QueryRun::Refused;
}

}  // namespace

QueryRun ExecuteQuery(QObject* object) {
  if (!isRunnable(object)) return QueryRun::Ignored;
  auto* dataSet = static_cast<oda::TOraDataSet*>(object);
  oda::TOraSession* session = dataSet->Session();
  oda::TOraSessionLease lease;
  if (session) {
    lease = session->TryLease(runnerName());
    if (!lease) return refused(*session);
    runnerHasSession(*session);
  }
  const bool net = session && session->Options().Net();
  if (!ExecThreadSwitch() || net) {
    dataSet->Execute();
    return QueryRun::Ran;
  }

  QString error;
  {
    TforThread dialog;
    dialog.Thread->DataSet = dataSet;
    // A timer or hand-over firing inside the modal wait finds the session
    // lent to the worker and is refused.
    dialog.Thread->Lease = lease.Lend();
    runWorker(dialog, dataSet);
    error = dialog.Thread->ErrorMessage;
  }
  if (!error.isEmpty()) {
    ShowError(error);
    return QueryRun::Failed;
  }
  return QueryRun::Ran;
}

void ExecuteInThread(oda::TOraSession* session, const QString& label, const std::function<void()>& work,
                     const std::function<void()>& stop, oda::TOraDataSet* quiet) {
  oda::TOraSessionLease lease;
  if (session) {
    lease = session->TakeLease(runnerName());
    runnerHasSession(*session);
  }
  TforThread dialog;
  dialog.setMessage(label);
  dialog.Thread->Work = work;
  dialog.Thread->Stop = stop;
  dialog.Thread->Lease = lease.Lend();
  runWorker(dialog, quiet);
  if (const std::exception_ptr error = dialog.Thread->Error) std::rethrow_exception(error);
}

}  // namespace qm
