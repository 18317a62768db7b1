// Resource texts shared by several windows.
#pragma once

#include <QString>

namespace qm::texts {

inline QString Build() { return QStringLiteral("Build"); }
inline QString AppTitle() { return QStringLiteral("Quillmoor 5.9"); }

}  // namespace qm::texts
