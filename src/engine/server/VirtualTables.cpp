/*
 * Serves Oracle-style dynamic views (V$SESSION, V$LOCK and others) as SQLite eponymous virtual
 * tables built from the server's live session states. registerVirtualTables registers one module
 * per VirtualTableSpec, each with an aux record naming that spec's index. xConnect declares the
 * spec's columns and keeps the server and index in a VTab. xFilter takes one snapshot of rows
 * through rowsFor, and xNext, xEof and xColumn walk that snapshot, turning each Value into an
 * SQLite result. The addresses shown in the views are computed from the sid, not taken from
 * memory.
 */
#include "engine/server/VirtualTables.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "engine/Value.h"
#include "engine/server/Dictionary.h"
#include "engine/server/ServerImpl.h"

namespace qm::engine::server {

namespace {

using Row = std::vector<Value>;

// Writes the value big-endian into 8 bytes: the loop fills from index 7 down, shifting out the low
// byte each time, so 0x0102 becomes 00 00 00 00 00 00 01 02.
Value raw(std::uint64_t v) {
  std::vector<unsigned char> b(8);
  for (int i = 7; i >= 0; --i) {
    b[static_cast<std::size_t>(i)] = static_cast<unsigned char>(v & 0xff);
    v >>= 8;
  }
  return Value::bytes(std::move(b));
}

Value txt(const std::string& s) { return Value::text(s); }
Value num(std::int64_t v) { return Value::integer(v); }

// Distinct sids give distinct addresses. The stride 0x1A4 exceeds the largest offset (0x60) that
// V$LOCK adds, so one session's lock addresses never reach the next session's. For example, sid 2
// gives 0x6C000348.
std::uint64_t sessionAddr(const SessionState& s) {
  return 0x6C000000ull + static_cast<std::uint64_t>(s.sid) * 0x1A4;
}
std::uint64_t processAddr(const SessionState& s) {
  return 0x6B000000ull + static_cast<std::uint64_t>(s.sid) * 0x248;
}
// Statement addresses are unique in one program only: the sid, unique among
// all programs on the file, makes them unique in the views.
std::uint64_t cursorAddr(const SessionState& s, std::uint64_t address) {
  // Keeps the low 48 bits of the address and puts the low 16 bits of the sid above them. Sid 3
  // with address 0x1234 gives 0x0003000000001234.
  return (address & 0xFFFFFFFFFFFFull) | (static_cast<std::uint64_t>(s.sid & 0xFFFF) << 48);
}
std::int64_t spid(const SessionState& s) {
  // Process id 500 with sid 3 gives 5003.
  return s.client.processId * 10 + s.sid;  // one pseudo process per session
}

// The end of the longest piece of `text` from `from` that holds at most
// `maxBytes` bytes and ends on a character boundary (one whole character when
// even that is longer, which UTF-8 never is for 60 or more bytes).
std::size_t pieceEnd(const std::string& text, std::size_t from, std::size_t maxBytes) {
  // Clamps to the text's end, so the last piece may be shorter than maxBytes.
  std::size_t end = std::min(text.size(), from + maxBytes);
  std::size_t cut = end;
  while (cut > from && cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  // The result is always past `from` when from < size, which keeps callers that loop on it moving
  // forward.
  return cut > from ? cut : end;
}

std::string status(const SessionState& s) {
  // KILLED takes precedence, then background or mid-call sessions count as ACTIVE.
  if (s.killed) return "KILLED";
  if (s.background || s.callDepth > 0) return "ACTIVE";
  return "INACTIVE";
}

// The rows of dynamic view `which` (0 = V$SESSION, ...) as the sessions of
// every program on the file stand now. Holds a session's lock only while it
// reads that session.
std::vector<Row> rowsFor(int which, ServerImpl& server) {
  std::vector<Row> rows;
  // The banner view reads no session at all.
  if (which == 8) {
    rows.push_back({txt("Oracle9i Enterprise Edition Release 9.2.0.1.0 - Production")});
    rows.push_back({txt("PL/SQL Release 9.2.0.1.0 - Production")});
    rows.push_back({txt("CORE\t9.2.0.1.0\tProduction")});
    rows.push_back({txt("Quillmoor embedded server on SQLite " SQLITE_VERSION)});
    return rows;
  }
  auto sessions = server.allSessions();
  // Current time in seconds, for the seconds since each session's last call started.
  std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
  // One writer at a time on the file: the session whose transaction is open.
  int writer = 0;
  for (auto& sp : sessions) {
    std::lock_guard<std::mutex> lock(sp->mu);
    if (sp->holdsTransaction) writer = sp->sid;
  }
  switch (which) {
    case 0:  // V$SESSION
      for (auto& sp : sessions) {
        const SessionState& s = *sp;
        std::lock_guard<std::mutex> lock(s.mu);
        std::uint64_t sqlAddr = 0;
        std::uint32_t sqlHash = 0;
        std::uint64_t latest = 0;
        // Picks the most recently used cursor as the session's current SQL. With >=, a tie goes to
        // the later cursor in iteration order. With no cursors the address and hash stay 0.
        for (auto& [a, c] : s.cursors) {
          if (c.used >= latest) {
            latest = c.used;
            sqlAddr = c.address;
            sqlHash = c.hash;
          }
        }
        // Values are positional: xColumn maps column i to element i, so this order must match the
        // spec's column list for view 0.
        Row r{raw(sessionAddr(s)),
              num(s.sid),
              num(s.serial),
              num(s.background ? 0 : s.sid * 100 + s.serial),
              raw(processAddr(s)),
              num(s.background ? 0 : s.userId),
              s.background ? Value() : txt(s.username),
              num(s.callDepth > 0 ? 3 : 0),
              num(2147483644),
              s.holdsTransaction ? txt("6D1F0A2C") : Value(),
              s.waitingForLock ? txt("6C3E19D8") : Value(),
              txt(status(s)),
              txt("DEDICATED"),
              num(s.background ? 0 : s.userId),
              txt(s.background ? "SYS" : s.schema),
              txt(s.client.osUser),
              txt(std::to_string(s.client.processId)),
              txt(s.client.machine),
              txt(s.client.terminal),
              txt(s.client.program),
              txt(s.background ? "BACKGROUND" : "USER"),
              sqlAddr ? raw(cursorAddr(s, sqlAddr)) : raw(0),
              num(sqlHash),
              txt(s.module),
              num(s.module.empty() ? 0 : 1 + (std::hash<std::string>{}(s.module) & 0x7fffffff)),
              txt(s.action),
              num(s.action.empty() ? 0 : 1 + (std::hash<std::string>{}(s.action) & 0x7fffffff)),
              txt(s.clientInfo),
              num(-1),
              txt(s.logonTime),
              num(s.lastCallStart ? now - s.lastCallStart : 0),
              txt("NO"),
              txt("NONE"),
              txt("NONE"),
              txt("NO"),
              s.background ? Value() : txt("DEFAULT_CONSUMER_GROUP"),
              Value()};
        rows.push_back(std::move(r));
      }
      break;
    case 1:  // V$SESS_IO
      for (auto& sp : sessions) {
        const SessionState& s = *sp;
        rows.push_back({num(s.sid), num(s.blockGets), num(s.consistentGets), num(s.physicalReads),
                        num(s.blockChanges), num(s.consistentChanges)});
      }
      break;
    case 2:  // V$PROCESS
      for (auto& sp : sessions) {
        const SessionState& s = *sp;
        // One pseudo process per session, numbered sid + 1.
        rows.push_back({raw(processAddr(s)), num(s.sid + 1), txt(std::to_string(spid(s))),
                        txt(s.client.osUser), num(1), txt(s.client.terminal),
                        txt(s.background ? s.client.program : "oracle@" + s.client.machine), Value(),
                        s.background ? num(1) : Value(), Value(), Value(), num(250000), num(400000), num(0),
                        num(400000)});
      }
      break;
    case 3:  // V$OPEN_CURSOR
      for (auto& sp : sessions) {
        const SessionState& s = *sp;
        std::lock_guard<std::mutex> lock(s.mu);
        for (auto& [addr, c] : s.cursors) {
          rows.push_back({raw(sessionAddr(s)), num(s.sid), txt(s.username), raw(cursorAddr(s, addr)),
                          num(c.hash), txt(c.text.substr(0, pieceEnd(c.text, 0, 60)))});
        }
      }
      break;
    case 4:  // V$SQLTEXT_WITH_NEWLINES
      for (auto& sp : sessions) {
        const SessionState& s = *sp;
        std::lock_guard<std::mutex> lock(s.mu);
        for (auto& [addr, c] : s.cursors) {
          // Splits the whole text into pieces of at most 64 bytes, numbered from 0. Empty text
          // gives no rows. pieceEnd always advances i, so the loop ends.
          for (std::size_t i = 0, piece = 0; i < c.text.size(); ++piece) {
            const std::size_t end = pieceEnd(c.text, i, 64);
            rows.push_back({raw(cursorAddr(s, addr)), num(c.hash), num(3),
                            num(static_cast<std::int64_t>(piece)), txt(c.text.substr(i, end - i))});
            i = end;
          }
        }
      }
      break;
    case 5:  // V$LOCKED_OBJECT
      for (auto& sp : sessions) {
        const SessionState& s = *sp;
        std::lock_guard<std::mutex> lock(s.mu);
        for (std::int64_t obj : s.lockedObjects) {
          rows.push_back({num(5), num(s.sid % 48), num(s.serial), num(obj), num(s.sid), txt(s.username),
                          txt(s.client.osUser), txt(std::to_string(s.client.processId)), num(3)});
        }
      }
      break;
    case 6:  // V$SESSION_CONNECT_INFO
      for (auto& sp : sessions) {
        const SessionState& s = *sp;
        // Only user sessions have connect info; each gets one row per banner.
        if (s.background) continue;
        const char* banners[] = {"Quillmoor embedded server: in-process connection, no network",
                                 "Quillmoor embedded server: password authentication (salted PBKDF2)",
                                 ("Quillmoor embedded server: storage SQLite " SQLITE_VERSION)};
        for (const char* b : banners) {
          rows.push_back({num(s.sid), txt("DATABASE"), txt(s.client.osUser), txt(b)});
        }
      }
      break;
    case 7:  // V$LOCK
      for (auto& sp : sessions) {
        const SessionState& s = *sp;
        std::lock_guard<std::mutex> lock(s.mu);
        // One TM row per object the session has locked.
        for (std::int64_t obj : s.lockedObjects) {
          rows.push_back({raw(sessionAddr(s) + 0x10), raw(sessionAddr(s) + 0x20), num(s.sid), txt("TM"),
                          num(obj), num(0), num(3), num(0), num(0), num(0)});
        }
        if (s.holdsTransaction) {
          bool blocking = false;
          for (auto& other : sessions) blocking = blocking || other->waitingForLock;
          // The holder's TX row. The block flag is 1 only when some session waits and this session
          // is the recorded writer.
          rows.push_back({raw(sessionAddr(s) + 0x30), raw(sessionAddr(s) + 0x40), num(s.sid), txt("TX"),
                          num(327680 + s.sid), num(s.serial), num(6), num(0), num(0),
                          num(blocking && writer == s.sid ? 1 : 0)});
        }
        if (s.waitingForLock) {
          // A waiter's request row uses the same 327680 + sid id as the writer's TX row, so the
          // two rows pair up.
          rows.push_back({raw(sessionAddr(s) + 0x50), raw(sessionAddr(s) + 0x60), num(s.sid), txt("TX"),
                          num(327680 + writer), num(0), num(0), num(6), num(0), num(0)});
        }
      }
      break;
    default: break;
  }
  return rows;
}

// Per-connection state. SQLite hands back the sqlite3_vtab base pointer, and the callbacks
// static_cast it to this type.
struct VTab : sqlite3_vtab {
  ServerImpl* server = nullptr;
  int which = 0;
};

// A cursor's snapshot of rows, the current position, and whether the snapshot was taken yet.
struct VCursor : sqlite3_vtab_cursor {
  std::vector<Row> rows;
  std::size_t pos = 0;
  bool read = false;
};

// Allocated per registered name and freed by the destructor given to sqlite3_create_module_v2.
struct ModuleAux {
  ServerImpl* server;
  int which;
};

// Matches by prefix, so NUMBER(5,2) gives NUMERIC. Every other type, DATE included, is TEXT.
std::string sqliteType(const std::string& oraType) {
  if (oraType.rfind("NUMBER", 0) == 0) return "NUMERIC";
  if (oraType.rfind("RAW", 0) == 0) return "BLOB";
  return "TEXT";
}

int xConnect(sqlite3* db, void* aux, int, const char* const*, sqlite3_vtab** out, char**) {
  auto* a = static_cast<ModuleAux*>(aux);
  const VirtualTableSpec& spec = virtualTableSpecs()[static_cast<std::size_t>(a->which)];
  // SQLite ignores the table name in this declaration; only the quoted column names and types
  // matter.
  std::string decl = "CREATE TABLE x(";
  for (std::size_t i = 0; i < spec.columns.size(); ++i) {
    if (i) decl += ", ";
    decl += "\"" + spec.columns[i].name + "\" " + sqliteType(spec.columns[i].type);
  }
  decl += ")";
  int rc = sqlite3_declare_vtab(db, decl.c_str());
  // A failed declaration returns before any VTab is allocated.
  if (rc != SQLITE_OK) return rc;
  auto* t = new VTab();
  t->server = a->server;
  t->which = a->which;
  *out = t;
  return SQLITE_OK;
}

int xDisconnect(sqlite3_vtab* t) {
  delete static_cast<VTab*>(t);
  return SQLITE_OK;
}

int xBestIndex(sqlite3_vtab*, sqlite3_index_info* info) {
  // No constraint is taken over, so SQLite filters the full snapshot itself; cost and rows are
  // fixed guesses.
  info->estimatedCost = 1000;
  info->estimatedRows = 50;
  return SQLITE_OK;
}

int xOpen(sqlite3_vtab*, sqlite3_vtab_cursor** out) {
  *out = new VCursor();
  return SQLITE_OK;
}

int xClose(sqlite3_vtab_cursor* c) {
  delete static_cast<VCursor*>(c);
  return SQLITE_OK;
}

int xFilter(sqlite3_vtab_cursor* c, int, const char*, int, sqlite3_value**) {
  auto* cur = static_cast<VCursor*>(c);
  auto* tab = static_cast<VTab*>(c->pVtab);
  // A join scans the view again for each outer row: one reading of the
  // sessions (which asks the other programs) serves the whole statement.
  if (!cur->read) cur->rows = rowsFor(tab->which, *tab->server);
  cur->read = true;
  cur->pos = 0;
  return SQLITE_OK;
}

int xNext(sqlite3_vtab_cursor* c) {
  ++static_cast<VCursor*>(c)->pos;
  return SQLITE_OK;
}

int xEof(sqlite3_vtab_cursor* c) {
  auto* cur = static_cast<VCursor*>(c);
  return cur->pos >= cur->rows.size();
}

int xColumn(sqlite3_vtab_cursor* c, sqlite3_context* ctx, int col) {
  auto* cur = static_cast<VCursor*>(c);
  // xEof has already confirmed that pos is inside the snapshot.
  const Row& r = cur->rows[cur->pos];
  if (col < 0 || static_cast<std::size_t>(col) >= r.size()) {
    sqlite3_result_null(ctx);
    return SQLITE_OK;
  }
  const Value& v = r[static_cast<std::size_t>(col)];
  switch (v.kind()) {
    case Value::Kind::Null: sqlite3_result_null(ctx); break;
    case Value::Kind::Integer: sqlite3_result_int64(ctx, v.asInteger()); break;
    case Value::Kind::Real: sqlite3_result_double(ctx, v.asReal()); break;
    case Value::Kind::Decimal:
      // Decimals go out as blobs of their raw bytes. SQLITE_TRANSIENT makes SQLite copy them, as
      // below for the local string.
      sqlite3_result_blob(ctx, v.asDecimal().bytes, v.asDecimal().size, SQLITE_TRANSIENT);
      break;
    case Value::Kind::Bytes:
      sqlite3_result_blob(ctx, v.asBytes().data(), static_cast<int>(v.asBytes().size()), SQLITE_TRANSIENT);
      break;
    default: {
      std::string s = v.toString();
      sqlite3_result_text(ctx, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
    }
  }
  return SQLITE_OK;
}

int xRowid(sqlite3_vtab_cursor* c, sqlite3_int64* out) {
  *out = static_cast<sqlite3_int64>(static_cast<VCursor*>(c)->pos);
  return SQLITE_OK;
}

sqlite3_module makeModule() {
  sqlite3_module m{};
  m.iVersion = 1;
  // A null xCreate makes the module eponymous-only, so the view is used by the module name with no
  // CREATE VIRTUAL TABLE.
  m.xCreate = nullptr;  // eponymous only
  m.xConnect = xConnect;
  m.xBestIndex = xBestIndex;
  m.xDisconnect = xDisconnect;
  // Nothing is stored behind the table, so destroying it is the same as disconnecting.
  m.xDestroy = xDisconnect;
  m.xOpen = xOpen;
  m.xClose = xClose;
  m.xFilter = xFilter;
  m.xNext = xNext;
  m.xEof = xEof;
  m.xColumn = xColumn;
  m.xRowid = xRowid;
  return m;
}

const sqlite3_module& module() {
  // One module shared by every registration. It is a function-local static because SQLite keeps
  // the pointer for the connection's lifetime.
  static const sqlite3_module m = makeModule();
  return m;
}

}  // namespace

void registerVirtualTables(sqlite3* db, ServerImpl* server) {
  const auto& specs = virtualTableSpecs();
  for (std::size_t i = 0; i < specs.size(); ++i) {
    // Each module name gets its own aux with index i, which is how xConnect finds its spec and
    // rowsFor its view.
    auto* aux = new ModuleAux{server, static_cast<int>(i)};
    sqlite3_create_module_v2(db, specs[i].module.c_str(), &module(), aux,
                             [](void* p) { delete static_cast<ModuleAux*>(p); });
  }
}

}  // namespace qm::engine::server
