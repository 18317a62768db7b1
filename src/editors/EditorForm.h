// What the SQL window and the package editor share: code insight over the
// editor the user types in (completion of the main window's names, the
// parameter hint, auto-correction) and the check, on activation, whether
// the window's file changed or vanished on disk.
#pragma once

#include <QChar>
#include <QString>
#include <QWidget>

class QTimer;

namespace qm {

class TSynEdit;
class TSynMemo;
class TAsSynAutoCorrect;
class TSynCompletionProposal;
class THintFormat;

// After a file was loaded into an editor: when its text could not be held
// whole, a warning says why the editor is read-only.
void WarnIfOpenedReadOnly(const TSynEdit& editor, const QString& path);
void WarnIfOpenedReadOnly(const QString& problem, const QString& path);

// The time stamp the file check compares: the file's last modification in
// milliseconds since the epoch, -1 when it cannot be read.
qint64 FileAgeOf(const QString& path);

class TEditorForm : public QWidget {
  Q_OBJECT
public:
  // `completionWidth`: the completion list's width in pixels.
  TEditorForm(QWidget* parent, int completionWidth);

  TSynCompletionProposal* SynCompletion = nullptr;
  TAsSynAutoCorrect* AutoCorrect = nullptr;
  QTimer* tmrCodeInsight = nullptr;
  // The parameter-hint window; hidden until code insight shows it.
  THintFormat* HintWindow = nullptr;
  QChar LastKey;
  bool MemberCompletion = false;

  // Milliseconds since the epoch of the file when it was opened, saved or
  // reloaded; the file check compares it with the file on disk.
  qint64 FileAge = -1;

  // A character typed in the editor: starts the code-insight timer after
  // "(" or "." (see StartsCodeInsight), else a ")" or ";" ends the hint.
  void EditorKeyPress(QChar key);
  void tmrCodeInsightTimer();
  // Fills the completion list: the main window's names and the standard
  // routines, or the members the Complete action found.
  void SynCompletionExecute(bool& canExecute);
  // A parameter hint belongs to the line it was opened on and to the text
  // after its "("; within them it bolds the parameter the caret is in.
  void HintFollowsCaret(int statusChanges);
  // Enter while the hint shows: the first parameter list goes in after the
  // caret, which stays where it was.
  void InsertHintText(TSynMemo* editor);

  // The file check the window posts to itself on activation; runs at most
  // once per activation (its own message boxes do not start another).
  Q_INVOKABLE void PostFileCheck();
  // A real activation change: the next activation checks again.
  Q_INVOKABLE void ArmFileCheck();
  void CheckFileChanged();

  // The window's text holds changes not yet saved: what Save and the close
  // question act on.
  virtual bool DocumentModified() const;

  // Becoming / ceasing to be the active window.
  Q_INVOKABLE virtual void FormActivate();
  Q_INVOKABLE virtual void FormDeactivate();

protected:
  // The editor code insight works on: the one the user types in.
  virtual TSynMemo* CodeInsightEditor() const = 0;
  virtual bool StartsCodeInsight(QChar key) const;
  // The editor whose file the check watches, and its reload; a reload that
  // fails throws and leaves the window as it was.
  virtual TSynMemo* FileEditor() const = 0;
  virtual void ReloadFile(const QString& path) = 0;

  // Typed keys, input-method text and the loss of focus of an editor that
  // code insight serves.
  void WatchEditor(TSynMemo* editor);
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Auto-correction pairs from the word list beside the program.
  void LoadAutoCorrectWords();

private:
  // Where the names start in the completion list: after the widest kind of
  // the items it shows, and never before "Procedure  ".
  int kindColumn_ = 0;
  int completionWidth_ = 0;
  bool checkArmed_ = true;
  bool checkQueued_ = false;
  bool checking_ = false;
};

}  // namespace qm
