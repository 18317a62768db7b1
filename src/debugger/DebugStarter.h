// Starting a debug run: the statement runs on a session of its own under
// the debugger window, which stands at its first line; the editors'
// breakpoints go to the server first and get its answers back.
#pragma once

#include <QString>

#include "dictionary/MainWindowAccess.h"

namespace qm::oda {
class TOraSession;
class TOraParams;
}  // namespace qm::oda

namespace qm::debugger {

// Runs `statement` with the connection of `session` under the debugger
// window and returns when the window has closed. `params` (may be null) are
// copied by position, cursors left out. `breakpoints` (may be null) are the
// caller's editor's; those of every open package editor follow them. The
// main window is hidden during the run. Errors before the window shows
// reach the caller; the main window is shown again whatever happens.
void DebugStatement(oda::TOraSession* session, const QString& statement, const oda::TOraParams* params,
                    const dict::EditorBreakpoints* breakpoints);
void DebugStatementPlain(oda::TOraSession* session, const QString& statement, const oda::TOraParams* params);

}  // namespace qm::debugger
