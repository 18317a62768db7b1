// The run control of one debug run: attach and detach, the first
// synchronisation, the steps, the stop, the debugged session's output,
// variable values, the server breakpoints and the watch list. It owns no
// widget; the debugger window reaches it, and is reached, through IDebugView.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "debugger/DebugModule.h"
#include "platform/oda/OraDataSet.h"

namespace qm::debugger {

enum class TRunKind { Run, StepInto, StepOver, StepOut, Abort };
int BreakFlags(TRunKind kind);  // 2, 14, 34, 514, 8192

// What the run control needs from its window.
class IDebugView {
public:
  virtual ~IDebugView() = default;
  // Status panels 0..3.
  virtual void setPanelText(int index, const QString& text) = 0;
  virtual QString panelText(int index) const = 0;
  // Probe versions below 2.3 have no output: the pane and its splitter go.
  virtual void hideOutputPane() = 0;
  virtual void clearCallStack() = 0;
  // After a step, in this order.
  virtual void refreshCallStack() = 0;
  virtual void refreshSource() = 0;
  virtual void refreshWatches() = 0;
  virtual void refreshOutput() = 0;
  virtual void repaintSource() = 0;
  // The run has ended: the window closes (it guards against closing twice).
  virtual void closeWindow() = 0;
  virtual int caretLine() const = 0;  // 1-based line of the source pane's caret
  virtual QString selectedText() const = 0;
};

// A breakpoint sent to the server.
struct TBreakpoint {
  int Number = 0;
  QString Owner;  // upper-cased
  QString Name;   // upper-cased
  int Line = 0;
  int NameSpace = 1;  // 1 specification, routine, trigger or block; 2 package body
  int Status = 0;     // a refused one: the server's answer
};

// Texts of the protocol's numbers.
QString ReasonText(int reason);
QString GetValueStatusText(int status);  // Get_Value's non-zero statuses
QString SetValueStatusText(int status);  // Set_Value's non-zero statuses
QString BreakpointStatusText(int status);
QString StepStatusText(int status);  // a Continue that answered non-zero
// "A.P Body [12]"
QString BreakpointListText(const TBreakpoint& b);
// Version texts compared by their numeric parts from the left.
bool VersionAtLeast(const QString& version, const QString& minimum);

class TDebugRunControl {
public:
  explicit TDebugRunControl(IDebugView* view);
  ~TDebugRunControl();
  TDebugRunControl(const TDebugRunControl&) = delete;
  TDebugRunControl& operator=(const TDebugRunControl&) = delete;

  TDebugModule& Module() { return module_; }
  IDebugView* View() const { return view_; }

  // ---- run state ----
  oda::TOraSession* Session() const { return session_; }
  void SetSession(oda::TOraSession* session) { session_ = session; }
  bool Active() const { return active_; }
  QString DebugSessionID() const { return debugSessionID_; }
  QString ServerVersion() const { return serverVersion_; }
  int ProbeMajor() const { return probeMajor_; }
  int ProbeMinor() const { return probeMinor_; }
  bool OutputSupported() const { return outputSupported_; }
  int Reason() const { return reason_; }
  bool Terminated() const { return terminated_; }
  int RuntimeLine() const { return runtimeLine_; }
  QString UnitOwner() const { return unitOwner_; }
  QString UnitName() const { return unitName_; }
  int UnitNameSpace() const { return unitNameSpace_; }
  void SetUnitNameSpace(int ns) { unitNameSpace_ = ns; }
  bool ReasonChanged() const { return reasonChanged_; }
  // The debugged statement, prepared on seRun; its command runs it in the background.
  void SetTargetDataSet(oda::TOraDataSet* dataSet) { target_ = dataSet; }
  oda::TOraCommand* TargetCommand() const { return target_ ? &target_->TargetCommand() : nullptr; }

  // ---- operations ----
  void CheckActive() const;  // "Debugger in not active"
  void Attach();
  void Detach();
  void Synchronize();
  void ContinueRun(TRunKind kind);
  void StopRun();
  void ShowReason();
  void EnableDebugOutput(oda::TOraSession& session);
  QString ReadDebugOutput(oda::TOraSession& session);
  QString GetVariableValue(const QString& name);
  QString SetVariableValue(const QString& name, const QString& value);
  // The whole source of the unit where the run stands, and the call stack
  // (current frame first), as the server lists them.
  QString ShowSource();
  QStringList BackTrace();

  // ---- breakpoints ----
  bool SetBreakpoint(const QString& owner, const QString& name, int nameSpace, int line);
  void DeleteBreakpoint(int number);
  int FindBreakpoint(const QString& owner, const QString& name, int nameSpace, int line) const;
  int IndexOfInvalidBreakpoint(const QString& owner, const QString& name, int nameSpace, int line) const;
  void ToggleBreakpoint();
  const std::vector<std::unique_ptr<TBreakpoint>>& Breakpoints() const { return breakpoints_; }
  const std::vector<std::unique_ptr<TBreakpoint>>& InvalidBreakpoints() const { return invalid_; }

  // ---- watches ----
  int WatchCount() const { return static_cast<int>(watches_.size()); }
  QString GetWatch(int index) const;
  void AddWatch(const QString& expression);
  void EditWatch(int index, const QString& expression);
  void DeleteWatch(int index);

private:
  void setPanel(int index, const QString& text);
  void finishRun();

  TDebugModule module_;
  IDebugView* view_;
  oda::TOraSession* session_ = nullptr;
  oda::TOraDataSet* target_ = nullptr;
  bool active_ = false;
  QString debugSessionID_;
  QString serverVersion_;
  int probeMajor_ = 0, probeMinor_ = 0;
  bool outputSupported_ = false;
  int reason_ = 0;
  bool terminated_ = false;
  int runtimeLine_ = 0;
  QString unitOwner_, unitName_;
  int unitNameSpace_ = 1;
  bool reasonChanged_ = false;
  std::vector<std::unique_ptr<TBreakpoint>> breakpoints_;
  std::vector<std::unique_ptr<TBreakpoint>> invalid_;
  QStringList watches_;
};

}  // namespace qm::debugger
