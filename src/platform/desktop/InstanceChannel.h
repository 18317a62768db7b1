// Hand-over of a command-line argument to a running instance.
//
// Every running main window listens on its own local socket in a folder only
// the user can read. A starting process tries the sockets in turn: it asks
// "FIND", and the first that answers kFindAnswer takes the argument, handles
// it as its own and acknowledges. Protocol (UTF-8, lines end with LF):
//   client: "FIND"                server: "1083528"
//   client: "OPEN <bytes>" + LF + the argument's bytes
//   server: "DONE" once handled, or "REFUSED" when it cannot take it.
#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QLocalServer;
class QLocalSocket;

namespace qm {

inline constexpr int kFindAnswer = 1083528;  // 0x108888
// Longest argument handed over, in bytes.
inline constexpr int kMaxHandOverBytes = 32 * 1024;

// "$XDG_RUNTIME_DIR/quillmoor", created with mode 0700.
QString InstanceFolder();

class TInstanceServer : public QObject {
  Q_OBJECT
public:
  // Called for every argument received, from the event loop after the
  // argument has been read; `done` acknowledges it and may be called later
  // (a hand-over can wait while the program is busy), also after the
  // sender has given up, when it does nothing.
  using Handler = std::function<void(const QString& argument, std::function<void()> done)>;

  explicit TInstanceServer(QObject* parent = nullptr);
  ~TInstanceServer() override;

  void setHandler(Handler handler) { handler_ = std::move(handler); }
  // Listens as "instance-<pid>" (or `name`) in `folder`; a stale socket of
  // that name is replaced. False when the folder or socket cannot be made.
  bool listen(const QString& folder = InstanceFolder(), const QString& name = QString());
  QString socketPath() const;

private:
  void onNewConnection();
  void onReadyRead(QLocalSocket* socket);

  QLocalServer* server_;
  Handler handler_;
};

enum class HandOverResult {
  NoInstance,       // nobody answered: start normally
  Delivered,        // the running instance took and handled it
  NotAcknowledged,  // found, but it refused or did not answer in time
};

// The socket of the first running instance that answers the finding
// handshake within probeMs, or "" when none does. `skip` is never tried.
QString FindPreviousInstance(const QString& folder = InstanceFolder(), int probeMs = 2000,
                             const QString& skip = QString());

// Finds an instance and hands it the argument; waits at most ackMs for the
// acknowledgement. Blocking: runs without an event loop.
HandOverResult HandOverArgument(const QString& argument, const QString& folder = InstanceFolder(),
                                int probeMs = 2000, int ackMs = 30000);

}  // namespace qm
