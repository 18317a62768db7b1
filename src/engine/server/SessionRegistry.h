// The sessions of every server on one database file. Each program that opens
// the file runs a server of its own; they meet in a small file beside the
// database ("<db>-sessions"): one entry per session, its sid held by a lock
// of the owning process, so the entries of a program that died vanish with
// it. Each server answers the others on a local socket, named in its
// entries, with its sessions as they stand and with kills of its own
// sessions; a request carries the secret of the entry it names.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qm::engine::server {

struct SessionState;

// What the registry asks of the server it belongs to (from its own thread).
class RegistryOwner {
public:
  virtual ~RegistryOwner() = default;
  // This server's user sessions, for another server.
  virtual std::vector<std::shared_ptr<SessionState>> userSessions() const = 0;
  // Kills one of this server's sessions: 0, or the ORA code of the refusal.
  virtual int killLocalSession(int sid, int serial) = 0;
};

class SessionRegistry {
public:
  // The registry of the database at `dbPath`, created on first use with the
  // database file's permissions; nullptr when it cannot be used (a folder
  // without write rights, a file that is not ours): the server then sees its
  // own sessions only.
  static std::unique_ptr<SessionRegistry> open(const std::string& dbPath, RegistryOwner& owner);
  ~SessionRegistry();
  SessionRegistry(const SessionRegistry&) = delete;
  SessionRegistry& operator=(const SessionRegistry&) = delete;

  // Takes the lowest sid from 7 up that no server on the file holds and
  // `usedHere` does not name, enters `session` under it and returns the sid
  // and its next serial#; nullopt when every sid is taken.
  std::optional<std::pair<int, int>> claim(const SessionState& session,
                                           const std::function<bool(int)>& usedHere);
  // The session ended: its entry goes and its sid is free again.
  void release(int sid);

  // The user sessions of the other servers on the file, as they stand (a
  // server that does not answer in time shows its entries' logon facts).
  std::vector<std::shared_ptr<SessionState>> others();

  // Kills another server's session: 0, 30 (no such session), 29 (not a user
  // session) or 31 (its server is busy: marked, it is killed when that
  // server reads the request).
  int kill(int sid, int serial);

  // The registry file of a database.
  static std::string pathFor(const std::string& dbPath);

  struct Entry;  // one session's entry in the file

private:
  SessionRegistry(int fd, int listenFd, int wakeFd, std::string socketName, std::string token,
                  RegistryOwner& owner);
  void serve();
  void answer(int conn);
  std::vector<std::pair<int, Entry>> liveEntries();
  bool readEntry(int sid, Entry& e) const;

  int fd_;
  int listenFd_;
  int wakeFd_;
  std::string socketName_;
  std::string token_;
  RegistryOwner& owner_;
  std::thread thread_;
  // Servers that did not answer in time, not asked again until then (by
  // socket name; steady-clock milliseconds).
  std::mutex slowMu_;
  std::vector<std::pair<std::string, std::int64_t>> slow_;
};

}  // namespace qm::engine::server
