/*
 * Translates parsed Oracle expressions into SQLite SQL text. Each step returns an Em that pairs
 * the text with the Oracle type it describes and with flags (NULL literal, string literal, bind,
 * ROWID, narrow number) that later coercion reads. expr() is the entry point: it bounds work and
 * text size and hands each node to exprImpl, which dispatches to name resolution, operators,
 * comparisons, CASE, CAST and call(); call() tries groups of built-in functions in a fixed order
 * before stored functions. While translating an operand, the scope's flatQual, priorQual,
 * levelSql, inAggregate and keepGroupValues are swapped and then set back, so hierarchy and
 * grouping rules apply to that operand alone. Results also pile up in shared state (touched
 * sources, hierCols, needed keys, queued sequences) for the enclosing query builder to read.
 */
#include "engine/sql/TranslatorImpl.h"

#include "engine/Number.h"

#include "engine/sql/Parser.h"

namespace qm::engine::sql::detail {

// -------------------------------------------------------------- expressions

// In a grouped block every column must be inside an aggregate or be (part
// of) a GROUP BY expression: ORA-00937 / ORA-00979 as Oracle checks.
void Tx::checkGrouped(Expr& e, Scope& sc, const std::set<std::string>& groups, bool hasGroupBy) {
  // Constants and binds are valid anywhere in a grouped block, and subqueries and EXISTS are not
  // descended into here.
  switch (e.kind) {
    case EK::Null:
    case EK::Number:
    case EK::String:
    case EK::Bind:
    case EK::DateLit: return;
    case EK::SubQuery:
    case EK::Exists: return;
    default: break;
  }
  if (e.kind == EK::Call && e.hasOver) {
    // an analytic function of a grouped query works on the groups: its
    // arguments and window name group expressions or aggregates
    for (auto& a : e.args)
      if (a) checkGrouped(*a, sc, groups, hasGroupBy);
    for (auto& p : e.partitionBy)
      if (p) checkGrouped(*p, sc, groups, hasGroupBy);
    for (auto& o : e.overOrder)
      if (o.expr) checkGrouped(*o.expr, sc, groups, hasGroupBy);
    // The analytic call's own name is not checked, so an aggregate among its arguments ends the
    // descent on that branch through the aggregate test below.
    return;
  }
  // An aggregate's arguments are never checked: they read the rows inside each group, so any
  // column may appear there.
  if (e.kind == EK::Call && e.parts.size() == 1 && isAggregateName(e.parts[0])) return;
  // These calls stand as they are in a grouped block, without their arguments being checked.
  if (e.kind == EK::Call && e.parts.size() == 1 &&
      (e.parts[0] == "SYS_CONNECT_BY_PATH" || e.parts[0] == "GROUPING" || e.parts[0] == "GROUPING_ID"))
    return;
  // CONNECT_BY_ROOT's operand is not descended into.
  if (e.kind == EK::Unary && e.op == "CONNECT_BY_ROOT") return;
  // GROUP BY expressions match by their normalised text ("\x01" + heading)
  // or, for columns, by the column they name.
  if (groups.count("\x01" + exprName(e))) return;
  // Only names can fail; every other kind passes when each of its arguments does. Example: GROUP
  // BY a + 1 lets the select item a + 1 match as a whole through its heading key even though a
  // alone is not grouped.
  if (e.kind == EK::Name) {
    // The translated text is compared with the group keys, so t.a and a match when both resolve to
    // the same column text.
    std::string sql = expr(e, sc).sql;
    if (groups.count(sql)) return;
    if (sql.rfind("ora_", 0) == 0 && sql.find('.') == std::string::npos) return;  // SYSDATE, USER, NEXTVAL
    if (sql == "0") return;                                                       // LEVEL outside a hierarchy
    // fail() ends the translation, so the ORA-00937 call is reached only when the block has no
    // GROUP BY, that is, when aggregates alone made it grouped.
    if (hasGroupBy) fail(979, "not a GROUP BY expression", e.offset);
    fail(937, "not a single-group group function", e.offset);
  }
  // Operators, CASE and ordinary function calls are valid when each argument is; NULL argument
  // slots are skipped.
  for (auto& a : e.args)
    if (a) checkGrouped(*a, sc, groups, hasGroupBy);
}

// Gives the SQL that reads column col of source s, or its ROWID when col is negative, as seen from
// scope owner. Precomputed columnExprs win; otherwise the quoted physical name (or the Oracle name
// where physical is empty) is used bare or qualified by sqlAlias. When owner reads through
// flatQual, the direct reference is registered in owner.needed and read from there instead.
// Example: alias t1, column NAME, flatQual qm_f registers key t1.NAME mapped to t1."NAME" and
// returns qm_f."t1.NAME".
std::string Tx::columnSql(Scope& owner, Source& s, int col) {
  // columnExprs is indexed like columns; a ROWID request still falls through to rowidColumn even
  // when columnExprs is set.
  if (col >= 0 && !s.columnExprs.empty()) return s.columnExprs[static_cast<std::size_t>(col)];
  std::string phys;
  if (col < 0)
    phys = s.rowidColumn;
  else
    phys = dquote(s.columns[col].physical.empty() ? s.columns[col].name : s.columns[col].physical);
  // A bare source's columns are read unqualified.
  if (s.bare) return phys;
  std::string direct = s.sqlAlias + "." + phys;
  if (owner.flatQual.empty()) return direct;
  // The key uses the Oracle column name, not the physical one, and '#rowid' for the ROWID, so it
  // differs from the key of a column named ROWID.
  std::string key = s.sqlAlias + (col < 0 ? "#rowid" : "." + s.columns[col].name);
  // neededKeys deduplicates: a second reference to the same column reuses the first registration,
  // and needed keeps the order of first use.
  if (owner.neededKeys.insert(key).second) owner.needed.emplace_back(key, direct);
  return owner.flatQual + "." + dquote(key);
}

// A column as its unqualified name reads it: the join column of a RIGHT or
// FULL join with USING or NATURAL is the left side's value, or the right
// side's where the left row is missing.
std::string Tx::joinColumnSql(Scope& sc, Scope& owner, Source& s, int col) {
  // The plain reference comes first; a ROWID, or a column with no joinPartner entry, needs nothing
  // more.
  std::string sql = columnSql(owner, s, col);
  if (col < 0) return sql;
  auto partner = s.joinPartner.find(s.columns[static_cast<std::size_t>(col)].name);
  if (partner == s.joinPartner.end()) return sql;
  // The partner source is marked touched only when the name is resolved in the scope that owns it,
  // as columnName marks the source it hits.
  if (&sc == &owner) sc.touched.insert(partner->second.first->id);
  // Example: for t1 RIGHT JOIN t2 USING (id), an unqualified id reads coalesce(t1."ID", t2."ID"),
  // so rows without a left match still show the right side's value.
  return "coalesce(" + sql + ", " + columnSql(owner, *partner->second.first, partner->second.second) + ")";
}

std::string Tx::subquerySql(Query& q, Scope& sc, QueryOut* outp) {
  // sc is passed to query() as the enclosing scope; callers that need the subquery's column list
  // pass outp, others take only the text.
  QueryOut o = query(q, &sc);
  if (outp) *outp = o;
  return o.sql;
}

// A name in `sc`: pseudo columns first (ROWNUM, LEVEL, ROWID, USER, ...),
// then columns of the scope's sources, inner scope first (a column of an outer
// scope is a correlated reference), then SEQ.NEXTVAL / CURRVAL, then a stored
// function called without arguments. Marks the sources it reads in
// sc.touched / outerTouched, which place (+) joins. ORA-00904 when nothing
// matches, ORA-00918 when two sources do.
Em Tx::name(Expr& e, Scope& sc) {
  // The order of the lookups matters: a pseudo column or attribute shadows a column of the same
  // name, and a column shadows a sequence or a function without arguments.
  const auto& p = e.parts;
  // Pseudo columns first (reserved words, never column names unless quoted)
  if (std::optional<Em> pseudo = pseudoColumn(e, sc)) return std::move(*pseudo);
  // An attribute reference is flagged as a column for callers that test em.column.
  if (auto attr = attributeName(e, sc)) {
    attr->column = true;
    return *attr;
  }
  // Columns, inner scope first
  if (std::optional<Em> column = columnName(e, sc)) return std::move(*column);
  // Sequences: seq.NEXTVAL / owner.seq.CURRVAL
  if ((p.size() == 2 || p.size() == 3) && (p.back() == "NEXTVAL" || p.back() == "CURRVAL")) {
    // Example: HR.EMP_SEQ.NEXTVAL gives owner HR and name EMP_SEQ; EMP_SEQ.NEXTVAL leaves the
    // owner empty for resolveAt to settle.
    std::string owner = p.size() == 3 ? p[0] : "";
    std::string nm = p[p.size() - 2];
    auto o = resolveAt(owner, nm, e.offset);
    if (o && o->kind == ObjectRef::Kind::Sequence) {
      // Only in a top-level select list, VALUES and SET: nowhere a row could
      // be read twice or not at all (and no value is used up here).
      if (!seqAllowed_) fail(2287, "sequence number not allowed here", e.offset);
      addObject(*o);
      std::pair<std::string, std::string> seq{o->owner, o->name};
      Em em;
      em.ty = numberType();
      // Where seqColumns_ already maps this sequence to a column, NEXTVAL and CURRVAL both read
      // that column's text, so every reference in the row sees one value.
      if (auto drawn = seqColumns_.find(seq); drawn != seqColumns_.end()) {
        em.sql = drawn->second;
        return em;
      }
      // Otherwise NEXTVAL is queued once per sequence in rowSeqs_ for drawSequences, and every
      // reference reads ora_currval; so two NEXTVALs of one sequence in a row give the same
      // number, as in Oracle.
      if (p.back() == "NEXTVAL" && std::find(rowSeqs_.begin(), rowSeqs_.end(), seq) == rowSeqs_.end())
        rowSeqs_.push_back(seq);
      em.sql = "ora_currval(" + squote(o->owner) + ", " + squote(o->name) + ")";
      return em;
    }
    // A name that resolves to an object other than a sequence falls through to the function
    // lookup; only an unresolved owner.seq is ORA-02289.
    if (!o) fail(2289, "sequence does not exist", e.offset);
  }
  // A function without arguments (stored function, package function)
  if (!e.outer) {
    std::string schema, package;
    if (p.size() == 2) package = p[0];
    if (p.size() == 3) {
      schema = p[0];
      package = p[1];
    }
    // Names of four or more parts cannot be functions and end in ORA-00904.
    if (p.size() <= 3) {
      auto f = resolveFunctionAt(schema, package, p.back(), e.offset);
      if (f) {
        Em em;
        // The resolved SQLite function gets only the resolver's leadingArgs as quoted strings,
        // since nothing was written between parentheses. Example: leadingArgs A and B give f('A',
        // 'B').
        em.sql = f->sqliteFunction + "(";
        for (std::size_t i = 0; i < f->leadingArgs.size(); ++i) {
          if (i) em.sql += ", ";
          em.sql += squote(f->leadingArgs[i]);
        }
        em.sql += ")";
        em.ty = f->result;
        return em;
      }
    }
  }
  fail(904, oraNameList(p) + ": invalid identifier", e.offset);
}

// ROWNUM, LEVEL, CONNECT_BY_ISLEAF / ISCYCLE, SYSDATE and the other
// pseudocolumns that a bare unquoted name stands for; nothing for any other.
std::optional<Em> Tx::pseudoColumn(Expr& e, Scope& sc) {
  const auto& p = e.parts;
  // Only an unquoted single-part name can be a pseudo column, so a quoted "ROWNUM" or t.LEVEL go
  // on to the column lookup.
  if (p.size() == 1 && !e.quotedLast) {
    const std::string& w = p[0];
    if (w == "ROWNUM") {
      Scope* s = &sc;
      if (s->rownumSql.empty()) {
        // Only where the block's row numbering exists (SELECT); DML takes
        // ROWNUM limits in its WHERE clause (see whereWithRownum).
        fail(976, "Specified pseudocolumn or operator not allowed here.", e.offset);
      }
      // sawRownum records that the block's row numbering is read.
      s->sawRownum = true;
      Em em;
      em.sql = s->rownumSql;
      em.ty = numberType();
      // intDigits records how many integer digits the value can have; binary() and unaryExpr use
      // it to keep arithmetic in SQLite integers while results stay within 18 digits.
      em.intDigits = 18;
      return em;
    }
    if (w == "LEVEL") {
      if (sc.levelSql.empty()) {
        // LEVEL outside a hierarchical query is 0, as Oracle 9i answers.
        Em em;
        em.sql = "0";
        em.ty = numberType();
        em.intDigits = 1;
        return em;
      }
      Em em;
      em.sql = sc.levelSql;
      em.ty = numberType();
      em.intDigits = 18;
      return em;
    }
    // Both flags come from a correlated EXISTS over hierSrc: the CONNECT BY condition is
    // translated again with the current row as the PRIOR side and a candidate row, aliased leaf,
    // as the child, so the subquery finds this row's children.
    if ((w == "CONNECT_BY_ISLEAF" || w == "CONNECT_BY_ISCYCLE") && !sc.hierH.empty()) {
      Em em;
      em.ty = numberType();
      if (w == "CONNECT_BY_ISCYCLE" && !sc.nocycle)
        fail(30930, "NOCYCLE keyword is required with CONNECT_BY_ISCYCLE pseudocolumn", e.offset);
      // Allowed only where the scope reads the hierarchy's own output rows (flatQual equals
      // hierS), not inside the CONNECT BY condition.
      if (sc.flatQual != sc.hierS)
        fail(976, "Specified pseudocolumn or operator not allowed here.", e.offset);
      std::string leaf = "qm_lf" + sc.hierH.substr(4);
      // The three fields are set back right after the condition is translated; every later
      // expression of the scope depends on their usual values.
      std::string savedFlat = sc.flatQual, savedPrior = sc.priorQual, savedLevel = sc.levelSql;
      sc.priorQual = savedFlat;
      sc.flatQual = leaf;
      // A child's LEVEL is one more than the current row's qm_lvl, so LEVEL in the condition
      // evaluates as it would for that child.
      sc.levelSql = "(" + sc.hierH + ".qm_lvl + 1)";
      std::string cond = expr(*sc.connectBy, sc).sql;
      sc.flatQual = savedFlat;
      sc.priorQual = savedPrior;
      sc.levelSql = savedLevel;
      if (w == "CONNECT_BY_ISCYCLE" && !sc.hierPath) {
        em.sql = "0";  // a walk that never reaches the parent cannot loop
        return em;
      }
      // qm_path holds each ancestor's qm_rn as '/' followed by ten zero-padded digits, so finding
      // a child's entry in it means the child is already on the path. Example: qm_rn 42 is
      // searched as '/0000000042'.
      if (w == "CONNECT_BY_ISCYCLE") {
        // one of the row's children is also its ancestor
        em.sql = "(EXISTS (SELECT 1 FROM " + sc.hierSrc + " AS " + leaf + " WHERE (" + cond + ") AND instr(" +
                 sc.hierH + ".qm_path, '/' || printf('%010d', " + leaf + ".qm_rn)) > 0))";
        return em;
      }
      // A row is a leaf when no row satisfies the condition as its child.
      em.sql = "(NOT EXISTS (SELECT 1 FROM " + sc.hierSrc + " AS " + leaf + " WHERE " + cond + "))";
      return em;
    }
    if (w == "SYSTIMESTAMP" || w == "CURRENT_TIMESTAMP" || w == "LOCALTIMESTAMP") {
      Em em;
      // SQLite's 'now' stays the same through a statement's step
      em.sql = "ora_systimestamp(julianday('now'))";
      em.ty = timestampType(6);
      return em;
    }
    if (w == "SYSDATE" || w == "CURRENT_DATE") {
      Em em;
      em.sql = "ora_sysdate()";
      em.ty = dateType();
      return em;
    }
    if (w == "USER") {
      Em em;
      em.sql = "ora_user()";
      em.ty = textType(30);
      return em;
    }
    if (w == "UID") {
      Em em;
      em.sql = "ora_uid()";
      em.ty = numberType();
      return em;
    }
    // The search walks outward scope by scope and stops at the first scope holding a source with a
    // ROWID; two such sources in that scope are ambiguous.
    if (w == "ROWID") {
      Source* found = nullptr;
      Scope* where = nullptr;
      for (Scope* s = &sc; s && !found; s = s->parent) {
        int n = 0;
        for (auto& src : s->sources)
          if (src->hasRowid) {
            if (!found) found = src.get();
            ++n;
          }
        if (n > 1) fail(918, "column ambiguously defined", e.offset);
        if (found) where = s;
        // A scope whose sources have no ROWID at all reports through rowidFail on its first source
        // rather than looking further out.
        if (!s->sources.empty() && !found) rowidFail(*s->sources.front(), e.offset);
      }
      if (!found) fail(904, "\"ROWID\": invalid identifier", e.offset);
      // The found source is marked touched in sc even when it belongs to an outer scope.
      sc.touched.insert(found->id);
      Em em;
      // rowidRaw keeps the raw column text so coercePair can compare ROWIDs by their stored value
      // rather than their formatted text.
      em.rowidRaw = columnSql(*where, *found, -1);
      em.rowidObject = found->objectId;
      em.sql = "ora_rowid(" + std::to_string(found->objectId) + ", " + em.rowidRaw + ")";
      em.ty.type = OraType::RowId;
      em.ty.size = 18;
      em.ty.name = "ROWID";
      return em;
    }
    // An unquoted NULL reaching the name lookup is the null literal, typed as zero-length text
    // like EK::Null.
    if (w == "NULL") {
      Em em;
      em.sql = "NULL";
      em.isNullLit = true;
      em.ty = textType(0);
      return em;
    }
  }
  return std::nullopt;
}

// A column of the scope's sources, inner scope first, or a source's ROWID
// (ORA-00918 when ambiguous, ORA-00904 for a qualified name not found);
// nothing where no source has it.
std::optional<Em> Tx::columnName(Expr& e, Scope& sc) {
  const auto& p = e.parts;
  // Scopes are searched innermost first, and the first scope with a match settles the name, so an
  // inner column hides an outer one of the same name.
  for (Scope* s = &sc; s; s = s->parent) {
    Source* hit = nullptr;
    int hitCol = -1;
    int count = 0;
    for (auto& src : s->sources) {
      if (p.size() == 1) {
        // A one-part name listed in a source's hiddenUnqualified is skipped for that source.
        if (src->hiddenUnqualified.count(p[0])) continue;
        for (std::size_t k = 0; k < src->columns.size(); ++k) {
          if (src->columns[k].name == p[0]) {
            if (!hit) {
              hit = src.get();
              hitCol = static_cast<int>(k);
            }
            ++count;
            // The break stops at the first matching column of a source, so count counts sources,
            // not columns; two sources with the column give ORA-00918.
            break;
          }
        }
      } else if (p.size() == 2 || p.size() == 3) {
        bool match;
        // The leading parts of the name are matched against the source by qualifiedBy; a source
        // that does not answer to them is skipped.
        if (p.size() == 3)
          match = src->qualifiedBy(p[0], p[1]);
        else
          match = src->qualifiedBy(p[0]);
        if (!match) continue;
        const std::string& c = p.back();
        // t.ROWID names that source's ROWID; a source without one fails in rowidFail.
        if (c == "ROWID" && !e.quotedLast) {
          if (!src->hasRowid) rowidFail(*src, e.offset);
          hit = src.get();
          hitCol = -1;
          count = 1;
          break;
        }
        // A qualified reference to a USING or NATURAL join column is an error; joinColumns holds
        // the error number, and 25154 selects the USING message.
        if (auto j = src->joinColumns.find(c); j != src->joinColumns.end()) {
          fail(j->second,
               j->second == 25154 ? "column part of USING clause cannot have qualifier"
                                  : "column used in NATURAL join cannot have qualifier",
               e.offset);
        }
        bool found = false;
        for (std::size_t k = 0; k < src->columns.size(); ++k) {
          if (src->columns[k].name == c) {
            hit = src.get();
            hitCol = static_cast<int>(k);
            count = 1;
            found = true;
            break;
          }
        }
        // A qualifier that matches a source settles the lookup: a missing column there is
        // ORA-00904 rather than a search of outer scopes.
        if (!found) fail(904, oraNameList(p) + ": invalid identifier", e.offset);
        break;
      }
    }
    if (count > 1) fail(918, "column ambiguously defined", e.offset);
    if (hit) {
      // Only a hit in sc itself is marked touched (and outerTouched for (+)); a (+) on a column of
      // an outer scope is ORA-01705.
      if (s == &sc) {
        sc.touched.insert(hit->id);
        if (e.outer) sc.outerTouched.insert(hit->id);
      } else if (e.outer) {
        fail(1705, "an outer join cannot be specified on a correlation column", e.offset);
      }
      Em em;
      // One-part names go through joinColumnSql so a USING or NATURAL column of an outer join
      // reads the coalesced value; qualified names read the source's own column.
      std::string colSql = p.size() == 1 ? joinColumnSql(sc, *s, *hit, hitCol) : columnSql(*s, *hit, hitCol);
      em.column = true;
      if (hitCol < 0) {
        em.rowidRaw = colSql;
        em.rowidObject = hit->objectId;
        em.sql = "ora_rowid(" + std::to_string(hit->objectId) + ", " + colSql + ")";
        em.ty.type = OraType::RowId;
        em.ty.size = 18;
      } else {
        em.sql = colSql;
        em.ty = hit->columns[hitCol].desc;
        // A column of an outer-joined source can be NULL even where its table declares it NOT
        // NULL.
        em.ty.nullable = em.ty.nullable || hit->outerJoined;
      }
      return em;
    }
  }
  return std::nullopt;
}

// The row's first value, evaluated before the others: it draws the row's
// NEXTVAL of every sequence the row uses, then yields itself.
std::string Tx::drawSequences(const std::string& firstValue) {
  // With nothing queued, the first value is returned unchanged.
  if (rowSeqs_.empty()) return firstValue;
  std::string s = "ora_seq_row(";
  // Example: with (HR, S1) and (HR, S2) queued and first value 5, the result is
  // ora_seq_row(ora_nextval('HR', 'S1'), ora_nextval('HR', 'S2'), 5).
  for (const auto& [owner, name] : rowSeqs_)
    s += "ora_nextval(" + squote(owner) + ", " + squote(name) + "), ";
  // The queue is cleared so the next row collects its own list.
  rowSeqs_.clear();
  return s + firstValue + ")";
}

std::string Tx::defaultValue(const CatalogColumn& c, Scope& sc) {
  // An empty defaultText means the column has no default and stores NULL.
  if (c.defaultText.empty()) return "NULL";
  // The default's text is parsed on each call, translated in sc, and converted to the column's
  // type as an inserted value would be.
  TokenStream toks(c.defaultText);
  Parser p(toks);
  ExprP e = p.parseStandaloneExpression();
  return coerceTo(expr(*e, sc), c.desc);
}

std::string Tx::toNumber(const Em& e) {
  // Numbers and the NULL literal need no conversion; every other value goes through ora_to_number
  // at run time.
  if (e.ty.type == OraType::Number || e.isNullLit) return e.sql;
  return "ora_to_number(" + e.sql + ")";
}

std::string Tx::toText(const Em& e) {
  if (e.ty.type == OraType::Number) return "ora_to_char(" + e.sql + ")";
  if (e.ty.type == OraType::Date) return "ora_to_char_date(" + e.sql + ")";
  if (e.ty.type == OraType::Timestamp)
    return "ora_to_char_ts(" + e.sql + ", '', " + std::to_string(e.ty.scale) + ")";
  if (isIntervalType(e.ty.type))
    return "ora_interval_text(" + e.sql + ", '" + (e.ty.type == OraType::IntervalYM ? "YM" : "DS") + "', " +
           std::to_string(e.ty.precision) + ", " + std::to_string(e.ty.scale) + ")";
  if (e.ty.type == OraType::Raw || e.ty.type == OraType::Blob || e.ty.type == OraType::LongRaw)
    return "ora_rawtohex(" + e.sql + ")";
  return e.sql;
}

// Makes two operands of a comparison comparable as Oracle would: text meets a
// number -> number; text meets a date -> date; CHAR column meets a literal ->
// the literal blank-padded.
namespace {

// Only spaces are removed, not tabs or other white space.
std::string rtrimBlanks(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Pads with spaces up to size; a longer string stays as it is.
std::string padTo(std::string s, int size) {
  if (static_cast<int>(s.size()) < size) s.append(static_cast<std::size_t>(size) - s.size(), ' ');
  return s;
}

}  // namespace

// A ROWID against a non-ROWID: the ROWID side reads its raw column and the other side is converted
// by ora_rowid_num for the ROWID's object, so both compare as stored values. Two ROWIDs compare as
// they are.
void Tx::coercePair(Em& a, Em& b) {
  if (!a.rowidRaw.empty() && b.rowidRaw.empty() && !b.isNullLit) {
    a.sql = a.rowidRaw;
    b.sql = "ora_rowid_num(" + b.sql + ", " + std::to_string(a.rowidObject) + ")";
    return;
  }
  if (!b.rowidRaw.empty() && a.rowidRaw.empty() && !a.isNullLit) {
    b.sql = b.rowidRaw;
    a.sql = "ora_rowid_num(" + a.sql + ", " + std::to_string(b.rowidObject) + ")";
    return;
  }
  if (!a.rowidRaw.empty() && !b.rowidRaw.empty()) return;
  // NUMBER against DATE or TIMESTAMP is ORA-00932 whichever side holds which; the message's
  // expected type is the left operand's.
  if ((a.ty.type == OraType::Number && isDateTimeType(b.ty.type)) ||
      (isDateTimeType(a.ty.type) && b.ty.type == OraType::Number))
    throw OraError(932, std::string("inconsistent datatypes: expected ") +
                            (a.ty.type == OraType::Number ? "NUMBER got DATE" : "DATE got NUMBER"));
  // An interval meeting a different type allows only text, binds or unknown types on the other
  // side, converted to the interval's kind.
  if ((isIntervalType(a.ty.type) || isIntervalType(b.ty.type)) && a.ty.type != b.ty.type && !a.isNullLit &&
      !b.isNullLit) {
    const Em& iv = isIntervalType(a.ty.type) ? a : b;
    Em& other = isIntervalType(a.ty.type) ? b : a;
    if (!isTextType(other.ty.type) && !other.isBind && other.ty.type != OraType::Unknown)
      throw OraError(932, std::string("inconsistent datatypes: expected ") + oraTypeName(iv.ty.type) +
                              " got " + oraTypeName(other.ty.type));
    other.sql = "ora_to_interval(" + other.sql + ", '" +
                (iv.ty.type == OraType::IntervalYM ? "YEAR TO MONTH" : "DAY TO SECOND") + "')";
    return;
  }
  // Binds and unknown types count as text since their run-time kind is not known here; the NULL
  // literal never does.
  auto isTextish = [](const Em& x) {
    return (isTextType(x.ty.type) || x.isBind || x.ty.type == OraType::Unknown) && !x.isNullLit;
  };
  // The first matching rule wins, tried left side first: numbers, then DATE, then TIMESTAMP.
  // Example: a NUMBER column against '10' wraps the literal in ora_to_number.
  if (a.ty.type == OraType::Number && isTextish(b))
    b.sql = "ora_to_number(" + b.sql + ")";
  else if (b.ty.type == OraType::Number && isTextish(a))
    a.sql = "ora_to_number(" + a.sql + ")";
  else if (a.ty.type == OraType::Date && isTextish(b))
    b.sql = "ora_to_date(" + b.sql + ")";
  else if (b.ty.type == OraType::Date && isTextish(a))
    a.sql = "ora_to_date(" + a.sql + ")";
  else if (a.ty.type == OraType::Timestamp && isTextish(b))
    b.sql = "ora_to_timestamp(" + b.sql + ")";
  else if (b.ty.type == OraType::Timestamp && isTextish(a))
    a.sql = "ora_to_timestamp(" + a.sql + ")";
  // Blank-padded comparison where both sides are CHAR or text literals: the
  // shorter side counts as padded with blanks ('a ' = 'a'). A VARCHAR2 or a
  // bind on either side compares as it is.
  else if (a.isStringLit && b.isStringLit) {
    // Both literals lose their trailing blanks, so 'a ' = 'a' holds.
    a.sql = squote(rtrimBlanks(a.literal));
    b.sql = squote(rtrimBlanks(b.literal));
  } else if (isCharType(a.ty.type) && b.isStringLit && a.ty.size > 0)
    b.sql = squote(padTo(rtrimBlanks(b.literal), a.ty.size));
  else if (isCharType(b.ty.type) && a.isStringLit && b.ty.size > 0)
    a.sql = squote(padTo(rtrimBlanks(a.literal), b.ty.size));
  else if (isCharType(a.ty.type) && isCharType(b.ty.type) && a.ty.size != b.ty.size) {
    // Two CHAR values of different declared sizes compare without trailing blanks; with equal
    // sizes they are already padded alike.
    a.sql = "rtrim(" + a.sql + ", ' ')";
    b.sql = "rtrim(" + b.sql + ", ' ')";
  }
}

// A row value: (a, b) in comparisons and IN lists.
std::string Tx::tupleSql(Expr& e, Scope& sc) {
  // A non-tuple is an ordinary expression; a tuple's elements are translated one by one, with no
  // coercion against the other side.
  if (e.kind != EK::Tuple) return expr(e, sc).sql;
  std::string s = "(";
  for (std::size_t i = 0; i < e.args.size(); ++i) {
    if (i) s += ", ";
    s += expr(*e.args[i], sc).sql;
  }
  return s + ")";
}

Em Tx::compare(Expr& e, Scope& sc) {
  // A row value compared by = or <> with a subquery; other operators and quantified forms go to
  // the branches below.
  if (e.args[0]->kind == EK::Tuple && !e.sub && e.args.size() == 2 && e.text.empty() &&
      e.args[1]->kind == EK::SubQuery && (e.op == "=" || e.op == "<>")) {
    // (a, b) = (SELECT x, y ...): one row at most (ORA-01427), none is NULL
    QueryOut q;
    std::string s = subquerySql(*e.args[1]->sub, sc, &q);
    std::size_t want = e.args[0]->args.size();
    // The subquery must give exactly as many columns as the tuple has elements.
    if (q.cols.size() > want) fail(913, "too many values", e.args[1]->offset);
    if (q.cols.size() < want) fail(947, "not enough values", e.args[1]->offset);
    std::string row;
    // Each column is read as max(qm_one.col): with one row that is its value. With no row no WHEN
    // matches and the CASE is NULL; more than one raises ORA-01427, and LIMIT 2 stops reading at
    // the second row.
    for (std::size_t i = 0; i < q.cols.size(); ++i)
      row += (i ? ", max(qm_one." : "max(qm_one.") + dquote(q.cols[i].name) + ")";
    Em out;
    out.ty = numberType();
    out.sql =
        "(SELECT CASE WHEN count(*) > 1 THEN ora_raise(1427, 'single-row subquery returns more than one "
        "row') WHEN count(*) = 1 THEN " +
        tupleSql(*e.args[0], sc) + " " + e.op + " (" + row + ") END FROM (SELECT * FROM (" + s +
        ") LIMIT 2) AS qm_one)";
    return out;
  }
  // A tuple against a non-subquery operand: SQLite's row-value comparison without coercion.
  if (e.args[0]->kind == EK::Tuple && !e.sub && e.args.size() == 2 && e.text.empty()) {
    Em out;
    out.ty = numberType();
    out.sql = "(" + tupleSql(*e.args[0], sc) + " " + e.op + " " + tupleSql(*e.args[1], sc) + ")";
    return out;
  }
  Em a = expr(*e.args[0], sc);
  Em out;
  out.ty = numberType();
  // A subquery, more than one right operand or an ANY, SOME or ALL word marks a quantified
  // comparison.
  if (e.sub || e.args.size() > 2 || !e.text.empty()) {
    // ANY / SOME / ALL
    bool all = e.text == "ALL";
    std::string op = e.op;
    if (e.sub) {
      QueryOut q;
      std::string s = subquerySql(*e.sub, sc, &q);
      if (q.cols.size() != 1) fail(913, "too many values", e.offset);
      // x op ANY (q) = EXISTS (q where x op col); ALL = NOT EXISTS (q where NOT (x op col))
      std::string col = "qm_q." + dquote(q.cols[0].name);
      Em c;
      c.sql = col;
      c.ty = q.cols[0];
      Em l = a;
      // The left operand is copied for each comparison, since coercePair may rewrite the text of
      // either side.
      coercePair(l, c);
      std::string test = numberCompare(l, c, op);
      // coalesce(test, 0) counts an unknown comparison as false, so ALL fails where some row
      // compares as NULL; ANY simply ignores such rows.
      if (all)
        out.sql = "NOT EXISTS (SELECT 1 FROM (" + s + ") AS qm_q WHERE NOT coalesce(" + test + ", 0))";
      else
        out.sql = "EXISTS (SELECT 1 FROM (" + s + ") AS qm_q WHERE " + test + ")";
      return out;
    }
    std::string s;
    // A list: x = ANY (1, 2) becomes (x = 1 OR x = 2), and ALL joins with AND; checkSize bounds
    // the growing text.
    for (std::size_t i = 1; i < e.args.size(); ++i) {
      Em l = a;
      Em r = expr(*e.args[i], sc);
      coercePair(l, r);
      if (!s.empty()) s += all ? " AND " : " OR ";
      s += numberCompare(l, r, op);
      checkSize(s, e.offset);
    }
    out.sql = "(" + s + ")";
    return out;
  }
  // A tuple on either side with no branch above taken is compared as a row value as it stands.
  if (e.args[0]->kind == EK::Tuple || e.args[1]->kind == EK::Tuple) {
    std::string l = tupleSql(*e.args[0], sc), r = tupleSql(*e.args[1], sc);
    out.sql = "(" + l + " " + e.op + " " + r + ")";
    return out;
  }
  Em b = expr(*e.args[1], sc);
  // LOBs compare only through DBMS_LOB
  for (const Em* m : {&a, &b}) {
    OraType t = m->ty.type;
    if (t == OraType::Clob || t == OraType::NClob || t == OraType::Blob)
      fail(932, std::string("inconsistent datatypes: expected - got ") + oraTypeName(t), e.offset);
  }
  // Coercion runs only after the LOB check, so a LOB never gets converted before being refused.
  coercePair(a, b);
  out.sql = numberCompare(a, b, e.op);
  return out;
}

Em Tx::binary(Expr& e, Scope& sc) {
  Em out;
  if (e.op == "||") {
    // Flatten a chain of concatenations into one variadic call.
    std::vector<Expr*> parts;
    std::function<void(Expr&)> collect = [&](Expr& x) {
      // Only left-nested || nodes sharing e's first token are flattened; any other operand,
      // including a right-hand concatenation, stays one part.
      if (x.kind == EK::Binary && x.op == "||" && x.tokFirst == e.tokFirst) {
        collect(*x.args[0]);
        parts.push_back(x.args[1].get());
      } else {
        parts.push_back(&x);
      }
    };
    collect(e);
    // SQLite functions take at most 127 arguments: nest long chains.
    out.sql = "ora_concat(";
    int size = 0;
    int inCall = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      Em p = expr(*parts[i], sc);
      // After 100 arguments the call so far becomes the first argument of a new ora_concat, so no
      // call holds more than 100. Example: 250 parts give calls of 100, 100 and 52 arguments.
      if (inCall == 100) {
        out.sql = "ora_concat(" + out.sql + ")";
        inCall = 1;
      }
      if (inCall) out.sql += ", ";
      // Dates, intervals and numbers that wideNumber flags are formatted by toText; other values
      // are passed as they are.
      out.sql += isDateTimeType(p.ty.type) || isIntervalType(p.ty.type) || wideNumber(p) ? toText(p) : p.sql;
      ++inCall;
      // The result size adds each part's size, counting 40 where a part has none, and is capped at
      // 4000.
      size += p.ty.size > 0 ? p.ty.size : 40;
    }
    out.sql += ")";
    out.ty = textType(std::min(size, 4000));
    return out;
  }
  Em a = expr(*e.args[0], sc);
  Em b = expr(*e.args[1], sc);
  // Any TIMESTAMP or interval operand sends the whole operation to dateTimeArithmetic.
  if (isIntervalType(a.ty.type) || isIntervalType(b.ty.type) || a.ty.type == OraType::Timestamp ||
      b.ty.type == OraType::Timestamp)
    return dateTimeArithmetic(e, a, b);
  const bool ad = a.ty.type == OraType::Date, bd = b.ty.type == OraType::Date;
  // DATE + n adds the number in either order; DATE + DATE is ORA-00975.
  if (e.op == "+" && (ad || bd)) {
    if (ad && bd) fail(975, "date + date not allowed", e.offset);
    out.sql = ad ? "ora_date_add(" + a.sql + ", " + toNumber(b) + ")"
                 : "ora_date_add(" + b.sql + ", " + toNumber(a) + ")";
    out.ty = dateType();
    return out;
  }
  // DATE - DATE is a NUMBER from ora_date_diff, and DATE - n adds the negated number; a number
  // minus a DATE falls to the numeric path below.
  if (e.op == "-" && ad) {
    if (bd) {
      out.sql = "ora_date_diff(" + a.sql + ", " + b.sql + ")";
      out.ty = numberType();
    } else {
      out.sql = "ora_date_add(" + a.sql + ", -(" + toNumber(b) + "))";
      out.ty = dateType();
    }
    return out;
  }
  out.ty = numberType();
  // Division always goes through ora_div, since its result need not be an integer.
  if (e.op == "/") {
    out.sql = "ora_div(" + toNumber(a) + ", " + toNumber(b) + ")";
    return out;
  }
  // SQLite's own integer arithmetic where no result can pass 64 bits; the
  // exact functions elsewhere (SQLite would turn to binary doubles)
  const int da = intDigitsOf(a), db = intDigitsOf(b);
  // Multiplication adds the operands' digit counts, addition and subtraction take the larger plus
  // one. Example: 9 and 8 digits multiply to at most 17 and stay native; 10 and 9 give 19 and use
  // ora_mul. An operand with intDigitsOf 0 always takes the exact functions.
  const int digits = e.op == "*" ? da + db : std::max(da, db) + 1;
  if (da > 0 && db > 0 && digits <= 18) {
    out.sql = "(" + a.sql + " " + e.op + " " + b.sql + ")";
    out.intDigits = digits;
    return out;
  }
  const char* f = e.op == "+" ? "ora_add(" : e.op == "-" ? "ora_sub(" : "ora_mul(";
  out.sql = f + toNumber(a) + ", " + toNumber(b) + ")";
  return out;
}

std::string Tx::numberCompare(const Em& a, const Em& b, const std::string& op) {
  // Only ordering comparisons need care; =, <> and any other operator use SQLite's own comparison.
  const std::string native = "(" + a.sql + " " + op + " " + b.sql + ")";
  if (op != "<" && op != "<=" && op != ">" && op != ">=") return native;
  // NULL literals, ROWIDs and operands where neither side is a number compare natively.
  if (a.isNullLit || b.isNullLit || !a.rowidRaw.empty() || !b.rowidRaw.empty()) return native;
  if (!isNumberType(a.ty.type) && !isNumberType(b.ty.type)) return native;
  auto other = [](const Em& x) {
    return isNumberType(x.ty.type) || isTextType(x.ty.type) || x.isBind || x.ty.type == OraType::Unknown;
  };
  if (!other(a) || !other(b)) return native;
  // Two narrow numbers need only the native comparison.
  if (narrowNumber(a) && narrowNumber(b)) return native;
  // SQLite puts every BLOB (a Decimal) after every INTEGER and REAL: beside
  // a literal a double holds, its own comparison still picks the rows (an
  // index too) and the exact one looks at the BLOBs only.
  const Em* col = &a;
  const Em* lit = &b;
  std::string o = op;
  // A narrow literal on the left is moved to the right and the operator flipped: 5 < x becomes x >
  // 5.
  if (a.narrowLiteral && !b.narrowLiteral) {
    std::swap(col, lit);
    o = op[0] == '<' ? ">" + op.substr(1) : "<" + op.substr(1);
  }
  if (lit->narrowLiteral) {
    const std::string c = col->sql, k = lit->sql;
    const std::string exact = "ora_cmp(" + c + ", " + k + ") " + o + " 0";
    // For x < k every native hit is kept, and X'' (the lowest BLOB) adds BLOB values of x that
    // ora_cmp confirms. For x > k the native test already takes every BLOB, so it is narrowed to
    // non-BLOB x or BLOBs that ora_cmp confirms.
    if (o[0] == '<') return "(" + c + " " + o + " " + k + " OR (" + c + " >= X'' AND " + exact + "))";
    return "(" + c + " " + o + " " + k + " AND (" + c + " < X'' OR " + exact + "))";
  }
  // Example with x < :b: a native hit counts where :b is not a BLOB, x is a BLOB, or ora_cmp
  // agrees; the second branch covers a BLOB x beside a non-BLOB bind, which native ordering always
  // rejects.
  if (a.isBind != b.isBind) {
    // beside a bind, either kind at run time: SQLite's comparison where both
    // sides are of one kind, the exact one across kinds; each half of the OR
    // is a range of the column (an index serves both)
    const Em& x = a.isBind ? b : a;
    const Em& k = a.isBind ? a : b;
    // A bind on the left is moved to the right by flipping the operator, as for literals.
    if (a.isBind)
      o = op[0] == '<' ? ">" + op.substr(1) : "<" + op.substr(1);
    else
      o = op;
    const std::string c = x.sql, v = k.sql, exact = "ora_cmp(" + c + ", " + v + ") " + o + " 0";
    const bool less = o[0] == '<';
    const std::string cBlob = c + " >= X''", cNum = c + " < X''", kBlob = v + " >= X''", kNum = v + " < X''";
    if (less)
      return "((" + c + " " + o + " " + v + " AND (" + kNum + " OR " + cBlob + " OR " + exact + ")) OR (" +
             cBlob + " AND " + kNum + " AND " + exact + "))";
    return "((" + c + " " + o + " " + v + " AND (" + kBlob + " OR " + cNum + " OR " + exact + ")) OR (" +
           cNum + " AND " + kBlob + " AND " + exact + "))";
  }
  // Otherwise the exact comparison decides: ora_cmp's result is compared with 0.
  return "(ora_cmp(" + a.sql + ", " + b.sql + ") " + op + " 0)";
}

IntervalQualifier Tx::qualifierAt(const std::string& text, int offset) const {
  // Parse errors are rethrown with the expression's offset so they point into the statement.
  try {
    return parseIntervalQualifier(text);
  } catch (OraError& err) {
    err.setOffset(offset);
    throw;
  }
}

// Arithmetic where a TIMESTAMP or an INTERVAL takes part: a TIMESTAMP plus
// days is a DATE; the difference of two points in time is a DAY TO SECOND
// interval; a point moved by an interval keeps its type; intervals add to
// their own kind and scale by numbers.
Em Tx::dateTimeArithmetic(const Expr& e, const Em& a, const Em& b) {
  Em out;
  const OraType at = a.ty.type, bt = b.ty.type;
  const bool aPoint = isDateTimeType(at), bPoint = isDateTimeType(bt);
  const bool aIv = isIntervalType(at), bIv = isIntervalType(bt);
  // mismatch reports ORA-00932, expecting the left operand's type when it is a point or interval,
  // NUMBER otherwise.
  auto mismatch = [&]() -> Em {
    fail(932,
         std::string("inconsistent datatypes: expected ") + (aIv || aPoint ? oraTypeName(at) : "NUMBER") +
             " got " + (a.isNullLit ? "NUMBER" : oraTypeName(bt)),
         e.offset);
  };
  // Only a TIMESTAMP brings fractional digits to a difference; a DATE counts as 0.
  auto scaleOf = [](const Em& x) { return x.ty.type == OraType::Timestamp ? x.ty.scale : 0; };
  if (e.op == "+" || e.op == "-") {
    if (aPoint && bPoint) {
      if (e.op == "+") fail(975, "date + date not allowed", e.offset);
      out.sql = "ora_ts_diff(" + a.sql + ", " + b.sql + ")";
      // Example: TIMESTAMP(3) - DATE gives DAY(9) TO SECOND(6), as mixed types take at least 6
      // digits; TIMESTAMP(3) - TIMESTAMP(3) gives SECOND(3).
      out.ty = intervalType(false, 9, std::max({scaleOf(a), scaleOf(b), at == bt ? 0 : 6}));
      return out;
    }
    // A point on the left takes any right operand; a point on the right is accepted only with +.
    if ((aPoint && (bIv || !isIntervalType(bt))) || (bPoint && e.op == "+")) {
      const Em& p = aPoint ? a : b;
      const Em& n = aPoint ? b : a;
      std::string amount = isIntervalType(n.ty.type) || n.isNullLit ? n.sql : toNumber(n);
      if (e.op == "-") amount = "-(" + amount + ")";
      // The unit letter passed to ora_dt_add depends on the amount's kind: year-month interval,
      // day-second interval, or a plain number.
      const char* unit = n.ty.type == OraType::IntervalYM   ? "'M'"
                         : n.ty.type == OraType::IntervalDS ? "'S'"
                                                            : "'D'";
      // a number of days turns a TIMESTAMP into a DATE
      bool ts = p.ty.type == OraType::Timestamp && isIntervalType(n.ty.type);
      out.sql = "ora_dt_add(" + p.sql + ", " + amount + ", " + unit + ", " + (ts ? "1" : "0") + ")";
      // So a TIMESTAMP keeps its type only when moved by an interval; every other move, including
      // a DATE moved by an interval, is typed DATE.
      out.ty = ts ? p.ty : dateType();
      return out;
    }
    // Intervals of one kind add and subtract natively, taking the larger precision and scale of
    // the two; NULL joins any interval.
    if (aIv && (bt == at || b.isNullLit)) {
      out.sql = "(" + a.sql + " " + e.op + " " + b.sql + ")";
      out.ty = intervalType(at == OraType::IntervalYM, std::max(a.ty.precision, b.ty.precision),
                            std::max(a.ty.scale, b.ty.scale));
      return out;
    }
    mismatch();
  }
  if (e.op == "*" || e.op == "/") {
    const Em* iv = aIv ? &a : &b;
    const Em* n = aIv ? &b : &a;
    // Only interval times number, number times interval and interval divided by number are
    // allowed.
    if (aPoint || bPoint || (aIv && bIv) || (e.op == "/" && !aIv)) mismatch();
    std::string num = toNumber(*n);
    out.sql = e.op == "*" ? "ora_mul(" + iv->sql + ", " + num + ")" : "ora_div(" + iv->sql + ", " + num + ")";
    // A year-month result is truncated by ora_trunc.
    if (iv->ty.type == OraType::IntervalYM) out.sql = "ora_trunc(" + out.sql + ")";
    out.ty = iv->ty;
    return out;
  }
  return mismatch();
}

Em Tx::expr(Expr& e, Scope& sc) {
  // Some constructs repeat an operand's text (DECODE, BETWEEN) or emit a
  // condition twice; bounds on the work and on the text keep pathological
  // nestings from running away.
  if (++work_ > kMaxWork) fail(0, "statement is too complex", e.offset);
  Em r = exprImpl(e, sc);
  // Inside a grouping set, an expression whose text is rolled up there becomes NULL; GROUPING sets
  // keepGroupValues and aggregates set inAggregate so they still see the real text.
  if (!sc.rolledUp.empty() && !sc.keepGroupValues && !sc.inAggregate && sc.rolledUp.count(r.sql)) {
    // a GROUP BY expression this grouping set rolls up
    r.sql = "NULL";
    // The flags that would steer coercion of the old text are cleared with it, and the value
    // becomes nullable.
    r.isBind = r.isStringLit = false;
    r.rowidRaw.clear();
    r.ty.nullable = true;
  }
  if (r.sql.size() > kMaxSqlText) fail(0, "statement is too complex", e.offset);
  return r;
}

// Every expression kind; names go to name(), calls to call(), operators to
// binary() / compare(). Call it through expr(), which bounds the text's size.
// Literals keep Oracle's types: '' is NULL, a string literal is remembered
// for the comparisons that pad CHAR.
Em Tx::exprImpl(Expr& e, Scope& sc) {
  Em out;
  switch (e.kind) {
    case EK::Null:
      out.sql = "NULL";
      out.isNullLit = true;
      out.ty = textType(0);
      return out;
    case EK::Number: return numberLiteral(e);
    case EK::String:
      if (e.text.empty()) {
        out.sql = "NULL";
        out.isNullLit = true;
        out.ty = textType(0);
        return out;
      }
      out.sql = squote(e.text);
      // The literal is typed by its length, so 'abc' is text of size 3; its text is kept for the
      // CHAR padding in coercePair.
      out.ty = textType(static_cast<int>(e.text.size()));
      out.isStringLit = true;
      out.literal = e.text;
      return out;
    case EK::Bind:
      out.sql = bindRef(e.text);
      // A bind is typed as text of 4000 and flagged, so coercePair and numberCompare treat it as
      // of unknown run-time kind.
      out.ty = textType(4000);
      out.isBind = true;
      return out;
    case EK::Name: return name(e, sc);
    case EK::Call: return call(e, sc);
    case EK::Unary: return unaryExpr(e, sc);
    case EK::Binary: return binary(e, sc);
    case EK::Compare: return compare(e, sc);
    case EK::And:
    case EK::Or: {
      out.sql = "(";
      for (std::size_t i = 0; i < e.args.size(); ++i) {
        if (i) out.sql += e.kind == EK::And ? " AND " : " OR ";
        out.sql += expr(*e.args[i], sc).sql;
      }
      out.sql += ")";
      out.ty = numberType();
      return out;
    }
    case EK::IsNull: {
      Em a = expr(*e.args[0], sc);
      out.sql = "(" + a.sql + (e.negated ? " IS NOT NULL)" : " IS NULL)");
      out.ty = numberType();
      return out;
    }
    case EK::Like: {
      Em a = expr(*e.args[0], sc);
      Em b = expr(*e.args[1], sc);
      // Both operands are turned to text, so a number or DATE matches LIKE against its character
      // form.
      out.sql = "(" + toText(a) + (e.negated ? " NOT LIKE " : " LIKE ") + toText(b);
      if (e.args.size() > 2) out.sql += " ESCAPE " + expr(*e.args[2], sc).sql;
      out.sql += ")";
      out.ty = numberType();
      return out;
    }
    case EK::Between: {
      Em a = expr(*e.args[0], sc);
      Em lo = expr(*e.args[1], sc);
      Em hi = expr(*e.args[2], sc);
      // x is coerced separately against each bound, since the bounds may need different
      // conversions of x; x's text appears twice in the result.
      Em a1 = a, a2 = a;
      coercePair(a1, lo);
      coercePair(a2, hi);
      out.sql = "(" + std::string(e.negated ? "NOT " : "") + "(" + numberCompare(a1, lo, ">=") + " AND " +
                numberCompare(a2, hi, "<=") + "))";
      out.ty = numberType();
      return out;
    }
    case EK::InList: return inListExpr(e, sc);
    case EK::InQuery: return inQueryExpr(e, sc);
    case EK::Exists:
      out.sql = "EXISTS (" + subquerySql(*e.sub, sc) + ")";
      out.ty = numberType();
      return out;
    case EK::SubQuery: return scalarSubquery(e, sc);
    case EK::Case: return caseExpr(e, sc);
    // The error offset is that of the first element's last token when it lies within the token
    // list, else the tuple's own.
    case EK::Tuple:
      // A row value only stands in comparisons and IN lists.
      fail(907, "missing right parenthesis",
           e.args[0]->tokLast < toks_->size() ? (*toks_)[e.args[0]->tokLast].offset : e.offset);
    case EK::Cast: return castExpr(e, sc);
    case EK::DateLit: return dateLiteral(e);
    case EK::Star:
    case EK::Default: fail(936, "missing expression", e.offset);
  }
  fail(936, "missing expression", e.offset);
}

// A number literal: an exact integer, a Decimal's bytes where a double
// would lose digits, else the text as SQLite reads it.
Em Tx::numberLiteral(Expr& e) {
  Em out;
  std::string t = e.text;
  // Example: '.5' becomes 0.5 and '5.' becomes 5.0, forms SQLite reads as numbers.
  if (!t.empty() && t[0] == '.') t = "0" + t;
  if (!t.empty() && t.back() == '.') t += "0";
  out.sql = t;
  out.ty = numberType();
  out.numberLiteral = true;
  std::optional<Value> v;
  try {
    // The original text, not the adjusted one, is parsed; a parse error is rethrown with the
    // literal's offset.
    v = num::parse(e.text);
  } catch (OraError& err) {
    err.setOffset(e.offset);
    throw;
  }
  // An integer is written as plain decimal digits, with intDigits from its digit count (at least
  // 1) for the native-arithmetic check.
  if (v && v->kind() == Value::Kind::Integer) {
    out.sql = std::to_string(v->asInteger());
    out.intDigits = static_cast<int>(num::digitsOf(*v).point);
    if (out.intDigits < 1) out.intDigits = 1;
    out.narrowLiteral = true;
  } else if (v && v->kind() == Value::Kind::Decimal) {
    // more digits than a double holds: the Decimal's bytes
    static const char* hex = "0123456789ABCDEF";
    // Each byte becomes two uppercase hex digits, high nibble first, inside an X'...' BLOB
    // literal.
    out.sql = "X'";
    const Decimal& d = v->asDecimal();
    for (int i = 0; i < d.size; ++i) {
      out.sql += hex[d.bytes[i] >> 4];
      out.sql += hex[d.bytes[i] & 15];
    }
    out.sql += "'";
  } else {
    // Any other value keeps the adjusted text and counts as a narrow literal.
    out.narrowLiteral = true;
  }
  return out;
}

// NOT, PRIOR, CONNECT_BY_ROOT and the signs; PRIOR and CONNECT_BY_ROOT
// read the hierarchy's columns (ORA-00976 where there is none).
Em Tx::unaryExpr(Expr& e, Scope& sc) {
  Em out;
  if (e.op == "NOT") {
    Em a = expr(*e.args[0], sc);
    out.sql = "(NOT " + a.sql + ")";
    out.ty = numberType();
    return out;
  }
  if (e.op == "PRIOR" && sc.priorQual.empty() && !sc.hierH.empty() && sc.flatQual == sc.hierS) {
    // PRIOR in the select list: the parent row's value, carried down
    // the walk (NULL at a root)
    std::string saved = sc.flatQual, savedLevel = sc.levelSql;
    // With a path walk the parent's values are read through the qm_p alias, otherwise through the
    // hierarchy's own row.
    sc.flatQual = sc.hierPath ? "qm_p" + sc.hierH.substr(4) : sc.hierH;
    sc.levelSql = sc.hierH + ".qm_lvl";
    Em a = expr(*e.args[0], sc);
    sc.flatQual = saved;
    sc.levelSql = savedLevel;
    // Each PRIOR or CONNECT_BY_ROOT adds a numbered qm_x column to hierCols, pairing its value at
    // a root with its expression for the next step; for PRIOR that is NULL at a root and the
    // parent's value below.
    std::string col = "qm_x" + std::to_string(sc.hierCols.size() + 1);
    sc.hierCols.emplace_back("NULL", a.sql);
    out.sql = sc.hierH + "." + col;
    out.ty = a.ty;
    out.ty.nullable = true;
    return out;
  }
  // Inside the CONNECT BY condition, PRIOR resolves its operand's names against priorQual, the
  // parent side.
  if (e.op == "PRIOR") {
    if (sc.priorQual.empty()) {
      // PRIOR outside CONNECT BY: not supported beyond the condition
      fail(976, "Specified pseudocolumn or operator not allowed here.", e.offset);
    }
    std::string saved = sc.flatQual;
    sc.flatQual = sc.priorQual;
    Em a = expr(*e.args[0], sc);
    sc.flatQual = saved;
    return a;
  }
  if (e.op == "CONNECT_BY_ROOT") {
    if (sc.hierH.empty() || sc.flatQual != sc.hierS)
      fail(976, "Specified pseudocolumn or operator not allowed here.", e.offset);
    // the root's value: LEVEL is 1 there
    std::string saved = sc.flatQual, savedLevel = sc.levelSql;
    sc.flatQual = sc.hierC;
    sc.levelSql = "1";
    Em a = expr(*e.args[0], sc);
    sc.flatQual = saved;
    sc.levelSql = savedLevel;
    std::string col = "qm_x" + std::to_string(sc.hierCols.size() + 1);
    sc.hierCols.emplace_back(a.sql, sc.hierH + "." + col);
    a.sql = sc.hierH + "." + col;
    return a;
  }
  Em a = expr(*e.args[0], sc);
  // Unary plus returns the operand unchanged, type included.
  if (e.op == "+") return a;
  if (isIntervalType(a.ty.type)) {
    out.sql = "(-" + a.sql + ")";
    out.ty = a.ty;
    return out;
  }
  if (isDateTimeType(a.ty.type))
    fail(932, std::string("inconsistent datatypes: expected NUMBER got ") + oraTypeName(a.ty.type), e.offset);
  out.ty = numberType();
  // Negating a value with known integer digits stays native SQLite; other values go through
  // ora_neg.
  if (intDigitsOf(a) > 0) {
    out.sql = "(-" + a.sql + ")";
    out.intDigits = intDigitsOf(a);
  } else {
    out.sql = "ora_neg(" + toNumber(a) + ")";
  }
  return out;
}

// x [NOT] IN (list) and (a, b) IN ((..), (..)): each item coerced with x.
Em Tx::inListExpr(Expr& e, Scope& sc) {
  Em out;
  // A tuple on the left takes each item as a row value inside IN (VALUES ...), with no coercion.
  bool tuple = e.args[0]->kind == EK::Tuple;
  if (tuple) {
    std::string list;
    for (std::size_t i = 1; i < e.args.size(); ++i) {
      if (i > 1) list += ", ";
      list += tupleSql(*e.args[i], sc);
    }
    out.sql =
        "(" + tupleSql(*e.args[0], sc) + (e.negated ? " NOT IN (VALUES " : " IN (VALUES ") + list + "))";
    out.ty = numberType();
    return out;
  }
  Em a = expr(*e.args[0], sc);
  std::string list;
  std::string lhs = a.sql;
  for (std::size_t i = 1; i < e.args.size(); ++i) {
    // Each item is coerced against its own copy of x; where coercion rewrites x's text, that text
    // becomes the left side.
    Em l = a;
    Em x = expr(*e.args[i], sc);
    if (!tuple) coercePair(l, x);
    if (!tuple && l.sql != a.sql) lhs = l.sql;
    if (i > 1) list += ", ";
    list += x.sql;
    checkSize(list, e.offset);
  }
  if (tuple && e.args.size() > 1 && e.args[1]->kind == EK::Tuple) {
    // (a, b) IN ((1, 2), (3, 4)) -> row values
    list = "VALUES " + list;
  }
  out.sql = "(" + lhs + (e.negated ? " NOT IN (" : " IN (") + list + "))";
  out.ty = numberType();
  return out;
}

// x [NOT] IN (subquery): the column counts must match (ORA-00913 / 00947);
// the subquery's column converted where x's type needs it.
Em Tx::inQueryExpr(Expr& e, Scope& sc) {
  Em out;
  Em a;
  if (e.args[0]->kind == EK::Tuple) {
    // A tuple on the left is typed as generic text, without coercion against the subquery's
    // columns.
    a.sql = tupleSql(*e.args[0], sc);
    a.ty = textType();
  } else {
    a = expr(*e.args[0], sc);
  }
  QueryOut q;
  std::string s = subquerySql(*e.sub, sc, &q);
  std::size_t want = e.args[0]->kind == EK::Tuple ? e.args[0]->args.size() : 1;
  if (q.cols.size() > want) fail(913, "too many values", e.sub->offset);
  if (q.cols.size() < want) fail(947, "not enough values", e.sub->offset);
  std::string lhs = a.sql;
  if (want == 1 && q.cols.size() == 1) {
    Em c;
    c.ty = q.cols[0];
    // A placeholder x stands for the subquery's column during coercion. If coercion wraps it, the
    // conversion moves into the subquery. Example: a NUMBER left side against a text column gives
    // SELECT ora_to_number(qm_q."COL") FROM (...) AS qm_q.
    c.sql = "x";
    Em l = a;
    coercePair(l, c);
    lhs = l.sql;
    if (c.sql != "x") {
      // the subquery's column needs converting
      s = "SELECT " + std::string(c.sql).replace(c.sql.find("x"), 1, "qm_q." + dquote(q.cols[0].name)) +
          " FROM (" + s + ") AS qm_q";
    }
  }
  out.sql = "(" + lhs + (e.negated ? " NOT IN (" : " IN (") + s + "))";
  out.ty = numberType();
  return out;
}

// A scalar subquery: one column, at most one row (ORA-01427).
Em Tx::scalarSubquery(Expr& e, Scope& sc) {
  Em out;
  QueryOut q;
  std::string s = subquerySql(*e.sub, sc, &q);
  if (q.cols.size() != 1) fail(913, "too many values", e.offset);
  // More than one row is ORA-01427 (SQLite would take the first).
  std::string col = "qm_one." + dquote(q.cols[0].name);
  // LIMIT 2 reads just enough rows to tell one from many; max() yields the single row's value, or
  // NULL when there is none.
  out.sql =
      "(SELECT CASE WHEN count(*) > 1 THEN ora_raise(1427, 'single-row subquery returns more than one row') "
      "ELSE max(" +
      col + ") END FROM (" + s + " LIMIT 2) AS qm_one)";
  // Where compoundSafe is false, the query is wrapped as SELECT * FROM (...) before LIMIT applies,
  // rather than LIMIT being appended to its text.
  if (!q.compoundSafe)
    out.sql =
        "(SELECT CASE WHEN count(*) > 1 THEN ora_raise(1427, 'single-row subquery returns more than one row') "
        "ELSE max(" +
        col + ") END FROM (SELECT * FROM (" + s + ") LIMIT 2) AS qm_one)";
  out.ty = q.cols[0];
  // A scalar subquery can return no row, so it is always nullable.
  out.ty.nullable = true;
  return out;
}

// Simple and searched CASE: the results of one kind, the first non-NULL
// result's (ORA-00932 otherwise).
Em Tx::caseExpr(Expr& e, Scope& sc) {
  Em out;
  std::size_t i = 0;
  Em base;
  // For a simple CASE the base comes first; the arguments then alternate WHEN and THEN, with ELSE
  // last when present.
  if (e.hasBase) base = expr(*e.args[i++], sc);
  std::size_t end = e.args.size() - (e.hasElse ? 1 : 0);
  std::vector<Em> results;
  std::vector<std::string> whens;
  for (; i + 1 < end + 1 && i < end; i += 2) {
    if (e.hasBase) {
      Em l = base;
      Em w = expr(*e.args[i], sc);
      coercePair(l, w);
      // Example: CASE x WHEN 1 THEN ... gives x = 1 after coercion; the base's text is repeated in
      // every WHEN.
      whens.push_back(l.sql + " = " + w.sql);
      checkSize(whens.back(), e.offset);
      // The repeated base text is bounded too: when WHEN count times base length passes
      // kMaxSqlText, checkSize is given an over-long string so it raises its error.
      if (whens.size() * base.sql.size() > kMaxSqlText)
        checkSize(std::string(kMaxSqlText + 1, ' '), e.offset);
    } else {
      whens.push_back(expr(*e.args[i], sc).sql);
    }
    results.push_back(expr(*e.args[i + 1], sc));
  }
  Em elseEm;
  bool hasElse = e.hasElse;
  if (hasElse) elseEm = expr(*e.args.back(), sc);
  // Result type: the first non-NULL result; the others must be of its kind
  ColumnDesc ty = textType(0);
  // A CASE whose results are all NULL stays zero-length text.
  const Em* first = nullptr;
  for (auto& r : results)
    if (!r.isNullLit) {
      ty = r.ty;
      first = &r;
      break;
    }
  auto family = [](OraType t) {
    if (t == OraType::Number || t == OraType::Float) return 'N';
    if (t == OraType::Varchar2 || t == OraType::Char || t == OraType::NVarchar2 || t == OraType::NChar ||
        t == OraType::Long)
      return 'C';
    if (t == OraType::Date || t == OraType::Timestamp) return 'D';
    return '?';
  };
  auto sameKind = [&](const Em& r, int offset) {
    if (!first || r.isNullLit || r.isBind || first->isBind) return;
    char a = family(first->ty.type), b = family(r.ty.type);
    if (a != '?' && b != '?' && a != b)
      fail(932,
           std::string("inconsistent datatypes: expected ") + oraTypeName(first->ty.type) + " got " +
               (r.isStringLit ? "CHAR" : oraTypeName(r.ty.type)),
           offset);
  };
  // Families are numbers, character types and dates; any other type gives '?' and is never
  // reported, and NULLs and binds fit any family. The offset of result k is its THEN argument: 2 +
  // 2k after a base, 1 + 2k without.
  for (std::size_t k = 0; k < results.size(); ++k)
    sameKind(results[k], e.args[e.hasBase ? 2 + 2 * k : 1 + 2 * k]->offset);
  if (hasElse) sameKind(elseEm, e.args.back()->offset);
  out.sql = "(CASE";
  for (std::size_t k = 0; k < whens.size(); ++k) {
    std::string rs = results[k].sql;
    // With a NUMBER result type the other non-NULL results go through toNumber; non-number result
    // types are not converted.
    if (ty.type == OraType::Number && !results[k].isNullLit && results[k].ty.type != OraType::Number)
      rs = toNumber(results[k]);
    out.sql += " WHEN " + whens[k] + " THEN " + rs;
    checkSize(out.sql, e.offset);
  }
  if (hasElse) {
    std::string es = elseEm.sql;
    if (ty.type == OraType::Number && !elseEm.isNullLit && elseEm.ty.type != OraType::Number)
      es = toNumber(elseEm);
    out.sql += " ELSE " + es;
  }
  out.sql += " END)";
  out.ty = ty;
  out.ty.nullable = true;
  return out;
}

// CAST(x AS type): to a number (rounded to its scale), TIMESTAMP, INTERVAL,
// DATE or text (CHAR padded).
Em Tx::castExpr(Expr& e, Scope& sc) {
  Em out;
  // When castToType fills out, its result stands.
  if (castToType(e, sc, out)) return out;
  Em a = expr(*e.args[0], sc);
  std::string t = e.text;
  std::string up;
  // Uppercases ASCII letters only.
  for (char c : t) up += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  // the type's first word: NUMBER(5,2) -> NUMBER, DOUBLE PRECISION -> DOUBLE
  const std::string word = up.substr(0, up.find_first_of(" ("));
  // INTEGER, INT and SMALLINT round to whole numbers; FLOAT, REAL and DOUBLE convert without
  // fitting a precision.
  const bool whole = word == "INTEGER" || word == "INT" || word == "SMALLINT";
  const bool binary = word == "FLOAT" || word == "REAL" || word == "DOUBLE";
  if (word == "NUMBER" || word == "DECIMAL" || word == "DEC" || word == "NUMERIC" || whole || binary) {
    out.sql = toNumber(a);
    out.ty = numberType();
    if (whole) {
      out.sql = "ora_round(" + out.sql + ")";
    } else if (auto open = up.find('('); open != std::string::npos && !binary) {
      // NUMBER(p[,s]): the value rounded to the scale, too large ORA-01438
      std::string args = up.substr(open + 1);
      // Example: NUMBER(5,2) gives precision 5 and scale 2; NUMBER(*,2) fits with precision 0 and
      // scale 2 and leaves the type's precision unset.
      int precision = std::atoi(args.c_str());
      int scale = 0;
      if (auto comma = args.find(','); comma != std::string::npos)
        scale = std::atoi(args.c_str() + comma + 1);
      if (args.find('*') == std::string::npos) {
        out.sql =
            "ora_num_fit(" + out.sql + ", " + std::to_string(precision) + ", " + std::to_string(scale) + ")";
        out.ty.precision = precision;
        out.ty.scale = scale;
      } else {
        out.sql = "ora_num_fit(" + out.sql + ", 0, " + std::to_string(scale) + ")";
      }
    }
  } else if (up.rfind("TIMESTAMP", 0) == 0) {
    int digits = 6;
    // TIMESTAMP(3) gives 3 fractional digits; without parentheses 6.
    if (auto p = up.find('('); p != std::string::npos) digits = std::atoi(up.c_str() + p + 1);
    if (isIntervalType(a.ty.type) || a.ty.type == OraType::Number)
      fail(932, std::string("inconsistent datatypes: expected TIMESTAMP got ") + oraTypeName(a.ty.type),
           e.offset);
    out.sql = "ora_ts(" + a.sql + ", " + std::to_string(digits) + ")";
    out.ty = timestampType(digits);
  } else if (up.rfind("INTERVAL", 0) == 0) {
    // The qualifier after INTERVAL is parsed to type the result; an interval of the other kind is
    // ORA-00932.
    IntervalQualifier q = qualifierAt(up.substr(8), e.offset);
    if (isIntervalType(a.ty.type) && a.ty.type != (q.yearToMonth ? OraType::IntervalYM : OraType::IntervalDS))
      fail(932,
           std::string("inconsistent datatypes: expected ") +
               (q.yearToMonth ? "INTERVAL YEAR TO MONTH" : "INTERVAL DAY TO SECOND") + " got " +
               oraTypeName(a.ty.type),
           e.offset);
    // An interval of the same kind keeps its text; other values are converted from their text form
    // with the qualifier's text.
    out.sql = isIntervalType(a.ty.type) ? a.sql
                                        : "ora_to_interval(" + toText(a) + ", " + squote(up.substr(8)) + ")";
    out.ty = intervalType(q.yearToMonth, q.leading, q.fraction);
  } else if (up.rfind("DATE", 0) == 0) {
    out.sql = a.ty.type == OraType::Date ? a.sql : "ora_to_date(" + a.sql + ")";
    out.ty = dateType();
  } else {
    // Other targets are text sized from the number after '(' when present.
    out.sql = toText(a);
    out.ty = textType();
    auto p = up.find('(');
    if (p != std::string::npos) out.ty.size = std::atoi(up.c_str() + p + 1);
    // A target starting with CHAR is blank-padded to its size, 1 when none is given: CHAR(5) of
    // 'ab' pads to five characters.
    if (up.rfind("CHAR", 0) == 0) {
      out.ty.type = OraType::Char;
      out.sql = "ora_char_pad(" + out.sql + ", " + std::to_string(out.ty.size > 0 ? out.ty.size : 1) + ")";
    }
  }
  return out;
}

// DATE, TIMESTAMP and INTERVAL literals.
Em Tx::dateLiteral(Expr& e) {
  Em out;
  if (e.op == "INTERVAL") {
    // The literal's text is parsed here only to check it, with errors pointed at the literal; the
    // run-time conversion gets the same text and qualifier.
    IntervalQualifier q = qualifierAt(e.parts.empty() ? std::string() : e.parts[0], e.offset);
    try {
      parseInterval(e.text, q);
    } catch (OraError& err) {
      err.setOffset(e.offset);
      throw;
    }
    out.sql = "ora_to_interval(" + squote(e.text) + ", " + squote(e.parts[0]) + ")";
    out.ty = intervalType(q.yearToMonth, q.leading, q.fraction);
    return out;
  }
  if (e.op == "TIMESTAMP") {
    // TIMESTAMP literals carry 9 fractional digits; DATE literals use the fixed format YYYY-MM-DD.
    out.sql = "ora_to_timestamp(" + squote(e.text) + ", 'YYYY-MM-DD HH24:MI:SS.FF')";
    out.ty = timestampType(9);
    return out;
  }
  out.sql = "ora_to_date(" + squote(e.text) + ", 'YYYY-MM-DD')";
  out.ty = dateType();
  return out;
}

// PARTITION BY of an OVER clause ("" without one).
std::string Tx::partitionSql(Expr& e, Scope& sc) {
  std::string s;
  // Example: PARTITION BY a, b gives "PARTITION BY " followed by the two translated expressions.
  for (std::size_t i = 0; i < e.partitionBy.size(); ++i) {
    s += i ? ", " : "PARTITION BY ";
    s += expr(*e.partitionBy[i], sc).sql;
  }
  return s;
}

// MIN / MAX / SUM / AVG / COUNT ... KEEP (DENSE_RANK FIRST|LAST ORDER BY
// keys) [OVER (PARTITION BY ...)]: the ora_keep_* aggregates, fed with the
// value and each key with its direction.
Em Tx::keepAggregate(Expr& e, Scope& sc) {
  const std::string fn = e.parts.size() == 1 ? e.parts[0] : "";
  // Only these five functions take KEEP; with OVER a KEEP aggregate may partition but not order or
  // frame.
  if (fn != "MIN" && fn != "MAX" && fn != "SUM" && fn != "AVG" && fn != "COUNT")
    fail(30484, "missing window specification for this function", e.offset);
  if (e.hasOver && (!e.overOrder.empty() || !e.text.empty()))
    fail(30487, "ORDER BY not allowed here", e.offset);
  // COUNT(*) takes no argument, every other form exactly one.
  if (e.star ? !e.args.empty() : e.args.size() != 1) fail(909, "invalid number of arguments", e.offset);
  // Without OVER it is an aggregate of the block and may not sit inside another; with OVER it is
  // analytic and skips that check.
  if (!e.hasOver) {
    if (sc.inAggregate) fail(935, "group function is nested too deeply", e.offset);
    sc.sawAggregate = true;
  }
  bool saved = sc.inAggregate;
  sc.inAggregate = true;
  Em out;
  std::string f = fn;
  for (auto& c : f) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  Em v;
  if (e.star) {
    // COUNT(*) feeds the constant 1 as the value.
    v.sql = "1";
    v.ty = numberType();
  } else {
    v = expr(*e.args[0], sc);
  }
  out.sql = "ora_keep_" + f + "(" + (fn == "SUM" || fn == "AVG" ? toNumber(v) : v.sql) + ", " +
            (e.keepLast ? "1" : "0");
  for (auto& o : e.keepOrder) {
    // Each key passes 1 for DESC plus 2 for NULLS first; nulls come first when o.nulls is 1, or
    // when it is 0 and the key is descending. Example: x DESC gives 3, x with o.nulls 1 gives 2,
    // plain x gives 0.
    bool nullsFirst = o.nulls == 1 || (o.nulls == 0 && o.desc);
    out.sql += ", " + expr(*o.expr, sc).sql + ", " + std::to_string((o.desc ? 1 : 0) + (nullsFirst ? 2 : 0));
  }
  // inAggregate is set back before the OVER clause, so partition expressions are translated as
  // outside the aggregate.
  sc.inAggregate = saved;
  out.sql += ")";
  if (e.hasOver) out.sql += " OVER (" + partitionSql(e, sc) + ")";
  out.ty = fn == "MIN" || fn == "MAX" ? v.ty : numberType();
  out.ty.nullable = true;
  return out;
}

// A function call in `sc`: Oracle's built-in functions, aggregates and
// analytic calls (OVER), then the stored functions the resolver finds.
// Returns the SQLite text (mostly calls of the ora_* functions registered by
// registerFunctions) and the type Oracle describes. Checks the argument count
// (ORA-00909); an unknown name is ORA-00904.
Em Tx::call(Expr& e, Scope& sc) {
  const std::string fn = e.parts.size() == 1 ? e.parts[0] : "";
  // KEEP calls go first since their names are also aggregate names.
  if (e.hasKeep) return keepAggregate(e, sc);
  // each group answers for its own names (they do not overlap)
  for (auto group : {&Tx::analyticCall, &Tx::groupingCall, &Tx::callAggregate, &Tx::callConnectByPath,
                     &Tx::callConditional, &Tx::callConversion, &Tx::callNumericFunction,
                     &Tx::callTextFunction, &Tx::callDateFunction, &Tx::callSessionFunction})
    if (std::optional<Em> r = (this->*group)(e, sc, fn)) return std::move(*r);
  // A name no group claims is a constructor or stored function, or ORA-00904.
  return callStoredFunction(e, sc);
}

// Checks a call's argument count (ORA-00909).
void Tx::argCount(const Expr& e, std::size_t lo, std::size_t hi) {
  if (e.args.size() < lo || e.args.size() > hi) fail(909, "invalid number of arguments", e.offset);
}

// Translates a call's arguments in order.
std::vector<Em> Tx::callArgs(Expr& e, Scope& sc) {
  std::vector<Em> v;
  for (auto& a : e.args) v.push_back(expr(*a, sc));
  return v;
}

// Analytic calls (OVER): RATIO_TO_REPORT, then the window functions SQLite
// spells alike; any other name with OVER is ORA-00904.
std::optional<Em> Tx::analyticCall(Expr& e, Scope& sc, const std::string& fn) {
  Em out;
  if (e.hasOver && fn == "RATIO_TO_REPORT") {
    // the value's share of its partition's total; NULL where that is zero
    argCount(e, 1, 1);
    if (!e.overOrder.empty() || !e.text.empty()) fail(30487, "ORDER BY not allowed here", e.offset);
    std::string x = toNumber(expr(*e.args[0], sc));
    // nullif turns a zero partition total into NULL, so ora_div yields NULL rather than dividing
    // by zero.
    out.sql = "ora_div(" + x + ", nullif(sum(" + x + ") OVER (" + partitionSql(e, sc) + "), 0))";
    out.ty = numberType();
    out.ty.nullable = true;
    return out;
  }
  if (e.hasOver) {
    // Analytic functions: SQLite window functions with the same spelling.
    std::vector<Em> v;
    for (auto& a : e.args) v.push_back(expr(*a, sc));
    std::string f = fn;
    if (f == "ROW_NUMBER" || f == "RANK" || f == "DENSE_RANK" || f == "COUNT" || f == "SUM" || f == "AVG" ||
        f == "MIN" || f == "MAX" || f == "LAG" || f == "LEAD" || f == "FIRST_VALUE" || f == "LAST_VALUE" ||
        f == "NTILE" || f == "PERCENT_RANK" || f == "CUME_DIST") {
      // wide is judged by the first argument only.
      const bool wide = !v.empty() && wideNumber(v[0]);
      // SUM and AVG use ora_sum and ora_avg, MIN and MAX of wide numbers ora_min_w and ora_max_w;
      // other names keep their own spelling.
      std::string s =
          (f == "COUNT"                         ? std::string("count")
           : f == "SUM"                         ? std::string("ora_sum")
           : f == "AVG"                         ? std::string("ora_avg")
           : (f == "MIN" || f == "MAX") && wide ? "ora_" + std::string(f == "MIN" ? "min" : "max") + "_w"
                                                : f) +
          "(";
      if (e.star) s += "*";
      if (e.distinct) s += "DISTINCT ";
      for (std::size_t i = 0; i < v.size(); ++i) {
        if (i) s += ", ";
        if (f == "NTILE") {
          // Oracle's error for a bucket count below one, not SQLite's
          std::string n = "(" + toNumber(v[i]) + ")";
          // Example: NTILE(0) raises ORA-01428 with the message argument '0' is out of range; NULL
          // and values of 1 or more are cast to integers.
          s += "CASE WHEN " + n + " IS NULL OR " + n + " >= 1 THEN CAST(" + n +
               " AS INTEGER) ELSE ora_raise(1428, 'argument ''' || " + n + " || ''' is out of range') END";
          continue;
        }
        s += (f == "SUM" || f == "AVG") ? toNumber(v[i]) : v[i].sql;
      }
      s += ") OVER (";
      std::string inner;
      for (std::size_t i = 0; i < e.partitionBy.size(); ++i) {
        inner += i ? ", " : "PARTITION BY ";
        inner += expr(*e.partitionBy[i], sc).sql;
      }
      for (std::size_t i = 0; i < e.overOrder.size(); ++i) {
        inner += i ? ", " : (inner.empty() ? "ORDER BY " : " ORDER BY ");
        Em o = expr(*e.overOrder[i].expr, sc);
        // a RANGE frame counts in the numbers themselves
        const bool range = e.text.find("RANGE") != std::string::npos;
        // Wide numbers are ordered by ora_numkey, except under a RANGE frame.
        inner += orderTerm(e.overOrder[i], wideNumber(o) && !range ? "ora_numkey(" + o.sql + ")" : o.sql);
      }
      // e.text, already checked for RANGE, is appended after the ordering as written.
      if (!e.text.empty()) inner += (inner.empty() ? "" : " ") + e.text;
      // PERCENT_RANK and CUME_DIST replace the general form below with exact quotients. Example:
      // rank 3 of 5 rows gives (3 - 1) / (5 - 1) = 0.5, and a one-row partition gives 0 through
      // coalesce; 3 rows up to the current peers out of 4 give CUME_DIST 0.75.
      out.sql = s + inner + ")";
      // SQLite's doubles lose Oracle's digits: exact quotients of counts
      if (f == "PERCENT_RANK")
        out.sql = "coalesce(ora_div(rank() OVER (" + inner + ") - 1, nullif(count(*) OVER (" +
                  partitionSql(e, sc) + ") - 1, 0)), 0)";
      else if (f == "CUME_DIST")
        out.sql = "ora_div(count(*) OVER (" + inner + "), count(*) OVER (" + partitionSql(e, sc) + "))";
      // Value-returning functions keep their first argument's type; rankings and counts are
      // NUMBER.
      out.ty = (f == "MIN" || f == "MAX" || f == "LAG" || f == "LEAD" || f == "FIRST_VALUE" ||
                f == "LAST_VALUE") &&
                       !v.empty()
                   ? v[0].ty
                   : numberType();
      out.ty.nullable = true;
      return out;
    }
    // Any other name with OVER stops here, before the later groups are tried.
    fail(904, oraNameList(e.parts) + ": invalid identifier", e.offset);
  }

  return std::nullopt;
}

// GROUPING and GROUPING_ID of a ROLLUP / CUBE / GROUPING SETS query.
std::optional<Em> Tx::groupingCall(Expr& e, Scope& sc, const std::string& fn) {
  Em out;
  const std::size_t n = e.args.size();
  if ((fn == "GROUPING" || fn == "GROUPING_ID") && !e.hasOver) {
    // 1 where the grouping set rolls the expression up; GROUPING_ID: the
    // bits of all its arguments, the first the highest
    if (!sc.groupingSet)
      fail(30481, "GROUPING function only supported with GROUP BY CUBE or ROLLUP", e.offset);
    if (fn == "GROUPING") argCount(e, 1, 1);
    // argCount runs only for GROUPING; GROUPING_ID just needs at least one argument.
    if (n < 1) fail(938, "not enough arguments for function", e.offset);
    long long id = 0;
    for (auto& a : e.args) {
      // keepGroupValues makes expr() return an expression's real text even where it is rolled up,
      // so it can be looked up in groupSqls and rolledUp.
      bool saved = sc.keepGroupValues;
      sc.keepGroupValues = true;
      std::string sql = expr(*a, sc).sql;
      sc.keepGroupValues = saved;
      if (!sc.groupSqls.count(sql)) fail(979, "not a GROUP BY expression", a->offset);
      // Example: GROUPING_ID(a, b) with only b rolled up gives 0 * 2 + 1 = 1; with both rolled up
      // 1 * 2 + 1 = 3.
      id = id * 2 + (sc.rolledUp.count(sql) ? 1 : 0);
    }
    // The value is fixed for the grouping set being translated, so it is emitted as a literal.
    out.sql = std::to_string(id);
    out.ty = numberType();
    return out;
  }
  return std::nullopt;
}

// COUNT, LISTAGG, MIN, MAX and the other aggregates over the scope's rows
// (ORA-00935 when nested).
std::optional<Em> Tx::callAggregate(Expr& e, Scope& sc, const std::string& fn) {
  Em out;
  const std::size_t n = e.args.size();
  if (!fn.empty() && isAggregateName(fn)) {
    if (sc.inAggregate) fail(935, "group function is nested too deeply", e.offset);
    sc.sawAggregate = true;
    // Aggregates read the scope's rows; the arguments are not conditions.
    bool saved = sc.inAggregate;
    // inAggregate is set while the arguments are translated, so a nested aggregate fails and
    // rolled-up GROUP BY texts keep their values.
    sc.inAggregate = true;
    std::vector<Em> v;
    if (!e.star) v = callArgs(e, sc);
    sc.inAggregate = saved;
    std::string d = e.distinct ? "DISTINCT " : "";
    if (fn == "COUNT") {
      if (e.star)
        out.sql = "count(*)";
      else {
        argCount(e, 1, 1);
        out.sql = "count(" + d + v[0].sql + ")";
      }
      out.ty = numberType();
      out.ty.nullable = true;
      return out;
    }
    if (fn == "LISTAGG") {
      argCount(e, 1, 2);
      // LISTAGG becomes group_concat of the text value, with '' as the separator when none is
      // given.
      out.sql = "group_concat(" + toText(v[0]) + (n > 1 ? ", " + v[1].sql : std::string(", ''")) + ")";
      out.ty = textType();
      return out;
    }
    argCount(e, 1, 1);
    if (fn == "MIN" || fn == "MAX") {
      // SQLite's own order puts a Decimal after every INTEGER and REAL
      const char* f =
          wideNumber(v[0]) ? (fn == "MIN" ? "ora_min(" : "ora_max(") : (fn == "MIN" ? "min(" : "max(");
      out.sql = f + d + v[0].sql + ")";
      out.ty = v[0].ty;
      out.ty.nullable = true;
      return out;
    }
    // Other aggregates map to ora_ followed by the lowercased name over the numeric value,
    // DISTINCT kept: SUM gives ora_sum.
    std::string f = "ora_" + fn;
    for (auto& c : f) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    out.sql = f + "(" + d + toNumber(v[0]) + ")";
    out.ty = numberType();
    return out;
  }

  return std::nullopt;
}

// SYS_CONNECT_BY_PATH: the path built down the hierarchy's walk.
std::optional<Em> Tx::callConnectByPath(Expr& e, Scope& sc, const std::string& fn) {
  Em out;
  if (fn == "SYS_CONNECT_BY_PATH") {
    argCount(e, 2, 2);
    if (sc.hierH.empty() || sc.flatQual != sc.hierS)
      fail(976, "Specified pseudocolumn or operator not allowed here.", e.offset);
    // the child's value, at the root (LEVEL 1) and further down
    std::string saved = sc.flatQual, savedLevel = sc.levelSql;
    // The operand is translated twice against the child alias hierC: with LEVEL 1 for a root, and
    // with the parent's level plus one for a step.
    sc.flatQual = sc.hierC;
    sc.levelSql = "1";
    Em root = expr(*e.args[0], sc);
    sc.levelSql = "(" + sc.hierH + ".qm_lvl + 1)";
    Em a = expr(*e.args[0], sc);
    sc.flatQual = saved;
    sc.levelSql = savedLevel;
    // The separator is translated with the scope's fields already set back.
    Em sep = expr(*e.args[1], sc);
    std::string col = "qm_x" + std::to_string(sc.hierCols.size() + 1);
    std::string h = sc.hierH + "." + col;
    // a value holding the separator would make the path ambiguous
    auto part = [&](const std::string& v) {
      return "(CASE WHEN instr(" + v + ", " + sep.sql +
             ") > 0 THEN ora_raise(30004, 'when using SYS_CONNECT_BY_PATH function, cannot have seperator as part "
             "of column value') ELSE " +
             v + " END)";
    };
    // The path column starts as separator plus the root's value and grows by separator plus each
    // child's value. Example: with '/' and names A then B, row B shows /A/B.
    sc.hierCols.emplace_back("ora_concat(" + sep.sql + ", " + part(toText(root)) + ")",
                             "ora_concat(" + h + ", " + sep.sql + ", " + part(toText(a)) + ")");
    out.sql = h;
    out.ty = textType(4000);
    return out;
  }
  return std::nullopt;
}

// DECODE, NVL, NVL2, COALESCE, NULLIF, GREATEST and LEAST: the result in
// the type of the first value that decides it.
std::optional<Em> Tx::callConditional(Expr& e, Scope& sc, const std::string& fn) {
  Em out;
  const std::size_t n = e.args.size();
  if (fn == "DECODE") {
    if (n < 3) fail(938, "not enough arguments for function", e.offset);
    std::vector<Em> v = callArgs(e, sc);
    Em x = v[0];
    // Result type from the first result
    Em first = v[2];
    // The first result (third argument) fixes the type: NUMBER converts every result to a number,
    // DATE leaves them, any other type turns numbers and dates into text.
    ColumnDesc ty = first.isNullLit ? textType(0) : first.ty;
    bool numberResult = ty.type == OraType::Number;
    bool textResult = !numberResult && ty.type != OraType::Date;
    auto res = [&](const Em& r) {
      if (r.isNullLit) return r.sql;
      if (numberResult && r.ty.type != OraType::Number) return toNumber(r);
      if (textResult && (r.ty.type == OraType::Number || r.ty.type == OraType::Date)) return toText(r);
      return r.sql;
    };
    int size = 0;
    out.sql = "(CASE";
    std::size_t i = 1;
    for (; i + 1 < n; i += 2) {
      Em l = x;
      Em s = v[i];
      if (s.isNullLit) {
        // A NULL search value matches a NULL x, which = would never do.
        out.sql += " WHEN " + x.sql + " IS NULL THEN " + res(v[i + 1]);
      } else {
        coercePair(l, s);
        // IS is used for non-NULL searches too, so a NULL x matches no non-NULL search value.
        out.sql += " WHEN " + l.sql + " IS " + s.sql + " THEN " + res(v[i + 1]);
      }
      checkSize(out.sql, e.offset);
      size = std::max(size, v[i + 1].ty.size);
    }
    // An argument left over after the pairs is the default. Example: DECODE(x, 1, 'a', 'b') has
    // one pair and ELSE 'b'.
    if (i < n) {
      out.sql += " ELSE " + res(v[i]);
      size = std::max(size, v[i].ty.size);
    }
    out.sql += " END)";
    out.ty = ty;
    // A text result is sized by its largest result, 4000 where none is known.
    if (textResult) out.ty = textType(size > 0 ? size : 4000);
    out.ty.nullable = true;
    return out;
  }
  if (fn == "NVL") {
    argCount(e, 2, 2);
    std::vector<Em> v = callArgs(e, sc);
    std::string b = v[1].sql;
    // The replacement is converted toward the first argument's type: number, text or DATE.
    if (v[0].ty.type == OraType::Number && v[1].ty.type != OraType::Number)
      b = toNumber(v[1]);
    else if (isTextType(v[0].ty.type) && v[1].ty.type != OraType::Varchar2)
      b = toText(v[1]);
    else if (v[0].ty.type == OraType::Date && v[1].ty.type != OraType::Date && !v[1].isNullLit)
      b = "ora_to_date(" + v[1].sql + ")";
    out.sql = "coalesce(" + v[0].sql + ", " + b + ")";
    // The type is the first argument's unless that is NULL; the result is nullable only where the
    // replacement can be NULL.
    out.ty = v[0].isNullLit ? v[1].ty : v[0].ty;
    out.ty.nullable = v[1].ty.nullable;
    return out;
  }
  if (fn == "NVL2") {
    argCount(e, 3, 3);
    std::vector<Em> v = callArgs(e, sc);
    std::string c = v[2].sql;
    if (v[1].ty.type == OraType::Number && v[2].ty.type != OraType::Number)
      c = toNumber(v[2]);
    else if (isTextType(v[1].ty.type) && (v[2].ty.type == OraType::Number || v[2].ty.type == OraType::Date))
      c = toText(v[2]);
    // The result takes the second argument's type, with the third converted toward it.
    out.sql = "(CASE WHEN " + v[0].sql + " IS NOT NULL THEN " + v[1].sql + " ELSE " + c + " END)";
    out.ty = v[1].ty;
    out.ty.nullable = true;
    return out;
  }
  if (fn == "COALESCE") {
    if (n < 1) fail(938, "not enough arguments for function", e.offset);
    std::vector<Em> v = callArgs(e, sc);
    // One argument is returned as it is; with more, a NUMBER first argument converts the rest to
    // numbers.
    out.sql = n == 1 ? v[0].sql : "coalesce(";
    if (n > 1) {
      for (std::size_t i = 0; i < n; ++i) {
        if (i) out.sql += ", ";
        out.sql += (v[0].ty.type == OraType::Number && i > 0) ? toNumber(v[i]) : v[i].sql;
      }
      out.sql += ")";
    }
    out.ty = v[0].ty;
    return out;
  }
  if (fn == "NULLIF") {
    argCount(e, 2, 2);
    std::vector<Em> v = callArgs(e, sc);
    Em a = v[0], b = v[1];
    // Both arguments are coerced together as for a comparison; the type is the first's.
    coercePair(a, b);
    out.sql = "nullif(" + a.sql + ", " + b.sql + ")";
    out.ty = v[0].ty;
    return out;
  }
  if (fn == "GREATEST" || fn == "LEAST") {
    if (n < 1) fail(938, "not enough arguments for function", e.offset);
    std::vector<Em> v = callArgs(e, sc);
    out.sql = std::string(fn == "GREATEST" ? "ora_greatest(" : "ora_least(");
    for (std::size_t i = 0; i < n; ++i) {
      if (i) out.sql += ", ";
      // The first argument sets the kind: NUMBER converts all to numbers, DATE converts the rest
      // to dates, otherwise the rest are turned to text.
      if (v[0].ty.type == OraType::Number)
        out.sql += toNumber(v[i]);
      else if (v[0].ty.type == OraType::Date)
        out.sql += v[i].ty.type == OraType::Date ? v[i].sql : "ora_to_date(" + v[i].sql + ")";
      else if (i > 0)
        out.sql += toText(v[i]);
      else
        out.sql += v[i].sql;
    }
    out.sql += ")";
    out.ty = v[0].ty;
    return out;
  }
  return std::nullopt;
}

// Conversions between text, numbers, dates, intervals, RAW and LOBs.
std::optional<Em> Tx::callConversion(Expr& e, Scope& sc, const std::string& fn) {
  Em out;
  const std::size_t n = e.args.size();
  if (fn == "TO_CHAR" || fn == "TO_NCHAR") {
    argCount(e, 1, 3);
    std::vector<Em> v = callArgs(e, sc);
    OraType t = v[0].ty.type;
    if (t == OraType::Timestamp) {
      out.sql = "ora_to_char_ts(" + v[0].sql + ", " + (n > 1 ? v[1].sql : std::string("''")) + ", " +
                std::to_string(v[0].ty.scale) + ")";
      out.ty = textType(n > 1 ? 75 : 75);
      return out;
    }
    if (isIntervalType(t)) {
      out.sql = toText(v[0]);
      out.ty = textType(40);
      return out;
    }
    std::string f = t == OraType::Date     ? "ora_to_char_date("
                    : t == OraType::Number ? "ora_to_char("
                                           : "ora_to_char_any(";
    // TO_CHAR of text without a format returns the argument itself.
    if (isTextType(t) && n == 1) {
      out.sql = v[0].sql;
      out.ty = v[0].ty;
      return out;
    }
    out.sql = f + v[0].sql;
    if (n > 1) out.sql += ", " + v[1].sql;
    out.sql += ")";
    out.ty = textType(n > 1 ? 64 : 40);
    // A DATE formatted with the default is typed 9 characters, with a format 75.
    if (t == OraType::Date) out.ty.size = n > 1 ? 75 : 9;
    return out;
  }
  if (fn == "TO_NUMBER") {
    argCount(e, 1, 3);
    std::vector<Em> v = callArgs(e, sc);
    // TO_NUMBER of a number with no format is the number itself.
    out.sql = v[0].ty.type == OraType::Number && n == 1
                  ? v[0].sql
                  : "ora_to_number(" + v[0].sql + (n > 1 ? ", " + v[1].sql : std::string()) + ")";
    out.ty = numberType();
    return out;
  }
  if (fn == "TO_DATE") {
    argCount(e, 1, 3);
    std::vector<Em> v = callArgs(e, sc);
    out.sql = "ora_to_date(" + toText(v[0]) + (n > 1 ? ", " + v[1].sql : std::string()) + ")";
    out.ty = dateType();
    return out;
  }
  if (fn == "TO_TIMESTAMP") {
    argCount(e, 1, 3);
    std::vector<Em> v = callArgs(e, sc);
    out.sql = "ora_to_timestamp(" + toText(v[0]) + (n > 1 ? ", " + v[1].sql : std::string()) + ")";
    out.ty = timestampType(9);
    return out;
  }
  if (fn == "NUMTODSINTERVAL" || fn == "NUMTOYMINTERVAL") {
    argCount(e, 2, 2);
    std::vector<Em> v = callArgs(e, sc);
    bool ym = fn == "NUMTOYMINTERVAL";
    out.sql = std::string(ym ? "ora_numtoyminterval(" : "ora_numtodsinterval(") + toNumber(v[0]) + ", " +
              toText(v[1]) + ")";
    out.ty = intervalType(ym, 9, 9);
    return out;
  }
  if (fn == "HEXTORAW") {
    argCount(e, 1, 1);
    auto v = callArgs(e, sc);
    out.sql = "ora_hextoraw(" + toText(v[0]) + ")";
    out.ty.type = OraType::Raw;
    // Two hex digits make one byte, rounded up: a 5-character input types as RAW(3); an unknown
    // size as RAW(2000).
    out.ty.size = v[0].ty.size > 0 ? (v[0].ty.size + 1) / 2 : 2000;
    return out;
  }
  if (fn == "TO_CLOB" || fn == "TO_NCLOB") {
    argCount(e, 1, 1);
    auto v = callArgs(e, sc);
    out.sql = toText(v[0]);
    out.ty.type = fn == "TO_CLOB" ? OraType::Clob : OraType::NClob;
    return out;
  }
  // An empty large object is a value, not NULL.
  if ((fn == "EMPTY_CLOB" || fn == "EMPTY_BLOB") && n == 0) {
    out.sql = fn == "EMPTY_CLOB" ? "''" : "X''";
    out.ty.type = fn == "EMPTY_CLOB" ? OraType::Clob : OraType::Blob;
    return out;
  }
  if (fn == "RAWTOHEX") {
    argCount(e, 1, 1);
    auto v = callArgs(e, sc);
    out.sql = "ora_rawtohex(" + v[0].sql + ")";
    // The hex text is twice the RAW size, 4000 where the size is unknown.
    out.ty = textType(v[0].ty.size > 0 ? v[0].ty.size * 2 : 4000);
    return out;
  }
  return std::nullopt;
}

// TRUNC and ROUND (of numbers and dates) and the numeric functions of the
// table below.
std::optional<Em> Tx::callNumericFunction(Expr& e, Scope& sc, const std::string& fn) {
  Em out;
  const std::size_t n = e.args.size();
  // numeric converts every argument to a number and calls the named SQL function, typing the
  // result NUMBER.
  auto numeric = [&](const char* sqlName, std::size_t lo, std::size_t hi) {
    argCount(e, lo, hi);
    std::vector<Em> v = callArgs(e, sc);
    out.sql = std::string(sqlName) + "(";
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (i) out.sql += ", ";
      out.sql += toNumber(v[i]);
    }
    out.sql += ")";
    out.ty = numberType();
    return out;
  };
  if (fn == "TRUNC" || fn == "ROUND") {
    argCount(e, 1, 2);
    std::vector<Em> v = callArgs(e, sc);
    // The date forms are chosen when the first argument is a DATE or TIMESTAMP; their second
    // argument then passes as it stands, while the number forms convert it to a number.
    bool date = isDateTimeType(v[0].ty.type);
    std::string f =
        fn == "TRUNC" ? (date ? "ora_trunc_date(" : "ora_trunc(") : (date ? "ora_round_date(" : "ora_round(");
    out.sql = f + (date ? v[0].sql : toNumber(v[0]));
    if (n > 1) out.sql += ", " + (date ? v[1].sql : toNumber(v[1]));
    out.sql += ")";
    // The date forms return DATE, even for a TIMESTAMP.
    out.ty = date ? dateType() : numberType();
    return out;
  }
  struct NumFn {
    const char* name;
    const char* sql;
    int lo, hi;
  };
  // lo and hi are the argument counts argCount accepts for each function.
  static const NumFn numFns[] = {
      {"ABS", "ora_abs", 1, 1},     {"SIGN", "ora_sign", 1, 1},     {"CEIL", "ora_ceil", 1, 1},
      {"FLOOR", "ora_floor", 1, 1}, {"MOD", "ora_mod", 2, 2},       {"POWER", "ora_power", 2, 2},
      {"SQRT", "ora_sqrt", 1, 1},   {"EXP", "ora_exp", 1, 1},       {"LN", "ora_ln", 1, 1},
      {"LOG", "ora_log", 2, 2},     {"BITAND", "ora_bitand", 2, 2}, {"REMAINDER", "ora_remainder", 2, 2},
      {"SIN", "ora_sin", 1, 1},     {"COS", "ora_cos", 1, 1},       {"TAN", "ora_tan", 1, 1},
      {"ATAN", "ora_atan", 1, 1},   {"CHR", "ora_chr", 1, 1},
  };
  for (const auto& f : numFns) {
    if (fn == f.name) {
      numeric(f.sql, static_cast<std::size_t>(f.lo), static_cast<std::size_t>(f.hi));
      // CHR takes a number but returns one character of text.
      if (fn == "CHR") out.ty = textType(1);
      return out;
    }
  }
  return std::nullopt;
}

