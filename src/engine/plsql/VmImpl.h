// Internal state of the compiler and interpreter (shared by Compile.cpp,
// Exec.cpp and Builtins.cpp).
#pragma once

#include <map>
#include <set>

#include <unordered_map>

#include "engine/plsql/Interp.h"
#include "engine/plsql/Values.h"
#include "engine/sql/Lexer.h"

namespace qm::engine::plsql {

// ---- compile-time scopes ----

struct Scope {
  Scope* parent = nullptr;
  std::unordered_map<std::string, Symbol> syms;
  int level = 0;            // subprogram nesting (package level = 0)
  int* nextSlot = nullptr;  // the frame's slot counter (null at package level)
  int* frameMax = nullptr;
  CompiledPackage* pkg = nullptr;  // package-level scope: symbols live in package state
  std::unordered_map<std::string, Symbol>* extra = nullptr;  // package spec seen from the body
  Subprogram* routine = nullptr;                             // innermost subprogram (for RETURN checks)
  const TypeSpec* selfType = nullptr;                        // object type body: attributes of SELF
  int selfSlot = -1;
  // Subprograms declared further down this declaration section: not known
  // yet where they are named (PLS-00313).
  std::set<std::string> declaredLater;
};

struct Frame {
  std::vector<PValue> slots;
  Frame* link = nullptr;  // static link to the enclosing subprogram's frame
  const CompiledUnit* unit = nullptr;
  const Subprogram* routine = nullptr;  // the subprogram (or anonymous block) it runs
  int line = 0;
  int level = 1;
};

// Keeps a frame on the Vm's frame stack while it runs.
struct FrameScope {
  std::vector<Frame*>& stack;
  FrameScope(std::vector<Frame*>& s, Frame& f) : stack(s) { stack.push_back(&f); }
  ~FrameScope() { stack.pop_back(); }
  FrameScope(const FrameScope&) = delete;
  FrameScope& operator=(const FrameScope&) = delete;
};

// A local or package variable named alone: no field, index or call after it.
bool plainVariable(const Expr& e);
// Two plain variables that are the same one.
bool sameVariable(const Expr& a, const Expr& b);

// Which built-in (STANDARD) function an id stands for.
int builtinId(const std::string& name);
bool builtinWithoutArgs(int id);  // SYSDATE, USER, UID ...
bool isSqlOnlyFunction(const std::string& name);
// Runs a native routine of a built-in package ("DBMS_OUTPUT.PUT_LINE").
PValue callNativeRoutine(Vm& vm, const std::string& name, std::vector<PValue>& args);

struct Vm::Impl {
  Vm& vm;
  Host& host;
  explicit Impl(Vm& v) : vm(v), host(v.host()) {}

  // ---- caches ----
  std::map<std::string, std::shared_ptr<CompiledPackage>> packages;  // "OWNER.NAME"
  std::map<std::string, std::shared_ptr<CompiledUnit>> routines;     // stand-alone routines
  std::map<std::string, std::shared_ptr<CompiledUnit>> types;        // object / collection types
  std::vector<std::shared_ptr<CompiledUnit>> keepAlive;              // anonymous blocks in use
  std::map<std::string, std::unique_ptr<Expr>> sqlCalls;             // functions called from SQL
  std::uint64_t unitsVersion = 0;
  int nextExceptionId = 100000;

  // Compiled anonymous blocks, reused while the catalog stays as it was when
  // they compiled. The key holds everything else the compile depends on.
  struct CachedBlock {
    std::shared_ptr<CompiledUnit> unit;
    std::vector<std::string> bindNames;  // as the compile left the bind list
    std::uint64_t version = 0;
    std::uint64_t lastUse = 0;
  };
  // A block's tree takes some 50 bytes per byte of text and counts for the
  // session's memory: only small blocks are kept, and not too much of them.
  static constexpr std::size_t kMaxCachedBlocks = 64;
  static constexpr std::size_t kMaxCachedBlockText = 16 * 1024;
  static constexpr std::size_t kMaxCachedText = 128 * 1024;
  std::unordered_map<std::string, CachedBlock> blocks;
  std::size_t blockText = 0;  // sum of the keys' sizes
  std::uint64_t blockUses = 0;
  std::shared_ptr<CompiledUnit> cachedBlock(const std::string& key, std::uint64_t version,
                                            std::vector<BindVar>& binds);
  void storeBlock(const std::string& key, std::uint64_t version, std::shared_ptr<CompiledUnit> unit,
                  const std::vector<BindVar>& binds);

  // Entry points running (nested through SQL and compiles). Caches dropped
  // while one runs stay alive until the outermost returns: a caller further
  // up may still hold a unit, a package or a Subprogram* into them.
  int busy = 0;
  struct Retired {
    std::map<std::string, std::shared_ptr<CompiledPackage>> packages;
    std::map<std::string, std::shared_ptr<CompiledUnit>> routines, types;
    std::map<std::string, std::unique_ptr<Expr>> sqlCalls;
  };
  std::vector<Retired> retired;
  struct Busy {
    Impl& m;
    explicit Busy(Impl& impl) : m(impl) { ++m.busy; }
    ~Busy() {
      if (--m.busy == 0) m.retired.clear();
    }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;
  };
  void dropCaches();  // retires them while a caller may hold parts

