/*
 * Extends the search dialog with a "Replace with" row in grid row 1, whose history is kept and
 * confirmed the same way as the search text's.
 */
#include "editors/dlgReplaceText.h"

#include <QCheckBox>
#include <QComboBox>

namespace qm {

TTextReplaceDialog::TTextReplaceDialog(QWidget* parent) : TTextSearchDialog(parent) {
  setObjectName(QStringLiteral("TextReplaceDialog"));
  setWindowTitle(QStringLiteral("Replace text"));
  cbReplaceText = addTextRow(1, QStringLiteral("&Replace with:"), QStringLiteral("cbReplaceText"));
  // Puts the replacement box between the search text and the first option in the tab order.
  setTabOrder(cbSearchText, cbReplaceText);
  setTabOrder(cbReplaceText, cbSearchCaseSensitive);
}

QString TTextReplaceDialog::GetReplaceText() const { return cbReplaceText->currentText(); }
void TTextReplaceDialog::SetReplaceText(const QString& value) { cbReplaceText->setEditText(value); }
QString TTextReplaceDialog::GetReplaceTextHistory() const { return historyOf(cbReplaceText); }
void TTextReplaceDialog::SetReplaceTextHistory(const QString& value) { setHistoryOf(cbReplaceText, value); }

void TTextReplaceDialog::FormCloseQuery() {
  // On acceptance the search text enters its history first, then the replacement enters its own.
  TTextSearchDialog::FormCloseQuery();
  confirmText(cbReplaceText);
}

}  // namespace qm
