// Two programs on one database file, each with a server of its own: this test
// process and a peer process (session_peer) it drives line by line.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "server_fixture.h"

extern char** environ;

namespace qm::engine::testing {
namespace {

// The peer program on the fixture's database, logged on as one user.
class Peer {
public:
  Peer(const std::string& db, const std::string& user, const std::string& password) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<std::string> args = {QM_SESSION_PEER, db, user, password};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int rc = posix_spawn(&pid_, QM_SESSION_PEER, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    to_ = in[1];
    from_ = out[0];
    if (rc != 0) throw std::runtime_error("cannot start " QM_SESSION_PEER);
    std::istringstream ready(line());
    std::string word;
    ready >> word >> sid_ >> serial_;
    if (word != "READY") throw std::runtime_error("peer did not log on: " + word);
  }
  ~Peer() {
    ::close(to_);  // the peer ends at the end of its input
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    ::close(from_);
  }

  int sid() const { return sid_; }
  int serial() const { return serial_; }
  pid_t pid() const { return pid_; }

  void send(const std::string& command) {
    std::string l = command + "\n";
    if (::write(to_, l.data(), l.size()) != static_cast<ssize_t>(l.size()))
      throw std::runtime_error("peer gone");
  }
  // One answer line; a peer that says nothing for a minute fails the test.
  std::string line() {
    for (;;) {
      auto nl = buffer_.find('\n');
      if (nl != std::string::npos) {
        std::string l = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return l;
      }
      pollfd p{from_, POLLIN, 0};
      if (::poll(&p, 1, 60000) <= 0) throw std::runtime_error("peer does not answer");
      char buf[4096];
      ssize_t n = ::read(from_, buf, sizeof buf);
      if (n <= 0) throw std::runtime_error("peer ended");
      buffer_.append(buf, static_cast<std::size_t>(n));
    }
  }
  std::string exec(const std::string& sql) {
    send("exec " + sql);
    return line();
  }
  Rows query(const std::string& sql) {
    send("query " + sql);
    Rows rows;
    for (std::string l = line(); l != "END"; l = line()) {
      if (l.rfind("ROW ", 0) != 0) throw std::runtime_error(l);
      std::vector<std::string> row;
      std::stringstream ss(l.substr(4));
      for (std::string v; std::getline(ss, v, '\t');) row.push_back(v);
      rows.push_back(row);
    }
    return rows;
  }
  void killHard() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

private:
  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
  int sid_ = 0, serial_ = 0;
  std::string buffer_;
};

class TwoPrograms : public ServerTest {
protected:
  void SetUp() override {
    ::signal(SIGPIPE, SIG_IGN);
    ServerTest::SetUp();
    path_ = dir_ + "/test.db";
    exec(*demo_, "create table t (id number)");
    sys_ = server_->logon("SYSTEM", "manager");
  }
  void TearDown() override {
    sys_.reset();
    ServerTest::TearDown();
  }

  std::string kill(int sid, int serial) {
    return "ALTER SYSTEM KILL SESSION '" + std::to_string(sid) + "," + std::to_string(serial) + "'";
  }
  Rows sessionRow(Session& s, int sid) {
    return query(s, "select username, status, program, process, serial# from v$session where sid = :sid",
                 {{"SID", std::to_string(sid)}});
  }

