// The main window's search and replace: the dialogs, the run on the focused
// editor and the question before each replacement.
#include "shell/MainWindowLayer.h"

#include <QDialog>
#include <memory>

#include "editors/dlgConfirmReplace.h"
#include "editors/dlgReplaceText.h"
#include "editors/dlgSearchText.h"
#include "platform/dialogs/DialogService.h"
#include "platform/syn/SynEdit.h"
#include "shell/frmMDIMain.h"

namespace qm {

// Find and Replace open the dialog on the focused editor. The two commands below repeat the stored
// search without the dialog, forward or backward, and never replace.
void TforMDIMain::FindExecute() { ShowSearchDialog(false, FocusedEditor()); }

void TforMDIMain::ReplaceExecute() { ShowSearchDialog(true, FocusedEditor()); }

void TforMDIMain::SearchAgainExecute() { RunSearch(false, false, FocusedEditor()); }

void TforMDIMain::actSearchPreviusExecute() { RunSearch(false, true, FocusedEditor()); }

// The editor is held in a QPointer because the modal dialog runs an event loop in which the editor
// may be destroyed. The check after ExecDialog depends on this.
void TforMDIMain::ShowSearchDialog(bool replace, TSynMemo* target) {
  QPointer<TSynMemo> editor = target;
  if (!editor) return;
  std::unique_ptr<TTextSearchDialog> dialog;
  // replaceDialog points at the same object that dialog owns. It does not own it, and it is
  // non-null only in replace mode, which is how the code below tells the two modes apart.
  TTextReplaceDialog* replaceDialog = nullptr;
  if (replace)
    dialog.reset(replaceDialog = new TTextReplaceDialog(this));
  else
    dialog = std::make_unique<TTextSearchDialog>(this);
  dialog->SetSearchBackwards(SearchBackwards);
  dialog->SetSearchCaseSensitive(SearchCaseSensitive);
  dialog->SetSearchFromCursor(SearchFromCaret);
  dialog->SetSearchInSelectionOnly(SearchSelectionOnly);
  // The start text is the selection, or else the last search text. SearchTextAtCaret overrides
  // this: a selection within one row is used, or else the word at the cursor. For example, a
  // selection over rows 3 to 5 gives way to the word at the cursor.
  QString text = editor->SelAvail() ? editor->SelText() : SearchText;
  if (SearchTextAtCaret) {
    if (editor->SelAvail() && editor->BlockBegin().Row == editor->BlockEnd().Row)
      text = editor->SelText();
    else
      text = editor->WordAtCursor();
  }
  dialog->SetSearchText(text);
  dialog->SetSearchTextHistory(FindTokens);
  if (replaceDialog) {
    replaceDialog->SetReplaceText(ReplaceText);
    replaceDialog->SetReplaceTextHistory(ReplaceTokens);
  }
  dialog->SetSearchWholeWords(SearchWholeWords);
  // On Cancel, or when the editor is gone, none of the stored settings change.
  if (ExecDialog(dialog.get()) != QDialog::Accepted || !editor) return;

  SearchBackwards = dialog->GetSearchBackwards();
  SearchCaseSensitive = dialog->GetSearchCaseSensitive();
  SearchFromCaret = dialog->GetSearchFromCursor();
  SearchSelectionOnly = dialog->GetSearchInSelectionOnly();
  SearchWholeWords = dialog->GetSearchWholeWords();
  SearchText = dialog->GetSearchText();
  FindTokens = dialog->GetSearchTextHistory();
  if (replaceDialog) {
    ReplaceText = replaceDialog->GetReplaceText();
    ReplaceTokens = replaceDialog->GetReplaceTextHistory();
  }
  // The dialog's "from cursor" choice decides only the first search of this run.
  ContinueFromCaret = SearchFromCaret;
  // Accepted with empty text, the settings are kept but nothing is searched.
  if (SearchText.isEmpty()) return;
  // The choice holds for this run only: its match becomes the selection,
  // so F3 afterwards searches on from the caret.
  RunSearch(replace, SearchBackwards, editor, SearchSelectionOnly);
  ContinueFromCaret = true;
}

// With no search text yet, the find dialog opens instead, even for a replace. On a read-only
// editor a replace is dropped without a word.
void TforMDIMain::RunSearch(bool replace, bool backwards, TSynMemo* editor, bool selectionOnly) {
  if (!editor) return;
  if (SearchText.isEmpty()) {
    ShowSearchDialog(false, editor);
    return;
  }
  if (replace && editor->ReadOnly()) return;
  SearchOptions options = 0;
  // A replace always runs over every match with Prompt set, so each match goes through
  // OnReplaceText and ConfirmReplace decides. EntireScope is set only when the search does not
  // continue from the caret.
  if (replace) options |= SearchOpt::Replace | SearchOpt::ReplaceAll | SearchOpt::Prompt;
  if (backwards) options |= SearchOpt::Backwards;
  if (SearchCaseSensitive) options |= SearchOpt::MatchCase;
  if (!ContinueFromCaret) options |= SearchOpt::EntireScope;
  if (SearchWholeWords) options |= SearchOpt::WholeWord;
  // The whole selection is the scope, wherever the caret stands in it.
  if (selectionOnly && editor->SelAvail()) options |= SearchOpt::SelectedOnly | SearchOpt::EntireScope;
  // An editor that never got the common settings still asks.
  if (!editor->OnReplaceText)
    editor->OnReplaceText = [w = QPointer<TforMDIMain>(this)](TSynEdit* sender, const QString& s,
                                                              const QString& r, int line, int column,
                                                              ReplaceAction& action) {
      // The main window is held in a QPointer, so once it is gone the handler does nothing and
      // leaves action as the editor set it.
      if (w) w->ConfirmReplace(sender, s, r, line, column, action);
    };

  // When nothing is found, the selection collapses to its start (searching backward) or its end
  // (searching forward), so the next search starts from there.
  const int found = editor->SearchReplace(SearchText, replace ? ReplaceText : QString(), options);
  if (found == 0) {
    MessageBeep(BeepKind::Information);
    MessageDlg(QStringLiteral("Text not found"), MsgDlgType::Information, mbOK);
    const RowCol at = backwards ? editor->BlockBegin() : editor->BlockEnd();
    editor->SetSelection(at, at);
  }
  delete confirmDialog_;
}

// Asks about one match. Equal search and replace texts are skipped without asking.
void TforMDIMain::ConfirmReplace(TSynEdit* sender, const QString& search, const QString& replace, int line,
                                 int column, ReplaceAction& action) {
  if (!sender) return;
  if (search == replace) {
    action = ReplaceAction::Skip;
    return;
  }
  // The match's column and line are turned into screen pixels. The dialog gets the main window's
  // screen rectangle plus the top and bottom of the match's line (y plus the line height) for its
  // placement.
  const QPoint at = sender->viewport()->mapToGlobal(sender->RowColumnToPixels({column, line}));
  const QRect client(mapToGlobal(QPoint(0, 0)), size());
  if (!confirmDialog_) confirmDialog_ = new TConfirmReplaceDialog(this);
  confirmDialog_->PrepareShow(client, at.x(), at.y(), at.y() + sender->LineHeight(), search);
  // Yes, No and All map to their actions. Any other result, closing the dialog included, cancels.
  switch (ExecDialog(confirmDialog_)) {
    case crYes: action = ReplaceAction::Replace; break;
    case crNo: action = ReplaceAction::Skip; break;
    case crAll: action = ReplaceAction::ReplaceAll; break;
    default: action = ReplaceAction::Cancel;
  }
}

}  // namespace qm
