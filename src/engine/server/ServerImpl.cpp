#include "engine/server/ServerImpl.h"

#include "engine/server/Dictionary.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "engine/server/Catalog.h"
#include "engine/server/Demo.h"
#include "engine/server/Functions.h"
#include "engine/server/Password.h"
#include "engine/server/PlSqlHandler.h"
#include "engine/server/Schema.h"
#include "engine/server/ServerSession.h"
#include "engine/server/Sqlite.h"
#include "engine/server/VirtualTables.h"

namespace qm::engine::server {

namespace {

constexpr int kConnectBusyMs = 30000;
// PRAGMA application_id of our databases ("Qmdb").
constexpr std::uint32_t kApplicationId = 0x516d6462;

std::string envOr(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::string(v) : fallback;
}

std::string homeDir() { return envOr("HOME", "/tmp"); }

void makeDirs(const std::string& path) {
  std::string cur;
  std::stringstream ss(path);
  std::string part;
  if (!path.empty() && path[0] == '/') cur = "/";
  while (std::getline(ss, part, '/')) {
    if (part.empty()) continue;
    cur += part + "/";
    ::mkdir(cur.c_str(), 0700);
  }
}

bool fileExists(const std::string& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string trim(const std::string& s) {
  auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  auto e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

std::string upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

// name=value lines of an ini file, names upper-cased; sections ignored.
std::map<std::string, std::string> readIni(const std::string& path) {
  std::map<std::string, std::string> out;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    line = trim(line);
    if (line.empty() || line[0] == ';' || line[0] == '#' || line[0] == '[') continue;
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    out[upper(trim(line.substr(0, eq)))] = trim(line.substr(eq + 1));
  }
  return out;
}

// The accounts' first passwords live in server.ini, read when a database is
// created. A line that is none of comment, [section] and name=value refuses
// the creation, naming the file and the line (never its text: it may hold a
// password).
std::map<std::string, std::string> readServerIni(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw OraError(1078, "failure in processing system parameters (cannot read " + path + ")");
  std::map<std::string, std::string> out;
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    if (n == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
    line = trim(line);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    std::string problem;
    auto eq = line.find('=');
    if (line[0] == '[') {
      if (line.back() == ']' && line.size() > 2) continue;
      problem = "a section name needs [ and ]";
    } else if (eq == std::string::npos) {
      problem = "expected name=value";
    } else if (trim(line.substr(0, eq)).empty()) {
      problem = "a value without a name";
    } else {
      out[upper(trim(line.substr(0, eq)))] = trim(line.substr(eq + 1));
      continue;
    }
    throw OraError(1078, "failure in processing system parameters (" + path + ", line " + std::to_string(n) +
                             ": " + problem + ")");
  }
  return out;
}

// Writes a new server.ini with the documented first passwords so the user can
// change them before first use. It holds passwords: user-only from the first
// byte (0600 in a 0700 folder), and complete or absent, never half written.
void writeServerIni(const std::string& dir, const std::string& path) {
  makeDirs(dir);
  ::chmod(dir.c_str(), 0700);
  std::string tmp = path + ".XXXXXX";
  std::vector<char> name(tmp.begin(), tmp.end());
  name.push_back('\0');
  int fd = ::mkstemp(name.data());  // mode 0600
  if (fd < 0) throw OraError(1078, "failure in processing system parameters (cannot write " + path + ")");
  const std::string text =
      "; First passwords of the accounts of a new Quillmoor database.\n"
      "; Read only when a database is created; change passwords later with\n"
      "; ALTER USER name IDENTIFIED BY password.\n"
      "[Accounts]\n"
      "SYS=change_on_install\n"
      "SYSTEM=manager\n"
      "DEMO=demo\n";
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
  ::close(fd);
  // link() never replaces: a file another process wrote first stays.
  if (ok && ::link(name.data(), path.c_str()) != 0 && errno != EEXIST) ok = false;
  ::unlink(name.data());
  if (!ok) throw OraError(1078, "failure in processing system parameters (cannot write " + path + ")");
}

std::map<std::string, std::string> initialPasswords() {
  std::string dir = userConfigDir();
  std::string path = dir + "/server.ini";
  if (!fileExists(path)) writeServerIni(dir, path);
  return readServerIni(path);
}

std::mutex& serversMu() {
  static std::mutex m;
  return m;
}
std::map<std::string, std::weak_ptr<ServerImpl>>& openServers() {
  static std::map<std::string, std::weak_ptr<ServerImpl>> m;
  return m;
}

PlSqlHandlerFactory& handlerFactory() {
  static PlSqlHandlerFactory f = nullptr;
  return f;
}

std::string canonical(const std::string& p) {
  char buf[PATH_MAX];
  if (::realpath(p.c_str(), buf)) return buf;
  return p;
}

OraError notOurDatabase(const std::string& path) {
  return OraError(12154, "TNS:could not resolve service name (" + path + ": not a Quillmoor database)");
}

// A path as an SQLite URI filename.
std::string fileUri(const std::string& path) {
  std::string out = "file:";
  for (unsigned char c : path) {
    if (c == '%' || c == '?' || c == '#' || c < 0x20) {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

enum class FileKind { Empty, Ours };

// What lies at a database path, read without writing a byte (no journal, no
// lock files): nothing yet (no file, an empty file, an SQLite file without
// tables) or our catalog. Anything else is another program's file: refused.
FileKind probeDatabaseFile(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return FileKind::Empty;
  if (!S_ISREG(st.st_mode)) throw notOurDatabase(path);
  if (st.st_size == 0) return FileKind::Empty;
  {
    unsigned char header[72] = {};
    std::ifstream in(path, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(header), 16) || std::memcmp(header, "SQLite format 3", 16) != 0) {
      throw notOurDatabase(path);
    }
    // Our mark in the header spares reading the whole schema (a database
    // whose header is not written back yet is read below).
    if (in.read(reinterpret_cast<char*>(header) + 16, 56)) {
      std::uint32_t id = (std::uint32_t{header[68]} << 24) | (std::uint32_t{header[69]} << 16) |
                         (std::uint32_t{header[70]} << 8) | header[71];
      if (id == kApplicationId) return FileKind::Ours;
    }
  }
  // A file in write-ahead mode may be in use: read it as a reader (its lock
  // files are there already); otherwise as an unchanging file, which takes no
  // locks and makes no journal.
  bool inUse = fileExists(path + "-wal") && fileExists(path + "-shm");
  std::string uri = fileUri(path) + (inUse ? "" : "?immutable=1");
  sqlite3* db = nullptr;
  std::int64_t objects = -1, catalogs = 0;
  if (sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db, kConnectBusyMs);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db,
                           "SELECT count(*), count(CASE WHEN type = 'table' AND name = 'qm_meta' THEN 1 END) "
                           "FROM sqlite_master",
                           -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
      objects = sqlite3_column_int64(st, 0);
      catalogs = sqlite3_column_int64(st, 1);
    }
    sqlite3_finalize(st);
  }
  sqlite3_close_v2(db);
  if (catalogs > 0) return FileKind::Ours;
  if (objects != 0) throw notOurDatabase(path);
  return FileKind::Empty;
}

std::shared_ptr<Server> openShared(const std::string& path, const ServerOptions& options, bool demo) {
  std::lock_guard<std::mutex> lock(serversMu());
  std::string key = canonical(path);
  auto& servers = openServers();
  if (auto it = servers.find(key); it != servers.end()) {
    if (auto s = it->second.lock()) return s;
  }
  auto s = std::make_shared<ServerImpl>(path, false, options);
  s->open(demo);
  servers[canonical(path)] = s;
  return s;
}

}  // namespace

void setPlSqlHandlerFactory(PlSqlHandlerFactory factory) { handlerFactory() = factory; }

std::string userDataDir() { return envOr("XDG_DATA_HOME", homeDir() + "/.local/share") + "/Quillmoor"; }
std::string userConfigDir() { return envOr("XDG_CONFIG_HOME", homeDir() + "/.config") + "/Quillmoor"; }

std::uint32_t sqlHash(std::string_view text) {
  std::uint32_t h = 2166136261u;
  for (unsigned char c : text) {
    h ^= c;
    h *= 16777619u;
  }
  return h;
}

std::shared_ptr<Server> openServerByName(const std::string& serverName, const ServerOptions& options) {
  std::string name = trim(serverName);
  if (upper(name) == "DEMO") {
    std::string dir = userDataDir();
    makeDirs(dir);
    return openShared(dir + "/demo.db", options, true);
  }
  if (!name.empty()) {
    auto aliases = readIni(userConfigDir() + "/aliases.ini");
    if (auto it = aliases.find(upper(name)); it != aliases.end()) {
      if (upper(trim(it->second)) == "DEMO") return openServerByName("demo", options);
      if (fileExists(it->second)) return openShared(it->second, options, false);
      // A known name whose database file is not there.
      throw OraError(12203, "TNS:unable to connect to destination");
    } else if (fileExists(name)) {
      return openShared(name, options, false);
    }
  }
  throw OraError(12154, "TNS:could not resolve service name");
}

std::shared_ptr<Server> openServerFile(const std::string& path, const ServerOptions& options) {
  if (path == ":memory:" || path.empty()) {
    // A private database: a temporary file, so that sessions get real WAL
    // isolation; removed with the server.
    std::string tmpl = envOr("TMPDIR", "/tmp") + "/quillmoor-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    int fd = ::mkstemp(buf.data());
    if (fd < 0) throw OraError(600, "internal error code, arguments: [tmpfile]");
    ::close(fd);
    ::unlink(buf.data());
    auto s = std::make_shared<ServerImpl>(buf.data(), true, options);
    s->open();
    return s;
  }
  return openShared(path, options, false);
}

ServerImpl::ServerImpl(std::string path, bool temporary, const ServerOptions& options)
    : path_(std::move(path)), temporary_(temporary), options_(options) {}

ServerImpl::~ServerImpl() {
  // First: the registry's thread answers other programs from this server.
  shared_.reset();
  if (markDb_) {
    // Every session is gone: the lock is free unless another program holds it.
    sqlite3_busy_timeout(markDb_, 2000);
    {
      std::lock_guard<std::mutex> lock(seqMu_);
      flushMarksLocked();
    }
    sqlite3_close_v2(markDb_);
  }
  if (temporary_) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal", "-seq", "-seq-wal", "-seq-shm"}) {
      ::unlink((path_ + suffix).c_str());
    }
    if (!sessionsPath_.empty()) ::unlink(sessionsPath_.c_str());
  }
}

