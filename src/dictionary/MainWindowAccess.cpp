#include "dictionary/MainWindowAccess.h"

#include <atomic>

namespace qm::dict {
namespace {
IMainServices* mainServices = nullptr;
std::atomic<bool> debuggerOpen{false};

DebugStatementHandler& debugStarter() {
  static DebugStatementHandler handler;
  return handler;
}

const QStringList& emptyList() {
  static const QStringList empty;
  return empty;
}
}  // namespace

void SetMainServices(IMainServices* services) { mainServices = services; }
IMainServices* MainServices() { return mainServices; }

const QStringList& GetMainStandardMethods() {
  return mainServices ? mainServices->StandardMethods() : emptyList();
}
const QStringList& GetMainUserObjects() { return mainServices ? mainServices->UserObjects() : emptyList(); }
const QStringList& GetMainObjectMembers() {
  return mainServices ? mainServices->ObjectMembers() : emptyList();
}

void RunCompleteAction() {
  if (mainServices) mainServices->RunComplete();
}
void RunParametersAction() {
  if (mainServices) mainServices->RunParameters();
}

void SetDebuggerOpen(bool open) { debuggerOpen = open; }
bool IsDebuggerOpen() { return debuggerOpen; }

void SetDebugStatementHandler(DebugStatementHandler handler) { debugStarter() = std::move(handler); }

void DebugStatementPlain(oda::TOraSession* session, const QString& statement, const oda::TOraParams* params) {
  if (debugStarter()) debugStarter()(session, statement, params);
}

}  // namespace qm::dict
