// The program's text editor over QScintilla: every SQL and PL/SQL pane is a
// TSynMemo. Positions given to and taken from it are characters, never
// Scintilla's UTF-8 byte positions; rows and columns are 1-based like the
// caret's, line numbers in Lines()/LineText() are 0-based.
#pragma once

#include <Qsci/qsciscintilla.h>

#include <QColor>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "platform/props/PropTypes.h"
#include "platform/syn/SynSearch.h"
#include "platform/syn/TextFile.h"
#include "platform/syn/TextIndex.h"

class QAction;
class QKeyEvent;

namespace qm {

class TSynEdit;
class TSynSQLSyn;
class TSynSQLLexer;

// Receives the editor's notifications. Created on an editor, which owns and
// frees it.
class TSynEditPlugin {
public:
  explicit TSynEditPlugin(TSynEdit* editor);
  virtual ~TSynEditPlugin();
  TSynEdit* Editor() const { return editor_; }

  // After the editor painted its view; lines 1-based, first to last shown.
  virtual void AfterPaint(QPainter& painter, const QRect& clip, int firstLine, int lastLine) {}
  // `firstLine` (1-based) is the first new line: a line that had text at the
  // insertion point moves down with it.
  virtual void LinesInserted(int firstLine, int count) {}
  // The removed lines were firstLine + 1 .. firstLine + count (1-based); the
  // editor's line count already excludes them.
  virtual void LinesDeleted(int firstLine, int count) {}

private:
  friend class TSynEdit;
  TSynEdit* editor_;
};

// A line state shown as a pair of markers: a glyph in the gutter and a
// full-line background, with the text recoloured. Higher kinds win where a
// line has several.
enum class LineMark { Breakpoint, RefusedBreakpoint, ExecutionPoint, ErrorLine };
constexpr int kLineMarkKinds = 4;

struct LineColors {
  QColor foreground;
  QColor background;
  friend bool operator==(const LineColors&, const LineColors&) = default;
};
// Courier New at 13 pixels, or the system's fixed font without it.
QFont DefaultEditorFont();

// White on red, lime on green, white on blue, white on maroon.
LineColors DefaultLineColors(LineMark kind);

namespace SynOpt {
enum : int {
  AutoIndent = 0x001,
  DragDropEditing = 0x002,
  DropFiles = 0x004,
  ScrollPastEol = 0x008,
  ShowScrollHint = 0x010,
  TrimTrailingSpaces = 0x020,  // applied when the document is saved
  SmartTabs = 0x040,
  TabsToSpaces = 0x080,
  All = 0x0FF,
};
}
using SynEditorOptions = int;

// What changed since the last status notice.
namespace SynStatus {
enum : int {
  CaretX = 0x01,
  CaretY = 0x02,
  InsertMode = 0x04,
  ReadOnly = 0x08,
  Modified = 0x10,
  Selection = 0x20,
  All = 0x3F,
};
}

using ReplaceTextHandler = std::function<void(TSynEdit* sender, const QString& search, const QString& replace,
                                              int line, int column, ReplaceAction& action)>;

class TSynEdit : public QsciScintilla {
  Q_OBJECT
public:
  // The option set and caret kinds under the names the settings keep.
  enum TSynEditorOption {
    eoAutoIndent = SynOpt::AutoIndent,
    eoDragDropEditing = SynOpt::DragDropEditing,
    eoDropFiles = SynOpt::DropFiles,
    eoScrollPastEol = SynOpt::ScrollPastEol,
    eoShowScrollHint = SynOpt::ShowScrollHint,
    eoTrimTrailingSpaces = SynOpt::TrimTrailingSpaces,
    eoSmartTabs = SynOpt::SmartTabs,
    eoTabsToSpaces = SynOpt::TabsToSpaces,
  };
  Q_DECLARE_FLAGS(TSynEditorOptions, TSynEditorOption)
  Q_FLAG(TSynEditorOptions)
  enum TSynEditCaretType { ctVerticalLine, ctHorizontalLine, ctHalfBlock, ctBlock };
  Q_ENUM(TSynEditCaretType)

private:
  // Published settings (kept by the settings saver).
  Q_PROPERTY(QObject* Keystrokes READ KeystrokesObject)
  Q_PROPERTY(QObject* Gutter READ GutterObject)
  Q_PROPERTY(QObject* Font READ FontObject)
  Q_PROPERTY(QObject* BookMarkOptions READ BookMarkOptionsObject)
  Q_PROPERTY(QObject* SelectedColor READ SelectedColorObject)
  Q_PROPERTY(TSynEditorOptions Options READ OptionFlags WRITE SetOptionFlags)
  Q_PROPERTY(int ExtraLineSpacing READ ExtraLineSpacing WRITE SetExtraLineSpacing)
  Q_PROPERTY(bool HideSelection READ HideSelection WRITE SetHideSelection)
  Q_PROPERTY(TSynEditCaretType InsertCaret READ InsertCaret WRITE SetInsertCaret)
  Q_PROPERTY(TSynEditCaretType OverwriteCaret READ OverwriteCaret WRITE SetOverwriteCaret)
  Q_PROPERTY(int MaxLeftChar READ MaxLeftChar WRITE SetMaxLeftChar)
  Q_PROPERTY(int MaxUndo READ MaxUndo WRITE SetMaxUndo)
  Q_PROPERTY(int RightEdge READ RightEdge WRITE SetRightEdge)
  Q_PROPERTY(qm::TColor RightEdgeColor READ RightEdgeTColor WRITE SetRightEdgeTColor)
  Q_PROPERTY(int TabWidth READ TabWidth WRITE SetTabWidth)
  Q_PROPERTY(bool WantTabs READ WantTabs WRITE SetWantTabs)

public:
  explicit TSynEdit(QWidget* parent = nullptr);
  ~TSynEdit() override;

