// The progress window of a connect: opening a database with many tables and
// logging on can take many seconds, and the user sees what goes on meanwhile.
#pragma once

#include "shell/MainWindowLayer.h"

#include <functional>

#include "platform/oda/OraSession.h"

class QWidget;

namespace qm {

// "Opening database ..." and the phase ("Logging on as DEMO") below it.
QString OpeningProgressText(const QString& phase);

// Runs `work` on a worker thread behind a modal progress window ("Opening
// database ..." with the phase `work` reports and a busy bar) over the modal
// window on top, else over `parent`, while the user interface goes on
// painting. Returns when `work` has ended and rethrows what it threw.
void RunConnectBehindProgress(QWidget* parent, const std::function<void(const oda::TConnectPhase&)>& work);

}  // namespace qm