std::string ServerImpl::banner() const {
  return "Oracle9i Enterprise Edition Release 9.2.0.1.0 - Production (Quillmoor embedded server)";
}

std::string ServerImpl::dataFileDir() const {
  auto slash = path_.rfind('/');
  return slash == std::string::npos ? "." : path_.substr(0, slash);
}

sqlite3* ServerImpl::openConnection() {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path_.c_str(), &db,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    std::string msg = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close_v2(db);
    throw OraError(1034, "ORACLE not available (" + msg + ")");
  }
  sqlite3_extended_result_codes(db, 1);
  // Before anything touches the file: the journal-mode switch and the first
  // reads wait for other connections rather than fail a logon.
  sqlite3_busy_timeout(db, kConnectBusyMs);
  execSql(db,
          "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON; "
          "PRAGMA recursive_triggers=OFF;");
  // Each DDL statement reads the whole schema table: with many tables it
  // stays in memory rather than being read from the file every time.
  execSql(db, "PRAGMA cache_size=-32768");
  registerServerFunctions(db, this);
  registerVirtualTables(db, this);
  if (plsql_) plsql_->connectionOpened(*this, db);
  return db;
}

ServerImpl::ServerRead::ServerRead(sqlite3* db) : db(db) { sqlite3_busy_timeout(db, kConnectBusyMs); }
ServerImpl::ServerRead::~ServerRead() { sqlite3_busy_timeout(db, 0); }

