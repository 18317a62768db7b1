/*
 * Saves and loads chosen properties of a form's objects through a load/save performer picked by
 * class name. A TPropsSaver holds component items, and each holds property items. A property item
 * with sub-properties keeps a hidden component item bound to the object its property holds, and is
 * saved or loaded through that item. SaveProperties and LoadProperties open the performer's store,
 * run each component through the most recently registered saver/loader whose class it inherits,
 * and close the store again. GetPropertyValue and SetPropertyValue turn one value into text and
 * back, by published property or by a registered non-published one. The registrations happen once,
 * on first use.
 */
#include "settings/PropsSaver.h"

#include <QEvent>
#include <QTableWidget>
#include <QWidget>
#include <algorithm>

#include "platform/dialogs/DialogService.h"
#include "settings/PropsSaverBasicClassTranslators.h"
#include "settings/PropsSaverBasicLoadSavePerformers.h"
#include "settings/PropsSaverCrypt.h"
#include "settings/PropsSaverGridSaverLoader.h"
#include "settings/PropsSaverNonPublishedProps.h"

namespace qm {

namespace {

std::vector<TLoadSavePerformerClass>& performers() {
  // Function-local statics, so the lists exist before any registration uses them, whatever the
  // order of static initialisation.
  static std::vector<TLoadSavePerformerClass> list;
  return list;
}

std::vector<TComponentSaverLoader>& saverLoaders() {
  static std::vector<TComponentSaverLoader> list;
  return list;
}

std::vector<TPropsSaver*>& instances() {
  // Every live TPropsSaver; the constructor adds itself and the destructor removes itself.
  static std::vector<TPropsSaver*> list;
  return list;
}

// The unit's registrations, in their order: translators, performers, the
// generic saver/loader and then the grid's (found first), ItemIndex.
void registerAll() {
  static bool done = false;
  if (done) return;
  // done is set before anything is registered, so a nested call made while registering returns at
  // once.
  done = true;
  RegisterBasicClassTranslators();
  RegisterBasicLoadSavePerformers();
  RegisterComponentSaverLoader(&QObject::staticMetaObject, GenericComponentSave, GenericComponentLoad);
  // Registrations go to the front of the list, so the grid's, added after the generic one, is
  // found first for a QTableWidget.
  RegisterComponentSaverLoader(&QTableWidget::staticMetaObject, GridSave, GridLoad);
  RegisterNonPublishedProps();
}

QString bareName(const QString& name) {
  // A leading '*' or '+' marks a name and is stripped, so "*Text" becomes "Text".
  return name.startsWith(QLatin1Char('*')) || name.startsWith(QLatin1Char('+')) ? name.mid(1) : name;
}

bool marked(const QString& name) {
  // A marked name goes straight to the non-published properties, with no lookup among the
  // published ones.
  return name.startsWith(QLatin1Char('*')) || name.startsWith(QLatin1Char('+'));
}

// The object a property item works on: its component item's component.
QObject* objectOf(const TPropInfoItem& item) { return item.Owner() ? item.Owner()->Component() : nullptr; }

void fire(const TNotifyEvent& e, void* sender) {
  if (e) e(sender);
}

}  // namespace

// ---- errors

EPropsSaver::EPropsSaver(int code, QString itemName)
    : std::runtime_error(MessageOf(code).toStdString()), code_(code), itemName_(std::move(itemName)) {}

QString EPropsSaver::MessageOf(int code) {
  // RunItem treats code 0 as "not found" and the others as failures to read or assign.
  switch (code) {
    case 0: return QStringLiteral("Property not found");
    case 1: return QStringLiteral("Property assignation error");
    case 2: return QStringLiteral("Property reading value error");
    default: return QStringLiteral("Unknown Error Code");
  }
}

// ---- items

TPropInfoItem::TPropInfoItem(TCompInfoItem* owner)
    : RootKey(owner->RootKey),
      BaseKey(owner->BaseKey),
      owner_(owner),
      hidden_(std::make_unique<TCompInfoItem>(owner->Saver())) {}

TPropInfoItem::~TPropInfoItem() = default;

TPropInfoItem* TPropInfoItem::AddSubProperty(const QString& itemName, const QString& propertyName) {
  // The hidden item takes this item's keys and name again on every call, so changes made since the
  // last call reach the new sub-property.
  hidden_->RootKey = RootKey;
  hidden_->BaseKey = BaseKey;
  hidden_->ItemName = ItemName;
  TPropInfoItem* sub = hidden_->AddProperty(itemName, propertyName);
  UpdateSubObject();
  return sub;
}

const std::vector<std::unique_ptr<TPropInfoItem>>& TPropInfoItem::SubProperties() const {
  return hidden_->Properties;
}

void TPropInfoItem::UpdateSubObject() {
  QObject* owner = objectOf(*this);
  // Without a property name or a component, the hidden item is unbound. Its sub-properties then
  // work on no object, and GetPropertyValue and SetPropertyValue skip them.
  if (PropertyName.isEmpty() || !owner) {
    hidden_->SetComponent(nullptr);
    return;
  }
  const QString name = bareName(PropertyName);
  const QMetaProperty p = FindPublishedProperty(owner, name);
  // A published property takes precedence. A non-published one with GetObject is tried only when
  // no published property has the name.
  if (p.isValid()) {
    if (p.metaType().flags().testFlag(QMetaType::PointerToQObject))
      if (QObject* held = p.read(owner).value<QObject*>()) hidden_->SetComponent(held);
    return;
  }
  if (TNonPublishedProperty* np = FindNonPublishedProperty(owner, name); np && np->GetObject)
    hidden_->SetComponent(np->GetObject(owner));
}

QStringList TPropInfoItem::SubPropertyNames() const {
  QStringList names;
  for (const auto& s : hidden_->Properties) names << bareName(s->PropertyName);
  return names;
}

TCompInfoItem::TCompInfoItem(TPropsSaver* saver)
    : RootKey(saver ? saver->RootKey : TRootKey::HKEY_CURRENT_USER),
      BaseKey(saver ? saver->BaseKey : QString()),
      saver_(saver) {}

void TCompInfoItem::SetComponent(QObject* component) {
  component_ = component;
  // Rebinding goes down through every hidden item, so sub-properties of sub-properties follow the
  // new component.
  for (auto& p : Properties) p->UpdateSubObject();
}

TPropInfoItem* TCompInfoItem::AddProperty(const QString& itemName, const QString& propertyName) {
  auto item = std::make_unique<TPropInfoItem>(this);
  item->ItemName = itemName;
  item->PropertyName = propertyName;
  Properties.push_back(std::move(item));
  // The item is bound only after it is stored, because objectOf reaches the object through its
  // owner.
  Properties.back()->UpdateSubObject();
  return Properties.back().get();
}

// ---- registries

void RegisterLoadSavePerformer(TLoadSavePerformerClass cls) { performers().push_back(std::move(cls)); }

void RegisterComponentSaverLoader(const QMetaObject* cls, ComponentSaveLoad save, ComponentSaveLoad load) {
  auto& list = saverLoaders();
  // A later registration is found before an earlier one for the same object.
  list.insert(list.begin(), TComponentSaverLoader{cls, std::move(save), std::move(load)});
}

const TComponentSaverLoader* FindComponentSaverLoader(const QObject* object) {
  registerAll();
  // A null object gives nullptr, so runAll skips components that are not set.
  if (!object) return nullptr;
  for (const TComponentSaverLoader& s : saverLoaders())
    if (object->metaObject()->inherits(s.Class)) return &s;
  return nullptr;
}

void GenericComponentSave(TCompInfoItem& item, TLoadSavePerformer& performer) {
  // The item's Before and After handlers fire around its properties, even when some of them fail
  // and are reported.
  fire(item.BeforeSavingProperties, &item);
  for (auto& p : item.Properties) item.Saver()->SaveItem(*p, performer);
  fire(item.AfterSavingProperties, &item);
}

void GenericComponentLoad(TCompInfoItem& item, TLoadSavePerformer& performer) {
  fire(item.BeforeLoadingProperties, &item);
  for (auto& p : item.Properties) item.Saver()->LoadItem(*p, performer);
  fire(item.AfterLoadingProperties, &item);
}

// ---- the saver

TPropsSaver::TPropsSaver(QObject* owner) : QObject(owner), owner_(owner) {
  // registerAll runs here too, so performers registered by the unit exist before
  // SetLoadSavePerformerClassName is called.
  setObjectName(QStringLiteral("PropsSaver"));
  registerAll();
  instances().push_back(this);
}

TPropsSaver::~TPropsSaver() {
  auto& list = instances();
  // Removes this saver, so Instances never returns a destroyed one.
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

const std::vector<TPropsSaver*>& TPropsSaver::Instances() { return instances(); }

void TPropsSaver::SetAutoLoadProperties(TAutoLoad kind) {
  autoLoad_ = kind;
  updateFilter();
}

void TPropsSaver::SetAutoSaveProperties(TAutoSave kind) {
  autoSave_ = kind;
  updateFilter();
}

// Show and hide are hooked with an event filter on the form, taken away as
// soon as no kind asks for them.
void TPropsSaver::updateFilter() {
  const bool want = autoLoad_ == aldBeforeOnShowForm || autoLoad_ == aldAfterOnShowForm ||
                    autoSave_ == asvBeforeOnHideForm || autoSave_ == asvAfterOnHideForm;
  // filtering_ records whether the filter is installed, so setting the same kind twice never
  // installs it twice.
  if (!owner_ || want == filtering_) return;
  filtering_ = want;
  if (want)
    owner_->installEventFilter(this);
  else
    owner_->removeEventFilter(this);
}

bool TPropsSaver::eventFilter(QObject* watched, QEvent* event) {
  if (watched != owner_ || (event->type() != QEvent::Show && event->type() != QEvent::Hide))
    return QObject::eventFilter(watched, event);
  const bool show = event->type() == QEvent::Show;
  const bool before = show ? autoLoad_ == aldBeforeOnShowForm : autoSave_ == asvBeforeOnHideForm;
  const bool after = show ? autoLoad_ == aldAfterOnShowForm : autoSave_ == asvAfterOnHideForm;
  // A Show or Hide that no kind asks for passes on untouched.
  if (!before && !after) return false;
  auto run = [&] { show ? LoadProperties() : SaveProperties(); };
  if (before) {
    run();
    // Returning false lets the form handle the event after the run.
    return false;
  }
  // After: the form's own handler first, then the run.
  watched->event(event);
  run();
  return true;
}

void TPropsSaver::FormCreateHook(const std::function<void()>& ownerHandler) {
  // The order is: load before the form's handler, run the handler, load after it. An empty handler
  // is skipped.
  if (autoLoad_ == aldBeforeOnCreateForm) LoadProperties();
  if (ownerHandler) ownerHandler();
  if (autoLoad_ == aldAfterOnCreateForm) LoadProperties();
}

void TPropsSaver::FormDestroyHook(const std::function<void()>& ownerHandler) {
  // The order is: save before the form's handler, run the handler, save after it.
  if (autoSave_ == asvBeforeOnDestroyForm) SaveProperties();
  if (ownerHandler) ownerHandler();
  if (autoSave_ == asvAfterOnDestroyForm) SaveProperties();
}

void TPropsSaver::SetLoadSavePerformerClassName(const QString& name) {
  registerAll();
  if (name.isEmpty()) {
    performerName_.clear();
    performer_ = nullptr;
    return;
  }
  // The name must match exactly, with case. An unknown name throws and keeps the performer chosen
  // before.
  for (const TLoadSavePerformerClass& c : performers())
    if (c.ClassName == name) {
      performerName_ = name;
      performer_ = &c;
      return;
    }
  throw std::runtime_error("Load/Save Performer Class Not Found");
}

TCompInfoItem* TPropsSaver::AddComponent(QObject* component, const QString& itemName) {
  auto item = std::make_unique<TCompInfoItem>(this);
  item->ItemName = itemName;
  // The component's property items are bound once they are added; runAll binds them again before
  // every run.
  item->SetComponent(component);
  Components.push_back(std::move(item));
  return Components.back().get();
}

template <class Run>
void TPropsSaver::runAll(bool saving, Run run) {
  // The Before handlers fire before the store opens. If a component fails, the store is still
  // closed, any error from closing is ignored, and the first error is rethrown. The After handlers
  // fire only after a run that succeeded.
  if (!performer_) throw std::runtime_error("No Load/Save Performer Assigned");
  fire(saving ? BeforeSavingProperties : BeforeLoadingProperties, this);
  std::unique_ptr<TLoadSavePerformer> performer = performer_->Create(this);
  performer->OpenStore();
  try {
    for (auto& item : Components) {
      // Sub-property objects may have been made since the items were set up.
      for (auto& p : item->Properties) p->UpdateSubObject();
      if (const TComponentSaverLoader* s = FindComponentSaverLoader(item->Component()))
        run(*s, *item, *performer);
    }
  } catch (...) {
    try {
      performer->CloseStore();
    } catch (...) {}
    throw;
  }
  performer->CloseStore();
  fire(saving ? AfterSavingProperties : AfterLoadingProperties, this);
}

void TPropsSaver::SaveProperties() {
  runAll(true,
         [](const TComponentSaverLoader& s, TCompInfoItem& item, TLoadSavePerformer& p) { s.Save(item, p); });
}

void TPropsSaver::LoadProperties() {
  runAll(false,
         [](const TComponentSaverLoader& s, TCompInfoItem& item, TLoadSavePerformer& p) { s.Load(item, p); });
}

void TPropsSaver::Report(const EPropsSaver& error) const {
  if (OnError)
    OnError(error);
  else
    ShowError(error.ItemName().isEmpty()
                  ? EPropsSaver::MessageOf(error.Code())
                  : EPropsSaver::MessageOf(error.Code()) + QStringLiteral(": ") + error.ItemName());
}

// One value's run. A value that is not found ends the run unless handled or
// ignored; a value that cannot be read or assigned is reported and the run
// goes on with the next (so one bad value never costs the others).
void TPropsSaver::RunItem(TPropInfoItem& item, int failureCode, const std::function<void()>& withSubObject,
                          const std::function<void()>& alone) {
  try {
    if (!item.SubProperties().empty() && !item.ForceUseTranslator) {
      item.UpdateSubObject();
      withSubObject();
    } else {
      alone();
    }
  } catch (const EPropsSaver& e) {
    // Only a value that is not found (code 0) can end the run. It is passed on when the item has
    // no handler for it and IgnoreErrors is off.
    if (e.Code() == 0) {
      if (item.OnPropertyNoFoundError)
        item.OnPropertyNoFoundError(&item);
      else if (!IgnoreErrors)
        throw;
    }
  } catch (const std::exception&) {
    // Any other error is shown with failureCode: 2 ("reading value error") when saving, 1
    // ("assignation error") when loading.
    if (!IgnoreErrors) Report(EPropsSaver(failureCode, item.ItemName));
  }
}

void TPropsSaver::SaveItem(TPropInfoItem& item, TLoadSavePerformer& performer) {
  // Mode is a bit mask, so an item can save without loading. The property's Before and After
  // handlers fire even when its value fails.
  if (!(item.Mode & lsmSave)) return;
  fire(item.BeforeSavingProperty, &item);
  RunItem(
      item, 2, [&] { GenericComponentSave(*item.HiddenItem(), performer); },
      [&] { performer.SaveItem(item); });
  fire(item.AfterSavingProperty, &item);
}

void TPropsSaver::LoadItem(TPropInfoItem& item, TLoadSavePerformer& performer) {
  if (!(item.Mode & lsmLoad)) return;
  fire(item.BeforeLoadingProperty, &item);
  RunItem(
      item, 1, [&] { GenericComponentLoad(*item.HiddenItem(), performer); },
      [&] { performer.LoadItem(item); });
  fire(item.AfterLoadingProperty, &item);
}

QString TPropsSaver::GetPropertyValue(const TPropInfoItem& item) const {
  QObject* object = objectOf(item);
  // An unbound item or one with no property name gives an empty text rather than an error.
  if (!object || item.PropertyName.isEmpty()) return {};
  const QString name = bareName(item.PropertyName);
  QString text;
  if (marked(item.PropertyName)) {
    TNonPublishedProperty* np = FindNonPublishedProperty(object, name);
    if (!np || !np->GetText) throw EPropsSaver(0, item.ItemName);
    text = np->GetText(object);
  } else if (const QMetaProperty p = FindPublishedProperty(object, name); p.isValid()) {
    text = PropertyToString(object, p, item.IfClassStoreAsLink, item.SubPropertyNames());
  } else if (TNonPublishedProperty* np = FindNonPublishedProperty(object, name); np && np->GetText) {
    text = np->GetText(object);
  } else {
    throw EPropsSaver(0, item.ItemName);
  }
  // An empty text is stored as it is, unencrypted.
  if (item.Encrypted && !text.isEmpty()) text = EncryptText(text);
  return text;
}

void TPropsSaver::SetPropertyValue(const TPropInfoItem& item, const QString& value) const {
  QObject* object = objectOf(item);
  if (!object || item.PropertyName.isEmpty()) return;
  // An empty value is assigned as it is, without decrypting.
  const QString text = item.Encrypted && !value.isEmpty() ? DecryptText(value) : value;
  const QString name = bareName(item.PropertyName);
  if (marked(item.PropertyName)) {
    TNonPublishedProperty* np = FindNonPublishedProperty(object, name);
    if (!np || !np->SetText) throw EPropsSaver(0, item.ItemName);
    np->SetText(object, text);
  } else if (const QMetaProperty p = FindPublishedProperty(object, name); p.isValid()) {
    StringToProperty(object, p, text, item.IfClassStoreAsLink, owner_);
  } else if (TNonPublishedProperty* np = FindNonPublishedProperty(object, name); np && np->SetText) {
    np->SetText(object, text);
  } else {
    throw EPropsSaver(0, item.ItemName);
  }
}

}  // namespace qm
