// The main window's services with empty code-insight lists and actions that
// do nothing: stand-ins derive from it and record what they need.
#pragma once

#include <QIcon>
#include <QStringList>

#include "dictionary/MainWindowAccess.h"

namespace qm::test {

class StubMainServices : public dict::IMainServices {
public:
  const QStringList& StandardMethods() const override { return empty_; }
  const QStringList& UserObjects() const override { return empty_; }
  const QStringList& ObjectMembers() const override { return empty_; }
  void RunComplete() override {}
  void RunParameters() override {}
  QIcon ExplorerImage(int) const override { return {}; }

private:
  QStringList empty_;
};

}  // namespace qm::test
