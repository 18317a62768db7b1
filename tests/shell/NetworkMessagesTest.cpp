#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTreeWidget>
#include <QUdpSocket>

#include "services/mdMailSlot.h"
#include "services/uniRegistry.h"
#include "shell/NetMessages.h"
#include "shell/ShellTestSupport.h"
#include "shell/frmMDIMain.h"
#include "support/ScriptedDialogs.h"

namespace qm {
namespace {

using Kind = test::ShownDialog::Kind;

// Every test has a free "MessagePort" of its own (the test main sets it).
TEST(MailSlot, LoopbackSendIsReceivedExactly) {
  TmdMailSlot slot;
  QStringList texts;
  QList<QByteArray> bytes;
  slot.OnMessageAvail = [&](QObject*, const QString& t) { texts << t; };
  slot.OnBinMessageAvail = [&](QObject*, const QByteArray& b) { bytes << b; };
  int opened = 0;
  slot.OnOpen = [&](QObject*) { ++opened; };
  slot.setActive(true);
  EXPECT_EQ(opened, 1);
  ASSERT_TRUE(SendMailSlotString(".", slot.Slot(), QString::fromUtf8("From x To All \nhé <b>x</b>")));
  ASSERT_TRUE(SendMailSlotString(".", slot.Slot(), "second"));
  ASSERT_TRUE(test::WaitFor([&] { return texts.size() == 2; }));
  EXPECT_EQ(texts, QStringList({QString::fromUtf8("From x To All \nhé <b>x</b>"), "second"}));
  EXPECT_EQ(bytes.value(1), "second");
}

TEST(MailSlot, NamesAndTheBusyPort) {
  TmdMailSlot slot;
  EXPECT_EQ(slot.Slot(), "mdMailSlot1");
  slot.setObjectName("Renamed");
  EXPECT_EQ(slot.Slot(), "Renamed");  // follows the name until set
  slot.setActive(true);
  int opens = 0, closes = 0;
  slot.OnOpen = [&](QObject*) { ++opens; };
  slot.OnClose = [&](QObject*) { ++closes; };
  slot.setSlot("QMRMail");
  EXPECT_EQ(opens, 1);  // reopened under the new name
  EXPECT_EQ(closes, 1);
  slot.setSlot("qmrmail");  // the same name in other case: nothing
  slot.setObjectName("Other");
  EXPECT_EQ(slot.Slot(), "QMRMail");
  EXPECT_EQ(opens, 1);
  EXPECT_EQ(closes, 1);

  TmdMailSlot second;
  try {
    second.setActive(true);
    FAIL() << "a second slot took the port";
  } catch (const EmdMailSlot& e) {
    EXPECT_STREQ(e.what(), "Mailslot already exists");
  }
  EXPECT_FALSE(second.Active());
  slot.setActive(false);
  for (const char* bad : {"", "a/b", "a\\b"}) {
    TmdMailSlot t;
    t.setSlot(bad);
    EXPECT_THROW(t.setActive(true), EmdMailSlot) << bad;
  }
  TmdMailSlot remote;
  remote.setServer("other-host");
  EXPECT_THROW(remote.setActive(true), EmdMailSlot);
}

TEST(MailSlot, BroadcastTargets) {
  const auto v4 = [](const char* a) { return QHostAddress(QString::fromLatin1(a)); };
  const BroadcastInterface lo{true, false, true, {v4("127.255.255.255")}};
  const BroadcastInterface eth0{true, true, false, {v4("192.168.1.255"), QHostAddress("fe80::1")}};
  const BroadcastInterface wlan{true, true, false, {v4("10.0.0.255")}};
  const BroadcastInterface down{false, true, false, {v4("172.16.0.255")}};
  const struct {
    QList<BroadcastInterface> interfaces;
    QList<QHostAddress> targets;
  } cases[] = {
      {{lo}, {QHostAddress(QHostAddress::LocalHost)}},
      {{lo, eth0}, {v4("192.168.1.255")}},
      {{eth0, wlan, down}, {v4("192.168.1.255"), v4("10.0.0.255")}},
      {{}, {QHostAddress(QHostAddress::LocalHost)}},
  };
  for (const auto& c : cases) EXPECT_EQ(BroadcastTargets(c.interfaces), c.targets);
}

TEST(MailSlot, ReceivedTextIsPlainAndShort) {
  EXPECT_EQ(PlainMessageText(QString("a\tb\nc\x01\x1b[2Jd\r")), "a\tb\nc[2Jd");
  EXPECT_EQ(
      PlainMessageText(QString::fromUtf8("\u202Aa\u202Bb\u202Cc\u202Dd\u202Ee\u2066f\u2067g\u2068h\u2069i"
                                         "\u200Ej\u200Fk\u061Cl\u2028m\u2029n\u0085o")),
      "abcdefghijkl\nm\nno");
  EXPECT_EQ(PlainMessageText(QString(5000, 'x')).size(), 2000);
}

// The main window's slot: the menu item follows it, a message beeps and
// shows once per box.
class NetworkMessages : public ::testing::Test {
protected:
  test::ScriptedDialogs dialogs;
};

// The texts of the listed messages: address, then the message whole.
QStringList listed(const TfrmNetMessages* w) {
  QStringList out;
  if (!w) return out;
  for (int i = 0; i < w->lvMessages->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = w->lvMessages->topLevelItem(i);
    out << item->text(1) + " | " + item->data(2, Qt::UserRole).toString();
  }
  return out;
}

TEST_F(NetworkMessages, SendReachesTheSendersOwnWindowAndAnEmptyAnswerSendsNothing) {
  TforMDIMain main;
  ASSERT_TRUE(main.meitSendMessage->isEnabled());
  dialogs.answerInput("");
  main.meitSendMessageClick();
  dialogs.answerInput("Lunch at noon");
  main.meitSendMessageClick();
  ASSERT_TRUE(test::WaitFor([&] { return !listed(main.NetMessages()).isEmpty(); }));
  const auto& shown = dialogs.shown();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].kind, Kind::Input);
  EXPECT_EQ(shown[0].caption, "Send Message");
  EXPECT_TRUE(shown[0].text.startsWith("From ")) << shown[0].text.toStdString();
  EXPECT_TRUE(shown[0].text.endsWith(" To All "));
  EXPECT_EQ(shown[2].kind, Kind::Beep);
  // Broadcast: it comes back from one of this machine's addresses.
  const QStringList got = listed(main.NetMessages());
  ASSERT_EQ(got.size(), 1);
  EXPECT_FALSE(QHostAddress(got[0].section(" | ", 0, 0)).isNull()) << got[0].toStdString();
  EXPECT_EQ(got[0].section(" | ", 1), shown[1].text + "\nLunch at noon");
  EXPECT_TRUE(main.NetMessages()->isVisible());
  EXPECT_FALSE(main.NetMessages()->isModal());
  EXPECT_EQ(main.NetMessages()->memMessage->toPlainText(), shown[1].text + "\nLunch at noon");
  QApplication::processEvents();
  EXPECT_EQ(dialogs.shown().size(), 3u);  // the empty answer sent nothing
  EXPECT_EQ(listed(main.NetMessages()).size(), 1);
}

