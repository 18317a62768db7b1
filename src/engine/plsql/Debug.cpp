// SYS.DBMS_DEBUG. A target session (Initialize, Debug_On) runs its next
// top-level call under a line hook; a debug session (Attach_Session) drives
// it. Both meet in a Target: a monitor holding the events the target posts,
// the requests the debugger queues and the breakpoints. While stopped, the
// target's own thread parks in the hook and serves the requests that need its
// frames (values, Execute), so the session's state is only ever touched by
// the thread that runs it.
#include "engine/plsql/Debug.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <set>

#include <unistd.h>

#include "engine/DebugProtocol.h"
#include "engine/plsql/Values.h"
#include "engine/plsql/VmImpl.h"

namespace qm::engine::plsql {

namespace {

using namespace std::chrono_literals;

using namespace dbgproto;

// Each byte goes through std::toupper as unsigned char, because passing a negative char to
// std::toupper is undefined; the case change is byte by byte.
std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// A null unit counts as spec or top-level. Only package bodies and type bodies get the body
// namespace; triggers land in spec or top-level here, and matches() accepts the trigger namespace
// for them separately.
int unitNamespace(const CompiledUnit* u) {
  if (!u) return kNamespacePkgSpecOrToplevel;
  return u->kind == UnitKind::PackageBody || u->kind == UnitKind::TypeBody ? kNamespacePkgBody
                                                                           : kNamespacePkgSpecOrToplevel;
}

// Maps a unit kind to the integer reported in PROGRAM.LIBUNITTYPE. A null unit, or any kind not
// listed (such as an anonymous block), gives -1.
int libunitType(const CompiledUnit* u) {
  if (!u) return -1;
  switch (u->kind) {
    case UnitKind::Procedure: return 1;
    case UnitKind::Function: return 2;
    case UnitKind::Package: return 3;
    case UnitKind::PackageBody: return 4;
    case UnitKind::Trigger: return 5;
    case UnitKind::Type: return 6;
    case UnitKind::TypeBody: return 7;
    default: return -1;
  }
}

struct Event {
  int reason = 0;
  bool terminated = false;
  int line = 0;
  int breakpoint = 0;
  int stackDepth = 0;
  int nameSpace = kNamespacePkgSpecOrToplevel;
  int libunit = -1;
  std::string owner, name;
};

// matches() reads an empty owner as any owner. The number comes from Target::nextBreakpoint, and
// the line is compared with the frame's current line.
struct Breakpoint {
  int number = 0;
  int nameSpace = kNamespacePkgSpecOrToplevel;
  std::string owner, name;  // empty: the top-level anonymous block
  int line = 0;
};

// started is set under mu by the target just before fn runs, and done after it returns. serve()
// reads started to decide whether it may withdraw the request after a time-out.
struct Request {
  std::function<void()> fn;
  bool started = false;
  bool done = false;
};

// The lines of a unit that hold a statement.
void statementLines(const StmtList& stmts, std::set<int>& out);
// A block contributes its nested subprograms, its body and every handler body.
void statementLines(const Block& b, std::set<int>& out);
// Only nested subprogram bodies add lines; variable declarations add none.
void statementLines(const Declarations& d, std::set<int>& out) {
  for (const auto& sp : d.subprograms)
    if (sp && sp->body) statementLines(*sp->body, out);
}
void statementLines(const Block& b, std::set<int>& out) {
  statementLines(b.decls, out);
  statementLines(b.body, out);
  for (const auto& h : b.handlers) statementLines(h.body, out);
}
// Adds each non-null statement's own line, then descends into the IF/CASE branches, the else body,
// the loop or inner body and any nested block. Lines that repeat collapse in the set.
void statementLines(const StmtList& stmts, std::set<int>& out) {
  for (const auto& s : stmts) {
    if (!s) continue;
    out.insert(s->pos.line);
    for (const auto& br : s->more().branches) statementLines(br.second, out);
    statementLines(s->more().elseBody, out);
    statementLines(s->body, out);
    if (s->more().block) statementLines(*s->more().block, out);
  }
}
// Covers a routine's body, package declarations, the initialization section with its handlers and
// block, and type methods. atLine uses the result for the run's top-level block, and setBreakpoint
// uses it to accept a line.
std::set<int> statementLines(const Unit& u) {
  std::set<int> out;
  if (u.routine && u.routine->body) statementLines(*u.routine->body, out);
  statementLines(u.decls, out);
  statementLines(u.init, out);
  for (const auto& h : u.initHandlers) statementLines(h.body, out);
  if (u.initBlock) statementLines(*u.initBlock, out);
  for (const auto& m : u.methods)
    if (m && m->body) statementLines(*m->body, out);
  return out;
}

// The source's lines (CR, LF or CRLF ended), as views into it.
std::vector<std::string_view> splitLines(const std::string& src) {
  // The views point into src, so they are valid only while src lives unchanged. For example,
  // "a\r\nb\n\nc" gives "a", "b", "" and "c".
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < src.size(); ++i) {
    char c = src[i];
    if (c != '\r' && c != '\n') continue;
    lines.emplace_back(src.data() + start, i - start);
    // CRLF counts as one break, so no empty line appears between the CR and the LF.
    if (c == '\r' && i + 1 < src.size() && src[i + 1] == '\n') ++i;
    start = i + 1;
  }
  // Text after the last break still forms a line, while a trailing break adds no empty line.
  if (start < src.size()) lines.emplace_back(src.data() + start, src.size() - start);
  return lines;
}

// Cuts `text` into pieces of at most `size` bytes without splitting a
// character.
std::vector<std::string> cutPieces(const std::string& text, std::size_t size) {
  std::vector<std::string> out;
  // A size of 0 is treated as 1, so the loop always advances.
  if (size == 0) size = 1;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = std::min(text.size(), at + size);
    if (end < text.size()) {
      // Moves a cut that lands on a UTF-8 continuation byte (10xxxxxx) back to the lead byte. For
      // example, with size 4, "ab€c" (€ is E2 82 AC) cuts at byte 4, moves back to 2, and gives
      // "ab" and then "€c".
      std::size_t back = end;
      while (back > at && (static_cast<unsigned char>(text[back]) & 0xC0) == 0x80) --back;
      // If every byte back to `at` is a continuation byte, the hard cut is kept so the piece is
      // never empty.
      if (back > at) end = back;
    }
    out.push_back(text.substr(at, end - at));
    at = end;
  }
  return out;
}

// One backtrace line: "anonymous block line N" for anonymous or unnamed units, otherwise
// "OWNER.NAME (kind) line N".
std::string frameText(const Frame& f) {
  const CompiledUnit* u = f.unit;
  if (!u || u->kind == UnitKind::Anonymous || u->name.empty())
    return "anonymous block line " + std::to_string(f.line);
  return u->owner + "." + u->name + " (" + unitKindName(u->kind) + ") line " + std::to_string(f.line);
}

// Shared by three holders: the target session (SessionDebug::own), its debugger
// (SessionDebug::attached) and the registry (a weak_ptr). Members marked as under mu are read and
// written only with mu held; the trailing private members belong to the target's thread alone.
class Target : public LineHook {
public:
  std::mutex mu;
  std::condition_variable cv;
  std::string id;
  // The key of the server that created the target; attachSession refuses a target whose key
  // differs from the caller's.
  const void* server = nullptr;
  Vm* vm = nullptr;  // the target session's interpreter, while `alive`
  // Cleared when the owning session ends or initializes again; serve() then refuses every request.
  bool alive = true;
  // Atomic so that atLine can test it on every line without taking mu.
  std::atomic<bool> attached{false};
  // Bumped on every change to breakpoints. The target refreshes its private copy only when this
  // differs from localVersion_, so ordinary lines take no lock.
  std::atomic<std::uint64_t> bpVersion{0};
  // The attached debug session (under mu): who it is, and a test that
  // answers true once it has ended.
  const void* debugger = nullptr;
  std::function<bool()> debuggerEnded;

