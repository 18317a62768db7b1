// A main window stand-in for the pages: it records the windows they open
// and the refreshes of the DBMS output pane.
#pragma once

#include <QStringList>
#include <vector>

#include "support/StubMainServices.h"

namespace explorertest {

class RecordingMain final : public qm::test::StubMainServices {
public:
  RecordingMain() { qm::dict::SetMainServices(this); }
  ~RecordingMain() override { qm::dict::SetMainServices(nullptr); }

  struct Object {
    QString type, name, caption, text;
  };
  struct Package {
    QString name, caption, text;
    int options;
  };
  std::vector<Object> objects;
  std::vector<Package> packages;
  int dbmsRefreshes = 0;

  void RefreshDbmsOutput() override { ++dbmsRefreshes; }
  void OpenObjectEditor(const QString& type, const QString& name, const QString& caption,
                        const QString& text) override {
    objects.push_back({type, name, caption, text});
  }
  void OpenPackageEditor(qm::oda::TOraSession*, const QString& name, const QString& caption,
                         const QString& text, int options) override {
    packages.push_back({name, caption, text, options});
  }
};

}  // namespace explorertest
