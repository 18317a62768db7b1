// While active, receives every statement any session sends, with its binds.
// Passwords never reach it: connections are reported as user@server and
// IDENTIFIED BY clauses are masked.
#pragma once

#include <QObject>
#include <QString>
#include <functional>

namespace qm::oda {

class TOraSQLMonitor : public QObject {
  Q_OBJECT
public:
  explicit TOraSQLMonitor(QObject* parent = nullptr);
  ~TOraSQLMonitor() override;

  bool Active() const { return active_; }
  void setActive(bool active);

  // Called on the thread that sent the statement, before the signal.
  std::function<void(const QString& session, const QString& text, const QString& binds)> OnSQL;

  // Sent by the components; `session` is user@server.
  static void notify(const QString& session, const QString& text, const QString& binds);
  static bool anyActive();

signals:
  // Emitted on the sending thread; queued to receivers living elsewhere.
  void sqlSent(const QString& session, const QString& text, const QString& binds);

private:
  bool active_ = false;
};

}  // namespace qm::oda