  // under mu
  bool armPending = false, armed = false;
  // parked is true while the target waits inside stop(); resume is set by CONTINUE to let it go.
  bool parked = false, resume = false;
  // The break flags CONTINUE passed; the target copies them into runFlags_ as it leaves stop().
  int flags = 0;
  // The last event. hasCurrent is cleared at the end of a call, so SHOW_SOURCE and PRINT_BACKTRACE
  // return nothing after the run ends, while GET_RUNTIME_INFO still reads the terminating event.
  Event current;
  bool hasCurrent = false;
  std::string currentSource, backTrace;
  // Events not yet taken, handed out oldest first by nextEvent.
  std::deque<Event> events;
  std::deque<std::shared_ptr<Request>> requests;
  std::vector<Breakpoint> breakpoints;
  // Not reset by attachSession, so breakpoint numbers keep rising across attachments.
  int nextBreakpoint = 1;
  // The source and statement lines of the current call's top-level unit. hasRoot stays false until
  // the call's first line, and until then setBreakpoint cannot check a line of the anonymous
  // block.
  std::string rootSource;
  std::set<int> rootLines;
  bool hasRoot = false;
  Frame* parkedFrame = nullptr;  // read by requests (they run on the target's thread)

  // ---- the target's thread only ----

  void callStarted() override {
    // a block the debugger runs in the stopped target is part of the stop
    if (serving_) return;
    // Only a call made while armed and attached is traced. Clearing runFlags_ keeps a new call
    // from inheriting the stepping of the previous one.
    std::lock_guard<std::mutex> lk(mu);
    if (!armed || !attached) return;
    inCall_ = true;
    startPending_ = true;
    abortRequested_ = false;
    runFlags_ = 0;
    runDepth_ = 0;
    hasRoot = false;
  }

  void callEnded(bool aborted) override {
    if (serving_) return;
    std::lock_guard<std::mutex> lk(mu);
    // The promotion happens even when no call was traced, which is how the call that ran DEBUG_ON
    // arms the next one.
    if (armPending) {
      armPending = false;
      armed = true;
    }
    // An untraced call posts no end event.
    if (!inCall_) return;
    inCall_ = false;
    startPending_ = false;
    hasCurrent = false;
    if (!attached) return;
    Event e;
    e.terminated = true;
    // An aborted call reports kReasonAbort only when ABORT_EXECUTION caused it; other failures
    // report an ordinary exit.
    e.reason = aborted && abortRequested_ ? kReasonAbort : kReasonExit;
    current = e;
    events.push_back(e);
    cv.notify_all();
  }

  void atLine(Frame& f, int depth) override {
    // These checks run on every line without taking mu.
    if (!inCall_ || serving_ || !attached.load(std::memory_order_relaxed)) return;
    // On the first line of a traced call, the target records the root source and lines, then parks
    // with the starting reason so the debugger can set breakpoints before anything runs. After it
    // resumes, the same line is still checked against breakpoints and step flags below.
    if (startPending_) {
      startPending_ = false;
      if (f.unit && f.unit->ast) {
        std::lock_guard<std::mutex> lk(mu);
        rootSource = f.unit->ast->source;
        rootLines = statementLines(*f.unit->ast);
        hasRoot = true;
      }
      stop(f, depth, kReasonInterpreterStarting, 0);
    }
    const CompiledUnit* u = f.unit;
    // Units not compiled for debugging never stop for breakpoints or steps; only the starting stop
    // above applies to them.
    if (!u || !u->debug) return;
    if (bpVersion.load(std::memory_order_relaxed) != localVersion_) {
      std::lock_guard<std::mutex> lk(mu);
      localBreakpoints_ = breakpoints;
      localVersion_ = bpVersion.load();
    }
    // The first matching breakpoint wins, so a line stops at most once for breakpoints.
    for (const auto& b : localBreakpoints_) {
      if (b.line != f.line || !matches(b, *u)) continue;
      stop(f, depth, kReasonBreakpoint, b.number);
      return;
    }
    // Any-call stops on every debug line. Next-line stops at the same or a shallower depth than
    // where the target resumed, stepping over calls. Any-return stops only once shallower. For
    // example, after resuming at depth 3 with next-line, lines at depth 4 pass and lines at depth
    // 3 or 2 stop.
    bool step = (runFlags_ & kBreakAnyCall) != 0 || ((runFlags_ & kBreakNextLine) && depth <= runDepth_) ||
                ((runFlags_ & kBreakAnyReturn) && depth < runDepth_);
    if (step) stop(f, depth, kReasonLine, 0);
  }

  void exceptionRaised(Frame& f, int depth) override {
    if (!inCall_ || serving_ || !attached.load(std::memory_order_relaxed)) return;
    // Stops on an exception only when the debugger asked for BREAK_EXCEPTION and the unit carries
    // debug information.
    if (!(runFlags_ & kBreakException) || !f.unit || !f.unit->debug) return;
    stop(f, depth, kReasonException, 0);
  }

  // Both under mu. A debug session that logged off or was killed without
  // detaching lets its target go as a detach would: it runs on, free of
  // every breakpoint.
  bool debuggerGone() const { return attached && debuggerEnded && debuggerEnded(); }
  // Dropping the breakpoints and bumping bpVersion makes the target forget its copy. Clearing
  // events gives the next debugger a fresh queue, and the notify wakes a parked target, which then
  // sees it is no longer attached and runs on.
  void release() {
    attached = false;
    debugger = nullptr;
    debuggerEnded = nullptr;
    breakpoints.clear();
    bpVersion.fetch_add(1);
    events.clear();
    cv.notify_all();
  }

  // ---- the debugger's side ----

  // Runs `fn` on the target's thread while it is stopped. False when it is
  // not stopped or did not get to it in time.
  bool serve(std::function<void()> fn, int timeoutSeconds) {
    // Shared so that both threads can still touch the request after the debugger stops waiting.
    auto r = std::make_shared<Request>();
    r->fn = std::move(fn);
    std::unique_lock<std::mutex> lk(mu);
    // Refused unless the target is parked and not yet told to resume, since only a parked target
    // takes requests.
    if (!alive || !parked || resume || !attached) return false;
    requests.push_back(r);
    cv.notify_all();
    // The wait lasts at least one second, so a DEFAULT_TIMEOUT of 0 still gives the target a
    // moment.
    cv.wait_for(lk, std::chrono::seconds(std::max(timeoutSeconds, 1)), [&] { return r->done; });
    if (r->done) return true;
    // A request not yet taken is withdrawn, and the target never runs fn, whose captured
    // references would otherwise outlive this call.
    if (!r->started) {
      std::erase(requests, r);
      return false;
    }
    // it runs on the target's thread with references into our frame: wait
    cv.wait(lk, [&] { return r->done; });
    return true;
  }

private:
  bool matches(const Breakpoint& b, const CompiledUnit& u) const {
    // An empty name matches only an unnamed anonymous unit.
    if (b.name.empty()) return u.kind == UnitKind::Anonymous && u.name.empty();
    if (b.name != u.name || (!b.owner.empty() && b.owner != u.owner)) return false;
    int ns = unitNamespace(&u);
    // A trigger unit also matches a breakpoint set in the trigger namespace.
    return b.nameSpace == ns || (u.kind == UnitKind::Trigger && b.nameSpace == kNamespaceTrigger);
  }

