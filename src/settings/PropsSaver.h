// The settings saver: keeps chosen properties of chosen objects of a form as
// text values in a store (the registry or an INI file) and reads them back,
// on its own around the form's create, show, hide or destroy, or on request.
#pragma once

#include <QMetaProperty>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace qm {

class TPropsSaver;
class TPropInfoItem;
class TCompInfoItem;
class TLoadSavePerformer;

enum TAutoLoad {
  aldNone,
  aldBeforeOnCreateForm,
  aldBeforeOnShowForm,
  aldAfterOnCreateForm,
  aldAfterOnShowForm
};
enum TAutoSave {
  asvNone,
  asvBeforeOnDestroyForm,
  asvBeforeOnHideForm,
  asvAfterOnDestroyForm,
  asvAfterOnHideForm
};
enum TLoadSaveMode { lsmLoad = 1, lsmSave = 2 };
enum TPropertyType { ptAny, ptProperties, ptMethods };
// Only the current user's store can be written here; the others are refused.
enum class TRootKey { HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT, HKEY_USERS };

using TNotifyEvent = std::function<void(void* sender)>;

class EPropsSaver : public std::runtime_error {
public:
  // 0 "Property not found", 1 "Property assignation error", 2 "Property
  // reading value error", else "Unknown Error Code".
  explicit EPropsSaver(int code, QString itemName = {});
  static QString MessageOf(int code);
  int Code() const { return code_; }
  QString ItemName() const { return itemName_; }

private:
  int code_;
  QString itemName_;
};

class TPropInfoItem {
public:
  explicit TPropInfoItem(TCompInfoItem* owner);
  ~TPropInfoItem();

  TCompInfoItem* Owner() const { return owner_; }
  QString RootKeyText() const;
  TRootKey RootKey;
  QString BaseKey;
  QString ItemName;
  TPropertyType PropertyType = ptProperties;  // no effect
  QString PropertyName;
  bool IfClassStoreAsLink = true;
  int Mode = lsmLoad | lsmSave;
  bool Encrypted = false;
  bool ForceUseTranslator = false;
  TNotifyEvent BeforeLoadingProperty, AfterLoadingProperty, BeforeSavingProperty, AfterSavingProperty,
      OnPropertyNoFoundError;

  // The sub-properties live on a hidden component item whose component is
  // the object this property holds.
  TPropInfoItem* AddSubProperty(const QString& itemName, const QString& propertyName);
  const std::vector<std::unique_ptr<TPropInfoItem>>& SubProperties() const;
  TCompInfoItem* HiddenItem() const { return hidden_.get(); }
  // Works out the object the sub-properties belong to (kept when none is found).
  void UpdateSubObject();
  // The names of the sub-properties without a leading "*" or "+".
  QStringList SubPropertyNames() const;

private:
  TCompInfoItem* owner_;
  std::unique_ptr<TCompInfoItem> hidden_;
};

class TCompInfoItem {
public:
  explicit TCompInfoItem(TPropsSaver* saver);
  TPropsSaver* Saver() const { return saver_; }
  TRootKey RootKey;
  QString BaseKey;
  QString ItemName;
  QObject* Component() const { return component_; }
  void SetComponent(QObject* component);
  std::vector<std::unique_ptr<TPropInfoItem>> Properties;
  TNotifyEvent BeforeLoadingProperties, AfterLoadingProperties, BeforeSavingProperties, AfterSavingProperties;

  TPropInfoItem* AddProperty(const QString& itemName, const QString& propertyName);

private:
  TPropsSaver* saver_;
  QPointer<QObject> component_;
};

// A performer class: makes a performer for a saver.
struct TLoadSavePerformerClass {
  QString ClassName;
  std::function<std::unique_ptr<TLoadSavePerformer>(TPropsSaver*)> Create;
};
void RegisterLoadSavePerformer(TLoadSavePerformerClass cls);

// Per-class savers and loaders of a component item; the generic one is
// registered for every object.
using ComponentSaveLoad = std::function<void(TCompInfoItem& item, TLoadSavePerformer& performer)>;
struct TComponentSaverLoader {
  const QMetaObject* Class;
  ComponentSaveLoad Save, Load;
};
void RegisterComponentSaverLoader(const QMetaObject* cls, ComponentSaveLoad save, ComponentSaveLoad load);
const TComponentSaverLoader* FindComponentSaverLoader(const QObject* object);
void GenericComponentSave(TCompInfoItem& item, TLoadSavePerformer& performer);
void GenericComponentLoad(TCompInfoItem& item, TLoadSavePerformer& performer);

class TPropsSaver : public QObject {
  Q_OBJECT
public:
  // `owner` is the form whose objects it keeps (and whose events it hooks).
  explicit TPropsSaver(QObject* owner);
  ~TPropsSaver() override;

  TAutoLoad AutoLoadProperties() const { return autoLoad_; }
  void SetAutoLoadProperties(TAutoLoad kind);
  TAutoSave AutoSaveProperties() const { return autoSave_; }
  void SetAutoSaveProperties(TAutoSave kind);

  TRootKey RootKey = TRootKey::HKEY_CURRENT_USER;
  QString BaseKey = QStringLiteral("\\Software\\Company Name\\Product Name");
  QString FileName;
  bool IgnoreErrors = false;
  QString LayoutId;  // no layouts are registered: no effect
  TNotifyEvent BeforeLoadingProperties, AfterLoadingProperties, BeforeSavingProperties, AfterSavingProperties;
  // A value that could not be read or assigned; by default its text goes to
  // the dialog service's error box. The run goes on.
  std::function<void(const EPropsSaver& error)> OnError;

  QString LoadSavePerformerClassName() const { return performerName_; }
  // Throws "Load/Save Performer Class Not Found" for an unknown name.
  void SetLoadSavePerformerClassName(const QString& name);

  std::vector<std::unique_ptr<TCompInfoItem>> Components;
  TCompInfoItem* AddComponent(QObject* component, const QString& itemName = {});

  void SaveProperties();
  void LoadProperties();

  // The form's create and destroy handlers, run with the load or save the
  // Auto kinds ask for, before or after them. Show and hide are hooked by
  // themselves.
  void FormCreateHook(const std::function<void()>& ownerHandler);
  void FormDestroyHook(const std::function<void()>& ownerHandler);

  QString GetPropertyValue(const TPropInfoItem& item) const;
  void SetPropertyValue(const TPropInfoItem& item, const QString& text) const;

  // Every saver alive.
  static const std::vector<TPropsSaver*>& Instances();

  // Internal: the property-item run with its error rules.
  void SaveItem(TPropInfoItem& item, TLoadSavePerformer& performer);
  void LoadItem(TPropInfoItem& item, TLoadSavePerformer& performer);
  // The shared part of both: an item with sub-properties goes through its
  // hidden sub-object; errors as SaveItem describes (`failureCode` reported).
  void RunItem(TPropInfoItem& item, int failureCode, const std::function<void()>& withSubObject,
               const std::function<void()>& alone);
  void Report(const EPropsSaver& error) const;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void updateFilter();
  template <class Run>
  void runAll(bool saving, Run run);

  QObject* owner_;
  TAutoLoad autoLoad_ = aldNone;
  TAutoSave autoSave_ = asvNone;
  QString performerName_;
  const TLoadSavePerformerClass* performer_ = nullptr;
  bool filtering_ = false;
};

}  // namespace qm
