#include <QApplication>

#include "platform/version/AppInfo.h"
#include "resources/Texts.h"
#include "shell/frmMDIMain.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  // The icons live in a static library: pull its resources in.
  Q_INIT_RESOURCE(resources);
  qm::InitApplicationInfo();
  qm::SetApplicationTitle(qm::texts::AppTitle());

  qm::TforMDIMain mainWindow;
  mainWindow.show();
  return app.exec();
}
