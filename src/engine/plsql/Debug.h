// SYS.DBMS_DEBUG: one session (the target) runs PL/SQL and stops where a
// second session (the debugger) asks it to; the debugger reads and changes
// the stopped call's state.
#pragma once

#include <map>
#include <string>

#include "engine/plsql/Interp.h"

namespace qm::engine::plsql {

// The package's specification and its native routines, for the registry of
// built-in packages.
const char* debugPackageSpec();
std::map<std::string, NativeRoutine> debugPackageRoutines();

}  // namespace qm::engine::plsql
