#include "engine/server/Functions.h"
#include "engine/CNumbers.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "engine/server/ServerImpl.h"
#include "engine/server/ServerSession.h"
#include "engine/server/Sqlite.h"
#include "engine/sql/Translator.h"

namespace qm::engine::server {

namespace {

// Copies by byte count, so embedded NUL bytes are kept. A NULL value gives an empty string.
std::string argText(sqlite3_value* v) {
  const unsigned char* t = sqlite3_value_text(v);
  return t ? std::string(reinterpret_cast<const char*>(t), static_cast<std::size_t>(sqlite3_value_bytes(v)))
           : std::string();
}

void resultError(sqlite3_context* ctx, const OraError& e) { sqlite3_result_error(ctx, e.what(), -1); }

// ora_seq_last(obj_id, stored): LAST_NUMBER with the in-memory cache counted.
void seqLast(sqlite3_context* ctx, int, sqlite3_value** argv) {
  // User data is the ServerImpl given at registration. The result is the larger of the stored
  // value and the live one, or the stored value when there is no live one.
  auto* server = static_cast<ServerImpl*>(sqlite3_user_data(ctx));
  std::int64_t stored = sqlite3_value_int64(argv[1]);
  auto live = server->sequenceLastNumber(sqlite3_value_int64(argv[0]));
  sqlite3_result_int64(ctx, live ? std::max(*live, stored) : stored);
}

// ora_err_len(actual, maximum, '"OWNER"."TABLE"."COL"'): always raises ORA-12899.
void errLen(sqlite3_context* ctx, int, sqlite3_value** argv) {
  // The column name is inserted exactly as passed. The message ends up as, for example, "...
  // column "A"."T"."C" (actual: 12, maximum: 10)".
  std::string msg = "ORA-12899: value too large for column " + argText(argv[2]) +
                    " (actual: " + std::to_string(sqlite3_value_int64(argv[0])) +
                    ", maximum: " + std::to_string(sqlite3_value_int64(argv[1])) + ")";
  sqlite3_result_error(ctx, msg.c_str(), -1);
}

// ora_num_ok(x): 0 when x is text that is not a number (a NUMBER column got a
// value Oracle could not convert).
void numOk(sqlite3_context* ctx, int, sqlite3_value** argv) {
  // Numbers, NULL and blobs all count as convertible.
  if (sqlite3_value_type(argv[0]) != SQLITE_TEXT) {
    sqlite3_result_int(ctx, 1);
    return;
  }
  // Leading and trailing spaces are allowed. "  12.5 " gives 1 and "12a" gives 0. "" and "   "
  // give 0 because end stays at b.
  std::string s = argText(argv[0]);
  const char* b = s.c_str();
  while (*b == ' ') ++b;
  char* end = nullptr;
  cStrtod(b, &end);
  while (end && *end == ' ') ++end;
  sqlite3_result_int(ctx, end != b && end && *end == '\0' ? 1 : 0);
}

void placeholderNull(sqlite3_context* ctx, int, sqlite3_value**) { sqlite3_result_null(ctx); }

// Valid only for functions registered with a ServerSession as user data.
ServerSession* sessionOf(sqlite3_context* ctx) { return static_cast<ServerSession*>(sqlite3_user_data(ctx)); }

// A session's ora_num_ok runs for every row written to a table with numbers:
// there a break stops a writing statement as an error of its own, which
// undoes that statement only (an interrupt would drop the transaction).
void sessionNumOk(sqlite3_context* ctx, int n, sqlite3_value** argv) {
  if (sessionOf(ctx)->breakRequested()) {
    sqlite3_result_error(ctx, "ORA-01013: user requested cancel of current operation", -1);
    return;
  }
  numOk(ctx, n, argv);
}

// ora_go(rowid): the break check writing statements (and views) make at every
// row of each table they read. Its error undoes only the statement where an
// interrupt would undo a writing statement's whole transaction.
void sessionGo(sqlite3_context* ctx, int, sqlite3_value**) {
  if (sessionOf(ctx)->breakRequested()) {
    sqlite3_result_error(ctx, "ORA-01013: user requested cancel of current operation", -1);
    return;
  }
  sqlite3_result_int(ctx, 1);
}

void userFn(sqlite3_context* ctx, int, sqlite3_value**) {
  std::string u = sessionOf(ctx)->userName();
  sqlite3_result_text(ctx, u.c_str(), -1, SQLITE_TRANSIENT);
}
void uidFn(sqlite3_context* ctx, int, sqlite3_value**) {
  sqlite3_result_int64(ctx, sessionOf(ctx)->userId());
}
void seesAllFn(sqlite3_context* ctx, int, sqlite3_value**) {
  sqlite3_result_int(ctx, sessionOf(ctx)->isDba() ? 1 : 0);
}

// qualified is filled even when no sequence is found. An empty result means the catalog has no
// SEQUENCE of that owner and name.
std::optional<std::int64_t> sequenceId(ServerSession* s, sqlite3_value** argv, std::string& qualified) {
  std::string owner = argText(argv[0]);
  std::string name = argText(argv[1]);
  auto ref = s->catalog().find(owner, name, "SEQUENCE");
  qualified = owner + "." + name;
  if (!ref) return std::nullopt;
  return ref->id;
}

// Stores the new value in currval, so a later CURRVAL in this session returns it.
void nextvalFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  ServerSession* s = sessionOf(ctx);
  try {
    std::string q;
    auto id = sequenceId(s, argv, q);
    if (!id) throw OraError(2289, "sequence does not exist");
    std::int64_t v = s->serverImpl().nextSequenceValue(*s, *id, q);
    s->currval[*id] = v;
    sqlite3_result_int64(ctx, v);
  } catch (const OraError& e) {
    resultError(ctx, e);
  }
}

void currvalFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  ServerSession* s = sessionOf(ctx);
  try {
    std::string q;
    auto id = sequenceId(s, argv, q);
    if (!id) throw OraError(2289, "sequence does not exist");
    auto it = s->currval.find(*id);
    if (it == s->currval.end()) {
      // CURRVAL before any NEXTVAL of that sequence in this session raises ORA-08002.
      throw OraError(8002, "sequence " + argText(argv[1]) + ".CURRVAL is not yet defined in this session");
    }
    sqlite3_result_int64(ctx, it->second);
  } catch (const OraError& e) {
    resultError(ctx, e);
  }
}

