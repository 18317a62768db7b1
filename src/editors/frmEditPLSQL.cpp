#include "editors/frmEditPLSQL.h"

#include <QFileInfo>
#include <QVBoxLayout>
#include <Qsci/qsciscintilla.h>

#include "shell/Companions.h"
#include "shell/EditorSettings.h"

namespace qm {

TforEditPLSQL::TforEditPLSQL(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("forEditPLSQL"));
  setAttribute(Qt::WA_DeleteOnClose);
  ediPackage = new QsciScintilla(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(ediPackage);
  ApplyEditorSettings(ediPackage);
}

void TforEditPLSQL::LoadFromFile(oda::TOraSession* session, const QString& path) {
  Session = session;
  ediPackage->setText(LoadTextFile(path));
  FileName = path;
  setWindowTitle(QStringLiteral("SQL - Package ") + QFileInfo(path).completeBaseName());
}

}  // namespace qm