// SUBSTR, INSTR, padding, trimming, LENGTH and the other text functions.
std::optional<Em> Tx::callTextFunction(Expr& e, Scope& sc, const std::string& fn) {
  Em out;
  const std::size_t n = e.args.size();
  // textFn converts the first argument to text and passes the rest unchanged; the result is sized
  // like the first argument, 4000 when unknown.
  auto textFn = [&](const char* sqlName, std::size_t lo, std::size_t hi) {
    argCount(e, lo, hi);
    std::vector<Em> v = callArgs(e, sc);
    out.sql = std::string(sqlName) + "(";
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (i) out.sql += ", ";
      out.sql += i == 0 ? toText(v[i]) : v[i].sql;
    }
    out.sql += ")";
    out.ty = textType(v.empty() || v[0].ty.size <= 0 ? 4000 : v[0].ty.size);
    return out;
  };
  if (fn == "SUBSTR" || fn == "SUBSTRB") {
    argCount(e, 2, 3);
    std::vector<Em> v = callArgs(e, sc);
    out.sql = "ora_substr(" + toText(v[0]) + ", " + toNumber(v[1]) +
              (n > 2 ? ", " + toNumber(v[2]) : std::string()) + ")";
    out.ty = textType(v[0].ty.size > 0 && isTextType(v[0].ty.type) ? v[0].ty.size : 4000);
    return out;
  }
  if (fn == "INSTR" || fn == "INSTRB") {
    argCount(e, 2, 4);
    std::vector<Em> v = callArgs(e, sc);
    out.sql = "ora_instr(" + toText(v[0]) + ", " + toText(v[1]);
    for (std::size_t i = 2; i < n; ++i) out.sql += ", " + toNumber(v[i]);
    out.sql += ")";
    out.ty = numberType();
    return out;
  }
  if (fn == "LPAD" || fn == "RPAD") {
    argCount(e, 2, 3);
    std::vector<Em> v = callArgs(e, sc);
    out.sql = std::string(fn == "LPAD" ? "ora_lpad(" : "ora_rpad(") + toText(v[0]) + ", " + toNumber(v[1]) +
              (n > 2 ? ", " + toText(v[2]) : std::string()) + ")";
    out.ty = textType(4000);
    // When the length is a number literal, the result is typed that size, at least 1: LPAD(x, 10)
    // is text of 10.
    if (e.args[1]->kind == EK::Number) out.ty.size = std::max(1, std::atoi(e.args[1]->text.c_str()));
    return out;
  }
  if (fn == "TRIM") {
    std::vector<Em> v = callArgs(e, sc);
    // TRIM's mode comes from e.op, BOTH when empty; a second argument passes unchanged.
    out.sql = "ora_trim(" + toText(v[0]) + ", " + squote(e.op.empty() ? "BOTH" : e.op) +
              (v.size() > 1 ? ", " + v[1].sql : std::string()) + ")";
    out.ty = textType(v[0].ty.size > 0 ? v[0].ty.size : 4000);
    return out;
  }
  if (fn == "CONCAT") {
    argCount(e, 2, 2);
    std::vector<Em> v = callArgs(e, sc);
    out.sql = "ora_concat(" + toText(v[0]) + ", " + toText(v[1]) + ")";
    out.ty = textType();
    return out;
  }
  struct TextFn {
    const char* name;
    const char* sql;
    int lo, hi;
  };
  static const TextFn textFns[] = {
      {"UPPER", "ora_upper", 1, 1},         {"LOWER", "ora_lower", 1, 1},
      {"INITCAP", "ora_initcap", 1, 1},     {"LTRIM", "ora_ltrim", 1, 2},
      {"RTRIM", "ora_rtrim", 1, 2},         {"REPLACE", "ora_replace", 2, 3},
      {"TRANSLATE", "ora_translate", 3, 3}, {"NLS_UPPER", "ora_upper", 1, 2},
      {"NLS_LOWER", "ora_lower", 1, 2},     {"NLS_INITCAP", "ora_initcap", 1, 2},
      {"REVERSE", "ora_reverse", 1, 1},     {"SOUNDEX", "ora_soundex", 1, 1},
  };
  for (const auto& f : textFns) {
    if (fn == f.name) return textFn(f.sql, static_cast<std::size_t>(f.lo), static_cast<std::size_t>(f.hi));
  }
  if (fn == "LENGTH" || fn == "LENGTHB" || fn == "VSIZE") {
    argCount(e, 1, 1);
    std::vector<Em> v = callArgs(e, sc);
    // LENGTHB and VSIZE both use ora_lengthb.
    out.sql = std::string(fn == "LENGTH" ? "ora_length(" : "ora_lengthb(") + toText(v[0]) + ")";
    out.ty = numberType();
    return out;
  }
  if (fn == "ASCII") {
    argCount(e, 1, 1);
    auto v = callArgs(e, sc);
    out.sql = "ora_ascii(" + toText(v[0]) + ")";
    out.ty = numberType();
    return out;
  }
  return std::nullopt;
}