// SYS_CONTEXT('USERENV', parameter) about the calling session.
void sysContextFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  ServerSession* s = sessionOf(ctx);
  std::string ns = argText(argv[0]), p = argText(argv[1]);
  // Namespace and parameter are matched case-insensitively. Any namespace other than USERENV gives
  // NULL.
  for (char& c : ns) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (char& c : p) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (ns != "USERENV") {
    sqlite3_result_null(ctx);
    return;
  }
  SessionState& st = s->state();
  std::string v;
  bool number = false;
  {
    // All session-state reads happen under the state's mutex.
    std::lock_guard<std::mutex> lock(st.mu);
    if (p == "SESSION_USER" || p == "CURRENT_USER")
      v = s->userName();
    else if (p == "CURRENT_SCHEMA")
      v = st.schema;
    else if (p == "SESSION_USERID" || p == "CURRENT_USERID" || p == "CURRENT_SCHEMAID")
      v = std::to_string(s->userId()), number = true;
    else if (p == "SESSIONID")
      v = std::to_string(st.sid * 100 + st.serial), number = true;
    else if (p == "SID")
      v = std::to_string(st.sid), number = true;
    else if (p == "OS_USER")
      v = st.client.osUser;
    else if (p == "HOST")
      v = st.client.machine;
    else if (p == "TERMINAL")
      v = st.client.terminal.empty() ? "unknown" : st.client.terminal;
    else if (p == "MODULE")
      v = st.module;
    else if (p == "ACTION")
      v = st.action;
    else if (p == "CLIENT_INFO")
      v = st.clientInfo;
    else if (p == "DB_NAME" || p == "INSTANCE_NAME")
      v = "QUILLMOOR";
    else if (p == "INSTANCE")
      v = "1", number = true;
    else if (p == "LANGUAGE")
      v = "AMERICAN_AMERICA.AL32UTF8";
    else if (p == "ISDBA")
      v = st.mode == ConnectMode::SysDba ? "TRUE" : "FALSE";
    else if (p == "IP_ADDRESS")
      v = "127.0.0.1";
    else if (p == "AUTHENTICATION_TYPE")
      v = "DATABASE";
  }
  // An unknown parameter, or an empty value such as an unset module, gives NULL. Numeric
  // parameters return integers; for example, SESSIONID for sid 12 and serial 3 is 1203.
  if (v.empty()) {
    sqlite3_result_null(ctx);
  } else if (number) {
    sqlite3_result_int64(ctx, std::stoll(v));
  } else {
    sqlite3_result_text(ctx, v.c_str(), -1, SQLITE_TRANSIENT);
  }
}

// ora_updatable(obj_id, column_id, what): USER_UPDATABLE_COLUMNS of a view's
// column, 'YES' or 'NO' (what: 0 UPDATABLE, 1 INSERTABLE, 2 DELETABLE).
void updatableFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  ServerSession* s = sessionOf(ctx);
  const std::int64_t id = sqlite3_value_int64(argv[0]);
  // The column number arrives 1-based and is stored 0-based.
  const std::int64_t column = sqlite3_value_int64(argv[1]) - 1;
  const int what = sqlite3_value_int(argv[2]);
  struct Cache {
    std::uint64_t version = 0;
    std::map<std::int64_t, std::vector<std::array<bool, 3>>> views;
  };
  // The per-session cache lives in the "updatable" extension slot. It is cleared whenever the
  // server's catalog version changes.
  auto& slot = s->extension("updatable");
  if (!slot.has_value()) slot = std::make_shared<Cache>();
  auto cache = std::any_cast<std::shared_ptr<Cache>>(slot);
  if (cache->version != s->serverImpl().catalogVersion()) {
    cache->views.clear();
    cache->version = s->serverImpl().catalogVersion();
  }
  auto it = cache->views.find(id);
  if (it == cache->views.end()) {
    std::vector<std::array<bool, 3>> flags;
    // An object that does not resolve, or an error while computing, caches empty flags, so every
    // column of it answers NO.
    try {
      if (auto info = s->catalog().findById(id))
        if (auto ref = s->resolve(info->owner, info->name)) flags = sql::updatableColumns(*ref, *s);
    } catch (const OraError&) {
      flags.clear();
    }
    it = cache->views.emplace(id, std::move(flags)).first;
  }
  // An out-of-range column or what answers NO.
  bool yes = column >= 0 && column < static_cast<std::int64_t>(it->second.size()) && what >= 0 && what < 3 &&
             it->second[static_cast<std::size_t>(column)][static_cast<std::size_t>(what)];
  sqlite3_result_text(ctx, yes ? "YES" : "NO", -1, SQLITE_STATIC);
}

