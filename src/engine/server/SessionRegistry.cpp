/*
 * Keeps a file beside the database in which each server process records its live sessions, so that
 * servers sharing one database can list and kill each other's sessions. A session's sid is held by
 * an open-file-description write lock on one byte past the entries, and its fixed-size entry
 * records the session with the claiming server's abstract socket name and token; closing the file
 * drops every lock, so the sids of a server that ended become free with no cleanup. Each registry
 * runs a thread that answers requests on its socket, either with a session list built by
 * encodeSessions or by passing a kill to the owner. others() and kill() find the holders of locked
 * sids, read their entries and ask those servers, falling back on the entry text when a server
 * does not answer.
 */
#include "engine/server/SessionRegistry.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <map>
#include <set>

#include "engine/server/ServerImpl.h"

namespace qm::engine::server {

namespace {

// The file's first bytes; open() accepts an empty file, or one that starts with these bytes
// without the trailing NUL.
constexpr char kMagic[] = "Quillmoor sessions 1\n";
// The entry for sid n starts at kHeaderSize + n * kEntrySize: sid 7 starts at 4096 + 3584 = 7680,
// and the last sid, 16383, ends at 8,392,704, far below the lock bytes at kLockBase.
constexpr off_t kHeaderSize = 4096;
constexpr off_t kEntrySize = 512;
constexpr int kFirstSid = 7;  // 1 to 6 are each server's background processes
constexpr int kMaxSid = 16383;
// Session sids are held as one-byte locks here, past the entries.
constexpr off_t kLockBase = off_t{1} << 30;
// How long a server is given to answer, and how long one that did not is
// left alone before it is asked again.
constexpr int kAnswerMs = 2000;
// A server that did not answer is not asked again for this long; during the pause others() reports
// what its entries hold.
constexpr std::int64_t kSlowPauseMs = 5000;
constexpr std::size_t kTokenSize = 32;
// The largest reply ask() accepts (256 MiB); a larger announced size makes the answer count as
// Slow.
constexpr std::uint32_t kMaxReply = 256u << 20;

// Milliseconds on the monotonic clock, used only for the expiry times in slow_.
std::int64_t steadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Two hex digits come from each random byte, and an odd count takes only the last byte's high
// nibble: randomHex(16) uses 8 bytes and randomHex(kTokenSize) uses 16. getrandom is retried on
// EINTR; on any other failure the clock's count fills the bytes of that round.
std::string randomHex(std::size_t chars) {
  std::string out;
  unsigned char buf[32];
  while (out.size() < chars) {
    ssize_t n = ::getrandom(buf, sizeof buf, 0);
    if (n <= 0) {
      if (errno == EINTR) continue;
      // No kernel randomness: still unique enough to name a socket, and the
      // entries holding it are readable only as the database is.
      auto t = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
      std::memcpy(buf, &t, sizeof t);
      n = sizeof t;
    }
    static const char digits[] = "0123456789abcdef";
    for (ssize_t i = 0; i < n && out.size() < chars; ++i) {
      out += digits[buf[i] >> 4];
      if (out.size() < chars) out += digits[buf[i] & 15];
    }
  }
  return out;
}

// Compares all n bytes without stopping at the first difference, so the time taken does not depend
// on where the token differs.
bool sameSecret(const char* a, const char* b, std::size_t n) {
  unsigned char diff = 0;
  for (std::size_t i = 0; i < n; ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// Zero-fills the fixed field and copies at most N-1 bytes, so a stored text always ends in NUL and
// longer text is cut short.
template <std::size_t N>
void putText(char (&to)[N], const std::string& from) {
  std::memset(to, 0, N);
  std::memcpy(to, from.data(), std::min(from.size(), N - 1));
}

// Reads up to the first NUL or all N bytes, so a field with no NUL still gives at most N
// characters.
template <std::size_t N>
std::string getText(const char (&from)[N]) {
  return std::string(from, strnlen(from, N));
}

// Sets or clears the lock on the sid's byte without waiting; on failure errno is EAGAIN or EACCES
// when another description holds the byte. Locks of one open file description never conflict with
// each other, so a server can lock its own sids again.
bool lockByte(int fd, int sid, short type) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = kLockBase + sid;
  fl.l_len = 1;
  return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

// Reads or writes exactly n bytes (false on an error, a timeout or EOF).
bool readFull(int fd, void* to, std::size_t n) {
  auto* p = static_cast<char*>(to);
  while (n > 0) {
    ssize_t r = ::recv(fd, p, n, 0);
    if (r < 0 && errno == EINTR) continue;
    // recv returns 0 at EOF; a timeout set by setTimeouts shows as -1 with EAGAIN, and both end
    // the read with false.
    if (r <= 0) return false;
    p += r;
    n -= static_cast<std::size_t>(r);
  }
  return true;
}

bool writeFull(int fd, const void* from, std::size_t n) {
  const auto* p = static_cast<const char*>(from);
  while (n > 0) {
    // MSG_NOSIGNAL makes a closed peer give EPIPE instead of raising SIGPIPE in this process.
    ssize_t r = ::send(fd, p, n, MSG_NOSIGNAL);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    n -= static_cast<std::size_t>(r);
  }
  return true;
}

// Applies the same limit to receiving and sending, so readFull and writeFull give up once no data
// has moved for ms.
void setTimeouts(int fd, int ms) {
  timeval tv{};
  tv.tv_sec = ms / 1000;
  tv.tv_usec = (ms % 1000) * 1000;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// An abstract socket address: no file, gone with the process that listens.
socklen_t socketAddress(const std::string& name, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  std::size_t n = std::min(name.size(), sizeof addr.sun_path - 1);
  // The leading NUL left by memset marks the abstract namespace; the name is cut to 107 bytes, and
  // the length counts only the bytes used because abstract names end without a NUL.
  std::memcpy(addr.sun_path + 1, name.data(), n);
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
}

// ---- a server's sessions as sent to another server

class Writer {
public:
  // Values go in the host's byte order and size, which suits peers on the same host; a text is an
  // i32 length followed by its bytes.
  void i64(std::int64_t v) { raw(&v, sizeof v); }
  void i32(std::int32_t v) { raw(&v, sizeof v); }
  void text(const std::string& s) {
    i32(static_cast<std::int32_t>(s.size()));
    out.append(s);
  }
  void raw(const void* p, std::size_t n) { out.append(static_cast<const char*>(p), n); }
  std::string out;
};

// Reading past the end sets ok_ to false and yields zeros or empty text instead of throwing, so
// callers can check ok() once at the end.
class Reader {
public:
  explicit Reader(const std::string& in) : in_(in) {}
  std::int64_t i64() {
    std::int64_t v = 0;
    raw(&v, sizeof v);
    return v;
  }
  std::int32_t i32() {
    std::int32_t v = 0;
    raw(&v, sizeof v);
    return v;
  }
  std::string text() {
    std::int32_t n = i32();
    // A negative length, or one longer than what remains, fails the whole read.
    if (n < 0 || static_cast<std::size_t>(n) > in_.size() - pos_) {
      ok_ = false;
      return {};
    }
    std::string s = in_.substr(pos_, static_cast<std::size_t>(n));
    pos_ += static_cast<std::size_t>(n);
    return s;
  }
  bool ok() const { return ok_; }
  bool atEnd() const { return pos_ == in_.size(); }

private:
  void raw(void* p, std::size_t n) {
    if (n > in_.size() - pos_) {
      ok_ = false;
      std::memset(p, 0, n);
      return;
    }
    std::memcpy(p, in_.data() + pos_, n);
    pos_ += n;
  }
  const std::string& in_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

// The field order must match decodeSessions exactly, since nothing in the stream names the fields.
// Counters and flags are atomics read without the lock; the texts, cursors and locked objects are
// read under s.mu.
std::string encodeSessions(const std::vector<std::shared_ptr<SessionState>>& sessions) {
  Writer w;
  w.i32(static_cast<std::int32_t>(sessions.size()));
  for (const auto& sp : sessions) {
    const SessionState& s = *sp;
    w.i32(s.sid);
    w.i32(s.serial);
    w.i64(s.userId);
    w.text(s.username);
    w.i32(static_cast<std::int32_t>(s.mode));
    w.text(s.client.osUser);
    w.text(s.client.machine);
    w.text(s.client.program);
    w.text(s.client.terminal);
    w.i64(s.client.processId);
    w.text(s.logonTime);
    w.i32(s.callDepth.load() > 0 ? 1 : 0);
    w.i32(s.killed.load() ? 1 : 0);
    w.i32(s.waitingForLock.load() ? 1 : 0);
    w.i64(s.lastCallStart.load());
    for (const auto* c :
         {&s.blockGets, &s.consistentGets, &s.physicalReads, &s.blockChanges, &s.consistentChanges})
      w.i64(c->load());
    std::lock_guard<std::mutex> lock(s.mu);
    w.text(s.schema);
    w.text(s.module);
    w.text(s.action);
    w.text(s.clientInfo);
    w.i32(s.holdsTransaction ? 1 : 0);
    w.text(s.transactionStart);
    w.i32(static_cast<std::int32_t>(s.cursors.size()));
    for (const auto& [address, c] : s.cursors) {
      w.i64(static_cast<std::int64_t>(c.address));
      w.i64(c.hash);
      w.text(c.text);
      w.i32(c.open ? 1 : 0);
      w.i64(static_cast<std::int64_t>(c.used));
    }
    w.i32(static_cast<std::int32_t>(s.lockedObjects.size()));
    for (std::int64_t obj : s.lockedObjects) w.i64(obj);
  }
  return std::move(w.out);
}

// Empty when the text is not a whole list of sessions.
std::vector<std::shared_ptr<SessionState>> decodeSessions(const std::string& in) {
  Reader r(in);
  std::vector<std::shared_ptr<SessionState>> out;
  std::int32_t n = r.i32();
  // A huge count from bad input ends at the first short read, because ok() turns false then.
  for (std::int32_t i = 0; i < n && r.ok(); ++i) {
    auto st = std::make_shared<SessionState>();
    SessionState& s = *st;
    s.sid = r.i32();
    s.serial = r.i32();
    s.userId = r.i64();
    s.username = r.text();
    s.mode = static_cast<ConnectMode>(r.i32());
    s.client.osUser = r.text();
    s.client.machine = r.text();
    s.client.program = r.text();
    s.client.terminal = r.text();
    s.client.processId = r.i64();
    s.logonTime = r.text();
    // Only whether a call was active crosses the wire, so a remote session's callDepth is 0 or 1.
    s.callDepth = r.i32() != 0 ? 1 : 0;
    s.killed = r.i32() != 0;
    s.waitingForLock = r.i32() != 0;
    s.lastCallStart = r.i64();
    for (auto* c : {&s.blockGets, &s.consistentGets, &s.physicalReads, &s.blockChanges, &s.consistentChanges})
      *c = r.i64();
    s.schema = r.text();
    s.module = r.text();
    s.action = r.text();
    s.clientInfo = r.text();
    s.holdsTransaction = r.i32() != 0;
    s.transactionStart = r.text();
    std::int32_t cursors = r.i32();
    for (std::int32_t k = 0; k < cursors && r.ok(); ++k) {
      SessionState::Cursor c;
      c.address = static_cast<std::uint64_t>(r.i64());
      c.hash = static_cast<std::uint32_t>(r.i64());
      c.text = r.text();
      c.open = r.i32() != 0;
      c.used = static_cast<std::uint64_t>(r.i64());
      s.cursors[c.address] = std::move(c);
    }
    std::int32_t locked = r.i32();
    for (std::int32_t k = 0; k < locked && r.ok(); ++k) s.lockedObjects.insert(r.i64());
    out.push_back(std::move(st));
  }
  // Trailing bytes or any short read reject the whole reply, and others() then adds nothing for
  // that server.
  if (!r.ok() || !r.atEnd()) return {};
  return out;
}

// The request's first byte; answer() replies only to these two values.
enum class Op : char { Sessions = 'S', Kill = 'K' };

#pragma pack(push, 1)
// Packed so that a request is exactly 1 + 32 + 4 + 4 = 41 bytes on both ends; sid and serial
// matter only for Kill.
struct Request {
  char op;
  char token[kTokenSize];
  std::int32_t sid;
  std::int32_t serial;
};
#pragma pack(pop)

// Gone: nobody listens (the server ended, or is not there yet); Unsent: it
// took no request in time; Slow: it took the request and did not answer.
enum class Asked { Answered, Gone, Unsent, Slow };

// One question to the server listening at `socketName`.
Asked ask(const std::string& socketName, const Request& request, std::string& reply) {
  // A failed socket(), or a connect error other than refused or missing, gives Unsent. Once the
  // request is sent, anything short of a full reply (a timeout, a close, a size over kMaxReply)
  // gives Slow. A server that drops a request because of a wrong token or an unknown op is
  // therefore also seen as Slow.
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Asked::Unsent;
  setTimeouts(fd, kAnswerMs);
  sockaddr_un addr;
  socklen_t len = socketAddress(socketName, addr);
  Asked result = Asked::Unsent;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0) {
    if (errno == ECONNREFUSED || errno == ENOENT) result = Asked::Gone;
  } else if (writeFull(fd, &request, sizeof request)) {
    result = Asked::Slow;
    std::uint32_t size = 0;
    // The reply is a 4-byte host-order length followed by that many bytes.
    if (readFull(fd, &size, sizeof size) && size <= kMaxReply) {
      reply.assign(size, '\0');
      if (readFull(fd, reply.data(), size)) result = Asked::Answered;
    }
  }
  ::close(fd);
  return result;
}

}  // namespace

// One fixed record per sid, always written whole with pwrite; its raw bytes, padding included, are
// what the checksum covers and what other servers read.
struct SessionRegistry::Entry {
  char state[4];  // "LIVE" while the session lives, "FREE" after
  // A hash of every byte from sid to the end of the record. state lies outside it, so a LIVE entry
  // and a FREE entry with the same fields have the same value.
  std::uint32_t check;
  std::int32_t sid;
  std::int32_t serial;
  // The process of the server that claimed the sid; clientPid is the session's client.
  std::int64_t ownerPid;
  std::int64_t clientPid;
  std::int64_t userId;
  std::int32_t mode;
  // The answering server's abstract socket name and the token it requires; claim() writes the same
  // pair into all of one server's entries.
  char socket[64];
  char token[kTokenSize + 1];
  char username[34];
  char osUser[32];
  char machine[64];
  char terminal[32];
  char program[64];
  char logonTime[24];

  // Each byte is xored in and then multiplied; the result lets readers reject a record caught
  // while it is being written.
  std::uint32_t checksum() const {
    const auto* p = reinterpret_cast<const unsigned char*>(this) + offsetof(Entry, sid);
    std::uint32_t h = 2166136261u;
    for (std::size_t i = 0; i < sizeof(Entry) - offsetof(Entry, sid); ++i) {
      h ^= p[i];
      h *= 16777619u;
    }
    return h;
  }
  // An entry is live only with both the LIVE tag and a matching checksum.
  bool live() const { return std::memcmp(state, "LIVE", 4) == 0 && check == checksum(); }
};
// The record must fit its 512-byte slot, or writing it would overwrite the next sid's entry.
static_assert(sizeof(SessionRegistry::Entry) <= kEntrySize);

// The registry sits beside the database: "/data/x.db" gives "/data/x.db-sessions".
std::string SessionRegistry::pathFor(const std::string& dbPath) { return dbPath + "-sessions"; }

std::unique_ptr<SessionRegistry> SessionRegistry::open(const std::string& dbPath, RegistryOwner& owner) {
  const std::string path = pathFor(dbPath);
  struct stat db {};
  // The new file gets the database's read and write bits (0600 when the database cannot be
  // stat'ed), so whoever can open the database can use the registry.
  mode_t mode = ::stat(dbPath.c_str(), &db) == 0 ? (db.st_mode & 0666) : 0600;
  // Readable and writable by whoever may use the database, as the database.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
  // O_EXCL shows whether this call created the file, and fchmod sets the mode again because the
  // umask narrows the mode given to open. Later servers open the existing file; O_NOFOLLOW refuses
  // a symlink at the path.
  if (fd >= 0)
    ::fchmod(fd, mode);
  else if (errno == EEXIST)
    fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return nullptr;
  struct stat st {};
  char head[sizeof kMagic] = {};
  // Only a regular file is read; for anything else got is -1. A matching prefix shorter than the
  // header, an empty file included, is completed with a full pwrite of the header.
  ssize_t got = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? ::pread(fd, head, sizeof kMagic - 1, 0) : -1;
  // An empty file (new, or another server is writing the same header) is
  // ours; anything else must begin with the header.
  if (got < 0 || std::memcmp(head, kMagic, static_cast<std::size_t>(got)) != 0 ||
      (got < static_cast<ssize_t>(sizeof kMagic - 1) &&
       ::pwrite(fd, kMagic, sizeof kMagic - 1, 0) != static_cast<ssize_t>(sizeof kMagic - 1))) {
    ::close(fd);
    return nullptr;
  }
  // Without open-file-description locks (an old kernel, a file system
  // without locks) no sid could be told to be alive.
  struct flock probe {};
  // F_OFD_GETLK only queries; it fails where the kernel or file system lacks these locks, and then
  // no registry is made.
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = kLockBase;
  probe.l_len = 1;
  if (::fcntl(fd, F_OFD_GETLK, &probe) != 0) {
    ::close(fd);
    return nullptr;
  }
  // The socket name joins the pid and 16 random hex digits. The token is a separate random string
  // of 32 hex digits that askers copy from the entries.
  std::string name = "quillmoor-" + std::to_string(::getpid()) + "-" + randomHex(16);
  int listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr;
  socklen_t len = socketAddress(name, addr);
  int wakeFd = -1;
  // The eventfd is what the destructor writes to in order to stop serve().
  if (listenFd < 0 || ::bind(listenFd, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
      ::listen(listenFd, 64) != 0 || (wakeFd = ::eventfd(0, EFD_CLOEXEC)) < 0) {
    if (listenFd >= 0) ::close(listenFd);
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<SessionRegistry>(
      new SessionRegistry(fd, listenFd, wakeFd, std::move(name), randomHex(kTokenSize), owner));
}

SessionRegistry::SessionRegistry(int fd, int listenFd, int wakeFd, std::string socketName, std::string token,
                                 RegistryOwner& owner)
    : fd_(fd),
      listenFd_(listenFd),
      wakeFd_(wakeFd),
      socketName_(std::move(socketName)),
      token_(std::move(token)),
      owner_(owner) {
  // The thread starts last, after every member it reads has been set.
  thread_ = std::thread([this] { serve(); });
}

// Writing to the eventfd wakes the poll in serve(), which then returns; the descriptors are closed
// only after the join, so the thread never uses a closed one.
SessionRegistry::~SessionRegistry() {
  std::uint64_t one = 1;
  (void)!::write(wakeFd_, &one, sizeof one);
  thread_.join();
  ::close(listenFd_);
  ::close(wakeFd_);
  // Closing the file lets go of every sid this server still held.
  ::close(fd_);
}

// Answers one connection at a time on this thread, so a peer that sends nothing holds up the
// others for up to kAnswerMs. A wake event, or a poll error other than EINTR, ends the loop.
void SessionRegistry::serve() {
  for (;;) {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // The wake event is checked first, so shutdown wins over a waiting connection.
    if (fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) continue;
    int conn = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (conn < 0) continue;
    answer(conn);
    ::close(conn);
  }
}

// A request with a wrong token or an unknown op is closed without a reply. Otherwise the reply is
// a 4-byte host-order size and then the body: the encoded user sessions, or killLocalSession's
// 4-byte code.
void SessionRegistry::answer(int conn) {
  setTimeouts(conn, kAnswerMs);
  Request request{};
  if (!readFull(conn, &request, sizeof request)) return;
  // Only a server that could read this server's entries may ask.
  if (!sameSecret(request.token, token_.data(), kTokenSize)) return;
  std::string reply;
  if (request.op == static_cast<char>(Op::Sessions)) {
    reply = encodeSessions(owner_.userSessions());
  } else if (request.op == static_cast<char>(Op::Kill)) {
    std::int32_t code = owner_.killLocalSession(request.sid, request.serial);
    reply.assign(reinterpret_cast<const char*>(&code), sizeof code);
  } else {
    return;
  }
  auto size = static_cast<std::uint32_t>(reply.size());
  if (writeFull(conn, &size, sizeof size)) writeFull(conn, reply.data(), reply.size());
}

// Takes the lowest free sid from 7 up. Sids this server already uses are skipped, sids locked by
// another server fail with EAGAIN or EACCES and are passed over, and any other lock error gives
// up. The serial counts on from a valid old entry, so 41 becomes 42; an old serial of 0x7fffffff,
// or no valid entry, starts again at 1. The result is nullopt when every sid up to 16383 is taken,
// or when the write fails, in which case the lock is dropped.
std::optional<std::pair<int, int>> SessionRegistry::claim(const SessionState& session,
                                                          const std::function<bool(int)>& usedHere) {
  for (int sid = kFirstSid; sid <= kMaxSid; ++sid) {
    // A sid this server holds locks again without complaint: skip its own.
    if (usedHere(sid)) continue;
    if (!lockByte(fd_, sid, F_WRLCK)) {
      if (errno == EAGAIN || errno == EACCES) continue;  // another server's
      return std::nullopt;
    }
    Entry e;
    std::memset(&e, 0, sizeof e);  // the padding too: it is checksummed and written
    Entry old{};
    int serial = 1;
    // The old record counts only when its checksum holds, whether it is tagged LIVE or FREE.
    if (::pread(fd_, &old, sizeof old, kHeaderSize + sid * kEntrySize) == static_cast<ssize_t>(sizeof old) &&
        old.check == old.checksum() && old.serial > 0 && old.serial < 0x7fffffff)
      serial = old.serial + 1;
    std::memcpy(e.state, "LIVE", 4);
    e.sid = sid;
    e.serial = serial;
    e.ownerPid = ::getpid();
    e.clientPid = session.client.processId;
    e.userId = session.userId;
    e.mode = static_cast<std::int32_t>(session.mode);
    putText(e.socket, socketName_);
    putText(e.token, token_);
    putText(e.username, session.username);
    putText(e.osUser, session.client.osUser);
    putText(e.machine, session.client.machine);
    putText(e.terminal, session.client.terminal);
    putText(e.program, session.client.program);
    putText(e.logonTime, session.logonTime);
    e.check = e.checksum();
    if (::pwrite(fd_, &e, sizeof e, kHeaderSize + sid * kEntrySize) != static_cast<ssize_t>(sizeof e)) {
      lockByte(fd_, sid, F_UNLCK);
      return std::nullopt;
    }
    return std::make_pair(sid, serial);
  }
  return std::nullopt;
}

// The FREE record is written before the unlock, so a server that takes the sid next reads the
// finished record and its serial.
void SessionRegistry::release(int sid) {
  Entry e{};
  const off_t at = kHeaderSize + sid * kEntrySize;
  if (::pread(fd_, &e, sizeof e, at) == static_cast<ssize_t>(sizeof e) && e.live()) {
    // The serial# stays, so the sid's next session counts on from it.
    std::memcpy(e.state, "FREE", 4);
    e.check = e.checksum();
    (void)!::pwrite(fd_, &e, sizeof e, at);
  }
  lockByte(fd_, sid, F_UNLCK);
}

// Up to three reads: a live record must carry the sid asked for, and a record not tagged LIVE is
// no session. A LIVE record with a bad checksum is taken as one still being written, and is read
// again.
bool SessionRegistry::readEntry(int sid, Entry& e) const {
  // An entry being written may be read half old: read it again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (::pread(fd_, &e, sizeof e, kHeaderSize + sid * kEntrySize) != static_cast<ssize_t>(sizeof e))
      return false;
    if (e.live()) return e.sid == sid;
    if (std::memcmp(e.state, "LIVE", 4) != 0) return false;
  }
  return false;
}

// Each F_OFD_GETLK reports one lock that conflicts within the range; its bytes are recorded, and
// the parts to its left and right go back on the list. For example, if 7..16383 reports 20..21,
// then 7..19 and 22..16383 are tested next. Locks of this description never conflict, so this
// server's own sids are not found.
std::vector<std::pair<int, SessionRegistry::Entry>> SessionRegistry::liveEntries() {
  // The sids other servers hold: a test of the whole range names one held
  // range (not always the lowest), so the ranges beside it are tested again.
  std::set<int> held;
  std::vector<std::pair<off_t, off_t>> todo{{kLockBase + kFirstSid, kLockBase + kMaxSid + 1}};
  while (!todo.empty()) {
    auto [from, to] = todo.back();
    todo.pop_back();
    if (from >= to) continue;
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = from;
    fl.l_len = to - from;
    if (::fcntl(fd_, F_OFD_GETLK, &fl) != 0 || fl.l_type == F_UNLCK) continue;
    off_t start = std::max(fl.l_start, from);
    // A zero length means the lock reaches to the end of the file, so it is cut off at the range's
    // end.
    off_t end = fl.l_len == 0 ? to : std::min(fl.l_start + fl.l_len, to);
    if (end <= start) continue;
    for (off_t b = start; b < end; ++b) held.insert(static_cast<int>(b - kLockBase));
    todo.emplace_back(from, start);
    todo.emplace_back(end, to);
  }
  std::vector<std::pair<int, Entry>> out;
  for (int sid : held) {
    Entry e{};
    // A sid held without a live entry is being taken or let go.
    if (readEntry(sid, e)) out.emplace_back(sid, e);
  }
  return out;
}

// Groups live entries by the socket they name and asks each other server once for its sessions,
// skipping this server's own socket. A server that is Gone is left out, and one that answered
// contributes its full states. One that did not answer is marked slow for kSlowPauseMs, and until
// the mark expires only its entries are reported.
std::vector<std::shared_ptr<SessionState>> SessionRegistry::others() {
  std::map<std::string, std::vector<Entry>> byServer;
  for (auto& [sid, e] : liveEntries()) byServer[getText(e.socket)].push_back(e);
  std::vector<std::shared_ptr<SessionState>> out;
  const std::int64_t now = steadyMs();
  for (auto& [server, entries] : byServer) {
    const std::string& socket = server;  // lambdas cannot capture a structured binding here
    if (socket == socketName_) continue;
    bool slow = false;
    {
      std::lock_guard<std::mutex> lock(slowMu_);
      // Expired marks are dropped here, so a server is asked again once its pause has ended.
      std::erase_if(slow_, [&](const auto& s) { return s.second <= now; });
      slow = std::any_of(slow_.begin(), slow_.end(), [&](const auto& s) { return s.first == socket; });
    }
    if (!slow) {
      Request request{};
      request.op = static_cast<char>(Op::Sessions);
      // Any entry's token serves, since one server writes the same token into all its entries.
      std::memcpy(request.token, entries.front().token, kTokenSize);
      std::string reply;
      Asked asked = ask(socket, request, reply);
      if (asked == Asked::Gone) continue;  // its sids are let go as it ends
      if (asked == Asked::Answered) {
        for (auto& st : decodeSessions(reply)) out.push_back(std::move(st));
        continue;
      }
      std::lock_guard<std::mutex> lock(slowMu_);
      slow_.emplace_back(socket, now + kSlowPauseMs);
    }
    // A server that does not answer (stopped, or stuck): what its entries say.
    for (const Entry& e : entries) {
      // These states carry only what an entry holds: no activity, cursors or I/O counts, and the
      // schema is taken to be the user name.
      auto st = std::make_shared<SessionState>();
      st->sid = e.sid;
      st->serial = e.serial;
      st->userId = e.userId;
      st->username = getText(e.username);
      st->schema = st->username;
      st->mode = static_cast<ConnectMode>(e.mode);
      st->client.osUser = getText(e.osUser);
      st->client.machine = getText(e.machine);
      st->client.terminal = getText(e.terminal);
      st->client.program = getText(e.program);
      st->client.processId = e.clientPid;
      st->logonTime = getText(e.logonTime);
      out.push_back(std::move(st));
    }
  }
  return out;
}

// Returns 29 for sids 1 to 6. It returns 30 for a sid out of range, one not held by another
// server, one without a live entry, or one whose serial differs, and also when the owning server
// is gone or the request could not be sent. A full answer gives the owner's 4-byte code (30 when
// the reply has another size); a request sent but not answered gives 31.
int SessionRegistry::kill(int sid, int serial) {
  if (sid < kFirstSid || sid > kMaxSid) return sid >= 1 && sid < kFirstSid ? 29 : 30;
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = kLockBase + sid;
  fl.l_len = 1;
  Entry e{};
  // The lock test sees only the locks of other descriptions, so a sid held by this server gives 30
  // here.
  if (::fcntl(fd_, F_OFD_GETLK, &fl) != 0 || fl.l_type == F_UNLCK || !readEntry(sid, e) || e.serial != serial)
    return 30;
  Request request{};
  request.op = static_cast<char>(Op::Kill);
  std::memcpy(request.token, e.token, kTokenSize);
  request.sid = sid;
  request.serial = serial;
  std::string reply;
  switch (ask(getText(e.socket), request, reply)) {
    case Asked::Answered: {
      std::int32_t code = 30;
      if (reply.size() == sizeof code) std::memcpy(&code, reply.data(), sizeof code);
      return code;
    }
    case Asked::Gone:
    case Asked::Unsent: return 30;
    case Asked::Slow: break;
  }
  // The request waits in the server's queue: the kill happens when it reads it.
  return 31;
}

}  // namespace qm::engine::server