  // Text and lines.
  QString Text() const { return text(); }
  void SetText(const QString& t);
  QStringList Lines() const;
  void SetLines(const QStringList& lines);
  int LineCount() const { return lines(); }
  QString LineText(int line) const;  // 0-based, without its line break
  void Clear();

  // Caret (1-based column in characters, 1-based row).
  RowCol CaretXY() const;
  void SetCaretXY(RowCol pos);
  int CaretX() const { return CaretXY().Column; }
  int CaretY() const { return CaretXY().Row; }

  // Selection: BlockBegin <= BlockEnd; both the caret when nothing is selected.
  RowCol BlockBegin() const;
  RowCol BlockEnd() const;
  void SetSelection(RowCol anchor, RowCol caret);
  bool SelAvail() const { return hasSelectedText(); }
  QString SelText() const { return selectedText(); }
  void SetSelText(const QString& t);  // replaces the selection, or inserts at the caret
  void SelectAll() { selectAll(true); }

  // Scintilla can only clear its modified state; setting it is kept here.
  bool Modified() const { return isModified() || forcedModified_; }
  void SetModified(bool m);
  bool ReadOnly() const { return isReadOnly(); }
  void SetReadOnly(bool r);
  bool InsertMode() const { return !overwriteMode(); }
  void SetInsertMode(bool insert);
  void Undo() { undo(); }
  void Redo() { redo(); }
  bool CanUndo() const { return isUndoAvailable(); }
  bool CanRedo() const { return isRedoAvailable(); }
  void ClearUndo();

  // Nested; the outermost pair stops repainting and makes one undo step.
  void BeginUpdate();
  void EndUpdate();

  // The parameter lists the code-insight action leaves for the editor's
  // hint window, with their formatting tags; never shown as a tool tip.
  QString Hint;

  QString WordAtCursor() const;
  // True when the position lies outside string literals, comments and
  // quoted names of the SQL text.
  bool IsCodeAt(RowCol pos) const;
  QString WordAtRowCol(RowCol pos) const;

  // Viewport pixel of a position's top left, and the height of a line.
  QPoint RowColumnToPixels(RowCol pos) const;
  int LineHeight() const;

  // Character <-> Scintilla position conversion (line 0-based, index in characters).
  long PositionOf(int line, int index) const;
  void LineIndexOf(long position, int* line, int* index) const;

