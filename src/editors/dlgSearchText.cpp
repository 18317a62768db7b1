/*
 * Builds the modal search dialog and keeps the history of its text boxes. A history moves between
 * a combo box and one stored string through HistoryText and HistoryItems: at most ten entries,
 * joined by CR LF. The setters load stored values into the widgets; done() runs FormCloseQuery
 * only when the dialog is accepted, and FormCloseQuery, which subclasses extend, moves each typed
 * text to the front of its box's history through PushHistory.
 */
#include "editors/dlgSearchText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace qm {

namespace {
constexpr int kHistoryEntries = 10;

// A check or radio button with the name the settings and tests find it by.
template <class Button>
Button* namedButton(const QString& caption, const QString& name, QWidget* parent) {
  auto* b = new Button(caption, parent);
  b->setObjectName(name);
  return b;
}
}  // namespace

QString HistoryText(const QStringList& items) {
  // Keeps the first ten entries; a shorter list is taken whole and an empty one gives an empty
  // string. This is the only place the history is capped.
  return items.mid(0, kHistoryEntries).join(QStringLiteral("\r\n"));
}

QStringList HistoryItems(const QString& text) {
  // CR LF is tried before a lone CR or LF so it splits once; empty pieces are dropped, so
  // "a\r\n\r\nb" gives ["a", "b"].
  static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r"));
  return text.split(breaks, Qt::SkipEmptyParts);
}

// Drops the first entry equal to the text without regard to case, then puts the text in front in
// its new casing: ["abc", "Foo"] with "foo" gives ["foo", "abc"]. An empty text leaves the list as
// it is.
QStringList PushHistory(QStringList items, const QString& text) {
  if (text.isEmpty()) return items;
  for (qsizetype i = 0; i < items.size(); ++i)
    if (items[i].compare(text, Qt::CaseInsensitive) == 0) {
      items.removeAt(i);
      break;
    }
  items.prepend(text);
  return items;
}

QComboBox* TTextSearchDialog::addTextRow(int row, const QString& label, const QString& name) {
  auto* box = new QComboBox(this);
  box->setObjectName(name);
  box->setEditable(true);
  // NoInsert stops Enter from adding the typed text by itself; entries are added only through
  // confirmText.
  box->setInsertPolicy(QComboBox::NoInsert);
  box->setMinimumContentsLength(30);
  box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  auto* caption = new QLabel(label, this);
  // The buddy lets the label's "&" mnemonic focus the box.
  caption->setBuddy(box);
  textGrid_->addWidget(caption, row, 0);
  textGrid_->addWidget(box, row, 1);
  return box;
}

