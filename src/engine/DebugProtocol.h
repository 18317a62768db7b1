// The numbers of the DBMS_DEBUG protocol, as the package's constants name
// them: what a call answers, why the target stopped, how far it is to run
// and which name space a program unit lies in. The server's package and the
// client's debugger both speak them, so both read them from here.
#pragma once

namespace qm::engine::dbgproto {

// Statuses a call answers.
inline constexpr int kSuccess = 0;
inline constexpr int kErrorBogusFrame = 1;    // no such frame
inline constexpr int kErrorNoDebugInfo = 2;   // the unit was compiled without debug information
inline constexpr int kErrorNoSuchObject = 3;  // unknown variable
inline constexpr int kErrorUnknownType = 4;   // debug information garbled
inline constexpr int kErrorIllegalValue = 5;  // a value that breaks the variable's constraint
inline constexpr int kErrorIllegalNull = 6;   // NULL into a NOT NULL variable
inline constexpr int kErrorValueMalformed = 7;
inline constexpr int kErrorOther = 8;
inline constexpr int kErrorNameIncomplete = 11;  // not a scalar lvalue
inline constexpr int kErrorIllegalLine = 12;     // no statement on that line
inline constexpr int kErrorNoSuchBreakpoint = 13;
inline constexpr int kErrorIdleBreakpoint = 14;
inline constexpr int kErrorStaleBreakpoint = 15;
inline constexpr int kErrorBadHandle = 16;  // no such unit: a breakpoint cannot go there
inline constexpr int kErrorIndexedTable = 18;
inline constexpr int kErrorIllegalIndex = 19;
inline constexpr int kErrorTimeout = 31;
inline constexpr int kErrorNullValue = 32;
inline constexpr int kErrorNullCollection = 40;

// Why the target stopped (Runtime_Info.Reason).
inline constexpr int kReasonNone = 0;
inline constexpr int kReasonInterpreterStarting = 2;
inline constexpr int kReasonBreakpoint = 3;
inline constexpr int kReasonSql = 4;
inline constexpr int kReasonEnter = 6;
inline constexpr int kReasonReturn = 7;
inline constexpr int kReasonFinish = 8;
inline constexpr int kReasonLine = 9;
inline constexpr int kReasonInterrupt = 10;
inline constexpr int kReasonException = 11;
inline constexpr int kReasonWatch = 14;
inline constexpr int kReasonExit = 15;
inline constexpr int kReasonHandler = 16;
inline constexpr int kReasonTimeout = 17;
inline constexpr int kReasonRpc = 18;
inline constexpr int kReasonUnhandled = 19;
inline constexpr int kReasonInstantiate = 20;
inline constexpr int kReasonAbort = 21;
inline constexpr int kReasonKnlExit = 25;

// How far Continue lets the target run; flags combine.
inline constexpr int kBreakException = 2;
inline constexpr int kBreakAnyCall = 12;
inline constexpr int kBreakNextLine = 32;
inline constexpr int kBreakAnyReturn = 512;
inline constexpr int kAbortExecution = 8192;

// Program name spaces (Program_Info.NameSpace).
inline constexpr int kNamespaceCursor = 0;
inline constexpr int kNamespacePkgSpecOrToplevel = 1;  // also anonymous blocks
inline constexpr int kNamespacePkgBody = 2;            // also type bodies
inline constexpr int kNamespaceTrigger = 3;

}  // namespace qm::engine::dbgproto
