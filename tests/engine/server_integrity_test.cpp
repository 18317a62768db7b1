// The server under contention, interruption and odd files: no lost work.
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <regex>
#include <thread>

#include "server_fixture.h"

namespace qm::engine::testing {
namespace {

class ServerIntegrityTest : public ServerTest {};

// Two rounds, each on a file name no earlier round used (race0.db, then race1.db), so every round
// starts with connections racing on a database that has never been opened; four threads each do
// twelve logon and logoff cycles, and any OraError counts as a failure.
TEST_F(ServerIntegrityTest, ConcurrentLogonsNeverFailForLocks) {
  // Fresh databases each time: the first connections race for the journal mode.
  for (int round = 0; round < 2; ++round) {
    std::string path = dir_ + "/race" + std::to_string(round) + ".db";
    auto server = Server::openFile(path);
    // Four threads increment the counter, so it is atomic; firstError is guarded by mu so that
    // only the first message is kept for the failure report.
    std::atomic<int> failures{0};
    std::string firstError;
    std::mutex mu;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      // Captures everything by reference except t, which is copied because the loop variable
      // changes while the threads run.
      threads.emplace_back([&, t] {
        for (int i = 0; i < 12; ++i) {
          try {
            auto s = server->logon("DEMO", "demo");
            // Only thread 0 writes, so the table names w0 to w11 never clash, and its writes
            // overlap with the other threads' logons.
            if (t == 0) exec(*s, "create table w" + std::to_string(i) + " (i number)");
            s->logoff();
          } catch (const OraError& e) {
            ++failures;
            std::lock_guard<std::mutex> lock(mu);
            if (firstError.empty()) firstError = e.what();
          }
        }
      });
    }
    // All threads are joined before failures is read, so the load sees every increment.
    for (auto& th : threads) th.join();
    // The first error text is streamed into the failure report, so a failing run shows which error
    // a logon or create hit.
    EXPECT_EQ(failures.load(), 0) << firstError;
  }
}

// Reads the whole file as raw bytes, used to prove that a refused file is left byte for byte as it
// was; a file that cannot be opened yields an empty string.
std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// One value read with plain SQLite, beside the server.
std::string sqliteValue(const std::string& path, const std::string& sql) {
  // Opens read-only beside a running server; on a failed open or prepare the result stays
  // "<error>", a query with no row gives "<no row>", and a NULL in the first column gives an empty
  // string; only the first column of the first row is read.
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* st = nullptr;
  std::string out = "<error>";
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
    int rc = sqlite3_step(st);
    out = rc == SQLITE_ROW
              ? reinterpret_cast<const char*>(sqlite3_column_text(st, 0) ? sqlite3_column_text(st, 0)
                                                                         : (const unsigned char*)"")
              : "<no row>";
  }
  // Runs whether or not prepare succeeded, when st is still null, so the connection is always
  // closed.
  sqlite3_finalize(st);
  sqlite3_close_v2(db);
  return out;
}

// Returns the OraError that opening the path throws; if the open succeeds, the server is dropped
// at once and a code 0 error reading "opened" comes back, so a test that expects a nonzero code
// reports something readable.
OraError openError(const std::string& path) {
  try {
    Server::openFile(path);
  } catch (const OraError& e) {
    return e;
  }
  return OraError(0, "opened");
}