  // The event and the backtrace are built before mu is taken; then the target posts the event and
  // parks until it is resumed, released or broken, serving requests meanwhile.
  void stop(Frame& f, int depth, int reason, int breakpoint) {
    Event e;
    e.reason = reason;
    e.line = f.line;
    e.breakpoint = breakpoint;
    // The depth is the interpreter's frame count when vm is known, otherwise the depth the hook
    // passed in.
    e.stackDepth = vm ? static_cast<int>(vm->frames().size()) : depth;
    const CompiledUnit* u = f.unit;
    e.nameSpace = unitNamespace(u);
    e.libunit = libunitType(u);
    if (u && u->kind != UnitKind::Anonymous) {
      e.owner = u->owner;
      e.name = u->name;
    }
    std::string trace;
    if (vm) {
      const auto& fr = vm->frames();
      // The frames are walked in reverse, so the innermost frame is listed first.
      for (auto it = fr.rbegin(); it != fr.rend(); ++it) trace += frameText(**it) + "\n";
    }
    if (trace.empty()) trace = frameText(f) + "\n";
    std::unique_lock<std::mutex> lk(mu);
    if (debuggerGone()) release();
    // With no debugger left, the target does not park and runs on.
    if (!attached) return;
    current = e;
    hasCurrent = true;
    currentSource = u && u->ast ? u->ast->source : std::string();
    backTrace = std::move(trace);
    events.push_back(e);
    parked = true;
    resume = false;
    parkedFrame = &f;
    cv.notify_all();
    bool broken = false;
    for (;;) {
      if (debuggerGone()) release();
      if (!attached) {
        // A debugger that went away while the target was parked clears the step flags, so the rest
        // of the call runs without stopping.
        runFlags_ = 0;
        break;
      }
      if (resume) {
        // The flags are latched together with the depth of this stop, which atLine compares
        // against.
        runFlags_ = flags;
        runDepth_ = depth;
        break;
      }
      // Requests run one at a time with mu released, so fn can drive the interpreter and the
      // debugger can keep waiting. serving_ makes the hooks ignore the lines and calls that this
      // work causes.
      if (!requests.empty()) {
        auto r = requests.front();
        requests.pop_front();
        r->started = true;
        lk.unlock();
        serving_ = true;
        try {
          // A throwing request is swallowed so the target stays parked; the request reports its
          // outcome through the status it captured.
          r->fn();
        } catch (...) {}
        serving_ = false;
        lk.lock();
        r->done = true;
        cv.notify_all();
        continue;
      }
      // The target wakes at least every 20 ms to notice a break or kill of its own session.
      cv.wait_for(lk, 20ms);
      if (vm && vm->host().stopRequested()) {
        broken = true;
        break;
      }
    }
    parked = false;
    resume = false;
    parkedFrame = nullptr;
    // requests that came too late find the target running
    for (auto& r : requests) r->done = true;
    requests.clear();
    cv.notify_all();
    // ABORT_EXECUTION marks the abort so that callEnded reports kReasonAbort, then unwinds the
    // call with Break.
    if (!broken && (runFlags_ & kAbortExecution)) {
      abortRequested_ = true;
      broken = true;
    }
    lk.unlock();
    // Thrown only after mu is released and the parked state is cleared.
    if (broken) throw Break();
  }

  // Touched only by the target's thread, so they need no lock. inCall_ marks a traced call,
  // startPending_ means its first line is not yet seen, and localBreakpoints_ is the copy at
  // localVersion_.
  bool inCall_ = false;
  bool startPending_ = false;
  bool serving_ = false;
  bool abortRequested_ = false;
  int runFlags_ = 0;
  int runDepth_ = 0;
  std::vector<Breakpoint> localBreakpoints_;
  std::uint64_t localVersion_ = 0;
};

// Targets by id, for Attach_Session.
std::mutex& registryMutex() {
  // A function-local static, created on first use with thread-safe initialization.
  static std::mutex m;
  return m;
}
// Weak pointers, so the registry never keeps a target alive; its owner is SessionDebug::own.
std::map<std::string, std::weak_ptr<Target>>& targets() {
  static std::map<std::string, std::weak_ptr<Target>> t;
  return t;
}

// What DBMS_DEBUG keeps per session.
struct SessionDebug {
  std::shared_ptr<Target> own;       // this session as a target
  std::shared_ptr<Target> attached;  // the target this session debugs
  // The pieces after the first from the last SHOW_SOURCE; GET_MORE_SOURCE numbers them from 1.
  std::vector<std::string> morePieces;

  // The target is first marked dead and its vm cleared, so serve() and debugFrame stop using this
  // session's interpreter. It then leaves the registry, and finally this session lets go of any
  // target it debugs.
  ~SessionDebug() {
    if (own) {
      {
        std::lock_guard<std::mutex> lk(own->mu);
        own->alive = false;
        own->vm = nullptr;
      }
      own->cv.notify_all();
      std::lock_guard<std::mutex> lk(registryMutex());
      targets().erase(own->id);
    }
    detach();
  }
  void detach() {
    // The shared reference is always dropped, even when the target had already passed to another
    // debugger.
    if (!attached) return;
    {
      // a target released meanwhile may have another debugger by now
      std::lock_guard<std::mutex> lk(attached->mu);
      if (attached->debugger == this) attached->release();
    }
    attached.reset();
  }
};

// Creates the session's state lazily in the VM's untyped debug slot. The cast relies on the slot
// holding the SessionDebug this function puts there.
SessionDebug& debugOf(Vm& vm) {
  auto& p = vm.debugState();
  if (!p) p = std::make_shared<SessionDebug>();
  return *static_cast<SessionDebug*>(p.get());
}

CompiledPackage& package(Vm& vm) {
  CompiledPackage* p = vm.impl().builtinPackage("DBMS_DEBUG");
  // Raises the unit-not-found error when the built-in package is not registered.
  if (!p) raise(6508, "PL/SQL: could not find program unit being called: \"SYS.DBMS_DEBUG\"");
  return *p;
}

// Reads the package variable from this session's package state, so each session may set its own. A
// missing or null value gives 3600, and the value is clamped to 0..86400; for example, 100000
// becomes 86400 and -5 becomes 0.
int defaultTimeout(Vm& vm) {
  CompiledPackage& p = package(vm);
  auto it = p.specSymbols.find("DEFAULT_TIMEOUT");
  if (it == p.specSymbols.end() || it->second.slot < 0) return 3600;
  const PValue& v = p.state[static_cast<std::size_t>(it->second.slot)];
  if (v.isNull()) return 3600;
  return static_cast<int>(std::clamp<std::int64_t>(toInteger(v.v), 0, 86400));
}

// Returns null when rec is not a record with a layout or has no such field; setField then does
// nothing.
PValue* field(PValue& rec, const std::string& name) {
  if (rec.k != PValue::K::Rec || !rec.rec || !rec.rec->layout) return nullptr;
  int i = rec.rec->layout->index(name);
  if (i < 0) return nullptr;
  return &rec.rec->fields[static_cast<std::size_t>(i)];
}

void setField(PValue& rec, const std::string& name, Value v) {
  if (PValue* f = field(rec, name)) *f = PValue::scalar(std::move(v));
}

// An empty string becomes SQL NULL.
Value textOrNull(const std::string& s) { return s.empty() ? Value() : Value::text(s); }

// Starts from a default RUNTIME_INFO and fills it from the event. INTERPRETERDEPTH is 1 while the
// run goes on and 0 once it has terminated.
PValue runtimeInfo(Vm& vm, const Event& e) {
  CompiledPackage& p = package(vm);
  Vm::Impl& m = vm.impl();
  const Symbol& ri = p.specSymbols.at("RUNTIME_INFO");
  PValue out = m.makeDefault(ri.type.get());
  setField(out, "LINE#", Value::integer(e.line));
  setField(out, "TERMINATED", Value::integer(e.terminated ? 1 : 0));
  setField(out, "BREAKPOINT", Value::integer(e.breakpoint));
  setField(out, "STACKDEPTH", Value::integer(e.stackDepth));
  setField(out, "INTERPRETERDEPTH", Value::integer(e.terminated ? 0 : 1));
  setField(out, "REASON", Value::integer(e.reason));
  if (PValue* prog = field(out, "PROGRAM")) {
    // A default PROGRAM that is not yet a record is replaced by a fresh PROGRAM_INFO before its
    // fields are set.
    if (prog->k != PValue::K::Rec) *prog = m.makeDefault(p.specSymbols.at("PROGRAM_INFO").type.get());
    setField(*prog, "NAMESPACE", Value::integer(e.nameSpace));
    setField(*prog, "NAME", textOrNull(e.name));
    setField(*prog, "OWNER", textOrNull(e.owner));
    setField(*prog, "DBLINK", Value());
    setField(*prog, "LINE#", Value::integer(e.line));
    setField(*prog, "LIBUNITTYPE", Value::integer(e.libunit));
    setField(*prog, "ENTRYPOINTNAME", Value());
  }
  return out;
}

// A non-scalar or null argument gives the fallback; any other value goes through the engine's
// integer conversion.
int intArg(const PValue& v, int fallback = 0) {
  if (v.k != PValue::K::Scalar || v.v.isNull()) return fallback;
  return static_cast<int>(toInteger(v.v));
}

// Waits for the target's next event, up to the time-out. A break, kill or
// logoff of the waiting session ends the wait as it ends any call.
bool nextEvent(Vm& caller, Target& t, std::unique_lock<std::mutex>& lk, int timeoutSeconds, Event& out) {
  // lk must be held on entry; wait_for releases it while waiting. An event already queued is
  // returned at once, even with a time-out of 0.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  while (t.events.empty()) {
    if (caller.host().stopRequested()) throw Break();
    const auto now = std::chrono::steady_clock::now();
    if (now >= until) return false;
    // The wait lasts at most 20 ms at a time so that a stop request on the caller is seen
    // promptly.
    t.cv.wait_for(lk, std::min<std::chrono::steady_clock::duration>(until - now, 20ms));
  }
  out = t.events.front();
  t.events.pop_front();
  return true;
}

