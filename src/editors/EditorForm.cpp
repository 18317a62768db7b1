/*
 * Hosts an editor window's code insight, auto-correction and file-change check. A printable key
 * typed in a watched editor reaches EditorKeyPress. A '(' or '.' there restarts a 700 ms
 * single-shot timer, whose handler either opens the completion list for an object's members or
 * asks for a routine's parameter hint. SynCompletionExecute fills and sizes the list just before
 * it shows, and each item is a "name kind" string split at its last space. A deactivation arms a
 * file check and the next activation posts it, so a changed or removed file is reported once per
 * return to the window.
 */
#include "editors/EditorForm.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QTimer>
#include <algorithm>

#include "dictionary/DictTemplates.h"
#include "dictionary/MainWindowAccess.h"
#include "editors/HintFormatWindow.h"
#include "platform/dialogs/DialogService.h"
#include "platform/syn/SynAutoCorrect.h"
#include "platform/syn/SynCompletionProposal.h"
#include "platform/syn/SynEdit.h"
#include "services/AppErrors.h"

namespace qm {

// An empty problem means the file loaded whole, and no box shows.
void WarnIfOpenedReadOnly(const QString& problem, const QString& path) {
  if (problem.isEmpty()) return;
  MessageDlg(QStringLiteral("File '") + path + QStringLiteral("' is opened read-only: ") + problem +
                 QStringLiteral(".\nSaving the text shown would lose part of the file."),
             MsgDlgType::Warning, mbOK);
}

void WarnIfOpenedReadOnly(const TSynEdit& editor, const QString& path) {
  WarnIfOpenedReadOnly(editor.LoadProblem(), path);
}

// Gives -1 for a missing file, otherwise the modification time in milliseconds, which
// CheckFileChanged compares with FileAge.
qint64 FileAgeOf(const QString& path) {
  const QFileInfo fi(path);
  if (!fi.exists()) return -1;
  return fi.lastModified().toMSecsSinceEpoch();
}

TEditorForm::TEditorForm(QWidget* parent, int completionWidth)
    : QWidget(parent), completionWidth_(completionWidth) {
  SynCompletion = new TSynCompletionProposal(this);
  SynCompletion->setObjectName(QStringLiteral("SynCompletion"));
  SynCompletion->NbLinesInWindow = 10;
  SynCompletion->Width = completionWidth;
  SynCompletion->CaseSensitive = false;
  SynCompletion->EndOfTokenChr = QStringLiteral("()[].");
  SynCompletion->OnExecute = [this](bool& canExecute) { SynCompletionExecute(canExecute); };
  // Example: "MY_PROC PROCEDURE" paints "Procedure" and then "MY_PROC" in bold; an item without a
  // space paints its whole text as the name, with no kind.
  SynCompletion->OnPaintItem = [this](QPainter& p, const QRect& r, const QString& item, bool) {
    // "Kind" in regular type at the left, the name in bold after a column
    // as wide as the widest kind of the list (at least "Procedure  ").
    const int cut = item.lastIndexOf(QLatin1Char(' '));
    QString kind = cut >= 0 ? item.mid(cut + 1).toLower() : QString();
    if (!kind.isEmpty()) kind[0] = kind[0].toUpper();
    const QString name = cut >= 0 ? item.left(cut) : item;
    QFont regular = font();
    QFont bold = regular;
    bold.setBold(true);
    p.setFont(regular);
    p.drawText(r.adjusted(2, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, kind);
    // SynCompletionExecute sets kindColumn_ before the list shows, so every row starts its name on
    // the same column.
    const int column =
        std::max(kindColumn_, QFontMetrics(regular).horizontalAdvance(QStringLiteral("Procedure  ")));
    p.setFont(bold);
    p.drawText(r.adjusted(2 + column, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, name);
    return true;
  };
  // Only the name is inserted: "MY_PROC PROCEDURE" becomes "MY_PROC".
  SynCompletion->OnCodeCompletion = [](QString& value, int) {
    const int cut = value.lastIndexOf(QLatin1Char(' '));
    if (cut >= 0) value = value.left(cut);
  };

  AutoCorrect = new TAsSynAutoCorrect(this);
  AutoCorrect->setObjectName(QStringLiteral("AutoCorrect"));
  AutoCorrect->Enabled = true;
  AutoCorrect->IgnoreCase = true;
  AutoCorrect->MaintainCase = false;

  HintWindow = new THintFormat(this);

  tmrCodeInsight = new QTimer(this);
  tmrCodeInsight->setObjectName(QStringLiteral("tmrCodeInsight"));
  // start() on a running timer restarts it, so a burst of '(' or '.' keys opens one list 700 ms
  // after the last key.
  tmrCodeInsight->setInterval(700);
  tmrCodeInsight->setSingleShot(true);
  connect(tmrCodeInsight, &QTimer::timeout, this, &TEditorForm::tmrCodeInsightTimer);
}

void TEditorForm::LoadAutoCorrectWords() {
  // A missing word list leaves auto-correction without pairs, silently.
  AutoCorrect->LoadFromIni(dict::UtilFilePath(QStringLiteral("upperwords.ini")));
}

void TEditorForm::WatchEditor(TSynMemo* editor) { editor->installEventFilter(this); }

bool TEditorForm::StartsCodeInsight(QChar key) const {
  return (key == u'(' || key == u'.') && !dict::GetMainUserObjects().isEmpty();
}

void TEditorForm::EditorKeyPress(QChar key) {
  LastKey = key;
  if (StartsCodeInsight(key)) {
    tmrCodeInsight->start();
    return;
  }
  // A closing parenthesis or semicolon ends the call whose parameters the hint shows.
  if (HintWindow->Enabled() && (key == u')' || key == u';')) HintWindow->Hide();
}

void TEditorForm::tmrCodeInsightTimer() {
  tmrCodeInsight->stop();
  // The list opens over the editor the user types in.
  TSynMemo* editor = CodeInsightEditor();
  if (editor) SynCompletion->SetEditor(editor);
  // RunCompleteAction fills the member list; MemberCompletion tells SynCompletionExecute to use it
  // and is reset there.
  if (LastKey == u'.' && !dict::GetMainUserObjects().isEmpty()) {
    dict::RunCompleteAction();
    if (!dict::GetMainObjectMembers().isEmpty()) {
      MemberCompletion = true;
      SynCompletion->ExecuteAtCaret();
    }
  } else if (LastKey == u'(' && editor) {
    // The action leaves the routine's parameter lists in the editor's hint.
    editor->Hint.clear();
    dict::RunParametersAction();
    // An empty hint after the action means no parameter list was found, so no window opens. The
    // hint's start column is the caret column less one, which HintFollowsCaret compares against.
    if (editor->Hint.isEmpty()) return;
    const RowCol caret = editor->CaretXY();
    HintWindow->ShowHint(editor->Hint, TSynCompletionProposal::CaretScreenPoint(*editor), caret.Column - 1);
    HintWindow->SetActualParam(editor->LineText(caret.Row - 1), caret.Column);
  }
}

void TEditorForm::SynCompletionExecute(bool& canExecute) {
  QStringList items;
  if (MemberCompletion) {
    items = dict::GetMainObjectMembers();
    items.sort(Qt::CaseInsensitive);
  } else {
    items = dict::GetMainCompletionItems();  // sorted once per load
  }
  SynCompletion->ItemList = items;
  // The longest kind and name by their length (one pass, no font measured
  // per item even in a list of 20,000): the list as wide as they need.
  QStringView longestKind, longestName;
  for (const QString& item : std::as_const(items)) {
    const qsizetype cut = item.lastIndexOf(QLatin1Char(' '));
    const QStringView kind = cut >= 0 ? QStringView(item).mid(cut + 1) : QStringView();
    const QStringView name = cut >= 0 ? QStringView(item).left(cut) : QStringView(item);
    // Lengths count characters, so the longest string only estimates the widest one in its font.
    if (kind.size() > longestKind.size()) longestKind = kind;
    if (name.size() > longestName.size()) longestName = name;
  }
  const QFontMetrics regular(font());
  QFont boldFont = font();
  boldFont.setBold(true);
  const QString blanks = QStringLiteral("  ");
  kindColumn_ = std::max(regular.horizontalAdvance(QStringLiteral("Procedure") + blanks),
                         regular.horizontalAdvance(longestKind.toString() + blanks));
  const int wanted = 2 + kindColumn_ + QFontMetrics(boldFont).horizontalAdvance(longestName.toString()) +
                     style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 12;
  // Width stays between completionWidth_ and 640, or is exactly completionWidth_ when that is
  // wider. Example: with 300, a wanted 900 gives 640 and a wanted 200 gives 300.
  SynCompletion->Width = std::clamp(wanted, completionWidth_, std::max(completionWidth_, 640));
  // A list at least as long as the current window height shows 8 rows; a shorter one shows exactly
  // its items, so 3 items give 3 rows.
  SynCompletion->NbLinesInWindow =
      items.size() >= SynCompletion->NbLinesInWindow ? 8 : static_cast<int>(items.size());
  MemberCompletion = false;
  if (items.isEmpty()) canExecute = false;
}

void TEditorForm::HintFollowsCaret(int statusChanges) {
  TSynMemo* editor = CodeInsightEditor();
  if (!HintWindow->Enabled() || !editor) return;
  // A row change leaves the call and closes the hint. A column at or before the hint's start also
  // closes it; otherwise the highlighted parameter follows the caret.
  if (statusChanges & SynStatus::CaretY) {
    HintWindow->Hide();
    return;
  }
  if (!(statusChanges & SynStatus::CaretX)) return;
  const RowCol caret = editor->CaretXY();
  if (caret.Column <= HintWindow->StartCol())
    HintWindow->Hide();
  else
    HintWindow->SetActualParam(editor->LineText(caret.Row - 1), caret.Column - 1);
}

void TEditorForm::InsertHintText(TSynMemo* editor) {
  const QString text = HintInsertText(HintWindow->Text());
  HintWindow->Hide();
  // The caret returns to where the inserted text starts, not its end.
  const RowCol at = editor->BlockBegin();
  editor->SetSelText(text);
  editor->Hint.clear();
  editor->SetCaretXY(at);
}

void TEditorForm::PostFileCheck() {
  // A check is posted only when armed, not already queued and not running, and each flag is set or
  // cleared around the posted call.
  if (!checkArmed_ || checkQueued_ || checking_) return;
  checkArmed_ = false;
  checkQueued_ = true;
  // The zero-delay call lets the activation finish before any box opens. Disarming first makes one
  // activation give one check.
  QTimer::singleShot(0, this, [this] {
    checkQueued_ = false;
    CheckFileChanged();
  });
}

namespace {
// File-check boxes showing in any window: the program's own boxes take the
// activation away and give it back, which is no real activation change
// (re-arming then would let windows with vanished files ask in turn forever).
int& checkBoxesShowing() {
  static int n = 0;
  return n;
}
}  // namespace

void TEditorForm::ArmFileCheck() {
  // No arming while this form checks or any form shows a check box, because those boxes deactivate
  // and reactivate windows themselves.
  if (!checking_ && checkBoxesShowing() == 0) checkArmed_ = true;
}

void TEditorForm::FormActivate() { PostFileCheck(); }

bool TEditorForm::DocumentModified() const {
  const TSynMemo* editor = FileEditor();
  return editor && editor->Modified();
}

void TEditorForm::FormDeactivate() {
  HintWindow->Hide();
  ArmFileCheck();
}

void TEditorForm::CheckFileChanged() {
  TSynMemo* editor = FileEditor();
  const QString name = editor ? editor->FileName : QString();
  // A text never saved has no file name and nothing to check.
  if (name.isEmpty()) return;
  checking_ = true;
  ++checkBoxesShowing();
  // Reset clears checking_ and lowers the shared count on every return below.
  struct Reset {
    bool& flag;
    ~Reset() {
      flag = false;
      --checkBoxesShowing();
    }
  } reset{checking_};
  if (!QFileInfo::exists(name)) {
    MessageDlg(QStringLiteral("File '") + name + QStringLiteral("' removed from disk.") + QLatin1Char('\n') +
                   QStringLiteral("Choose File|SaveAs menu item to save file."),
               MsgDlgType::Warning, mbOK);
    return;
  }
  if (FileAgeOf(name) == FileAge) return;
  const QString question = QStringLiteral("File '") + name + QStringLiteral("' time/date changed.") +
                           QLatin1Char('\n') + QStringLiteral("Reload ?");
  // Unsaved edits turn the box into a warning, with an added line saying so.
  const int answer = editor->Modified()
                         ? MessageDlg(question + QStringLiteral("\n\nWARNING: Document has been modified."),
                                      MsgDlgType::Warning, mbYesNo)
                         : MessageDlg(question, MsgDlgType::Information, mbYesNo);
  if (answer != mrYes) return;
  RunGuarded([&] { ReloadFile(name); });
}

bool TEditorForm::eventFilter(QObject* watched, QEvent* event) {
  if (qobject_cast<TSynMemo*>(watched)) {
    if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      // While the hint is enabled, Escape closes it and is eaten, so the editor never sees the
      // key.
      if (HintWindow->Enabled() && key->key() == Qt::Key_Escape) {
        HintWindow->Hide();
        return true;
      }
      // Enter takes the hint's list (an open completion list takes it first).
      if (HintWindow->Enabled() && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
          !SynCompletion->Active() && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        InsertHintText(static_cast<TSynMemo*>(watched));
        return true;
      }
      // The filter only observes typed characters and falls through to the base handler, so they
      // still reach the editor.
      if (key->text().size() == 1 && key->text()[0].isPrint()) EditorKeyPress(key->text()[0]);
    } else if (event->type() == QEvent::InputMethod) {
      // Text an input method commits is typed text too.
      const QString commit = static_cast<QInputMethodEvent*>(event)->commitString();
      if (commit.size() == 1 && commit[0].isPrint()) EditorKeyPress(commit[0]);
    } else if (event->type() == QEvent::FocusOut) {
      HintWindow->Hide();
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace qm
