// The stores of the settings saver: the registry (the program's per-user
// store) and INI files. A performer lives for one save or load run.
#pragma once

#include <QString>
#include <memory>

#include <QSettings>

namespace qm {

class TPropsSaver;
class TPropInfoItem;

class TLoadSavePerformer {
public:
  explicit TLoadSavePerformer(TPropsSaver* saver) : Saver(saver) {}
  virtual ~TLoadSavePerformer() = default;
  TPropsSaver* Saver;

  QString GetValue(const TPropInfoItem& item) const;
  void SetValue(const TPropInfoItem& item, const QString& text) const;

  virtual void OpenStore() = 0;
  // Throws when what was written could not be stored.
  virtual void CloseStore() = 0;
  virtual void SaveItem(const TPropInfoItem& item) = 0;
  // A missing value leaves the property as it is.
  virtual void LoadItem(const TPropInfoItem& item) = 0;

protected:
  // The stored text; a hand-edited list that the store reads as several
  // strings is joined again with ",".
  static QString valueText(const QSettings& store, const QString& key);
  std::unique_ptr<QSettings> Store;
};

// Root = the item's RootKey (only the current user's), key = its BaseKey
// (created when missing), a text value named ItemName.
class TRegistryLoadSavePerformer : public TLoadSavePerformer {
public:
  using TLoadSavePerformer::TLoadSavePerformer;
  void OpenStore() override;
  void CloseStore() override;
  void SaveItem(const TPropInfoItem& item) override;
  void LoadItem(const TPropInfoItem& item) override;

private:
  QString keyOf(const TPropInfoItem& item) const;
};

// Section = the item's BaseKey as it stands, key = ItemName, in the saver's
// FileName; RootKey is ignored.
class TIniFileLoadSavePerformer : public TLoadSavePerformer {
public:
  using TLoadSavePerformer::TLoadSavePerformer;
  void OpenStore() override;
  void CloseStore() override;
  void SaveItem(const TPropInfoItem& item) override;
  void LoadItem(const TPropInfoItem& item) override;
};

void RegisterBasicLoadSavePerformers();

}  // namespace qm