TTextSearchDialog::TTextSearchDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TextSearchDialog"));
  setWindowTitle(QStringLiteral("Search Text"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setModal(true);

  // The grid must exist before addTextRow, which adds to it; a subclass adds its own rows to it
  // after this constructor has run.
  textGrid_ = new QGridLayout;
  cbSearchText = addTextRow(0, QStringLiteral("&Search for:"), QStringLiteral("cbSearchText"));
  textGrid_->setColumnStretch(1, 1);

  auto* options = new QGroupBox(QStringLiteral("Options"), this);
  cbSearchCaseSensitive = namedButton<QCheckBox>(QStringLiteral("C&ase sensitivity"),
                                                 QStringLiteral("cbSearchCaseSensitive"), options);
  cbSearchWholeWords = namedButton<QCheckBox>(QStringLiteral("&Whole words only"),
                                              QStringLiteral("cbSearchWholeWords"), options);
  cbSearchFromCursor = namedButton<QCheckBox>(QStringLiteral("Search from &caret"),
                                              QStringLiteral("cbSearchFromCursor"), options);
  cbSearchSelectedOnly = namedButton<QCheckBox>(QStringLiteral("&Selected text only"),
                                                QStringLiteral("cbSearchSelectedOnly"), options);
  auto* optionsLayout = new QVBoxLayout(options);
  for (QCheckBox* c : {cbSearchCaseSensitive, cbSearchWholeWords, cbSearchFromCursor, cbSearchSelectedOnly})
    optionsLayout->addWidget(c);
  optionsLayout->addStretch();

  rgSearchDirection = new QGroupBox(QStringLiteral("Direction"), this);
  rgSearchDirection->setObjectName(QStringLiteral("rgSearchDirection"));
  rbForward =
      namedButton<QRadioButton>(QStringLiteral("&Forward"), QStringLiteral("rbForward"), rgSearchDirection);
  rbBackward =
      namedButton<QRadioButton>(QStringLiteral("&Backward"), QStringLiteral("rbBackward"), rgSearchDirection);
  // Both radio buttons share a parent, so they are mutually exclusive and forward is the starting
  // direction.
  rbForward->setChecked(true);
  auto* directionLayout = new QVBoxLayout(rgSearchDirection);
  directionLayout->addWidget(rbForward);
  directionLayout->addWidget(rbBackward);
  directionLayout->addStretch();

  auto* groups = new QHBoxLayout;
  groups->addWidget(options, 3);
  groups->addWidget(rgSearchDirection, 2);

  auto* buttons = new QDialogButtonBox(this);
  btnOK = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnOK->setDefault(true);
  btnCancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(textGrid_);
  layout->addLayout(groups);
  layout->addWidget(buttons);
  // The dialog takes its layout's size hint and cannot be resized.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

bool TTextSearchDialog::GetSearchBackwards() const { return rbBackward->isChecked(); }
// Checking one radio button unchecks the other through their exclusivity.
void TTextSearchDialog::SetSearchBackwards(bool value) { (value ? rbBackward : rbForward)->setChecked(true); }
bool TTextSearchDialog::GetSearchCaseSensitive() const { return cbSearchCaseSensitive->isChecked(); }
void TTextSearchDialog::SetSearchCaseSensitive(bool value) { cbSearchCaseSensitive->setChecked(value); }
bool TTextSearchDialog::GetSearchWholeWords() const { return cbSearchWholeWords->isChecked(); }
void TTextSearchDialog::SetSearchWholeWords(bool value) { cbSearchWholeWords->setChecked(value); }
bool TTextSearchDialog::GetSearchFromCursor() const { return cbSearchFromCursor->isChecked(); }
void TTextSearchDialog::SetSearchFromCursor(bool value) { cbSearchFromCursor->setChecked(value); }
bool TTextSearchDialog::GetSearchInSelectionOnly() const { return cbSearchSelectedOnly->isChecked(); }
void TTextSearchDialog::SetSearchInSelectionOnly(bool value) { cbSearchSelectedOnly->setChecked(value); }
QString TTextSearchDialog::GetSearchText() const { return cbSearchText->currentText(); }
void TTextSearchDialog::SetSearchText(const QString& value) { cbSearchText->setEditText(value); }
QString TTextSearchDialog::GetSearchTextHistory() const { return historyOf(cbSearchText); }
void TTextSearchDialog::SetSearchTextHistory(const QString& value) { setHistoryOf(cbSearchText, value); }

QString TTextSearchDialog::historyOf(const QComboBox* box) {
  QStringList items;
  for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
  return HistoryText(items);
}

void TTextSearchDialog::setHistoryOf(QComboBox* box, const QString& text) {
  // Filling the list must not replace the text already set.
  const QString typed = box->currentText();
  box->clear();
  box->addItems(HistoryItems(text));
  box->setEditText(typed);
}

void TTextSearchDialog::confirmText(QComboBox* box) {
  const QString text = box->currentText();
  // An empty text leaves the history untouched.
  if (text.isEmpty()) return;
  QStringList items;
  for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
  box->clear();
  box->addItems(PushHistory(items, text));
  // The typed text is shown again after the list has been rebuilt.
  box->setEditText(text);
}

void TTextSearchDialog::FormCloseQuery() { confirmText(cbSearchText); }

void TTextSearchDialog::done(int result) {
  // Rejecting or closing the dialog records nothing in any history.
  if (result == QDialog::Accepted) FormCloseQuery();
  QDialog::done(result);
}

}  // namespace qm
