/*
 * Moves property texts between the settings saver and a QSettings store. The base class reads and
 * writes a property's text through its saver, and each subclass opens its store, writes or reads
 * one item per call, and closes it. The registry performer builds a group/name key and accepts
 * only current-user roots. The INI performer uses BaseKey as the group in the saver's file.
 * OpenStore must come before any SaveItem or LoadItem, since both dereference Store.
 */
#include "settings/PropsSaverBasicLoadSavePerformers.h"

#include <QSettings>
#include <QStringList>

#include "platform/registry/RegFiles.h"
#include "platform/registry/SettingsFile.h"
#include "settings/PropsSaver.h"

namespace qm {

QString TLoadSavePerformer::GetValue(const TPropInfoItem& item) const {
  return Saver->GetPropertyValue(item);
}

void TLoadSavePerformer::SetValue(const TPropInfoItem& item, const QString& text) const {
  Saver->SetPropertyValue(item, text);
}

QString TLoadSavePerformer::valueText(const QSettings& store, const QString& key) {
  const QVariant v = store.value(key);
  // An INI value with unquoted commas comes back from QSettings as a QStringList, so joining with
  // ',' restores the text as written: a,b,c is read as "a,b,c".
  if (v.metaType().id() == QMetaType::QStringList) return v.toStringList().join(QLatin1Char(','));
  return v.toString();
}

// ---- registry

void TRegistryLoadSavePerformer::OpenStore() { Store = OpenRegistry(); }

void TRegistryLoadSavePerformer::CloseStore() {
  Store->sync();
  // The status is taken before reset because the error goes away with the object. The store is
  // dropped even on failure, so the next OpenStore starts from nothing.
  const bool failed = Store->status() != QSettings::NoError;
  Store.reset();
  if (failed) throw std::runtime_error("The settings could not be stored.");
}

QString TRegistryLoadSavePerformer::keyOf(const TPropInfoItem& item) const {
  if (item.RootKey != TRootKey::HKEY_CURRENT_USER)
    throw std::runtime_error("Only the current user's settings can be kept.");
  const QString group = RegistryGroup(item.BaseKey);
  // An empty group gives the bare name with no leading '/'. For example, group "Main" and name
  // "Width" give "Main/Width".
  return group.isEmpty() ? item.ItemName : group + QLatin1Char('/') + item.ItemName;
}

void TRegistryLoadSavePerformer::SaveItem(const TPropInfoItem& item) {
  const QString key = keyOf(item);
  Store->setValue(key, GetValue(item));
}

void TRegistryLoadSavePerformer::LoadItem(const TPropInfoItem& item) {
  const QString key = keyOf(item);
  // A key that is not stored leaves the property untouched rather than setting it to empty text.
  if (!Store->contains(key)) return;
  SetValue(item, valueText(*Store, key));
}

// ---- INI file

void TIniFileLoadSavePerformer::OpenStore() {
  Store = std::make_unique<QSettings>(Saver->FileName, SettingsFormat());
}

void TIniFileLoadSavePerformer::CloseStore() {
  Store->sync();
  const bool failed = Store->status() != QSettings::NoError;
  Store.reset();
  if (failed) throw std::runtime_error("The settings could not be stored.");
}

void TIniFileLoadSavePerformer::SaveItem(const TPropInfoItem& item) {
  Store->beginGroup(item.BaseKey);
  Store->setValue(item.ItemName, GetValue(item));
  Store->endGroup();
}

void TIniFileLoadSavePerformer::LoadItem(const TPropInfoItem& item) {
  Store->beginGroup(item.BaseKey);
  // The value is read inside the group, but SetValue runs only after endGroup, so a throwing
  // setter cannot leave the group open.
  const bool found = Store->contains(item.ItemName);
  const QString text = found ? valueText(*Store, item.ItemName) : QString();
  Store->endGroup();
  if (found) SetValue(item, text);
}

void RegisterBasicLoadSavePerformers() {
  // Repeated calls return here, so each performer kind is registered once.
  static bool done = false;
  if (done) return;
  done = true;
  RegisterLoadSavePerformer({QStringLiteral("TRegistryLoadSavePerformer"), [](TPropsSaver* s) {
                               return std::unique_ptr<TLoadSavePerformer>(new TRegistryLoadSavePerformer(s));
                             }});
  RegisterLoadSavePerformer({QStringLiteral("TIniFileLoadSavePerformer"), [](TPropsSaver* s) {
                               return std::unique_ptr<TLoadSavePerformer>(new TIniFileLoadSavePerformer(s));
                             }});
}

}  // namespace qm