  std::string path_;
  std::unique_ptr<Session> sys_;
};

TEST_F(TwoPrograms, EachSeesTheOthersSessions) {
  Peer peer(path_, "SYSTEM", "manager");
  // Sids are unique across the programs.
  std::set<int> sids = {demo_->sid(), sys_->sid(), peer.sid()};
  EXPECT_EQ(sids.size(), 3u);

  EXPECT_EQ(sessionRow(*sys_, peer.sid()),
            Rows({{"SYSTEM", "INACTIVE", "session_peer", std::to_string(peer.pid()),
                   std::to_string(peer.serial())}}));
  auto userSids = [](const Rows& rows) {
    std::set<int> out;
    for (auto& r : rows) out.insert(std::stoi(r[0]));
    return out;
  };
  const std::string users = "select sid from v$session where username is not null";
  EXPECT_EQ(userSids(query(*sys_, users)), sids);
  EXPECT_EQ(userSids(peer.query(users)), sids);
  // The peer's own row is ACTIVE while it asks, this program's idle ones not.
  EXPECT_EQ(peer.query("select status from v$session where sid = " + std::to_string(peer.sid())),
            Rows({{"ACTIVE"}}));
  EXPECT_EQ(peer.query("select status from v$session where sid = " + std::to_string(demo_->sid())),
            Rows({{"INACTIVE"}}));

  // The sessions window's list: I/O and process rows for the other program too.
  const std::string window =
      "select s.username \"User Name\", s.status \"Status\", si.sid, p.spid "
      "from sys.v_$sess_io si, sys.v_$session s, sys.v_$process p where s.username is not null and "
      "si.sid(+)=s.sid and p.addr(+)=s.paddr and s.sid = :sid";
  Rows listed = query(*sys_, window, {{"SID", std::to_string(peer.sid())}});
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0][2], std::to_string(peer.sid()));
  EXPECT_FALSE(listed[0][3].empty());

  // Its cursors and their whole texts, pieces in order, line breaks kept.
  const std::string text =
      "select 'two programs' as first_column_name,\n 'one database file' as second_column_name from dual";
  EXPECT_EQ(peer.query("select 'two programs' as first_column_name,\\n 'one database file' as "
                       "second_column_name from dual"),
            Rows({{"two programs", "one database file"}}));
  Rows cursors = query(*sys_,
                       "select sql_text, address, hash_value from v$open_cursor where sid = :sid and "
                       "sql_text like 'select ''two%'",
                       {{"SID", std::to_string(peer.sid())}});
  ASSERT_EQ(cursors.size(), 1u);
  EXPECT_EQ(cursors[0][0], text.substr(0, 60));
  Rows pieces = query(*sys_,
                      "SELECT SQL_TEXT FROM  V$SQLTEXT_WITH_NEWLINES WHERE\nADDRESS=HEXTORAW(:address) AND\n"
                      "HASH_VALUE=TO_NUMBER(:hash_value) ORDER BY PIECE",
                      {{"ADDRESS", cursors[0][1]}, {"HASH_VALUE", cursors[0][2]}});
  std::string whole;
  for (auto& p : pieces) whole += p[0];
  EXPECT_EQ(whole, text);

  // Its locks, while its change is not committed.
  EXPECT_EQ(peer.exec("insert into demo.t values (1)"), "OK 1");
  EXPECT_EQ(query(*sys_, "select type, lmode from v$lock where sid = :s order by type",
                  {{"S", std::to_string(peer.sid())}}),
            Rows({{"TM", "3"}, {"TX", "6"}}));
  EXPECT_EQ(
      query(*sys_,
            "select o.object_name from v$locked_object l, all_objects o where o.object_id = l.object_id "
            "and l.session_id = :s",
            {{"S", std::to_string(peer.sid())}}),
      Rows({{"T"}}));
  peer.send("commit");
  EXPECT_EQ(peer.line(), "OK 0");

  // A user with a session in another program cannot be dropped.
  exec(*sys_, "create user pal identified by pal");
  exec(*sys_, "grant create session to pal");
  {
    Peer pal(path_, "PAL", "pal");
    EXPECT_EQ(errorOf(*sys_, "drop user pal"), 1940);
  }
  EXPECT_EQ(errorOf(*sys_, "drop user pal"), 0);
}

