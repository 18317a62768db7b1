// The PL/SQL syntax tree. The parser builds it; the compiler annotates names
// with what they resolve to (the `res` fields) and the interpreter walks it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/plsql/Compact.h"

namespace qm::engine::plsql {

struct Expr;
struct Stmt;
struct TypeSpec;
struct Block;
struct Subprogram;
using ExprP = std::unique_ptr<Expr>;
using StmtP = std::unique_ptr<Stmt>;
using TypeP = std::shared_ptr<TypeSpec>;
using StmtList = SmallVec<StmtP>;

struct Pos {
  int line = 0, col = 0;
};

// ---------- types ----------

enum class TypeKind : std::uint8_t {
  Unresolved,  // a name still to be looked up (user type, %TYPE, %ROWTYPE)
  Number,
  Integer,
  Varchar2,
  Char,
  Date,
  Boolean,
  Clob,
  Blob,
  Raw,
  Long,
  RowId,
  Record,
  IndexBy,
  NestedTable,
  Varray,
  RefCursor,
  Object,
  Any
};

struct Field {
  std::string name;
  TypeP type;
  std::shared_ptr<Expr> defaultValue;  // record field defaults (rare)
};

struct TypeSpec {
  TypeKind kind = TypeKind::Unresolved;
  Pos pos;
  std::string sqlName;  // NUMBER, VARCHAR2, PLS_INTEGER ... for dictionaries
  std::string plsType;  // the PL/SQL name where it differs (INTEGER, SMALLINT are NUMBERs)
  int size = 0, precision = 0, scale = 0;
  bool hasScale = false;
  bool notNull = false;
  // Unresolved: the dotted name and the attribute (TYPE / ROWTYPE / empty)
  std::vector<std::string> name;
  std::string attribute;
  // Record / Object: fields; collections: element (+ key for index-by)
  std::vector<Field> fields;
  TypeP element;
  TypeP key;             // index-by key (INTEGER or VARCHAR2)
  int limit = 0;         // varray limit
  std::string typeName;  // declared name (record / collection / object)
  std::string owner;     // object types: owner
  // Types declared in a package specification or body: the package's owner
  // and name (the dictionary names such a type PACKAGE.TYPE).
  std::string packageOwner, package;
  const struct ObjectTypeInfo* object = nullptr;              // methods of an object type
  TypeP returnRow;                                            // ref cursor RETURN type (unused at run time)
  mutable std::shared_ptr<const struct RecordLayout> layout;  // records: built on first use

  int fieldIndex(const std::string& n) const {
    for (std::size_t i = 0; i < fields.size(); ++i)
      if (fields[i].name == n) return static_cast<int>(i);
    return -1;
  }
};

// ---------- expressions ----------

struct Arg {
  LazyString name;  // named notation (x => ...), empty for positional
  ExprP value;
};

struct NamePart {
  Ident id;  // upper-cased (quoted as written)
  Pos pos;
  SmallVec<Arg> args;
  mutable const void* cacheLayout = nullptr;  // record field lookup cache
  mutable int cacheIndex = -1;
  bool hasArgs = false;      // followed by ( ... )
  bool isAttribute = false;  // written after %: FOUND, NOTFOUND, ISOPEN, ROWCOUNT
};

// What the first part(s) of a dotted name stand for (set by the compiler).
struct Resolution {
  enum class K : std::uint8_t {
    None,
    Local,
    Package,
    Bind,
    Routine,
    Builtin,
    SqlFunction,
    Cursor,
    SqlCursor,
    Exception,
    Constructor,
    TypeName,
    Sqlcode,
    Sqlerrm,
    BoolTrue,
    BoolFalse,
    NullLit,
    Method  // object method call on SELF
  };
  K k = K::None;
  std::int16_t depth = 0;     // Local: frames up the static chain
  std::int16_t consumed = 1;  // how many name parts the head used
  std::int16_t builtin = 0;   // Builtin id
  int slot = -1;              // Local / Package / Cursor slot
  struct CompiledPackage* pkg = nullptr;
  TypeP type;  // Constructor / TypeName / static type of a variable
  // Routine: the overloads the call may mean; Bind, SqlFunction: the name
  struct More {
    std::vector<Subprogram*> overloads;
    std::string text;
  };
  const More& more() const;
  More& edit() {
    if (!more_) more_ = std::make_unique<More>();
    return *more_;
  }