// The config folder already exists with mode 0755, and under umask 022 new files would be 0644;
// the server must still leave the folder at 0700 and create server.ini at 0600, holding the
// default accounts.
TEST_F(ServerIntegrityTest, ServerIniIsUserOnlyFromTheStart) {
  std::string conf = dir_ + "/fresh-config";
  // Creates the folder and opens it up to 0755 before the server runs, so the test checks that an
  // existing folder is tightened, not only that a new one is created with 0700.
  std::filesystem::create_directories(conf + "/Quillmoor");
  ::chmod((conf + "/Quillmoor").c_str(), 0755);  // made earlier by someone else
  ::setenv("XDG_CONFIG_HOME", conf.c_str(), 1);
  // The umask is set only around the open and restored at once, so later tests are unaffected.
  mode_t old = ::umask(022);
  auto s = Server::openFile(dir_ + "/fresh.db");
  ::umask(old);
  // Two zero-initialised stat structures, folder and file.
  struct stat folder {
  }, file{};
  ASSERT_EQ(::stat((conf + "/Quillmoor").c_str(), &folder), 0);
  ASSERT_EQ(::stat((conf + "/Quillmoor/server.ini").c_str(), &file), 0);
  // Masking with 0777 compares only the permission bits and leaves out the file type bits of
  // st_mode.
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
  EXPECT_EQ(file.st_mode & 0777, 0600u);
  EXPECT_NE(fileBytes(conf + "/Quillmoor/server.ini").find("SYSTEM=manager"), std::string::npos);
  // Nothing else is left in the folder (no temporary file).
  int entries = 0;
  // A count of exactly one means that only server.ini is there, with no temporary file left from
  // writing it.
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(conf + "/Quillmoor")) ++entries;
  EXPECT_EQ(entries, 1);
}

