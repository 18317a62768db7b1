// The SQL window: an editor, a query on the main session, the data view of
// its rows, a compile-error list and a status bar. It runs nothing itself:
// the main window's execute, select, script, explain-plan and debug actions
// work on its members.
#pragma once

#include <QChar>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>

#include "dictionary/MainWindowAccess.h"
#include "editors/EditorForm.h"

class QLabel;
class QMenu;
class QSplitter;
class QStatusBar;
class QTimer;

namespace qm {

namespace oda {
class TSmartQuery;
class TOraDataSource;
class TOraSession;
}  // namespace oda

class TSynEdit;
class TSynMemo;
class TfraData;
class TfraMessageView;
class TAsSynAutoCorrect;
class TSynCompletionProposal;
class TBreakpointList;
class TDebugSupportPlugin;

// The caption of a window without a file: "SQL", or "SQL - " and the
// squeezed start of the text (lines as the editor holds them).
QString SqlWindowCaption(const QString& fileName, const QStringList& lines);
// The name the close question quotes: the caption without its cut, the
// whole lines the caption starts, squeezed the same way (up to 200
// characters, for a box that fits the screen).
QString SqlWindowName(const QString& fileName, const QStringList& lines);

class TforSQL : public TEditorForm {
  Q_OBJECT
public:
  explicit TforSQL(QWidget* parent = nullptr);
  ~TforSQL() override;

  // Components the main window's actions use.
  TSynMemo* ediSQL = nullptr;
  oda::TSmartQuery* smquSQL = nullptr;
  oda::TOraDataSource* dasoSQL = nullptr;
  QWidget* paEdit = nullptr;
  QWidget* paErrors = nullptr;
  QWidget* splErrors = nullptr;  // the splitter handle above paErrors
  TfraMessageView* fraErrorsView = nullptr;
  // Null in object mode.
  QWidget* paData = nullptr;
  QWidget* spliOne = nullptr;  // the splitter handle above paData
  TfraData* fraData = nullptr;
  QStatusBar* stbaSQL = nullptr;

  // Status panels 0 (caret, mode, modified), 1 and 2 (the execution
  // actions) and 3 (record size).
  QString PanelText(int panel) const;
  void SetPanelText(int panel, const QString& text);

  QString ObjectType;
  QString ObjectName;
  bool IsObjectEditor = false;
  // The editor breakpoints of this window (owned).
  TBreakpointList* Breakpoints = nullptr;
  // The breakpoints as a debug run sends them; the answers come back into
  // the list and the gutter.
  dict::EditorBreakpoints DebugBreakpoints();

  // The editor's popup menu (the main window's).
  void setPopupMenu(QMenu* menu);
  // Loads the editor from a file and takes its name and time stamp; a file
  // that cannot be read throws std::runtime_error and changes nothing.
  void LoadFromFile(const QString& path);
  void UpdateCaption();

  // Object mode: no result view; the caption names the object.
  void SetObjectMode(const QString& objectType, const QString& objectName);

  // Handlers.
  void ediSQLChange();
  void ediSQLStatusChange(int changes);
  void ediSQLDropFiles(const QStringList& paths);
  void ediSQLGutterClick(int line);
  void ediSQLKeyPress(QChar key) { EditorKeyPress(key); }
  void smquSQLAfterScroll();
  // "Record  n / count" and the record size; a filtered grid counts the rows
  // it shows. Run after every scroll, fetch, filter and close.
  void UpdateRecordCounter();
  // Panel 1's "Row(s) Processed" of a query, as its rows are fetched.
  void UpdateRowsProcessed();

protected:
  void closeEvent(QCloseEvent* event) override;
  TSynMemo* CodeInsightEditor() const override { return ediSQL; }
  TSynMemo* FileEditor() const override { return ediSQL; }
  void ReloadFile(const QString& path) override;

private:
  void FormCreate();

  QSplitter* splitter_ = nullptr;
  QLabel* panels_[4] = {};
  std::unique_ptr<TBreakpointList> breakpoints_;
  TDebugSupportPlugin* debugSupport_ = nullptr;  // owned by ediSQL
};

}  // namespace qm
