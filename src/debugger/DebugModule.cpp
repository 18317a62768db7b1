#include "debugger/DebugModule.h"

namespace qm::debugger {

using oda::TOraSQL;

const char* const kEnableOutputBlock =
    R"sql(DECLARE
   coll sys.dbms_debug_vc2coll;
BEGIN
  DBMS_DEBUG.EXECUTE('BEGIN DBMS_OUTPUT.ENABLE; END;',
                     -1,
                     0,
                     coll,
                     :errm);
END;)sql";

const char* const kDisableOutputBlock =
    R"sql(DECLARE
   coll sys.dbms_debug_vc2coll;
   errm VARCHAR2(100);
BEGIN
  DBMS_DEBUG.EXECUTE('BEGIN DBMS_OUTPUT.DISABLE; END;',
                     -1,
                     0,
                     coll,
                     errm);
END;)sql";

// Both lines are PL/SQL's largest VARCHAR2: a longer output line than the
// buffer failed inside EXECUTE and the output was lost.
const char* const kReadOutputBlock =
    R"sql(DECLARE
   coll sys.dbms_debug_vc2coll;
   ret INTEGER;
   i INTEGER;
   line VARCHAR2(32767);
   errm VARCHAR2(100);
BEGIN
  DBMS_DEBUG.EXECUTE('DECLARE '||
                     '  pp SYS.dbms_debug_vc2coll := SYS.dbms_debug_vc2coll(); '||
                     '  line VARCHAR2(32767); '||
                     '  ret INTEGER; '||
                     'BEGIN '||
                     '  DBMS_OUTPUT.GET_LINE(line,ret); '||
                     '  pp.EXTEND(2); '||
                     '  pp(1):=ret; '||
                     '  pp(2):=line; '||
                     '  :1 := pp; '||
                     'END;',
                     -1,
                     1,
                     coll,
                     line);
  i:=coll.first;
  IF i IS NOT NULL THEN
    ret:=coll(i);
    IF ret = 0 THEN
      i:=coll.next(i);
      line:=coll(i);
    ELSE
      line:='';
    END IF;
  ELSE
    ret:=1;
  END IF;
  SELECT ret,line INTO :ret,:line FROM DUAL;
END;)sql";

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
  return QStringLiteral(R"sql(declare
  RI DBMS_DEBUG.Runtime_Info;
begin
)sql") + call +
         QStringLiteral(
             R"sql(
  :LineNo        := RI.Line#;
  :Terminated    := RI.Terminated;
  :BreakPoint    := RI.BreakPoint;
  :StackDepth    := RI.StackDepth;
  :InterpreterDepth := RI.InterpreterDepth;
  :Reason        := RI.Reason;
  :UnitNameSpace := RI.Program.NameSpace;
  :UnitName      := RI.Program.Name;
  :UnitOwner     := RI.Program.Owner;
  :UnitDBLlink   := RI.Program.DBLink;
end;)sql");
}

