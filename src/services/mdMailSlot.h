// Network messages between running programs: the slot is a UDP port on this
// machine (28417 unless the option "MessagePort" says otherwise); a sender
// addresses one machine, or with "*" every machine of the local networks
// by broadcast. Only one program of the machine can hold the port.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <stdexcept>

class QUdpSocket;

namespace qm {

class EmdMailSlot : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

inline constexpr quint16 kDefaultMessagePort = 28417;
// The port of every slot: the option "MessagePort", else the default.
quint16 MessagePort();

class TmdMailSlot : public QObject {
  Q_OBJECT
public:
  explicit TmdMailSlot(QObject* parent = nullptr);
  ~TmdMailSlot() override;

  bool Active() const { return open_; }
  // Throws EmdMailSlot when the slot cannot be opened.
  void setActive(bool on);
  QString Server() const { return server_; }
  void setServer(const QString& server);
  // Follows the object's name until set.
  QString Slot() const { return slot_; }
  void setSlot(const QString& slot);
  int MaxSize() const { return maxSize_; }
  void setMaxSize(int size);

  virtual void Open();
  virtual void Close();

  std::function<void(QObject*)> OnOpen, OnClose;
  std::function<void(QObject*, const QString&)> OnMessageAvail;
  std::function<void(QObject*, const QByteArray&)> OnBinMessageAvail;
  // While a handler runs: the address the message came from, as the network
  // gives it (the text's own "From" line is the sender's claim).
  QHostAddress LastSender() const { return sender_; }

private:
  void readMessages();
  void reopen();

  QString server_ = QStringLiteral(".");
  QString slot_;
  bool explicitSlot_ = false;
  int maxSize_ = 0;
  bool open_ = false;
  bool delivering_ = false;  // a handler's modal box is showing
  QUdpSocket* socket_ = nullptr;
  QHostAddress sender_;
};

// One interface as far as broadcasting cares.
struct BroadcastInterface {
  bool up = false, canBroadcast = false, loopback = false;
  QList<QHostAddress> broadcasts;
};
// Where "*" sends: every up, broadcast-capable, non-loopback interface's
// IPv4 broadcast address, or 127.0.0.1 when there is none.
QList<QHostAddress> BroadcastTargets(const QList<BroadcastInterface>& interfaces);
QList<BroadcastInterface> LocalInterfaces();

// Sends `text` (UTF-8) to the slot on `server`: "." this machine, "*" every
// machine of the local networks, else that host. True when every datagram
// went out whole.
bool SendMailSlotString(const QString& server, const QString& slot, const QString& text);

// A received text as shown to the user: control characters other than line
// feeds and tabs dropped, and the marks that turn the direction of text
// (U+202E shows "exe.txt" as "txt.exe"); paragraph separators as line
// feeds; at most 2,000 characters.
QString PlainMessageText(const QString& text);

}  // namespace qm