  // ---- compile ----
  struct Compiling {
    CompiledUnit* unit = nullptr;
    std::vector<CompileError>* errors = nullptr;
    std::vector<BindVar>* binds = nullptr;  // anonymous block binds (resolved by name)
    std::vector<std::string> bindNames;     // binds met while compiling
    bool trigger = false;
    std::string newName = "NEW", oldName = "OLD";
    std::set<std::string> depKeys;
    TypeP selfType;  // a type spec naming itself
  };
  Compiling* cc = nullptr;
  // Makes `c` (or none) the unit being compiled until the scope ends, however
  // it ends.
  class CompilingScope {
  public:
    CompilingScope(Impl& m, Compiling* c) : m_(m), saved_(m.cc) { m.cc = c; }
    ~CompilingScope() { m_.cc = saved_; }
    CompilingScope(const CompilingScope&) = delete;
    CompilingScope& operator=(const CompilingScope&) = delete;

  private:
    Impl& m_;
    Compiling* saved_;
  };

  void error(Pos p, std::string text);
  void addDep(const std::string& owner, const std::string& name, const std::string& type);

  void compileAnonymous(CompiledUnit& u, std::vector<BindVar>* binds);
  void compileStored(CompiledUnit& u);
  void compileTriggerUnit(CompiledUnit& u);
  void compilePackageSpec(CompiledPackage& p);
  void compilePackageBody(CompiledPackage& p);
  void declare(Declarations& d, Scope& s);
  void compileSubprogram(Subprogram& sp, Scope& outer);
  void compileBlock(Block& b, Scope& s);
  void compileStmts(StmtList& stmts, Scope& s);
  void requireCondition(const Expr& e);
  // The statement lists a GOTO being compiled may branch into: its own and
  // those around it, up to its block's handlers or its routine.
  std::vector<const StmtList*> gotoTargets;
  void compileStmt(Stmt& st, Scope& s);
  void compileAssign(Stmt& st, Scope& s);
  void compileForNum(Stmt& st, Scope& s);
  void compileForCursor(Stmt& st, Scope& s);
  void compileExpr(Expr& e, Scope& s);
  void compileName(Expr& e, Scope& s, bool asTarget);
  void resolveRoutineCall(Expr& e, const std::vector<Subprogram*>& cands, int consumed);
  bool resolveSchemaObject(Expr& e, const std::string& owner, std::size_t at);
  void compileArgs(NamePart& p, Scope& s);
  void compileSql(EmbeddedSql& q, Scope& s, Pos at, bool query);
  void sqlTables(const std::vector<sql::Token>& toks, Scope& s, std::set<std::string>& columns,
                 std::set<std::string>& aliases);
  void checkSql(EmbeddedSql& q, Pos at, const std::vector<std::pair<int, int>>& offsetMap);
  void expandRecordDml(EmbeddedSql& q, Scope& s, const std::vector<sql::Token>& toks, Pos at);
  void compileHandlers(std::vector<Handler>& hs, Scope& s);
  TypeP resolveType(const TypeP& t, Scope& s);
  int allocSlot(Scope& s, Symbol& sym);
  const Symbol* lookup(Scope& s, const std::string& name, int* levelOut = nullptr);
  Symbol* lookupException(Scope& s, const std::vector<std::string>& name);
  bool ambiguousCall(const std::vector<Subprogram*>& cands, const NamePart& call);
  std::vector<Subprogram*> selectOverloads(const std::vector<Subprogram*>& cands, const NamePart& call);
  TypeP typeFromColumn(const ColumnDesc& c);
  TypeP rowtypeOf(const std::vector<ColumnDesc>& cols, const std::string& name);

  // ---- schema-level objects ----
  CompiledPackage* loadPackage(const std::string& owner, const std::string& name, bool forCompile);
  bool ensureBody(CompiledPackage& p);
  CompiledUnit* loadRoutine(const std::string& owner, const std::string& name);
  CompiledUnit* loadType(const std::string& owner, const std::string& name);
  CompiledPackage* builtinPackage(const std::string& name);
  void checkVersion();

  // ---- run ----
  std::vector<BindVar>* binds = nullptr;
  PValue* triggerNew = nullptr;
  PValue* triggerOld = nullptr;
  bool inserting = false, updating = false, deleting = false;
  struct {
    std::optional<bool> found;
    std::int64_t rowCount = 0;
    // the last FORALL: rows of each execution by index, and the failed
    // executions of SAVE EXCEPTIONS (iteration, error code)
    std::map<std::int64_t, std::int64_t> bulkRowCount;
    std::vector<std::pair<std::int64_t, int>> bulkExceptions;
  } sqlCursor;
  std::vector<PlsqlError> handling;
  PValue returnValue;
  int callDepth = 0;
  std::int64_t steps = 0;
  std::vector<Frame*> frames;  // the running call's frames, outermost first

