#include "engine/sql/TranslatorImpl.h"

namespace qm::engine::sql::detail {

namespace {

std::string joinList(const std::vector<std::string>& items) {
  std::string s;
  for (const auto& i : items) s += (s.empty() ? "" : ", ") + i;
  return s;
}

}  // namespace

// ------------------------------------------------------------------------ DML

// The whole statement: a query, INSERT / UPDATE / DELETE (with RETURNING), or
// MERGE. Returns the SQLite text (MERGE: one per step), the binds in order,
// the result columns and the objects it reads or writes. Resolves every name
// through the resolver and throws OraError as Oracle reports it.
Translation Tx::run(Statement& st, bool checkEveryRow) {
  Translation tr;
  for (std::size_t i = 0; i < toks_->size() && !wantsRowid_; ++i) wantsRowid_ = (*toks_)[i].is("ROWID");
  checkRows_ = checkEveryRow || st.kind != Statement::Kind::Select;
  switch (st.kind) {
    case Statement::Kind::Select: selectStatement(st, tr); break;
    case Statement::Kind::Insert:
    case Statement::Kind::Update:
    case Statement::Kind::Delete: dmlStatement(st, tr); break;
    case Statement::Kind::Merge: merge(st, tr); break;
    case Statement::Kind::MultiInsert: multiInsert(st, tr); break;
  }
  tr.bindNames = bindNames_;
  tr.params = bindNames_;
  tr.objects = objects_;
  tr.aliases = aliases_;
  return tr;
}

// A query: its SQLite text and columns; FOR UPDATE carries the first table's
// ROWID as a hidden last column where the query allows it.
void Tx::selectStatement(Statement& st, Translation& tr) {
  seqBlock_ = st.query->body->kind == SetNode::Kind::Block ? st.query->body->block.get() : nullptr;
  // FOR UPDATE: each row carries its first table's ROWID unseen, for
  // WHERE CURRENT OF
  bool rowidCarried = false;
  bool carry = st.query->forUpdate && seqBlock_ && !seqBlock_->distinct && seqBlock_->groupBy.empty() &&
               !seqBlock_->hasGroupingSets && !seqBlock_->having && !seqBlock_->connectBy &&
               !seqBlock_->from.empty() && seqBlock_->from[0]->kind == TableRef::Kind::Named &&
               !seqBlock_->from[0]->nameParts.empty() && seqBlock_->from[0]->nameParts.size() <= 2;
  for (std::size_t i = 0; carry && i < seqBlock_->items.size(); ++i) {
    const Expr& e = *seqBlock_->items[i].expr;
    if (e.kind != EK::Star && (exprHasAggregate(e) || exprHasAnalytic(e))) carry = false;
  }
  if (carry) {
    // a table of its own (a view or a synonym of one carries nothing)
    const auto& np = seqBlock_->from[0]->nameParts;
    std::optional<ObjectRef> ref;
    try {
      ref = r_.resolve(np.size() == 2 ? np[0] : std::string(), np.back());
    } catch (const OraError&) {}
    carry = ref && ref->kind == ObjectRef::Kind::Table;
  }
  if (carry) {
    const TableRef& t = *seqBlock_->from[0];
    SelectItem it;
    it.expr = std::make_unique<Expr>();
    it.expr->kind = EK::Name;
    it.expr->parts = {t.hasAlias ? t.alias : t.nameParts.back(), "ROWID"};
    it.expr->offset = t.offset;
    seqBlock_->items.push_back(std::move(it));
    rowidCarried = true;
  }
  QueryOut q = query(*st.query, nullptr);
  tr.sqlite = q.sql;
  tr.columns = q.cols;
  if (rowidCarried) {
    tr.columns.pop_back();
    tr.rowidCarried = true;
  }
  tr.kind = StatementKind::Select;
  tr.forUpdate = st.query->forUpdate;
  tr.nowait = st.query->nowait;
  tr.waitSeconds = st.query->waitSeconds;
}

// INSERT, UPDATE and DELETE of a table or through a view (WITH CHECK OPTION
// checked in the statement itself), with RETURNING.
void Tx::dmlStatement(Statement& st, Translation& tr) {
  TableRef& t = *st.target;
  DmlTarget dt;
  if (!dmlTarget(st, tr, dt)) return;  // a join view: translated whole
  const ObjectRef* o = &dt.table;
  Scope sc;
  Source& S = *dt.source;
  sc.sources.push_back(std::move(dt.source));
  // A view's statement writes into its table through these.
  auto baseIndex = [&](int k) { return dt.base.empty() ? k : dt.base[static_cast<std::size_t>(k)]; };
  const std::string into = "INSERT INTO " + o->physical + " (";
  // WITH CHECK OPTION on an INSERT: the rows (columns c1..cn, the listed
  // ones) go in only when the view shows them.
  auto checkedInsert = [&](const std::vector<int>& cols, const std::vector<std::string>& names,
                           const std::string& rows) {
    std::map<int, std::string> values;
    std::string list;
    for (std::size_t i = 0; i < cols.size(); ++i) {
      values[baseIndex(cols[i])] = "qm_n.c" + std::to_string(i + 1);
      list += (i ? ", c" : "c") + std::to_string(i + 1);
    }
    Scope empty;
    for (std::size_t k = 0; k < o->columns.size(); ++k)
      if (!values.count(static_cast<int>(k)))
        values[static_cast<int>(k)] = defaultValue(o->columns[k], empty);
    return into + joinList(names) + ") WITH qm_n(" + list + ") AS MATERIALIZED (" + rows + ") SELECT " +
           list + " FROM qm_n WHERE CASE WHEN " + dt.check(values) + " THEN 1 ELSE ora_raise(1402, " +
           squote("view WITH CHECK OPTION where-clause violation") + ") END";
  };
  std::string sql;
  if (st.kind == Statement::Kind::Insert) {
    tr.kind = StatementKind::Insert;
    std::vector<int> cols = insertColumns(st, S);
    Scope empty;
    if (!st.values.empty()) {
      tr.singleRowInsert = true;
      auto& row = st.values[0];
      if (row.size() < cols.size())
        fail(947, "not enough values", row.empty() ? t.offset : row.back()->offset);
      if (row.size() > cols.size()) fail(913, "too many values", row[cols.size()]->offset);
      // A DEFAULT value leaves the column out: the table's default fills it.
      std::vector<std::string> names, values;
      std::vector<int> valueCols;
      SeqPlace sequences(*this, true);
      rowSeqs_.clear();
      for (std::size_t i = 0; i < row.size(); ++i) {
        if (row[i]->kind == EK::Default) continue;
        Em v = expr(*row[i], empty);
        names.push_back(physicalColumn(S, cols[i]));
        values.push_back(coerceTo(v, S.columns[cols[i]].desc));
        valueCols.push_back(cols[i]);
      }
      if (!values.empty()) values[0] = drawSequences(values[0]);  // the row's NEXTVAL first
      if (names.empty())
        sql = "INSERT INTO " + o->physical + " DEFAULT VALUES";
      else if (dt.check)
        sql = checkedInsert(valueCols, names, "SELECT " + joinList(values));
      else
        sql = into + joinList(names) + ") VALUES (" + joinList(values) + ")";
    } else {
      std::vector<std::string> names;
      for (int k : cols) names.push_back(physicalColumn(S, k));
      sql = into + joinList(names) + ") ";
      seqBlock_ = st.query->body->kind == SetNode::Kind::Block ? st.query->body->block.get() : nullptr;
      QueryOut q = query(*st.query, nullptr);
      if (q.cols.size() < cols.size()) fail(947, "not enough values", st.query->offset);
      if (q.cols.size() > cols.size()) fail(913, "too many values", st.query->offset);
      std::string wrap = "SELECT ";
      for (std::size_t i = 0; i < q.cols.size(); ++i) {
        if (i) wrap += ", ";
        Em v;
        v.sql = "qm_i." + dquote(q.cols[i].name);
        v.ty = q.cols[i];
        wrap += coerceTo(v, S.columns[cols[i]].desc);
      }
      // Duplicate result names would be ambiguous in the wrapper: number them.
      std::set<std::string> seen;
      bool dup = false;
      for (auto& c : q.cols) dup |= !seen.insert(c.name).second;
      std::string rows;
      if (dup) {
        wrap = "SELECT ";
        std::string iq;
        for (std::size_t i = 0; i < q.cols.size(); ++i) {
          if (i) {
            wrap += ", ";
            iq += ", ";
          }
          iq += "c" + std::to_string(i + 1);
          Em v;
          v.sql = "qm_i.c" + std::to_string(i + 1);
          v.ty = q.cols[i];
          wrap += coerceTo(v, S.columns[cols[i]].desc);
        }
        rows = "WITH qm_iq(" + iq + ") AS (" + q.sql + ") " + wrap + " FROM qm_iq AS qm_i";
      } else {
        rows = wrap + " FROM (" + q.sql + ") AS qm_i";
      }
      sql = dt.check ? checkedInsert(cols, names, rows) : sql + rows;
    }
  } else {
    // The views' own WHERE, then the statement's.
    std::string where = dt.where;
    auto alias = [&] { return S.sqlAlias == o->physical ? "" : " AS " + S.sqlAlias; };
    const std::string check = breakCheck(S.sqlAlias + ".rowid");
    if (st.where) {
      std::string base = dt.where.empty() || check.empty() ? check + dt.where : check + " AND " + dt.where;
      std::string w = dmlWhere(st.where, sc, S, o->physical + alias(), "rowid", base);
      where = where.empty() ? w : where + " AND (" + w + ")";
    }
    // A DELETE of every row stays SQLite's quick emptying of the table.
    // The check first: SQLite tests a row's conditions in their order.
    if (st.kind == Statement::Kind::Update || !where.empty())
      where = where.empty() ? check : check.empty() ? where : check + " AND (" + where + ")";
    std::map<int, std::string> newValues;
    if (st.kind == Statement::Kind::Update) {
      tr.kind = StatementKind::Update;
      auto column = [&](const std::string& c, int off) { return columnIndex(S, c, off); };
      sql = "UPDATE " + o->physical + alias() + " SET " + setList(st.sets, sc, S, column, &newValues);
      for (const SetClause& c : st.sets)
        tr.setColumns.insert(tr.setColumns.end(), c.columns.begin(), c.columns.end());
    } else {
      tr.kind = StatementKind::Delete;
      sql = "DELETE FROM " + o->physical + alias();
    }
    if (dt.check && st.kind == Statement::Kind::Update) {
      // WITH CHECK OPTION: each row it changes must still show in the view.
      std::map<int, std::string> values;
      for (auto& [k, v] : newValues) values[baseIndex(k)] = "(" + v + ")";
      std::string selected = where.empty() ? "1" : where;
      where = (where.empty() ? "" : where + " AND ") + "CASE WHEN " + selected + " THEN CASE WHEN " +
              dt.check(values) + " THEN 1 ELSE ora_raise(1402, " +
              squote("view WITH CHECK OPTION where-clause violation") + ") END END";
    }
    if (!where.empty()) sql += " WHERE " + where;
  }
  if (st.hasReturning) {
    if (st.returning.exprs.size() != st.returning.into.size())
      fail(st.returning.exprs.size() < st.returning.into.size() ? 947 : 913,
           st.returning.exprs.size() < st.returning.into.size() ? "not enough values" : "too many values",
           st.returning.exprs[0]->offset);
    S.bare = true;
    if (!dt.bare.empty()) S.columnExprs = dt.bare;
    sql += " RETURNING ";
    for (std::size_t i = 0; i < st.returning.exprs.size(); ++i) {
      if (i) sql += ", ";
      sql += expr(*st.returning.exprs[i], sc).sql;
    }
    tr.returningInto = st.returning.into;
    for (auto& b : tr.returningInto)
      if (std::find(bindNames_.begin(), bindNames_.end(), b) == bindNames_.end()) bindNames_.push_back(b);
  }
  tr.sqlite = sql;
}

// The index of the target's column `name`; ORA-00904 at `offset` when none.
int Tx::columnIndex(const Source& target, const std::string& name, int offset) {
  for (std::size_t k = 0; k < target.columns.size(); ++k)
    if (target.columns[k].name == name) return static_cast<int>(k);
  fail(904, "\"" + name + "\": invalid identifier", offset);
}

std::string Tx::physicalColumn(const Source& target, int k) {
  const CatalogColumn& c = target.columns[static_cast<std::size_t>(k)];
  return dquote(c.physical.empty() ? c.name : c.physical);
}

// The columns an INSERT (or MERGE's insert) fills, as indexes into the
// target's columns: the written list, or every column when there is none.
std::vector<int> Tx::insertColumns(const Statement& st, const Source& target) {
  return insertColumns(st.insertColumns, st.insertColumnOffsets, target);
}

std::vector<int> Tx::insertColumns(const std::vector<std::string>& names, const std::vector<int>& offsets,
                                   const Source& target) {
  std::vector<int> cols;
  if (names.empty()) {
    for (std::size_t k = 0; k < target.columns.size(); ++k) cols.push_back(static_cast<int>(k));
    return cols;
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    int k = columnIndex(target, names[i], offsets[i]);
    if (std::find(cols.begin(), cols.end(), k) != cols.end()) fail(957, "duplicate column name", offsets[i]);
    cols.push_back(k);
  }
  return cols;
}

// The table a DML statement writes: resolved, checked and recorded, as the
// source its clauses name it by. INSERT takes the physical name as alias
// (SQLite allows no alias there).
std::unique_ptr<Source> Tx::dmlTargetSource(TableRef& t, bool physicalAlias, ObjectRef& object) {
  if (t.kind != TableRef::Kind::Named) fail(903, "invalid table name", t.offset);
  std::string owner = t.nameParts.size() == 2 ? t.nameParts[0] : "";
  auto o = resolveAt(owner, t.nameParts.back(), t.offset);
  if (!o || o->kind == ObjectRef::Kind::Sequence) fail(942, "table or view does not exist", t.offset);
  if (o->kind != ObjectRef::Kind::Table)
    fail(1732, "data manipulation operation not legal on this view", t.offset);
  addObject(*o);
  auto src = std::make_unique<Source>();
  src->id = newId();
  src->sqlAlias = physicalAlias ? o->physical : newAlias();
  if (!physicalAlias) aliases_.emplace_back(src->sqlAlias, objectIndex(*o));
  src->hasAlias = t.hasAlias;
  src->alias = t.alias;
  src->owner = o->owner;
  src->name = o->name;
  src->writtenOwner = owner;
  src->writtenName = t.nameParts.back();
  src->columns = o->columns;
  src->objectId = o->objectId;
  src->hasRowid = true;
  src->breakCheck = true;
  object = *o;
  return src;
}

// MERGE: an UPDATE ... FROM for the matched rows, then an INSERT ... SELECT
// of the source rows that match nothing (Oracle forbids updating the ON
// columns, so the update cannot change which rows match).
void Tx::merge(Statement& st, Translation& tr) {
  tr.kind = StatementKind::Merge;
  ObjectRef target;
  auto src = dmlTargetSource(*st.target, false, target);
  const ObjectRef* o = &target;
  Scope sc;
  Source& T = *src;
  sc.sources.push_back(std::move(src));
  Source& S = addNamedSource(*st.source, sc, nullptr);
  std::string on = expr(*st.where, sc).sql;
  // each first among its table's conditions
  std::string targetCheck = breakCheck(T), sourceCheck = breakCheck(S);
  if (!targetCheck.empty()) targetCheck += " AND ";
  if (!sourceCheck.empty()) sourceCheck += " AND ";
  std::vector<std::string> steps;
  bool stableCheck = false;
  if (st.hasUpdate) {
    // A target row that two source rows match has no single new value.
    std::string check =
        "SELECT ora_raise(30926, 'unable to get a stable set of rows in the source tables') FROM " +
        o->physical + " AS " + T.sqlAlias + ", " + S.fromSql + " WHERE (" + on + ")";
    if (st.updateWhere) check += " AND (" + expr(*st.updateWhere, sc).sql + ")";
    steps.push_back(check + " GROUP BY " + T.sqlAlias + ".rowid HAVING count(*) > 1 LIMIT 1");
    stableCheck = true;
    auto column = [&](const std::string& c, int off) {
      int k = columnIndex(T, c, off);
      if (on.find(T.sqlAlias + "." + physicalColumn(T, k)) != std::string::npos)
        fail(38104, "Columns referenced in the ON Clause cannot be updated: \"" + T.name + "\".\"" + c + "\"",
             off);
      return k;
    };
    std::string sql =
        "UPDATE " + o->physical + " AS " + T.sqlAlias + " SET " + setList(st.sets, sc, T, column);
    for (const SetClause& c : st.sets)
      tr.setColumns.insert(tr.setColumns.end(), c.columns.begin(), c.columns.end());
    sql += " FROM " + S.fromSql + " WHERE " + targetCheck + sourceCheck + "(" + on + ")";
    if (st.updateWhere) sql += " AND (" + expr(*st.updateWhere, sc).sql + ")";
    steps.push_back(sql);
  }
  if (st.hasInsert) {
    std::vector<int> cols = insertColumns(st, T);
    auto& row = st.values[0];
    if (row.size() < cols.size()) fail(947, "not enough values", row.back()->offset);
    if (row.size() > cols.size()) fail(913, "too many values", row[cols.size()]->offset);
    std::vector<std::string> names, values;
    std::vector<std::pair<std::string, std::string>> seqs;
    {
      SeqPlace sequences(*this, true);
      rowSeqs_.clear();
      for (std::size_t i = 0; i < row.size(); ++i) {
        names.push_back(physicalColumn(T, cols[i]));
        if (row[i]->kind == EK::Default) {
          values.push_back(defaultValue(T.columns[cols[i]], sc));
          continue;
        }
        Em v = expr(*row[i], sc);
        values.push_back(coerceTo(v, T.columns[cols[i]].desc));
      }
      seqs = rowSeqs_;
      values[0] = drawSequences(values[0]);  // the row's NEXTVAL first
    }
    if (!seqs.empty()) {
      // Oracle draws the insert's NEXTVAL for every source row, matched or not.
      std::string draws;
      for (const auto& [owner, name] : seqs)
        draws += (draws.empty() ? "" : ", ") + ("ora_nextval(" + squote(owner) + ", " + squote(name) + ")");
      steps.push_back("SELECT " + draws + " FROM " + S.fromSql + " WHERE EXISTS (SELECT 1 FROM " +
                      o->physical + " AS " + T.sqlAlias + " WHERE " + on + ")");
      tr.countsRows.assign(steps.size(), true);
      tr.countsRows.back() = false;
    }
    std::string sql = "INSERT INTO " + o->physical + " (" + joinList(names) + ") SELECT " + joinList(values);
    sql += " FROM " + S.fromSql + " WHERE " + sourceCheck + "NOT EXISTS (SELECT 1 FROM " + o->physical +
           " AS " + T.sqlAlias + " WHERE " + targetCheck + on + ")";
    if (st.insertWhere) sql += " AND (" + expr(*st.insertWhere, sc).sql + ")";
    steps.push_back(sql);
  }
  if (stableCheck) {
    if (tr.countsRows.size() < steps.size()) tr.countsRows.resize(steps.size(), true);
    tr.countsRows[0] = false;
  }
  tr.sqlite = steps[0];
  for (std::size_t i = 1; i < steps.size(); ++i) tr.moreSqlite.push_back(steps[i]);
}

namespace {

// The sequences whose NEXTVAL an expression names (owner may be empty).
void sequenceNames(const Expr& e, std::vector<std::pair<std::string, std::string>>& out) {
  if (e.kind == EK::Name && (e.parts.size() == 2 || e.parts.size() == 3) && e.parts.back() == "NEXTVAL")
    out.emplace_back(e.parts.size() == 3 ? e.parts[0] : "", e.parts[e.parts.size() - 2]);
  for (const auto& a : e.args)
    if (a) sequenceNames(*a, out);
}

}  // namespace

// INSERT ALL / INSERT FIRST. The subquery's rows go once into a work table
// (with the NEXTVAL each row draws), then every INTO inserts from it the
// rows its WHEN takes: all of them see the rows as they were before.
void Tx::multiInsert(Statement& st, Translation& tr) {
  tr.kind = StatementKind::Insert;
  struct Into {
    InsertInto* clause;
    std::unique_ptr<Source> target;
    ObjectRef object;
    std::vector<int> cols;
    std::size_t branch;
  };
  std::vector<Into> intos;
  for (std::size_t b = 0; b < st.branches.size(); ++b) {
    for (auto& clause : st.branches[b].intos) {
      Into into{&clause, nullptr, {}, {}, b};
      into.target = dmlTargetSource(*clause.target, true, into.object);
      into.cols = insertColumns(clause.columns, clause.columnOffsets, *into.target);
      intos.push_back(std::move(into));
    }
  }
  seqBlock_ = nullptr;  // no sequence in the subquery
  QueryOut q = query(*st.query, nullptr);
  // NEXTVAL in the VALUES: drawn per subquery row, in the work table
  std::vector<std::pair<std::string, std::string>> named, seqs;
  for (auto& into : intos)
    for (auto& v : into.clause->values) sequenceNames(*v, named);
  for (const auto& [owner, name] : named) {
    auto o = r_.resolve(owner, name);
    if (!o || o->kind != ObjectRef::Kind::Sequence) continue;  // the VALUES report it
    std::pair<std::string, std::string> seq{o->owner, o->name};
    if (std::find(seqs.begin(), seqs.end(), seq) == seqs.end()) seqs.push_back(seq);
  }
  const std::size_t width = q.cols.size() + seqs.size();
  const std::string work = "qm_multi_insert_" + std::to_string(width);
  std::string workCols, draws;
  for (std::size_t i = 1; i <= width; ++i) workCols += (i > 1 ? ", c" : "c") + std::to_string(i);
  for (const auto& [owner, name] : seqs)
    draws += ", ora_nextval(" + squote(owner) + ", " + squote(name) + ")";
  tr.sqlite = "CREATE TEMP TABLE IF NOT EXISTS " + work + "(" + workCols + ")";
  tr.moreSqlite.push_back("INSERT INTO temp." + work + " SELECT *" + draws + " FROM (" + q.sql + ")");
  tr.countsRows = {false, false};

  // The work table's rows, named as the subquery names its columns.
  Scope sc;
  auto rows = std::make_unique<Source>();
  rows->id = newId();
  rows->sqlAlias = "qm_m";
  rows->fromSql = "temp." + work + " AS qm_m";
  for (std::size_t i = 0; i < q.cols.size(); ++i) {
    CatalogColumn c;
    c.name = q.cols[i].name;
    c.desc = q.cols[i];
    c.physical = "c" + std::to_string(i + 1);
    rows->columns.push_back(c);
  }
  Source& R = *rows;
  sc.sources.push_back(std::move(rows));
  seqColumns_.clear();
  for (std::size_t i = 0; i < seqs.size(); ++i)
    seqColumns_[seqs[i]] = "qm_m.c" + std::to_string(q.cols.size() + i + 1);

  // The WHEN conditions; FIRST takes a row for the first that holds only.
  std::vector<std::string> conds;
  for (auto& b : st.branches) conds.push_back(b.when ? "coalesce(" + expr(*b.when, sc).sql + ", 0)" : "");
  auto condition = [&](std::size_t b) {
    std::string c;
    if (st.branches[b].isElse) {
      for (std::size_t k = 0; k < conds.size(); ++k)
        if (!conds[k].empty()) c += (c.empty() ? "NOT " : " AND NOT ") + conds[k];
      return c;
    }
    c = conds[b];
    if (st.insertFirst)
      for (std::size_t k = 0; k < b; ++k) c += " AND NOT " + conds[k];
    return c;
  };
  for (auto& into : intos) {
    Source& T = *into.target;
    InsertInto& clause = *into.clause;
    std::vector<std::string> names, values;
    if (!clause.hasValues) {
      if (R.columns.size() < into.cols.size()) fail(947, "not enough values", st.query->offset);
      if (R.columns.size() > into.cols.size()) fail(913, "too many values", st.query->offset);
      for (std::size_t i = 0; i < into.cols.size(); ++i) {
        Em v;
        v.sql = columnSql(sc, R, static_cast<int>(i));
        v.ty = R.columns[i].desc;
        names.push_back(physicalColumn(T, into.cols[i]));
        values.push_back(coerceTo(v, T.columns[into.cols[i]].desc));
      }
    } else {
      auto& row = clause.values;
      if (row.size() < into.cols.size())
        fail(947, "not enough values", row.empty() ? clause.target->offset : row.back()->offset);
      if (row.size() > into.cols.size()) fail(913, "too many values", row[into.cols.size()]->offset);
      SeqPlace sequences(*this, true);
      for (std::size_t i = 0; i < row.size(); ++i) {
        const CatalogColumn& col = T.columns[into.cols[i]];
        names.push_back(physicalColumn(T, into.cols[i]));
        values.push_back(row[i]->kind == EK::Default ? defaultValue(col, sc)
                                                     : coerceTo(expr(*row[i], sc), col.desc));
      }
    }
    std::string c = condition(into.branch);
    std::string sql = "INSERT INTO " + into.object.physical + " (" + joinList(names) + ") SELECT " +
                      joinList(values) + " FROM " + R.fromSql + (c.empty() ? "" : " WHERE " + c);
    tr.moreSqlite.push_back(sql);
    tr.countsRows.push_back(true);
  }
  seqColumns_.clear();
  tr.moreSqlite.push_back("DELETE FROM temp." + work);
  tr.countsRows.push_back(false);
}

// The SET list of UPDATE and of MERGE's update. `column` finds (and checks)
// a target column. NEXTVAL of the row is drawn by the value SQLite computes
// first: it computes the new values in the table's column order.
std::string Tx::setList(std::vector<SetClause>& sets, Scope& sc, Source& T,
                        const std::function<int(const std::string&, int)>& column,
                        std::map<int, std::string>* values) {
  struct Piece {
    int firstColumn;
    bool single;
    std::string target, value;
    std::vector<int> columns;
    std::vector<std::string> names;  // a subquery's result columns
  };
  std::vector<Piece> pieces;
  SeqPlace noSequences(*this, false);
  rowSeqs_.clear();
  for (auto& c : sets) {
    if (c.value && c.value->kind != EK::Default && c.paths.size() == 1 && c.paths[0].size() >= 3 &&
        T.hasAlias && T.alias == c.paths[0][0]) {
      // alias.column.attribute = value: the object column with that attribute set
      int k = -1;
      for (std::size_t j = 0; j < T.columns.size(); ++j)
        if (T.columns[j].name == c.paths[0][1]) k = static_cast<int>(j);
      Piece* same = nullptr;
      for (Piece& p : pieces)
        if (p.single && k >= 0 && p.columns[0] == k) same = &p;
      Em v = expr(*c.value, sc);
      std::string current = same ? same->value : k >= 0 ? columnSql(sc, T, k) : std::string();
      std::string value = attributeSet(c.paths[0], c.columnOffsets[0], T, k, current, v);
      c.columns[0] = T.columns[static_cast<std::size_t>(k)].name;  // what UPDATE OF triggers see
      if (same)
        same->value = value;
      else
        pieces.push_back(Piece{k, true, physicalColumn(T, k), value, {k}, {}});
      continue;
    }
    std::vector<int> ks;
    for (std::size_t i = 0; i < c.columns.size(); ++i) ks.push_back(column(c.columns[i], c.columnOffsets[i]));
    Piece p{
        *std::min_element(ks.begin(), ks.end()), c.value != nullptr, physicalColumn(T, ks[0]), "", ks, {}};
    if (c.value && c.value->kind == EK::Default) {
      p.value = defaultValue(T.columns[ks[0]], sc);
    } else if (c.value) {
      seqAllowed_ = true;
      Em v = expr(*c.value, sc);
      seqAllowed_ = false;
      p.value = coerceTo(v, T.columns[ks[0]].desc);
    } else {
      QueryOut q;
      std::string sub = subquerySql(*c.query, sc, &q);
      if (q.cols.size() < ks.size()) fail(947, "not enough values", c.query->offset);
      if (q.cols.size() > ks.size()) fail(913, "too many values", c.query->offset);
      p.target = "(";
      for (std::size_t i = 0; i < ks.size(); ++i) p.target += (i ? ", " : "") + physicalColumn(T, ks[i]);
      p.target += ")";
      p.value = "(" + sub + ")";
      for (const auto& col : q.cols) p.names.push_back(col.name);
    }
    pieces.push_back(std::move(p));
  }
  if (!rowSeqs_.empty()) {
    Piece* first = nullptr;
    for (Piece& p : pieces)
      if (p.single && (!first || p.firstColumn < first->firstColumn)) first = &p;
    first->value = drawSequences(first->value);
  }
  std::string sql;
  for (const Piece& p : pieces) {
    sql += (sql.empty() ? "" : ", ") + p.target + " = " + p.value;
    if (!values) continue;
    if (p.single) {
      (*values)[p.columns[0]] = p.value;
      continue;
    }
    for (std::size_t i = 0; i < p.columns.size() && i < p.names.size(); ++i)
      (*values)[p.columns[i]] = "(SELECT qm_s." + dquote(p.names[i]) + " FROM " + p.value + " AS qm_s)";
  }
  return sql;
}

// The WHERE clause of UPDATE / DELETE. ROWNUM limits (ROWNUM <= n, < n, = 1)
// select the first rows that pass the other conditions (and `base`).
std::string Tx::dmlWhere(ExprP& where, Scope& sc, Source& target, const std::string& from,
                         const std::string& rowid, const std::string& base) {
  if (countRownum(*where) == 0) return expr(*where, sc).sql;
  std::vector<Expr*> conj;
  splitAnd(where, conj);
  std::string conds = base, limit;
  std::vector<Expr*> general;
  for (Expr* c : conj) {
    if (countRownum(*c) == 0) {
      if (!conds.empty()) conds += " AND ";
      conds += expr(*c, sc).sql;
      continue;
    }
    std::string lim;
    auto emitFn = [&](Expr& x) { return expr(x, sc).sql; };
    if (countRownum(*c) == 1 && rownumLimit(*c, lim, emitFn)) {
      limit = limit.empty() ? lim : "min(" + limit + ", " + lim + ")";
    } else {
      general.push_back(c);
    }
  }
  const std::string id = target.sqlAlias + "." + rowid;
  std::string inner = "SELECT " + id + " AS qm_rid, row_number() OVER () AS qm_rn FROM " + from +
                      (conds.empty() ? "" : " WHERE " + conds);
  if (general.empty()) {
    return id + " IN (SELECT " + id + " FROM " + from + (conds.empty() ? "" : " WHERE " + conds) + " LIMIT " +
           limit + ")";
  }
  // P(1) AND P(row number), as for queries
  std::string outer;
  for (Expr* c : general) {
    sc.rownumSql = "1";
    std::string p1 = expr(*c, sc).sql;
    sc.rownumSql = "qm_d.qm_rn";
    std::string pn = expr(*c, sc).sql;
    sc.rownumSql.clear();
    if (!outer.empty()) outer += " AND ";
    outer += "(" + p1 + ") AND (" + pn + ")";
  }
  return id + " IN (SELECT qm_d.qm_rid FROM (" + inner + ") AS qm_d WHERE " + outer +
         (limit.empty() ? "" : " LIMIT " + limit) + ")";
}

std::string Tx::expressionFor(Expr& e, const ObjectRef& table) {
  Scope sc;
  auto src = std::make_unique<Source>();
  src->id = newId();
  src->sqlAlias = table.physical;
  src->owner = table.owner;
  src->name = table.name;
  src->writtenOwner = table.owner;
  src->writtenName = table.name;
  src->columns = table.columns;
  src->objectId = table.objectId;
  src->hasRowid = table.kind == ObjectRef::Kind::Table;
  src->bare = true;
  sc.sources.push_back(std::move(src));
  Em em = expr(e, sc);
  if (!bindNames_.empty()) fail(1027, "bind variables not allowed for data definition operations", e.offset);
  return em.sql;
}

}  // namespace qm::engine::sql::detail