// A flood of datagrams puts up no box: the one window lists what one sender
// may show in a minute, counts the rest, and beeps once.
TEST_F(NetworkMessages, AFloodListsAFewAndPutsUpNoBox) {
  TforMDIMain main;
  QUdpSocket flood;
  const QByteArray text = "From boss on server To All \nclick me";
  int sent = 0;
  for (int i = 0; i < 2000; ++i)
    sent += flood.writeDatagram(text, QHostAddress::LocalHost, MessagePort()) > 0;
  ASSERT_GT(sent, 1000);
  ASSERT_TRUE(test::WaitFor([&] {
    return main.NetMessages() && main.NetMessages()->Dropped() + listed(main.NetMessages()).size() >= 100;
  }));
  test::WaitFor([] { return false; }, 300);  // whatever else arrives
  const TfrmNetMessages* w = main.NetMessages();
  EXPECT_EQ(listed(w).size(), TfrmNetMessages::kPerSenderPerMinute);
  EXPECT_GT(w->Dropped(), 95);
  EXPECT_TRUE(w->laDropped->isVisible());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  ASSERT_EQ(dialogs.shown().size(), 1u) << dialogs.texts().join('|').toStdString();
  EXPECT_EQ(dialogs.shown()[0].kind, Kind::Beep);
}

