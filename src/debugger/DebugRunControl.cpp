#include "debugger/DebugRunControl.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QTimer>
#include <QtGlobal>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "engine/DebugProtocol.h"
#include "platform/dialogs/DialogService.h"

namespace qm::debugger {

using oda::EDatabaseError;
using oda::EOraError;
namespace proto = qm::engine::dbgproto;

namespace {

constexpr int kMaxOutputLines = 100000;
const char* const kNoSource = "--> Not source avaliable <--";
// How long the end of a program that stopped running may take before it is
// broken off.
constexpr auto kEndBound = std::chrono::seconds(10);

QString upper(const QString& s) { return s.toUpper(); }

// The SQL wait cursor for a scope; restored however the scope ends.
class WaitCursor {
public:
  WaitCursor() {
    if (qGuiApp) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  }
  ~WaitCursor() {
    if (qGuiApp) QGuiApplication::restoreOverrideCursor();
  }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

int codeOf(const EDatabaseError& e) {
  const auto* ora = dynamic_cast<const EOraError*>(&e);
  return ora ? ora->ErrorCode() : 0;
}

// Errors after which the debug session cannot go on.
bool sessionGone(int code) {
  switch (code) {
    case 28:    // killed
    case 1012:  // not logged on
    case 1089:  // immediate shutdown
    case 3113:  // end-of-file on communication channel
    case 3114:  // not connected
    case 3135:  // connection lost contact
      return true;
    default: return false;
  }
}

}  // namespace

// ---- the worker --------------------------------------------------------------

// One thread that runs the run control's waits, one at a time; the owner
// joins it.
class TDebugRunControl::TWorker {
public:
  TWorker() : thread_([this] { loop(); }) {}
  ~TWorker() {
    {
      std::lock_guard lock(mu_);
      quit_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  void Post(std::function<void()> job) {
    {
      std::lock_guard lock(mu_);
      job_ = std::move(job);
      running_ = true;
    }
    cv_.notify_all();
  }
  bool Running() const {
    std::lock_guard lock(mu_);
    return running_;
  }

private:
  void loop() {
    std::unique_lock lock(mu_);
    for (;;) {
      cv_.wait(lock, [this] { return quit_ || job_; });
      if (!job_) return;
      std::function<void()> job = std::move(job_);
      job_ = nullptr;
      lock.unlock();
      job();
      lock.lock();
      running_ = false;
    }
  }

  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::function<void()> job_;
  bool running_ = false;
  bool quit_ = false;
  std::thread thread_;
};

// One call on the worker: what it was given and what it brings back.
struct TDebugRunControl::TAnswer {
  bool start = false;  // the first Synchronize, then the first step
  TRunKind kind = TRunKind::StepInto;
  // given
  QString shownReason;  // the reason panel's text when the step began
  QString loadedOwner, loadedName;
  int loadedNameSpace = -1;
  std::vector<QString> watchExpressions;
  bool outputSupported = false;
  // brought back
  int status = 0;  // Synchronize's or Continue's
  bool terminated = false;
  TStopPoint stop;
  QStringList stack;  // the current frame last
  bool sourceLoaded = false;
  QString source;
  std::vector<QString> watchValues;
  QString output;
  QString outputError;
  QString error;  // a failed server call
  int errorCode = 0;
  bool sessionGone = false;
  QString targetError;  // the ended statement's
  int targetErrorCode = 0;
};

// ---- the protocol's texts ------------------------------------------------------

int BreakFlags(TRunKind kind) {
  switch (kind) {
    case TRunKind::Run: return proto::kBreakException;
    case TRunKind::StepInto: return proto::kBreakAnyCall | proto::kBreakException;
    case TRunKind::StepOver: return proto::kBreakNextLine | proto::kBreakException;
    case TRunKind::StepOut: return proto::kBreakAnyReturn | proto::kBreakException;
    case TRunKind::Abort: return proto::kAbortExecution;
  }
  return proto::kBreakException;
}

QString ReasonText(int reason) {
  switch (reason) {
    case proto::kReasonInterpreterStarting: return QStringLiteral("Interpreter starting");
    case proto::kReasonBreakpoint: return QStringLiteral("Reached a breakpoint");
    case proto::kReasonSql: return QStringLiteral("Executing SQL");
    case proto::kReasonEnter: return QStringLiteral("Procedure entry");
    case proto::kReasonReturn: return QStringLiteral("Procedure return");
    case proto::kReasonFinish: return QStringLiteral("Procedure is finished");
    case proto::kReasonLine: return QStringLiteral("Reached a new line");
    case proto::kReasonInterrupt: return QStringLiteral("An interrupt occurred");
    case proto::kReasonException: return QStringLiteral("An exception was raised");
    case proto::kReasonWatch: return QStringLiteral("Watched value changed");
    case proto::kReasonExit: return QStringLiteral("Interpreter is exiting");
    case proto::kReasonHandler: return QStringLiteral("Start exception-handler");
    case proto::kReasonTimeout: return QStringLiteral("A timeout occurred");
    case proto::kReasonRpc: return QStringLiteral("An RPC started");
    case proto::kReasonUnhandled: return QStringLiteral("Unhandled exception");
    case proto::kReasonInstantiate: return QStringLiteral("Instantiation block");
    case proto::kReasonAbort: return QStringLiteral("Interpeter is aborting");
    case proto::kReasonKnlExit: return QStringLiteral("Interpreter is exiting");
    default: return QStringLiteral("???") + QString::number(reason);
  }
}

QString GetValueStatusText(int status) {
  switch (status) {
    case proto::kErrorBogusFrame: return QStringLiteral("No such frame");
    case proto::kErrorNoDebugInfo: return QStringLiteral("Not compiled with debug info");
    case proto::kErrorNoSuchObject: return QStringLiteral("Unknown variable");
    case proto::kErrorUnknownType: return QStringLiteral("Debuginfo garbled");
    case proto::kErrorIndexedTable: return QStringLiteral("Can't get/set an entire collection at once");
    case proto::kErrorIllegalIndex: return QStringLiteral("Illegal collection index");
    case proto::kErrorNullValue: return QStringLiteral("Value is null");
    case proto::kErrorNullCollection: return QStringLiteral("Collection is atomically null");
    default: return QStringLiteral("Probe error ") + QString::number(status);
  }
}

QString SetValueStatusText(int status) {
  switch (status) {
    case proto::kErrorIllegalValue:
    case proto::kErrorIllegalNull: return QStringLiteral("Constraint violation");
    case proto::kErrorValueMalformed: return QStringLiteral("Bad value");
    case proto::kErrorOther: return QStringLiteral("Unknown error");
    case proto::kErrorNameIncomplete: return QStringLiteral("Not a scalar lvalue");
    default: return GetValueStatusText(status);
  }
}

QString BreakpointStatusText(int status) {
  switch (status) {
    case proto::kErrorNoDebugInfo: return QStringLiteral("Not compiled with debug info");
    case proto::kErrorIllegalLine: return QStringLiteral("No such line");
    case proto::kErrorNoSuchBreakpoint: return QStringLiteral("No such breakpoint");
    case proto::kErrorIdleBreakpoint: return QStringLiteral("Unused breakpoint");
    case proto::kErrorStaleBreakpoint: return QStringLiteral("Pu changed under breakpoint");
    case proto::kErrorBadHandle: return QStringLiteral("Can't set breakpoint there");
    default: return QStringLiteral("Probe error ") + QString::number(status);
  }
}

QString StepStatusText(int status) {
  return status == proto::kErrorTimeout ? ReasonText(proto::kReasonTimeout)
                                        : QStringLiteral("Probe error ") + QString::number(status);
}

QString BreakpointListText(const TBreakpoint& b) {
  return b.Owner + "." + b.Name +
         (b.NameSpace == proto::kNamespacePkgBody ? QStringLiteral(" Body") : QString()) + " [" +
         QString::number(b.Line) + "]";
}

bool VersionAtLeast(const QString& version, const QString& minimum) {
  const QStringList a = version.split('.'), b = minimum.split('.');
  for (int i = 0; i < std::max(a.size(), b.size()); ++i) {
    int x = i < a.size() ? a[i].trimmed().toInt() : 0;
    int y = i < b.size() ? b[i].trimmed().toInt() : 0;
    if (x != y) return x > y;
  }
  return true;
}

QString TDebugRunControl::CutLineNumbers(const QString& listing) {
  // one pass over the characters: a long unit is listed at every step into it
  QString out(listing.size(), Qt::Uninitialized);
  QChar* to = out.data();
  const QChar* at = listing.constData();
  const QChar* const end = at + listing.size();
  for (;;) {
    const QChar* eol = std::find(at, end, u'\n');
    const QChar* dot = std::find(at, eol, u'.');
    const QChar* from = dot != eol ? dot + 1 : at;
    to = std::copy(from, eol, to);
    if (eol == end) break;
    *to++ = u'\n';
    at = eol + 1;
  }
  out.truncate(to - out.constData());
  return out;
}

// ---- the run's states ------------------------------------------------------------

const char* RunStateName(TRunState state) {
  switch (state) {
    case TRunState::Detached: return "detached";
    case TRunState::Attached: return "attached";
    case TRunState::Starting: return "starting";
    case TRunState::Stopped: return "stopped";
    case TRunState::Running: return "running";
    case TRunState::Stopping: return "stopping";
    case TRunState::Ended: return "ended";
  }
  return "?";
}

bool IsAllowedTransition(TRunState from, TRunState to) {
  using S = TRunState;
  if (from == to) return false;
  if (to == S::Detached) return true;  // the window goes, whatever the run did
  switch (from) {
    case S::Detached: return to == S::Attached;
    // a step from an attached run is a step without a known position
    case S::Attached: return to == S::Starting || to == S::Running || to == S::Stopping || to == S::Ended;
    case S::Starting: return to == S::Stopped || to == S::Stopping || to == S::Ended;
    case S::Stopped: return to == S::Running || to == S::Stopping || to == S::Ended;
    case S::Running: return to == S::Stopped || to == S::Stopping || to == S::Ended;
    // an Abort the server did not end with leaves the program where it was
    case S::Stopping: return to == S::Stopped || to == S::Ended;
    case S::Ended: return false;
  }
  return false;
}

// ---------------------------------------------------------------------------

TDebugRunControl::TDebugRunControl(IDebugView* view, QObject* parent)
    : QObject(parent), view_(view), worker_(std::make_unique<TWorker>()) {
  startPoll_ = new QTimer(this);
  startPoll_->setInterval(20);
  connect(startPoll_, &QTimer::timeout, this, &TDebugRunControl::pollStart);
}

TDebugRunControl::~TDebugRunControl() {
  view_ = nullptr;  // the window is going
  // A call still waiting is broken off: the window and its sessions go.
  while (worker_->Running()) {
    module_.seDebug.BreakExecution();
    module_.seRun.BreakExecution();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  worker_.reset();
  Detach();
}

void TDebugRunControl::setState(TRunState to) {
  if (!IsAllowedTransition(state_, to)) {
    qWarning("debugger: no way from %s to %s", RunStateName(state_), RunStateName(to));
    return;
  }
  state_ = to;
  if (to == TRunState::Starting)
    startPoll_->start();
  else
    startPoll_->stop();
  if (view_) view_->runStateChanged(to);
}

bool TDebugRunControl::Busy() const {
  return state_ == TRunState::Starting || state_ == TRunState::Running || state_ == TRunState::Stopping;
}

void TDebugRunControl::WaitForAnswer() {
  while (Busy())
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::ExcludeUserInputEvents);
}

void TDebugRunControl::setPanel(int index, const QString& text) {
  if (view_) view_->setPanelText(index, text);
}

void TDebugRunControl::CheckActive() const {
  if (state_ == TRunState::Detached) throw EDatabaseError(QStringLiteral("Debugger in not active"));
}

void TDebugRunControl::checkIdle() const {
  CheckActive();
  // the debug session is the worker's while a call waits
  if (Busy()) throw EDatabaseError(QStringLiteral("The debugger is waiting for the program"));
}

void TDebugRunControl::Attach() {
  if (state_ != TRunState::Detached) return;
  if (!session_) throw EDatabaseError(QStringLiteral("Session not defined"));
  module_.sqCheckDebug.setSession(session_);
  module_.sqCheckDebug.Execute();
  if (module_.sqCheckDebug.ParamByName("Result").AsInteger() == 0)
    throw EDatabaseError(QStringLiteral("Package DBMS_DEBUG not found"));
  WaitCursor wait;
  oda::TOraSession& run = module_.seRun;
  oda::TOraSession& debug = module_.seDebug;
  run.Assign(*session_);
  run.Connect();
  debug.Assign(*session_);
  debug.Connect();
  serverVersion_ = run.ServerVersion();
  setPanel(0, serverVersion_.isEmpty() ? QString() : QStringLiteral("Oracle ") + serverVersion_);
  module_.sqProbe.Execute();
  probeMajor_ = static_cast<int>(module_.sqProbe.ParamByName("Major").AsInteger());
  probeMinor_ = static_cast<int>(module_.sqProbe.ParamByName("Minor").AsInteger());
  outputSupported_ = probeMajor_ > 2 || (probeMajor_ == 2 && probeMinor_ >= 3);
  if (!outputSupported_ && view_) view_->hideOutputPane();
  setPanel(1, QStringLiteral("Probe: %1.%2").arg(probeMajor_).arg(probeMinor_));
  run.ExecSQL(QStringLiteral("ALTER SESSION SET PLSQL_DEBUG = True"));
  module_.sqInitialize.Execute();
  debugSessionID_ = module_.sqInitialize.ParamByName("Debug_Session_ID").AsString();
  module_.sqDebugOn.Execute();
  module_.sqAttach.ParamByName("Debug_Session_ID").setAsString(debugSessionID_);
  module_.sqAttach.Execute();
  setState(TRunState::Attached);
}

void TDebugRunControl::Detach() {
  // the worker's call has the debug session until it answers
  if (state_ == TRunState::Detached || (worker_ && worker_->Running())) return;
  try {
    module_.seRun.setNonBlocking(false);
    try {
      module_.sqDetach.Execute();
    } catch (...) {}
    module_.seDebug.Disconnect();
    module_.seRun.Disconnect();
    setState(TRunState::Detached);
  } catch (...) {}
}

// ---- start and steps ---------------------------------------------------------

void TDebugRunControl::Synchronize() {
  CheckActive();
  if (state_ != TRunState::Attached) return;
  module_.seRun.setNonBlocking(true);
  try {
    if (oda::TOraCommand* cmd = TargetCommand()) cmd->Execute();
  } catch (...) {
    module_.seRun.setNonBlocking(false);
    setState(TRunState::Ended);
    throw;
  }
  stack_.clear();
  postStep(TRunKind::StepInto, TRunState::Starting);
}

void TDebugRunControl::ContinueRun(TRunKind kind) {
  if (state_ != TRunState::Stopped && state_ != TRunState::Attached) return;
  postStep(kind, kind == TRunKind::Abort ? TRunState::Stopping : TRunState::Running);
}

void TDebugRunControl::StopRun() {
  if (!VersionAtLeast(serverVersion_, QStringLiteral("7.3.3"))) {
    MessageDlg(QStringLiteral("To break execution need Oracle 7.3.3 or above"), MsgDlgType::Information,
               mbOK);
    return;
  }
  switch (state_) {
    case TRunState::Attached:
    case TRunState::Stopped: ContinueRun(TRunKind::Abort); break;
    case TRunState::Starting:
    case TRunState::Running:
      // the program runs: a break ends its call, and the waiting step
      // answers with its end
      setState(TRunState::Stopping);
      module_.seRun.BreakExecution();
      break;
    case TRunState::Stopping:
      // asked again: the waits are broken off, whatever the program does
      module_.seRun.BreakExecution();
      module_.seDebug.BreakExecution();
      break;
    case TRunState::Detached:
    case TRunState::Ended: break;
  }
}

bool TDebugRunControl::RequestClose() {
  if (state_ == TRunState::Detached || state_ == TRunState::Ended) return true;
  // a stop that did not end the program: the window goes all the same
  if (closeRequested_ && state_ == TRunState::Stopped) return true;
  closeRequested_ = true;
  StopRun();
  // an old server cannot stop the program: the window goes all the same
  return !Busy();
}

void TDebugRunControl::postStep(TRunKind kind, TRunState next) {
  auto a = std::make_shared<TAnswer>();
  a->start = next == TRunState::Starting;
  a->kind = kind;
  a->shownReason = view_ ? view_->panelText(3) : QString();
  a->loadedOwner = sourceOwner_;
  a->loadedName = sourceName_;
  a->loadedNameSpace = sourceNameSpace_;
  for (const TWatchItem& w : watches_) a->watchExpressions.push_back(w.Expression);
  a->outputSupported = outputSupported_;
  setState(next);
  worker_->Post([this, a] {
    stepOnWorker(*a);
    QMetaObject::invokeMethod(
        this, [this, a] { answer(a); }, Qt::QueuedConnection);
  });
}

void TDebugRunControl::stepOnWorker(TAnswer& a) {
  try {
    if (a.start) {
      oda::TOraSQL& sync = module_.sqSynchronize;
      sync.Execute();
      a.status = static_cast<int>(sync.ParamByName("Status").AsInteger());
      if (a.status != proto::kSuccess) return;
      // a program that ended before any stop needs no step
      if (sync.ParamByName("Terminated").AsInteger() == 1) {
        a.terminated = true;
        a.stop.Reason = static_cast<int>(sync.ParamByName("Reason").AsInteger());
        finishOnWorker(a);
        return;
      }
    }
    oda::TOraSQL& sq = module_.sqContinue;
    sq.ParamByName("BreakFlags").setAsInteger(BreakFlags(a.kind));
    sq.Execute();
    a.status = static_cast<int>(sq.ParamByName("Status").AsInteger());
    if (a.status != proto::kSuccess) return;
    a.stop.Reason = static_cast<int>(sq.ParamByName("Reason").AsInteger());
    a.terminated = sq.ParamByName("Terminated").AsInteger() == 1;
    if (a.terminated) {
      finishOnWorker(a);
      return;
    }
    oda::TOraSQL& ri = module_.sqGetRI;
    ri.Execute();
    a.stop.Line = static_cast<int>(ri.ParamByName("LineNo").AsInteger());
    a.stop.UnitOwner = ri.ParamByName("UnitOwner").AsString();
    a.stop.UnitName = ri.ParamByName("UnitName").AsString();
    a.stop.UnitNameSpace = static_cast<int>(ri.ParamByName("UnitNameSpace").AsInteger());
    if (a.start && a.outputSupported) {
      try {
        module_.seDebug.ExecSQL(QString::fromLatin1(kEnableOutputBlock), {QString()});
      } catch (const EDatabaseError& e) {
        a.outputError = e.Message();
      }
    }
    if (a.kind == TRunKind::Abort) return;
    // what the window shows at the stop, read here so that it waits on nothing
    QStringList listing = readBackTrace();
    std::reverse(listing.begin(), listing.end());
    a.stack = listing;
    const bool otherUnit = a.stop.UnitOwner != a.loadedOwner || a.stop.UnitName != a.loadedName ||
                           a.stop.UnitNameSpace != a.loadedNameSpace;
    if (otherUnit || ReasonText(a.stop.Reason) != a.shownReason) {
      a.sourceLoaded = true;
      try {
        a.source = CutLineNumbers(listSource());
      } catch (const EDatabaseError&) {
        a.source = CutLineNumbers(QString::fromLatin1(kNoSource));
      }
    }
    for (const QString& w : a.watchExpressions) {
      try {
        a.watchValues.push_back(readValue(w));
      } catch (const EDatabaseError& e) {
        a.watchValues.push_back(e.Message());
      }
    }
    if (a.outputSupported && a.outputError.isEmpty()) {
      try {
        a.output = ReadDebugOutput(module_.seDebug);
      } catch (const EDatabaseError& e) {
        a.outputError = e.Message();
      }
    }
  } catch (const EDatabaseError& e) {
    a.error = e.Message();
    a.errorCode = codeOf(e);
    a.sessionGone = sessionGone(a.errorCode) || !module_.seDebug.Connected();
    // the run is over: the program is broken off rather than waited for
    if (a.sessionGone)
      if (oda::TOraCommand* cmd = TargetCommand()) cmd->Abandon();
  }
}

void TDebugRunControl::finishOnWorker(TAnswer& a) {
  oda::TOraCommand* cmd = TargetCommand();
  if (!cmd) return;
  // The program has ended on the server; its call comes back to the client
  // at once, unless something holds it: then it is broken off.
  const auto until = std::chrono::steady_clock::now() + kEndBound;
  while (cmd->Executing() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  try {
    if (cmd->Executing()) {
      cmd->Abandon();
      a.targetError = QStringLiteral("The debugged statement did not end and was broken off");
    } else {
      cmd->Execute();
    }
  } catch (const EDatabaseError& e) {
    a.targetError = e.Message();
    a.targetErrorCode = codeOf(e);
  }
  // What the last statements wrote is in the target's own buffer now. The
  // debugger lets go of the target first: a call on it would otherwise wait
  // for a debugger at its first line.
  try {
    module_.sqDetach.Execute();
  } catch (const EDatabaseError&) {}
  if (a.outputSupported) {
    try {
      a.output = readRunOutput();
    } catch (const EDatabaseError& e) {
      a.outputError = e.Message();
    }
  }
}

QString TDebugRunControl::readRunOutput() {
  QString text;
  oda::TOraSession& run = module_.seRun;
  for (int n = 0; n < kMaxOutputLines; ++n) {
    run.ExecSQL(QStringLiteral("begin sys.dbms_output.get_line(:Line, :Status); end; "), {QString(), 0});
    const oda::TOraParam& status = run.ParamByName(QStringLiteral("STATUS"));
    if (status.IsNull() || status.AsInteger() != 0) break;
    text += run.ParamByName(QStringLiteral("LINE")).AsString() + QLatin1Char('\n');
  }
  return text;
}

void TDebugRunControl::pollStart() {
  if (state_ != TRunState::Starting) return;
  oda::TOraCommand* cmd = TargetCommand();
  // The statement ended before its first line: the debugger's wait would
  // last its whole time-out, so it is broken off now.
  if (cmd && !cmd->Executing()) module_.seDebug.BreakExecution();
}

void TDebugRunControl::answer(const std::shared_ptr<TAnswer>& ap) {
  const TAnswer& a = *ap;
  const bool stopping = state_ == TRunState::Stopping;
  if (a.start) {
    // a statement that failed before its first line: its own error is the answer
    oda::TOraCommand* cmd = TargetCommand();
    if (cmd && !a.terminated && !cmd->Executing() && (a.status != proto::kSuccess || !a.error.isEmpty())) {
      try {
        cmd->Execute();
      } catch (const EDatabaseError& e) {
        startError_ = e.Message();
      }
      module_.seRun.setNonBlocking(false);
      setState(TRunState::Ended);
      return;
    }
  }
  if (!a.error.isEmpty()) {
    if (a.start && !a.sessionGone) {
      // the starter reports it
      startError_ = a.error;
      endRun(a);
      return;
    }
    ShowError(a.error);
    if (a.sessionGone) {
      endRun(a);
    } else {
      setState(TRunState::Stopped);
      if (closeRequested_ && view_) view_->closeWindow();
    }
    return;
  }
  if (a.status != proto::kSuccess) {
    if (a.start) {
      if (a.status != proto::kErrorTimeout)
        startError_ = QStringLiteral("Programer's Error: ") + QStringLiteral("Status Synchronize is ") +
                      QString::number(a.status);
      // a time-out opens the window with no position shown
      if (startError_.isEmpty()) {
        setState(TRunState::Stopped);
        return;
      }
      endRun(a);
      return;
    }
    // the step ends here; the panel says why instead of nothing
    setPanel(3, StepStatusText(a.status));
    setState(TRunState::Stopped);
    if (closeRequested_ && view_) view_->closeWindow();
    return;
  }
  if (stopping && !a.terminated && a.kind != TRunKind::Abort) {
    // the program reached a line before the stop did: it is aborted from there
    stop_ = a.stop;
    setState(TRunState::Stopped);
    ContinueRun(TRunKind::Abort);
    return;
  }
  stop_.Reason = a.stop.Reason;
  showReason(a.stop.Reason);
  if (a.stop.Reason == proto::kReasonException) MessageBeep(BeepKind::Warning);
  if (a.terminated) {
    // the user's own stop ends the program with a cancel: not an error
    TAnswer shown = a;
    if (stopping && a.targetErrorCode == 1013) shown.targetError.clear();
    endRun(shown);
    return;
  }
  stop_ = a.stop;
  if (!a.outputError.isEmpty()) ShowMessage(a.outputError);
  if (a.kind == TRunKind::Abort) {
    // the server did not end the program: only the unit is shown again
    setState(TRunState::Stopped);
  } else {
    stack_ = a.stack;
    if (a.sourceLoaded) {
      source_ = a.source;
      sourceOwner_ = a.stop.UnitOwner;
      sourceName_ = a.stop.UnitName;
      sourceNameSpace_ = a.stop.UnitNameSpace;
    }
    for (std::size_t i = 0; i < watches_.size() && i < a.watchValues.size(); ++i)
      if (i < a.watchExpressions.size() && watches_[i].Expression == a.watchExpressions[i])
        watches_[i].Value = a.watchValues[i];
    output_ += a.output;
    setState(TRunState::Stopped);
    if (view_) {
      view_->showCallStack();
      view_->showSource(a.sourceLoaded);
      view_->showWatches();
      if (outputSupported_) view_->showOutput(a.output);
    }
  }
  setPanel(2, stop_.UnitName.isEmpty() ? QStringLiteral("Anonymous PL/SQL block")
                                       : stop_.UnitOwner + "." + stop_.UnitName);
  if (closeRequested_ && view_) view_->closeWindow();
}

void TDebugRunControl::endRun(const TAnswer& a) {
  // a run that failed at its start leaves nothing running behind it
  if (oda::TOraCommand* cmd = TargetCommand()) cmd->Abandon();
  module_.seRun.setNonBlocking(false);
  output_ += a.output;
  setState(TRunState::Ended);
  // the last statements' output is shown before the window goes
  if (view_ && outputSupported_ && !a.output.isEmpty()) view_->showOutput(a.output);
  if (!a.outputError.isEmpty()) ShowMessage(a.outputError);
  if (!a.targetError.isEmpty()) ShowError(a.targetError);
  if (view_) view_->closeWindow();
}

void TDebugRunControl::showReason(int reason) { setPanel(3, ReasonText(reason)); }

void TDebugRunControl::EnableDebugOutput(oda::TOraSession& session) {
  try {
    session.ExecSQL(QString::fromLatin1(kEnableOutputBlock), {QString()});
  } catch (const EDatabaseError& e) {
    ShowMessage(e.Message());
  }
}

QString TDebugRunControl::ReadDebugOutput(oda::TOraSession& session) {
  QString text;
  // until the server says there is no line, however it says so
  for (int n = 0; n < kMaxOutputLines; ++n) {
    session.ExecSQL(QString::fromLatin1(kReadOutputBlock), {0, QString()});
    if (session.ParamByName("ret").AsInteger() != 0 || session.ParamByName("ret").AsString().isEmpty()) break;
    text += session.ParamByName("line").AsString() + "\n";
  }
  return text;
}

QString TDebugRunControl::GetVariableValue(const QString& name) {
  checkIdle();
  return readValue(name);
}

QString TDebugRunControl::readValue(const QString& name) {
  oda::TOraSQL& sq = module_.sqGetValue;
  sq.ParamByName("Name").setAsString(name);
  sq.ParamByName("FrameNo").setAsInteger(0);
  sq.ParamByName("Format").setValue(QVariant());
  sq.Execute();
  int status = static_cast<int>(sq.ParamByName("Status").AsInteger());
  return status == proto::kSuccess ? sq.ParamByName("Value").AsString() : GetValueStatusText(status);
}

QString TDebugRunControl::SetVariableValue(const QString& name, const QString& value) {
  checkIdle();
  oda::TOraSQL& sq = module_.sqSetValue;
  sq.ParamByName("FrameNo").setAsInteger(0);
  sq.ParamByName("Statement")
      .setAsString(name + " := " + (value.isEmpty() ? QStringLiteral("NULL") : value) + ";");
  sq.Execute();
  int status = static_cast<int>(sq.ParamByName("Status").AsInteger());
  return status == proto::kSuccess ? QString() : SetValueStatusText(status);
}

QString TDebugRunControl::ShowSource() {
  checkIdle();
  return listSource();
}

QString TDebugRunControl::listSource() {
  oda::TOraSQL& sq = module_.sqShowSource;
  sq.ParamByName("FirstLine").setAsInteger(0);
  sq.ParamByName("LastLine").setAsInteger(0);
  sq.ParamByName("Window").setAsInteger(0);
  sq.ParamByName("PrintArrow").setAsInteger(1);
  sq.ParamByName("Buffer").setAsString(QString());
  sq.ParamByName("BufLen").setAsInteger(kSourceBufLen);
  sq.Execute();
  QString text = sq.ParamByName("Buffer").AsString();
  int pieces = static_cast<int>(sq.ParamByName("Pieces").AsInteger());
  oda::TOraSQL& more = module_.sqGetMoreSource;
  for (int k = 1; k <= pieces; ++k) {
    more.ParamByName("buflen").setAsInteger(kSourceBufLen);
    more.ParamByName("piece").setAsInteger(k);
    more.Execute();
    text += more.ParamByName("buffer").AsString();
  }
  return text;
}

QStringList TDebugRunControl::BackTrace() {
  checkIdle();
  return readBackTrace();
}

QStringList TDebugRunControl::readBackTrace() {
  oda::TOraSQL& sq = module_.sqPrintBackTrace;
  sq.ParamByName("Listing").setAsString(QString());
  sq.Execute();
  // every line a line feed ends, blanks and control characters trimmed
  const QString listing = sq.ParamByName("Listing").AsString();
  QStringList lines;
  qsizetype start = 0;
  for (qsizetype lf = listing.indexOf('\n'); lf >= 0; lf = listing.indexOf('\n', start)) {
    QString line = listing.mid(start, lf - start);
    int b = 0, e = static_cast<int>(line.size());
    while (b < e && line[b].unicode() <= ' ') ++b;
    while (e > b && line[e - 1].unicode() <= ' ') --e;
    lines << line.mid(b, e - b);
    start = lf + 1;
  }
  return lines;
}

// ---- breakpoints ----

bool TDebugRunControl::SetBreakpoint(const QString& owner, const QString& name, int nameSpace, int line) {
  checkIdle();
  oda::TOraSQL& sq = module_.sqSetBreakpoint;
  sq.ParamByName("UnitNameSpace").setAsInteger(nameSpace);
  sq.ParamByName("UnitOwner").setAsString(owner);
  sq.ParamByName("UnitName").setAsString(name);
  sq.ParamByName("LineNo").setAsInteger(line);
  sq.Execute();
  int status = static_cast<int>(sq.ParamByName("Status").AsInteger());
  auto b = std::make_unique<TBreakpoint>();
  b->Owner = upper(owner);
  b->Name = upper(name);
  b->Line = line;
  b->NameSpace = nameSpace;
  bool accepted = status == proto::kSuccess;
  if (accepted) {
    b->Number = static_cast<int>(sq.ParamByName("BreakpointNo").AsInteger());
    breakpoints_.push_back(std::move(b));
  } else {
    b->Number = static_cast<int>(invalid_.size()) + 1;
    b->Status = status;
    invalid_.push_back(std::move(b));
  }
  if (view_) view_->repaintSource();
  return accepted;
}

void TDebugRunControl::DeleteBreakpoint(int number) {
  checkIdle();
  oda::TOraSQL& sq = module_.sqDeleteBreakpoint;
  sq.ParamByName("BreakpointNo").setAsInteger(number);
  sq.Execute();
  int status = static_cast<int>(sq.ParamByName("Status").AsInteger());
  if (status != proto::kSuccess)
    throw EDatabaseError(QStringLiteral("Can't delete breakpoint. Error ") + QString::number(status));
  if (view_) view_->repaintSource();
  for (auto it = breakpoints_.begin(); it != breakpoints_.end(); ++it) {
    if ((*it)->Number == number) {
      breakpoints_.erase(it);
      break;
    }
  }
}

namespace {
bool matches(const TBreakpoint& b, const QString& owner, const QString& name, int nameSpace, int line) {
  return b.Line == line && b.NameSpace == nameSpace && b.Owner == owner.toUpper() && b.Name == name.toUpper();
}
}  // namespace

int TDebugRunControl::FindBreakpoint(const QString& owner, const QString& name, int nameSpace,
                                     int line) const {
  for (const auto& b : breakpoints_)
    if (matches(*b, owner, name, nameSpace, line)) return b->Number;
  return 0;
}

int TDebugRunControl::IndexOfInvalidBreakpoint(const QString& owner, const QString& name, int nameSpace,
                                               int line) const {
  for (std::size_t i = 0; i < invalid_.size(); ++i)
    if (matches(*invalid_[i], owner, name, nameSpace, line)) return static_cast<int>(i) + 1;
  return 0;
}

void TDebugRunControl::ToggleBreakpoint() {
  int line = view_ ? view_->caretLine() : 0;
  const QString owner = stop_.UnitOwner, name = stop_.UnitName;
  if (int i = IndexOfInvalidBreakpoint(owner, name, unitNameSpace_, line)) {
    invalid_.erase(invalid_.begin() + (i - 1));
    if (view_) view_->repaintSource();
    return;
  }
  if (int n = FindBreakpoint(owner, name, unitNameSpace_, line)) {
    DeleteBreakpoint(n);
    return;
  }
  SetBreakpoint(owner, name, unitNameSpace_, line);
}

// ---- watches ----

QString TDebugRunControl::GetWatch(int index) const {
  return index >= 0 && index < WatchCount() ? watches_[static_cast<std::size_t>(index)].Expression
                                            : QString();
}

void TDebugRunControl::AddWatch(const QString& expression) {
  watches_.push_back({expression, QString()});
  RefreshWatchValues();
}

void TDebugRunControl::EditWatch(int index, const QString& expression) {
  if (index < 0 || index >= WatchCount()) return;
  watches_[static_cast<std::size_t>(index)] = {expression, QString()};
  RefreshWatchValues();
}

void TDebugRunControl::DeleteWatch(int index) {
  if (index < 0 || index >= WatchCount()) return;
  watches_.erase(watches_.begin() + index);
  if (view_) view_->showWatches();
}

void TDebugRunControl::RefreshWatchValues() {
  // only a stopped program has values to read
  if (state_ == TRunState::Stopped) {
    for (TWatchItem& w : watches_) {
      try {
        w.Value = GetVariableValue(w.Expression);
      } catch (const EDatabaseError& e) {
        w.Value = e.Message();
      }
    }
  }
  if (view_) view_->showWatches();
}

}  // namespace qm::debugger
