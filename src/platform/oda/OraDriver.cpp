/*
 * Keeps one process-wide map of drivers by name, built on first use with the embedded driver under
 * "embedded" as the default. Every read and write holds the registry mutex. Registering under a
 * name already taken replaces that driver, and find gives null for an unknown name.
 */
#include "platform/oda/OraDriver.h"

#include <QMutex>
#include <map>

namespace qm::oda {

namespace {

struct Registry {
  QMutex mutex;
  std::map<QString, std::shared_ptr<TOraDriver>> drivers;
  QString defaultName = QStringLiteral("embedded");
  Registry() { drivers[QStringLiteral("embedded")] = makeEmbeddedDriver(); }
};

Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

void TOraDriver::registerDriver(std::shared_ptr<TOraDriver> driver) {
  Registry& r = registry();
  QMutexLocker lock(&r.mutex);
  r.drivers[driver->name()] = std::move(driver);
}

std::shared_ptr<TOraDriver> TOraDriver::find(const QString& name) {
  Registry& r = registry();
  QMutexLocker lock(&r.mutex);
  auto it = r.drivers.find(name);
  return it == r.drivers.end() ? nullptr : it->second;
}

std::shared_ptr<TOraDriver> TOraDriver::defaultDriver() {
  Registry& r = registry();
  QMutexLocker lock(&r.mutex);
  return r.drivers[r.defaultName];
}

void TOraDriver::setDefaultDriver(const QString& name) {
  Registry& r = registry();
  QMutexLocker lock(&r.mutex);
  // An unknown name is ignored and no entry is ever removed, so the default always names a driver
  // in the map.
  if (r.drivers.count(name)) r.defaultName = name;
}

}  // namespace qm::oda
