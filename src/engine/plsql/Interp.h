// The PL/SQL compiler (name resolution and checks) and interpreter of one
// session. The session's SQL, catalog and break flag come through Host.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/plsql/Ast.h"
#include "engine/plsql/Parser.h"
#include "engine/plsql/Runtime.h"
#include "engine/sql/Translator.h"

namespace qm::engine::plsql {

// The cursor attribute WHERE CURRENT OF reads: the ROWID of the cursor's row.
inline constexpr const char* kCurrentRowid = "QM$ROWID";

// A schema object as the catalog knows it (synonyms already followed).
struct ObjectInfo {
  std::int64_t id = 0;
  std::string owner, name, type, status;
};

// What the interpreter needs from its session.
class Host {
public:
  virtual ~Host() = default;
  // SQL (and nested blocks) on the same session.
  virtual std::unique_ptr<Statement> prepare(std::string_view text) = 0;
  // Throws ORA-01013 when the user asked to stop.
  virtual void checkBreak() = 0;
  virtual std::string currentSchema() = 0;
  virtual std::string userName() = 0;
  // Tables and views for %ROWTYPE and SQL name resolution.
  virtual std::optional<sql::ObjectRef> resolveTable(const std::string& owner, const std::string& name) = 0;
  // Any object of the schema namespace (following synonyms when owner is empty).
  virtual std::optional<ObjectInfo> findObject(const std::string& owner, const std::string& name) = 0;
  // A PL/SQL unit of the given type ("PACKAGE", "PACKAGE BODY", ...).
  virtual std::optional<ObjectInfo> findUnit(const std::string& owner, const std::string& name,
                                             const std::string& type) = 0;
  virtual std::string unitSource(std::int64_t objId) = 0;
  // DBMS_APPLICATION_INFO
  virtual void setModule(const std::string& module, const std::string& action) {}
  virtual void setAction(const std::string& action) {}
  virtual void setClientInfo(const std::string& info) {}
  // Recompiles an INVALID unit before it runs; false when it still has errors.
  virtual bool recompileInvalid(const ObjectInfo& unit) { return false; }
  // A stamp that changes whenever anything in the catalog changes, and one
  // per unit that changes when that unit is replaced or recompiled.
  virtual std::uint64_t unitsVersion() { return 0; }
  virtual std::uint64_t unitStamp(std::int64_t objId) { return 0; }
  // Debugging: the session's PLSQL_DEBUG, a stored unit's debug flag, a
  // pending break, kill or logoff, and the database the session is on.
  virtual bool plsqlDebug() { return false; }
  virtual bool unitDebug(std::int64_t objId) { return false; }
  virtual bool stopRequested() { return false; }
  virtual const void* serverKey() { return nullptr; }
  // A test whether this session has ended (logged off or killed), safe on
  // any thread for as long as its holder keeps it, also after the session
  // is gone. Empty where the host cannot tell.
  virtual std::function<bool()> endedProbe() { return {}; }
  // PRAGMA AUTONOMOUS_TRANSACTION: the routine's own transaction begins
  // (true: inside the caller's open work) and ends (false: it ended with
  // uncommitted work, now rolled back).
  virtual bool beginAutonomous() { return false; }
  virtual bool endAutonomous() { return true; }
  // The ROWID of the row a FOR UPDATE cursor fetched last (NULL elsewhere).
  virtual Value currentRowid(const Statement& st) { return Value(); }
};

struct CompiledPackage;

// A unit compiled for this session, ready to run.
struct CompiledUnit {
  std::string owner, name;
  UnitKind kind = UnitKind::Anonymous;
  std::int64_t objId = 0;
  std::unique_ptr<Unit> ast;
  std::vector<CompileError> errors;
  struct Dep {
    std::string owner, name, type;
  };
  std::vector<Dep> deps;
  std::string display() const;  // "OWNER.NAME" for the error stack
  bool invalid = false;         // stored with errors
  bool debug = false;           // compiled with debug information
};

struct Symbol {
  enum class K : std::uint8_t { Var, Cursor, Exception, Type, Routines, Package };
  K k = K::Var;
  int slot = -1;
  int level = 0;                   // subprogram nesting level of the declaring frame
  CompiledPackage* pkg = nullptr;  // package-level symbol
  TypeP type;
  bool constant = false;
  bool readOnly = false;  // FOR loop index, IN parameter
  CursorDecl* cursor = nullptr;
  int exceptionId = 0;
  int exceptionCode = 0;
  std::vector<Subprogram*> routines;
};

struct CompiledPackage {
  std::string owner, name;
  std::uint64_t specStamp = 0, bodyStamp = 0;
  bool invalid = false;  // the package specification has errors
  std::shared_ptr<CompiledUnit> spec, body;
  std::unordered_map<std::string, Symbol> specSymbols;  // public
  std::unordered_map<std::string, Symbol> bodySymbols;  // private (body)
  int slotCount = 0;
  std::vector<PValue> state;
  bool initialized = false;
  bool initializing = false;
  bool native = false;
  bool bodyLoaded = false;
  bool bodyMissing = false;
};

// DBMS_OUTPUT's buffer, one per session.
struct OutputBuffer {
  bool enabled = false;
  std::int64_t limit = 20000;  // bytes; 0 = unlimited
  std::int64_t used = 0;
  std::deque<std::string> lines;
  std::string partial;
  bool hasPartial = false;
  bool read = false;  // GET_LINE(S) ran: the next PUT drops the lines left unread
};

// A bind of an anonymous block.
struct BindVar {
  std::string name;
  PValue value;
  ParamDirection dir = ParamDirection::In;
  bool cursor = false;
};

struct Frame;

// Every executed statement passes here; the debugger installs one. `depth`
// counts the calls on the stack (1 for the top-level block).
class LineHook {
public:
  virtual ~LineHook() = default;
  virtual void atLine(Frame& frame, int depth) = 0;
  // An exception was raised in `frame` (reported once, where it is first seen).
  virtual void exceptionRaised(Frame& frame, int depth) {}
  // A top-level call begins and ends (`aborted`: it ended by a break).
  virtual void callStarted() {}
  virtual void callEnded(bool aborted) {}
};

class Break {};  // ORA-01013 travels as this, so no handler can swallow it

class Vm;

// A routine of a built-in package implemented in C++. `args` hold the
// actual parameters in declaration order (defaults filled in); OUT and IN OUT
// parameters are written back from it. The return value is the function
// result (ignored for procedures).
using NativeRoutine = std::function<PValue(Vm& vm, std::vector<PValue>& args)>;

// Adds a SYS package whose specification is PL/SQL text and whose routines
// are native (key: routine name, upper-case; "NAME#2" for the second
// overload). Call before servers are opened. The built-in ones
// (DBMS_OUTPUT, DBMS_APPLICATION_INFO, DBMS_UTILITY, DBMS_LOB, STANDARD) are
// registered by the engine itself.
void registerNativePackage(const std::string& name, const std::string& specSource,
                           std::map<std::string, NativeRoutine> routines);

class Vm {
public:
  explicit Vm(Host& host);
  ~Vm();

