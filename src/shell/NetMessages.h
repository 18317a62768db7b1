// The window that lists network messages. Any program of the network may
// send, so a message never takes the user's focus: it is added to one
// window that stays out of the way, each sender may show only a few a
// minute, and the sender's address as the network gives it stands in a
// column of its own, apart from the text (whose "From user on host" line
// the sender wrote itself).
#pragma once

#include "shell/MainWindowLayer.h"

#include <QDialog>
#include <QHash>
#include <QHostAddress>
#include <deque>
#include <functional>

class QLabel;
class QPlainTextEdit;
class QTreeWidget;

namespace qm {

class TfrmNetMessages : public QDialog {
  Q_OBJECT
public:
  // At most so many messages a minute from one address, and from all.
  static constexpr int kPerSenderPerMinute = 5;
  static constexpr int kAllPerMinute = 60;
  // The list keeps the newest so many.
  static constexpr int kKept = 500;

  explicit TfrmNetMessages(QWidget* parent = nullptr);

  // A message from `from` (the datagram's source). Listed and the window
  // shown without taking the focus, unless its sender or all senders
  // passed their limit; true when listed.
  bool Add(const QHostAddress& from, const QString& text);
  int Dropped() const { return dropped_; }

  // Milliseconds of a clock that only moves forward; tests set their own.
  std::function<qint64()> Clock;
  // Called for a listed message at most once in a few seconds (the beep).
  std::function<void()> OnNotify;

  // Received, sender's address, message.
  QTreeWidget* lvMessages;
  QPlainTextEdit* memMessage;  // the chosen message, whole
  QLabel* laDropped;

private:
  bool admit(const QString& sender, qint64 now);

  QHash<QString, std::deque<qint64>> bySender_;  // times listed in the last minute
  std::deque<qint64> all_;
  int dropped_ = 0;
  qint64 lastNotify_ = -1;
};

// The text of a sender's address as the network gives it ("192.168.1.7").
QString SenderAddressText(const QHostAddress& address);

}  // namespace qm