// ---------- values (on the target's thread) ----------

struct Place {
  PValue* value = nullptr;
  const TypeSpec* type = nullptr;
  bool constant = false;
};

// The deepest line a statement list reaches, taking a nested block's end line; scopesIn uses it to
// tell whether a line lies inside a loop.
int lastLine(const StmtList& stmts) {
  int last = 0;
  for (const auto& s : stmts) {
    if (!s) continue;
    last = std::max(last, s->pos.line);
    for (const auto& br : s->more().branches) last = std::max(last, lastLine(br.second));
    last = std::max(last, lastLine(s->more().elseBody));
    last = std::max(last, lastLine(s->body));
    if (s->more().block) last = std::max(last, s->more().block->endPos.line);
  }
  return last;
}

// The declarations in scope at `line`, innermost last.
void scopesAt(const Block& b, int line, std::vector<const Declarations*>& decls,
              std::vector<const Stmt*>& loops);
// Statements starting after the line are skipped. A nested block is entered only when the line
// falls before its end, so blocks that already ended add no declarations. A FOR loop counts as
// enclosing from its own line through its body's last line.
void scopesIn(const StmtList& stmts, int line, std::vector<const Declarations*>& decls,
              std::vector<const Stmt*>& loops) {
  for (const auto& s : stmts) {
    if (!s || s->pos.line > line) continue;
    if (s->more().block) {
      if (line <= s->more().block->endPos.line) scopesAt(*s->more().block, line, decls, loops);
      continue;
    }
    bool loop = s->k == Stmt::K::ForNum || s->k == Stmt::K::ForCursor;
    bool inside = line <= std::max(s->pos.line, lastLine(s->body));
    if (loop && inside) loops.push_back(s.get());
    for (const auto& br : s->more().branches) scopesIn(br.second, line, decls, loops);
    scopesIn(s->more().elseBody, line, decls, loops);
    scopesIn(s->body, line, decls, loops);
  }
}
void scopesAt(const Block& b, int line, std::vector<const Declarations*>& decls,
              std::vector<const Stmt*>& loops) {
  // Outer declarations are pushed before inner ones, so callers search from the back.
  decls.push_back(&b.decls);
  scopesIn(b.body, line, decls, loops);
  for (const auto& h : b.handlers) scopesIn(h.body, line, decls, loops);
}

// Looks in the loop variables (innermost first), then the declarations (innermost first), then the
// parameters. Loop variables come back untyped and constant; parameters whose mode is 0 come back
// constant. A slot index outside the frame is passed over.
bool findLocal(Frame& f, const std::string& name, Place& out) {
  const Subprogram* sp = f.routine;
  if (!sp || !sp->body) return false;
  std::vector<const Declarations*> decls;
  std::vector<const Stmt*> loops;
  scopesAt(*sp->body, f.line, decls, loops);
  auto slot = [&](int i) -> PValue* {
    if (i < 0 || static_cast<std::size_t>(i) >= f.slots.size()) return nullptr;
    return &f.slots[static_cast<std::size_t>(i)];
  };
  for (auto it = loops.rbegin(); it != loops.rend(); ++it) {
    if ((*it)->more().var == name && slot((*it)->varSlot)) {
      out = {slot((*it)->varSlot), nullptr, true};
      return true;
    }
  }
  for (auto it = decls.rbegin(); it != decls.rend(); ++it) {
    for (const auto& v : (*it)->vars) {
      if (v.name == name && slot(v.slot)) {
        out = {slot(v.slot), v.type.get(), v.constant};
        return true;
      }
    }
  }
  for (const auto& p : sp->params) {
    if (p.name == name && slot(p.slot)) {
      out = {slot(p.slot), p.type.get(), p.mode == 0};
      return true;
    }
  }
  return false;
}

bool findInPackage(Vm::Impl& m, const std::string& key, const std::string& name, bool withBody, Place& out) {
  auto it = m.packages.find(key);
  if (it == m.packages.end() || !it->second) return false;
  CompiledPackage& p = *it->second;
  // Body symbols are searched only when withBody is set, and before the spec. Only variables with
  // a slot inside the package state are accepted.
  auto look = [&](std::unordered_map<std::string, Symbol>& syms) {
    auto s = syms.find(name);
    if (s == syms.end() || s->second.k != Symbol::K::Var || s->second.slot < 0 ||
        static_cast<std::size_t>(s->second.slot) >= p.state.size())
      return false;
    out = {&p.state[static_cast<std::size_t>(s->second.slot)], s->second.type.get(), s->second.constant};
    return true;
  };
  return (withBody && look(p.bodySymbols)) || look(p.specSymbols);
}

// Finds the variable `text` names (x, rec.field, coll(n), pkg.x) as seen
// from frame `f`.
int locate(Vm::Impl& m, Frame& f, const std::string& text, Place& out) {
  // Resolution tries locals in this frame and each linked frame, then the current package's own
  // variables, then a dotted name as PACKAGE.VAR in the owners listed below. Body-private
  // variables are visible only from inside that package.
  ExprP e;
  try {
    e = parseExpression(text);
  } catch (...) {
    return kErrorNoSuchObject;
  }
  // Only a plain name qualifies; calls with operators, literals and other expressions are refused.
  if (!e || e->k != Expr::K::Name || e->parts.empty()) return kErrorNoSuchObject;
  const auto& parts = e->parts;
  Place at;
  std::size_t next = 1;
  bool found = false;
  // Each frame reached through `link` is tried in turn until one holds the first part.
  for (Frame* fr = &f; fr && !found; fr = fr->link) found = findLocal(*fr, parts[0].id, at);
  const CompiledUnit* u = f.unit;
  if (!found && u && (u->kind == UnitKind::PackageBody || u->kind == UnitKind::Package))
    found = findInPackage(m, u->owner + "." + u->name, parts[0].id, true, at);
  if (!found && parts.size() >= 2 && !parts[0].hasArgs) {
    std::vector<std::string> owners;
    if (u && !u->owner.empty()) owners.push_back(u->owner);
    // Owners are tried in order: the current unit's owner, then the session's current schema, then
    // SYS; the first package holding the variable wins.
    owners.push_back(m.host.currentSchema());
    owners.push_back("SYS");
    for (const auto& o : owners) {
      bool own = u && u->owner == o && u->name == parts[0].id;
      if (findInPackage(m, o + "." + parts[0].id, parts[1].id, own, at)) {
        found = true;
        // With a package prefix, the walk over fields starts after the package name.
        next = 2;
        break;
      }
    }
  }
  if (!found) return kErrorNoSuchObject;
  // Only a literal or a negated literal may serve as an index. Non-numeric text becomes a text
  // key, and anything else an integer key. A missing element gives kErrorIllegalIndex.
  auto index = [&](const NamePart& p) -> int {
    if (!p.hasArgs) return kSuccess;
    if (p.args.size() != 1 || !p.args[0].value) return kErrorIllegalIndex;
    const Expr& a = *p.args[0].value;
    Value key;
    if (a.k == Expr::K::Literal) {
      key = a.lit();
    } else if (a.k == Expr::K::Unary && a.op == "-" && !a.kids.empty() && a.kids[0]->k == Expr::K::Literal) {
      key = negate(a.kids[0]->lit());
    } else {
      return kErrorIllegalIndex;
    }
    PValue& v = *at.value;
    if (v.k != PValue::K::Coll) return kErrorNoSuchObject;
    if (!v.coll) return kErrorNullCollection;
    CollKey k;
    if (key.kind() == Value::Kind::Text && !isNumber(key)) {
      k.isText = true;
      k.s = key.asText();
    } else {
      try {
        k.i = toInteger(key);
      } catch (...) {
        return kErrorIllegalIndex;
      }
    }
    auto it = v.coll->items.find(k);
    if (it == v.coll->items.end()) return kErrorIllegalIndex;
    // The element type comes from the collection's own type, or else from the declared type of the
    // variable.
    const TypeSpec* elem = v.coll->type ? v.coll->type->element.get()
                                        : (at.type && at.type->element ? at.type->element.get() : nullptr);
    at = {&it->second, elem, at.constant};
    return kSuccess;
  };
  // Applies any index on the part that found the variable, as in coll(3) or pkg.coll(3).
  if (int st = index(parts[next - 1]); st != kSuccess) return st;
  // Each later part names a record field and may itself be indexed; for example, "r.items(2).qty"
  // resolves r, then items, then element 2, then qty.
  for (; next < parts.size(); ++next) {
    PValue& v = *at.value;
    // A record with no data reports a null value, while a non-record reports no such object.
    if (v.k != PValue::K::Rec || !v.rec) return v.k == PValue::K::Rec ? kErrorNullValue : kErrorNoSuchObject;
    int i = v.rec->layout ? v.rec->layout->index(parts[next].id) : -1;
    if (i < 0) return kErrorNoSuchObject;
    const TypeSpec* ft = nullptr;
    // The field type comes from the declared record or object type first, and otherwise from the
    // runtime layout.
    if (at.type && (at.type->kind == TypeKind::Record || at.type->kind == TypeKind::Object))
      if (static_cast<std::size_t>(i) < at.type->fields.size())
        ft = at.type->fields[static_cast<std::size_t>(i)].type.get();
    if (!ft && v.rec->layout && static_cast<std::size_t>(i) < v.rec->layout->types.size())
      ft = v.rec->layout->types[static_cast<std::size_t>(i)].get();
    at = {&v.rec->fields[static_cast<std::size_t>(i)], ft, at.constant};
    if (int st = index(parts[next]); st != kSuccess) return st;
  }
  out = at;
  return kSuccess;
}