  Host& host() { return *host_; }
  OutputBuffer& output() { return output_; }
  void setLineHook(LineHook* hook) { hook_ = hook; }
  LineHook* lineHook() const { return hook_; }
  // The frames of the running call, outermost first.
  const std::vector<Frame*>& frames() const;
  // Per-session debugger state (a target or an attached debug session).
  std::shared_ptr<void>& debugState() { return debugState_; }

  // Anonymous block with binds; throws OraError (ORA-06550 for compile errors).
  void runBlock(std::string_view text, std::vector<BindVar>& binds);

  // Compiles a stored unit's source (line 1 = the unit keyword) without
  // running it. Errors come back in the result; nothing is stored.
  // `triggerTable` (owner, name) is the table an existing trigger is bound to:
  // it wins over the source, which still names the table as it was called then.
  std::shared_ptr<CompiledUnit> compileUnit(
      std::string_view source, const std::string& owner,
      const std::pair<std::string, std::string>* triggerTable = nullptr);

  // Row trigger execution: `newRow` / `oldRow` are the :NEW / :OLD records.
  void runTrigger(const std::shared_ptr<CompiledUnit>& trigger, PValue& newRow, PValue& oldRow,
                  bool inserting, bool updating, bool deleting);
  bool triggerWhen(const std::shared_ptr<CompiledUnit>& trigger, PValue& newRow, PValue& oldRow);

  // A stored function that SQL may call: [schema.][package.]name.
  struct SqlFunction {
    std::string owner, package, name;
    ColumnDesc result;
  };
  std::optional<SqlFunction> findSqlFunction(const std::string& schema, const std::string& package,
                                             const std::string& name);
  // A schema object or collection type as SQL sees it.
  std::optional<sql::TypeRef> describeType(const std::string& owner, const std::string& name);
  // Calls it with the row's values; throws OraError with the PL/SQL stack.
  Value callSqlFunction(const std::string& owner, const std::string& package, const std::string& name,
                        const std::vector<Value>& args);

  // Forgets compiled units and package states (after a unit changed).
  void resetCache();
  void dropPackageState(const std::string& owner, const std::string& name);

  // Describes the routines of a compiled unit for the argument dictionary.
  struct ArgumentRow {
    std::string objectName, packageName;
    int overload = 0, position = 0, sequence = 0, dataLevel = 0;
    std::string argumentName, dataType, inOut, defaulted, typeOwner, typeName, typeSubname, plsType;
    int dataLength = 0, dataPrecision = 0, dataScale = 0;
    bool hasPrecision = false;
  };
  static std::vector<ArgumentRow> describeArguments(const Unit& unit);

  // Built-in packages (SYS): name -> specification text.
  static std::vector<std::pair<std::string, std::string>> builtinPackageSpecs();

  // Internals used by the compiler / executor implementation.
  struct Impl;
  Impl& impl() { return *impl_; }

private:
  Host* host_;
  OutputBuffer output_;
  LineHook* hook_ = nullptr;
  std::unique_ptr<Impl> impl_;
  std::shared_ptr<void> debugState_;
};

}  // namespace qm::engine::plsql