// ora_cons_deferred(owner, name, initially deferred, error code): 1 while the
// session defers the constraint (the row's check waits for COMMIT).
void consDeferredFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  // Asks the session whether the named constraint is deferred now, given whether it is initially
  // deferred and its error code.
  auto* s = static_cast<ServerSession*>(sqlite3_user_data(ctx));
  bool deferred = s->constraintDeferred(argText(argv[0]), argText(argv[1]), sqlite3_value_int(argv[2]) != 0,
                                        sqlite3_value_int(argv[3]));
  sqlite3_result_int(ctx, deferred ? 1 : 0);
}

// Outside a session nothing is deferred.
void notDeferred(sqlite3_context* ctx, int, sqlite3_value**) { sqlite3_result_int(ctx, 0); }

void notUpdatable(sqlite3_context* ctx, int, sqlite3_value**) {
  sqlite3_result_text(ctx, "NO", -1, SQLITE_STATIC);
}

}  // namespace

// Server-level functions. ora_err_len and ora_num_ok need no user data; ora_num_ok is
// deterministic.
void registerServerFunctions(sqlite3* db, ServerImpl* server) {
  // the Oracle functions too: table triggers call ora_num_fit
  sql::registerFunctions(db);
  sqlite3_create_function_v2(db, "ora_seq_last", 2, SQLITE_UTF8, server, seqLast, nullptr, nullptr, nullptr);
  sqlite3_create_function_v2(db, "ora_err_len", 3, SQLITE_UTF8, nullptr, errLen, nullptr, nullptr, nullptr);
  sqlite3_create_function_v2(db, "ora_num_ok", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, numOk, nullptr,
                             nullptr, nullptr);
  for (const char* f : {"ora_user", "ora_uid", "ora_sees_all"}) {
    sqlite3_create_function_v2(db, f, 0, SQLITE_UTF8, nullptr, placeholderNull, nullptr, nullptr, nullptr);
  }
  for (const char* f : {"ora_nextval", "ora_currval"}) {
    sqlite3_create_function_v2(db, f, 2, SQLITE_UTF8, nullptr, placeholderNull, nullptr, nullptr, nullptr);
  }
  sqlite3_create_function_v2(db, "ora_updatable", 3, SQLITE_UTF8, nullptr, notUpdatable, nullptr, nullptr,
                             nullptr);
  sqlite3_create_function_v2(db, "ora_cons_deferred", 4, SQLITE_UTF8, nullptr, notDeferred, nullptr, nullptr,
                             nullptr);
}

void registerSessionFunctions(sqlite3* db, ServerSession* session) {
  sqlite3_create_function_v2(db, "ora_num_ok", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, session, sessionNumOk,
                             nullptr, nullptr, nullptr);
  // not deterministic: SQLite must call it for every row
  sqlite3_create_function_v2(db, "ora_go", 1, SQLITE_UTF8, session, sessionGo, nullptr, nullptr, nullptr);
  sqlite3_create_function_v2(db, "ora_user", 0, SQLITE_UTF8, session, userFn, nullptr, nullptr, nullptr);
  sqlite3_create_function_v2(db, "ora_uid", 0, SQLITE_UTF8, session, uidFn, nullptr, nullptr, nullptr);
  sqlite3_create_function_v2(db, "ora_sees_all", 0, SQLITE_UTF8, session, seesAllFn, nullptr, nullptr,
                             nullptr);
  sqlite3_create_function_v2(db, "ora_nextval", 2, SQLITE_UTF8, session, nextvalFn, nullptr, nullptr,
                             nullptr);
  sqlite3_create_function_v2(db, "ora_currval", 2, SQLITE_UTF8, session, currvalFn, nullptr, nullptr,
                             nullptr);
  sqlite3_create_function_v2(db, "ora_sys_context", 2, SQLITE_UTF8, session, sysContextFn, nullptr, nullptr,
                             nullptr);
  sqlite3_create_function_v2(db, "ora_updatable", 3, SQLITE_UTF8, session, updatableFn, nullptr, nullptr,
                             nullptr);
  sqlite3_create_function_v2(db, "ora_cons_deferred", 4, SQLITE_UTF8, session, consDeferredFn, nullptr,
                             nullptr, nullptr);
}

}  // namespace qm::engine::server