  enum class Flow : std::uint8_t { Normal, Exit, Continue, Return, Goto };
  struct Control {
    std::string label;
  };
  std::string flowLabel;

  void initPackage(CompiledPackage& p);
  Flow execStmts(const StmtList& stmts, Frame& f);
  Flow execStmt(const Stmt& s, Frame& f);
  Flow runForall(const Stmt& s, Frame& f, std::int64_t lo, std::int64_t hi);
  Flow execBlock(const Block& b, Frame& f);
  // A routine's body: in a transaction of its own under PRAGMA AUTONOMOUS_TRANSACTION.
  Flow execRoutineBody(const Block& b, Frame& f);
  void runDeclarations(const Declarations& d, Frame& f, CompiledPackage* pkg);
  Flow loopBody(const Stmt& s, Frame& f, bool& stop);

  PValue eval(const Expr& e, Frame& f);
  std::optional<bool> evalCond(const Expr& e, Frame& f);
  PValue evalName(const Expr& e, Frame& f);
  PValue* storage(const Expr& e, Frame& f, const TypeSpec** type, bool forWrite);
  PValue* slotOf(const Resolution& r, Frame& f);
  PValue applyParts(PValue base, const Expr& e, std::size_t from, Frame& f);
  PValue* partsRef(PValue* base, const Expr& e, std::size_t from, Frame& f, const TypeSpec** type,
                   bool forWrite);
  PValue collectionMethod(PValue& coll, const NamePart& p, Frame& f);
  PValue callRoutine(const Resolution& r, const NamePart* call, Frame& f, PValue* self = nullptr);
  PValue invoke(Subprogram* sp, const NamePart* call, Frame& f, PValue* self);
  PValue callBuiltin(int id, const NamePart& call, Frame& f);
  PValue construct(const TypeSpec& t, const NamePart* call, Frame& f);
  PValue evalViaSql(const std::string& fn, const NamePart& call, Frame& f);
  PValue cursorAttribute(const PValue* cur, const std::string& attr);
  PValue sqlAttribute(const std::string& attr);

  void assign(PValue& dst, PValue src, const TypeSpec* t);
  // x := x || a || b ... marked by the compiler: the pieces are appended to
  // x where it lies. False (nothing done) when x holds no text.
  bool appendInPlace(const Stmt& s, Frame& f);
  PValue coerce(PValue v, const TypeSpec* t);
  // Values of schema object and collection types as SQL holds them (Images.cpp).
  static bool isSqlType(const TypeSpec* t);
  static Value toImage(const PValue& p);
  PValue fromImage(const Value& v, const TypeSpec* t);
  // A fresh value of type `t`; with a frame, record fields take their declared defaults.
  PValue makeDefault(const TypeSpec* t, Frame* f = nullptr);
  std::shared_ptr<const RecordLayout> layoutOf(const TypeSpec& t);

  // SQL
  std::unique_ptr<Statement> takeStatement(EmbeddedSql& q);
  void giveBack(EmbeddedSql& q, std::unique_ptr<Statement> st);
  void bindParams(Statement& st, const EmbeddedSql& q, Frame& f);
  void execSql(const Stmt& s, Frame& f);
  void selectInto(const Stmt& s, Frame& f);
  void bulkAssign(const std::vector<const Expr*>& targets, const std::vector<std::vector<Value>>& rows,
                  Frame& f);
  void assignRow(const std::vector<ExprP>& targets, const std::vector<Value>& row,
                 const std::vector<ColumnDesc>& cols, Frame& f);
  std::shared_ptr<CursorObj> openQuery(EmbeddedSql& q, Frame& f);
  void openDeclared(const Expr& cursor, Frame& f);
  void fetchInto(CursorObj& c, const Stmt& s, Frame& f);
  // Fetches the rest of `c` (at most `limit` rows when given) into the collections `into`.
  void bulkCollect(CursorObj& c, const std::vector<ExprP>& into, const Expr* limit, Frame& f);
  PValue rowRecord(CursorObj& c);
  void executeImmediate(const Stmt& s, Frame& f);
  void openFor(const Stmt& s, Frame& f);
  void transaction(const Stmt& s);
  void beforeWrite();

  // errors
  PlsqlError fromOraError(const OraError& e);
  [[noreturn]] void raiseUser(int id, int code, const std::string& name);
  bool handlerMatches(const Handler& h, const PlsqlError& e) const;
  void pushStack(PlsqlError& e, const Frame& f);

  void atStatement(Frame& f, const Stmt& s) {
    f.line = s.pos.line;
    if ((++steps & 0xFF) == 0) checkBreak();
    checkMemory();
    if (vm.hook_) vm.hook_->atLine(f, callDepth);
  }
  void noteRaise(PlsqlError& e, Frame& f) {
    if (!vm.hook_ || e.debugSeen) return;
    e.debugSeen = true;
    vm.hook_->exceptionRaised(f, callDepth);
  }
  void checkBreak();

  // savepoint of the running top-level call (statement-level rollback)
  bool savepointSet = false;
  int topLevelDepth = 0;
};

}  // namespace qm::engine::plsql
