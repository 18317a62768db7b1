// Helpers for the shell's window tests.
#pragma once

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace qm::test {

// Runs `action` on the first modal window of type W once it is shown, from
// inside its own event loop. The time-out only keeps a window that never
// comes from holding the test: a loaded machine may take seconds to show one.
template <class W>
void OnModal(std::function<void(W*)> action, int timeoutMs = 30000) {
  auto* timer = new QTimer;
  auto* clock = new QElapsedTimer;
  clock->start();
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, clock, action, timeoutMs] {
    if (auto* w = qobject_cast<W*>(QApplication::activeModalWidget())) {
      timer->stop();
      timer->deleteLater();
      delete clock;
      action(w);
    } else if (clock->elapsed() > timeoutMs) {
      timer->stop();
      timer->deleteLater();
      delete clock;
      if (QWidget* m = QApplication::activeModalWidget()) m->close();
    }
  });
  timer->start();
}

// Processes events until `done` holds or the time is up (generous: a loaded
// machine delays threads, sockets and queued calls by seconds).
inline bool WaitFor(const std::function<bool()>& done, int timeoutMs = 30000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > timeoutMs) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// An account's first password: the one the demo database is created with.
inline QString AccountPassword(const QString& account, const QString& fallback) {
  QFile f(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Quillmoor/server.ini"));
  if (f.open(QIODevice::ReadOnly | QIODevice::Text)) {
    while (!f.atEnd()) {
      const QString line = QString::fromUtf8(f.readLine()).trimmed();
      if (line.startsWith(account + QLatin1Char('='), Qt::CaseInsensitive))
        return line.mid(account.size() + 1).trimmed();
    }
  }
  return fallback;
}

inline QString DemoPassword() { return AccountPassword(QStringLiteral("DEMO"), QStringLiteral("demo")); }

inline QString DemoConnectString() {
  return QStringLiteral("DEMO/") + DemoPassword() + QStringLiteral("@demo");
}

}  // namespace qm::test
