// Resource texts shared by several windows.
#pragma once

#include <QString>

namespace qm::texts {

// Each function returns a new QString built from its literal.
inline QString Build() { return QStringLiteral("Build"); }
// This title is a fixed literal. It does not follow the version numbers that InitApplicationInfo
// takes from the build.
inline QString AppTitle() { return QStringLiteral("Quillmoor 5.9"); }

}  // namespace qm::texts

namespace qm::texts {

// Start-up and the main window.
inline QString InitializationFailed() { return QStringLiteral("Initialization failed"); }
inline QString FirstDisconnect() { return QStringLiteral("First disconneted ..."); }
// The trailing space lets a caller append the name directly.
inline QString CannotConnectTo() { return QStringLiteral("Cannot connect to "); }
inline QString ErrorOpening() { return QStringLiteral("Error opening "); }
// Ends in a colon and space, so the program's name follows directly.
inline QString ProgramNotFound() { return QStringLiteral("Error: Program not found: "); }
inline QString PlsqlPackageType() { return QStringLiteral("PLSQL Package"); }
inline QString SqlDocumentType() { return QStringLiteral("SQL Document"); }
inline QString ModuleName() { return QStringLiteral("Corvane Quillmoor"); }

// Options dialog.
inline QString OutputBufferRange() { return QStringLiteral("Output Buffer has be between 2000 to 1000000"); }

// About boxes.
inline QString SysInfoFailed() { return QStringLiteral("Could not execute system information!"); }
inline QString AboutUrl() { return QStringLiteral("https://quillmoor.example.org"); }
inline QString AboutCopyright() { return QStringLiteral("Copyright \u00A9 Corvane. All rights reserved."); }
inline QString AboutWarning() {
  return QStringLiteral(
      "Warning: this program is protected by copyright law. Unauthorised reproduction or "
      "distribution of it, or of any part of it, is prohibited. Offenders will be prosecuted "
      "to the full extent of the law.");
}

}  // namespace qm::texts
