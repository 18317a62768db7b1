// The version text the caption, the login form and the about window show.
#pragma once

#include <QString>

namespace qm {

// "5.9 (Build: 0.41)" for the file version 5.9.0.41; empty without one.
QString GetAppVersion();

}  // namespace qm
