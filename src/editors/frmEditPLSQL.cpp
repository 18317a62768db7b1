#include "editors/frmEditPLSQL.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QVBoxLayout>
#include <stdexcept>

#include "dictionary/MainWindowAccess.h"
#include "editors/frmSQL.h"
#include "platform/syn/SynEdit.h"
#include "shell/EditorSettings.h"

namespace qm {

TforEditPLSQL::TforEditPLSQL(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("forEditPLSQL"));
  setAttribute(Qt::WA_DeleteOnClose);
  ediPackage = new TSynMemo(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(ediPackage);
  ApplyEditorSettings(ediPackage);
}

void TforEditPLSQL::LoadFromFile(oda::TOraSession* session, const QString& path) {
  Session = session;
  QString error;
  if (!ediPackage->LoadFromFile(path, &error))
    throw std::runtime_error(QStringLiteral("Cannot open file \"%1\". %2").arg(path, error).toStdString());
  ediPackage->FileName = path;
  FileName = path;
  setWindowTitle(QStringLiteral("SQL - Package ") + QFileInfo(path).completeBaseName());
  WarnIfOpenedReadOnly(*ediPackage, path);
}

void TforEditPLSQL::closeEvent(QCloseEvent* event) {
  dict::IMainServices* main = dict::MainServices();
  if (main && !main->CheckSave(this, windowTitle(), ediPackage)) {
    event->ignore();
    return;
  }
  event->accept();
}

}  // namespace qm
