/*
 * Dialog that edits the colours and font styles of each token kind of an SQL highlighter.
 * SetHighlighter copies the caller's highlighter into a TSynSQLSyn the dialog owns, fills the
 * element list with its attribute names and hands the copy to a sample editor. ColorChanged copies
 * the selected attribute into the controls, with updating_ set so the handlers ignore the changes
 * it makes. The handlers for colour cells, default boxes and style boxes write the selected
 * attribute back into the copy with SetAttribute. Moving the caret in the sample selects the
 * attribute of the token under it.
 */
#include "platform/syn/SynEditPropDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "platform/syn/SynEdit.h"

namespace qm {

namespace {

// Blue in the high byte, as the colours are stored.
constexpr int kTable[16] = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0xC0C0C0,
                            0x808080, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};

// Cells whose tag is 6 or less, 8 or 12 get a white caption and all others black.
bool DarkCell(int tag) { return tag <= 6 || tag == 8 || tag == 12; }

}  // namespace

// ---- cell

TColorCell::TColorCell(int tag, const QColor& color, QWidget* parent)
    : QFrame(parent), tag_(tag), color_(color), caption_(QStringLiteral("FB")) {
  // A fixed 28 by 28 cell keeps the 4 by 4 grid the same size whatever the layout offers.
  setFixedSize(28, 28);
  setFrameShape(QFrame::Panel);
  setFrameShadow(QFrame::Sunken);
}

// Repaints only when the text really changes; markForeground and markBackground set the caption of
// all 16 cells on every call.
void TColorCell::SetCaption(const QString& c) {
  if (c == caption_) return;
  caption_ = c;
  update();
}

// Emits for every mouse button; CellMouseDown decides what left, right and other buttons do.
void TColorCell::mousePressEvent(QMouseEvent* e) { emit mouseDown(e->button(), tag_); }

// The colour and the caption are drawn first and the frame last, so the sunken panel border stays
// on top of the fill.
void TColorCell::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  p.fillRect(contentsRect(), color_);
  p.setPen(DarkCell(tag_) ? Qt::white : Qt::black);
  p.drawText(contentsRect(), Qt::AlignCenter, caption_);
  QFrame::paintEvent(e);
}

// ---- dialog

QColor TSynEditParamsForm::TableColor(int tag) { return IntToColor(kTable[tag & 15]); }

// The sample holds a comment, a data type, a string, a block comment, numbers, a bind and a
// substitution variable, a package and an exception name, so clicking on them in the sample
// selects those attributes.
QStringList TSynEditParamsForm::SampleText() {
  return {QStringLiteral("Declare x Number; --Float"),
          QStringLiteral("  s Varchar2(20) := 'Text';"),
          QStringLiteral("Begin /* block comment */"),
          QStringLiteral("  Select Count(*) Into x From Dual Where 1 = :p;"),
          QStringLiteral("  Dbms_Output.Put_Line(To_Char(x) || s || &macro);"),
          QStringLiteral("Exception When No_Data_Found Then Null;"),
          QStringLiteral("END;")};
}

