// The PL/SQL package editor: the specification and the body of one package
// in two panes, each over its compile-error list, the body's method list,
// MultiSections (one method of the body at a time), compiling with debug
// information, and package files (the specification, a line "/", the body).
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

#include "dictionary/MainWindowAccess.h"
#include "editors/EditorForm.h"
#include "editors/PackageText.h"
#include "platform/syn/TextFile.h"

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QSplitter;
class QStackedWidget;
class QTabBar;
class QToolBar;

namespace qm {

namespace oda {
class TOraSession;
}

class TALStatusBar;
class TBreakpointList;
class TDebugSupportPlugin;
class TfraMessageView;

class TforEditPLSQL : public TEditorForm {
  Q_OBJECT
public:
  explicit TforEditPLSQL(QWidget* parent = nullptr);
  ~TforEditPLSQL() override;

  // Components.
  QWidget* cobaMain = nullptr;
  QToolBar* tobaMethods = nullptr;
  QLabel* paSep = nullptr;
  QComboBox* coboMethods = nullptr;
  QToolBar* tobaSQL = nullptr;
  QStackedWidget* pacoEditors = nullptr;
  QSplitter* paSpec = nullptr;
  QSplitter* paBody = nullptr;
  TSynMemo* ediSpec = nullptr;
  TSynMemo* ediBody = nullptr;
  QWidget* paMessageSpec = nullptr;
  QWidget* paMessageBody = nullptr;
  QWidget* splErrorsSpec = nullptr;  // the splitter handles above the error panels
  QWidget* splErrorsBody = nullptr;
  TfraMessageView* fraMessageSpec = nullptr;
  TfraMessageView* fraMessageBody = nullptr;
  TALStatusBar* stbaSQL = nullptr;
  QTabBar* Tabs = nullptr;  // "Specification", "Body", in the fourth panel
  QAction* CompileSpecification = nullptr;
  QAction* CompileBody = nullptr;
  QAction* CompileAll = nullptr;
  QAction* MultiSections = nullptr;
  QAction* ChangeView = nullptr;
  QAction* DebugInformation = nullptr;
  QMenu* PopupMenu = nullptr;

  // The session the package belongs to; its compiles and debug statement
  // run there.
  oda::TOraSession* Session = nullptr;
  // As found in the specification's header or given by the creator.
  QString PackageName;
  // The whole body: the master copy while SectionMode is on, else taken
  // from the body pane at every method switch, compile and save.
  const QStringList& FullBody() const { return fullBody_; }
  bool SectionMode() const { return sectionMode_; }
  // The text of the section shown in the body pane ("" when none), and the
  // body lines above it.
  const QString& ShownSection() const { return shownSection_; }
  int SectionOffset() const { return sectionOffset_; }
  // The body pane was edited since the method list was last made.
  bool BodyChanged() const { return bodyChanged_; }
  // 0 for "(General)", then where each method's header match begins.
  const QList<int>& MethodOffsets() const { return methodOffsets_; }
  // The line of each pane drawn as the chosen error's line; -1 for none.
  int SpecErrorLine = -1;
  int BodyErrorLine = -1;
  // Which parts' errors the lists show: those compiled so far.
  bool SpecCompiled = false;
  bool BodyCompiled = false;
  // The breakpoints of each pane (owned). A body entry holds its line in
  // the whole body, also while a section is shown.
  TBreakpointList* SpecBreakpoints() const { return specBreakpoints_.get(); }
  TBreakpointList* BodyBreakpoints() const { return bodyBreakpoints_.get(); }
  // The unit the breakpoints belong to: the specification's owner, else the
  // session's user; the package's name.
  QString BreakpointOwner() const;
  QString BreakpointName() const { return PackageName; }
  // Both lists as a debug run sends them (the specification's, then the body's),
  // with the lines the server counts; the answers come back into the lists
  // and the gutters.
  dict::EditorBreakpoints DebugBreakpoints();

  // Either pane holds changes not yet saved: saving writes both.
  bool DocumentModified() const override;

  // Status panels 0 (line:column), 1 (modified) and 2 (mode).
  QString PanelText(int panel) const;

