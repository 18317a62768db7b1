#include "editors/frmSQL.h"

#include <QMenu>
#include <QVBoxLayout>
#include <Qsci/qsciscintilla.h>

#include "shell/Companions.h"
#include "shell/EditorSettings.h"

namespace qm {

TforSQL::TforSQL(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("forSQL"));
  setAttribute(Qt::WA_DeleteOnClose);
  ediSQL = new QsciScintilla(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(ediSQL);
  ApplyEditorSettings(ediSQL);
  UpdateCaption();
}

void TforSQL::setPopupMenu(QMenu* menu) {
  if (!menu) return;
  ediSQL->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(ediSQL, &QWidget::customContextMenuRequested, menu,
          [this, menu](const QPoint& p) { menu->popup(ediSQL->mapToGlobal(p)); });
}

void TforSQL::LoadFromFile(const QString& path) { ediSQL->setText(LoadTextFile(path)); }

void TforSQL::UpdateCaption() {
  setWindowTitle(FileName.isEmpty() ? QStringLiteral("SQL") : QStringLiteral("SQL - ") + FileName);
}

}  // namespace qm
