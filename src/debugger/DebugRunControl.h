// The run control of one debug run: attach and detach, the first
// synchronisation, the steps, the stop, the debugged session's output,
// variable values, the server breakpoints, the watches and the call stack.
// It owns no widget; the debugger window reaches it, and is reached, through
// IDebugView.
//
// Every call that waits on the debugged program (Synchronize, Continue, the
// end of the program, reading its output) runs on a worker thread of the run
// control's own; its answer comes back to the user-interface thread as a
// queued call, so the window keeps answering, and Stop and close work while
// the program runs. The short calls made at a stop (values, breakpoints,
// source) run on the calling thread.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "debugger/DebugModule.h"
#include "platform/oda/OraDataSet.h"

class QTimer;

namespace qm::debugger {

enum class TRunKind { Run, StepInto, StepOver, StepOut, Abort };
int BreakFlags(TRunKind kind);  // 2, 14, 34, 514, 8192

// Where one debug run stands. Every change goes through the run control's
// one setter, which refuses a change that IsAllowedTransition does not list.
enum class TRunState {
  Detached,  // no debug session: before Attach, after Detach
  Attached,  // attached; the statement not started yet
  Starting,  // the first Synchronize waits on the worker
  Stopped,   // the program stands at a line (or nowhere yet, after a time-out)
  Running,   // a step waits on the worker
  Stopping,  // a stop the user asked for waits on the worker
  Ended,     // the program has ended, or the debug session is gone
};
const char* RunStateName(TRunState state);
bool IsAllowedTransition(TRunState from, TRunState to);

// What the run control needs from its window.
class IDebugView {
public:
  virtual ~IDebugView() = default;
  // Status panels 0..3.
  virtual void setPanelText(int index, const QString& text) = 0;
  virtual QString panelText(int index) const = 0;
  // Probe versions below 2.3 have no output: the pane and its splitter go.
  virtual void hideOutputPane() = 0;
  // After a stop, in this order, what the run control has read: the call
  // stack, the source (`reloaded` when the unit's text is new), the watch
  // values and the output read since the last stop.
  virtual void showCallStack() = 0;
  virtual void showSource(bool reloaded) = 0;
  virtual void showWatches() = 0;
  virtual void showOutput(const QString& text) = 0;
  virtual void repaintSource() = 0;
  // The run moved to `state`: the window enables what may be done now.
  virtual void runStateChanged(TRunState state) = 0;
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

struct TWatchItem {
  QString Expression;
  QString Value;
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

// Where the program stood at its last stop, as the server said.
struct TStopPoint {
  int Reason = 0;
  int Line = 0;
  QString UnitOwner, UnitName;
  int UnitNameSpace = 1;  // the server's name space of the unit
};

class TDebugRunControl : public QObject {
  Q_OBJECT
public:
  explicit TDebugRunControl(IDebugView* view, QObject* parent = nullptr);
  ~TDebugRunControl() override;
  TDebugRunControl(const TDebugRunControl&) = delete;
  TDebugRunControl& operator=(const TDebugRunControl&) = delete;

  TDebugModule& Module() { return module_; }
  IDebugView* View() const { return view_; }

  // ---- run state ----
  TRunState State() const { return state_; }
  // A call waits on the worker: no other server call may be made now.
  bool Busy() const;
  bool Active() const { return state_ != TRunState::Detached; }
  bool Terminated() const { return state_ == TRunState::Ended; }
  bool Stopped() const { return state_ == TRunState::Stopped; }
  // Processes events (not the user's input) until the pending call has
  // answered; for the starter and for tests.
  void WaitForAnswer();

