#include <QApplication>

#include "platform/version/AppInfo.h"
#include "shell/StartUp.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  // The icons live in a static library: pull its resources in.
  Q_INIT_RESOURCE(resources);
  qm::InitApplicationInfo();
  return qm::RunQuillmoor();
}