// The limits, on a clock of the test's own: five a minute per address,
// sixty a minute from all, and a sender may speak again a minute later.
TEST_F(NetworkMessages, EachSenderMayShowAFewAMinute) {
  TfrmNetMessages w;
  qint64 now = 0;
  w.Clock = [&] { return now; };
  int beeps = 0;
  w.OnNotify = [&] { ++beeps; };
  const QHostAddress a("10.0.0.1"), b("10.0.0.2");
  for (int i = 0; i < 7; ++i) EXPECT_EQ(w.Add(a, QString::number(i)), i < 5) << i;
  EXPECT_TRUE(w.Add(b, "b"));
  now += 59999;
  EXPECT_FALSE(w.Add(a, "still within the minute"));
  now += 1;
  EXPECT_TRUE(w.Add(a, "a minute later"));
  EXPECT_EQ(w.Dropped(), 3);
  EXPECT_EQ(beeps, 2);  // not one per message

  TfrmNetMessages all;
  all.Clock = [&] { return now; };
  int shown = 0;
  for (int i = 0; i < 100; ++i) shown += all.Add(QHostAddress(QStringLiteral("10.1.0.%1").arg(i)), "x");
  EXPECT_EQ(shown, TfrmNetMessages::kAllPerMinute);
}

// What is shown cannot pretend: the address stands apart from the text,
// direction marks and control characters are gone, markup stays text.
TEST_F(NetworkMessages, TheSenderCannotBeForgedAndTheTextIsPlain) {
  TfrmNetMessages w;
  const QString forged =
      QString::fromUtf8("From admin on server To All \nopen report\u202Etxt.exe\u2066 \x1b[31m<b>now</b>");
  ASSERT_TRUE(w.Add(QHostAddress(QStringLiteral("::ffff:192.168.7.9")), forged));
  const QTreeWidgetItem* item = w.lvMessages->topLevelItem(0);
  EXPECT_EQ(item->text(1), "192.168.7.9");
  EXPECT_EQ(item->data(2, Qt::UserRole).toString(),
            "From admin on server To All \nopen reporttxt.exe [31m<b>now</b>");
  EXPECT_EQ(item->text(2), "From admin on server To All  open reporttxt.exe [31m<b>now</b>");
  EXPECT_EQ(w.memMessage->toPlainText(), item->data(2, Qt::UserRole).toString());
  EXPECT_TRUE(w.lvMessages->headerItem()->text(1).contains("address"));
}

TEST_F(NetworkMessages, MessagesArrivingWhileABoxIsOpenWaitAndShowOneAfterTheOther) {
  TforMDIMain main;
  int depth = 0, deepest = 0;
  QStringList seen;
  main.MailSlot->OnMessageAvail = [&](QObject* sender, const QString& msg) {
    ++depth;
    deepest = std::max(deepest, depth);
    seen << msg;
    if (seen.size() == 1) {
      // The box of the first message is open while two more arrive.
      SendMailSlotString(".", "QMRMail", "two");
      SendMailSlotString(".", "QMRMail", "three");
      test::WaitFor([] { return false; }, 200);
    }
    main.MailSlotMessageAvail(sender, msg);
    --depth;
  };
  SendMailSlotString(".", "QMRMail", "one");
  ASSERT_TRUE(test::WaitFor([&] { return seen.size() == 3; }));
  EXPECT_EQ(seen, QStringList({"one", "two", "three"}));
  EXPECT_EQ(deepest, 1);
}

TEST_F(NetworkMessages, NotifyActiveOffMeansNoSlot) {
  WriteRegBool(QStringLiteral("NotifyActive"), false);
  TforMDIMain main;
  EXPECT_FALSE(main.MailSlot->Active());
  EXPECT_FALSE(main.meitSendMessage->isEnabled());
  TmdMailSlot other;  // the port is free
  EXPECT_NO_THROW(other.setActive(true));
}

}  // namespace
}  // namespace qm