// Each case is broken INI text paired with the line, counted from one, that the error must name.
TEST_F(ServerIntegrityTest, BrokenServerIniRefusesToCreateTheDatabase) {
  struct Case {
    const char* text;
    int line;
  };
  const Case cases[] = {
      {"[Accounts]\nSYS=a\nSYSTEM manager\nDEMO=demo\n", 3},
      {"; comment\n[Accounts\nSYS=a\n", 2},
      {"[Accounts]\n=secret\n", 2},
  };
  for (const Case& c : cases) {
    std::string ini = dir_ + "/config/Quillmoor/server.ini";
    std::filesystem::create_directories(dir_ + "/config/Quillmoor");
    // The temporary ofstream truncates and rewrites the file on each pass and flushes when it is
    // destroyed at the end of the statement.
    std::ofstream(ini) << c.text;
    // Every case uses the same database path; this is possible because no case may leave a file
    // there.
    std::string db = dir_ + "/broken.db";
    OraError e = openError(db);
    EXPECT_EQ(e.code(), 1078) << c.text;
    EXPECT_NE(std::string(e.what()).find(ini + ", line " + std::to_string(c.line)), std::string::npos)
        << e.what();
    // The value after '=' in the third case must not be echoed in the error text.
    EXPECT_EQ(std::string(e.what()).find("secret"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(db)) << c.text;
  }
  // Mended, the same file creates the database with working accounts.
  std::ofstream(dir_ + "/config/Quillmoor/server.ini") << "[Accounts]\nSYS=a\nSYSTEM=b\nDEMO=c\n";
  auto s = Server::openFile(dir_ + "/broken.db");
  EXPECT_NO_THROW(s->logon("SYSTEM", "b"));
}

// Creates the file with the default iteration count, then reopens it with 500 more; a wrong
// password leaves the stored count alone, the right one rehashes the row to the new count, and new
// users get the new count straight away.
TEST_F(ServerIntegrityTest, PasswordHashesAreStrongAndOldOnesAreUpgradedAtLogon) {
  EXPECT_EQ(ServerOptions{}.passwordIterations, 600000);
  std::string path = dir_ + "/test.db";
  // Reads the stored count with plain SQLite beside the open server, as text.
  auto iterations = [&] {
    return sqliteValue(path, "select iterations from qm_user where username = 'DEMO'");
  };
  EXPECT_EQ(iterations(), std::to_string(Server::defaultOptions().passwordIterations));
  // The session is dropped before its server, and both are dropped before the file is reopened
  // with other options.
  demo_.reset();
  server_.reset();
  ServerOptions stronger = Server::defaultOptions();
  // With the defaults this is 600000 + 500 = 600500.
  stronger.passwordIterations = Server::defaultOptions().passwordIterations + 500;
  server_ = Server::openFile(path, stronger);
  EXPECT_THROW(server_->logon("DEMO", "wrong"), OraError);
  EXPECT_EQ(iterations(), std::to_string(Server::defaultOptions().passwordIterations));
  EXPECT_NO_THROW(server_->logon("DEMO", "demo"));  // the old hash still verifies
  // After the successful logon, the DEMO row holds 600500.
  EXPECT_EQ(iterations(), std::to_string(stronger.passwordIterations));
  // A second logon verifies against the upgraded hash.
  EXPECT_NO_THROW(server_->logon("DEMO", "demo"));
  auto sys = server_->logon("SYSTEM", "manager");
  exec(*sys, "create user scott identified by tiger");
  // A user created under the stronger options is hashed with 600500 at once.
  EXPECT_EQ(sqliteValue(path, "select iterations from qm_user where username = 'SCOTT'"),
            std::to_string(stronger.passwordIterations));
}

// A valid SQLite file of another program and a plain text file are both refused with 12154 by
// openFile and openByName; their bytes stay the same and no side file appears. An empty file, by
// contrast, is set up as a new database.
TEST_F(ServerIntegrityTest, AnotherProgramsFileIsRefusedAndLeftAsItIs) {
  std::string foreign = dir_ + "/other.sqlite";
  {
    sqlite3* db = nullptr;
    // Built with plain SQLite, so it is a well-formed SQLite database without the server's own
    // tables.
    sqlite3_open(foreign.c_str(), &db);
    sqlite3_exec(db,
                 "create table notes(id integer primary key, body text); insert into notes values (1, 'x')",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  std::string text = dir_ + "/notes.txt";
  std::ofstream(text) << "just some text\n";
  for (const std::string& path : {foreign, text}) {
    std::string before = fileBytes(path);
    OraError e = openError(path);
    EXPECT_EQ(e.code(), 12154) << path;
    EXPECT_NE(std::string(e.what()).find("not a Quillmoor database"), std::string::npos) << e.what();
    try {
      // openByName must refuse as well; if the logon ever succeeds, ADD_FAILURE records which file
      // it was.
      Server::openByName(path)->logon("DEMO", "demo");
      ADD_FAILURE() << "logged on to " << path;
    } catch (const OraError& e2) {
      EXPECT_EQ(e2.code(), 12154);
    }
    EXPECT_EQ(fileBytes(path), before) << path;
    // Opening must not create a WAL, shared-memory, rollback-journal or sequence side file next to
    // the refused file.
    for (const char* suffix : {"-wal", "-shm", "-journal", "-seq"}) {
      EXPECT_FALSE(std::filesystem::exists(path + suffix)) << path << suffix;
    }
  }
  // An empty file is a new database.
  std::string empty = dir_ + "/empty.db";
  // A zero-byte file is accepted and set up like a new database, so the public PLAN_TABLE synonym
  // is there.
  std::ofstream(empty).close();
  auto s = Server::openFile(empty);
  EXPECT_EQ(query(*s->logon("DEMO", "demo"),
                  "select count(*) from all_synonyms where owner = 'PUBLIC' and synonym_name = 'PLAN_TABLE'"),
            Rows({{"1"}}));
}

// SYSTEM prepares statements that carry passwords and keeps them open; DEMO then reads the open
// cursors and the statement texts. "identified" must appear, so the texts are listed, but no
// password may.
TEST_F(ServerIntegrityTest, StatementTextsNeverShowPasswords) {
  auto sys = server_->logon("SYSTEM", "manager");
  // Each statement is paired with the secret that must not be seen. The grant is listed twice to
  // check both of its passwords, and the cases include comments and newlines between keywords and
  // passwords built inside dynamic SQL strings.
  const std::pair<const char*, const char*> statements[] = {
      {"create user scott identified by tiger123", "tiger123"},
      {"alter user scott identified by lion456 replace tiger123", "lion456"},
      {"alter user scott identified /* the new one */ by\n  puma789", "puma789"},
      {"grant connect to scott, demo identified by wolf111, fox222", "wolf111"},
      {"grant connect to scott, demo identified by wolf111, fox222", "fox222"},
      {"begin execute immediate 'alter user scott identified by ' || 'ocelot3'; end;", "ocelot3"},
      {"begin execute immediate 'alter user scott identified by lynx000'; end;", "lynx000"},
  };
  // Keeping every Statement alive keeps its cursor open, so v$open_cursor still lists it.
  std::vector<std::unique_ptr<Statement>> open;  // kept open, as a client would
  for (auto& [sql, secret] : statements) {
    open.push_back(sys->prepare(sql));
    try {
      // Any error is swallowed, because the test is about the listed text and not about whether
      // each statement succeeds.
      open.back()->execute();
    } catch (const OraError&) {}  // a refused statement's text is listed all the same
  }
  std::string seen;
  for (auto& r : query(*demo_, "select sql_text from v$open_cursor")) seen += r[0] + "\n";
  // Ordering by address and piece rejoins each statement's pieces in order, so a secret split
  // across two pieces would still show up in the joined string.
  for (auto& r : query(*demo_, "select sql_text from v$sqltext_with_newlines order by address, piece"))
    seen += r[0];
  EXPECT_NE(seen.find("identified"), std::string::npos);
  for (auto& [sql, secret] : statements) EXPECT_EQ(seen.find(secret), std::string::npos) << secret;
  // SCOTT's password is lynx000 afterwards, which shows that the masked execute immediate text
  // really ran with the real password.
  EXPECT_NO_THROW(server_->logon("SCOTT", "lynx000"));
}

// Draws the next value of the sequence seq (default "s") in session s and parses the first column
// of the first row as a 64-bit integer.
std::int64_t nextval(Session& s, const std::string& seq = "s") {
  return std::stoll(ServerTest::query(s, "select " + seq + ".nextval from dual")[0][0]);
}

// A sequence with cache 5 hands out 1, 2, 3; after the server closes, no "-seq" file exists, and a
// copy of the database file alone goes on above 3, so the reserved marks are stored in the file
// itself.
TEST_F(ServerIntegrityTest, SequencesLiveInTheDatabaseFile) {
  exec(*demo_, "create sequence s cache 5");
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(nextval(*demo_), i);
  demo_.reset();
  server_.reset();
  // Checks every entry in dir_ for a name that contains "-seq".
  for (auto& e : std::filesystem::directory_iterator(dir_)) {
    EXPECT_EQ(e.path().string().find("-seq"), std::string::npos) << e.path();
  }
  // The database file alone, copied elsewhere, goes on past every value given.
  std::filesystem::copy_file(dir_ + "/test.db", dir_ + "/copy.db");
  server_ = Server::openFile(dir_ + "/copy.db");
  demo_ = server_->logon("DEMO", "demo");
  // Greater than 3, not equal to 4, because cached values may be skipped; only reuse of a value is
  // ruled out.
  EXPECT_GT(nextval(*demo_), 3);
}

using ServerIntegrityLongLockWait = LongLockWait<ServerIntegrityTest>;

// While demo_ holds an uncommitted insert, another session draws across several cache refills
// without waiting for the lock. Values rise in both sessions, a rollback takes none back, and
// after a reopen the next value passes even the one used by a rolled-back insert.
TEST_F(ServerIntegrityLongLockWait, SequencesNeitherWaitForWritersNorGoBack) {
  exec(*demo_, "create table t (id number)");
  exec(*demo_, "create sequence s cache 2");
  auto other = server_->logon("DEMO", "demo");
  // From here demo_ has an open transaction.
  exec(*demo_, "insert into t values (1)");  // holds the write lock
  std::int64_t last = 0;
  // With cache 2, seven draws need at least three new blocks, each recorded while demo_ still
  // holds its transaction.
  for (int i = 0; i < 7; ++i) {  // crosses several cache blocks
    auto start = std::chrono::steady_clock::now();
    std::int64_t v = nextval(*other);
    // Each draw is timed from start, so a draw that had to wait for demo_'s transaction is caught.
    expectDidNotWaitForTheLock(start);
    EXPECT_GT(v, last);
    last = v;
  }
  // The session holding the lock also draws, and its values keep rising above the other session's.
  for (int i = 0; i < 3; ++i) {
    std::int64_t v = nextval(*demo_);
    EXPECT_GT(v, last);
    last = v;
  }
  // Rolling back demo_'s transaction must not return sequence values drawn in it.
  demo_->rollback();
  EXPECT_GT(nextval(*other), last);
  // Tracing it: last is L, the insert takes at least L + 1 through s.nextval and is rolled back,
  // so after the reopen the next value must be above L + 1.
  last = nextval(*demo_);
  exec(*demo_, "insert into t values (s.nextval)");
  demo_->rollback();
  other.reset();
  demo_.reset();
  server_.reset();
  server_ = Server::openFile(dir_ + "/test.db");
  demo_ = server_->logon("DEMO", "demo");
  EXPECT_GT(nextval(*demo_), last + 1);
}

// An old side file test.db-seq with a seq table holding obj_id 1000 for S is adopted at the next
// open. S continues at 1000, U with no row starts at 1, and the side file is removed. Later, a
// garbage side file does not block the open.
TEST_F(ServerIntegrityTest, SequenceMarksOfTheOldSideFileAreAdopted) {
  exec(*demo_, "create sequence s");
  exec(*demo_, "create sequence u");
  // The object_id of S is the key of the side-file row, so it is read before the server closes.
  std::string id = query(*demo_, "select object_id from user_objects where object_name = 'S'")[0][0];
  demo_.reset();
  server_.reset();
  {
    sqlite3* db = nullptr;
    // sqlite3_open creates the side file, since it does not exist yet.
    sqlite3_open((dir_ + "/test.db-seq").c_str(), &db);
    std::string sql =
        "create table seq(obj_id integer primary key, last_number integer); insert into seq values (" + id +
        ", 1000)";
    sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  server_ = Server::openFile(dir_ + "/test.db");
  demo_ = server_->logon("DEMO", "demo");
  // The adopted mark comes out as the next value, exactly 1000.
  EXPECT_EQ(nextval(*demo_), 1000);
  EXPECT_EQ(nextval(*demo_, "u"), 1);
  // Once adopted, the side file is gone.
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/test.db-seq"));
  demo_.reset();
  server_.reset();
  // A damaged one keeps nobody out.
  std::ofstream(dir_ + "/test.db-seq") << "not a database at all, but long enough to look like one........";
  server_ = Server::openFile(dir_ + "/test.db");
  demo_ = server_->logon("DEMO", "demo");
  // S goes on from what the database file now records, so above 1000.
  EXPECT_GT(nextval(*demo_), 1000);
}

// Runs sql through plain SQLite and records any error as a test failure with SQLite's message; the
// message buffer is freed with sqlite3_free and the connection is always closed.
void sqliteExec(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  char* err = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) ADD_FAILURE() << err;
  sqlite3_free(err);
  sqlite3_close(db);
}

// What a complete demo database holds, as DEMO sees it.
Rows demoInventory(Server& server) {
  // One row per object type with its count, then four single counts: emp rows, order_items rows,
  // departments rows and sequences. Two databases with equal inventories hold the same demo
  // objects and data as far as these counts show.
  auto s = server.logon("DEMO", "demo");
  Rows out = ServerTest::query(*s,
                               "select object_type, count(*) from user_objects group by object_type "
                               "order by object_type");
  for (const char* q : {"select count(*) from emp", "select count(*) from order_items",
                        "select count(*) from departments", "select count(*) from user_sequences"}) {
    out.push_back(ServerTest::query(*s, q)[0]);
  }
  return out;
}

// Damages two files by hand, marks setup 'pending' in qm_meta and reopens. The setup must redo
// what is missing: the demo file must match a complete demo again, and both files must end with
// SYS.PLAN_TABLE$, its public synonym and setup set to 'done'.
TEST_F(ServerIntegrityTest, AnInterruptedSetupIsFinishedAtTheNextOpen) {
  const std::string demoPath = dir_ + "/data/Quillmoor/demo.db";
  Rows complete = demoInventory(*Server::openByName("demo"));
  // Four rows are the single counts, so more than five means at least two object types were
  // counted.
  ASSERT_GT(complete.size(), 5u);
  struct Case {
    std::string path;
    std::vector<std::string> damage;  // run as SYSTEM, as if the setup had stopped before them
  };
  const Case cases[] = {
      {demoPath,
       {"drop table demo.order_items cascade constraints", "drop sequence demo.order_seq",
        "drop public synonym departments", "delete from demo.emp where empno = 7934", "commit"}},
      {dir_ + "/test.db", {"drop public synonym plan_table", "drop table sys.plan_table$"}},
  };
  demo_.reset();
  // The fixture's server is closed so that each case opens its file on its own.
  server_.reset();
  for (const Case& c : cases) {
    {
      auto server = Server::openFile(c.path);
      auto sys = server->logon("SYSTEM", "manager");
      for (const std::string& sql : c.damage) exec(*sys, sql);
    }
    // Setting the key to 'pending' makes the file look like one whose setup stopped after the
    // damaged steps.
    sqliteExec(c.path, "update qm_meta set value = 'pending' where key = 'setup'");
    auto server = Server::openFile(c.path);
    // Only the demo file is compared with the full inventory; test.db never held the demo schema
    // objects that demoInventory counts.
    if (c.path == demoPath) {
      EXPECT_EQ(demoInventory(*server), complete);
    }
    auto sys = server->logon("SYSTEM", "manager");
    // Of these three names, only SYS.PLAN_TABLE$ may exist after the repair.
    EXPECT_EQ(query(*sys,
                    "select owner, table_name from dba_tables where table_name in ('PLAN_TABLE', "
                    "'PLAN_TABLE$', 'TMPPACKGEN')"),
              Rows({{"SYS", "PLAN_TABLE$"}}))
        << c.path;
    EXPECT_EQ(query(*sys,
                    "select table_owner, table_name from all_synonyms where owner = 'PUBLIC' and "
                    "synonym_name = 'PLAN_TABLE'"),
              Rows({{"SYS", "PLAN_TABLE$"}}))
        << c.path;
    // The repair ends by marking setup 'done'.
    EXPECT_EQ(sqliteValue(c.path, "select value from qm_meta where key = 'setup'"), "done");
  }
}

// A child process creates the demo database and is killed at three points; each time, opening
// "demo" again in the parent must give the same inventory as a complete creation.
TEST_F(ServerIntegrityTest, DemoCreationKilledAnywhereIsCompletedLater) {
  Rows complete = demoInventory(*Server::openByName("demo"));
  // Killed before the catalog is there, as soon as it is, and in the middle of the schema.
  for (int afterCatalogMs : {-1, 0, 150}) {
    // Each case uses its own data folder, so each starts with no demo.db.
    std::string data = dir_ + "/kill" + std::to_string(afterCatalogMs);
    std::string file = data + "/Quillmoor/demo.db";
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    // A forked process stopped by SIGKILL gets no chance to finish writes or run destructors.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      try {
        Server::openByName("demo");
      } catch (...) {}
      ::_exit(0);
    }
    if (afterCatalogMs < 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } else {
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      // Polls every 2 ms, for at most 20 s, until the file reports 'pending'; until the file and
      // table exist, sqliteValue returns "<error>" or "<no row>", so the loop keeps waiting.
      while (sqliteValue(file, "select value from qm_meta where key = 'setup'") != "pending" &&
             std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(afterCatalogMs));
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // If the child finished before the kill, the inventory must match all the same.
    EXPECT_EQ(demoInventory(*Server::openByName("demo")), complete) << "killed " << afterCatalogMs;
  }
}

// Another program (a child process with its own server) holds an
// uncommitted change: logging on and reading need no write lock, and a write
// waits the lock bound and ends in ORA-00054.
TEST_F(ServerIntegrityTest, AnotherProgramsOpenTransactionBlocksOnlyWrites) {
  // The table is created in a scope of its own, so this server is closed before the fork.
  std::string path = dir_ + "/two.db";
  {
    auto setup = Server::openFile(path);
    auto s = setup->logon("DEMO", "demo");
    exec(*s, "create table two_t (a number)");
  }
  // ready carries one byte from the child once its insert is done but uncommitted (1), or 0 if it
  // failed; release tells the child to exit, which ends its transaction.
  int ready[2], release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    char c = 0;
    try {
      auto server = Server::openFile(path);
      auto s = server->logon("DEMO", "demo");
      exec(*s, "insert into two_t values (1)");
      c = 1;
      // Exit codes 2 to 4 mark pipe failures and 1 a server error, so the status check below tells
      // them apart from 0.
      if (::write(ready[1], &c, 1) != 1) ::_exit(2);
      if (::read(release[0], &c, 1) != 1) ::_exit(3);
    } catch (...) {
      // An error before the ready byte was sent still sends 0, so the parent's blocking read
      // returns and the check that c is 1 stops the test.
      if (!c && ::write(ready[1], &c, 1) != 1) ::_exit(4);
      ::_exit(1);
    }
    ::_exit(0);
  }
  char c = 0;
  // Blocks until the child reports.
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 1) << "the other program could not start its transaction";
  std::string failure;
  try {
    ServerOptions o = Server::defaultOptions();
    // A 200 ms lock timeout keeps each of the six blocked writes short.
    o.lockTimeout = std::chrono::milliseconds(200);
    auto server = Server::openFile(path, o);
    for (const char* user : {"DEMO", "SYSTEM"}) {
      auto s = server->logon(user, user == std::string("DEMO") ? "demo" : "manager");
      // A count of 0 shows that the read sees the table without the child's uncommitted row.
      EXPECT_EQ(query(*s, "select count(*) from demo.two_t"), Rows({{"0"}})) << user;
      // A block that writes no table must run while the other program holds its transaction; an
      // error here lands in failure.
      exec(*s, "begin dbms_output.enable(2000); end;");
      // A plain insert, a create table and an insert inside a block each wait for the lock and end
      // with code 54.
      EXPECT_EQ(errorOf(*s, "insert into demo.two_t values (2)"), 54) << user;
      EXPECT_EQ(errorOf(*s, "create table two_x (a number)"), 54) << user;
      EXPECT_EQ(errorOf(*s, "begin insert into demo.two_t values (3); end;"), 54) << user;
    }
  } catch (const OraError& e) {
    // Any other error is recorded instead of thrown, so the child below is still released and
    // reaped.
    failure = e.what();
  }
  c = 0;
  // The child is released whatever happened above; without this, waitpid would wait forever.
  EXPECT_EQ(::write(release[1], &c, 1), 1);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(failure.empty()) << failure;
  // The child exits 0 only if it got its transaction, wrote ready and read release.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);
}