  oda::TOraSession* Session() const { return session_; }
  void SetSession(oda::TOraSession* session) { session_ = session; }
  QString DebugSessionID() const { return debugSessionID_; }
  QString ServerVersion() const { return serverVersion_; }
  int ProbeMajor() const { return probeMajor_; }
  int ProbeMinor() const { return probeMinor_; }
  bool OutputSupported() const { return outputSupported_; }
  const TStopPoint& StopPoint() const { return stop_; }
  int Reason() const { return stop_.Reason; }
  int RuntimeLine() const { return stop_.Line; }
  QString UnitOwner() const { return stop_.UnitOwner; }
  QString UnitName() const { return stop_.UnitName; }
  // The name space the breakpoint commands use: read from the source text.
  int UnitNameSpace() const { return unitNameSpace_; }
  void SetUnitNameSpace(int ns) { unitNameSpace_ = ns; }
  // The message of a statement that failed before its first line; the
  // starter passes it on.
  QString StartError() const { return startError_; }
  // The debugged statement, prepared on seRun; its command runs it in the background.
  void SetTargetDataSet(oda::TOraDataSet* dataSet) { target_ = dataSet; }
  oda::TOraCommand* TargetCommand() const { return target_ ? &target_->TargetCommand() : nullptr; }

  // ---- operations ----
  void CheckActive() const;  // "Debugger in not active"
  void Attach();
  void Detach();
  // Starts the statement and waits on the worker for its first stop.
  void Synchronize();
  // A step (or Abort) from a stop; ignored while a call waits.
  void ContinueRun(TRunKind kind);
  // The user's stop: from a stop an Abort; while the program runs, a break
  // of the target. The run then ends without an error box.
  void StopRun();
  // The window wants to close: the run is stopped first; true when it may
  // close now, otherwise the window is closed once the run has ended.
  bool RequestClose();
  void EnableDebugOutput(oda::TOraSession& session);
  // All pending output of the stopped program (through DBMS_DEBUG on the
  // debug session); throws the server's error.
  QString ReadDebugOutput(oda::TOraSession& session);
  QString GetVariableValue(const QString& name);
  QString SetVariableValue(const QString& name, const QString& value);
  // The whole source of the unit where the run stands, and the call stack
  // (current frame first), as the server lists them.
  QString ShowSource();
  QStringList BackTrace();
  // The unit's source as the last stop loaded it, its number prefixes cut.
  const QString& Source() const { return source_; }
  // The call stack as the grid shows it: the current frame last.
  const QStringList& CallStack() const { return stack_; }
  // The output the program wrote during the whole run.
  const QString& Output() const { return output_; }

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
  const std::vector<TWatchItem>& Watches() const { return watches_; }
  QString GetWatch(int index) const;
  void AddWatch(const QString& expression);
  void EditWatch(int index, const QString& expression);
  void DeleteWatch(int index);
  // Reads every watch's value again (at a stop) and shows them.
  void RefreshWatchValues();

  // Each line of a listing without its "12." number prefix.
  static QString CutLineNumbers(const QString& listing);

  struct TAnswer;

private:
  void setState(TRunState to);
  void setPanel(int index, const QString& text);
  // Posts a step to the worker; `reloadSource` forces a new listing.
  void postStep(TRunKind kind, TRunState next);
  void answer(const std::shared_ptr<TAnswer>& a);
  void showStop(const TAnswer& a);
  void endRun(const TAnswer& a);
  void checkIdle() const;
  void showReason(int reason);
  void pollStart();

  // The readers without the idle check, for the worker.
  QString readValue(const QString& name);
  QString listSource();
  QStringList readBackTrace();
  // On the worker.
  void stepOnWorker(TAnswer& a);
  void finishOnWorker(TAnswer& a);
  QString readRunOutput();

  class TWorker;
  TDebugModule module_;
  IDebugView* view_;
  oda::TOraSession* session_ = nullptr;
  oda::TOraDataSet* target_ = nullptr;
  TRunState state_ = TRunState::Detached;
  TStopPoint stop_;
  QString debugSessionID_;
  QString serverVersion_;
  int probeMajor_ = 0, probeMinor_ = 0;
  bool outputSupported_ = false;
  int unitNameSpace_ = 1;
  bool closeRequested_ = false;
  QString startError_;
  // What the last stop loaded, so that the next one knows whether to load again.
  QString source_;
  QString sourceOwner_, sourceName_;
  int sourceNameSpace_ = -1;
  QStringList stack_;
  QString output_;
  std::vector<std::unique_ptr<TBreakpoint>> breakpoints_;
  std::vector<std::unique_ptr<TBreakpoint>> invalid_;
  std::vector<TWatchItem> watches_;
  QTimer* startPoll_ = nullptr;
  std::unique_ptr<TWorker> worker_;
};

}  // namespace qm::debugger