  // Splits a package text into the panes and lists the body's methods.
  void LoadPackageSource(const QString& text);
  // The creators' package name; a specification of that name in the text gives
  // its owner and how it was written.
  void SetPackageName(const QString& name);
  // A generated package: both parts read-only and to be saved.
  void SetGenerated();
  // A file that cannot be read or written throws std::runtime_error and
  // changes nothing in the window.
  void LoadPackageFromFile(oda::TOraSession* session, const QString& fileName);
  void SavePackageToFile(const QString& fileName);

  // The body's methods.
  void ParseMethods();
  void StoreSection();
  void coboMethodsChange();
  void coboMethodsClick();
  void coboMethodsDropDown();
  // `index`: a 0-based position in the whole body.
  void GotoBodyPosition(int index);
  void MultiSectionsExecute();
  void MultiSectionsUpdate();

  // The panes.
  void TabsChange(int index);
  void ShowPane(QWidget* panel);
  void ChangeViewExecute();
  void ediBodyStatusChange(TSynMemo* pane, int changes);
  void ediSpecGutterClick(int line);
  void ediBodyGutterClick(int line);

  // Compiling and the error lists.
  void CompileSpecificationExecute();
  void CompileBodyExecute();
  void CompileAllExecute();
  void ExecuteScript(const QString& text);
  void ShowCompileErrors();
  void fraMessageSpecliviMessageClick();
  void fraMessageliviMessageClick();
  void DebugInformationExecute();
  void DebugInformationUpdate();
  // The owner-qualified name as the dictionary holds it, and the debug
  // statement ("" without a name).
  pkgtext::TPackageName HeaderName() const;
  QString DebugStatement() const;

  void FormActivate() override;

protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  TSynMemo* CodeInsightEditor() const override;
  bool StartsCodeInsight(QChar key) const override;
  TSynMemo* FileEditor() const override { return ediSpec; }
  void ReloadFile(const QString& path) override;

private:
  void FormCreate();
  TSynMemo* makePane(QSplitter* panel, const char* editorName, QWidget** messagePanel,
                     TfraMessageView** frame, const char* frameName, QWidget** handle);
  QAction* makeAction(const char* name, const QString& caption, const QString& hint, const QString& shortcut,
                      const char* icon, void (TforEditPLSQL::*handler)());
  void setPaneText(TSynMemo* pane, const QStringList& lines);
  void setPaneText(TSynMemo* pane, const QString& text);
  void loadSection(int index);
  // Writes the shown section back and lists the methods again when the
  // body was edited; keeps the selected entry.
  void syncBody();
  int chooseAfterParse(int index, const QString& text) const;
  void selectMethod(int index);
  // The body pane's caret to a 0-based index of the whole body.
  void bodyCaretTo(int index);
  void wirePane();
  TSynMemo* visiblePane() const;
  void setErrorLine(TSynMemo* pane, int line);
  int moveToBodyError(int line, int column);
  bool sectionKey(int key);
  void updateActions();
  // The pane's breakpoints shown again, after its text or section changed.
  void showBreakpoints(TSynMemo* pane);

  // "Package " + name after a compile, keeping the creator's "SQL - " in
  // front; unchanged while it names the same package.
  void captionForName();

  QStringList fullBody_;
  bool sectionMode_ = false;
  QString shownSection_;
  int sectionOffset_ = 0;
  bool bodyChanged_ = false;
  QList<int> methodOffsets_;
  pkgtext::TBodyParse parse_;
  bool parseStale_ = false;
  pkgtext::TSection shown_;
  bool sectionLoaded_ = false;
  bool shownBreak_ = false;  // the section's final line break is kept out of the pane
  int methodTag_ = -1;       // the entry loaded last (-2: none yet)
  pkgtext::TPackageName name_;
  TextEncoding encoding_ = TextEncoding::Utf8;
  QString fileProblem_;     // why the loaded file's text is not whole
  QStringList bodyCloser_;  // the body's closing "/" line, not shown, saved back
  QString loadedFile_;
  int errorMarks_[2] = {-1, -1};  // spec, body
  RowCol markCarets_[2];
  bool loadingPane_ = false;
  QLabel* panels_[3] = {};
  std::unique_ptr<TBreakpointList> specBreakpoints_, bodyBreakpoints_;
  TDebugSupportPlugin* debugSupport_[2] = {};  // spec, body; owned by the panes
};

}  // namespace qm