// Rewrites USER_CONSTRAINTS, both the SQLite view and its stored text in qm_view, to older text in
// which validated is always 'VALIDATED'. Reopening must restore the current text, so the disabled
// OLD_CK reads 'NOT VALIDATED'.
TEST_F(ServerIntegrityTest, AnOlderFilesDictionaryViewsTakeTodaysText) {
  std::string path = dir_ + "/older.db";
  {
    auto server = Server::openFile(path);
    auto s = server->logon("DEMO", "demo");
    // The constraint is created disabled, so the current CASE gives 'NOT VALIDATED' while the
    // older constant gives 'VALIDATED'.
    exec(*s, "create table old_t (a number constraint old_ck check (a > 0) disable)");
  }
  // as an earlier version wrote the view: every constraint VALIDATED
  sqlite3* db = nullptr;
  // This connection does the writes; sqliteValue opens a read-only connection of its own
  // meanwhile.
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  std::string text = sqliteValue(path,
                                 "select v.text from qm_view v join qm_obj o on o.obj_id = v.obj_id where "
                                 "o.name = 'USER_CONSTRAINTS' and o.type = 'VIEW'");
  const std::string now =
      "CASE WHEN k.status = 'ENABLED' AND k.validated IS NULL THEN 'VALIDATED' ELSE 'NOT VALIDATED' END";
  // The current text must contain the CASE, or the replacement below would have nothing to find.
  ASSERT_NE(text.find(now), std::string::npos);
  std::string old = text;
  old.replace(old.find(now), now.size(), "'VALIDATED'");
  // The SQLite view and the qm_view row are changed together so they agree. Single quotes are
  // doubled for the string literal, so 'VALIDATED' is stored as ''VALIDATED''.
  std::string sql =
      "DROP VIEW \"SYS.USER_CONSTRAINTS\"; CREATE VIEW \"SYS.USER_CONSTRAINTS\" AS " + old +
      "; UPDATE qm_view SET text = '" + std::regex_replace(old, std::regex("'"), "''") +
      "' WHERE obj_id = (SELECT obj_id FROM qm_obj WHERE name = 'USER_CONSTRAINTS' AND type = 'VIEW')";
  ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
  auto server = Server::openFile(path);
  auto s = server->logon("DEMO", "demo");
  EXPECT_EQ(query(*s, "select validated from user_constraints where constraint_name = 'OLD_CK'"),
            Rows({{"NOT VALIDATED"}}));
}

