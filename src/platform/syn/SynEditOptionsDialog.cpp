#include "platform/syn/SynEditOptionsDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace qm {

namespace {

QString KeyText(int key) { return key ? QKeySequence(key).toString(QKeySequence::NativeText) : QString(); }

int FirstKey(const QKeySequence& s) { return s.isEmpty() ? 0 : s[0].toCombined(); }

}  // namespace

TSynEditOptionsDialog::TSynEditOptionsDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Editor Options"));
  auto* tabs = new QTabWidget;

  auto* display = new QWidget;
  auto* form = new QFormLayout(display);
  cbFont = new QFontComboBox;
  cbFont->setFontFilters(QFontComboBox::MonospacedFonts);
  edFontSize = new QSpinBox;
  edFontSize->setRange(EditorLimits::FontSizeMin, EditorLimits::FontSizeMax);
  auto* fontRow = new QHBoxLayout;
  fontRow->addWidget(cbFont, 1);
  fontRow->addWidget(edFontSize);
  // A label made for a layout has no buddy, and its "&" would show.
  auto* fontLabel = new QLabel(QStringLiteral("&Font:"));
  fontLabel->setBuddy(cbFont);
  form->addRow(fontLabel, fontRow);
  cbGutterVisible = new QCheckBox(QStringLiteral("&Visible gutter"));
  cbLineNumbers = new QCheckBox(QStringLiteral("Show &line numbers"));
  form->addRow(cbGutterVisible);
  form->addRow(cbLineNumbers);
  edRightEdge = new QSpinBox;
  edRightEdge->setRange(EditorLimits::RightEdgeMin, EditorLimits::RightEdgeMax);
  form->addRow(QStringLiteral("&Right edge:"), edRightEdge);
  edExtraLineSpacing = new QSpinBox;
  edExtraLineSpacing->setRange(EditorLimits::ExtraLineSpacingMin, EditorLimits::ExtraLineSpacingMax);
  form->addRow(QStringLiteral("&Extra line spacing:"), edExtraLineSpacing);
  tabs->addTab(display, QStringLiteral("Display"));

  auto* editing = new QWidget;
  auto* ef = new QFormLayout(editing);
  edTabWidth = new QSpinBox;
  edTabWidth->setRange(EditorLimits::TabWidthMin, EditorLimits::TabWidthMax);
  ef->addRow(QStringLiteral("&Tab width:"), edTabWidth);
  cbWantTabs = new QCheckBox(QStringLiteral("&Want tabs"));
  cbInsertMode = new QCheckBox(QStringLiteral("&Insert mode"));
  cbAutoIndent = new QCheckBox(QStringLiteral("&Auto indent"));
  cbTabsToSpaces = new QCheckBox(QStringLiteral("Tabs to &spaces"));
  cbSmartTabs = new QCheckBox(QStringLiteral("S&mart tabs"));
  cbTrimTrailingSpaces = new QCheckBox(QStringLiteral("Trim t&railing spaces"));
  cbScrollPastEol = new QCheckBox(QStringLiteral("Scroll past end of &line"));
  cbDropFiles = new QCheckBox(QStringLiteral("&Drop files"));
  for (QCheckBox* cb : {cbWantTabs, cbInsertMode, cbAutoIndent, cbTabsToSpaces, cbSmartTabs,
                        cbTrimTrailingSpaces, cbScrollPastEol, cbDropFiles})
    ef->addRow(cb);
  tabs->addTab(editing, QStringLiteral("Options"));

  auto* keys = new QWidget;
  auto* kl = new QVBoxLayout(keys);
  tblKeystrokes = new QTableWidget(0, 3);
  tblKeystrokes->setHorizontalHeaderLabels(
      {QStringLiteral("Command"), QStringLiteral("Shortcut"), QStringLiteral("Shortcut 2")});
  tblKeystrokes->setSelectionBehavior(QAbstractItemView::SelectRows);
  tblKeystrokes->setSelectionMode(QAbstractItemView::SingleSelection);
  tblKeystrokes->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tblKeystrokes->verticalHeader()->hide();
  tblKeystrokes->horizontalHeader()->setStretchLastSection(true);
  kl->addWidget(tblKeystrokes);
  auto* edit = new QHBoxLayout;
  edKey = new QKeySequenceEdit;
  edKey2 = new QKeySequenceEdit;
  btnAssign = new QPushButton(QStringLiteral("&Assign"));
  edit->addWidget(new QLabel(QStringLiteral("Key:")));
  edit->addWidget(edKey);
  edit->addWidget(new QLabel(QStringLiteral("Key 2:")));
  edit->addWidget(edKey2);
  edit->addWidget(btnAssign);
  kl->addLayout(edit);
  tabs->addTab(keys, QStringLiteral("Keystrokes"));
  connect(btnAssign, &QPushButton::clicked, this, &TSynEditOptionsDialog::AssignKeys);
  connect(tblKeystrokes, &QTableWidget::currentCellChanged, this, [this] { showKeysOfRow(); });

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* main = new QVBoxLayout(this);
  main->addWidget(tabs);
  main->addWidget(buttons);
}

