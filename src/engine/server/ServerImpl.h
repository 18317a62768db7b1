// The server behind Server::openByName / openFile: one database file, a
// registry of live sessions (the V$ views read it), shared caches.
#pragma once

#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/Engine.h"
#include "engine/server/Password.h"
#include "engine/server/SessionRegistry.h"
#include "engine/sql/Translator.h"

namespace qm::engine::server {

class ServerSession;
class PlSqlHandler;

// What the registry knows about one session; V$SESSION and friends read it.
struct SessionState {
  int sid = 0;
  int serial = 0;
  std::int64_t userId = 0;
  std::string username;  // empty for background processes
  ConnectMode mode = ConnectMode::Normal;
  ClientInfo client;
  std::string logonTime;  // DATE text
  bool background = false;
  std::string backgroundName;

  std::atomic<int> callDepth{0};
  std::atomic<bool> killed{false};
  std::atomic<bool> waitingForLock{false};
  std::atomic<std::int64_t> lastCallStart{0};
  std::atomic<std::int64_t> blockGets{0}, consistentGets{0}, physicalReads{0}, blockChanges{0},
      consistentChanges{0};

  struct Cursor {
    std::uint64_t address = 0;
    std::uint32_t hash = 0;
    std::string text;
    bool open = true;        // closed ones stay as the session's cursor cache
    std::uint64_t used = 0;  // order of last use
  };

  mutable std::mutex mu;  // guards the members below
  std::string schema;
  std::string module, action, clientInfo;
  std::map<std::uint64_t, Cursor> cursors;
  std::set<std::int64_t> lockedObjects;  // objects with pending changes or row locks
  bool holdsTransaction = false;
  std::string transactionStart;
  ServerSession* owner = nullptr;  // null once the session is gone
};

// Hash of a statement text as V$ views show it.
std::uint32_t sqlHash(std::string_view text);

class ServerImpl : public Server, public std::enable_shared_from_this<ServerImpl>, private RegistryOwner {
public:
  ServerImpl(std::string path, bool temporary, const ServerOptions& options);
  ~ServerImpl() override;

  // Creates the catalog on first use (`demo`: with the demo schema) and
  // finishes a setup an earlier run left half done.
  void open(bool demo = false);

  std::unique_ptr<Session> logon(const std::string& user, const std::string& password, ConnectMode mode,
                                 const ClientInfo& client) override;
  std::string versionText() const override { return "9.2.0.1.0"; }
  std::string banner() const override;
  std::string path() const override { return path_; }

  const ServerOptions& options() const { return options_; }

  // A new connection on the database with the server's functions and modules.
  sqlite3* openConnection();

  // Session registry. A sid is unique among all servers on the file
  // (ORA-00018 when none is free).
  std::shared_ptr<SessionState> registerSession(ServerSession* owner, std::int64_t userId,
                                                const std::string& user, ConnectMode mode,
                                                const ClientInfo& client);
  void unregisterSession(int sid);
  // This server's sessions.
  std::vector<std::shared_ptr<SessionState>> sessions() const;
  // Those and the user sessions of the other programs on the same file (as
  // copies: their `owner` is null), ordered by sid.
  std::vector<std::shared_ptr<SessionState>> allSessions() const;
  std::shared_ptr<SessionState> findSession(int sid) const;
  // ALTER SYSTEM KILL SESSION, also of another program's session: ORA-00030
  // when there is no such session, ORA-00027 for the caller's own, ORA-00031 when its program is too busy
  // to answer (it is killed when that program reads the request).
  void killSession(int sid, int serial, int callerSid);

  // Catalog version: changes with every DDL; keys the translation cache.
  std::uint64_t catalogVersion() const { return catalogVersion_.load(); }
  void catalogChanged() { ++catalogVersion_; }

  // Translations shared between sessions, keyed by text, user, schema, version.
  std::shared_ptr<const sql::Translation> cachedTranslation(const std::string& key);
  void storeTranslation(const std::string& key, std::shared_ptr<const sql::Translation> t);
  void dropTranslations();

