/*
 * Implements both ends of the hand-over handshake on per-user local sockets. TInstanceServer
 * parses each connection as a small state machine kept in a socket property: command lines until
 * "OPEN n", then exactly n payload bytes. The payload's text goes to the handler from the event
 * loop. FindPreviousInstance probes the sockets in name order with "FIND" and deletes those whose
 * owning process has ended. HandOverArgument then connects again, repeats the probe, sends the
 * payload and blocks until "DONE" or the deadline.
 */
#include "platform/desktop/InstanceChannel.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>

#include <sys/stat.h>
#include <cerrno>
#include <csignal>

namespace qm {
namespace {

const QByteArray kFind = "FIND";
const QByteArray kOpen = "OPEN ";
const QByteArray kDone = "DONE";
const QByteArray kRefused = "REFUSED";
const QString kPrefix = QStringLiteral("instance-");

// Reads one LF-terminated line, waiting until the deadline.
bool readLine(QLocalSocket& s, QByteArray& line, const QDeadlineTimer& deadline) {
  while (!s.canReadLine()) {
    if (s.state() != QLocalSocket::ConnectedState && s.bytesAvailable() == 0) return false;
    const qint64 left = deadline.remainingTime();
    // A deadline with no limit reports -1 and is waited on in 30 s steps. An expired deadline (0)
    // or a timed-out wait still accepts a line that has arrived meanwhile.
    if (left == 0 || !s.waitForReadyRead(left < 0 ? 30000 : int(left))) {
      if (!s.canReadLine()) return false;
    }
  }
  // The LF and surrounding blanks are cut off, so callers compare bare words.
  line = s.readLine().trimmed();
  return true;
}

// A socket whose owner process has ended is left over from a crash.
bool ownerIsGone(const QString& path) {
  const QString name = QFileInfo(path).fileName();
  bool ok = false;
  // The pid follows the "instance-" prefix, so a socket with any other name never counts as stale.
  const qint64 pid = name.mid(kPrefix.size()).toLongLong(&ok);
  if (!ok || pid <= 0) return false;
  // Signal 0 only checks that the process exists. ESRCH means it does not; a permission error
  // leaves the socket alone.
  return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

}  // namespace

// Uses $XDG_RUNTIME_DIR, else Qt's runtime location. Mode 0700 is set again on every call, so an
// existing folder becomes private too.
QString InstanceFolder() {
  QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (base.isEmpty()) base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  const QString dir = base + QStringLiteral("/quillmoor");
  QDir().mkpath(dir);
  ::chmod(QFile::encodeName(dir).constData(), 0700);
  return dir;
}

TInstanceServer::TInstanceServer(QObject* parent) : QObject(parent), server_(new QLocalServer(this)) {
  // Limits the socket's permissions to the owning user.
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  connect(server_, &QLocalServer::newConnection, this, &TInstanceServer::onNewConnection);
}

TInstanceServer::~TInstanceServer() {
  if (server_->isListening()) server_->close();  // removes the socket file
}

bool TInstanceServer::listen(const QString& folder, const QString& name) {
  if (!QDir().mkpath(folder)) return false;
  ::chmod(QFile::encodeName(folder).constData(), 0700);
  const QString path =
      folder + QLatin1Char('/') +
      (name.isEmpty() ? kPrefix + QString::number(QCoreApplication::applicationPid()) : name);
  // AddressInUseError means a socket file of that name already exists; it is removed and listen is
  // tried once more.
  if (server_->listen(path)) return true;
  if (server_->serverError() != QAbstractSocket::AddressInUseError) return false;
  QLocalServer::removeServer(path);  // left by a process that ended without closing it
  return server_->listen(path);
}

QString TInstanceServer::socketPath() const { return server_->fullServerName(); }

void TInstanceServer::onNewConnection() {
  // Takes every pending connection; each socket deletes itself once its peer disconnects.
  while (QLocalSocket* s = server_->nextPendingConnection()) {
    connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
    connect(s, &QLocalSocket::readyRead, this, [this, s] { onReadyRead(s); });
    // Bytes that arrived before readyRead was connected are handled now, not left until more input
    // comes.
    if (s->bytesAvailable() > 0) onReadyRead(s);
  }
}

void TInstanceServer::onReadyRead(QLocalSocket* s) {
  // State per connection: the announced payload length, -1 while reading commands.
  qint64 expected = s->property("qmExpected").isValid() ? s->property("qmExpected").toLongLong() : -1;
  // The loop lets several commands that arrive together, such as FIND and then OPEN with its
  // payload, be handled in one call.
  for (;;) {
    if (expected < 0) {
      if (!s->canReadLine()) {
        if (s->bytesAvailable() > 64) s->abort();  // no command is that long
        return;
      }
      const QByteArray line = s->readLine().trimmed();
      if (line == kFind) {
        s->write(QByteArray::number(kFindAnswer) + '\n');
        s->flush();
      } else if (line.startsWith(kOpen)) {
        bool ok = false;
        expected = line.mid(kOpen.size()).toLongLong(&ok);
        // A length that does not parse, is negative or exceeds kMaxHandOverBytes is refused and
        // the connection closed before any payload is read.
        if (!ok || expected < 0 || expected > kMaxHandOverBytes) {
          s->write(kRefused + '\n');
          s->flush();
          s->disconnectFromServer();
          return;
        }
        // The length is kept on the socket, so a payload split over several reads resumes here.
        s->setProperty("qmExpected", expected);
      } else {
        s->abort();
        return;
      }
    } else {
      // Waits for the whole payload; a partial one stays in the socket's buffer.
      if (s->bytesAvailable() < expected) return;
      const QString argument = QString::fromUtf8(s->read(expected));
      // Back to reading commands; the connection stays open until done replies.
      s->setProperty("qmExpected", QVariant());
      expected = -1;
      // The socket may go at any time (the sender gave up and closed):
      // the acknowledgement holds it only through a guard.
      QPointer<QLocalSocket> guard(s);
      auto done = [guard] {
        if (!guard) return;
        guard->write(kDone + '\n');
        guard->flush();
        guard->disconnectFromServer();
      };
      // Handled from the event loop, never inside this socket's signal: the
      // handler may show a dialog, and a sender that closes meanwhile has
      // its socket deleted under the signal still running.
      QMetaObject::invokeMethod(
          this,
          [this, argument, done] {
            // With no handler, the argument is dropped but still acknowledged, so the sender does
            // not wait out its timeout.
            if (handler_)
              handler_(argument, done);
            else
              done();
          },
          Qt::QueuedConnection);
      return;
    }
  }
}

QString FindPreviousInstance(const QString& folder, int probeMs, const QString& skip) {
  const QDir dir(folder);
  // Sockets are listed as System entries, not regular files, and sorted by name.
  const QStringList names =
      dir.entryList({kPrefix + QLatin1Char('*')}, QDir::System | QDir::Files, QDir::Name);
  for (const QString& name : names) {
    const QString path = dir.filePath(name);
    // Compared as files, so the skipped socket is recognised under another spelling of its path
    // too.
    if (!skip.isEmpty() && QFileInfo(path) == QFileInfo(skip)) continue;
    QLocalSocket s;
    s.connectToServer(path);
    if (!s.waitForConnected(probeMs)) {
      // A socket that does not answer and belongs to an ended process is deleted; any other silent
      // one is only skipped.
      if (ownerIsGone(path)) QFile::remove(path);
      continue;
    }
    s.write(kFind + '\n');
    QByteArray answer;
    const QDeadlineTimer deadline(probeMs);
    // Writing FIND and reading the reply both use probeMs. An instance that gives any other answer
    // is skipped, not deleted.
    if (s.waitForBytesWritten(probeMs) && readLine(s, answer, deadline) &&
        answer == QByteArray::number(kFindAnswer))
      return path;
    s.abort();  // a wrong or missing answer: not one of ours
  }
  return {};
}

HandOverResult HandOverArgument(const QString& argument, const QString& folder, int probeMs, int ackMs) {
  // The probe's connection is closed when FindPreviousInstance returns, so the hand-over connects
  // again and repeats FIND before OPEN.
  const QString path = FindPreviousInstance(folder, probeMs);
  if (path.isEmpty()) return HandOverResult::NoInstance;
  const QByteArray payload = argument.toUtf8();
  QLocalSocket s;
  s.connectToServer(path);
  if (!s.waitForConnected(probeMs)) return HandOverResult::NotAcknowledged;
  s.write(kFind + '\n');
  QByteArray answer;
  if (!readLine(s, answer, QDeadlineTimer(probeMs)) || answer != QByteArray::number(kFindAnswer))
    return HandOverResult::NotAcknowledged;
  // The header and the payload go out in one write; the length counts UTF-8 bytes, not characters.
  s.write(kOpen + QByteArray::number(payload.size()) + '\n' + payload);
  const QDeadlineTimer deadline(ackMs);
  // Flushes within the acknowledgement deadline. At least 1 ms is passed, so a deadline near its
  // end still gets one attempt.
  while (s.bytesToWrite() > 0 && !deadline.hasExpired())
    if (!s.waitForBytesWritten(int(qMax<qint64>(1, deadline.remainingTime())))) break;
  if (!readLine(s, answer, deadline)) return HandOverResult::NotAcknowledged;
  // REFUSED, an early close or any other reply counts as not acknowledged.
  return answer == kDone ? HandOverResult::Delivered : HandOverResult::NotAcknowledged;
}

}  // namespace qm