bool ServerImpl::bootstrap(sqlite3* db, const std::map<std::string, std::string>* firstPasswords, bool demo) {
  // A database that is there and marked ours is only read: opening it never
  // waits for another program's open transaction.
  if (Catalog::hasCatalog(db) && queryInt(db, "PRAGMA application_id").value_or(0) == kApplicationId)
    return false;
  execSql(db, "BEGIN IMMEDIATE");
  bool created = false;
  try {
    if (!Catalog::hasCatalog(db)) {
      // Someone else's tables, seen only now (they were in its journal).
      if (queryInt(db, "SELECT count(*) FROM sqlite_master").value_or(0) > 0) throw notOurDatabase(path_);
      created = true;
      execSql(db, "PRAGMA application_id = " + std::to_string(kApplicationId));
      std::map<std::string, std::string> read;
      if (!firstPasswords) read = initialPasswords();
      const auto& passwords = firstPasswords ? *firstPasswords : read;
      Catalog::createCatalog(db, dataFileDir());
      // Set up in steps that commit on their own: marked done only at the end,
      // and an interrupted setup is finished at the next open.
      Query setup(db, "INSERT INTO qm_meta VALUES ('setup', 'pending'), ('demo', ?)");
      setup.bind(1, demo ? 1 : 0).run();
      struct Account {
        const char* name;
        int dba, catalogRole, sysdba;
      };
      const Account accounts[] = {{"SYS", 1, 1, 1}, {"SYSTEM", 1, 1, 1}, {"DEMO", 0, 1, 0}};
      for (const Account& a : accounts) {
        auto it = passwords.find(a.name);
        if (it == passwords.end() || it->second.empty()) continue;  // no password: no logon
        PasswordHash h = hashPassword(it->second, options_.passwordIterations);
        Query q(db,
                "INSERT INTO qm_user(username, salt, hash, iterations, is_dba, catalog_role, "
                "sysdba, created, default_tablespace) VALUES (?,?,?,?,?,?,?,?,?)");
        q.bind(1, a.name);
        sqlite3_bind_blob(q.handle(), 2, h.salt.data(), static_cast<int>(h.salt.size()), SQLITE_TRANSIENT);
        sqlite3_bind_blob(q.handle(), 3, h.hash.data(), static_cast<int>(h.hash.size()), SQLITE_TRANSIENT);
        q.bind(4, h.iterations).bind(5, a.dba).bind(6, a.catalogRole).bind(7, a.sysdba);
        q.bind(8, nowText()).bind(9, a.dba ? "SYSTEM" : "USERS").run();
      }
      // Missing accounts are still created, locked, so that their schemas exist.
      for (const Account& a : accounts) {
        Query q(db,
                "INSERT OR IGNORE INTO qm_user(username, is_dba, catalog_role, sysdba, created, "
                "account_status) VALUES (?,?,?,?,?, 'LOCKED')");
        q.bind(1, a.name).bind(2, a.dba).bind(3, a.catalogRole).bind(4, a.sysdba).bind(5, nowText());
        q.run();
      }
    } else if (queryInt(db, "PRAGMA application_id").value_or(0) != kApplicationId) {
      execSql(db, "PRAGMA application_id = " + std::to_string(kApplicationId));  // opens quicker
    }
    execSql(db, "COMMIT");
  } catch (...) {
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  return created;
}

std::unique_ptr<ServerSession> ServerImpl::systemSession(const std::string& user) {
  std::int64_t id = withServerConnection([&](sqlite3* db) {
    return queryInt(db, "SELECT user_id FROM qm_user WHERE username = ?", {user}).value_or(0);
  });
  ClientInfo client;
  client.program = "quillmoor (server)";
  return std::make_unique<ServerSession>(shared_from_this(), id, user, ConnectMode::Normal, client, true,
                                         true);
}

void ServerImpl::open(bool demo) {
  // Nothing is written to a file that is not ours, and a new database is not
  // begun from a server.ini that does not parse.
  std::optional<std::map<std::string, std::string>> passwords;
  if (probeDatabaseFile(path_) == FileKind::Empty) passwords = initialPasswords();
  // Every connection reads the whole schema once: the server keeps this one
  // for its own reads and its sequence marks.
  sqlite3* db = openConnection();
  try {
    bootstrap(db, passwords ? &*passwords : nullptr, demo);
  } catch (...) {
    sqlite3_close_v2(db);
    throw;
  }
  {
    std::lock_guard<std::mutex> lock(seqMu_);
    markDb_ = db;
  }

  adoptSequenceSideFile();
  // Named after the file itself, whatever path each program took to it.
  const std::string file = canonical(path_);
  sessionsPath_ = SessionRegistry::pathFor(file);
  shared_ = SessionRegistry::open(file, *this);

  // Background processes, as an instance lists them in V$SESSION.
  for (const char* name : {"PMON", "DBW0", "LGWR", "CKPT", "SMON", "RECO"}) {
    auto st = std::make_shared<SessionState>();
    std::lock_guard<std::mutex> lock(registryMu_);
    st->sid = static_cast<int>(sessions_.size()) + 1;
    st->serial = 1;
    st->background = true;
    st->backgroundName = name;
    st->logonTime = nowText();
    st->client.osUser = "oracle";
    st->client.program = std::string("ORACLE.EXE (") + name + ")";
    st->client.processId = static_cast<std::int64_t>(::getpid());
    sessions_[st->sid] = st;
  }

  PlSqlHandlerFactory f = handlerFactory();
  plsql_ = f ? f() : createPlSqlHandler();
  if (plsql_) plsql_->connectionOpened(*this, db);

  finishSetup(db);
  sqlite3_busy_timeout(db, 0);
  refreshDictionaryViews(db);
  // New databases, and those made before the shared plan table, get it.
  bool planTable = withServerConnection(
      [](sqlite3* db) { return Catalog(db).find("SYS", "PLAN_TABLE$", "TABLE").has_value(); });
  if (!planTable) {
    auto sys = systemSession("SYS");
    sys->runDdl([&] { createSharedPlanTable(*sys); });
    sys->logoff();
  }
  if (plsql_) plsql_->databaseOpened(*this);
}

void ServerImpl::finishSetup(sqlite3* db) {
  auto setup = queryText(db, "SELECT value FROM qm_meta WHERE key = 'setup'");
  bool demo = queryInt(db, "SELECT value FROM qm_meta WHERE key = 'demo'").value_or(0) != 0;
  if (setup.value_or("done") != "pending") return;  // databases made before the mark are complete
  auto sys = systemSession("SYS");
  if (demo) createDemoSchema(*this);
  sys->runDdl([&] { execSql(sys->db(), "UPDATE qm_meta SET value = 'done' WHERE key = 'setup'"); });
  sys->logoff();
}

std::unique_ptr<Session> ServerImpl::logon(const std::string& userIn, const std::string& password,
                                           ConnectMode mode, const ClientInfo& client) {
  std::string user = upper(trim(userIn));
  if (user.size() >= 2 && user.front() == '"' && user.back() == '"') {
    user = trim(userIn).substr(1, trim(userIn).size() - 2);
  }
  if (password.empty()) throw OraError(1005, "null password given; logon denied");
  if (user.empty()) throw OraError(1017, "invalid username/password; logon denied");

  std::int64_t userId = 0;
  bool isDba = false, catalogRole = false, sysdba = false;
  std::string status;
  PasswordHash stored;
  bool found = withServerConnection([&](sqlite3* db) {
    Query q(db,
            "SELECT user_id, salt, hash, iterations, is_dba, catalog_role, sysdba, account_status "
            "FROM qm_user WHERE username = ?");
    q.bind(1, user);
    if (!q.step()) return false;
    userId = q.integer(0);
    auto blob = [&](int col) {
      const auto* p = static_cast<const unsigned char*>(sqlite3_column_blob(q.handle(), col));
      return std::vector<unsigned char>(p, p + sqlite3_column_bytes(q.handle(), col));
    };
    stored.salt = blob(1);
    stored.hash = blob(2);
    stored.iterations = static_cast<int>(q.integer(3));
    isDba = q.integer(4) != 0;
    catalogRole = q.integer(5) != 0;
    sysdba = q.integer(6) != 0;
    status = q.text(7);
    return true;
  });
  // The hash takes its time outside the lock: sequences go on meanwhile.
  bool verified = found && verifyPassword(password, stored);
  if (verified && status != "LOCKED" && stored.iterations < options_.passwordIterations)
    upgradeHash(userId, password, stored);
  if (!verified) throw OraError(1017, "invalid username/password; logon denied");
  if (status == "LOCKED") throw OraError(28000, "the account is locked");
  if (mode != ConnectMode::Normal && !sysdba) throw OraError(1031, "insufficient privileges");
  std::string sessionUser = user;
  if (mode == ConnectMode::SysDba) {
    // AS SYSDBA connects as SYS, whoever logged on.
    sessionUser = "SYS";
    userId = withServerConnection([&](sqlite3* db) {
      return queryInt(db, "SELECT user_id FROM qm_user WHERE username = 'SYS'").value_or(userId);
    });
    isDba = true;
  }
  return std::make_unique<ServerSession>(shared_from_this(), userId, sessionUser, mode, client, isDba,
                                         catalogRole);
}

void ServerImpl::upgradeHash(std::int64_t userId, const std::string& password, const PasswordHash& old) {
  // Best effort: a logon never waits or fails for it; the next one tries again.
  PasswordHash h = hashPassword(password, options_.passwordIterations);
  std::lock_guard<std::mutex> lock(seqMu_);
  sqlite3* db = markDb_;  // never waits
  if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return;
  try {
    Query q(db, "UPDATE qm_user SET salt = ?, hash = ?, iterations = ? WHERE user_id = ? AND hash = ?");
    sqlite3_bind_blob(q.handle(), 1, h.salt.data(), static_cast<int>(h.salt.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(q.handle(), 2, h.hash.data(), static_cast<int>(h.hash.size()), SQLITE_TRANSIENT);
    q.bind(3, h.iterations).bind(4, userId);
    sqlite3_bind_blob(q.handle(), 5, old.hash.data(), static_cast<int>(old.hash.size()), SQLITE_TRANSIENT);
    q.run();
    execSql(db, "COMMIT");
  } catch (const OraError&) {
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  }
}

std::shared_ptr<SessionState> ServerImpl::registerSession(ServerSession* owner, std::int64_t userId,
                                                          const std::string& user, ConnectMode mode,
                                                          const ClientInfo& client) {
  auto st = std::make_shared<SessionState>();
  st->userId = userId;
  st->username = user;
  st->schema = user;
  st->mode = mode;
  st->client = client;
  if (st->client.osUser.empty()) st->client.osUser = envOr("USER", "user");
  if (st->client.machine.empty()) {
    char host[256] = {0};
    ::gethostname(host, sizeof host - 1);
    st->client.machine = host;
  }
  if (st->client.program.empty()) st->client.program = "quillmoor";
  if (st->client.processId == 0) st->client.processId = static_cast<std::int64_t>(::getpid());
  st->logonTime = nowText();
  st->owner = owner;
  std::lock_guard<std::mutex> lock(registryMu_);
  if (shared_) {
    auto claimed = shared_->claim(*st, [&](int sid) { return sessions_.count(sid) > 0; });
    if (!claimed) throw OraError(18, "maximum number of sessions exceeded");
    st->sid = claimed->first;
    st->serial = claimed->second;
  } else {
    int sid = 7;
    while (sessions_.count(sid)) ++sid;
    st->sid = sid;
    st->serial = ++nextSerial_;
  }
  sessions_[st->sid] = st;
  return st;
}

void ServerImpl::unregisterSession(int sid) {
  std::lock_guard<std::mutex> lock(registryMu_);
  auto it = sessions_.find(sid);
  if (it != sessions_.end()) {
    {
      std::lock_guard<std::mutex> l(it->second->mu);
      it->second->owner = nullptr;
    }
    if (shared_ && !it->second->background) shared_->release(sid);
    sessions_.erase(it);
  }
}

std::vector<std::shared_ptr<SessionState>> ServerImpl::sessions() const {
  std::lock_guard<std::mutex> lock(registryMu_);
  std::vector<std::shared_ptr<SessionState>> out;
  for (auto& [sid, st] : sessions_) out.push_back(st);
  return out;
}

std::vector<std::shared_ptr<SessionState>> ServerImpl::allSessions() const {
  auto out = sessions();
  // Not under the registry's lock: the other programs may be asking this one.
  if (shared_) {
    for (auto& st : shared_->others()) out.push_back(std::move(st));
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a->sid < b->sid; });
  }
  return out;
}

std::vector<std::shared_ptr<SessionState>> ServerImpl::userSessions() const {
  auto out = sessions();
  std::erase_if(out, [](const auto& st) { return st->background; });
  return out;
}

std::shared_ptr<SessionState> ServerImpl::findSession(int sid) const {
  std::lock_guard<std::mutex> lock(registryMu_);
  auto it = sessions_.find(sid);
  return it == sessions_.end() ? nullptr : it->second;
}

void ServerImpl::killSession(int sid, int serial, int callerSid) {
  int code = killLocal(sid, serial, callerSid);
  // Not one of this server's: perhaps another program's.
  if (code == 30 && shared_ && !findSession(sid)) code = shared_->kill(sid, serial);
  switch (code) {
    case 0: return;
    case 27: throw OraError(27, "cannot kill current session");
    case 29: throw OraError(29, "session is not a user session");
    case 31: throw OraError(31, "session marked for kill");
    default: throw OraError(30, "User session ID does not exist.");
  }
}

int ServerImpl::killLocalSession(int sid, int serial) { return killLocal(sid, serial, 0); }

int ServerImpl::killLocal(int sid, int serial, int callerSid) {
  std::lock_guard<std::mutex> lock(registryMu_);
  auto it = sessions_.find(sid);
  if (it == sessions_.end() || it->second->serial != serial) return 30;
  SessionState& st = *it->second;
  if (st.background) return 29;
  // A session ending itself would lose its own call's answer: refused, as
  // the server it stands in for does.
  if (sid == callerSid) return 27;
  st.killed = true;
  ServerSession* target = nullptr;
  {
    std::lock_guard<std::mutex> l(st.mu);
    target = st.owner;
  }
  if (!target) return 0;
  // A running call stops at its progress handler's next look at `killed`.
  // An idle victim gives its locks back now; a busy one when its call ends.
  std::unique_lock<std::recursive_mutex> callLock(target->callMu_, std::try_to_lock);
  if (callLock.owns_lock() && target->inWrite_) target->endTransaction("ROLLBACK");
  return 0;
}

std::shared_ptr<const sql::Translation> ServerImpl::cachedTranslation(const std::string& key) {
  std::lock_guard<std::mutex> lock(cacheMu_);
  auto it = translations_.find(key);
  return it == translations_.end() ? nullptr : it->second;
}

void ServerImpl::storeTranslation(const std::string& key, std::shared_ptr<const sql::Translation> t) {
  std::lock_guard<std::mutex> lock(cacheMu_);
  // After DDL no older key is asked for again: those translations go at once.
  const std::uint64_t version = catalogVersion();
  if (translations_.size() > 4000 || version != translationsVersion_) translations_.clear();
  translationsVersion_ = version;
  translations_[key] = std::move(t);
}

void ServerImpl::dropTranslations() {
  std::lock_guard<std::mutex> lock(cacheMu_);
  translations_.clear();
}

std::int64_t ServerImpl::nextSequenceValue(ServerSession& session, std::int64_t objId,
                                           const std::string& qualified) {
  std::lock_guard<std::mutex> lock(seqMu_);
  Query def(session.db(),
            "SELECT min_value, max_value, increment_by, cycle_flag, cache_size, last_number FROM "
            "qm_seq WHERE obj_id = ?");
  def.bind(1, objId);
  if (!def.step()) throw OraError(2289, "sequence does not exist");
  double minV = def.real(0), maxV = def.real(1);
  std::int64_t inc = def.integer(2);
  bool cycle = def.text(3) == "Y";
  std::int64_t cache = std::max<std::int64_t>(1, def.integer(4));
  std::int64_t stored = def.integer(5);

  auto it = sequences_.find(objId);
  if (it == sequences_.end()) {
    SeqState s;
    s.next = stored;
    if (auto legacy = legacyMarks_.find(objId); legacy != legacyMarks_.end()) {
      s.next = inc > 0 ? std::max(stored, legacy->second) : std::min(stored, legacy->second);
    }
    s.highWater = s.next;
    it = sequences_.emplace(objId, s).first;
  }
  SeqState& s = it->second;
  std::int64_t v = s.next;
  bool wrapped = false;
  if ((inc > 0 && static_cast<double>(v) > maxV) || (inc < 0 && static_cast<double>(v) < minV)) {
    if (!cycle) {
      throw OraError(8004, "sequence " + qualified + ".NEXTVAL exceeds " +
                               (inc > 0 ? "MAXVALUE" : "MINVALUE") + " and cannot be instantiated");
    }
    v = static_cast<std::int64_t>(inc > 0 ? minV : maxV);
    wrapped = true;
  }
  s.next = v + inc;
  // Reserve a cache block before handing out its first value.
  if (wrapped || (inc > 0 ? v >= s.highWater : v <= s.highWater)) {
    s.highWater = v + inc * cache;
    pendingMarks_[objId] = s.highWater;
    // A session holding the write lock writes it with its commit.
    if (!session.inWriteTransaction()) flushMarksLocked();
  }
  return v;
}

bool ServerImpl::flushMarksLocked() {
  if (pendingMarks_.empty() || !markDb_) return pendingMarks_.empty();
  if (sqlite3_exec(markDb_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
  try {
    Query q(markDb_, "UPDATE qm_seq SET last_number = ? WHERE obj_id = ?");
    for (const auto& [id, mark] : pendingMarks_) {
      q.reset();
      q.bind(1, mark).bind(2, id).run();
    }
    execSql(markDb_, "COMMIT");
  } catch (const OraError&) {
    sqlite3_exec(markDb_, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
  }
  pendingMarks_.clear();
  return true;
}

std::map<std::int64_t, std::int64_t> ServerImpl::writeSequenceMarks(sqlite3* db) {
  std::lock_guard<std::mutex> lock(seqMu_);
  if (pendingMarks_.empty()) return {};
  try {
    Query q(db, "UPDATE qm_seq SET last_number = ? WHERE obj_id = ?");
    for (const auto& [id, mark] : pendingMarks_) {
      q.reset();
      q.bind(1, mark).bind(2, id).run();
    }
  } catch (const OraError&) {
    return {};  // they stay waiting
  }
  return pendingMarks_;
}

void ServerImpl::sequenceMarksCommitted(const std::map<std::int64_t, std::int64_t>& written) {
  if (written.empty()) return;
  std::lock_guard<std::mutex> lock(seqMu_);
  for (const auto& [id, mark] : written) {
    auto it = pendingMarks_.find(id);
    if (it != pendingMarks_.end() && it->second == mark) pendingMarks_.erase(it);
  }
}

void ServerImpl::flushSequenceMarks() {
  std::lock_guard<std::mutex> lock(seqMu_);
  flushMarksLocked();
}

void ServerImpl::adoptSequenceSideFile() {
  // Databases of earlier versions kept the reservations in a file beside
  // them: they move into the database, and the side file goes.
  const std::string side = path_ + "-seq";
  if (!fileExists(side)) return;
  std::map<std::int64_t, std::int64_t> marks;
  sqlite3* db = nullptr;
  bool read = sqlite3_open_v2(side.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
  if (read) {
    try {
      Query q(db, "SELECT obj_id, last_number FROM seq");
      while (q.step()) marks[q.integer(0)] = q.integer(1);
    } catch (const OraError&) {
      read = false;  // damaged: the database opens without it
    }
  }
  sqlite3_close_v2(db);
  if (!read) return;
  db = openConnection();
  bool merged = false;
  try {
    execSql(db, "BEGIN IMMEDIATE");
    Query q(db,
            "UPDATE qm_seq SET last_number = ?1 WHERE obj_id = ?2 AND ((increment_by > 0 AND "
            "last_number < ?1) OR (increment_by < 0 AND last_number > ?1))");
    for (const auto& [id, mark] : marks) {
      q.reset();
      q.bind(1, mark).bind(2, id).run();
    }
    execSql(db, "COMMIT");
    merged = true;
  } catch (const OraError&) {
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  sqlite3_close_v2(db);
  if (!merged) {
    legacyMarks_ = std::move(marks);
    return;
  }
  for (const char* suffix : {"", "-wal", "-shm"}) ::unlink((side + suffix).c_str());
}

std::optional<std::int64_t> ServerImpl::sequenceLastNumber(std::int64_t objId) {
  std::lock_guard<std::mutex> lock(seqMu_);
  auto it = sequences_.find(objId);
  if (it != sequences_.end()) return it->second.highWater;
  if (auto legacy = legacyMarks_.find(objId); legacy != legacyMarks_.end()) return legacy->second;
  return std::nullopt;
}

std::optional<std::int64_t> ServerImpl::sequenceNextValue(std::int64_t objId) {
  std::lock_guard<std::mutex> lock(seqMu_);
  auto it = sequences_.find(objId);
  if (it == sequences_.end()) return std::nullopt;
  return it->second.next;
}

void ServerImpl::resetSequence(std::int64_t objId) {
  std::lock_guard<std::mutex> lock(seqMu_);
  sequences_.erase(objId);
  pendingMarks_.erase(objId);
  legacyMarks_.erase(objId);
}

}  // namespace qm::engine::server

namespace qm::engine {

std::shared_ptr<Server> Server::openByName(const std::string& serverName, const ServerOptions& options) {
  return server::openServerByName(serverName, options);
}

std::shared_ptr<Server> Server::openFile(const std::string& path, const ServerOptions& options) {
  return server::openServerFile(path, options);
}

namespace {
std::mutex& defaultOptionsMu() {
  static std::mutex m;
  return m;
}
ServerOptions& defaultOptionsSlot() {
  static ServerOptions o;
  return o;
}
}  // namespace

ServerOptions Server::defaultOptions() {
  std::lock_guard<std::mutex> lock(defaultOptionsMu());
  return defaultOptionsSlot();
}

void Server::setDefaultOptions(const ServerOptions& options) {
  std::lock_guard<std::mutex> lock(defaultOptionsMu());
  defaultOptionsSlot() = options;
}

}  // namespace qm::engine
