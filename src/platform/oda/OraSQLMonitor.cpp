/*
 * Keeps a process-wide list of active monitors under a mutex, with an atomic count that lets
 * notify return at once when none is active. notify masks the text once, copies the list under the
 * lock, then calls each monitor's callback and signal outside the lock.
 */
#include "platform/oda/OraSQLMonitor.h"

#include <QMutex>
#include <QPointer>
#include <QVector>
#include <atomic>

#include "platform/oda/SqlText.h"

namespace qm::oda {

namespace {

QMutex& monitorMutex() {
  static QMutex m;
  return m;
}

QVector<TOraSQLMonitor*>& activeMonitors() {
  static QVector<TOraSQLMonitor*> v;
  return v;
}

std::atomic<int> activeCount{0};

}  // namespace

TOraSQLMonitor::TOraSQLMonitor(QObject* parent) : QObject(parent) {}

TOraSQLMonitor::~TOraSQLMonitor() { setActive(false); }

void TOraSQLMonitor::setActive(bool active) {
  // Returning early on no change keeps the list free of duplicates and the count equal to its
  // size.
  if (active == active_) return;
  QMutexLocker lock(&monitorMutex());
  active_ = active;
  if (active) {
    activeMonitors().push_back(this);
    ++activeCount;
  } else {
    activeMonitors().removeAll(this);
    --activeCount;
  }
}

bool TOraSQLMonitor::anyActive() { return activeCount.load() > 0; }

void TOraSQLMonitor::notify(const QString& session, const QString& text, const QString& binds) {
  if (!anyActive()) return;
  const QString masked = sqltext::maskSecrets(text);
  QVector<QPointer<TOraSQLMonitor>> targets;
  {
    QMutexLocker lock(&monitorMutex());
    for (TOraSQLMonitor* m : activeMonitors()) targets.push_back(m);
  }
  for (const QPointer<TOraSQLMonitor>& m : targets) {
    // A monitor destroyed or deactivated after the copy is skipped: QPointer turns null on
    // destruction.
    if (!m || !m->Active()) continue;
    if (m->OnSQL) m->OnSQL(session, masked, binds);
    emit m->sqlSent(session, masked, binds);
  }
}

}  // namespace qm::oda
