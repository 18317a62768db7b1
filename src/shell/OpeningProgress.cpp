#include "shell/OpeningProgress.h"

#include <QApplication>
#include <QEventLoop>
#include <QProgressDialog>
#include <atomic>
#include <exception>
#include <thread>

#include "platform/version/AppInfo.h"

namespace qm {

QString OpeningProgressText(const QString& phase) {
  const QString first = QStringLiteral("Opening database ...");
  return phase.isEmpty() ? first : first + QLatin1Char('\n') + phase;
}

void RunConnectBehindProgress(QWidget* parent, const std::function<void(const oda::TConnectPhase&)>& work) {
  QWidget* over = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : parent;
  QProgressDialog dialog(over);
  dialog.setObjectName(QStringLiteral("OpeningProgress"));
  dialog.setWindowTitle(ApplicationTitle());
  dialog.setWindowModality(Qt::ApplicationModal);
  dialog.setCancelButton(nullptr);
  dialog.setAutoReset(false);
  dialog.setAutoClose(false);
  dialog.setMinimumDuration(0);
  dialog.setMinimumWidth(360);
  // The schema's size is not known before it is read: a busy bar.
  dialog.setRange(0, 0);
  dialog.setLabelText(OpeningProgressText({}));
  // The window has no close button's job to do: the open cannot be stopped
  // half-way, and it ends by itself.
  dialog.setWindowFlag(Qt::WindowCloseButtonHint, false);

  QEventLoop loop;
  std::exception_ptr error;
  std::atomic<bool> done{false};
  // The phases reach the window through its own thread's queue; the window
  // outlives the worker, which is joined below.
  const oda::TConnectPhase phase = [&dialog](const QString& text) {
    QMetaObject::invokeMethod(
        &dialog, [&dialog, text] { dialog.setLabelText(OpeningProgressText(text)); }, Qt::QueuedConnection);
  };
  dialog.show();
  std::thread worker([&] {
    try {
      work(phase);
    } catch (...) {
      error = std::current_exception();
    }
    done = true;
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  if (!done) loop.exec(QEventLoop::DialogExec);
  worker.join();
  dialog.hide();
  if (error) std::rethrow_exception(error);
}

}  // namespace qm
