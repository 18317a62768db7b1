#include "explorer/Explorer.h"

#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/oda/OraSession.h"

namespace qm {

TQuillmoorBeta::TQuillmoorBeta(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("QuillmoorBeta"));
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Quillmoor"));
  tree = new QTreeWidget(this);
  tree->setHeaderHidden(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(tree);
}

void TQuillmoorBeta::BuildObjectTree() {
  ++BuildCount;
  tree->clear();
  if (!Session || !Session->Connected()) return;
  new QTreeWidgetItem(tree, {Session->DisplayName()});
}

}  // namespace qm