TEST_F(TwoPrograms, LogonDoesNotWaitForAnotherProgramsTransaction) {
  Peer peer(path_, "DEMO", "demo");
  Peer third(path_, "DEMO", "demo");
  EXPECT_EQ(peer.exec("insert into t values (1)"), "OK 1");
  // The peer holds the database's write lock: logging on needs none, here
  // and in the third program.
  auto more = server_->logon("DEMO", "demo");
  EXPECT_EQ(sessionRow(*sys_, more->sid()).size(), 1u);
  third.send("logon DEMO demo");
  std::istringstream ready(third.line());
  std::string word;
  int sid = 0;
  ready >> word >> sid;
  EXPECT_EQ(word, "READY");
  EXPECT_EQ(sessionRow(*sys_, sid).size(), 1u);
  EXPECT_EQ(third.query("select count(*) from v$session where sid in (" + std::to_string(sid) + ", " +
                        std::to_string(more->sid()) + ")"),
            Rows({{"2"}}));
  peer.send("commit");
  EXPECT_EQ(peer.line(), "OK 0");
  EXPECT_EQ(query(*demo_, "select id from t"), Rows({{"1"}}));
}

TEST_F(TwoPrograms, KillReachesAnotherProgramsIdleSession) {
  Peer peer(path_, "DEMO", "demo");
  EXPECT_EQ(peer.exec("insert into t values (1)"), "OK 1");
  EXPECT_EQ(errorOf(*demo_, kill(peer.sid(), peer.serial())), 1031);
  EXPECT_EQ(errorOf(*sys_, kill(peer.sid(), peer.serial() + 1)), 30);
  EXPECT_EQ(errorOf(*sys_, kill(peer.sid(), peer.serial())), 0);
  EXPECT_EQ(sessionRow(*sys_, peer.sid())[0][1], "KILLED");
  // Its transaction was rolled back at once: the write lock is free.
  EXPECT_EQ(exec(*demo_, "insert into t values (2)"), 1);
  demo_->commit();
  EXPECT_EQ(peer.exec("insert into t values (3)"), "ERR 28");
  peer.send("commit");
  EXPECT_EQ(peer.line(), "ERR 1012");
  EXPECT_EQ(query(*demo_, "select id from t order by id"), Rows({{"2"}}));
}

TEST_F(TwoPrograms, KillStopsAnotherProgramsRunningStatement) {
  Peer peer(path_, "DEMO", "demo");
  EXPECT_EQ(peer.exec("insert into t values (1)"), "OK 1");
  peer.send("exec insert into t select level from dual connect by level <= 100000000");
  // Killed once it runs (a kill before would end it as well, at its start).
  for (int i = 0; i < 5000 && sessionRow(*sys_, peer.sid())[0][1] != "ACTIVE"; ++i) ::usleep(1000);
  exec(*sys_, kill(peer.sid(), peer.serial()));
  EXPECT_EQ(peer.line(), "ERR 28");
  // Nothing of its transaction stays, and its lock is free.
  EXPECT_EQ(query(*demo_, "select count(*) from t"), Rows({{"0"}}));
  EXPECT_EQ(exec(*demo_, "insert into t values (2)"), 1);
  demo_->commit();
  EXPECT_EQ(query(*demo_, "select id from t"), Rows({{"2"}}));
}

TEST_F(TwoPrograms, SessionsOfAKilledProgramDisappear) {
  auto peer = std::make_unique<Peer>(path_, "DEMO", "demo");
  const int sid = peer->sid(), serial = peer->serial();
  EXPECT_EQ(peer->exec("insert into t values (1)"), "OK 1");
  EXPECT_EQ(sessionRow(*sys_, sid).size(), 1u);
  peer->killHard();
  EXPECT_EQ(sessionRow(*sys_, sid), Rows());
  EXPECT_EQ(query(*sys_, "select count(*) from v$lock where sid = " + std::to_string(sid)), Rows({{"0"}}));
  EXPECT_EQ(errorOf(*sys_, kill(sid, serial)), 30);
  // Its uncommitted row never was, and its lock went with it.
  EXPECT_EQ(exec(*demo_, "insert into t values (2)"), 1);
  demo_->commit();
  EXPECT_EQ(query(*demo_, "select id from t"), Rows({{"2"}}));
  // Its sid is free again; taken again, with the next serial#.
  Peer next(path_, "DEMO", "demo");
  if (next.sid() == sid) {
    EXPECT_GT(next.serial(), serial);
  }
  EXPECT_EQ(sessionRow(*sys_, next.sid()).size(), 1u);
}