TSynEditParamsForm::TSynEditParamsForm(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Editor Properties"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

  auto* tabs = new QTabWidget(this);
  auto* page = new QWidget;
  tabs->addTab(page, QStringLiteral("Colors"));

  lbAttributes = new QListWidget;
  auto* elementLabel = new QLabel(QStringLiteral("&Element:"));
  elementLabel->setBuddy(lbAttributes);

  auto* panel1 = new QWidget;
  auto* grid = new QGridLayout(panel1);
  grid->setSpacing(2);
  grid->setContentsMargins(0, 0, 0, 0);
  // Tag t goes to row t / 4 and column t % 4; for example tag 6 sits in row 1, column 2.
  for (int tag = 0; tag < 16; ++tag) {
    Cells[tag] = new TColorCell(tag, TableColor(tag), panel1);
    grid->addWidget(Cells[tag], tag / 4, tag % 4);
    connect(Cells[tag], &TColorCell::mouseDown, this,
            [this](Qt::MouseButton b, int t) { CellMouseDown(b, t); });
  }
  auto* colorLabel = new QLabel(QStringLiteral("&Color:"));
  colorLabel->setBuddy(Cells[0]);  // else the ampersand shows as it stands

  auto* textAttrs = new QGroupBox(QStringLiteral("Text attributes:"));
  cbBold = new QCheckBox(QStringLiteral("&Bold"));
  cbItalic = new QCheckBox(QStringLiteral("&Italic"));
  cbUnderline = new QCheckBox(QStringLiteral("&Underline"));
  cbStrikeOut = new QCheckBox(QStringLiteral("&StrikeOut"));
  auto* ta = new QVBoxLayout(textAttrs);
  // All four boxes call cbBoldClick, which rebuilds the whole style from the four boxes at once.
  for (QCheckBox* cb : {cbBold, cbItalic, cbUnderline, cbStrikeOut}) {
    ta->addWidget(cb);
    connect(cb, &QCheckBox::clicked, this, [this] { cbBoldClick(); });
  }

  auto* defaults = new QGroupBox(QStringLiteral("Use defaults for:"));
  cbDefForeground = new QCheckBox(QStringLiteral("&Foreground"));
  cbDefBackground = new QCheckBox(QStringLiteral("&Background"));
  auto* dl = new QVBoxLayout(defaults);
  for (QCheckBox* cb : {cbDefForeground, cbDefBackground}) {
    dl->addWidget(cb);
    connect(cb, &QCheckBox::clicked, this, [this] { DefClick(); });
  }

  // Offers only "Default" and stays disabled.
  cbSpeedSettings = new QComboBox;
  cbSpeedSettings->addItem(QStringLiteral("Default"));
  cbSpeedSettings->setEnabled(false);

  // The sample is a preview: overwrite mode, no gutter and a caret of width 0.
  SynEditor = new TSynEdit;
  SynEditor->SetInsertMode(false);
  SynEditor->SetOptions(SynEditor->Options() | SynOpt::TabsToSpaces);
  SynEditor->SetGutterVisible(false);
  SynEditor->SetLines(SampleText());
  SynEditor->setCaretWidth(0);
  SynEditor->SetSelectedColor({}, {});
  // A selection alpha of 0 draws the selection transparent, so selecting text in the sample leaves
  // the token colours being edited visible.
  SynEditor->SendScintilla(QsciScintillaBase::SCI_SETSELALPHA, 0L);
  SynEditor->setMinimumHeight(120);
  // A caret move in the sample selects the attribute of the token under it, and a new row in the
  // list loads that attribute into the controls.
  connect(SynEditor, &QsciScintilla::cursorPositionChanged, this, [this] { SynEditorStatusChange(); });
  connect(lbAttributes, &QListWidget::currentRowChanged, this, [this] { ColorChanged(); });

  // The element list spans grid rows 1 to 3 in column 0; the speed-settings row and the sample
  // span all three columns below.
  auto* layout = new QGridLayout(page);
  layout->addWidget(elementLabel, 0, 0);
  layout->addWidget(lbAttributes, 1, 0, 3, 1);
  layout->addWidget(colorLabel, 0, 1);
  layout->addWidget(panel1, 1, 1);
  layout->addWidget(textAttrs, 1, 2);
  layout->addWidget(defaults, 2, 2);
  auto* speed = new QHBoxLayout;
  speed->addWidget(new QLabel(QStringLiteral("Color SpeedSettings for")));
  speed->addWidget(cbSpeedSettings);
  layout->addLayout(speed, 4, 0, 1, 3);
  layout->addWidget(SynEditor, 5, 0, 1, 3);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* main = new QVBoxLayout(this);
  main->addWidget(tabs);
  main->addWidget(buttons);
}

// The previous copy, if any, is deleted before the new one is made; the new copy has the dialog as
// parent and lives until the next call or the dialog's end.
void TSynEditParamsForm::SetHighlighter(const TSynSQLSyn& source) {
  delete FHighlighter;
  FHighlighter = new TSynSQLSyn(this);
  FHighlighter->Assign(source);
  SynEditor->SetHighlighter(FHighlighter);
  // updating_ stays set while the list is cleared and refilled, so row changes raised then do not
  // make ColorChanged read a list and attributes that do not match yet.
  updating_ = true;
  lbAttributes->clear();
  for (const auto& a : FHighlighter->Attributes()) lbAttributes->addItem(a.Name);
  updating_ = false;
  lbAttributes->setCurrentRow(0);
  // Called as well as setCurrentRow so the controls are filled even when making row 0 current
  // raises no row change.
  ColorChanged();
}

// The list row is the attribute index; -1 when no highlighter is set or no valid row is current.
int TSynEditParamsForm::selectedIndex() const {
  if (!FHighlighter) return -1;
  const int row = lbAttributes->currentRow();
  return row >= 0 && row < FHighlighter->AttrCount() ? row : -1;
}

// Compares RGB only, so alpha does not count; an invalid colour or one not in the table gives -1
// and then no cell is marked.
int TSynEditParamsForm::cellOf(const QColor& c) const {
  if (!c.isValid()) return -1;
  for (int tag = 0; tag < 16; ++tag)
    if (Cells[tag]->Color().rgb() == c.rgb()) return tag;
  return -1;
}

// Each cell showing "FB" becomes "BC", "BC" stays, and every other caption is cleared; the chosen
// cell then gets "FB" if it showed "BC", else "FC". For example, with cell 3 showing "BC",
// choosing cell 3 gives it "FB". With cell -1 only the clearing happens.
void TSynEditParamsForm::markForeground(int cell) {
  for (TColorCell* c : Cells) {
    const QString cap = c->Caption();
    c->SetCaption(cap == u"FB" ? QStringLiteral("BC") : cap == u"BC" ? cap : QString());
  }
  if (cell >= 0)
    Cells[cell]->SetCaption(Cells[cell]->Caption() == u"BC" ? QStringLiteral("FB") : QStringLiteral("FC"));
}

