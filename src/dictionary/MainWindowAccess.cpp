/*
 * A process-wide registry links the main window, the debugger and the dictionary routines. It
 * holds a raw pointer to the main window's services, an atomic debugger-open flag and a stored
 * debug starter. Every forwarder checks the pointer or the starter first, so calls made before
 * registration, or after it is cleared, do nothing or return one shared empty list. The completion
 * list lives in function-local statics and is rebuilt only when a source list changes.
 */
#include "dictionary/MainWindowAccess.h"

#include <atomic>

namespace qm::dict {
namespace {
IMainServices* mainServices = nullptr;
// std::atomic makes reads and writes of the flag from different threads well defined.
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

const QStringList& GetMainCompletionItems() {
  // Copies of the lists the sorted one was made from: any change to a list
  // detaches it from its copy, so sharing means "unchanged".
  static QStringList users, standard, sorted;
  const QStringList& u = GetMainUserObjects();
  const QStringList& s = GetMainStandardMethods();
  if (u.isSharedWith(users) && s.isSharedWith(standard) && u.size() == users.size() &&
      s.size() == standard.size())
    return sorted;
  users = u;
  standard = s;
  sorted.clear();
  sorted.reserve(u.size() + s.size());
  sorted << u;
  // Standard routines are tagged before the case-insensitive sort, so they mix with the user
  // objects in a single order.
  for (const QString& m : s) sorted << m + QStringLiteral(" PLStandard");
  sorted.sort(Qt::CaseInsensitive);
  return sorted;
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

// Without a registered starter the statement is dropped without notice.
void DebugStatementPlain(oda::TOraSession* session, const QString& statement, const oda::TOraParams* params) {
  if (debugStarter()) debugStarter()(session, statement, params);
}

}  // namespace qm::dict