// EXTRACT, ADD_MONTHS, MONTHS_BETWEEN, LAST_DAY, NEXT_DAY and SYSDATE.
std::optional<Em> Tx::callDateFunction(Expr& e, Scope& sc, const std::string& fn) {
  Em out;
  const std::size_t n = e.args.size();
  if (fn == "EXTRACT") {
    std::vector<Em> v = callArgs(e, sc);
    OraType t = v[1].ty.type;
    // The field is read from the first argument's text and checked against the source's type; the
    // source is the second argument.
    const std::string& field = e.args[0]->text;
    // a DATE has no time fields to extract (a TIMESTAMP has)
    if (t == OraType::Date && (field == "HOUR" || field == "MINUTE" || field == "SECOND"))
      fail(30076, "invalid extract field for extract source", e.args[0]->offset);
    if (isIntervalType(t))
      out.sql = "ora_extract_interval(" + v[0].sql + ", " + v[1].sql + ", '" +
                (t == OraType::IntervalYM ? "YM" : "DS") + "')";
    else
      out.sql = "ora_extract(" + v[0].sql + ", " + v[1].sql + ")";
    out.ty = numberType();
    return out;
  }
  if (fn == "ADD_MONTHS") {
    argCount(e, 2, 2);
    auto v = callArgs(e, sc);
    // Non-DATE arguments go through ora_to_date first, as in the date functions below.
    out.sql = "ora_add_months(" +
              (v[0].ty.type == OraType::Date ? v[0].sql : "ora_to_date(" + v[0].sql + ")") + ", " +
              toNumber(v[1]) + ")";
    out.ty = dateType();
    return out;
  }
  if (fn == "MONTHS_BETWEEN") {
    argCount(e, 2, 2);
    auto v = callArgs(e, sc);
    auto d = [&](const Em& x) { return x.ty.type == OraType::Date ? x.sql : "ora_to_date(" + x.sql + ")"; };
    out.sql = "ora_months_between(" + d(v[0]) + ", " + d(v[1]) + ")";
    out.ty = numberType();
    return out;
  }
  if (fn == "LAST_DAY") {
    argCount(e, 1, 1);
    auto v = callArgs(e, sc);
    out.sql =
        "ora_last_day(" + (v[0].ty.type == OraType::Date ? v[0].sql : "ora_to_date(" + v[0].sql + ")") + ")";
    out.ty = dateType();
    return out;
  }
  if (fn == "NEXT_DAY") {
    argCount(e, 2, 2);
    auto v = callArgs(e, sc);
    out.sql = "ora_next_day(" + (v[0].ty.type == OraType::Date ? v[0].sql : "ora_to_date(" + v[0].sql + ")") +
              ", " + v[1].sql + ")";
    out.ty = dateType();
    return out;
  }
  // SYSDATE written with empty parentheses is read like the pseudo column.
  if (fn == "SYSDATE" && n == 0) {
    out.sql = "ora_sysdate()";
    out.ty = dateType();
    return out;
  }

  return std::nullopt;
}

