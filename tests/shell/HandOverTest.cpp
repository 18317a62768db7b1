#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <atomic>
#include <cstring>
#include <future>

#include "platform/desktop/InstanceChannel.h"
#include "shell/StartUp.h"

namespace qm {
namespace {

// Runs the blocking sender on its own thread while this thread serves.
template <class F>
auto whileServing(F sender) {
  auto future = std::async(std::launch::async, sender);
  while (future.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return future.get();
}

// An endpoint that is not one of ours: answers a fixed line, or nothing.
class ForeignEndpoint : public QObject {
public:
  ForeignEndpoint(const QString& path, QByteArray answer) : answer_(std::move(answer)) {
    server_.listen(path);
    connect(&server_, &QLocalServer::newConnection, this, [this] {
      QLocalSocket* s = server_.nextPendingConnection();
      connect(s, &QLocalSocket::readyRead, s, [this, s] {
        s->readAll();
        ++asked;
        if (!answer_.isEmpty()) s->write(answer_ + '\n');
      });
    });
  }
  std::atomic<int> asked{0};

private:
  QLocalServer server_;
  QByteArray answer_;
};

TEST(HandOver, RoundTripDeliversTheArgumentAndWaitsForTheAcknowledgement) {
  const QString folder = InstanceFolder();
  EXPECT_TRUE(folder.startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR")));
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  TInstanceServer receiver;
  QStringList received;
  receiver.setHandler([&](const QString& arg, std::function<void()> done) {
    received << arg;
    done();
  });
  ASSERT_TRUE(receiver.listen(folder));
  const QString argument = QStringLiteral("/home/u/Überprüfung/a b.sql");
  const HandOverResult r = whileServing([&] { return HandOverArgument(argument, folder, 2000, 5000); });
  EXPECT_EQ(r, HandOverResult::Delivered);
  EXPECT_EQ(received, QStringList{argument});
}

TEST(HandOver, ForeignAndSilentEndpointsAreSkipped) {
  const QString folder = InstanceFolder();
  ForeignEndpoint wrong(folder + "/instance-1", "42");
  ForeignEndpoint silent(folder + "/instance-2", QByteArray());
  TInstanceServer ours;
  QString got;
  ours.setHandler([&](const QString& arg, std::function<void()> done) {
    got = arg;
    done();
  });
  ASSERT_TRUE(ours.listen(folder, QStringLiteral("instance-3")));
  const HandOverResult r = whileServing([&] { return HandOverArgument("DEMO/pw@demo", folder, 300, 5000); });
  EXPECT_EQ(r, HandOverResult::Delivered);
  EXPECT_EQ(got, "DEMO/pw@demo");
  EXPECT_GE(wrong.asked.load(), 1);
  EXPECT_GE(silent.asked.load(), 1);
}

TEST(HandOver, NoInstanceWhenNobodyAnswers) {
  const QString folder = InstanceFolder();
  ForeignEndpoint wrong(folder + "/instance-1", "1083529");
  EXPECT_EQ(whileServing([&] { return FindPreviousInstance(folder, 300); }), QString());
  EXPECT_EQ(whileServing([&] { return HandOverArgument("/a.sql", folder, 300, 1000); }),
            HandOverResult::NoInstance);
}

TEST(HandOver, SenderGivesUpWhenTheAcknowledgementDoesNotCome) {
  TInstanceServer busy;
  std::function<void()> pending;
  busy.setHandler([&](const QString&, std::function<void()> done) { pending = done; });
  ASSERT_TRUE(busy.listen(InstanceFolder()));
  QElapsedTimer t;
  t.start();
  const HandOverResult r =
      whileServing([&] { return HandOverArgument("/a.sql", InstanceFolder(), 2000, 400); });
  EXPECT_EQ(r, HandOverResult::NotAcknowledged);
  EXPECT_LT(t.elapsed(), 3000);
  ASSERT_TRUE(pending);
  pending();  // acknowledging after the sender left does no harm
}

TEST(HandOver, OversizedArgumentIsRefusedWithoutReachingTheHandler) {
  TInstanceServer receiver;
  int calls = 0;
  receiver.setHandler([&](const QString&, std::function<void()> done) {
    ++calls;
    done();
  });
  ASSERT_TRUE(receiver.listen(InstanceFolder()));
  const QString huge(kMaxHandOverBytes + 1, QLatin1Char('a'));
  EXPECT_EQ(whileServing([&] { return HandOverArgument(huge, InstanceFolder(), 2000, 2000); }),
            HandOverResult::NotAcknowledged);
  EXPECT_EQ(calls, 0);
}

TEST(HandOver, StartWithoutArgumentNeverLooksForAnInstance) {
  const QString folder = InstanceFolder();
  ForeignEndpoint ours(folder + "/instance-1", "1083528");
  EXPECT_FALSE(whileServing([&] { return HandOverIfRunning(QString(), folder); }));
  EXPECT_EQ(ours.asked.load(), 0);
  whileServing([&] { return HandOverIfRunning(QStringLiteral("/a.sql"), folder); });
  EXPECT_GE(ours.asked.load(), 1);
}

TEST(HandOver, StaleSocketIsReplaced) {
  const QString folder = InstanceFolder();
  const QByteArray path =
      QFile::encodeName(folder + "/instance-" + QString::number(QCoreApplication::applicationPid()));
  // A bound socket file nobody listens on, as a crashed instance leaves it.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.constData(), sizeof(addr.sun_path) - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
  ::close(fd);
  ASSERT_TRUE(QFileInfo::exists(QFile::decodeName(path)));

  TInstanceServer fresh;
  fresh.setHandler([](const QString&, std::function<void()> done) { done(); });
  ASSERT_TRUE(fresh.listen(folder));
  EXPECT_EQ(whileServing([&] { return FindPreviousInstance(folder, 1000); }), QFile::decodeName(path));
}

}  // namespace
}  // namespace qm