bool TSynEditOptionsDialog::Execute(TSynEditorOptionsContainer& container) {
  SetFrom(container);
  if (exec() != QDialog::Accepted) return false;
  GetTo(container);
  return true;
}

void TSynEditOptionsDialog::SetFrom(const TSynEditorOptionsContainer& c) {
  work_ = c;
  cbFont->setCurrentFont(c.Font);
  edFontSize->setValue(c.Font.pixelSize() > 0 ? c.Font.pixelSize() : c.Font.pointSize());
  cbGutterVisible->setChecked(c.GutterVisible);
  cbLineNumbers->setChecked(c.ShowLineNumbers);
  edRightEdge->setValue(c.RightEdge);
  edExtraLineSpacing->setValue(c.ExtraLineSpacing);
  edTabWidth->setValue(c.TabWidth);
  cbWantTabs->setChecked(c.WantTabs);
  cbInsertMode->setChecked(c.InsertMode);
  cbAutoIndent->setChecked(c.Options & SynOpt::AutoIndent);
  cbTabsToSpaces->setChecked(c.Options & SynOpt::TabsToSpaces);
  cbSmartTabs->setChecked(c.Options & SynOpt::SmartTabs);
  cbTrimTrailingSpaces->setChecked(c.Options & SynOpt::TrimTrailingSpaces);
  cbScrollPastEol->setChecked(c.Options & SynOpt::ScrollPastEol);
  cbDropFiles->setChecked(c.Options & SynOpt::DropFiles);
  fillKeys();
}

void TSynEditOptionsDialog::GetTo(TSynEditorOptionsContainer& c) const {
  c = work_;
  QFont f = cbFont->currentFont();
  // Pixel sizes stay pixel sizes, as the template's font is given in pixels.
  if (work_.Font.pixelSize() > 0)
    f.setPixelSize(edFontSize->value());
  else
    f.setPointSize(edFontSize->value());
  f.setBold(work_.Font.bold());
  f.setItalic(work_.Font.italic());
  c.Font = f;
  c.GutterVisible = cbGutterVisible->isChecked();
  c.ShowLineNumbers = cbLineNumbers->isChecked();
  c.RightEdge = edRightEdge->value();
  c.ExtraLineSpacing = edExtraLineSpacing->value();
  c.TabWidth = edTabWidth->value();
  c.WantTabs = cbWantTabs->isChecked();
  c.InsertMode = cbInsertMode->isChecked();
  auto flag = [&](QCheckBox* cb, int bit) {
    c.Options = cb->isChecked() ? (c.Options | bit) : (c.Options & ~bit);
  };
  flag(cbAutoIndent, SynOpt::AutoIndent);
  flag(cbTabsToSpaces, SynOpt::TabsToSpaces);
  flag(cbSmartTabs, SynOpt::SmartTabs);
  flag(cbTrimTrailingSpaces, SynOpt::TrimTrailingSpaces);
  flag(cbScrollPastEol, SynOpt::ScrollPastEol);
  flag(cbDropFiles, SynOpt::DropFiles);
}

void TSynEditOptionsDialog::fillKeys() {
  const int row = tblKeystrokes->currentRow();
  const auto& items = work_.Keystrokes.Items();
  tblKeystrokes->setRowCount(static_cast<int>(items.size()));
  for (int i = 0; i < items.size(); ++i) {
    tblKeystrokes->setItem(i, 0, new QTableWidgetItem(items[i].Command));
    tblKeystrokes->setItem(i, 1, new QTableWidgetItem(KeyText(items[i].ShortCut)));
    tblKeystrokes->setItem(i, 2, new QTableWidgetItem(KeyText(items[i].ShortCut2)));
  }
  if (row >= 0 && row < items.size()) tblKeystrokes->setCurrentCell(row, 0);
}

void TSynEditOptionsDialog::showKeysOfRow() {
  const int row = tblKeystrokes->currentRow();
  if (row < 0 || row >= work_.Keystrokes.Items().size()) return;
  const auto& k = work_.Keystrokes.Items()[row];
  edKey->setKeySequence(k.ShortCut ? QKeySequence(k.ShortCut) : QKeySequence());
  edKey2->setKeySequence(k.ShortCut2 ? QKeySequence(k.ShortCut2) : QKeySequence());
}

void TSynEditOptionsDialog::AssignKeys() {
  const int row = tblKeystrokes->currentRow();
  if (row < 0 || row >= work_.Keystrokes.Items().size()) return;
  const QString command = work_.Keystrokes.Items()[row].Command;
  if (work_.Keystrokes.SetShortCut(command, FirstKey(edKey->keySequence()), FirstKey(edKey2->keySequence())))
    fillKeys();
}

}  // namespace qm