// A file made before unused columns were counted gets the catalog table and
// the dictionary views when it is opened.
TEST_F(ServerIntegrityTest, AnOlderFileGetsTheNewCatalogParts) {
  // Removes the three *_UNUSED_COL_TABS views, the qm_unused_col table and their catalog rows, as
  // in a file made before them; the open must add them back so that set unused is counted.
  std::string path = dir_ + "/older2.db";
  {
    auto server = Server::openFile(path);
    auto s = server->logon("DEMO", "demo");
    exec(*s, "create table old_t (a number, b number)");
  }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  // The pattern matches every object name that ends in UNUSED_COL_TABS, so the USER_, ALL_ and
  // DBA_ views are all matched.
  const char* views = "(SELECT obj_id FROM qm_obj WHERE name LIKE '%UNUSED_COL_TABS')";
  std::string sql =
      "DROP VIEW \"SYS.USER_UNUSED_COL_TABS\"; DROP VIEW \"SYS.ALL_UNUSED_COL_TABS\"; DROP VIEW "
      "\"SYS.DBA_UNUSED_COL_TABS\"; DROP TABLE qm_unused_col;";
  // qm_obj comes last because each delete looks up its obj_ids in qm_obj; deleting qm_obj first
  // would leave the later deletes with an empty list.
  for (const char* t : {"qm_col", "qm_view", "qm_tab_priv", "qm_syn", "qm_obj"})
    sql += std::string("DELETE FROM ") + t + " WHERE obj_id IN " + views + ";";
  ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
  auto server = Server::openFile(path);
  auto s = server->logon("DEMO", "demo");
  exec(*s, "alter table old_t set unused column b");
  // One unused column, b, on OLD_T.
  EXPECT_EQ(query(*s, "select table_name, count from user_unused_col_tabs"), Rows({{"OLD_T", "1"}}));
  EXPECT_EQ(query(*s, "select count(*) from dba_unused_col_tabs"), Rows({{"1"}}));
}