  Resolution() = default;
  Resolution(Resolution&&) noexcept = default;
  Resolution& operator=(Resolution&&) noexcept = default;
  Resolution(const Resolution& o)
      : k(o.k),
        depth(o.depth),
        consumed(o.consumed),
        builtin(o.builtin),
        slot(o.slot),
        pkg(o.pkg),
        type(o.type),
        more_(o.more_ ? std::make_unique<More>(*o.more_) : nullptr) {}
  Resolution& operator=(const Resolution& o) {
    if (this != &o) *this = Resolution(o);
    return *this;
  }

private:
  std::unique_ptr<More> more_;
};

struct WhenClause {
  ExprP when;
  ExprP then;
};

struct Expr {
  enum class K : std::uint8_t {
    Literal,
    Name,
    Bind,
    Unary,
    Binary,
    And,
    Or,
    Not,
    IsNull,
    IsNotNull,
    Between,
    In,
    Like,
    Case,
    BoolLit,
    Cast  // CAST(kids[0] AS castType)
  };
  // What only some kinds carry.
  struct More {
    std::vector<WhenClause> whens;  // Case
    ExprP elseExpr;                 // Case
    TypeP castType;                 // Cast
    std::string bind;               // Bind name (upper-cased unless quoted)
  };

  K k = K::Literal;
  bool boolVal = false;  // BoolLit
  bool negated = false;  // NOT BETWEEN / NOT IN / NOT LIKE
  OpName op;             // Unary / Binary operator (+ - * / || = <> < MOD ...)
  Pos pos;
  SmallVec<ExprP> kids;      // operands; In: kids[0] IN (kids[1..]); Case: kids[0] selector or null
  SmallVec<NamePart> parts;  // Name

  // Literal
  const Value& lit() const;
  void setLit(Value v) {
    if (lit_)
      *lit_ = std::move(v);
    else
      lit_ = std::make_unique<Value>(std::move(v));
  }
  // Name / Bind: what the compiler resolved the name to (set through resolution())
  const Resolution& res() const;
  Resolution& resolution() {
    if (!res_) res_ = std::make_unique<Resolution>();
    return *res_;
  }
  const More& more() const;
  More& edit() {
    if (!more_) more_ = std::make_unique<More>();
    return *more_;
  }

private:
  std::unique_ptr<Value> lit_;
  std::unique_ptr<Resolution> res_;
  std::unique_ptr<More> more_;
};

// ---------- SQL inside PL/SQL ----------

// A SQL statement in a block: its text with PL/SQL references replaced by
// binds, and the expressions that feed them.
struct EmbeddedSql {
  std::string original;            // as written (without INTO for SELECT INTO)
  std::vector<ExprP> intoTargets;  // SELECT / FETCH ... INTO
  bool bulk = false;
  // compiled
  std::string text;           // rewritten text with :B1..:Bn
  std::vector<ExprP> params;  // values for :B1..:Bn
  std::vector<std::string> paramNames;
  std::vector<bool> paramOut;  // RETURNING ... INTO targets
  bool returningBulk = false;  // RETURNING ... BULK COLLECT INTO
  bool compiled = false;
  std::vector<std::unique_ptr<Statement>> pool;  // prepared statements ready for reuse
};

// ---------- statements ----------

struct Stmt {
  enum class K : std::uint8_t {
    Null,
    Assign,
    If,
    Case,
    Loop,
    While,
    ForNum,
    ForCursor,
    Exit,
    Continue,
    Return,
    Raise,
    Call,
    Block,
    Open,
    OpenFor,
    Fetch,
    Close,
    ExecImmediate,
    Sql,
    SelectInto,
    Commit,
    Rollback,
    Savepoint,
    Goto,
    Pipe
  };
  // What only some kinds carry: most statements of a long program are
  // assignments and calls, which need none of it.
  struct More {
    LazyString label;                               // <<label>> before a loop / block
    SmallVec<std::pair<ExprP, StmtList>> branches;  // If/Case: condition -> body
    StmtList elseBody;
    LazyString var;                          // loop index / record name
    ExprP lower, upper;                      // numeric FOR
    ExprP cursor;                            // cursor FOR over a declared cursor (Name with args)
    LazyString exitLabel;                    // EXIT / CONTINUE / GOTO label
    std::vector<std::string> exceptionName;  // RAISE: empty = re-raise
    mutable int exceptionId = 0;
    // execute immediate / open for / fetch
    std::vector<ExprP> into;
    SmallVec<std::pair<int, ExprP>> usingArgs;  // (mode 0 IN,1 OUT,2 IN OUT, value)
    std::unique_ptr<Block> block;               // nested block
    LazyString transactionText;                 // COMMIT / ROLLBACK [TO x] / SAVEPOINT x as written
  };

