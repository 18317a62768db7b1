// What a test needs to tell where statements ran: the statements sent,
// each with the thread that sent it, and a deadline that breaks a statement
// Cancel could not reach, so that the test fails instead of hanging.
#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/oda/OraSQLMonitor.h"
#include "platform/oda/OraSession.h"

namespace qm::test {

// Notes every statement any session sends while it lives.
class SentStatements {
public:
  SentStatements() {
    monitor_.OnSQL = [this](const QString&, const QString& text, const QString&) {
      const bool worker = QThread::currentThread() != QCoreApplication::instance()->thread();
      std::lock_guard lock(mutex_);
      texts_ << text;
      if (!worker) onUiThread_ << text;
    };
    monitor_.setActive(true);
  }
  // How often a statement containing `fragment` was sent.
  int count(const QString& fragment) const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(texts_.filter(fragment, Qt::CaseInsensitive).size());
  }
  // Those of them sent on the user-interface thread.
  QStringList onUiThread(const QString& fragment) const {
    std::lock_guard lock(mutex_);
    return onUiThread_.filter(fragment, Qt::CaseInsensitive);
  }

private:
  mutable std::mutex mutex_;
  QStringList texts_;
  QStringList onUiThread_;
  oda::TOraSQLMonitor monitor_;
};

// Breaks what `session` runs once `deadline` has passed, and again every
// 100 ms until released (a break between two statements is dropped).
class BreakAfterDeadline {
public:
  BreakAfterDeadline(oda::TOraSession* session, std::chrono::seconds deadline)
      : thread_([this, session, deadline] {
          std::unique_lock lock(mutex_);
          if (released_.wait_for(lock, deadline, [this] { return done_; })) return;
          fired_ = true;
          do session->BreakExecution();
          while (!released_.wait_for(lock, std::chrono::milliseconds(100), [this] { return done_; }));
        }) {}
  ~BreakAfterDeadline() { release(); }
  BreakAfterDeadline(const BreakAfterDeadline&) = delete;
  BreakAfterDeadline& operator=(const BreakAfterDeadline&) = delete;

  void release() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    released_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  // Whether the deadline had to break it.
  bool fired() {
    std::lock_guard lock(mutex_);
    return fired_;
  }

private:
  std::mutex mutex_;
  std::condition_variable released_;
  bool done_ = false;
  bool fired_ = false;
  std::thread thread_;  // last: starts once the rest is built
};

}  // namespace qm::test