  // Options and appearance.
  SynEditorOptions Options() const { return options_; }
  void SetOptions(SynEditorOptions o);
  int TabWidth() const { return tabWidth(); }
  void SetTabWidth(int w);
  bool WantTabs() const { return wantTabs_; }
  void SetWantTabs(bool w) { wantTabs_ = w; }
  int MaxLeftChar() const { return maxLeftChar_; }
  void SetMaxLeftChar(int chars);
  int MaxUndo() const { return maxUndo_; }  // kept; Scintilla's undo is unbounded
  void SetMaxUndo(int n);
  QFont EditorFont() const { return font_; }
  void SetEditorFont(const QFont& f);
  int RightEdge() const { return edgeColumn(); }
  void SetRightEdge(int column);
  QColor RightEdgeColor() const { return edgeColor(); }
  void SetRightEdgeColor(const QColor& c) { setEdgeColor(c); }
  // Invalid colours mean the style's own.
  QColor SelectedForeground() const { return selFore_; }
  QColor SelectedBackground() const { return selBack_; }
  void SetSelectedColor(const QColor& foreground, const QColor& background);
  int ExtraLineSpacing() const { return extraSpacing_; }
  void SetExtraLineSpacing(int pixels);

  // Gutter: line numbers in margin 0, glyphs in margin 1.
  bool GutterVisible() const { return gutterVisible_; }
  void SetGutterVisible(bool v);
  bool ShowLineNumbers() const { return showLineNumbers_; }
  void SetShowLineNumbers(bool v);
  int GutterWidth() const;
  // Kept for the settings: the selection stays visible when the focus
  // leaves, as the search and replace dialogs show the match there.
  bool HideSelection() const { return hideSelection_; }
  void SetHideSelection(bool v) { hideSelection_ = v; }
  TSynEditCaretType InsertCaret() const { return insertCaret_; }
  void SetInsertCaret(TSynEditCaretType c);
  TSynEditCaretType OverwriteCaret() const { return overwriteCaret_; }
  void SetOverwriteCaret(TSynEditCaretType c);
  TSynEditorOptions OptionFlags() const { return TSynEditorOptions(options_); }
  void SetOptionFlags(TSynEditorOptions o) { SetOptions(static_cast<int>(o)); }
  TColor RightEdgeTColor() const { return QColorToColor(RightEdgeColor()); }
  void SetRightEdgeTColor(TColor c) { SetRightEdgeColor(ColorToQColor(c)); }
  // The sub-objects of the published settings, made on first use.
  QObject* KeystrokesObject() const;
  QObject* GutterObject() const;
  QObject* FontObject() const;
  QObject* BookMarkOptionsObject() const;
  QObject* SelectedColorObject() const;
  void SetGlyphWidth(int pixels);

  // The SQL highlighter, shared; each editor draws it through its own lexer.
  TSynSQLSyn* Highlighter() const;
  void SetHighlighter(TSynSQLSyn* h);

  // Line marks; the answer is a handle whose line follows edits (-1 when the
  // line does not exist).
  int AddLineMark(int line, LineMark kind);  // line 1-based
  void RemoveLineMark(int handle);
  int LineOfMark(int handle) const;  // 1-based, -1 when gone
  void ClearLineMarks(LineMark kind);
  void ClearAllLineMarks();
  QList<LineMark> LineMarksAt(int line) const;
  // The colours a line is drawn in, from its highest mark; none without one.
  std::optional<LineColors> SpecialLineColors(int line) const;
  void SetLineMarkColors(LineMark kind, const LineColors& c);
  void SetLineMarkGlyph(LineMark kind, const QPixmap& glyph);

  // Search and replace; answers the number of matches found. With Prompt,
  // OnReplaceText decides each replacement (replace when unassigned).
  int SearchReplace(const QString& search, const QString& replace, SearchOptions options);
  ReplaceTextHandler OnReplaceText;

  // The line store: reading keeps the file's encoding and line break, which
  // saving writes back. A document never loaded saves with LF.
  // A file whose text cannot be held whole (NUL characters, bytes invalid
  // in its encoding) loads read-only; LoadProblem() then says why, and the
  // text is never saved over that file.
  bool LoadFromFile(const QString& path, QString* error = nullptr);
  bool SaveToFile(const QString& path, QString* error = nullptr);
  QString LoadProblem() const { return loadProblem_; }
  TextEncoding Encoding() const { return encoding_; }
  bool WasLoaded() const { return loaded_; }
  LineBreak DocumentLineBreak() const { return lineBreak_; }
  void SetDocumentLineBreak(LineBreak lb);
  // LF for a document that was never loaded; a loaded file keeps its breaks
  // (common settings must not rewrite a user's file behind their back).
  void UseLfUnlessLoaded();

  const QList<TSynEditPlugin*>& Plugins() const { return plugins_; }

