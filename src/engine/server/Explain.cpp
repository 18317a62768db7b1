// EXPLAIN PLAN: Oracle-style plan rows derived from SQLite's query plan.
#include <cctype>
#include <cmath>
#include <map>
#include <regex>
#include <set>

#include "engine/server/ServerSession.h"
#include "engine/server/Sqlite.h"
#include "engine/server/Statements.h"
#include "engine/server/Tables.h"

namespace qm::engine::server {

namespace {

using sql::Token;
using sql::TokenType;

// One row of the plan table as flatten emits it. id is the row's preorder index, parent is empty
// only for the root, and position is the row's 1-based order among its siblings. The root's
// position is later overwritten with the plan's total cost.
struct PlanRow {
  int id = 0;
  std::optional<int> parent;
  int position = 1;
  std::string operation, options, owner, object, objectType;
  std::optional<std::int64_t> cost, cardinality;
};

// One plan step built from a SQLite query-plan detail line. rowSource marks the steps that produce
// rows; joinSiblings folds those into NESTED LOOPS and hangs sorts above them. cost and card
// default to 1 for steps that set neither.
struct Node {
  std::string operation, options, owner, object, objectType;
  std::int64_t cost = 1, card = 1;
  std::vector<Node> children;
  bool rowSource = false;
};

// Owner, name and type of an object found from its physical name. unique is true only when a
// joined index row says UNIQUE.
struct Resolved {
  std::string owner, name, type;
  bool unique = false;
};

// SQLite's plan names tables by their alias in the statement (or in the view
// the statement reads): the aliases of the statement and of its views.
using AliasMap = std::map<std::string, std::string>;

// The regex takes a physical name (tN or vN, a qm_ catalog table, or a quoted "SYS.X" name), an
// optional AS, and then an identifier, which is the alias. A keyword after an unaliased table is
// skipped, so "t1 WHERE" adds nothing. emplace keeps the first mapping seen for an alias.
void collectAliases(const std::string& sql, AliasMap& out) {
  static const std::regex re(
      R"re((\b[tv][0-9]+\b|\bqm_[a-z_]+\b|"SYS\.[A-Z_$#0-9]+")\s+(?:AS\s+)?([A-Za-z_][A-Za-z_0-9]*))re");
  for (auto it = std::sregex_iterator(sql.begin(), sql.end(), re); it != std::sregex_iterator(); ++it) {
    std::string alias = (*it)[2];
    std::string upperAlias = alias;
    for (char& c : upperAlias) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    static const std::set<std::string> keywords = {
        "WHERE", "ON", "JOIN",  "LEFT", "INNER",  "CROSS",   "GROUP",  "ORDER",  "UNION",  "USING",
        "AND",   "OR", "LIMIT", "SET",  "VALUES", "NATURAL", "HAVING", "WINDOW", "EXCEPT", "INTERSECT"};
    if (keywords.count(upperAlias)) continue;
    std::string phys = (*it)[1];
    // Strips the surrounding quotes, so "SYS.V_$SESSION" s maps s to SYS.V_$SESSION.
    if (!phys.empty() && phys.front() == '"') phys = phys.substr(1, phys.size() - 2);
    out.emplace(alias, phys);
  }
}

// Collects the statement's own aliases first, then those of every view whose name occurs anywhere
// in the statement text. Because emplace never overwrites, a statement alias wins over a view
// alias of the same name.
AliasMap aliasesOf(ServerSession& s, const std::string& sql) {
  AliasMap out;
  collectAliases(sql, out);
  Query q(s.db(), "SELECT name, sql FROM sqlite_master WHERE type = 'view'");
  while (q.step()) {
    std::string name = q.text(0);
    if (sql.find(name) != std::string::npos) collectAliases(q.text(1), out);
  }
  return out;
}

// Points at the alias map of the EXPLAIN in progress, and is reset to null by a guard in
// explainAction. byPhysical and fromDetail read it. It is thread_local, so sessions on other
// threads each see their own map.
thread_local const AliasMap* currentAliases = nullptr;

// The catalog tables as the dictionary's base tables are called.
const char* baseTableName(const std::string& physical) {
  // Catalog tables are shown under their dictionary base-table names. Any other name yields
  // nullptr, which callers use as the test for "not a catalog table".
  static const std::map<std::string, const char*> names = {
      {"qm_obj", "OBJ$"},          {"qm_col", "COL$"},
      {"qm_cons", "CDEF$"},        {"qm_cons_col", "CCOL$"},
      {"qm_ind", "IND$"},          {"qm_ind_col", "ICOL$"},
      {"qm_user", "USER$"},        {"qm_source", "SOURCE$"},
      {"qm_seq", "SEQ$"},          {"qm_view", "VIEW$"},
      {"qm_syn", "SYN$"},          {"qm_comment", "COM$"},
      {"qm_tab_priv", "OBJAUTH$"}, {"qm_dependency", "DEPENDENCY$"},
      {"qm_error", "ERROR$"},      {"qm_argument", "ARGUMENT$"},
      {"qm_trigger", "TRIGGER$"},  {"qm_tablespace", "TS$"},
      {"qm_datafile", "FILE$"},    {"qm_free_extent", "FET$"}};
  auto it = names.find(physical);
  return it == names.end() ? nullptr : it->second;
}

// Translates an alias to its physical name first. Catalog tables are reported as SYS tables.
// Anything else is looked up in qm_obj by physical name, with an index row joined in to read its
// uniqueness. When nothing matches, only name is set and type stays empty.
Resolved byPhysical(ServerSession& s, const std::string& nameIn) {
  Resolved r;
  std::string physical = nameIn;
  if (currentAliases) {
    auto it = currentAliases->find(nameIn);
    if (it != currentAliases->end()) physical = it->second;
  }
  if (const char* base = baseTableName(physical)) {
    r.owner = "SYS";
    r.name = base;
    r.type = "TABLE";
    return r;
  }
  // Tries the bare name and then the double-quoted form, because the physical column may hold
  // either.
  for (const std::string& p : {physical, "\"" + physical + "\""}) {
    Query q(s.db(),
            "SELECT o.owner, o.name, o.type, coalesce(i.uniqueness, '') FROM qm_obj o LEFT JOIN "
            "qm_ind i ON i.obj_id = o.obj_id WHERE o.physical = ?");
    q.bind(1, p);
    if (q.step()) {
      r.owner = q.text(0);
      r.name = q.text(1);
      r.type = q.text(2);
      r.unique = q.text(3) == "UNIQUE";
      return r;
    }
  }
  r.name = physical;
  return r;
}

// Uses max(rowid) as a cheap row-count estimate. An empty table gives NULL and so 1. An error from
// the query (for instance a name that is no real table) gives 100.
std::int64_t cardinality(ServerSession& s, const std::string& physical) {
  try {
    auto n = queryInt(s.db(), "SELECT max(rowid) FROM " + physical);
    return n.value_or(1);
  } catch (const OraError&) {
    return 100;
  }
}

// Skips spaces, returns the next space-delimited word, and leaves pos just past it. At the end of
// the text it returns an empty string.
std::string word(const std::string& detail, std::size_t& pos) {
  while (pos < detail.size() && detail[pos] == ' ') ++pos;
  std::size_t b = pos;
  while (pos < detail.size() && detail[pos] != ' ') ++pos;
  return detail.substr(b, pos - b);
}

// Maps one detail line to a step. For example, "SEARCH t1 USING INDEX i1 (a=?)" becomes TABLE
// ACCESS BY INDEX ROWID on t1, with an INDEX child on i1.
Node fromDetail(ServerSession& s, const std::string& detail) {
  Node n;
  std::size_t pos = 0;
  std::string w = word(detail, pos);
  if (w == "SCAN" || w == "SEARCH") {
    std::string tbl = word(detail, pos);
    // Skips an optional TABLE word, so "SCAN TABLE t1" and "SCAN t1" both name t1.
    if (tbl == "TABLE") tbl = word(detail, pos);
    if (tbl == "SUBQUERY" || tbl.rfind("(subquery", 0) == 0) {
      n.operation = "VIEW";
      return n;
    }
    Resolved r = byPhysical(s, tbl);
    std::string phys = tbl;
    if (currentAliases) {
      auto it = currentAliases->find(tbl);
      if (it != currentAliases->end()) phys = it->second;
    }
    // A virtual-table scan named tN that has no alias entry is taken as TABLE(collection). It gets
    // fixed estimates rather than a catalog lookup.
    if (detail.find("VIRTUAL TABLE") != std::string::npos && currentAliases && !currentAliases->count(tbl) &&
        tbl.size() > 1 && tbl[0] == 't' && std::isdigit(static_cast<unsigned char>(tbl[1]))) {
      // TABLE(collection), a source of no object: Oracle's guess of its rows
      n.operation = "COLLECTION ITERATOR";
      n.options = "PICKLER FETCH";
      n.card = 8168;
      n.cost = 17;
      n.rowSource = true;
      return n;
    }
    // Only non-catalog user tables are counted. Views, catalog tables and unresolved names get
    // 100.
    std::int64_t card = r.type == "TABLE" && !baseTableName(phys) ? cardinality(s, phys) : 100;
    auto usingIdx = detail.find("USING ");
    bool covering = detail.find("COVERING INDEX") != std::string::npos;
    // A full scan costs 2 + card/40. For example, 400 rows give a cost of 12.
    if (w == "SCAN" && usingIdx == std::string::npos) {
      n.operation = r.type == "VIEW" || r.name.empty() ? "VIEW" : "TABLE ACCESS";
      n.options = n.operation == "TABLE ACCESS" ? "FULL" : "";
      n.owner = r.owner;
      n.object = r.name;
      n.objectType = r.type;
      n.card = card;
      n.cost = 2 + card / 40;
      n.rowSource = true;
      return n;
    }
    // A lookup by rowid costs 1 and keeps the default cardinality of 1.
    if (detail.find("INTEGER PRIMARY KEY") != std::string::npos ||
        detail.find("rowid=") != std::string::npos) {
      n.operation = "TABLE ACCESS";
      n.options = "BY USER ROWID";
      n.owner = r.owner;
      n.object = r.name;
      n.cost = 1;
      n.rowSource = true;
      return n;
    }
    // Reads the word after "INDEX ", searching from "USING " when present. "USING COVERING INDEX
    // i1 (a>?)" yields i1.
    std::size_t ip = detail.find("INDEX ", usingIdx == std::string::npos ? 0 : usingIdx);
    std::string idx;
    if (ip != std::string::npos) {
      std::size_t p2 = ip + 6;
      idx = word(detail, p2);
    }
    Resolved ri = byPhysical(s, idx);
    Node index;
    index.operation = "INDEX";
    // Counts as equality only when no < or > appears anywhere in the detail. UNIQUE SCAN needs a
    // unique index, equality and SEARCH. A SCAN through an index is a FULL SCAN.
    bool equality = detail.find(">") == std::string::npos && detail.find("<") == std::string::npos;
    index.options =
        ri.unique && equality && w == "SEARCH" ? "UNIQUE SCAN" : (w == "SCAN" ? "FULL SCAN" : "RANGE SCAN");
    index.owner = ri.owner;
    index.object = ri.name;
    index.objectType = "INDEX";
    // For card 100 the cost is 1 + trunc(log2(102)), about 1 + 6, so 7. The cardinality is 100/10
    // = 10, or 1 for a unique scan.
    index.cost = 1 + static_cast<std::int64_t>(std::log2(static_cast<double>(card) + 2));
    index.card = index.options == "UNIQUE SCAN" ? 1 : std::max<std::int64_t>(1, card / 10);
    // A covering index needs no table access, so the index step itself is the row source.
    if (covering) {
      index.rowSource = true;
      return index;
    }
    n.operation = "TABLE ACCESS";
    n.options = "BY INDEX ROWID";
    n.owner = r.owner;
    n.object = r.name;
    n.objectType = r.type;
    n.card = index.card;
    // Cost is the index cost plus the rows fetched by rowid, for example 7 + 10 = 17.
    n.cost = index.cost + index.card;
    n.rowSource = true;
    n.children.push_back(index);
    return n;
  }
  // Temp B-tree lines ("USE TEMP B-TREE FOR ORDER BY" and the like) become SORT. The clause found
  // picks the option, and JOIN is the fallback.
  if (w == "USE") {
    n.operation = "SORT";
    if (detail.find("ORDER BY") != std::string::npos)
      n.options = "ORDER BY";
    else if (detail.find("GROUP BY") != std::string::npos)
      n.options = "GROUP BY";
    else if (detail.find("DISTINCT") != std::string::npos)
      n.options = "UNIQUE";
    else
      n.options = "JOIN";
    return n;
  }
  // A compound query is UNION-ALL when the detail says UNION ALL; otherwise it is SORT UNIQUE.
  if (w == "COMPOUND" || w == "UNION" || w == "MERGE") {
    n.operation = detail.find("UNION ALL") != std::string::npos ? "UNION-ALL" : "SORT";
    if (n.operation == "SORT") n.options = "UNIQUE";
    return n;
  }
  if (w == "MINUS" || w == "EXCEPT") {
    n.operation = "MINUS";
    return n;
  }
  if (w == "INTERSECT") {
    n.operation = "INTERSECTION";
    return n;
  }
  if (w == "CO-ROUTINE" || w == "MATERIALIZE") {
    n.operation = "VIEW";
    return n;
  }
  if (w == "SCALAR" || w == "CORRELATED" || w == "LIST") {
    n.operation = "FILTER";
    return n;
  }
  // Any other detail keeps its first word as the operation and the rest as options, both
  // uppercased.
  n.operation = w;
  // pos + 1 skips the space after the word. std::min keeps substr in range when the detail is a
  // single word.
  n.options = detail.substr(std::min(pos + 1, detail.size()));
  for (char& c : n.operation) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (char& c : n.options) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return n;
}

// Several row sources at one level are a join: Oracle shows NESTED LOOPS.
void joinSiblings(Node& n) {
  // Works bottom-up. The row sources at one level are folded left into ((a NL b) NL c). For
  // example, acc with card 100 and cost 12, joined to a source with card 50 and cost 8, gives card
  // 100*5 = 500 and cost 12 + 100*2 = 212.
  for (Node& c : n.children) joinSiblings(c);
  std::vector<Node> sources, others;
  // Moves every child out into either sources or others. Clearing children below then drops the
  // moved-from shells.
  for (Node& c : n.children) (c.rowSource ? sources : others).push_back(std::move(c));
  if (sources.size() > 1) {
    Node acc = std::move(sources[0]);
    for (std::size_t i = 1; i < sources.size(); ++i) {
      Node nl;
      nl.operation = "NESTED LOOPS";
      nl.rowSource = true;
      nl.card = std::max<std::int64_t>(1, acc.card) * std::max<std::int64_t>(1, sources[i].card / 10);
      nl.cost =
          acc.cost + std::max<std::int64_t>(1, acc.card) * std::max<std::int64_t>(1, sources[i].cost / 4);
      nl.children.push_back(std::move(acc));
      nl.children.push_back(std::move(sources[i]));
      acc = std::move(nl);
    }
    sources.clear();
    sources.push_back(std::move(acc));
  }
  n.children.clear();
  // Sorts and filters sit above the row sources they consume.
  if (!others.empty() && sources.size() == 1 && others.size() == 1 && others[0].children.empty() &&
      others[0].operation == "SORT") {
    others[0].children.push_back(std::move(sources[0]));
    others[0].cost += others[0].children[0].cost;
    others[0].card = others[0].children[0].card;
    n.children.push_back(std::move(others[0]));
    return;
  }
  for (Node& c : sources) n.children.push_back(std::move(c));
  for (Node& c : others) n.children.push_back(std::move(c));
}

// A row source reports its own cost, which for NESTED LOOPS and index access already includes its
// children. A non-row-source step with children reports only the sum of its children's totals. The
// result is at least 1.
std::int64_t totalCost(const Node& n) {
  std::int64_t c = n.rowSource || n.children.empty() ? n.cost : 0;
  if (!n.rowSource) {
    for (const Node& ch : n.children) c += totalCost(ch);
  }
  return std::max<std::int64_t>(1, c);
}

// Walks the tree in preorder, so each row's id equals its index in out and a parent always comes
// before its children.
void flatten(const Node& n, std::optional<int> parent, int position, std::vector<PlanRow>& out) {
  PlanRow r;
  r.id = static_cast<int>(out.size());
  r.parent = parent;
  r.position = position;
  r.operation = n.operation;
  r.options = n.options;
  r.owner = n.owner;
  r.object = n.object;
  r.objectType = n.objectType;
  r.cost = totalCost(n);
  r.cardinality = n.card;
  out.push_back(r);
  int id = r.id;
  int pos = 0;
  for (const Node& c : n.children) flatten(c, id, ++pos, out);
}

}  // namespace

// Parses EXPLAIN PLAN [SET STATEMENT_ID = 'x'] [INTO [owner.]table] FOR statement. The
// classification and text are held in shared_ptrs so that every copy of the returned action shares
// them.
ActionStatement::Action explainAction(const sql::Classification& clsIn, std::string textIn) {
  auto cls = std::make_shared<sql::Classification>(clsIn);
  auto text = std::make_shared<std::string>(std::move(textIn));
  return [cls, text](ServerSession& s, ActionStatement&) {
    const auto& t = cls->tokens;
    std::size_t i = 0;
    // Clamps to the last token, so reading past the end keeps returning the final token.
    auto peek = [&](std::size_t k = 0) -> const Token& { return t[std::min(i + k, t.size() - 1)]; };
    auto fail = [&](int code, const char* msg) { throw OraError(code, msg, peek().offset); };
    if (!peek().is("EXPLAIN")) fail(900, "invalid SQL statement");
    ++i;
    if (!peek().is("PLAN")) fail(905, "missing keyword");
    ++i;
    std::optional<std::string> statementId;
    std::string owner, table = "PLAN_TABLE";
    if (peek().is("SET")) {
      ++i;
      if (!peek().is("STATEMENT_ID")) fail(905, "missing keyword");
      ++i;
      if (!peek().isOp("=")) fail(905, "missing keyword");
      ++i;
      if (peek().type != TokenType::String) fail(1780, "string literal required");
      // An empty literal leaves statementId unset, so STATEMENT_ID is written as NULL.
      if (!peek().text.empty()) statementId = peek().text;
      ++i;
    }
    int tableOffset = peek().offset;
    if (peek().is("INTO")) {
      ++i;
      tableOffset = peek().offset;
      if (!peek().isName()) fail(903, "invalid table name");
      table = peek().text;
      ++i;
      if (peek().isOp(".")) {
        ++i;
        owner = table;
        if (!peek().isName()) fail(903, "invalid table name");
        table = peek().text;
        ++i;
      }
    }
    if (!peek().is("FOR")) fail(905, "missing keyword");
    ++i;
    if (peek().isEnd()) fail(905, "missing keyword");
    // The statement is taken from its first byte to the end. Translation errors are shifted by
    // stmtOffset so their offsets point into the whole EXPLAIN text.
    std::size_t stmtByte = peek().begin;
    int stmtOffset = peek().offset;
    std::string stmtText = text->substr(stmtByte);
    std::shared_ptr<const sql::Translation> tr;
    try {
      tr = s.translate(stmtText);
    } catch (const OraError& e) {
      throw OraError(e.code(), e.message(), e.offset() >= 0 ? e.offset() + stmtOffset : stmtOffset);
    }
    auto plan = s.resolve(owner, table);
    // The plan table must resolve to a table. Without INTO, ORA-02404 points at FOR.
    if (!plan || plan->kind != sql::ObjectRef::Kind::Table) {
      throw OraError(2404, "specified plan table not found", tableOffset);
    }
    // SQLite's plan: (id, parent, notused, detail).
    Node root;
    std::map<int, Node*> byId;
    std::vector<std::tuple<int, int, std::string>> eqp;
    {
      // All query-plan lines are read into eqp before any other query runs on the connection.
      Query q(s.db(), "EXPLAIN QUERY PLAN " + tr->sqlite);
      while (q.step())
        eqp.emplace_back(static_cast<int>(q.integer(0)), static_cast<int>(q.integer(1)), q.text(3));
    }
    // Published before fromDetail runs. The Reset guard clears it when the action ends, including
    // when it throws.
    AliasMap aliases = aliasesOf(s, tr->sqlite);
    currentAliases = &aliases;
    struct Reset {
      ~Reset() { currentAliases = nullptr; }
    } reset;
    Node* container = &root;
    const char* stmtOp = "SELECT STATEMENT";
    // For DML, the root gets an INSERT/UPDATE/DELETE/MERGE step on the first object, and the
    // query-plan steps go beneath that step.
    if (tr->kind != StatementKind::Select) {
      stmtOp = tr->kind == StatementKind::Insert   ? "INSERT STATEMENT"
               : tr->kind == StatementKind::Update ? "UPDATE STATEMENT"
               : tr->kind == StatementKind::Delete ? "DELETE STATEMENT"
                                                   : "MERGE STATEMENT";
      Node dml;
      dml.operation = tr->kind == StatementKind::Insert   ? "INSERT"
                      : tr->kind == StatementKind::Update ? "UPDATE"
                      : tr->kind == StatementKind::Delete ? "DELETE"
                                                          : "MERGE";
      if (!tr->objects.empty()) {
        dml.owner = tr->objects.front().owner;
        dml.object = tr->objects.front().name;
        dml.objectType = "TABLE";
      }
      root.children.push_back(dml);
      container = &root.children.back();
    }
    root.operation = stmtOp;
    // Children lists are filled in order; pointers stay valid by reserving.
    std::map<int, std::vector<std::pair<int, Node>>> kids;
    // Groups steps by parent id, in query-plan order. Top-level lines have parent 0, which is why
    // attach starts at 0.
    for (auto& [id, parent, detail] : eqp) kids[parent].emplace_back(id, fromDetail(s, detail));
    // Pushes each child and then recurses into that new child to attach its own children.
    std::function<void(Node&, int)> attach = [&](Node& into, int eqpId) {
      auto it = kids.find(eqpId);
      if (it == kids.end()) return;
      for (auto& [id, n] : it->second) {
        into.children.push_back(n);
        attach(into.children.back(), id);
      }
    };
    attach(*container, 0);
    // A SELECT that yields no plan lines gets a single FAST DUAL row source.
    if (container->children.empty() && tr->kind == StatementKind::Select) {
      Node fast;
      fast.operation = "FAST DUAL";
      fast.rowSource = true;
      container->children.push_back(fast);
    }
    joinSiblings(root);
    std::vector<PlanRow> rows;
    flatten(root, std::nullopt, 0, rows);
    // The root's POSITION holds the total cost, and its options are cleared.
    rows[0].position = static_cast<int>(rows[0].cost.value_or(1));
    rows[0].options.clear();

    // Opens the write before inserting; the plan table's lock is recorded after all rows are in.
    s.beginWrite();
    s.noteWork();
    std::vector<std::string> cols;
    for (const auto& c : plan->columns) cols.push_back(c.name);
    // Values are written only to columns the plan table has, so a plan table with fewer columns
    // still works.
    auto has = [&](const char* n) {
      for (const auto& c : cols) {
        if (c == n) return true;
      }
      return false;
    };
    std::string now = nowText();
    for (const PlanRow& r : rows) {
      std::string names, values;
      std::vector<std::optional<std::string>> binds;
      std::vector<bool> numbers;
      // Only the numeric columns bind as numbers: a statement id of digits
      // stays text, however long.
      auto add = [&](const char* col, std::optional<std::string> v, bool number = false) {
        if (!has(col)) return;
        names += std::string(names.empty() ? "" : ", ") + quoteName(col);
        values += std::string(values.empty() ? "" : ", ") + "?";
        binds.push_back(std::move(v));
        numbers.push_back(number);
      };
      auto opt = [](const std::string& v) -> std::optional<std::string> {
        if (v.empty()) return std::nullopt;
        return v;
      };
      add("STATEMENT_ID", statementId);
      add("TIMESTAMP", now);
      add("OPERATION", r.operation);
      add("OPTIONS", opt(r.options));
      add("OBJECT_OWNER", opt(r.owner));
      add("OBJECT_NAME", opt(r.object));
      add("OBJECT_TYPE", opt(r.objectType));
      // OPTIMIZER is filled only on the root row.
      add("OPTIMIZER", r.id == 0 ? std::optional<std::string>("CHOOSE") : std::nullopt);
      add("ID", std::to_string(r.id), true);
      add("PARENT_ID", r.parent ? std::optional<std::string>(std::to_string(*r.parent)) : std::nullopt, true);
      add("POSITION", std::to_string(r.position), true);
      add("COST", r.cost ? std::optional<std::string>(std::to_string(*r.cost)) : std::nullopt, true);
      add("CARDINALITY",
          r.cardinality ? std::optional<std::string>(std::to_string(*r.cardinality)) : std::nullopt, true);
      // A plan table with none of these columns gets no rows.
      if (names.empty()) continue;
      Query q(s.db(), "INSERT INTO " + plan->physical + "(" + names + ") VALUES (" + values + ")");
      for (std::size_t k = 0; k < binds.size(); ++k) {
        const auto& b = binds[k];
        int idx = static_cast<int>(k) + 1;
        if (!b) {
          q.bindNull(idx);
          continue;
        }
        // The numeric columns are parsed from the decimal text built above.
        if (numbers[k])
          q.bind(idx, static_cast<std::int64_t>(std::stoll(*b)));
        else
          q.bind(idx, *b);
      }
      q.run();
    }
    s.noteLocked(plan->objectId);
  };
}

}  // namespace qm::engine::server
