// Shared vocabulary of the data-access components: field and parameter kinds,
// data set states, the errors they raise and value conversions.
#pragma once

#include <QString>
#include <QVariant>
#include <stdexcept>

#include "engine/Engine.h"
#include "engine/Value.h"

namespace qm::oda {

using TOraValue = qm::engine::Value;

enum TFieldType {
  ftUnknown,
  ftString,
  ftSmallint,
  ftInteger,
  ftWord,
  ftFloat,
  ftCurrency,
  ftBCD,
  ftDate,
  ftTime,
  ftDateTime,
  ftAutoInc,
  ftMemo,
  ftOraBlob,
  ftOraClob,
  ftBytes,
  ftBoolean,
  ftCursor,
  // Parameter kinds of stored procedures.
  ftBlob,       // LONG RAW
  ftObject,     // an object type
  ftArray,      // a VARRAY
  ftReference,  // a REF
  ftDataSet,    // a nested table type
};

enum TParamType { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };

enum TConnectMode { cmNormal = 0, cmSysOper = 1, cmSysDBA = 2 };

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

// What a prepared statement is, as callers choose labels and actions.
enum TStatementKind { skUnknown, skQuery, skPLSQL, skOther };

enum TCheckMode { cmNone, cmException };
enum TLockMode { lmNone, lmLockImmediate };

enum TErrorAction { eaAbort, eaFail, eaException, eaContinue };

// Errors of the data-access layer itself ("Operation aborted", field not
// found, ...). Server errors are EOraError.
class EDatabaseError : public std::runtime_error {
public:
  explicit EDatabaseError(const QString& message);
  QString Message() const { return message_; }

private:
  QString message_;
};

// "Operation aborted": the user cancelled the login form, or it closed after
// its last try. The form has said all there is to say; callers that opened
// it show nothing more.
class EAbort : public EDatabaseError {
public:
  EAbort() : EDatabaseError(QStringLiteral("Operation aborted")) {}
};

// A server error: "ORA-nnnnn: text", its code and the parse error offset
// (0-based character index into the text as sent, -1 when none).
class EOraError : public EDatabaseError {
public:
  EOraError(int code, const QString& text, int offset = -1);
  static EOraError fromEngine(const qm::engine::OraError& e);
  // ORA-01013, as the server answers a statement the user stopped: for a
  // stop that came before the statement reached the server.
  static EOraError cancelled();

  int ErrorCode() const { return code_; }
  int ErrorOffset() const { return offset_; }
  void setErrorOffset(int offset) { offset_ = offset; }
  // The server's text without the "ORA-nnnnn: " prefix.
  QString ServerText() const { return text_; }

private:
  int code_;
  QString text_;
  int offset_;
};

QString fieldTypeName(TFieldType type);

// Conversions between the server's values and Qt's.
QVariant toVariant(const TOraValue& value);
TOraValue fromVariant(const QVariant& value);
QString valueText(const TOraValue& value);  // NULL reads ""
TOraValue textValue(const QString& text);   // "" is NULL, as in Oracle
QDateTime toDateTime(const qm::engine::OraDate& date);
qm::engine::OraDate toOraDate(const QDateTime& dateTime);
// Numeric reading of a value (text converted as Oracle would; bad text throws).
qint64 valueAsInteger(const TOraValue& value);
double valueAsFloat(const TOraValue& value);

}  // namespace qm::oda