// maskSecrets turns each password after "identified by" into eight asterisks: quoted ones, ones
// after comments, values, several grantees, and passwords inside string literals, including
// doubled quotes. A variable such as p, externally and the name identified_by are left as they
// are.
TEST(Secrets, MaskedByOneRule) {
  const std::pair<const char*, const char*> cases[] = {
      {"alter user a identified by b", "alter user a identified by ********"},
      {"ALTER USER a IDENTIFIED BY \"x y\";", "ALTER USER a IDENTIFIED BY ********;"},
      {"alter user a identified by n replace o", "alter user a identified by ******** replace ********"},
      {"alter user a identified--c\nby/**/n", "alter user a identified--c\nby/**/********"},
      {"alter user a identified by values 'ab12'", "alter user a identified by values ********"},
      {"grant connect to u3, u4 identified by S1, S2",
       "grant connect to u3, u4 identified by ********, ********"},
      {"grant connect to u3,u4 identified by \"S 1\" ,S2;",
       "grant connect to u3,u4 identified by ******** ,********;"},
      {"x := 'grant connect to u3, u4 identified by S1, S2';",
       "x := 'grant connect to u3, u4 identified by ********, ********';"},
      {"x := 'alter user u identified by ' || 'S2';", "x := 'alter user u identified by ' || '********';"},
      {"x := 'alter user u identified by ' ||'S2 account unlock';",
       "x := 'alter user u identified by ' ||'******** account unlock';"},
      {"x := 'alter user u identified by ' || p || ' account unlock';",
       "x := 'alter user u identified by ' || p || ' account unlock';"},
      {"x := 'alter user u identified by ''S2''';", "x := 'alter user u identified by ********';"},
      {"x := 'create user u identified by p'", "x := 'create user u identified by ********'"},
      {"alter user a identified externally", "alter user a identified externally"},
      {"select identified_by from t", "select identified_by from t"},
  };
  // Only the masked text is compared, byte for byte, so spacing, case and comments must survive
  // masking.
  for (auto& [in, out] : cases) EXPECT_EQ(maskSecrets(in), out);
}

}  // namespace
}  // namespace qm::engine::testing
