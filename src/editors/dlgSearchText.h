// The search dialog: the text, its history and the search options. The
// dialog keeps nothing between uses; the main window fills and reads it.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QPushButton;
class QRadioButton;

namespace qm {

// Histories travel as one text, entries separated by line breaks.
// At most the first 10 entries, joined with CR LF.
QString HistoryText(const QStringList& items);
// The entries of a history text (split at any line break, empty ones dropped).
QStringList HistoryItems(const QString& text);
// `text` becomes entry 0; an entry equal to it without regard to case goes.
QStringList PushHistory(QStringList items, const QString& text);

class TTextSearchDialog : public QDialog {
  Q_OBJECT
public:
  explicit TTextSearchDialog(QWidget* parent = nullptr);

  QComboBox* cbSearchText;
  QCheckBox* cbSearchCaseSensitive;
  QCheckBox* cbSearchWholeWords;
  QCheckBox* cbSearchFromCursor;
  QCheckBox* cbSearchSelectedOnly;
  QGroupBox* rgSearchDirection;
  QRadioButton* rbForward;
  QRadioButton* rbBackward;
  QPushButton* btnOK;
  QPushButton* btnCancel;

  bool GetSearchBackwards() const;
  void SetSearchBackwards(bool value);
  bool GetSearchCaseSensitive() const;
  void SetSearchCaseSensitive(bool value);
  bool GetSearchWholeWords() const;
  void SetSearchWholeWords(bool value);
  bool GetSearchFromCursor() const;
  void SetSearchFromCursor(bool value);
  bool GetSearchInSelectionOnly() const;
  void SetSearchInSelectionOnly(bool value);
  QString GetSearchText() const;
  void SetSearchText(const QString& value);
  QString GetSearchTextHistory() const;
  void SetSearchTextHistory(const QString& value);

  // OK moves the typed texts to the top of their histories.
  void done(int result) override;

protected:
  // Confirmed with OK: the replace dialog adds its own box.
  virtual void FormCloseQuery();
  // Rows below the search text: the replace dialog puts its box there.
  QGridLayout* textGrid_;
  // An editable text box with its history, labelled, on a row of the text grid.
  QComboBox* addTextRow(int row, const QString& label, const QString& name);

  static QString historyOf(const QComboBox* box);
  static void setHistoryOf(QComboBox* box, const QString& text);
  static void confirmText(QComboBox* box);
};

}  // namespace qm
