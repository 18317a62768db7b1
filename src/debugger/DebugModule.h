// The two sessions of one debug run and every DBMS_DEBUG block sent on them.
#pragma once

#include <QObject>
#include <QString>

#include "platform/oda/OraSQL.h"
#include "platform/oda/OraSession.h"

namespace qm::debugger {

// Capacities of the text binds that come back from the server: a source
// piece is asked for in pieces of this many characters, and a value or an
// assignment is a VARCHAR2 of PL/SQL's largest size.
constexpr int kSourceBufLen = 20000;
constexpr int kValueLen = 32767;

// The debugged session's DBMS output, through DBMS_DEBUG.EXECUTE.
extern const char* const kEnableOutputBlock;
extern const char* const kDisableOutputBlock;
extern const char* const kReadOutputBlock;

class TDebugModule : public QObject {
  Q_OBJECT
public:
  explicit TDebugModule(QObject* owner = nullptr);

  oda::TOraSession seRun;    // the target: runs the debugged statement
  oda::TOraSession seDebug;  // attaches to the target and drives it

  oda::TOraSQL sqCheckDebug;  // on the window's Session, set before use
  oda::TOraSQL sqProbe;
  oda::TOraSQL sqInitialize;
  oda::TOraSQL sqDebugOn;
  oda::TOraSQL sqDebugOff;
  oda::TOraSQL sqExecute;
  oda::TOraSQL sqAlterSession;
  oda::TOraSQL sqAttach;
  oda::TOraSQL sqSynchronize;
  oda::TOraSQL sqContinue;
  oda::TOraSQL sqGetRI;
  oda::TOraSQL sqShowSource;
  oda::TOraSQL sqGetMoreSource;
  oda::TOraSQL sqPrintBackTrace;
  oda::TOraSQL sqSetBreakpoint;
  oda::TOraSQL sqDeleteBreakpoint;
  oda::TOraSQL sqGetValue;
  oda::TOraSQL sqSetValue;
  oda::TOraSQL sqDetach;

  // The block that reads the runtime information around `call`.
  static QString RuntimeInfoBlock(const QString& call);
};

}  // namespace qm::debugger
