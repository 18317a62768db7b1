#include "editors/dlgReplaceText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>

namespace qm {

TTextReplaceDialog::TTextReplaceDialog(QWidget* parent) : TTextSearchDialog(parent) {
  setObjectName(QStringLiteral("TextReplaceDialog"));
  setWindowTitle(QStringLiteral("Replace text"));
  cbReplaceText = new QComboBox(this);
  cbReplaceText->setObjectName(QStringLiteral("cbReplaceText"));
  cbReplaceText->setEditable(true);
  cbReplaceText->setInsertPolicy(QComboBox::NoInsert);
  cbReplaceText->setMinimumContentsLength(30);
  cbReplaceText->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  auto* label = new QLabel(QStringLiteral("&Replace with:"), this);
  label->setBuddy(cbReplaceText);
  textGrid_->addWidget(label, 1, 0);
  textGrid_->addWidget(cbReplaceText, 1, 1);
  setTabOrder(cbSearchText, cbReplaceText);
  setTabOrder(cbReplaceText, cbSearchCaseSensitive);
}

QString TTextReplaceDialog::GetReplaceText() const { return cbReplaceText->currentText(); }
void TTextReplaceDialog::SetReplaceText(const QString& value) { cbReplaceText->setEditText(value); }
QString TTextReplaceDialog::GetReplaceTextHistory() const { return historyOf(cbReplaceText); }
void TTextReplaceDialog::SetReplaceTextHistory(const QString& value) { setHistoryOf(cbReplaceText, value); }

void TTextReplaceDialog::FormCloseQuery() {
  TTextSearchDialog::FormCloseQuery();
  confirmText(cbReplaceText);
}

}  // namespace qm
