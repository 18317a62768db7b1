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

#include <QMdiArea>
#include <QMdiSubWindow>

#include "editors/frmEditPLSQL.h"
#include "editors/frmSQL.h"
#include "platform/desktop/InstanceChannel.h"
#include "platform/oda/OraSession.h"
#include "platform/syn/SynEdit.h"
#include "shell/ShellTestSupport.h"
#include "shell/StartUp.h"
#include "shell/frmMDIMain.h"
#include "support/ScriptedDialogs.h"
#include "support/TestFiles.h"

namespace qm {
namespace {

// How long a sender probes an instance that is there: its answer comes from
// the receiving thread's event loop, which a loaded machine may hold up.
constexpr int kFindMs = 10000;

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
  const HandOverResult r = whileServing([&] { return HandOverArgument(argument, folder, kFindMs); });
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
  // A long probe: ours answers from this thread's event loop, which a loaded
  // machine may hold up for far longer than a short probe (the silent one
  // costs a whole probe).
  const HandOverResult r = whileServing([&] { return HandOverArgument("DEMO/pw@demo", folder, 5000); });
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
      whileServing([&] { return HandOverArgument("/a.sql", InstanceFolder(), kFindMs, 400); });
  EXPECT_EQ(r, HandOverResult::NotAcknowledged);
  // Its own 400 ms, not the default wait (nobody ever acknowledges here).
  EXPECT_LT(t.elapsed(), 30000) << "waited the default time for the acknowledgement";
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
  EXPECT_EQ(whileServing([&] { return FindPreviousInstance(folder, kFindMs); }), QFile::decodeName(path));
}

// ---- the running program's side

// A running program that takes hand-overs, whose boxes stay open (their
// own event loop running) until the test says the user answers.
class RunningProgram : public ::testing::Test {
protected:
  void SetUp() override {
    server.setHandler([this](const QString& arg, std::function<void()> done) { window.HandOver(arg, done); });
    ASSERT_TRUE(server.listen(InstanceFolder()));
  }
  // Hands `argument` over from another thread, waiting at most ackMs.
  void handOver(const QString& argument, int ackMs) {
    sender = std::async(std::launch::async, [argument, ackMs] {
      return HandOverArgument(argument, InstanceFolder(), kFindMs, ackMs);
    });
  }
  bool senderDone() { return sender.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }

