#include "debugger/DebugModule.h"

namespace qm::debugger {

using oda::TOraSQL;

const char* const kEnableOutputBlock =
    "DECLARE\n   coll sys.dbms_debug_vc2coll;\nBEGIN\n  DBMS_DEBUG.EXECUTE('BEGIN DBMS_OUTPUT.ENABLE; END;',\n"
    "                     -1,\n                     0,\n                     coll,\n                     "
    ":errm);\nEND;";

const char* const kDisableOutputBlock =
    "DECLARE\n   coll sys.dbms_debug_vc2coll;\n   errm VARCHAR2(100);\nBEGIN\n"
    "  DBMS_DEBUG.EXECUTE('BEGIN DBMS_OUTPUT.DISABLE; END;',\n                     -1,\n"
    "                     0,\n                     coll,\n                     errm);\nEND;";

// Both lines are PL/SQL's largest VARCHAR2: a longer output line than the
// buffer failed inside EXECUTE and the output was lost.
const char* const kReadOutputBlock =
    "DECLARE\n   coll sys.dbms_debug_vc2coll;\n   ret INTEGER;\n   i INTEGER;\n   line VARCHAR2(32767);\n"
    "   errm VARCHAR2(100);\nBEGIN\n  DBMS_DEBUG.EXECUTE('DECLARE '||\n"
    "                     '  pp SYS.dbms_debug_vc2coll := SYS.dbms_debug_vc2coll(); '||\n"
    "                     '  line VARCHAR2(32767); '||\n                     '  ret INTEGER; '||\n"
    "                     'BEGIN '||\n                     '  DBMS_OUTPUT.GET_LINE(line,ret); '||\n"
    "                     '  pp.EXTEND(2); '||\n                     '  pp(1):=ret; '||\n"
    "                     '  pp(2):=line; '||\n                     '  :1 := pp; '||\n"
    "                     'END;',\n                     -1,\n                     1,\n"
    "                     coll,\n                     line);\n  i:=coll.first;\n  IF i IS NOT NULL THEN\n"
    "    ret:=coll(i);\n    IF ret = 0 THEN\n      i:=coll.next(i);\n      line:=coll(i);\n    ELSE\n"
    "      line:='';\n    END IF;\n  ELSE\n    ret:=1;\n  END IF;\n  SELECT ret,line INTO :ret,:line FROM "
    "DUAL;\nEND;";

namespace {

void define(TOraSQL& sql, oda::TOraSession* session, const QString& text) {
  sql.setSession(session);
  sql.setSQL(text);
  sql.setAutoCommit(false);
}

void param(TOraSQL& sql, const char* name, oda::TFieldType type, oda::TParamType dir, int size = 0) {
  oda::TOraParam& p = sql.ParamByName(QString::fromLatin1(name));
  p.setDataType(type);
  p.setParamType(dir);
  if (size > 0) p.setSize(size);
}

void runtimeInfoParams(TOraSQL& sql) {
  for (const char* n : {"Status", "LineNo", "Terminated", "BreakPoint", "StackDepth", "InterpreterDepth",
                        "Reason", "UnitNameSpace"})
    param(sql, n, oda::ftInteger, oda::ptOutput);
  for (const char* n : {"UnitName", "UnitOwner", "UnitDBLlink"})
    param(sql, n, oda::ftString, oda::ptOutput, 50);
}

}  // namespace

QString TDebugModule::RuntimeInfoBlock(const QString& call) {
  return QStringLiteral("declare\n  RI DBMS_DEBUG.Runtime_Info;\nbegin\n") + call +
         QStringLiteral(
             "\n  :LineNo        := RI.Line#;\n  :Terminated    := RI.Terminated;\n  :BreakPoint    := "
             "RI.BreakPoint;\n  :StackDepth    := RI.StackDepth;\n  :InterpreterDepth := "
             "RI.InterpreterDepth;\n  :Reason        := RI.Reason;\n  :UnitNameSpace := "
             "RI.Program.NameSpace;\n  :UnitName      := RI.Program.Name;\n  :UnitOwner     := "
             "RI.Program.Owner;\n  :UnitDBLlink   := RI.Program.DBLink;\nend;");
}

TDebugModule::TDebugModule(QObject* owner) : QObject(owner) {
  using namespace oda;
  seRun.setConnectPrompt(false);
  seDebug.setConnectPrompt(false);
  seDebug.setAutoCommit(false);

  define(sqCheckDebug, nullptr,
         "begin\n  SELECT 1\n  INTO :Result\n  FROM All_Objects\n  WHERE \n    Owner='SYS' and\n"
         "    Object_Name='DBMS_DEBUG' and\n    Object_Type='PACKAGE';\nexception\n  when Others then\n"
         "    :Result:= 0;\nend;\n");
  param(sqCheckDebug, "Result", ftInteger, ptOutput);
  define(sqProbe, &seRun, "begin\n  DBMS_DEBUG.Probe_Version(:Major, :Minor);\nend;\n");
  param(sqProbe, "Major", ftInteger, ptOutput);
  param(sqProbe, "Minor", ftInteger, ptOutput);
  define(sqInitialize, &seRun,
         "begin\n  :Debug_Session_ID := DBMS_DEBUG.Initialize('', 0);\n  --DBMS_DEBUG.Debug_On;\nend;\n");
  param(sqInitialize, "Debug_Session_ID", ftString, ptOutput, 50);
  define(sqDebugOn, &seRun, "begin\n  DBMS_DEBUG.Debug_On;\nend;\n");
  define(sqDebugOff, &seRun, "begin\n  DBMS_DEBUG.Debug_Off;\nend;\n");
  define(sqExecute, &seRun, "begin\n  DBMS_DEBUG.Execute(:SQL, -1, 0, NULL, :Err);\nend;\n");
  define(sqAlterSession, nullptr, "ALTER SESSION SET PLSQL_DEBUG = True");
  define(sqAttach, &seDebug,
         "begin\n  DBMS_DEBUG.Attach_Session(:Debug_Session_ID, 0); \n  DBMS_DEBUG.Default_Timeout := 5; "
         "--3600;\nend;\n");
  param(sqAttach, "Debug_Session_ID", ftString, ptInput, 50);

  define(sqSynchronize, &seDebug, RuntimeInfoBlock("  :Status:= DBMS_DEBUG.Synchronize(RI, 0/*1*/);"));
  runtimeInfoParams(sqSynchronize);
  define(sqContinue, &seDebug,
         RuntimeInfoBlock("  :Status:= DBMS_DEBUG.Continue(RI, :BreakFlags, NULL/*10*/);"));
  runtimeInfoParams(sqContinue);
  param(sqContinue, "BreakFlags", ftInteger, ptInput);
  define(sqGetRI, &seDebug, RuntimeInfoBlock("  :Status:= DBMS_DEBUG.Get_Runtime_Info(8, RI);"));
  runtimeInfoParams(sqGetRI);

  define(
      sqShowSource, &seDebug,
      "begin\n  DBMS_DEBUG.Show_Source (\n    :FirstLine,\n    :LastLine,\n    :Window,\n    :PrintArrow,\n"
      "    :Buffer,\n    :BufLen,\n    :Pieces\n  );\nend;");
  for (const char* n : {"FirstLine", "LastLine", "Window", "PrintArrow", "BufLen"})
    param(sqShowSource, n, ftInteger, ptInput);
  param(sqShowSource, "Buffer", ftString, ptInputOutput, kSourceBufLen);
  param(sqShowSource, "Pieces", ftInteger, ptOutput);
  define(sqGetMoreSource, &seDebug,
         "begin\n  DBMS_DEBUG.get_more_source( :buffer,\n                              :buflen,\n"
         "                              :piece);\nend;");
  param(sqGetMoreSource, "buffer", ftString, ptOutput, kSourceBufLen);
  param(sqGetMoreSource, "buflen", ftInteger, ptInput);
  param(sqGetMoreSource, "piece", ftInteger, ptInput);
  define(sqPrintBackTrace, &seDebug, "begin\n  DBMS_DEBUG.Print_BackTrace(:Listing);\nend;");
  param(sqPrintBackTrace, "Listing", ftString, ptInputOutput, 2000);

  define(
      sqSetBreakpoint, &seDebug,
      "declare\n  PI DBMS_DEBUG.Program_Info;\nbegin\n  PI.NameSpace:= :UnitNameSpace;\n  PI.Name:= :UnitName;\n"
      "  PI.Owner:= :UnitOwner;\n  PI.DbLink:= '';\n  :Status := DBMS_DEBUG.Set_Breakpoint(PI, :LineNo, "
      ":BreakpointNo);\nend;");
  param(sqSetBreakpoint, "UnitNameSpace", ftInteger, ptInput);
  param(sqSetBreakpoint, "UnitName", ftString, ptInput, 50);
  param(sqSetBreakpoint, "UnitOwner", ftString, ptInput, 50);
  param(sqSetBreakpoint, "LineNo", ftInteger, ptInput);
  param(sqSetBreakpoint, "Status", ftInteger, ptOutput);
  param(sqSetBreakpoint, "BreakpointNo", ftInteger, ptOutput);
  define(sqDeleteBreakpoint, &seDebug,
         "begin\n  :Status := DBMS_DEBUG.Delete_Breakpoint(:BreakpointNo);\nend;");
  param(sqDeleteBreakpoint, "Status", ftInteger, ptOutput);
  param(sqDeleteBreakpoint, "BreakpointNo", ftInteger, ptInput);

  define(sqGetValue, &seDebug,
         "begin\n  :Status := DBMS_DEBUG.Get_Value(:Name, :FrameNo, :Value, :Format);\nend;");
  param(sqGetValue, "Status", ftInteger, ptOutput);
  param(sqGetValue, "Name", ftString, ptInput, 2000);
  param(sqGetValue, "FrameNo", ftInteger, ptInput);
  param(sqGetValue, "Value", ftString, ptOutput, kValueLen);
  param(sqGetValue, "Format", ftString, ptInput, 2000);
  define(sqSetValue, &seDebug, "begin\n  :Status := DBMS_DEBUG.Set_Value(:FrameNo, :Statement);\nend;");
  param(sqSetValue, "Status", ftInteger, ptOutput);
  param(sqSetValue, "FrameNo", ftInteger, ptInput);
  param(sqSetValue, "Statement", ftString, ptInput, kValueLen);
  define(sqDetach, &seDebug, "begin\n  DBMS_DEBUG.Detach_Session;\nend;");
}

}  // namespace qm::debugger
