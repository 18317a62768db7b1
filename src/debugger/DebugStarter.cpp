#include "debugger/DebugStarter.h"

#include <QApplication>
#include <QPointer>
#include <algorithm>
#include <memory>

#include "debugger/OraDebugger.h"
#include "platform/dialogs/DialogService.h"
#include "platform/oda/Oda.h"
#include "platform/syn/SynEdit.h"

namespace qm::debugger {

namespace {

// The main window is hidden during the run and comes back however it
// ends. Hiding it leaves the debugger the only window, and closing that one
// must not end the program.
class MainWindowBack {
public:
  explicit MainWindowBack(QWidget* main) : main_(main), quit_(QApplication::quitOnLastWindowClosed()) {
    QApplication::setQuitOnLastWindowClosed(false);
    dict::SetDebuggerOpen(true);
  }
  ~MainWindowBack() {
    dict::SetDebuggerOpen(false);
    if (main_ && wasShown_) main_->show();
    QApplication::setQuitOnLastWindowClosed(quit_);
  }
  MainWindowBack(const MainWindowBack&) = delete;
  MainWindowBack& operator=(const MainWindowBack&) = delete;
  void Hide() {
    if (!main_ || !main_->isVisible()) return;
    wasShown_ = true;
    main_->hide();
  }

private:
  QPointer<QWidget> main_;
  bool quit_;
  bool wasShown_ = false;
};

void sendBreakpoints(TOraDebugger& dbg, const dict::EditorBreakpoints& list) {
  for (const dict::EditorBreakpoint& b : list) {
    const bool accepted = dbg.SetBreakpoint(b.owner, b.name, b.nameSpace, b.line);
    QString reason;
    if (!accepted && !dbg.Debugger().InvalidBreakpoints().empty())
      reason = BreakpointStatusText(dbg.Debugger().InvalidBreakpoints().back()->Status);
    if (b.answer) b.answer(accepted, reason);
  }
}

}  // namespace

void DebugStatement(oda::TOraSession* session, const QString& statement, const oda::TOraParams* params,
                    const dict::EditorBreakpoints* breakpoints) {
  if (!session) throw oda::EDatabaseError(QStringLiteral("Session not defined"));
  if (session->Options().Net()) {
    MessageDlg(QStringLiteral("Debug is possible without Net Option!"), MsgDlgType::Information, mbOK);
    return;
  }
  dict::IMainServices* main = dict::MainServices();
  QWidget* mainWindow = main ? main->MainWindow() : nullptr;
  // The window goes with its sessions however the start ends.
  auto dbg = std::make_unique<TOraDebugger>(mainWindow);
  dbg->hide();
  MainWindowBack back(mainWindow);

  if (TSynSQLSyn* highlighter = main ? main->SqlHighlighter() : nullptr)
    dbg->meSource->SetHighlighter(highlighter);
  oda::TOraSession& run = dbg->GetRunSession();
  dbg->SetSession(&run);
  run.Assign(*session);
  run.Connect();
  dbg->Debugger().Attach();

  auto* query = new oda::TSmartQuery(dbg.get());
  query->setSession(&run);
  query->setSQL(statement);
  dbg->SetTargetDataSet(query);
  query->Prepare();
  if (params) {
    // By position, as far as both lists go.
    oda::TOraParams& target = query->Params();
    const int n = std::min(params->Count(), target.Count());
    for (int i = 0; i < n; ++i) {
      const oda::TOraParam& given = (*params)[i];
      if (given.DataType() == oda::ftCursor) continue;
      target[i].setAsString(given.IsNull() ? QString() : given.AsString());
    }
  }

  // The first stop comes back on the run control's worker; the user's
  // input waits meanwhile. A statement that fails before its first line
  // answers at once with its own error, which is the caller's.
  TDebugRunControl& control = dbg->Debugger();
  control.Synchronize();
  control.WaitForAnswer();
  if (!control.StartError().isEmpty()) throw oda::EDatabaseError(control.StartError());
  // A program that ended at once has shown its error and closed the run;
  // there is nothing to stop at.
  if (control.Terminated()) return;

  if (breakpoints) sendBreakpoints(*dbg, *breakpoints);
  if (main) sendBreakpoints(*dbg, main->PackageEditorBreakpoints());

  back.Hide();
  dbg->exec();
  // What the program wrote stays in the main window's output pane.
  if (main && !control.Output().isEmpty()) main->ShowDbmsOutput(control.Output());
}

void DebugStatementPlain(oda::TOraSession* session, const QString& statement, const oda::TOraParams* params) {
  DebugStatement(session, statement, params, nullptr);
}

}  // namespace qm::debugger