  K k = K::Null;
  bool hasElse = false;
  bool reverse = false;  // FOR ... REVERSE; FETCH / EXECUTE IMMEDIATE: BULK COLLECT
  // ForNum written as FORALL: 1, with SAVE EXCEPTIONS: 2
  std::uint8_t forall = 0;
  bool appends = false;  // Assign: x := x || ... with pieces that cannot change x
  int varSlot = -1;      // slot of the loop variable
  Pos pos;
  // general operands
  ExprP target;                      // Assign target, Fetch/Open/Close cursor, OpenFor cursor var
  ExprP value;                       // Assign value, Return, Exit WHEN, While cond, Case selector,
                                     // ExecImmediate text, OpenFor dynamic text
  StmtList body;                     // loops
  std::unique_ptr<EmbeddedSql> sql;  // SQL / SELECT INTO / cursor FOR over a query / OPEN FOR query

  const More& more() const;
  More& edit() {
    if (!more_) more_ = std::make_unique<More>();
    return *more_;
  }

private:
  std::unique_ptr<More> more_;
};

// ---------- declarations ----------

struct Param {
  std::string name;
  Pos pos;
  int mode = 0;  // 0 IN, 1 OUT, 2 IN OUT
  bool nocopy = false;
  TypeP type;
  ExprP defaultValue;
  int slot = -1;
};

struct CursorDecl {
  std::string name;
  Pos pos;
  std::vector<Param> params;
  TypeP returnType;
  std::unique_ptr<EmbeddedSql> query;  // empty for a declaration without IS
  int slot = -1;                       // state slot in the frame
  int firstParamSlot = -1;
};

struct VarDecl {
  std::string name;
  Pos pos;
  bool constant = false;
  TypeP type;
  ExprP init;
  int slot = -1;
};

struct ExceptionDecl {
  std::string name;
  Pos pos;
  int id = 0;    // unique id
  int code = 0;  // PRAGMA EXCEPTION_INIT code (0 = user exception, SQLCODE 1)
};

struct TypeDecl {
  std::string name;
  Pos pos;
  TypeP type;
  bool subtype = false;
};

struct Handler {
  std::vector<std::vector<std::string>> names;  // exception names (dotted); OTHERS as {"OTHERS"}
  std::vector<int> ids;                         // resolved ids (0 = OTHERS)
  std::vector<int> codes;                       // resolved ORA codes (0 = match by id)
  Pos pos;
  StmtList body;
};

struct Declarations {
  std::vector<VarDecl> vars;
  std::vector<CursorDecl> cursors;
  std::vector<ExceptionDecl> exceptions;
  std::vector<TypeDecl> types;
  std::vector<std::unique_ptr<Subprogram>> subprograms;
  // Everything in declaration order: kind (0 var, 1 cursor, 2 exception, 3 type,
  // 4 subprogram, 5 pragma) and index into its vector.
  std::vector<std::pair<int, int>> order;
  struct Pragma {
    std::string name;
    std::string exception;
    int code = 0;
    Pos pos;
  };
  std::vector<Pragma> pragmas;
};

struct Block {
  Pos pos;
  std::string label;
  Declarations decls;
  StmtList body;
  std::vector<Handler> handlers;
  Pos endPos;
  int frameSize = 0;  // only for a subprogram's outermost block / anonymous block
};

struct Subprogram {
  bool isFunction = false;
  std::string name;
  Pos pos;
  std::vector<Param> params;
  TypeP returnType;
  std::unique_ptr<Block> body;  // null for a forward declaration / spec entry
  bool isMember = false;        // object type method
  bool isStatic = false;        // STATIC member
  bool isConstructor = false;
  bool deterministic = false, pipelined = false;
  std::string nativeName;  // built-in routine implemented in C++
  int overload = 0;        // 1-based position among same-named routines (0 = only one)
  int frameSize = 0;
  int resultSlot = -1;
  struct CompiledPackage* package = nullptr;
  struct CompiledUnit* unit = nullptr;
  Subprogram* definition = nullptr;  // spec entry -> the body's definition
  int depth = 0;                     // lexical nesting (0 = unit level)
};

// ---------- units ----------

enum class UnitKind : std::uint8_t {
  Anonymous,
  Procedure,
  Function,
  Package,
  PackageBody,
  Trigger,
  Type,
  TypeBody
};

const char* unitKindName(UnitKind k);  // "PROCEDURE", "PACKAGE BODY", ...

struct TriggerInfo {
  std::string timing;               // BEFORE / AFTER / INSTEAD OF
  std::vector<std::string> events;  // INSERT / UPDATE / DELETE
  std::vector<std::string> updateColumns;
  std::string tableOwner, table;
  bool forEachRow = false;
  std::string referencingNew = "NEW", referencingOld = "OLD";
  std::string referencingText;  // REFERENCING ... as written
  std::string whenText;         // WHEN condition without WHEN and parentheses
  ExprP when;
  std::string description;  // Oracle's DESCRIPTION column
  std::string bodyText;     // from DECLARE / BEGIN
  int bodyLine = 1;         // line of the body in the stored source
};

struct Unit {
  UnitKind kind = UnitKind::Anonymous;
  std::string owner, name;
  Pos namePos;
  std::string source;                   // the text this tree was parsed from
  std::unique_ptr<Subprogram> routine;  // Procedure / Function / Trigger / Anonymous (body)
  Declarations decls;                   // Package / Package body / Type body members
  StmtList init;                        // package body initialisation section
  std::vector<Handler> initHandlers;
  std::unique_ptr<Block> initBlock;
  TriggerInfo trigger;
  // object types
  TypeP objectType;  // TYPE ... AS OBJECT / TABLE OF / VARRAY
  bool isCollectionType = false;
  std::vector<std::unique_ptr<Subprogram>> methods;  // spec methods (type) or bodies (type body)
  int frameSize = 0;
};

// What a node without the optional parts reads instead (constant-initialized:
// no guard on the interpreter's paths).
inline const Value kNoLiteral{};
inline const Resolution::More kNoResolutionMore{};
inline const Resolution kNoResolution{};
inline const Expr::More kNoExprMore{};
inline const Stmt::More kNoStmtMore{};

inline const Resolution::More& Resolution::more() const { return more_ ? *more_ : kNoResolutionMore; }
inline const Value& Expr::lit() const { return lit_ ? *lit_ : kNoLiteral; }
inline const Resolution& Expr::res() const { return res_ ? *res_ : kNoResolution; }
inline const Expr::More& Expr::more() const { return more_ ? *more_ : kNoExprMore; }
inline const Stmt::More& Stmt::more() const { return more_ ? *more_ : kNoStmtMore; }

}  // namespace qm::engine::plsql
