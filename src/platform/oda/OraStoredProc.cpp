/*
 * Describes a stored routine from the data dictionary, turns its arguments into the data set's
 * parameters, and writes an anonymous PL/SQL block that calls them. A prepare goes through
 * beforePrepare to PrepareSQL, which describes only while described_ is false but rebuilds the
 * block every time. setStoredProcName and setOverload clear the SQL and described_, so the next
 * prepare describes again. A PL/SQL table parameter is spread over one scalar bind per element:
 * buildBlock writes them, bindParameters sends them, readParameters reads them back and CallParams
 * lists them, all through the same elementBind names. ExecProc prepares again when a table's
 * Length has changed the block text.
 */
#include "platform/oda/OraStoredProc.h"

#include <QMap>
#include <QRegularExpression>

#include "platform/oda/OraSession.h"
#include "platform/oda/SqlText.h"

namespace qm::oda {

namespace {

// Arguments of one routine with their nested rows (a table's element,
// a record's fields), in call order, from the dictionary.
const char* const kDescribeArguments =
    "SELECT argument_name, position, sequence, data_type, in_out, data_length, overload, data_level, "
    "type_owner, type_name, type_subname, pls_type "
    "FROM all_arguments "
    "WHERE owner = :owner AND object_name = :name AND NVL(package_name, ' ') = NVL(:package, ' ') "
    "ORDER BY sequence";

// Asked only when a reading returned no argument rows; for a package reading the package's own
// name is looked up.
const char* const kObjectExists =
    "SELECT object_name FROM all_objects "
    "WHERE owner = :owner AND object_name = :name "
    "AND object_type IN ('PROCEDURE', 'FUNCTION', 'PACKAGE')";

// One top-level argument row as describe keeps it; elementType is filled only for a PL/SQL TABLE
// argument, from the level-1 row that follows it.
struct Argument {
  QString name;
  int position = 0;
  QString dataType;
  QString inOut;
  int length = 0;
  QString typeName;     // OWNER.NAME[.SUBNAME] of a named type
  QString elementType;  // a PL/SQL table's element
};

// A part in double quotes keeps its case without the quotes, anything else is upper-cased: emp
// gives EMP, "emp" gives emp. A lone quote character is shorter than two and is just upper-cased.
QString dictionaryName(const QString& part) {
  const QString p = part.trimmed();
  if (p.size() >= 2 && p.startsWith(QLatin1Char('"')) && p.endsWith(QLatin1Char('"')))
    return p.mid(1, p.size() - 2);
  return p.toUpper();
}

// A dictionary name as a block must write it.
QString blockName(const QString& name) {
  // A name the pattern matches is written bare; anything else, such as lower case or a leading
  // digit, is quoted: my_type gives "my_type".
  static const QRegularExpression plain(QStringLiteral("^[A-Z][A-Z0-9_$#]*$"));
  return plain.match(name).hasMatch() ? name : QLatin1Char('"') + name + QLatin1Char('"');
}

// Takes ALL_ARGUMENTS data_type or pls_type text in any case. The integer test is also what
// describe uses to spot an integer pls_type behind a NUMBER.
TFieldType paramTypeFor(const QString& dataType) {
  const QString t = dataType.toUpper();
  static const QStringList strings = {QStringLiteral("VARCHAR2"),  QStringLiteral("VARCHAR"),
                                      QStringLiteral("CHAR"),      QStringLiteral("NCHAR"),
                                      QStringLiteral("NVARCHAR2"), QStringLiteral("ROWID"),
                                      QStringLiteral("UROWID"),    QStringLiteral("RAW")};
  static const QStringList integers = {QStringLiteral("INTEGER"),     QStringLiteral("BINARY_INTEGER"),
                                       QStringLiteral("PLS_INTEGER"), QStringLiteral("PL/SQL PLS_INTEGER"),
                                       QStringLiteral("NATURAL"),     QStringLiteral("POSITIVE"),
                                       QStringLiteral("SMALLINT")};
  static const QStringList floats = {QStringLiteral("NUMBER"), QStringLiteral("FLOAT"),
                                     QStringLiteral("BINARY_DOUBLE"), QStringLiteral("BINARY_FLOAT")};
  if (strings.contains(t)) return ftString;
  if (integers.contains(t)) return ftInteger;
  if (floats.contains(t)) return ftFloat;
  if (t == QLatin1String("DATE")) return ftDateTime;
  if (t == QLatin1String("LONG") || t == QLatin1String("CLOB") || t == QLatin1String("NCLOB")) return ftMemo;
  if (t == QLatin1String("LONG RAW")) return ftBlob;
  if (t == QLatin1String("BLOB")) return ftOraBlob;
  if (t == QLatin1String("REF CURSOR")) return ftCursor;
  if (t == QLatin1String("OBJECT")) return ftObject;
  if (t == QLatin1String("VARRAY")) return ftArray;
  if (t == QLatin1String("REF")) return ftReference;
  if (t == QLatin1String("TABLE")) return ftDataSet;
  return ftUnknown;  // BOOLEAN, records and the like
}

// OUT is output, IN/OUT or IN OUT is input-output, and anything else, empty text included, is
// input.
TParamType directionFor(const QString& inOut) {
  const QString d = inOut.toUpper();
  if (d == QLatin1String("OUT")) return ptOutput;
  if (d == QLatin1String("IN/OUT") || d == QLatin1String("IN OUT")) return ptInputOutput;
  return ptInput;
}

bool sendsIn(const TOraParam& p) { return p.ParamType() == ptInput || p.ParamType() == ptInputOutput; }
// Output, input-output and result parameters read back; input and unknown ones do not.
bool readsOut(const TOraParam& p) { return p.ParamType() != ptInput && p.ParamType() != ptUnknown; }

// Values no client can give: objects and collections go NULL.
bool boundNull(const TOraParam& p) {
  const TFieldType t = p.DataType();
  return t == ftObject || t == ftArray || t == ftReference || t == ftDataSet;
}

// The 1-based per-element bind name shared by buildBlock, bindParameters, readParameters and
// CallParams: parameter TAB, element 2 gives TAB_2.
QString elementBind(const TOraParam& p, int index) {
  return p.Name() + QLatin1Char('_') + QString::number(index);
}
// The block's local variable for a table parameter: TAB gives TAB_.
QString localName(const TOraParam& p) { return p.Name() + QLatin1Char('_'); }

// ptUnknown and anything else not listed binds as In.
qm::engine::ParamDirection bindDirection(const TOraParam& p) {
  switch (p.ParamType()) {
    case ptOutput:
    case ptResult: return qm::engine::ParamDirection::Out;
    case ptInputOutput: return qm::engine::ParamDirection::InOut;
    default: return qm::engine::ParamDirection::In;
  }
}

}  // namespace

TOraStoredProc::TOraStoredProc(QObject* parent) : TOraDataSet(parent) { setAutoCommit(false); }

// Parameters from the old name stay in Params until describe rebuilds them.
void TOraStoredProc::setStoredProcName(const QString& name) {
  setSQL(QString());
  procName_ = name.trimmed();
  described_ = false;
}

void TOraStoredProc::setOverload(int overload) {
  // Setting the same number keeps the description and the parameter values already set.
  if (overload == overload_) return;
  setSQL(QString());
  overload_ = overload;
  described_ = false;
}

void TOraStoredProc::beforePrepare() { PrepareSQL(); }

void TOraStoredProc::PrepareSQL() {
  // The block is rebuilt even when already described, because the table lengths it depends on may
  // have changed.
  if (!described_) describe();
  sql_ = buildBlock();
}

void TOraStoredProc::describe() {
  if (procName_.isEmpty()) throw EDatabaseError(QStringLiteral("StoredProcName is not defined"));
  TOraSession& s = *Session();
  const QStringList parts = procName_.split(QLatin1Char('.'));
  // More parts than OWNER.PACKAGE.NAME gets the same error as an unknown object.
  if (parts.size() > 3) throw EOraError(4043, QStringLiteral("object %1 does not exist").arg(procName_));

  // Candidate (owner, package, name) readings of the name, most likely first.
  struct Reading {
    QString owner, package, name;
  };
  QVector<Reading> readings;
  const QString schema = s.connection().currentSchema();
  // For two parts such as PKG.PROC, the package PKG in the current schema is tried first, then a
  // standalone PROC owned by schema PKG.
  if (parts.size() == 1) {
    readings.push_back({schema, {}, dictionaryName(parts[0])});
  } else if (parts.size() == 2) {
    readings.push_back({schema, dictionaryName(parts[0]), dictionaryName(parts[1])});
    readings.push_back({dictionaryName(parts[0]), {}, dictionaryName(parts[1])});
  } else {
    readings.push_back({dictionaryName(parts[0]), dictionaryName(parts[1]), dictionaryName(parts[2])});
  }

  // Keyed by overload number, so first() is the lowest; rows with a null overload count as 0.
  QMap<int, QVector<Argument>> overloads;
  bool found = false;
  for (const Reading& r : readings) {
    std::unique_ptr<TOraDriverCommand> c = s.prepare(QString::fromLatin1(kDescribeArguments));
    c->bind("OWNER", textValue(r.owner), qm::engine::ParamDirection::In);
    c->bind("NAME", textValue(r.name), qm::engine::ParamDirection::In);
    c->bind("PACKAGE", textValue(r.package), qm::engine::ParamDirection::In);
    c->execute();
    std::vector<TOraValue> row;
    // Set after each top-level row and cleared by any nested row, so only the level-1 row right
    // after a PL/SQL TABLE names its element.
    QMap<int, bool> elementPending;  // per overload: the last argument is a table without its element
    while (c->fetch(row)) {
      // Row indexes follow the SELECT list: 6 overload, 7 data_level, 3 data_type, 11 pls_type, 8
      // to 10 type owner, name and subname.
      const int overload = row[6].isNull() ? 0 : static_cast<int>(valueAsInteger(row[6]));
      const int level = row[7].isNull() ? 0 : static_cast<int>(valueAsInteger(row[7]));
      QVector<Argument>& list = overloads[overload];
      // Nested rows are never parameters; record fields and deeper levels are dropped here.
      if (level > 0) {
        if (level == 1 && elementPending.value(overload) && !list.isEmpty()) {
          list.last().elementType = valueText(row[3]);
          // An integer pls_type such as PLS_INTEGER replaces the element's NUMBER so the element
          // maps to ftInteger.
          if (paramTypeFor(valueText(row[11])) == ftInteger) list.last().elementType = valueText(row[11]);
        }
        elementPending[overload] = false;
        continue;
      }
      Argument a;
      a.name = valueText(row[0]);
      a.position = static_cast<int>(valueAsInteger(row[1]));
      a.dataType = valueText(row[3]);
      // INTEGER, SMALLINT and the like are NUMBERs of an integer PL/SQL type.
      if (a.dataType.compare(QLatin1String("NUMBER"), Qt::CaseInsensitive) == 0 &&
          paramTypeFor(valueText(row[11])) == ftInteger)
        a.dataType = valueText(row[11]);
      a.inOut = valueText(row[4]);
      // A null data_length gives 0.
      a.length = row[5].isNull() ? 0 : static_cast<int>(valueAsInteger(row[5]));
      QStringList type;
      // Each present part is written as a block name; typeName is set only with two or more parts,
      // such as OWNER.T_TAB, and stays empty for a lone part.
      for (int k = 8; k <= 10; ++k)
        if (!row[static_cast<std::size_t>(k)].isNull())
          type << blockName(valueText(row[static_cast<std::size_t>(k)]));
      if (type.size() > 1) a.typeName = type.join(QLatin1Char('.'));
      elementPending[overload] = a.dataType.compare(QLatin1String("PL/SQL TABLE"), Qt::CaseInsensitive) == 0;
      list.push_back(a);
    }
    // The first reading with any argument rows wins and later readings are not tried.
    if (!overloads.isEmpty()) {
      found = true;
      break;
    }
    // A routine without arguments may have no rows: it must still exist.
    std::unique_ptr<TOraDriverCommand> e = s.prepare(QString::fromLatin1(kObjectExists));
    e->bind("OWNER", textValue(r.owner), qm::engine::ParamDirection::In);
    // For a package reading the package object is checked, not the routine inside it.
    e->bind("NAME", textValue(r.package.isEmpty() ? r.name : r.package), qm::engine::ParamDirection::In);
    e->execute();
    if (e->fetch(row)) {
      found = true;
      break;
    }
  }
  // Reached only when no reading gave argument rows or an existing object.
  if (!found) throw EOraError(4043, QStringLiteral("object %1 does not exist").arg(procName_.toUpper()));

  QVector<Argument> args;
  // An existing routine with no argument rows leaves args empty and the block calls it bare.
  if (!overloads.isEmpty()) {
    if (overload_ == 0)
      args = overloads.first();
    else if (overloads.contains(overload_))
      args = overloads.value(overload_);
    else
      throw EDatabaseError(QStringLiteral("Overload %1 of %2 not found").arg(overload_).arg(procName_));
  }

  QStringList names;
  QVector<Argument> params;
  for (const Argument& a : args) {
    // A nameless position-0 row is a function's return; it is put first, so it is parameter 0,
    // named RESULT.
    if (a.name.isEmpty() && a.position == 0) {  // a function's result
      params.prepend(a);
      names.prepend(QStringLiteral("RESULT"));
      continue;
    }
    // Any other nameless row is dropped.
    if (a.name.isEmpty()) continue;  // the "no arguments" row
    params.push_back(a);
    names << a.name;
  }
  setSQL(QString());
  // The loop below relies on Items(i) following the order of names, so params and names must stay
  // built in step.
  Params().Rebuild(names);
  for (int i = 0; i < params.size(); ++i) {
    const Argument& a = params[i];
    TOraParam& p = Params().Items(i);
    const bool table = a.dataType.compare(QLatin1String("PL/SQL TABLE"), Qt::CaseInsensitive) == 0;
    p.setTable(table);
    // A table starts with one element, so the block fills and reads back one element until the
    // caller sets another Length.
    p.setLength(1);
    p.setTypeName(a.typeName);
    // A table takes its element's kind; with no element row, elementType is empty and the kind is
    // ftUnknown.
    p.setDataType(paramTypeFor(table ? a.elementType : a.dataType));
    const bool result = a.name.isEmpty() && a.position == 0;
    p.setParamType(result ? ptResult : directionFor(a.inOut));
    p.setSize(a.length);
    // Objects, arrays, REFs and nested tables start cleared.
    if (boundNull(p)) p.Clear();
  }
  described_ = true;
}

// Example: function F with table TAB of type OWNER.T_TAB, Length 2, input only, and OUT X gives
// declare, TAB_ OWNER.T_TAB;, begin, TAB_(1) := :TAB_1;, TAB_(2) := :TAB_2;, :RESULT := F(TAB_,
// :X);, end;, one per line.
QString TOraStoredProc::buildBlock() const {
  QStringList declarations, before, callArgs, after;
  QString result;
  // Params() is only read here.
  TOraParams& params = const_cast<TOraStoredProc*>(this)->Params();
  for (int i = 0; i < params.Count(); ++i) {
    const TOraParam& p = params.Items(i);
    const bool isResult = p.ParamType() == ptResult;
    QString arg = QLatin1Char(':') + p.Name();
    if (p.Table()) {
      arg = localName(p);
      declarations << QStringLiteral("  %1 %2;").arg(arg, p.TypeName());
      if (sendsIn(p))
        for (int k = 1; k <= p.Length(); ++k)
          before << QStringLiteral("  %1(%2) := :%3;").arg(arg).arg(k).arg(elementBind(p, k));
      // Elements are copied out under EXISTS because reading a missing element of an index-by
      // table raises NO_DATA_FOUND; a missing one comes back null.
      if (readsOut(p))
        for (int k = 1; k <= p.Length(); ++k)
          after << QStringLiteral("  if %1.EXISTS(%2) then :%3 := %1(%2); else :%3 := null; end if;")
                       .arg(arg)
                       .arg(k)
                       .arg(elementBind(p, k));
    }
    // A table result is assigned into its local variable, whose elements the after lines then copy
    // out.
    if (isResult)
      result = arg;
    else
      callArgs << arg;
  }
  // The name is called as the user wrote it, not as the dictionary spells it.
  QString call = procName_;
  if (!callArgs.isEmpty()) call += QLatin1Char('(') + callArgs.join(QStringLiteral(", ")) + QLatin1Char(')');
  if (!result.isEmpty()) call = result + QStringLiteral(" := ") + call;
  QStringList lines;
  if (!declarations.isEmpty()) lines << QStringLiteral("declare") << declarations;
  lines << QStringLiteral("begin") << before << QStringLiteral("  ") + call + QLatin1Char(';') << after
        << QStringLiteral("end;");
  return lines.join(QLatin1Char('\n'));
}

void TOraStoredProc::bindParameters(TOraDriverCommand& cmd) {
  // The base binds go first; then each element of every table gets its own bind.
  TOraDataSet::bindParameters(cmd);
  for (int i = 0; i < Params().Count(); ++i) {
    const TOraParam& p = Params().Items(i);
    if (!p.Table()) continue;
    const qm::engine::ParamDirection dir = bindDirection(p);
    for (int k = 1; k <= p.Length(); ++k) {
      const std::string name = elementBind(p, k).toStdString();
      // Out and result elements are sent as null; In and InOut elements send their current values.
      cmd.bind(name, dir == qm::engine::ParamDirection::Out ? TOraValue::null() : p.ItemValue(k), dir);
    }
  }
}

void TOraStoredProc::readParameters(TOraDriverCommand& cmd) {
  TOraDataSet::readParameters(cmd);
  for (int i = 0; i < Params().Count(); ++i) {
    TOraParam& p = Params().Items(i);
    // Result tables read back too, since readsOut counts ptResult.
    if (!p.Table() || !readsOut(p)) continue;
    for (int k = 1; k <= p.Length(); ++k) p.setItemValue(k, cmd.outValue(elementBind(p, k).toStdString()));
  }
}

// Walks the block's bind names in text order and, for each, takes the first parameter or table
// element whose name matches case-insensitively; a name that matches nothing is skipped.
void TOraStoredProc::CallParams(TOraParams& out) const {
  out.Clear();
  TOraParams& params = const_cast<TOraStoredProc*>(this)->Params();
  // In the order the block's text names them, as a debug run binds them.
  for (const QString& name : sqltext::bindNames(buildBlock())) {
    for (int i = 0; i < params.Count(); ++i) {
      const TOraParam& p = params.Items(i);
      int element = 0;
      if (p.Table()) {
        for (int k = 1; k <= p.Length() && !element; ++k)
          if (elementBind(p, k).compare(name, Qt::CaseInsensitive) == 0) element = k;
        if (!element) continue;
      } else if (p.Name().compare(name, Qt::CaseInsensitive) != 0) {
        continue;
      }
      TOraParam& q = out.Add(name);
      q.setDataType(p.DataType());
      // An element of a table result is listed as output, since the element bind itself is not the
      // routine's result.
      q.setParamType(element && p.ParamType() == ptResult ? ptOutput : p.ParamType());
      q.setSize(p.Size());
      q.setServerValue(element ? p.ItemValue(element) : p.value());
      break;
    }
  }
}

void TOraStoredProc::ExecProc() {
  // A table's length decides the block: a changed one is prepared again.
  if (Prepared() && described_ && buildBlock() != sql_) UnPrepare();
  Execute();
}

}  // namespace qm::oda
