#include "platform/oda/OraStoredProc.h"

#include <QMap>

#include "platform/oda/OraSession.h"

namespace qm::oda {

namespace {

// Arguments of one routine, in call order, from the dictionary.
const char* const kDescribeArguments =
    "SELECT argument_name, position, sequence, data_type, in_out, data_length, overload "
    "FROM all_arguments "
    "WHERE owner = :owner AND object_name = :name AND NVL(package_name, ' ') = NVL(:package, ' ') "
    "AND data_level = 0 "
    "ORDER BY sequence";

const char* const kObjectExists =
    "SELECT object_name FROM all_objects "
    "WHERE owner = :owner AND object_name = :name "
    "AND object_type IN ('PROCEDURE', 'FUNCTION', 'PACKAGE')";

struct Argument {
  QString name;
  int position = 0;
  QString dataType;
  QString inOut;
  int length = 0;
};

QString dictionaryName(const QString& part) {
  const QString p = part.trimmed();
  if (p.size() >= 2 && p.startsWith(QLatin1Char('"')) && p.endsWith(QLatin1Char('"')))
    return p.mid(1, p.size() - 2);
  return p.toUpper();
}

TFieldType paramTypeFor(const QString& dataType) {
  const QString t = dataType.toUpper();
  if (t == QLatin1String("REF CURSOR")) return ftCursor;
  if (t == QLatin1String("NUMBER") || t == QLatin1String("FLOAT") || t == QLatin1String("BINARY_DOUBLE") ||
      t == QLatin1String("BINARY_FLOAT"))
    return ftFloat;
  if (t == QLatin1String("INTEGER") || t == QLatin1String("BINARY_INTEGER") ||
      t == QLatin1String("PLS_INTEGER") || t == QLatin1String("NATURAL") || t == QLatin1String("POSITIVE") ||
      t == QLatin1String("SMALLINT"))
    return ftInteger;
  if (t == QLatin1String("DATE")) return ftDateTime;
  if (t == QLatin1String("CLOB") || t == QLatin1String("NCLOB")) return ftOraClob;
  if (t == QLatin1String("BLOB")) return ftOraBlob;
  if (t == QLatin1String("LONG")) return ftMemo;
  if (t == QLatin1String("PL/SQL BOOLEAN") || t == QLatin1String("BOOLEAN")) return ftBoolean;
  return ftString;
}

TParamType directionFor(const QString& inOut) {
  const QString d = inOut.toUpper();
  if (d == QLatin1String("OUT")) return ptOutput;
  if (d == QLatin1String("IN/OUT") || d == QLatin1String("IN OUT")) return ptInputOutput;
  return ptInput;
}

}  // namespace

TOraStoredProc::TOraStoredProc(QObject* parent) : TOraDataSet(parent) { setAutoCommit(false); }

void TOraStoredProc::setStoredProcName(const QString& name) {
  setSQL(QString());
  procName_ = name.trimmed();
  described_ = false;
}

void TOraStoredProc::setOverload(int overload) {
  if (overload == overload_) return;
  setSQL(QString());
  overload_ = overload;
  described_ = false;
}

void TOraStoredProc::beforePrepare() {
  if (!described_) PrepareSQL();
}

void TOraStoredProc::PrepareSQL() {
  if (procName_.isEmpty()) throw EDatabaseError(QStringLiteral("StoredProcName is not defined"));
  TOraSession& s = *Session();
  const QStringList parts = procName_.split(QLatin1Char('.'));
  if (parts.size() > 3) throw EOraError(4043, QStringLiteral("object %1 does not exist").arg(procName_));

  // Candidate (owner, package, name) readings of the name, most likely first.
  struct Reading {
    QString owner, package, name;
  };
  QVector<Reading> readings;
  const QString schema = s.connection().currentSchema();
  if (parts.size() == 1) {
    readings.push_back({schema, {}, dictionaryName(parts[0])});
  } else if (parts.size() == 2) {
    readings.push_back({schema, dictionaryName(parts[0]), dictionaryName(parts[1])});
    readings.push_back({dictionaryName(parts[0]), {}, dictionaryName(parts[1])});
  } else {
    readings.push_back({dictionaryName(parts[0]), dictionaryName(parts[1]), dictionaryName(parts[2])});
  }

  QMap<int, QVector<Argument>> overloads;
  bool found = false;
  for (const Reading& r : readings) {
    std::unique_ptr<TOraDriverCommand> c = s.prepare(QString::fromLatin1(kDescribeArguments));
    c->bind("OWNER", textValue(r.owner), qm::engine::ParamDirection::In);
    c->bind("NAME", textValue(r.name), qm::engine::ParamDirection::In);
    c->bind("PACKAGE", textValue(r.package), qm::engine::ParamDirection::In);
    c->execute();
    std::vector<TOraValue> row;
    while (c->fetch(row)) {
      Argument a;
      a.name = valueText(row[0]);
      a.position = static_cast<int>(valueAsInteger(row[1]));
      a.dataType = valueText(row[3]);
      a.inOut = valueText(row[4]);
      a.length = row[5].isNull() ? 0 : static_cast<int>(valueAsInteger(row[5]));
      const int overload = row[6].isNull() ? 0 : static_cast<int>(valueAsInteger(row[6]));
      overloads[overload].push_back(a);
    }
    if (!overloads.isEmpty()) {
      found = true;
      break;
    }
    // A routine without arguments may have no rows: it must still exist.
    std::unique_ptr<TOraDriverCommand> e = s.prepare(QString::fromLatin1(kObjectExists));
    e->bind("OWNER", textValue(r.owner), qm::engine::ParamDirection::In);
    e->bind("NAME", textValue(r.package.isEmpty() ? r.name : r.package), qm::engine::ParamDirection::In);
    e->execute();
    if (e->fetch(row)) {
      found = true;
      break;
    }
  }
  if (!found) throw EOraError(4043, QStringLiteral("object %1 does not exist").arg(procName_.toUpper()));

  QVector<Argument> args;
  if (!overloads.isEmpty()) {
    if (overload_ == 0)
      args = overloads.first();
    else if (overloads.contains(overload_))
      args = overloads.value(overload_);
    else
      throw EDatabaseError(QStringLiteral("Overload %1 of %2 not found").arg(overload_).arg(procName_));
  }

  QStringList callArgs;
  bool function = false;
  QStringList names;
  QVector<Argument> params;
  for (const Argument& a : args) {
    if (a.name.isEmpty() && a.position == 0) {
      function = true;
      params.prepend(a);
      names.prepend(QStringLiteral("RESULT"));
      continue;
    }
    if (a.name.isEmpty()) continue;  // the "no arguments" row
    params.push_back(a);
    names << a.name;
    callArgs << QLatin1Char(':') + a.name;
  }
  QString call = procName_;
  if (!callArgs.isEmpty()) call += QLatin1Char('(') + callArgs.join(QStringLiteral(", ")) + QLatin1Char(')');
  const QString block = function ? QStringLiteral("begin\n  :RESULT := %1;\nend;").arg(call)
                                 : QStringLiteral("begin\n  %1;\nend;").arg(call);
  setSQL(block);
  Params().Rebuild(names);
  for (int i = 0; i < params.size(); ++i) {
    TOraParam& p = Params().Items(i);
    p.setDataType(paramTypeFor(params[i].dataType));
    p.setParamType(names[i] == QLatin1String("RESULT") && function && i == 0 ? ptResult
                                                                             : directionFor(params[i].inOut));
    p.setSize(params[i].length);
  }
  described_ = true;
}

void TOraStoredProc::ExecProc() { Execute(); }

}  // namespace qm::oda
