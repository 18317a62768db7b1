/*
 * Builds a modal dialog holding a text list, a directory field and OK/Cancel buttons. OK checks
 * the folder, then runs dict::GeneratePackagesToDir with the session, the list text and the folder
 * while a wait cursor shows. After that it stores the folder as the current directory and accepts
 * the dialog. The folder field starts from CurrentDirectory(), so after a successful run the next
 * dialog opens at the same folder.
 */
#include "explorer/frmDataAccess.h"

#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "dictionary/DictTemplates.h"
#include "platform/dialogs/DialogService.h"

namespace qm {

TforDataAccess::TforDataAccess(oda::TOraSession* session, QWidget* parent)
    : QDialog(parent), session_(session) {
  setWindowTitle(QStringLiteral("Data Access ..."));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  labWhere = new QLabel(QStringLiteral("Form Message1 Message2"), this);
  // The label and tooltip only describe the line format. The list text goes to the generator
  // exactly as typed, without being parsed here.
  labWhere->setToolTip(QStringLiteral("TABLE [no-row code] [duplicate code]"));
  memForms = new QPlainTextEdit(this);
  memForms->setLineWrapMode(QPlainTextEdit::NoWrap);
  labFile = new QLabel(QStringLiteral("Directory :"), this);
  DirectoryEdit = new QLineEdit(this);
  buDir = new QPushButton(QStringLiteral("..."), this);
  buDir->setFixedWidth(buDir->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 16);
  buOK = new QPushButton(QStringLiteral("OK"), this);
  buOK->setDefault(true);
  buCancel = new QPushButton(QStringLiteral("Cancel"), this);

  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(6, 6, 6, 6);
  grid->addWidget(labWhere, 0, 0, 1, 3);
  grid->addWidget(memForms, 1, 0, 1, 3);
  grid->addWidget(labFile, 2, 0, 1, 3);
  grid->addWidget(DirectoryEdit, 3, 0, 1, 2);
  grid->addWidget(buDir, 3, 2);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(buOK);
  buttons->addWidget(buCancel);
  grid->addLayout(buttons, 4, 0, 1, 3);
  resize(220, 270);

  connect(buDir, &QPushButton::clicked, this, [this] { buDirClick(); });
  connect(buOK, &QPushButton::clicked, this, [this] { buOKClick(); });
  connect(buCancel, &QPushButton::clicked, this, &QDialog::reject);
  // FormCreate runs only after DirectoryEdit exists, because it writes the starting folder into
  // it.
  FormCreate();
  memForms->setFocus();
}

void TforDataAccess::FormCreate() { DirectoryEdit->setText(CurrentDirectory()); }

void TforDataAccess::buDirClick() {
  const QString dir = DirectoryDialog(this, QStringLiteral("Select Directory"), DirectoryEdit->text());
  // A cancelled folder dialog returns an empty string, and that leaves the typed folder in place.
  if (!dir.isEmpty()) DirectoryEdit->setText(dir);
}

void TforDataAccess::buOKClick() {
  const QString dir = DirectoryEdit->text();
  // A missing folder is refused whatever the list holds: the generator would
  // run and only its writes fail. The dialog stays open so the list is kept.
  if (dir.isEmpty() || !QDir(dir).exists()) {
    ShowMessage(QStringLiteral("Directory not exists!\n'") + dir + QLatin1Char('\''));
    return;
  }
  {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The destructor restores the cursor when the block ends, even if the generator throws. The
    // wait cursor never stays on, but a throw skips SetCurrentDirectory and accept.
    struct Restore {
      ~Restore() { QApplication::restoreOverrideCursor(); }
    } restore;
    dict::GeneratePackagesToDir(session_, memForms->toPlainText(), dir, true);
  }
  // The folder becomes the current directory only once generation has returned.
  SetCurrentDirectory(dir);
  accept();
}

}  // namespace qm