// SYS_GUID, USERENV and SYS_CONTEXT.
std::optional<Em> Tx::callSessionFunction(Expr& e, Scope& sc, const std::string& fn) {
  Em out;
  if (fn == "SYS_GUID") {
    argCount(e, 0, 0);
    // SYS_GUID gives 16 random bytes from SQLite's randomblob, typed RAW(16).
    out.sql = "randomblob(16)";
    out.ty.type = OraType::Raw;
    out.ty.size = 16;
    return out;
  }
  if (fn == "USERENV" || fn == "SYS_CONTEXT") {
    argCount(e, 1, 3);
    std::vector<Em> v = callArgs(e, sc);
    // USERENV(x) becomes ora_sys_context('USERENV', x); SYS_CONTEXT passes its first two
    // arguments.
    out.sql = "ora_sys_context(" +
              (fn == "USERENV" ? squote("USERENV") + ", " + v[0].sql : v[0].sql + ", " + v[1].sql) + ")";
    out.ty = textType(256);
    return out;
  }

  return std::nullopt;
}

// An object or collection type's constructor, or a stored function the
// resolver finds (schema.package.name); ORA-00904 when there is neither.
Em Tx::callStoredFunction(Expr& e, Scope& sc) {
  Em out;
  // A constructor of an object or collection type is tried before any function of the same name.
  if (constructor(e, sc, out)) return out;
  // Stored functions
  std::string schema, package;
  if (e.parts.size() == 2) package = e.parts[0];
  if (e.parts.size() == 3) {
    schema = e.parts[0];
    package = e.parts[1];
  }
  if (e.parts.size() <= 3) {
    auto f = resolveFunctionAt(schema, package, e.parts.back(), e.offset);
    if (f) {
      std::vector<Em> v = callArgs(e, sc);
      out.sql = f->sqliteFunction + "(";
      bool firstArg = true;
      // The resolver's leadingArgs come first as quoted strings, then the translated arguments in
      // order, without conversion to parameter types.
      for (const auto& l : f->leadingArgs) {
        if (!firstArg) out.sql += ", ";
        out.sql += squote(l);
        firstArg = false;
      }
      for (const auto& a : v) {
        if (!firstArg) out.sql += ", ";
        out.sql += a.sql;
        firstArg = false;
      }
      out.sql += ")";
      out.ty = f->result;
      return out;
    }
  }
  fail(904, oraNameList(e.parts) + ": invalid identifier", e.offset);
}

