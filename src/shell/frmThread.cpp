#include "shell/frmThread.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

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
void SetExecThreadSwitch(bool on) { execThread = on; }

// ---- worker ----

TExecuteThread::TExecuteThread(TforThread* dialog) : Dialog(dialog) {}

void TExecuteThread::checkCancelled() const {
  if (cancelled_ || isInterruptionRequested())
    throw oda::EOraError(1013, QStringLiteral("user requested cancel of current operation"));
}

void TExecuteThread::run() {
  // Given back as the worker ends, before the dialog hears of it.
  oda::TOraSessionLease lease = std::move(Lease);
  try {
    lease.Adopt();
    if (DataSet && isRunnable(DataSet)) {
      if (DataSet->Active()) DataSet->Close();
      if (!DataSet->Prepared()) DataSet->Prepare();
      const bool rows = DataSet->ReturnsRows();
      if (Dialog) {
        Dialog->setMessage(rows                 ? QStringLiteral("Executing Query")
                           : DataSet->IsPLSQL() ? QStringLiteral("Executing PLSQL")
                                                : QStringLiteral("Executing..."));
      }
      checkCancelled();
      if (rows)
        DataSet->Open();
      else
        DataSet->ExecSQL();
    }
  } catch (const std::exception& e) {
    ErrorMessage = messageOf(e);
  } catch (...) {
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
    if (Thread && Thread->isRunning() && Thread->DataSet)
      Thread->DataSet->Break();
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
  if (Thread->DataSet) Thread->DataSet->Break();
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

bool ExecuteQuery(QObject* object) {
  if (!isRunnable(object)) return false;
  auto* dataSet = static_cast<oda::TOraDataSet*>(object);
  oda::TOraSession* session = dataSet->Session();
  oda::TOraSessionLease lease;
  if (session) {
    lease = session->TryLease(QStringLiteral("the query runner"));
    if (!lease) return false;
  }
  const bool net = session && session->Options().Net();
  if (!ExecThreadSwitch() || net) {
    dataSet->Execute();
    return true;
  }

  auto dialog = std::make_unique<TforThread>();
  TExecuteThread* worker = dialog->Thread;
  worker->DataSet = dataSet;
  // A timer or hand-over firing inside the modal wait finds the session
  // lent to the worker and is refused.
  worker->Lease = lease.Lend();
  // Grids bound to the data set wait for the end instead of reading rows
  // the worker is still writing.
  dataSet->DisableControls();
  worker->start();
  try {
    // As a progress dialog does: a call that ends within its first moments
    // shows no dialog, so quick queries stay calm; input waits meanwhile.
    QEventLoop first;
    QTimer::singleShot(kDialogDelayMs, &first, &QEventLoop::quit);
    QObject::connect(worker, &QThread::finished, &first, &QEventLoop::quit, Qt::QueuedConnection);
    if (!worker->isFinished()) first.exec(QEventLoop::ExcludeUserInputEvents);
    // A slow one offers Cancel.
    if (!worker->isFinished()) dialog->exec();
  } catch (...) {
    worker->wait();
    dataSet->EnableControls();
    throw;
  }
  worker->wait();
  const QString error = worker->ErrorMessage;
  dialog->Thread = nullptr;
  delete worker;
  dialog.reset();
  dataSet->EnableControls();

  if (!error.isEmpty()) {
    ShowError(error);
    return false;
  }
  return true;
}

}  // namespace qm
