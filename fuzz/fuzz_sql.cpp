// libFuzzer target: the Oracle SQL tokenizer, classifier and translator.
// Any input must end in a result or an OraError: never a crash, a hang or
// another exception.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/OraError.h"
#include "engine/sql/Lexer.h"
#include "engine/sql/Translator.h"

using namespace qm::engine;
using namespace qm::engine::sql;

namespace {

// Feeds each input of at most 1 MiB (larger ones return at once) to four stages in turn: the SQL
// tokenizer keeping comments and hints, the statement classifier, the statement translator and the
// expression translator. Each stage sits in its own try, so an OraError from one stage does not
// keep the next from running. Names go to one static resolver that knows a table EMP (also reached
// as T), a view DEPT (also V), a sequence S and a function F, under owner SCOTT, SYS or no owner.
// A translation whose parameters and bind names differ in count stops the process with a trap.
ColumnDesc col(OraType t, int size = 0) {
  ColumnDesc d;
  d.type = t;
  d.size = size;
  return d;
}

class FuzzResolver : public Resolver {
public:
  FuzzResolver() {
    emp.kind = ObjectRef::Kind::Table;
    emp.owner = "SCOTT";
    emp.name = "EMP";
    emp.physical = "\"EMP\"";
    emp.objectId = 1001;
    const char* names[] = {"EMPNO", "ENAME", "JOB", "MGR", "HIREDATE", "SAL", "COMM", "DEPTNO"};
    OraType types[] = {OraType::Number, OraType::Varchar2, OraType::Char,   OraType::Number,
                       OraType::Date,   OraType::Number,   OraType::Number, OraType::Number};
    // Every EMP column gets size 10 whatever its type; the last two members of each column entry
    // are left empty.
    for (int i = 0; i < 8; ++i) emp.columns.push_back({names[i], col(types[i], 10), "", ""});
    // DEPT starts as a copy of EMP, so it keeps owner SCOTT; it then gets its own name, physical
    // name, id, kind and three columns.
    dept = emp;
    dept.name = "DEPT";
    dept.physical = "\"DEPT\"";
    dept.objectId = 1002;
    dept.kind = ObjectRef::Kind::View;
    dept.columns = {{"DEPTNO", col(OraType::Number), "", ""},
                    {"DNAME", col(OraType::Varchar2, 14), "", ""},
                    {"LOC", col(OraType::Raw, 13), "", ""}};
    seq.kind = ObjectRef::Kind::Sequence;
    seq.owner = "SCOTT";
    seq.name = "S";
  }
  std::optional<ObjectRef> resolve(std::string_view owner, std::string_view name) override {
    // An empty owner matches, as do SCOTT and SYS; any other owner resolves nothing, whatever the
    // name.
    if (!owner.empty() && owner != "SCOTT" && owner != "SYS") return std::nullopt;
    if (name == "EMP" || name == "T") return emp;
    if (name == "DEPT" || name == "V") return dept;
    if (name == "S") return seq;
    return std::nullopt;
  }
  std::string currentSchema() const override { return "SCOTT"; }
  std::optional<FunctionRef> resolveFunction(std::string_view, std::string_view package,
                                             std::string_view name) override {
    if (name == "F")
      return FunctionRef{"plsql_call", {"SCOTT", std::string(package), "F"}, col(OraType::Number)};
    return std::nullopt;
  }

  ObjectRef emp, dept, seq;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  static FuzzResolver resolver;
  try {
    LexOptions o;
    o.keepComments = true;
    o.keepHints = true;
    tokenize(text, o);
  } catch (const OraError&) {}
  try {
    classify(text);
  } catch (const OraError&) {}
  try {
    Translation t = translate(text, resolver);
    // Parameters and bind names must pair one to one; a mismatch traps, which libFuzzer records as
    // a crash with the input that caused it.
    if (t.params.size() != t.bindNames.size()) __builtin_trap();
  } catch (const OraError&) {}
  try {
    translateExpression(text, resolver.emp, resolver);
  } catch (const OraError&) {}
  return 0;
}