// Only scalars and booleans have a text form. A record or non-null collection reports
// kErrorIndexedTable, and null reports kErrorNullValue. Numbers and dates use the engine's own
// text conversions.
int showValue(const PValue& v, std::string& text) {
  switch (v.k) {
    case PValue::K::Rec: return kErrorIndexedTable;
    case PValue::K::Coll: return v.coll ? kErrorIndexedTable : kErrorNullCollection;
    case PValue::K::Cursor: return kErrorUnknownType;
    case PValue::K::Bool: {
      auto b = v.asBool();
      if (!b) return kErrorNullValue;
      text = *b ? "TRUE" : "FALSE";
      return kSuccess;
    }
    case PValue::K::Scalar: break;
  }
  switch (v.v.kind()) {
    case Value::Kind::Null: return kErrorNullValue;
    case Value::Kind::Integer:
    case Value::Kind::Real:
    case Value::Kind::Decimal: text = numberToText(v.v); return kSuccess;
    case Value::Kind::Date: text = dateToText(v.v.asDate()); return kSuccess;
    case Value::Kind::Text: text = v.v.asText(); return kSuccess;
    case Value::Kind::Bytes: return kErrorUnknownType;
  }
  return kErrorUnknownType;
}

// Frame 0 is the parked frame itself. Any other n counts outward from the innermost interpreter
// frame, so n = 1 picks the frame just outside the innermost one.
Frame* frameAt(Vm& vm, Frame* parked, int n) {
  if (n == 0) return parked;
  const auto& fr = vm.frames();
  if (n < 0 || static_cast<std::size_t>(n) >= fr.size()) return nullptr;
  return fr[fr.size() - 1 - static_cast<std::size_t>(n)];
}

// "lvalue := expression;" with nothing after; false otherwise.
bool splitAssignment(const std::string& text, std::string& lhs, std::string& rhs) {
  std::size_t assign = std::string::npos, semi = std::string::npos;
  // A doubled quote toggles twice, so '' inside a literal keeps the state right.
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\'') {
      quoted = !quoted;
      continue;
    }
    if (quoted) continue;
    // Only the first := outside quotes counts.
    if (c == ':' && i + 1 < text.size() && text[i + 1] == '=' && assign == std::string::npos) assign = i;
    if (c == ';') {
      // A second semicolon outside quotes, or a -- comment, makes the text more than one
      // assignment, so it is refused.
      if (semi != std::string::npos) return false;
      semi = i;
    }
    if (c == '-' && i + 1 < text.size() && text[i + 1] == '-') return false;
  }
  if (quoted || assign == std::string::npos || semi == std::string::npos || semi < assign) return false;
  for (std::size_t i = semi + 1; i < text.size(); ++i)
    if (!std::isspace(static_cast<unsigned char>(text[i]))) return false;
  auto trim = [](std::string s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
    std::size_t b = 0;
    while (b < s.size() && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    return s.substr(b);
  };
  // For example, "x := 'a;b';" gives lhs "x" and rhs "'a;b'".
  lhs = trim(text.substr(0, assign));
  rhs = trim(text.substr(assign + 2, semi - assign - 2));
  return !lhs.empty() && !rhs.empty();
}

int setValue(Vm& vm, Frame& f, const std::string& text) {
  Vm::Impl& m = vm.impl();
  std::string lhs, rhs;
  if (!splitAssignment(text, lhs, rhs)) return kErrorValueMalformed;
  Place at;
  if (int st = locate(m, f, lhs, at); st != kSuccess) return st;
  // Whole records and collections cannot be assigned; only a scalar or boolean leaf can.
  if (at.value->k == PValue::K::Rec || at.value->k == PValue::K::Coll) return kErrorNameIncomplete;
  if (at.constant) return kErrorValueMalformed;
  std::string word = upper(rhs);
  PValue v;
  // Whether the target is boolean comes from its current value or its declared type; NULL, TRUE
  // and FALSE are then read as words.
  bool boolean = at.value->k == PValue::K::Bool || (at.type && at.type->kind == TypeKind::Boolean);
  if (word == "NULL") {
    v = boolean ? PValue::boolean(std::nullopt) : PValue();
  } else if (boolean) {
    if (word != "TRUE" && word != "FALSE") return kErrorValueMalformed;
    v = PValue::boolean(word == "TRUE");
  } else {
    // one expression, evaluated by the target's own SQL
    try {
      // Parsing first keeps the query below to a single expression.
      auto e = parseExpression(rhs);
      if (!e) return kErrorValueMalformed;
      // The expression runs as a one-row query in the target's own session, so it sees that
      // session's state; a query yielding no row or more than one column is refused.
      auto st = m.host.prepare("SELECT " + rhs + " FROM DUAL");
      if (st->kind() != StatementKind::Select) return kErrorValueMalformed;
      st->execute();
      std::vector<Value> row;
      if (!st->fetch(row) || row.size() != 1) return kErrorValueMalformed;
      v = PValue::scalar(row[0]);
    } catch (...) {
      return kErrorValueMalformed;
    }
  }
  // A null value is refused for a NOT NULL declaration before any coercion.
  if (v.isNull() && at.type && at.type->notNull) return kErrorIllegalNull;
  try {
    v = at.type ? m.coerce(std::move(v), at.type) : std::move(v);
  } catch (const PlsqlError& e) {
    // Coercion failures are sorted by message text: size or precision errors report an illegal
    // value, and anything else a malformed one.
    if (e.message.find("too small") != std::string::npos || e.message.find("too long") != std::string::npos ||
        e.message.find("precision") != std::string::npos)
      return kErrorIllegalValue;
    return kErrorValueMalformed;
  }
  *at.value = std::move(v);
  return kSuccess;
}

// The collection is non-null and empty, so EXECUTE's RESULTS is never a null collection.
PValue emptyCollection() {
  PValue c;
  c.k = PValue::K::Coll;
  c.coll = std::make_shared<Collection>();
  return c;
}

std::string newId() {
  static std::atomic<unsigned> counter{0};
  unsigned n = ++counter;
  char buf[32];
  // The id is "QM", then the low 16 bits of the process id as 4 hex digits, then the counter as 8.
  // For example, pid 0x12345 with count 1 gives "QM234500000001".
  std::snprintf(buf, sizeof buf, "QM%04X%08X", static_cast<unsigned>(::getpid()) & 0xFFFFu, n);
  return buf;
}

Target& attachedTarget(Vm& vm) {
  SessionDebug& d = debugOf(vm);
  // Every debugger-side routine except ATTACH_SESSION needs a prior ATTACH_SESSION.
  if (!d.attached) raise(20000, "DBMS_DEBUG: this session is not attached to a target session");
  return *d.attached;
}

