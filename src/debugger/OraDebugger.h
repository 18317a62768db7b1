// The window of one debug run: the source where execution stands, the call
// stack, the watches, the debugged session's output and the run, step,
// breakpoint and watch commands. The run itself is the run control's; the
// window shows what it asks for through IDebugView.
#pragma once

#include <QDialog>
#include <QPoint>
#include <QStringList>
#include <memory>

#include "debugger/DebugRunControl.h"
#include "platform/syn/SynEdit.h"

class QAction;
class QLabel;
class QListView;
class QMenu;
class QSplitter;
class QStatusBar;
class QTimer;
class QToolBar;
class QWidget;

namespace qm::debugger {

class TRowListModel;

class TOraDebugger : public QDialog, public IDebugView {
  Q_OBJECT
public:
  explicit TOraDebugger(QWidget* parent = nullptr);
  ~TOraDebugger() override;

  TDebugRunControl& Debugger() { return *debugger_; }
  TDebugModule& DebugModule() { return debugger_->Module(); }

  // ---- for the starter ----
  void SetSession(oda::TOraSession* session) { debugger_->SetSession(session); }
  oda::TOraSession& GetRunSession() { return debugger_->Module().seRun; }
  // The debugged statement, prepared on GetRunSession(); parent it to the
  // window so that it goes with it.
  void SetTargetDataSet(oda::TOraDataSet* dataSet) { debugger_->SetTargetDataSet(dataSet); }
  oda::TOraCommand* TargetCommand() const { return debugger_->TargetCommand(); }
  bool SetBreakpoint(const QString& owner, const QString& name, int nameSpace, int line) {
    return debugger_->SetBreakpoint(owner, name, nameSpace, line);
  }

  // ---- watches (kept by the run control) ----
  void AddWatch(const QString& expression) { debugger_->AddWatch(expression); }
  void EditWatch(int index, const QString& expression) { debugger_->EditWatch(index, expression); }
  void DeleteWatch(int index) { debugger_->DeleteWatch(index); }
  QString GetWatch(int index) const { return debugger_->GetWatch(index); }
  int WatchCount() const { return debugger_->WatchCount(); }
  // "Expr: [Value]", as the grid writes a row.
  QString WatchText(int index) const;

  // Reads the unit's listing from the server at a stop and shows it.
  void ReloadSource();
  // 2 when the text holds a package body's heading, 1 otherwise.
  static int DetectNameSpace(const QString& text);
  int DetectNameSpace() const;
  // Each line of a listing without its "12." number prefix.
  static QString CutLineNumbers(const QString& listing) { return TDebugRunControl::CutLineNumbers(listing); }

  // The hover: the word at a viewport pixel of the source pane, evaluated
  // when it is an identifier; answers the hint (empty for none).
  QString EvaluateAt(const QPoint& viewportPos);
  QString SourceHint() const { return sourceHint_; }
  // Over the gutter of a line whose breakpoint the server refused: why.
  QString GutterHintAt(const QPoint& viewportPos) const;

  // ---- components ----
  QToolBar* ToolBar;
  QStatusBar* StatusBar;
  QLabel* Panels[4];
  TSynMemo* meSource;
  TSynMemo* synOutput;
  QWidget* OutputPanel;  // "DBMS OutPut", around synOutput
  QListView* Watch;
  QListView* Stack;
  QSplitter* splMain;    // source above the bottom panel
  QSplitter* splBottom;  // output, watches, call stack
  QMenu* DebugMenu;
  QMenu* WatchMenu;
  QTimer* tmrEvaluate;

  QAction* actRun;
  QAction* actStepInto;
  QAction* actStepOver;
  QAction* actStepOut;
  QAction* actStop;
  QAction* actEvaluate;
  QAction* actAddWatch;
  QAction* actAddBreakpoint;
  QAction* actToggleBreakpoint;
  QAction* actViewBreakpoints;
  QAction* actWatchAdd;
  QAction* actWatchEdit;
  QAction* actWatchDelete;

  // ---- state ----
  int CurrentLine = 0;
  bool Hovering = false;
  QPoint HoverPos;

  // ---- IDebugView ----
  void setPanelText(int index, const QString& text) override;
  QString panelText(int index) const override;
  void hideOutputPane() override;
  void showCallStack() override;
  void showSource(bool reloaded) override;
  void showWatches() override;
  void showOutput(const QString& text) override;
  void repaintSource() override;
  void runStateChanged(TRunState state) override;
  void closeWindow() override;
  int caretLine() const override;
  QString selectedText() const override;

public slots:
  void reject() override;

protected:
  void closeEvent(QCloseEvent* e) override;
  // The watch and call-stack panes get their designed widths once the
  // window has its size: set before, the splitter squeezed them.
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

private:
  void buildActions();
  void buildLayout();
  void runStep(TRunKind kind);
  void toggleBreakpointAt(int line);
  void evaluate();
  void addWatchDialog();
  void editWatchDialog();
  void deleteSelectedWatch();
  void addBreakpointDialog();
  void viewBreakpoints();
  void hoverTick();
  // The debugger window has the keys again once a dialog of it has closed.
  void dialogClosed(QWidget* hadFocus);
  // Runs one of the debugger's dialogs modally and gives the keys back.
  template <class Dialog>
  int runDialog(Dialog& dialog);
  // Line marks of the source pane from the current line and the breakpoints.
  void markSource();

  std::unique_ptr<TDebugRunControl> debugger_;
  TRowListModel* watchModel_;
  TRowListModel* stackModel_;
  QString sourceHint_;
  bool bottomSized_ = false;
};

}  // namespace qm::debugger