TDebugModule::TDebugModule(QObject* owner) : QObject(owner) {
  using namespace oda;
  seRun.setConnectPrompt(false);
  seDebug.setConnectPrompt(false);
  seDebug.setAutoCommit(false);

  define(sqCheckDebug, nullptr,
         R"sql(begin
  SELECT 1
  INTO :Result
  FROM All_Objects
  WHERE
    Owner='SYS' and
    Object_Name='DBMS_DEBUG' and
    Object_Type='PACKAGE';
exception
  when Others then
    :Result:= 0;
end;
)sql");
  param(sqCheckDebug, "Result", ftInteger, ptOutput);
  define(sqProbe, &seRun, R"sql(begin
  DBMS_DEBUG.Probe_Version(:Major, :Minor);
end;
)sql");
  param(sqProbe, "Major", ftInteger, ptOutput);
  param(sqProbe, "Minor", ftInteger, ptOutput);
  define(sqInitialize, &seRun,
         R"sql(begin
  :Debug_Session_ID := DBMS_DEBUG.Initialize('', 0);
  --DBMS_DEBUG.Debug_On;
end;
)sql");
  param(sqInitialize, "Debug_Session_ID", ftString, ptOutput, 50);
  define(sqDebugOn, &seRun, R"sql(begin
  DBMS_DEBUG.Debug_On;
end;
)sql");
  define(sqDebugOff, &seRun, R"sql(begin
  DBMS_DEBUG.Debug_Off;
end;
)sql");
  define(sqExecute, &seRun, R"sql(begin
  DBMS_DEBUG.Execute(:SQL, -1, 0, NULL, :Err);
end;
)sql");
  define(sqAlterSession, nullptr, "ALTER SESSION SET PLSQL_DEBUG = True");
  define(sqAttach, &seDebug,
         R"sql(begin
  DBMS_DEBUG.Attach_Session(:Debug_Session_ID, 0);
  DBMS_DEBUG.Default_Timeout := 5; --3600;
end;
)sql");
  param(sqAttach, "Debug_Session_ID", ftString, ptInput, 50);

  define(sqSynchronize, &seDebug, RuntimeInfoBlock("  :Status:= DBMS_DEBUG.Synchronize(RI, 0/*1*/);"));
  runtimeInfoParams(sqSynchronize);
  define(sqContinue, &seDebug,
         RuntimeInfoBlock("  :Status:= DBMS_DEBUG.Continue(RI, :BreakFlags, NULL/*10*/);"));
  runtimeInfoParams(sqContinue);
  param(sqContinue, "BreakFlags", ftInteger, ptInput);
  define(sqGetRI, &seDebug, RuntimeInfoBlock("  :Status:= DBMS_DEBUG.Get_Runtime_Info(8, RI);"));
  runtimeInfoParams(sqGetRI);

  define(sqShowSource, &seDebug,
         R"sql(begin
  DBMS_DEBUG.Show_Source (
    :FirstLine,
    :LastLine,
    :Window,
    :PrintArrow,
    :Buffer,
    :BufLen,
    :Pieces
  );
end;)sql");
  for (const char* n : {"FirstLine", "LastLine", "Window", "PrintArrow", "BufLen"})
    param(sqShowSource, n, ftInteger, ptInput);
  param(sqShowSource, "Buffer", ftString, ptInputOutput, kSourceBufLen);
  param(sqShowSource, "Pieces", ftInteger, ptOutput);
  define(sqGetMoreSource, &seDebug,
         R"sql(begin
  DBMS_DEBUG.get_more_source( :buffer,
                              :buflen,
                              :piece);
end;)sql");
  param(sqGetMoreSource, "buffer", ftString, ptOutput, kSourceBufLen);
  param(sqGetMoreSource, "buflen", ftInteger, ptInput);
  param(sqGetMoreSource, "piece", ftInteger, ptInput);
  define(sqPrintBackTrace, &seDebug, R"sql(begin
  DBMS_DEBUG.Print_BackTrace(:Listing);
end;)sql");
  param(sqPrintBackTrace, "Listing", ftString, ptInputOutput, 2000);

  define(sqSetBreakpoint, &seDebug,
         R"sql(declare
  PI DBMS_DEBUG.Program_Info;
begin
  PI.NameSpace:= :UnitNameSpace;
  PI.Name:= :UnitName;
  PI.Owner:= :UnitOwner;
  PI.DbLink:= '';
  :Status := DBMS_DEBUG.Set_Breakpoint(PI, :LineNo, :BreakpointNo);
end;)sql");
  param(sqSetBreakpoint, "UnitNameSpace", ftInteger, ptInput);
  param(sqSetBreakpoint, "UnitName", ftString, ptInput, 50);
  param(sqSetBreakpoint, "UnitOwner", ftString, ptInput, 50);
  param(sqSetBreakpoint, "LineNo", ftInteger, ptInput);
  param(sqSetBreakpoint, "Status", ftInteger, ptOutput);
  param(sqSetBreakpoint, "BreakpointNo", ftInteger, ptOutput);
  define(sqDeleteBreakpoint, &seDebug,
         R"sql(begin
  :Status := DBMS_DEBUG.Delete_Breakpoint(:BreakpointNo);
end;)sql");
  param(sqDeleteBreakpoint, "Status", ftInteger, ptOutput);
  param(sqDeleteBreakpoint, "BreakpointNo", ftInteger, ptInput);

  define(sqGetValue, &seDebug,
         R"sql(begin
  :Status := DBMS_DEBUG.Get_Value(:Name, :FrameNo, :Value, :Format);
end;)sql");
  param(sqGetValue, "Status", ftInteger, ptOutput);
  param(sqGetValue, "Name", ftString, ptInput, 2000);
  param(sqGetValue, "FrameNo", ftInteger, ptInput);
  param(sqGetValue, "Value", ftString, ptOutput, kValueLen);
  param(sqGetValue, "Format", ftString, ptInput, 2000);
  define(sqSetValue, &seDebug, R"sql(begin
  :Status := DBMS_DEBUG.Set_Value(:FrameNo, :Statement);
end;)sql");
  param(sqSetValue, "Status", ftInteger, ptOutput);
  param(sqSetValue, "FrameNo", ftInteger, ptInput);
  param(sqSetValue, "Statement", ftString, ptInput, kValueLen);
  define(sqDetach, &seDebug, R"sql(begin
  DBMS_DEBUG.Detach_Session;
end;)sql");
}

}  // namespace qm::debugger
