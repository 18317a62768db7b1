// The work behind the main window's statement actions on a SQL window:
// execute (F9), select (F8), script (F7), explain plan and the debug
// action's check. The main window keeps the actions and their handlers and
// hands each call the active SQL window.
#pragma once

#include "shell/MainWindowLayer.h"

#include <QString>
#include <functional>
#include <optional>

namespace qm {

namespace oda {
class TOraSession;
}

class TforSQL;
class TSynMemo;

namespace statements {

// What the actions need of the main window.
struct Context {
  oda::TOraSession* session = nullptr;
  // Refreshes the DBMS output pane after a run.
  std::function<void()> refreshOutput;
};

// Runs the window's statement, or its selection: prompts for macros,
// prepares, executes (opens a RESULT cursor parameter) on the query
// runner's worker, writes the rows and timings to the status panels and
// rebuilds the result view. On an error (ORA-01013 after Cancel) the caret
// goes to the server's offset.
void Execute(TforSQL* window, bool selection, const Context& context);
// Runs the window's text as a script on the query runner's worker; it goes
// on past failing statements, and Cancel stops it. `errors` collects their
// messages, one a line (ORA-01013 last after Cancel).
void Script(TforSQL* window, const Context& context, QString& errors);
// Shows the statement's plan in the window's result view.
void ExplanationPlan(TforSQL* window, const Context& context);
// The window's text when it is a PL/SQL block; otherwise says "Only Debug
// PLSQL" and answers nothing.
std::optional<QString> DebugBlock(TforSQL* window);

// Puts the caret at a server error offset (0-based, in the text sent, a
// line break counting two) after `base` and answers the word there; no
// move and no word when the offset is 0.
QString CaretToError(TSynMemo* editor, int offset, int base);

}  // namespace statements

// Milliseconds as seconds in the shortest general form with the locale's
// decimal separator: 47 -> "0.047", 1500 -> "1.5", 2000 -> "2".
QString ElapsedSeconds(qint64 ms);

}  // namespace qm
