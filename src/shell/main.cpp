#include <QApplication>

#include "platform/oda/LargeMemory.h"
#include "platform/version/AppInfo.h"
#include "shell/StartUp.h"

int main(int argc, char* argv[]) {
  qm::oda::KeepHeapTop();
  QApplication app(argc, argv);
  // The icons live in a static library: pull its resources in.
  Q_INIT_RESOURCE(resources);
  qm::InitApplicationInfo();
  return qm::RunQuillmoor();
}