// The routines below read their arguments by position in this spec's parameter lists. For example,
// SHOW_SOURCE's BUFFER, BUFLEN and PIECES are a[4], a[5] and a[6].
const char* kSpec = R"(PACKAGE DBMS_DEBUG AS
  TYPE PROGRAM_INFO IS RECORD (
    NAMESPACE BINARY_INTEGER,
    NAME VARCHAR2(30),
    OWNER VARCHAR2(30),
    DBLINK VARCHAR2(30),
    LINE# BINARY_INTEGER,
    LIBUNITTYPE BINARY_INTEGER,
    ENTRYPOINTNAME VARCHAR2(30));
  TYPE RUNTIME_INFO IS RECORD (
    LINE# BINARY_INTEGER,
    TERMINATED BINARY_INTEGER,
    BREAKPOINT BINARY_INTEGER,
    STACKDEPTH BINARY_INTEGER,
    INTERPRETERDEPTH BINARY_INTEGER,
    REASON BINARY_INTEGER,
    PROGRAM PROGRAM_INFO);
  DEFAULT_TIMEOUT BINARY_INTEGER := 3600;
  SUCCESS CONSTANT BINARY_INTEGER := 0;
  ERROR_BOGUS_FRAME CONSTANT BINARY_INTEGER := 1;
  ERROR_NO_DEBUG_INFO CONSTANT BINARY_INTEGER := 2;
  ERROR_NO_SUCH_OBJECT CONSTANT BINARY_INTEGER := 3;
  ERROR_UNKNOWN_TYPE CONSTANT BINARY_INTEGER := 4;
  ERROR_ILLEGAL_LINE CONSTANT BINARY_INTEGER := 12;
  ERROR_NO_SUCH_BREAKPT CONSTANT BINARY_INTEGER := 13;
  ERROR_TIMEOUT CONSTANT BINARY_INTEGER := 31;
  ERROR_NULLVALUE CONSTANT BINARY_INTEGER := 32;
  BREAK_EXCEPTION CONSTANT PLS_INTEGER := 2;
  BREAK_ANY_CALL CONSTANT PLS_INTEGER := 12;
  BREAK_NEXT_LINE CONSTANT PLS_INTEGER := 32;
  BREAK_ANY_RETURN CONSTANT PLS_INTEGER := 512;
  ABORT_EXECUTION CONSTANT PLS_INTEGER := 8192;
  NAMESPACE_CURSOR CONSTANT BINARY_INTEGER := 0;
  NAMESPACE_PKGSPEC_OR_TOPLEVEL CONSTANT BINARY_INTEGER := 1;
  NAMESPACE_PKG_BODY CONSTANT BINARY_INTEGER := 2;
  NAMESPACE_TRIGGER CONSTANT BINARY_INTEGER := 3;
  PROCEDURE PROBE_VERSION(MAJOR OUT BINARY_INTEGER, MINOR OUT BINARY_INTEGER);
  FUNCTION INITIALIZE(DEBUG_SESSION_ID IN VARCHAR2 := NULL, DIAGNOSTICS IN BINARY_INTEGER := 0) RETURN VARCHAR2;
  PROCEDURE DEBUG_ON(NO_CLIENT_SIDE_PLSQL_ENGINE BOOLEAN := TRUE, IMMEDIATE BOOLEAN := FALSE);
  PROCEDURE DEBUG_OFF;
  PROCEDURE ATTACH_SESSION(DEBUG_SESSION_ID IN VARCHAR2, DIAGNOSTICS IN BINARY_INTEGER := 0);
  FUNCTION SYNCHRONIZE(RUN_INFO OUT RUNTIME_INFO, INFO_REQUESTED IN BINARY_INTEGER := NULL) RETURN BINARY_INTEGER;
  FUNCTION CONTINUE(RUN_INFO IN OUT RUNTIME_INFO, BREAKFLAGS IN BINARY_INTEGER, INFO_REQUESTED IN BINARY_INTEGER := NULL) RETURN BINARY_INTEGER;
  FUNCTION GET_RUNTIME_INFO(INFO_REQUESTED IN BINARY_INTEGER, RUN_INFO OUT RUNTIME_INFO) RETURN BINARY_INTEGER;
  PROCEDURE SHOW_SOURCE(FIRST_LINE IN BINARY_INTEGER, LAST_LINE IN BINARY_INTEGER, WINDOW IN BINARY_INTEGER, PRINT_ARROW IN BINARY_INTEGER, BUFFER IN OUT VARCHAR2, BUFLEN IN BINARY_INTEGER, PIECES OUT BINARY_INTEGER);
  PROCEDURE GET_MORE_SOURCE(BUFFER OUT VARCHAR2, BUFLEN IN BINARY_INTEGER, PIECE# IN BINARY_INTEGER);
  PROCEDURE PRINT_BACKTRACE(LISTING IN OUT VARCHAR2);
  FUNCTION SET_BREAKPOINT(PROGRAM IN PROGRAM_INFO, LINE# IN BINARY_INTEGER, BREAKPOINT# OUT BINARY_INTEGER, FUZZY IN BINARY_INTEGER := 0, ITERATIONS IN BINARY_INTEGER := 0) RETURN BINARY_INTEGER;
  FUNCTION DELETE_BREAKPOINT(BREAKPOINT# IN BINARY_INTEGER) RETURN BINARY_INTEGER;
  FUNCTION GET_VALUE(VARIABLE_NAME IN VARCHAR2, FRAME# IN BINARY_INTEGER, SCALAR_VALUE OUT VARCHAR2, FORMAT IN VARCHAR2 := NULL) RETURN BINARY_INTEGER;
  FUNCTION SET_VALUE(FRAME# IN BINARY_INTEGER, ASSIGNMENT_STATEMENT IN VARCHAR2) RETURN BINARY_INTEGER;
  PROCEDURE DETACH_SESSION;
  PROCEDURE EXECUTE(WHAT IN VARCHAR2, FRAME# IN BINARY_INTEGER, BIND_RESULTS IN BINARY_INTEGER, RESULTS IN OUT SYS.DBMS_DEBUG_VC2COLL, ERRM IN OUT VARCHAR2);
END DBMS_DEBUG;
)";

}  // namespace

const char* debugPackageSpec() { return kSpec; }

namespace {

// PROBE_VERSION: the interface version this server speaks (2.4).
PValue probeVersion(Vm&, std::vector<PValue>& a) {
  // Fills the two OUT parameters.
  a[0] = PValue::scalar(Value::integer(2));
  a[1] = PValue::scalar(Value::integer(4));
  return PValue();
}

// INITIALIZE: makes this session a debug target under the id given (or a new one).
PValue initializeTarget(Vm& vm, std::vector<PValue>& a) {
  // Each call makes a new Target. The id asked for is kept unless it is empty or already
  // registered, in which case a fresh one is made.
  SessionDebug& d = debugOf(vm);
  std::string id = a[0].isNull() ? std::string() : toText(a[0].v);
  auto t = std::make_shared<Target>();
  t->vm = &vm;
  t->server = vm.host().serverKey();
  {
    std::lock_guard<std::mutex> lk(registryMutex());
    if (id.empty() || targets().count(id)) id = newId();
    t->id = id;
    // A previous target of this session leaves the registry and is marked dead; a debugger still
    // holding it can no longer serve requests on it.
    if (d.own) targets().erase(d.own->id);
    targets()[id] = t;
  }
  if (d.own) {
    std::lock_guard<std::mutex> lk(d.own->mu);
    d.own->alive = false;
    d.own->vm = nullptr;
  }
  // The hook is dropped if it points at the old target, since that target may be freed once d.own
  // changes. The new target needs DEBUG_ON before it traces anything.
  if (vm.lineHook() == d.own.get()) vm.setLineHook(nullptr);
  d.own = t;
  return PValue::scalar(Value::text(id));
}

// DEBUG_ON: the target stops for its debugger from its next call on.
PValue debugOn(Vm& vm, std::vector<PValue>&) {
  SessionDebug& d = debugOf(vm);
  // Without INITIALIZE there is no target to arm.
  if (!d.own) raise(20000, "DBMS_DEBUG: the session was not initialized for debugging");
  {
    std::lock_guard<std::mutex> lk(d.own->mu);
    d.own->armPending = true;  // from the next call on
  }
  // The hook goes on at once, but the current call is not traced because only armPending is set.
  vm.setLineHook(d.own.get());
  return PValue();
}

// DEBUG_OFF: the target runs on without stopping.
PValue debugOff(Vm& vm, std::vector<PValue>&) {
  SessionDebug& d = debugOf(vm);
  if (d.own) {
    std::lock_guard<std::mutex> lk(d.own->mu);
    // Both flags are cleared so that a DEBUG_ON still pending does not arm the next call.
    d.own->armed = d.own->armPending = false;
  }
  if (d.own && vm.lineHook() == d.own.get()) vm.setLineHook(nullptr);
  return PValue();
}

// ATTACH_SESSION: this session debugs the target with the id given (one debugger each).
PValue attachSession(Vm& vm, std::vector<PValue>& a) {
  // A null id becomes empty, which no registered target has, so the lookup fails.
  std::string id = a[0].isNull() ? std::string() : toText(a[0].v);
  std::shared_ptr<Target> t;
  {
    std::lock_guard<std::mutex> lk(registryMutex());
    auto it = targets().find(id);
    if (it != targets().end()) t = it->second.lock();
  }
  // A target that is gone, or that belongs to another server, is reported as not found.
  if (!t || t->server != vm.host().serverKey())
    raise(20000, "DBMS_DEBUG: no target session with the id '" + id + "'");
  SessionDebug& d = debugOf(vm);
  // One debugger per target: a second one would step the same call and
  // lose it when the first detached.
  auto refuseTaken = [&] {
    if (t->debuggerGone()) t->release();
    if (t->attached && t->debugger != &d)
      raise(20000, "DBMS_DEBUG: the target session '" + id + "' is already attached to a debug session");
  };
  {
    std::lock_guard<std::mutex> lk(t->mu);
    refuseTaken();
  }
  d.detach();
  {
    std::lock_guard<std::mutex> lk(t->mu);
    // Checked again because mu was released while detaching.
    refuseTaken();
    // A new attachment starts without old events or breakpoints.
    t->events.clear();
    t->breakpoints.clear();
    t->bpVersion.fetch_add(1);
    t->attached = true;
    t->debugger = &d;
    // Lets the target notice, through debuggerGone(), that this session has ended.
    t->debuggerEnded = vm.host().endedProbe();
  }
  d.attached = t;
  return PValue();
}

// DETACH_SESSION: lets the attached target go.
PValue detachSession(Vm& vm, std::vector<PValue>&) {
  debugOf(vm).detach();
  return PValue();
}

// Waits for the attached target's next event, after `first` ran under its
// lock, and describes the event in a[0].
template <class First>
PValue answerNextEvent(Vm& vm, std::vector<PValue>& a, First first) {
  // The wait uses DEFAULT_TIMEOUT. On a time-out the function returns ERROR_TIMEOUT and leaves
  // RUN_INFO untouched.
  Target& t = attachedTarget(vm);
  int timeout = defaultTimeout(vm);
  Event e;
  bool got;
  {
    std::unique_lock<std::mutex> lk(t.mu);
    // first runs under the same lock as the wait, so a CONTINUE's resume and the wait for the
    // event it causes form one step.
    first(t);
    got = nextEvent(vm, t, lk, timeout, e);
  }
  if (!got) return PValue::scalar(Value::integer(kErrorTimeout));
  a[0] = runtimeInfo(vm, e);
  return PValue::scalar(Value::integer(kSuccess));
}

// SYNCHRONIZE: waits for the target's next event and describes it.
PValue synchronize(Vm& vm, std::vector<PValue>& a) {
  return answerNextEvent(vm, a, [](Target&) {});
}

// CONTINUE: resumes a stopped target with the break flags given and waits for its next event.
PValue continueTarget(Vm& vm, std::vector<PValue>& a) {
  return answerNextEvent(vm, a, [&](Target& t) {
    // an event not yet taken is the answer; a running target is not resumed twice
    if (t.events.empty() && t.parked && !t.resume) {
      // The flags are stored only when the target is actually resumed here.
      t.flags = intArg(a[1]);
      t.resume = true;
      t.cv.notify_all();
    }
  });
}

// GET_RUNTIME_INFO: where the target stands now.
PValue getRuntimeInfo(Vm& vm, std::vector<PValue>& a) {
  Target& t = attachedTarget(vm);
  Event e;
  {
    std::lock_guard<std::mutex> lk(t.mu);
    // Reads the last event even after the run ended; RUN_INFO is the second parameter here, hence
    // a[1].
    e = t.current;
  }
  a[1] = runtimeInfo(vm, e);
  return PValue::scalar(Value::integer(kSuccess));
}

// SHOW_SOURCE: the current unit's lines, numbered, in pieces of BUFLEN.
PValue showSource(Vm& vm, std::vector<PValue>& a) {
  Target& t = attachedTarget(vm);
  SessionDebug& d = debugOf(vm);
  std::string src;
  int current = 0;
  {
    std::lock_guard<std::mutex> lk(t.mu);
    if (t.hasCurrent) {
      src = t.currentSource;
      current = t.current.line;
    }
  }
  auto lines = splitLines(src);
  int first = intArg(a[0]), last = intArg(a[1]), window = intArg(a[2]);
  int n = static_cast<int>(lines.size());
  if (first <= 0 && last <= 0) {
    first = 1;
    last = n;
    if (window > 0 && current > 0) {
      first = std::max(1, current - window);
      last = std::min(n, current + window);
    }
  }
  first = std::max(first, 1);
  // last is clamped to the source's length, so a first past last lists nothing.
  if (last <= 0 || last > n) last = n;
  // "<line>.<text>" per source line, LF ended
  std::string listing;
  listing.reserve(src.size() + static_cast<std::size_t>(std::max(0, last - first + 1)) * 8);
  for (int i = first; i <= last; ++i) {
    listing += std::to_string(i);
    listing += '.';
    listing += lines[static_cast<std::size_t>(i - 1)];
    listing += '\n';
  }
  // A missing or non-positive BUFLEN means 32767 bytes.
  int buflen = intArg(a[5], 32767);
  if (buflen <= 0) buflen = 32767;
  auto pieces = cutPieces(listing, static_cast<std::size_t>(buflen));
  // The first piece goes to BUFFER, and an empty listing gives NULL.
  a[4] = pieces.empty() ? PValue() : PValue::scalar(Value::text(pieces.front()));
  // The remaining pieces are kept for GET_MORE_SOURCE, and PIECES reports how many remain.
  d.morePieces.assign(pieces.size() > 1 ? pieces.begin() + 1 : pieces.end(), pieces.end());
  a[6] = PValue::scalar(Value::integer(static_cast<std::int64_t>(d.morePieces.size())));
  return PValue();
}

// GET_MORE_SOURCE: a piece SHOW_SOURCE left over.
PValue getMoreSource(Vm& vm, std::vector<PValue>& a) {
  SessionDebug& d = debugOf(vm);
  int k = intArg(a[2]);
  // A piece number outside 1..remaining returns a NULL buffer.
  if (k < 1 || static_cast<std::size_t>(k) > d.morePieces.size()) {
    a[0] = PValue();
    return PValue();
  }
  std::string piece = d.morePieces[static_cast<std::size_t>(k - 1)];
  int buflen = intArg(a[1], 32767);
  // A stored piece longer than this call's BUFLEN is cut at a character boundary, and only its
  // first part is returned.
  if (buflen > 0 && piece.size() > static_cast<std::size_t>(buflen))
    piece = cutPieces(piece, static_cast<std::size_t>(buflen)).front();
  a[0] = PValue::scalar(Value::text(piece));
  return PValue();
}

// PRINT_BACKTRACE: the stopped target's call stack.
PValue printBacktrace(Vm& vm, std::vector<PValue>& a) {
  Target& t = attachedTarget(vm);
  std::string trace;
  {
    std::lock_guard<std::mutex> lk(t.mu);
    // Empty when the target is not at a stop, which textOrNull turns into NULL.
    if (t.hasCurrent) trace = t.backTrace;
  }
  a[0] = PValue::scalar(textOrNull(trace));
  return PValue();
}

// SET_BREAKPOINT: a breakpoint on a statement line of a unit compiled for debugging.
PValue setBreakpoint(Vm& vm, std::vector<PValue>& a) {
  Target& t = attachedTarget(vm);
  PValue& prog = a[0];
  auto text = [&](const char* name) {
    PValue* f = field(prog, name);
    // OWNER and NAME are uppercased, and null fields become empty strings.
    return f && !f->isNull() ? upper(toText(f->v)) : std::string();
  };
  int ns = kNamespacePkgSpecOrToplevel;
  // A null NAMESPACE falls back to 1 through intArg.
  if (PValue* f = field(prog, "NAMESPACE")) ns = intArg(*f, 1);
  std::string owner = text("OWNER"), name = text("NAME");
  int line = intArg(a[1]);
  // BREAKPOINT# stays 0 when the breakpoint is refused.
  a[2] = PValue::scalar(Value::integer(0));
  Breakpoint b;
  b.nameSpace = ns;
  b.line = line;
  if (name.empty()) {
    // the top-level block of the run
    std::lock_guard<std::mutex> lk(t.mu);
    // A line of the top-level block is checked only once its first line has run; before that, any
    // line is accepted.
    if (t.hasRoot && !t.rootLines.count(line)) return PValue::scalar(Value::integer(kErrorIllegalLine));
  } else {
    Host& h = vm.host();
    std::vector<const char*> types =
        ns == kNamespacePkgBody
            ? std::vector<const char*>{"PACKAGE BODY", "TYPE BODY"}
            : std::vector<const char*>{"PROCEDURE", "FUNCTION", "PACKAGE", "TRIGGER", "TYPE"};
    std::optional<ObjectInfo> info;
    // The unit types tried depend on the namespace, and the first one found wins.
    for (const char* type : types)
      if (!info) info = h.findUnit(owner, name, type);
    if (!info) return PValue::scalar(Value::integer(kErrorBadHandle));
    if (!h.unitDebug(info->id)) return PValue::scalar(Value::integer(kErrorNoDebugInfo));
    std::set<int> lines;
    try {
      // A unit whose source fails to parse yields no lines, so the check below refuses every line.
      lines = statementLines(*parseUnit(h.unitSource(info->id)));
    } catch (...) {}
    if (!lines.count(line)) return PValue::scalar(Value::integer(kErrorIllegalLine));
    // The catalog's owner and name are stored, so a breakpoint set without OWNER still records the
    // owner found.
    b.owner = info->owner;
    b.name = info->name;
  }
  {
    std::lock_guard<std::mutex> lk(t.mu);
    // Numbers rise by one and are never reused while the target lives.
    b.number = t.nextBreakpoint++;
    t.breakpoints.push_back(b);
    t.bpVersion.fetch_add(1);
  }
  a[2] = PValue::scalar(Value::integer(b.number));
  return PValue::scalar(Value::integer(kSuccess));
}

// DELETE_BREAKPOINT: removes a breakpoint by number.
PValue deleteBreakpoint(Vm& vm, std::vector<PValue>& a) {
  Target& t = attachedTarget(vm);
  int n = intArg(a[0]);
  std::lock_guard<std::mutex> lk(t.mu);
  auto it = std::find_if(t.breakpoints.begin(), t.breakpoints.end(),
                         [&](const Breakpoint& b) { return b.number == n; });
  if (it == t.breakpoints.end()) return PValue::scalar(Value::integer(kErrorNoSuchBreakpoint));
  t.breakpoints.erase(it);
  // The bump makes the target drop its private copy before its next line.
  t.bpVersion.fetch_add(1);
  return PValue::scalar(Value::integer(kSuccess));
}

// A frame of the stopped target that carries debug information, or null
// with `status` saying why not.
Frame* debugFrame(Target& t, int frame, int& status) {
  // Runs on the target's thread inside serve(), where parkedFrame and the frames are stable.
  Frame* f = t.vm ? frameAt(*t.vm, t.parkedFrame, frame) : nullptr;
  if (!f) {
    status = kErrorBogusFrame;
    return nullptr;
  }
  if (!f->unit || !f->unit->debug) {
    status = kErrorNoDebugInfo;
    return nullptr;
  }
  return f;
}

// GET_VALUE: a variable's value in a frame of the stopped target, as text.
PValue getValue(Vm& vm, std::vector<PValue>& a) {
  Target& t = attachedTarget(vm);
  std::string name = a[0].isNull() ? std::string() : toText(a[0].v);
  int frame = intArg(a[1]);
  // The status stays ERROR_BOGUS_FRAME when the target never runs the request.
  int status = kErrorBogusFrame;
  std::string text;
  // The lambda captures locals by reference; serve() does not return while the target is running
  // it.
  t.serve(
      [&] {
        Frame* f = debugFrame(t, frame, status);
        if (!f) return;
        Place at;
        status = locate(t.vm->impl(), *f, name, at);
        if (status == kSuccess) status = showValue(*at.value, text);
      },
      defaultTimeout(vm));
  // SCALAR_VALUE is NULL unless the lookup and conversion both succeeded.
  a[2] = status == kSuccess ? PValue::scalar(Value::text(text)) : PValue();
  return PValue::scalar(Value::integer(status));
}

// SET_VALUE: runs an assignment in a frame of the stopped target.
PValue setVariable(Vm& vm, std::vector<PValue>& a) {
  Target& t = attachedTarget(vm);
  int frame = intArg(a[0]);
  std::string stmt = a[1].isNull() ? std::string() : toText(a[1].v);
  int status = kErrorBogusFrame;
  t.serve(
      [&] {
        Frame* f = debugFrame(t, frame, status);
        if (!f) return;
        // The assignment runs on the target's own interpreter, in the chosen frame.
        status = setValue(*t.vm, *f, stmt);
      },
      defaultTimeout(vm));
  return PValue::scalar(Value::integer(status));
}

// EXECUTE: runs a block in the stopped target's session, outside any frame.
PValue executeInTarget(Vm& vm, std::vector<PValue>& a) {
  Target& t = attachedTarget(vm);
  std::string what = a[0].isNull() ? std::string() : toText(a[0].v);
  // A null FRAME# counts as -1; any other value is refused.
  int frame = intArg(a[1], -1);
  bool bindResults = intArg(a[2]) != 0;
  std::string errm;
  PValue results = emptyCollection();
  bool ran = false;
  if (frame != -1) {
    errm = "DBMS_DEBUG.EXECUTE runs outside any frame: frame# must be -1";
  } else {
    bool served = t.serve(
        [&] {
          ran = true;
          std::vector<BindVar> binds;
          // The block's bind :1 is an OUT variable, and its value is returned in RESULTS only when
          // it is a non-null collection.
          if (bindResults) {
            BindVar b;
            b.name = "1";
            b.dir = ParamDirection::Out;
            binds.push_back(std::move(b));
          }
          try {
            // This runs while the target is serving, so the hooks ignore the block's lines and
            // calls.
            t.vm->runBlock(what, binds);
            if (bindResults && binds[0].value.k == PValue::K::Coll && binds[0].value.coll)
              results = binds[0].value;
          } catch (const OraError& e) {
            errm = e.what();
          } catch (const PlsqlError& e) {
            errm = e.sqlerrm();
          }
        },
        defaultTimeout(vm));
    // The request ran or it did not; if it never ran, the target was not stopped or did not take
    // the request in time.
    if (!served && !ran) errm = "DBMS_DEBUG.EXECUTE: the target session is not stopped";
  }
  a[3] = std::move(results);
  // ERRM is left as passed when the block raised nothing.
  if (!errm.empty()) a[4] = PValue::scalar(Value::text(errm));
  return PValue();
}

// DBMS_DEBUG's routines by name.
const struct {
  const char* name;
  PValue (*routine)(Vm&, std::vector<PValue>&);
} kRoutines[] = {
    {"PROBE_VERSION", probeVersion},
    {"INITIALIZE", initializeTarget},
    {"DEBUG_ON", debugOn},
    {"DEBUG_OFF", debugOff},
    {"ATTACH_SESSION", attachSession},
    {"DETACH_SESSION", detachSession},
    {"SYNCHRONIZE", synchronize},
    {"CONTINUE", continueTarget},
    {"GET_RUNTIME_INFO", getRuntimeInfo},
    {"SHOW_SOURCE", showSource},
    {"GET_MORE_SOURCE", getMoreSource},
    {"PRINT_BACKTRACE", printBacktrace},
    {"SET_BREAKPOINT", setBreakpoint},
    {"DELETE_BREAKPOINT", deleteBreakpoint},
    {"GET_VALUE", getValue},
    {"SET_VALUE", setVariable},
    {"EXECUTE", executeInTarget},
};

}  // namespace

std::map<std::string, NativeRoutine> debugPackageRoutines() {
  std::map<std::string, NativeRoutine> r;
  // Names are unique in kRoutines, so each one becomes its own entry.
  for (const auto& [name, routine] : kRoutines) r[name] = routine;
  return r;
}

}  // namespace qm::engine::plsql
