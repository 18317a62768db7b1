/*
 * Lists incoming network messages under a per-sender and an overall rate limit. Add turns the
 * source address into text and asks admit whether that sender, and all senders together, are still
 * under their per-minute counts. If not, it counts the drop in the label. Otherwise it lists the
 * message, trims the list to kKept and notifies at most once per kNotifyGap. All times come from
 * Clock, so the limits follow it, not wall-clock time.
 */
#include "shell/NetMessages.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "services/mdMailSlot.h"

namespace qm {

namespace {

constexpr qint64 kMinute = 60 * 1000;
constexpr qint64 kNotifyGap = 3 * 1000;

// Times are pushed in order, so popping from the front until one is younger than a minute leaves
// exactly the last minute's times.
void forget(std::deque<qint64>& times, qint64 now) {
  while (!times.empty() && now - times.front() >= kMinute) times.pop_front();
}

}  // namespace

QString SenderAddressText(const QHostAddress& address) {
  bool mapped = false;
  const quint32 v4 = address.toIPv4Address(&mapped);
  if (mapped) return QHostAddress(v4).toString();
  return address.isNull() ? QStringLiteral("(unknown)") : address.toString();
}

TfrmNetMessages::TfrmNetMessages(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmNetMessages"));
  setWindowTitle(QStringLiteral("Network Messages"));
  setModal(false);
  // A message must not take the keys from what the user is typing.
  setAttribute(Qt::WA_ShowWithoutActivating);
  auto elapsed = std::make_shared<QElapsedTimer>();
  elapsed->start();
  // The shared pointer keeps the timer alive as long as any copy of the lambda lives.
  Clock = [elapsed] { return elapsed->elapsed(); };

  lvMessages = new QTreeWidget;
  lvMessages->setObjectName(QStringLiteral("lvMessages"));
  lvMessages->setHeaderLabels({QStringLiteral("Received"), QStringLiteral("Sent from (address)"),
                               QStringLiteral("Message (as the sender wrote it)")});
  lvMessages->setRootIsDecorated(false);
  lvMessages->setUniformRowHeights(true);
  lvMessages->header()->setStretchLastSection(true);
  lvMessages->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  lvMessages->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  memMessage = new QPlainTextEdit;
  memMessage->setObjectName(QStringLiteral("memMessage"));
  memMessage->setReadOnly(true);
  laDropped = new QLabel;
  laDropped->setObjectName(QStringLiteral("laDropped"));
  laDropped->setTextFormat(Qt::PlainText);
  laDropped->hide();

  auto* split = new QSplitter(Qt::Vertical);
  split->addWidget(lvMessages);
  split->addWidget(memMessage);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(split);
  layout->addWidget(laDropped);
  resize(620, 360);

  connect(lvMessages, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    memMessage->setPlainText(item ? item->data(2, Qt::UserRole).toString() : QString());
  });
}

bool TfrmNetMessages::admit(const QString& sender, qint64 now) {
  forget(all_, now);
  for (auto it = bySender_.begin(); it != bySender_.end();) {
    forget(*it, now);
    // Senders with no recent times are removed, so the hash does not grow with every address ever
    // seen.
    it = it->empty() ? bySender_.erase(it) : std::next(it);
  }
  std::deque<qint64>& times = bySender_[sender];
  if (static_cast<int>(times.size()) >= kPerSenderPerMinute ||
      static_cast<int>(all_.size()) >= kAllPerMinute) {
    // operator[] created an empty entry for a new sender; removing it keeps senders that were
    // never listed out of the hash.
    if (times.empty()) bySender_.remove(sender);
    return false;
  }
  times.push_back(now);
  all_.push_back(now);
  return true;
}

bool TfrmNetMessages::Add(const QHostAddress& from, const QString& text) {
  const QString sender = SenderAddressText(from);
  const qint64 now = Clock();
  if (!admit(sender, now)) {
    ++dropped_;
    laDropped->setText(QStringLiteral("%1 messages were not shown: one address may show %2 a minute, all "
                                      "together %3.")
                           .arg(dropped_)
                           .arg(kPerSenderPerMinute)
                           .arg(kAllPerMinute));
    laDropped->show();
    return false;
  }
  const QString plain = PlainMessageText(text);
  QString line = plain;
  // The list row shows one line, with newlines and tabs turned into spaces; the full text stays in
  // the item's data for memMessage.
  line.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\t'), QLatin1Char(' '));
  auto* item = new QTreeWidgetItem(
      {QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")), sender, line});
  item->setData(2, Qt::UserRole, plain);
  item->setToolTip(1, QStringLiteral("The address the message came from, as the network gives it"));
  lvMessages->addTopLevelItem(item);
  while (lvMessages->topLevelItemCount() > kKept) delete lvMessages->takeTopLevelItem(0);
  lvMessages->scrollToItem(item);
  if (!lvMessages->currentItem()) lvMessages->setCurrentItem(item);
  if (!isVisible()) show();
  // lastNotify_ starts at -1, so the first listed message always notifies; after that, messages at
  // 0 s and 2 s notify once, and one at 3 s notifies again.
  if (OnNotify && (lastNotify_ < 0 || now - lastNotify_ >= kNotifyGap)) {
    lastNotify_ = now;
    OnNotify();
  }
  return true;
}

}  // namespace qm
