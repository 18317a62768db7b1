#include "shell/AboutFormU.h"

#include "platform/version/AppInfo.h"
#include "resources/Texts.h"

namespace qm {

QString GetAppVersion() {
  const FileVersion v = ReadFileVersion();
  if (!v.valid) return {};
  return QString::asprintf("%d.%d (%s: %d.%d)", v.major, v.minor,
                           qPrintable(texts::Build()), v.release, v.build);
}

}  // namespace qm