TEST_F(TwoPrograms, AStoppedProgramIsListedAndKilledWhenItGoesOn) {
  Peer peer(path_, "DEMO", "demo");
  ::kill(peer.pid(), SIGSTOP);
  int status = 0;
  ASSERT_EQ(::waitpid(peer.pid(), &status, WUNTRACED), peer.pid());
  ASSERT_TRUE(WIFSTOPPED(status));
  // Listed from its logon facts, without its answer.
  EXPECT_EQ(sessionRow(*sys_, peer.sid()),
            Rows({{"DEMO", "INACTIVE", "session_peer", std::to_string(peer.pid()),
                   std::to_string(peer.serial())}}));
  EXPECT_EQ(errorOf(*sys_, kill(peer.sid(), peer.serial())), 31);
  ::kill(peer.pid(), SIGCONT);
  // Once it goes on it reads the request (and is asked again after a pause).
  bool killed = false;
  for (int i = 0; i < 600 && !killed; ++i) {
    killed = sessionRow(*sys_, peer.sid())[0][1] == "KILLED";
    if (!killed) ::usleep(50000);
  }
  EXPECT_TRUE(killed);
  EXPECT_EQ(peer.exec("select 1 from dual"), "ERR 28");
}

TEST_F(TwoPrograms, NoStatementTextsWithoutTheRightToTheViews) {
  exec(*sys_, "create user nosy identified by nosy");
  exec(*sys_, "grant create session to nosy");
  Peer peer(path_, "SYSTEM", "manager");
  EXPECT_EQ(peer.query("select 'tell nobody' from dual"), Rows({{"tell nobody"}}));
  EXPECT_EQ(peer.exec("alter user nosy identified by hidden99"), "OK 0");
  auto nosy = server_->logon("NOSY", "hidden99");
  for (const char* view : {"v$open_cursor", "v$sqltext_with_newlines", "v$session", "v$sess_io", "v$lock",
                           "v$locked_object", "sys.v_$sqltext_with_newlines"}) {
    EXPECT_EQ(errorOf(*nosy, std::string("select count(*) from ") + view), 942) << view;
  }
  // The catalogue role alone does not let a view pass the texts on, nor does
  // a grant without the grant option.
  const std::string view = "create or replace view texts as select sql_text from v$sqltext_with_newlines";
  EXPECT_EQ(errorOf(*demo_, view), 1031);
  auto sysdba = server_->logon("SYS", "change_on_install");
  exec(*sysdba, "grant select on v_$sqltext_with_newlines to demo");
  EXPECT_EQ(errorOf(*demo_, view), 0);
  EXPECT_EQ(errorOf(*demo_, "grant select on texts to nosy"), 1720);
  EXPECT_EQ(errorOf(*nosy, "select count(*) from demo.texts"), 942);
  // Who may read them sees the password masked.
  Rows texts =
      query(*sys_, "select sql_text from v$open_cursor where sid = :s", {{"S", std::to_string(peer.sid())}});
  bool masked = false;
  for (auto& r : texts) {
    EXPECT_EQ(r[0].find("hidden99"), std::string::npos);
    masked = masked || r[0].find("IDENTIFIED BY ********") != std::string::npos ||
             r[0].find("identified by ********") != std::string::npos;
  }
  EXPECT_TRUE(masked);
  // The registry beside the database holds no statement text.
  std::ifstream in(path_ + "-sessions", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_FALSE(bytes.empty());
  EXPECT_EQ(bytes.find("tell nobody"), std::string::npos);
  EXPECT_EQ(bytes.find("hidden99"), std::string::npos);
}

}  // namespace
}  // namespace qm::engine::testing