  // Sequences: values are handed out from memory in cached blocks. A block is
  // reserved in qm_seq.LAST_NUMBER before its first value goes out: at once,
  // on a connection of the server's own, when no session holds the write
  // lock; otherwise with the commit of the session that does (its rows are the
  // only ones that can take the values meanwhile), or right after its
  // rollback. So a sequence never waits for another session's transaction
  // and never goes back with a rollback, and the database stays one file.
  std::int64_t nextSequenceValue(ServerSession& session, std::int64_t objId, const std::string& qualified);
  std::optional<std::int64_t> sequenceLastNumber(std::int64_t objId);
  std::optional<std::int64_t> sequenceNextValue(std::int64_t objId);
  void resetSequence(std::int64_t objId);
  // Reservations not yet in the file, written into a transaction about to
  // commit on `db`; the ones written are passed to sequenceMarksCommitted.
  std::map<std::int64_t, std::int64_t> writeSequenceMarks(sqlite3* db);
  void sequenceMarksCommitted(const std::map<std::int64_t, std::int64_t>& written);
  // Writes waiting reservations on the server's own connection if the lock
  // is free (after a rollback); never waits.
  void flushSequenceMarks();

  PlSqlHandler* plsqlHandler() const { return plsql_.get(); }

  // Runs `f` on the server's own connection (open since the database opened,
  // its schema read once); it never waits for a lock. Short reads only.
  template <class F>
  auto withServerConnection(F&& f) {
    std::lock_guard<std::mutex> lock(seqMu_);
    ServerRead read(markDb_);
    return f(markDb_);
  }

  // A session for the server's own work (schema setup, the demo database):
  // no password; DBA rights.
  std::unique_ptr<ServerSession> systemSession(const std::string& user);

private:
  // RegistryOwner: another program asks.
  std::vector<std::shared_ptr<SessionState>> userSessions() const override;
  int killLocalSession(int sid, int serial) override;
  // 0, or the ORA code the kill is refused with.
  int killLocal(int sid, int serial, int callerSid);

  // Creates the catalog in an empty database (true then); the first passwords
  // come from server.ini unless given.
  bool bootstrap(sqlite3* db, const std::map<std::string, std::string>* firstPasswords, bool demo);
  void finishSetup(sqlite3* db);
  std::string dataFileDir() const;
  // Re-hashes a verified password that was stored with fewer rounds.
  void upgradeHash(std::int64_t userId, const std::string& password, const PasswordHash& old);

  std::string path_;
  bool temporary_;
  ServerOptions options_;
  std::atomic<std::uint64_t> catalogVersion_{1};

  mutable std::mutex registryMu_;
  std::map<int, std::shared_ptr<SessionState>> sessions_;
  int nextSerial_ = 1;
  // Where the servers of every program on the file meet; null when the
  // folder does not allow it (the sessions of this server only, then).
  std::unique_ptr<SessionRegistry> shared_;
  std::string sessionsPath_;

  std::mutex cacheMu_;
  std::unordered_map<std::string, std::shared_ptr<const sql::Translation>> translations_;
  std::uint64_t translationsVersion_ = 0;  // catalog version of what translations_ holds

  std::mutex seqMu_;  // guards the members below
  struct SeqState {
    std::int64_t next = 0;
    std::int64_t highWater = 0;  // first value not reserved
  };
  std::map<std::int64_t, SeqState> sequences_;
  std::map<std::int64_t, std::int64_t> pendingMarks_;  // reserved, not yet in the file
  std::map<std::int64_t, std::int64_t> legacyMarks_;   // from a side file that could not be merged
  sqlite3* markDb_ = nullptr;                          // writes reservations; never waits
  // A read on markDb_ waits for a lock as a logon does.
  struct ServerRead {
    explicit ServerRead(sqlite3* db);
    ~ServerRead();
    sqlite3* db;
  };
  bool flushMarksLocked();
  void adoptSequenceSideFile();

  std::shared_ptr<PlSqlHandler> plsql_;
};

// Where the per-user files live (XDG): "<data>/Quillmoor", "<config>/Quillmoor".
std::string userDataDir();
std::string userConfigDir();

}  // namespace qm::engine::server
