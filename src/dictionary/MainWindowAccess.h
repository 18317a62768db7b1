// What the dictionary routines and the editors reach in the main window:
// its code-insight lists and actions, and its explorer images. The main
// window registers itself for its lifetime; without it the lists read empty
// and the actions do nothing.
#pragma once

#include <QIcon>
#include <QString>
#include <QStringList>
#include <Qt>
#include <functional>
#include <vector>

class QMenu;
class QWidget;

namespace qm {
class TSynMemo;
class TSynSQLSyn;
}  // namespace qm

namespace qm::oda {
class TOraSession;
class TOraParams;
}  // namespace qm::oda

namespace qm::dict {

// An editor breakpoint as a debug run sends it: the program unit, its name
// space and the line as the server counts it. `answer` writes the server's
// answer back into the editor's own list (with the reason of a refusal).
struct EditorBreakpoint {
  QString owner;
  QString name;
  int nameSpace = 1;
  int line = 0;
  std::function<void(bool accepted, const QString& reason)> answer;
};
using EditorBreakpoints = std::vector<EditorBreakpoint>;

class IMainServices {
public:
  virtual ~IMainServices() = default;
  virtual const QStringList& StandardMethods() const = 0;
  virtual const QStringList& UserObjects() const = 0;
  virtual const QStringList& ObjectMembers() const = 0;
  // As if the user had invoked the actions Complete and Parameters.
  virtual void RunComplete() = 0;
  virtual void RunParameters() = 0;
  // An image of the explorer's image list by its index.
  virtual QIcon ExplorerImage(int index) const = 0;
  // The program's one session (orseMain), the shared SQL highlighter
  // (SynSQL) and the popup menu of the output pane's buttons (pomeButton);
  // null until the main window answers them.
  virtual oda::TOraSession* MainSession() const { return nullptr; }
  virtual TSynSQLSyn* SqlHighlighter() const { return nullptr; }
  virtual QMenu* ButtonMenu() const { return nullptr; }
  // The close question of the editor windows: false when the close must
  // stop.
  virtual bool CheckSave(QWidget* form, const QString& caption, TSynMemo* editor) {
    (void)form, (void)caption, (void)editor;
    return true;
  }

  // The main window answers these once it has the windows they open; until
  // then they do nothing.
  // Replaces the DBMS output pane's text with the pending lines.
  virtual void RefreshDbmsOutput() {}
  // Replaces the DBMS output pane's text with `text`: what a debugged
  // statement wrote on its own session.
  virtual void ShowDbmsOutput(const QString& text) { (void)text; }
  // A new SQL window in object mode (no result view) with the object type
  // word ("FUNCTION", "PROCEDURE", "TRIGGER", "TYPE"), the object's name
  // (empty for a new object: its errors are then not listed), its caption
  // and its text.
  virtual void OpenObjectEditor(const QString& objectType, const QString& objectName, const QString& caption,
                                const QString& text) {
    (void)objectType, (void)objectName, (void)caption, (void)text;
  }
  // A new package editor on `session` for the package `packageName`, with
  // its caption, its text (specification, a line "/", body) and a
  // combination of PackageEditorOptions.
  virtual void OpenPackageEditor(oda::TOraSession* session, const QString& packageName,
                                 const QString& caption, const QString& text, int options = 0) {
    (void)session, (void)packageName, (void)caption, (void)text, (void)options;
  }
  // The breakpoints of every open package editor, in the main window's
  // child order, each editor's header list before its body list.
  virtual EditorBreakpoints PackageEditorBreakpoints() { return {}; }
  // The main window hides while the debugger runs and comes back after it.
  virtual QWidget* MainWindow() const { return nullptr; }
};

// How a package editor opens.
enum PackageEditorOption : int {
  // Both parts read-only and marked modified: a generated package the user
  // saves before changing it.
  peReadOnlyModified = 1,
  // Lists the current compile errors of the specification and the body.
  peListErrors = 2,
};

// Not owned; null when the main window goes.
void SetMainServices(IMainServices* services);
IMainServices* MainServices();

// The main window's lists themselves; callers read them and keep no copy
// beyond the main window's life.
const QStringList& GetMainStandardMethods();
const QStringList& GetMainUserObjects();
const QStringList& GetMainObjectMembers();
// What Ctrl+Space lists: the user objects, then every standard routine with
// " PLStandard" appended, sorted without regard to case. Sorted again only
// after one of the two lists changed.
const QStringList& GetMainCompletionItems();
void RunCompleteAction();
void RunParametersAction();

// The debugger window marks itself open for its lifetime.
void SetDebuggerOpen(bool open);
bool IsDebuggerOpen();

// Starts a debug run of `statement` on `session` with the values of
// `params` (matched to the statement's binds by position; may be null).
// The debugger registers the starter; until then the call does nothing.
using DebugStatementHandler =
    std::function<void(oda::TOraSession* session, const QString& statement, const oda::TOraParams* params)>;
void SetDebugStatementHandler(DebugStatementHandler handler);
void DebugStatementPlain(oda::TOraSession* session, const QString& statement, const oda::TOraParams* params);

// Image indexes of the explorer's image list that the fillers set.
enum ExplorerImageIndex {
  imgColumn = 3,
  imgReferencedTable = 8,
  imgUser = 9,
  imgKeyColumn = 23,
};

// The item data role that carries an item's image index.
constexpr int ImageIndexRole = Qt::UserRole + 77;

}  // namespace qm::dict
