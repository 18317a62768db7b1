#include "debugger/DebugRunControl.h"

#include <QCursor>
#include <QGuiApplication>
#include <chrono>
#include <thread>

#include "platform/dialogs/DialogService.h"

namespace qm::debugger {

using oda::EDatabaseError;
using oda::EOraError;

namespace {

constexpr int kStatusTimeout = 31;
constexpr int kMaxOutputLines = 100000;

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

QString upper(const QString& s) { return s.toUpper(); }

}  // namespace

int BreakFlags(TRunKind kind) {
  switch (kind) {
    case TRunKind::Run: return 2;
    case TRunKind::StepInto: return 14;
    case TRunKind::StepOver: return 34;
    case TRunKind::StepOut: return 514;
    case TRunKind::Abort: return 8192;
  }
  return 2;
}

QString ReasonText(int reason) {
  switch (reason) {
    case 2: return QStringLiteral("Interpreter starting");
    case 3: return QStringLiteral("Reached a breakpoint");
    case 4: return QStringLiteral("Executing SQL");
    case 6: return QStringLiteral("Procedure entry");
    case 7: return QStringLiteral("Procedure return");
    case 8: return QStringLiteral("Procedure is finished");
    case 9: return QStringLiteral("Reached a new line");
    case 10: return QStringLiteral("An interrupt occurred");
    case 11: return QStringLiteral("An exception was raised");
    case 14: return QStringLiteral("Watched value changed");
    case 15: return QStringLiteral("Interpreter is exiting");
    case 16: return QStringLiteral("Start exception-handler");
    case 17: return QStringLiteral("A timeout occurred");
    case 18: return QStringLiteral("An RPC started");
    case 19: return QStringLiteral("Unhandled exception");
    case 20: return QStringLiteral("Instantiation block");
    case 21: return QStringLiteral("Interpeter is aborting");
    case 25: return QStringLiteral("Interpreter is exiting");
    default: return QStringLiteral("???") + QString::number(reason);
  }
}

QString GetValueStatusText(int status) {
  switch (status) {
    case 1: return QStringLiteral("No such frame");
    case 2: return QStringLiteral("Not compiled with debug info");
    case 3: return QStringLiteral("Unknown variable");
    case 4: return QStringLiteral("Debuginfo garbled");
    case 18: return QStringLiteral("Can't get/set an entire collection at once");
    case 19: return QStringLiteral("Illegal collection index");
    case 32: return QStringLiteral("Value is null");
    case 40: return QStringLiteral("Collection is atomically null");
    default: return QStringLiteral("Probe error ") + QString::number(status);
  }
}

QString SetValueStatusText(int status) {
  switch (status) {
    case 5:
    case 6: return QStringLiteral("Constraint violation");
    case 7: return QStringLiteral("Bad value");
    case 8: return QStringLiteral("Unknown error");
    case 11: return QStringLiteral("Not a scalar lvalue");
    default: return GetValueStatusText(status);
  }
}

QString BreakpointStatusText(int status) {
  switch (status) {
    case 2: return QStringLiteral("Not compiled with debug info");
    case 12: return QStringLiteral("No such line");
    case 13: return QStringLiteral("No such breakpoint");
    case 14: return QStringLiteral("Unused breakpoint");
    case 15: return QStringLiteral("Pu changed under breakpoint");
    case 16: return QStringLiteral("Can't set breakpoint there");
    default: return QStringLiteral("Probe error ") + QString::number(status);
  }
}

QString StepStatusText(int status) {
  return status == kStatusTimeout ? ReasonText(17) : QStringLiteral("Probe error ") + QString::number(status);
}

QString BreakpointListText(const TBreakpoint& b) {
  return b.Owner + "." + b.Name + (b.NameSpace == 2 ? QStringLiteral(" Body") : QString()) + " [" +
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

// ---------------------------------------------------------------------------

TDebugRunControl::TDebugRunControl(IDebugView* view) : view_(view) {}

TDebugRunControl::~TDebugRunControl() { Detach(); }

void TDebugRunControl::setPanel(int index, const QString& text) {
  if (view_) view_->setPanelText(index, text);
}

void TDebugRunControl::CheckActive() const {
  if (!active_) throw EDatabaseError(QStringLiteral("Debugger in not active"));
}

void TDebugRunControl::Attach() {
  if (active_) return;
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
  active_ = true;
}

void TDebugRunControl::Detach() {
  if (!active_) return;
  try {
    module_.seRun.setNonBlocking(false);
    try {
      module_.sqDetach.Execute();
    } catch (...) {}
    module_.seDebug.Disconnect();
    module_.seRun.Disconnect();
    active_ = false;
  } catch (...) {}
}

void TDebugRunControl::Synchronize() {
  CheckActive();
  module_.seRun.setNonBlocking(true);
  if (oda::TOraCommand* cmd = TargetCommand()) cmd->Execute();
  module_.sqSynchronize.Execute();
  int status = static_cast<int>(module_.sqSynchronize.ParamByName("Status").AsInteger());
  if (status == kStatusTimeout) return;
  if (status != 0)
    throw EDatabaseError(QStringLiteral("Programer's Error: ") + QStringLiteral("Status Synchronize is ") +
                         QString::number(status));
  if (view_) view_->clearCallStack();
  terminated_ = false;
  ContinueRun(TRunKind::StepInto);
  if (outputSupported_) EnableDebugOutput(module_.seDebug);
}

void TDebugRunControl::ContinueRun(TRunKind kind) {
  try {
    oda::TOraSQL& sq = module_.sqContinue;
    sq.ParamByName("BreakFlags").setAsInteger(BreakFlags(kind));
    sq.Execute();
    int status = static_cast<int>(sq.ParamByName("Status").AsInteger());
    if (status != 0) {
      // the step ends here; the panel says why instead of nothing
      setPanel(3, StepStatusText(status));
      return;
    }
    reason_ = static_cast<int>(sq.ParamByName("Reason").AsInteger());
    terminated_ = sq.ParamByName("Terminated").AsInteger() == 1;
    if (!terminated_) {
      module_.sqGetRI.Execute();
      runtimeLine_ = static_cast<int>(module_.sqGetRI.ParamByName("LineNo").AsInteger());
      unitOwner_ = module_.sqGetRI.ParamByName("UnitOwner").AsString();
      unitName_ = module_.sqGetRI.ParamByName("UnitName").AsString();
    }
    ShowReason();
    if (reason_ == 11) MessageBeep(BeepKind::Warning);
    if (terminated_) {
      finishRun();
      return;
    }
    if (kind != TRunKind::Abort && view_) {
      view_->refreshCallStack();
      view_->refreshSource();
      view_->refreshWatches();
      if (outputSupported_) view_->refreshOutput();
    }
    setPanel(2,
             unitName_.isEmpty() ? QStringLiteral("Anonymous PL/SQL block") : unitOwner_ + "." + unitName_);
  } catch (const std::exception&) {
    // a failing step leaves the last stop shown
  }
}

void TDebugRunControl::finishRun() {
  QString error;
  try {
    if (oda::TOraCommand* cmd = TargetCommand()) {
      for (;;) {
        try {
          cmd->Execute();
          break;
        } catch (const EOraError& e) {
          if (e.ErrorCode() != 3123) throw;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
  } catch (const EDatabaseError& e) {
    error = e.Message();
  }
  module_.seRun.setNonBlocking(false);
  if (!error.isEmpty()) ShowError(error);
  if (view_) view_->closeWindow();
}

void TDebugRunControl::StopRun() {
  if (VersionAtLeast(serverVersion_, QStringLiteral("7.3.3"))) {
    ContinueRun(TRunKind::Abort);
    return;
  }
  MessageDlg(QStringLiteral("To break execution need Oracle 7.3.3 or above"), MsgDlgType::Information, mbOK);
}

void TDebugRunControl::ShowReason() {
  QString text = ReasonText(reason_);
  reasonChanged_ = !view_ || view_->panelText(3) != text;
  setPanel(3, text);
}

void TDebugRunControl::EnableDebugOutput(oda::TOraSession& session) {
  try {
    session.ExecSQL(QString::fromLatin1(kEnableOutputBlock), {QString()});
  } catch (const EDatabaseError& e) {
    ShowMessage(e.Message());
  }
}

QString TDebugRunControl::ReadDebugOutput(oda::TOraSession& session) {
  QString text;
  try {
    // until the server says there is no line, however it says so
    for (int n = 0; n < kMaxOutputLines; ++n) {
      session.ExecSQL(QString::fromLatin1(kReadOutputBlock), {0, QString()});
      if (session.ParamByName("ret").AsInteger() != 0 || session.ParamByName("ret").AsString().isEmpty())
        break;
      text += session.ParamByName("line").AsString() + "\n";
    }
  } catch (const EDatabaseError& e) {
    ShowMessage(e.Message());
  }
  return text;
}

QString TDebugRunControl::GetVariableValue(const QString& name) {
  CheckActive();
  oda::TOraSQL& sq = module_.sqGetValue;
  sq.ParamByName("Name").setAsString(name);
  sq.ParamByName("FrameNo").setAsInteger(0);
  sq.ParamByName("Format").setValue(QVariant());
  sq.Execute();
  int status = static_cast<int>(sq.ParamByName("Status").AsInteger());
  return status == 0 ? sq.ParamByName("Value").AsString() : GetValueStatusText(status);
}

QString TDebugRunControl::SetVariableValue(const QString& name, const QString& value) {
  CheckActive();
  oda::TOraSQL& sq = module_.sqSetValue;
  sq.ParamByName("FrameNo").setAsInteger(0);
  sq.ParamByName("Statement")
      .setAsString(name + " := " + (value.isEmpty() ? QStringLiteral("NULL") : value) + ";");
  sq.Execute();
  int status = static_cast<int>(sq.ParamByName("Status").AsInteger());
  return status == 0 ? QString() : SetValueStatusText(status);
}

QString TDebugRunControl::ShowSource() {
  CheckActive();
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
  CheckActive();
  oda::TOraSQL& sq = module_.sqPrintBackTrace;
  sq.ParamByName("Listing").setAsString(QString());
  sq.Execute();
  return sq.ParamByName("Listing").AsString().split('\n', Qt::SkipEmptyParts);
}

// ---- breakpoints ----

bool TDebugRunControl::SetBreakpoint(const QString& owner, const QString& name, int nameSpace, int line) {
  CheckActive();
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
  bool accepted = status == 0;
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
  CheckActive();
  oda::TOraSQL& sq = module_.sqDeleteBreakpoint;
  sq.ParamByName("BreakpointNo").setAsInteger(number);
  sq.Execute();
  int status = static_cast<int>(sq.ParamByName("Status").AsInteger());
  if (status != 0)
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
  if (int i = IndexOfInvalidBreakpoint(unitOwner_, unitName_, unitNameSpace_, line)) {
    invalid_.erase(invalid_.begin() + (i - 1));
    if (view_) view_->repaintSource();
    return;
  }
  if (int n = FindBreakpoint(unitOwner_, unitName_, unitNameSpace_, line)) {
    DeleteBreakpoint(n);
    return;
  }
  SetBreakpoint(unitOwner_, unitName_, unitNameSpace_, line);
}

// ---- watches ----

QString TDebugRunControl::GetWatch(int index) const {
  return index >= 0 && index < watches_.size() ? watches_[index] : QString();
}

void TDebugRunControl::AddWatch(const QString& expression) {
  watches_.append(expression);
  if (view_) view_->refreshWatches();
}

void TDebugRunControl::EditWatch(int index, const QString& expression) {
  if (index < 0 || index >= watches_.size()) return;
  watches_[index] = expression;
  if (view_) view_->refreshWatches();
}

void TDebugRunControl::DeleteWatch(int index) {
  if (index < 0 || index >= watches_.size()) return;
  watches_.removeAt(index);
  if (view_) view_->refreshWatches();
}

}  // namespace qm::debugger