// Converts a value for storing into a column of type `target`.
std::string Tx::coerceTo(const Em& e, const ColumnDesc& t) {
  // A NULL literal stores as NULL for every target type.
  if (e.isNullLit) return "NULL";
  // Where either side names an object type, objectValue does the conversion.
  if (!t.typeName.empty() || !e.ty.typeName.empty()) return objectValue(e, t, -1);
  switch (t.type) {
    case OraType::Number:
    case OraType::Float: {
      std::string s = toNumber(e);
      if (t.type == OraType::Float) {
        // binary precision: as many significant decimal digits as it holds
        const int digits = std::clamp((t.precision > 0 ? t.precision : 126) * 30103 / 100000 + 1, 1, 40);
        return "ora_num_fit(" + s + ", " + std::to_string(digits) + ", -127)";
      }
      // A NUMBER without precision and with scale 0 or -127 stores as converted; otherwise
      // ora_num_fit fits it to precision and scale.
      if (t.precision > 0 || (t.scale != 0 && t.scale != -127))
        s = "ora_num_fit(" + s + ", " + std::to_string(t.precision) + ", " + std::to_string(t.scale) + ")";
      return s;
    }
    case OraType::Date: return e.ty.type == OraType::Date ? e.sql : "ora_to_date(" + e.sql + ")";
    case OraType::Timestamp:
      // Numbers and intervals cannot become TIMESTAMPs; a DATE passes as it is, other values go
      // through ora_ts with the column's fractional digits.
      if (e.ty.type == OraType::Number || isIntervalType(e.ty.type))
        throw OraError(
            932, std::string("inconsistent datatypes: expected TIMESTAMP got ") + oraTypeName(e.ty.type));
      if (e.ty.type == OraType::Date) return e.sql;
      return "ora_ts(" + e.sql + ", " + std::to_string(t.scale) + ")";
    case OraType::IntervalYM:
    case OraType::IntervalDS: {
      if (e.ty.type == t.type) return e.sql;
      if (!isTextType(e.ty.type) && !e.isBind && e.ty.type != OraType::Unknown)
        throw OraError(932, std::string("inconsistent datatypes: expected ") + oraTypeName(t.type) + " got " +
                                oraTypeName(e.ty.type));
      // Example: a DAY(2) TO SECOND(6) column converts text with the qualifier 'DAY(2) TO
      // SECOND(6)'.
      std::string q = t.type == OraType::IntervalYM ? "YEAR(" + std::to_string(t.precision) + ") TO MONTH"
                                                    : "DAY(" + std::to_string(t.precision) + ") TO SECOND(" +
                                                          std::to_string(t.scale) + ")";
      return "ora_to_interval(" + e.sql + ", '" + q + "')";
    }
    case OraType::Char:
    case OraType::NChar:
      // CHAR columns pad to their size, 1 when unset; VARCHAR2 with a size goes through
      // ora_vc_check, without one it stores the text as is.
      return "ora_char_pad(" + toText(e) + ", " + std::to_string(t.size > 0 ? t.size : 1) + ")";
    case OraType::Varchar2:
    case OraType::NVarchar2:
      if (t.size > 0) return "ora_vc_check(" + toText(e) + ", " + std::to_string(t.size) + ")";
      return toText(e);
    case OraType::Clob:
    case OraType::NClob:
    case OraType::Long: return toText(e);
    case OraType::Raw:
    case OraType::Blob:
    case OraType::LongRaw:
      // Text and binds bound for RAW or BLOB are read as hex digits through ora_hextoraw; other
      // values store as they are.
      if (isTextType(e.ty.type) || e.isBind) return "ora_hextoraw(" + e.sql + ")";
      return e.sql;
    default: return e.sql;
  }
}

}  // namespace qm::engine::sql::detail
