/*
 * Implements the slot on a UDP port. When opened, a TmdMailSlot binds the message port for itself
 * alone. It cuts each arriving datagram at its first zero byte for the text handler, and the
 * binary handler gets the whole payload; messages are delivered one at a time. Changing the
 * server, slot name or maximum size of an open slot reopens it, so the new setting applies at
 * once. A sender turns ".", "*", a literal address or a host name into target addresses and writes
 * one datagram to each. PlainMessageText cleans a received text before it is shown.
 */
#include "services/mdMailSlot.h"

#include <QHostInfo>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QUdpSocket>

#include "services/uniRegistry.h"

namespace qm {

quint16 MessagePort() {
  // A stored value outside 1..65535 takes the nearer end, so a hand-edited 0 gives port 1 and
  // 70000 gives 65535. A text that is no integer gives kDefaultMessagePort.
  return static_cast<quint16>(ReadRegInt(QStringLiteral("MessagePort"), kDefaultMessagePort, 1, 65535));
}

TmdMailSlot::TmdMailSlot(QObject* parent) : QObject(parent) {
  setObjectName(QStringLiteral("mdMailSlot1"));
  slot_ = objectName();
  // Until setSlot is called, renaming the object also renames the slot (compared without case) and
  // reopens it if it is open.
  connect(this, &QObject::objectNameChanged, this, [this](const QString& name) {
    if (!explicitSlot_ && name.compare(slot_, Qt::CaseInsensitive) != 0) {
      slot_ = name;
      reopen();
    }
  });
}

TmdMailSlot::~TmdMailSlot() {
  // OnClose is cleared first, so the Close below calls no handler while the object is being
  // destroyed.
  OnClose = nullptr;
  Close();
}

void TmdMailSlot::setActive(bool on) { on ? Open() : Close(); }

void TmdMailSlot::reopen() {
  // Only an open slot reopens; a closed one keeps the new setting for its next Open. A reopen that
  // throws leaves the slot closed, because Open closes the old socket before it checks anything.
  if (open_) Open();
}

void TmdMailSlot::setServer(const QString& server) {
  if (server.compare(server_, Qt::CaseInsensitive) == 0) return;
  server_ = server;
  reopen();
}

void TmdMailSlot::setSlot(const QString& slot) {
  explicitSlot_ = true;
  // The slot counts as set even when the name is unchanged, so later renames of the object no
  // longer move it.
  if (slot.compare(slot_, Qt::CaseInsensitive) == 0) return;
  slot_ = slot;
  reopen();
}

void TmdMailSlot::setMaxSize(int size) {
  // A size of 0 or less means no limit, because readMessages drops datagrams only when maxSize_ is
  // positive.
  if (size == maxSize_) return;
  maxSize_ = size;
  reopen();
}

void TmdMailSlot::Open() {
  // The name only has to be well formed; it does not choose the port, which is always
  // MessagePort(). So a second open slot on the machine, in this program or another, fails with
  // "Mailslot already exists".
  if (open_) Close();
  // A slot is always on this machine.
  if (server_ != QLatin1String(".") || slot_.isEmpty() || slot_.contains(QLatin1Char('\\')) ||
      slot_.contains(QLatin1Char('/')))
    throw EmdMailSlot("Bad mailslot name");
  auto* socket = new QUdpSocket(this);
  // Without DontShareAddress a second program could bind the port too.
  if (!socket->bind(QHostAddress::AnyIPv4, MessagePort(), QAbstractSocket::DontShareAddress)) {
    // The socket is deleted before the throw, so a failed Open leaves no socket behind and open_
    // stays false.
    const bool busy = socket->error() == QAbstractSocket::AddressInUseError;
    delete socket;
    throw EmdMailSlot(busy ? "Mailslot already exists" : "Cannot open mailslot");
  }
  socket_ = socket;
  connect(socket_, &QUdpSocket::readyRead, this, &TmdMailSlot::readMessages);
  // open_ is set only after a successful bind, so OnOpen runs only for a working slot.
  open_ = true;
  if (OnOpen) OnOpen(this);
}

void TmdMailSlot::Close() {
  if (!open_) return;
  // Deleting the socket drops any datagrams not yet read. OnClose fires only when the slot was
  // open.
  delete socket_;
  socket_ = nullptr;
  open_ = false;
  if (OnClose) OnClose(this);
}

void TmdMailSlot::readMessages() {
  // A handler's box is modal: messages that come meanwhile wait in the
  // socket and are read once it closes, one box at a time.
  if (delivering_) return;
  // socket_ is checked on every pass because a handler may close the slot while it runs.
  while (socket_ && socket_->hasPendingDatagrams()) {
    const QNetworkDatagram datagram = socket_->receiveDatagram();  // whole, or dropped whole
    QByteArray bytes = datagram.data();
    if (!datagram.isValid() || (maxSize_ > 0 && bytes.size() > maxSize_)) continue;
    // The text stops at the first zero byte. For the five bytes "hi\0ab", the text handler gets
    // "hi" while the binary handler gets all five bytes.
    const qsizetype zero = bytes.indexOf('\0');
    const QString text = QString::fromUtf8(zero >= 0 ? bytes.left(zero) : bytes);
    delivering_ = true;
    // Kept for LastSender while the handlers run.
    sender_ = datagram.senderAddress();
    try {
      if (OnMessageAvail) OnMessageAvail(this, text);
      if (OnBinMessageAvail) OnBinMessageAvail(this, bytes);
    } catch (...) {
      // A handler's failure must not stop the slot.
    }
    delivering_ = false;
  }
}

// Each broadcast address is listed once. Two interfaces that share one broadcast address give one
// target. A machine with only a loopback interface sends to 127.0.0.1.
QList<QHostAddress> BroadcastTargets(const QList<BroadcastInterface>& interfaces) {
  QList<QHostAddress> targets;
  for (const BroadcastInterface& i : interfaces) {
    if (!i.up || !i.canBroadcast || i.loopback) continue;
    for (const QHostAddress& b : i.broadcasts)
      if (b.protocol() == QAbstractSocket::IPv4Protocol && !b.isNull() && !targets.contains(b)) targets << b;
  }
  if (targets.isEmpty()) targets << QHostAddress(QHostAddress::LocalHost);
  return targets;
}

QList<BroadcastInterface> LocalInterfaces() {
  QList<BroadcastInterface> out;
  for (const QNetworkInterface& n : QNetworkInterface::allInterfaces()) {
    BroadcastInterface i;
    // An interface counts as up only when it is both up and running.
    i.up = n.flags().testFlag(QNetworkInterface::IsUp) && n.flags().testFlag(QNetworkInterface::IsRunning);
    i.canBroadcast = n.flags().testFlag(QNetworkInterface::CanBroadcast);
    i.loopback = n.flags().testFlag(QNetworkInterface::IsLoopBack);
    for (const QNetworkAddressEntry& e : n.addressEntries()) i.broadcasts << e.broadcast();
    out << i;
  }
  return out;
}

// A host name is looked up, and only its first IPv4 address is used. A name with no IPv4 address
// returns false and sends nothing. The write comes before "&& whole", so every target is still
// tried after one fails.
bool SendMailSlotString(const QString& server, const QString& slot, const QString& text) {
  Q_UNUSED(slot);  // one port serves the machine's one slot
  QList<QHostAddress> targets;
  if (server == QLatin1String("."))
    targets << QHostAddress(QHostAddress::LocalHost);
  else if (server == QLatin1String("*"))
    targets = BroadcastTargets(LocalInterfaces());
  else if (QHostAddress address(server); !address.isNull())
    targets << address;
  else
    for (const QHostAddress& a : QHostInfo::fromName(server).addresses())
      if (a.protocol() == QAbstractSocket::IPv4Protocol) {
        targets << a;
        break;
      }
  if (targets.isEmpty()) return false;
  const QByteArray bytes = text.toUtf8();
  QUdpSocket socket;
  bool whole = true;
  for (const QHostAddress& target : targets)
    whole = socket.writeDatagram(bytes, target, MessagePort()) == bytes.size() && whole;
  return whole;
}

namespace {

// Code points of the marks that turn the direction of text. Each is a single UTF-16 unit, so it
// can be tested one QChar at a time.
bool turnsDirection(char16_t c) {
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

QString PlainMessageText(const QString& text) {
  QString out;
  // The limit counts characters written, not characters read. Dropped control characters do not
  // count, so a 2,500-letter text gives its first 2,000 letters.
  out.reserve(std::min<qsizetype>(text.size(), 2000));
  for (QChar c : text) {
    if (out.size() >= 2000) break;
    // Separators are tested before the category check, which would otherwise keep them as they
    // are.
    if (c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
      out += QLatin1Char('\n');
    else if (c == QLatin1Char('\n') || c == QLatin1Char('\t') ||
             (c.category() != QChar::Other_Control && !turnsDirection(c.unicode())))
      out += c;
  }
  return out;
}

}  // namespace qm