// The mirror of markForeground with "FC" and "BC" swapped: "FB" becomes "FC", "FC" stays, and the
// chosen cell gets "FB" if it showed "FC", else "BC".
void TSynEditParamsForm::markBackground(int cell) {
  for (TColorCell* c : Cells) {
    const QString cap = c->Caption();
    c->SetCaption(cap == u"FB" ? QStringLiteral("FC") : cap == u"FC" ? cap : QString());
  }
  if (cell >= 0)
    Cells[cell]->SetCaption(Cells[cell]->Caption() == u"FC" ? QStringLiteral("FB") : QStringLiteral("BC"));
}

// Returns at once while updating_ is set, so it cannot recurse through the handlers it triggers;
// the attribute is read by value, so nothing in the highlighter changes here.
void TSynEditParamsForm::ColorChanged() {
  const int idx = selectedIndex();
  if (updating_ || idx < 0) return;
  updating_ = true;
  const TSynHighlighterAttributes a = FHighlighter->Attributes()[idx];
  // An invalid colour means the attribute uses the default, so its default box is checked and no
  // cell is marked for that side.
  cbDefForeground->setChecked(!a.Foreground.isValid());
  cbDefBackground->setChecked(!a.Background.isValid());
  markForeground(cbDefForeground->isChecked() ? -1 : cellOf(a.Foreground));
  markBackground(cbDefBackground->isChecked() ? -1 : cellOf(a.Background));
  cbBold->setChecked(a.Style & FontStyle::Bold);
  cbItalic->setChecked(a.Style & FontStyle::Italic);
  cbUnderline->setChecked(a.Style & FontStyle::Underline);
  cbStrikeOut->setChecked(a.Style & FontStyle::StrikeOut);
  updating_ = false;
}

// A left click sets the foreground and a right click the background; other buttons change nothing.
// No updating_ check is made, as clicks come only from the user.
void TSynEditParamsForm::CellMouseDown(Qt::MouseButton button, int tag) {
  const int idx = selectedIndex();
  if (idx < 0 || tag < 0 || tag > 15) return;
  TSynHighlighterAttributes a = FHighlighter->Attributes()[idx];
  if (button == Qt::LeftButton) {
    a.Foreground = TableColor(tag);
    markForeground(tag);
  } else if (button == Qt::RightButton) {
    a.Background = TableColor(tag);
    markBackground(tag);
  } else {
    return;
  }
  FHighlighter->SetAttribute(idx, a);
  // Re-reading the attribute unchecks the default box of the side just given a table colour, since
  // that colour is now valid.
  ColorChanged();
}

// Checking a box stores an invalid colour for its side; ColorChanged then removes that side's cell
// mark.
void TSynEditParamsForm::DefClick() {
  const int idx = selectedIndex();
  if (updating_ || idx < 0) return;
  TSynHighlighterAttributes a = FHighlighter->Attributes()[idx];
  // Unchecking sets nothing: the box comes back while the colour is none.
  if (cbDefForeground->isChecked()) a.Foreground = QColor();
  if (cbDefBackground->isChecked()) a.Background = QColor();
  FHighlighter->SetAttribute(idx, a);
  ColorChanged();
}

// Writes the style only; the boxes already show it, so no ColorChanged follows.
void TSynEditParamsForm::cbBoldClick() {
  const int idx = selectedIndex();
  if (updating_ || idx < 0) return;
  TSynHighlighterAttributes a = FHighlighter->Attributes()[idx];
  a.Style = (cbBold->isChecked() ? FontStyle::Bold : 0) | (cbItalic->isChecked() ? FontStyle::Italic : 0) |
            (cbUnderline->isChecked() ? FontStyle::Underline : 0) |
            (cbStrikeOut->isChecked() ? FontStyle::StrikeOut : 0);
  FHighlighter->SetAttribute(idx, a);
}

// Finds the token kind at the caret by name in the list; a name not in the list leaves the
// selection as it is.
void TSynEditParamsForm::SynEditorStatusChange() {
  if (!FHighlighter) return;
  const RowCol caret = SynEditor->CaretXY();
  const auto& a = FHighlighter->TokenAttributeAt(SynEditor->Lines(), caret.Row, caret.Column);
  const auto found = lbAttributes->findItems(a.Name, Qt::MatchExactly);
  if (found.isEmpty()) return;
  // Making the item current also raises the list's row change, and the focus move shows the
  // selection in the list.
  lbAttributes->setCurrentItem(found.front());
  lbAttributes->setFocus();
  ColorChanged();
}

}  // namespace qm