  test::ScriptedDialogs dialogs;
  TforMDIMain window;
  TInstanceServer server;
  std::future<HandOverResult> sender;
};

// The sender gives up (Ctrl+C, its time-out) while the error box is open:
// OK on the box then leaves the program running and serving.
TEST_F(RunningProgram, OkAfterTheSenderGaveUpKeepsTheProgramRunning) {
  const QString folder = test::writeFile("pkgs/unreadable.pkg/x", "").section(u'/', 0, -2);
  dialogs.whileShown = [this](const test::ShownDialog&) {
    EXPECT_TRUE(
        test::WaitFor([&] { return senderDone() && server.findChildren<QLocalSocket*>().isEmpty(); }));
  };
  handOver(folder, 300);
  ASSERT_TRUE(test::WaitFor([&] { return senderDone() && !dialogs.shown().empty(); }));
  EXPECT_EQ(sender.get(), HandOverResult::NotAcknowledged);
  // The path once, on its own line, and why.
  ASSERT_EQ(dialogs.texts().size(), 1);
  EXPECT_EQ(dialogs.texts()[0].section(u'\n', 0, 1), "Error opening\n" + folder);
  EXPECT_EQ(dialogs.texts()[0].count(folder), 1) << dialogs.texts()[0].toStdString();
  EXPECT_EQ(dialogs.texts()[0].count(u'\n'), 2);
  EXPECT_TRUE(window.mdiArea()->subWindowList().isEmpty());

  dialogs.whileShown = nullptr;
  const QString sql = test::writeFile("later.sql", "select 2 from dual");
  handOver(sql, 30000);
  ASSERT_TRUE(test::WaitFor([&] { return senderDone(); }, 60000));
  EXPECT_EQ(sender.get(), HandOverResult::Delivered);
  ASSERT_EQ(window.mdiArea()->subWindowList().size(), 1);
  EXPECT_EQ(qobject_cast<TforSQL*>(window.mdiArea()->subWindowList()[0]->widget())->ediSQL->FileName, sql);
}

// A file holding a NUL opens read-only with a warning; OK on it, before or
// after the sender gave up, leaves the window and the program sound.
TEST_F(RunningProgram, AFileWithANulOpensReadOnlyWhetherTheSenderWaitsOrNot) {
  static const char kNulText[] = "select 1 from dual;\r\n\0select 2 from dual;\r\n";
  const QString nul = test::writeFile("nul.sql", QByteArray(kNulText, sizeof kNulText - 1));
  for (const bool senderGivesUp : {false, true}) {
    SCOPED_TRACE(senderGivesUp ? "the sender gave up" : "the sender waits");
    dialogs.clear();
    dialogs.whileShown = [&](const test::ShownDialog&) {
      if (senderGivesUp)
        EXPECT_TRUE(
            test::WaitFor([&] { return senderDone() && server.findChildren<QLocalSocket*>().isEmpty(); }));
      else
        test::flush();
    };
    handOver(nul, senderGivesUp ? 300 : 30000);
    ASSERT_TRUE(test::WaitFor([&] { return senderDone(); }, 60000));
    EXPECT_EQ(sender.get(), senderGivesUp ? HandOverResult::NotAcknowledged : HandOverResult::Delivered);
    ASSERT_EQ(dialogs.texts().size(), 1);
    EXPECT_TRUE(dialogs.texts()[0].contains("opened read-only")) << dialogs.texts()[0].toStdString();
    test::flush();
    auto* w = qobject_cast<TforSQL*>(window.mdiArea()->currentSubWindow()->widget());
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->ediSQL->ReadOnly());
    EXPECT_EQ(w->ediSQL->LineText(0), "select 1 from dual;");
    w->close();
    test::flush();
  }
}

// "quillmoor user/password@server file.pkg" logs on and opens the file,
// whichever comes first on the command line.
TEST(StartArguments, AConnectStringAndAFileDoBoth) {
  const QString pkg =
      test::writeFile("pay.pkg", "create package pay is end;\n/\ncreate package body pay is end;\n");
  EXPECT_EQ(StartArguments({pkg, "", test::DemoConnectString()}, "/tmp"),
            (QStringList{test::DemoConnectString(), pkg}));
  EXPECT_EQ(StartArguments({"./a.sql", "scott/tiger@orcl"}, "/w"),
            (QStringList{"scott/tiger@orcl", "/w/a.sql"}));
  test::ScriptedDialogs dialogs;
  TforMDIMain window;
  ActOnStartArguments(window, StartArguments({pkg, test::DemoConnectString()}, QDir::currentPath()));
  EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('|').toStdString();
  EXPECT_TRUE(window.orseMain->Connected());
  ASSERT_EQ(window.mdiArea()->subWindowList().size(), 1);
  auto* editor = qobject_cast<TforEditPLSQL*>(window.mdiArea()->subWindowList()[0]->widget());
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor->Session, window.orseMain);
  EXPECT_EQ(editor->PackageName, "pay");
}

// Every argument of a start reaches the running program, in order.
TEST(HandOver, EachArgumentOfAStartIsHandedOver) {
  TInstanceServer receiver;
  QStringList received;
  receiver.setHandler([&](const QString& arg, std::function<void()> done) {
    received << arg;
    done();
  });
  ASSERT_TRUE(receiver.listen(InstanceFolder()));
  const QStringList arguments{"DEMO/pw@demo", "/a.pkg", "/b.sql"};
  EXPECT_TRUE(whileServing([&] { return HandOverIfRunning(arguments, InstanceFolder()); }));
  EXPECT_EQ(received, arguments);
}

}  // namespace
}  // namespace qm
