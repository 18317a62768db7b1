#include "shell/frmMDIMain.h"

#include <QIcon>
#include <QMdiArea>

#include "shell/AboutFormU.h"

namespace qm {

TforMDIMain::TforMDIMain(QWidget* parent) : QMainWindow(parent), mdiArea_(new QMdiArea(this)) {
  setObjectName(QStringLiteral("forMDIMain"));
  mdiArea_->setObjectName(QStringLiteral("mdiArea"));
  setCentralWidget(mdiArea_);
  setWindowIcon(QIcon(QStringLiteral(":/icons/app.svg")));
  resize(1024, 700);
  UpdateCaption();
}

TforMDIMain::~TforMDIMain() = default;

void TforMDIMain::UpdateCaption() { setWindowTitle(QStringLiteral("Quillmoor ") + GetAppVersion()); }

}  // namespace qm
