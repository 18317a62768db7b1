// The replace dialog: the search dialog with the replacement and its history.
#pragma once

#include "editors/dlgSearchText.h"

namespace qm {

class TTextReplaceDialog : public TTextSearchDialog {
  Q_OBJECT
public:
  explicit TTextReplaceDialog(QWidget* parent = nullptr);

  QComboBox* cbReplaceText;

  QString GetReplaceText() const;
  void SetReplaceText(const QString& value);
  QString GetReplaceTextHistory() const;
  void SetReplaceTextHistory(const QString& value);

protected:
  void FormCloseQuery() override;
};

}  // namespace qm
