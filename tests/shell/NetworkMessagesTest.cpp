#include <gtest/gtest.h>

#include <QAction>
#include <QUdpSocket>

#include "shell/ShellTestSupport.h"
#include "shell/frmMDIMain.h"
#include "shell/mdMailSlot.h"
#include "shell/uniRegistry.h"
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
  EXPECT_EQ(PlainMessageText(QString(5000, 'x')).size(), 2000);
}

// The main window's slot: the menu item follows it, a message beeps and
// shows once per box.
class NetworkMessages : public ::testing::Test {
protected:
  test::ScriptedDialogs dialogs;
};

TEST_F(NetworkMessages, SendReachesTheSendersOwnWindowAndAnEmptyAnswerSendsNothing) {
  TforMDIMain main;
  ASSERT_TRUE(main.meitSendMessage->isEnabled());
  dialogs.answerInput("");
  main.meitSendMessageClick();
  dialogs.answerInput("Lunch at noon");
  main.meitSendMessageClick();
  ASSERT_TRUE(test::WaitFor([&] { return dialogs.shown().size() >= 4; }));
  const auto& shown = dialogs.shown();
  EXPECT_EQ(shown[0].kind, Kind::Input);
  EXPECT_EQ(shown[0].caption, "Send Message");
  EXPECT_TRUE(shown[0].text.startsWith("From ")) << shown[0].text.toStdString();
  EXPECT_TRUE(shown[0].text.endsWith(" To All "));
  EXPECT_EQ(shown[2].kind, Kind::Beep);
  EXPECT_EQ(shown[3].type, MsgDlgType::Information);
  EXPECT_EQ(shown[3].text, "Message " + shown[1].text + "\nLunch at noon");
  QApplication::processEvents();
  EXPECT_EQ(dialogs.shown().size(), 4u);  // the empty answer sent nothing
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