  // Sends StatusChange(SynStatus::All) now, e.g. when a window opens.
  void StatusAll();

signals:
  // One notice per event-loop turn with every change since the last, so a
  // key that moves the caret and modifies the document gives one notice.
  void StatusChange(int changes);
  void LinesInserted(int firstLine, int count);
  void LinesDeleted(int firstLine, int count);
  // Files dropped on the editor while DropFiles is on.
  void DropFiles(const QStringList& paths);
  // The line (1-based) whose glyph margin was clicked.
  void GutterClick(int line);

protected:
  // A key that an action of the window carries goes to the action, as the
  // program's shortcuts come before the editor's own key strokes; while the
  // action is disabled the key does nothing.
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dropEvent(QDropEvent* e) override;

private:
  friend class TSynEditPlugin;
  friend class TSynGutter;
  QAction* windowActionFor(const QKeyEvent* key) const;
  void onModified(int position, int type, const char*, int, int linesAdded, int, int, int, int, int);
  void scheduleLineColors();
  void scheduleStatus();
  void checkStatus();
  void refreshLineColors();
  void styleShownLines();
  void updateGutter();
  int gutterDigits() const;
  void updateCaret();
  QString lineWithoutBreak(int line) const;

  SynEditorOptions options_ = 0;
  bool wantTabs_ = true;
  int maxLeftChar_ = 2048;
  int maxUndo_ = 128;
  QFont styleFont() const;
  QFont font_;
  bool gutterVisible_ = true;
  bool showLineNumbers_ = true;
  int glyphWidth_ = 16;
  int gutterDigits_ = 0;
  QColor selFore_, selBack_;
  int extraSpacing_ = 0;
  QPointer<TSynSQLSyn> highlighter_;
  TSynSQLLexer* lexer_ = nullptr;
  QHash<int, int> markPairs_;  // glyph marker handle -> background marker handle
  LineColors markColors_[kLineMarkKinds];
  bool lineColorsPending_ = false;
  bool lineColorsFilled_ = false;  // a line-colour indicator may be set
  bool statusPending_ = false;
  RowCol lastCaret_;
  bool lastInsert_ = true, lastReadOnly_ = false, lastModified_ = false, lastSel_ = false;
  int updateCount_ = 0;
  bool loaded_ = false;
  QString loadProblem_;
  QString loadedPath_;
  bool readOnlyForLoad_ = false;  // read-only because of loadProblem_ only
  bool forcedModified_ = false;
  LineBreak lineBreak_ = LineBreak::LF;
  TextEncoding encoding_ = TextEncoding::Utf8;
  QList<TSynEditPlugin*> plugins_;
  bool hideSelection_ = true;
  TSynEditCaretType insertCaret_ = ctVerticalLine;
  TSynEditCaretType overwriteCaret_ = ctBlock;
  mutable std::unique_ptr<QObject> gutterObj_, fontObj_, bookmarkObj_, selectedObj_, keystrokesObj_;
};

// The memo every pane uses: the editor plus the document's file and the flat
// character index (line breaks count two, CR LF).
class TSynMemo : public TSynEdit {
  Q_OBJECT
public:
  explicit TSynMemo(QWidget* parent = nullptr) : TSynEdit(parent) {}

  // Full path of the document's file; empty when never saved.
  QString FileName;

  // 0-based index -> 1-based position.
  RowCol CharIndexToRowCol(int index) const { return qm::CharIndexToRowCol(Lines(), index); }
  // 1-based position -> 1-based index.
  int RowColToCharIndex(RowCol pos) const { return qm::RowColToCharIndex(Lines(), pos); }
  // 1-based index of the selection's start (the caret without selection).
  int GetSelStart() const { return RowColToCharIndex(BlockBegin()); }
  // 0-based index; the editor clamps, and the selection collapses there.
  void SetSelStart(int index);
  // The same for a position found in the memo's lines by the caller
  // (CharIndexToRowCol's answer).
  void SetSelStartAt(RowCol pos);

  // The statement runner gets text with CR LF breaks, so its 0-based error
  // offsets are this memo's flat index. `base` is the 0-based index the
  // text started at (the selection's start for a selection run).
  QString TextForServer() const { return JoinCrLf(Lines()); }
  QString SelTextForServer() const { return JoinCrLf(SplitLines(SelText())); }
  void MoveCaretToServerOffset(int offset, int base = 0) { SetSelStart(base + offset); }
};

}  // namespace qm
