// The executable's identity: name, title and file version (set once in CMake).
#pragma once

#include <QString>

namespace qm {

// Sets the application's name, display title "Quillmoor 5.9", organisation
// and the file version "5.9.0.41" on the running QCoreApplication.
void InitApplicationInfo();

// The four numbers of the file version; all 0 when none is set.
struct FileVersion {
  int major = 0, minor = 0, release = 0, build = 0;
  bool valid = false;
};
FileVersion ReadFileVersion();

// The application's title: message box captions and the task bar.
void SetApplicationTitle(const QString& title);
QString ApplicationTitle();

}  // namespace qm
