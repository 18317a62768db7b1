// The receiving end of a hand-over: the argument is handled from the event
// loop, and an acknowledgement after the sender left touches nothing gone.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLocalSocket>
#include <QTimer>
#include <future>

#include "platform/desktop/InstanceChannel.h"

namespace qm {
namespace {

// Runs the event loop, as a dialog does, until `done` holds (at most 30 s:
// a loaded machine holds threads and sockets up for seconds).
bool loopUntil(const std::function<bool()>& done) {
  QEventLoop loop;
  QTimer poll;
  QElapsedTimer clock;
  clock.start();
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done() || clock.elapsed() > 30000) loop.quit();
  });
  poll.start(5);
  loop.exec();
  return done();
}

// Exposes which object's signal, if any, is running the handler.
class WatchedServer : public TInstanceServer {
public:
  using QObject::sender;
};

// A handler that shows a box: the box's own event loop runs while the
// sender gives up and closes its end, and OK comes only after that.
TEST(InstanceServer, AnswerAfterTheSenderLeftDuringADialogDoesNoHarm) {
  WatchedServer server;
  QStringList handled;
  QObject* signalling = nullptr;
  std::future<HandOverResult> sender;
  server.setHandler([&](const QString& argument, std::function<void()> done) {
    // Not inside the connection's own signal: the connection may be
    // deleted while the box is open.
    signalling = server.sender();
    handled << argument;
    // The box is open: the sender's wait ends and its connection closes.
    EXPECT_TRUE(loopUntil([&] {
      return sender.wait_for(std::chrono::seconds(0)) == std::future_status::ready &&
             server.findChildren<QLocalSocket*>().isEmpty();
    }));
    done();  // OK on the box
  });
  ASSERT_TRUE(server.listen(InstanceFolder()));
  sender = std::async(std::launch::async, [] {
    return HandOverArgument(QStringLiteral("/no/such/dir.pkg"), InstanceFolder(), 10000, 300);
  });
  ASSERT_TRUE(loopUntil([&] { return !handled.isEmpty(); }));
  EXPECT_EQ(sender.get(), HandOverResult::NotAcknowledged);
  EXPECT_EQ(handled, QStringList{"/no/such/dir.pkg"});
  EXPECT_EQ(signalling, nullptr);
  // Back in the event loop, after the handler: still serving.
  QCoreApplication::processEvents();
  server.setHandler([](const QString&, std::function<void()> done) { done(); });
  auto again = std::async(std::launch::async, [] {
    return HandOverArgument(QStringLiteral("/a.sql"), InstanceFolder(), 10000, 25000);
  });
  EXPECT_TRUE(
      loopUntil([&] { return again.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  EXPECT_EQ(again.get(), HandOverResult::Delivered);
}

}  // namespace
}  // namespace qm
