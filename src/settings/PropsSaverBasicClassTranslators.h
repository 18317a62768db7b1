// Value texts: every kind of published property written as one text and
// read back from it, component paths, and the class translators that write
// a whole object (its properties, a string list, a component, a collection)
// as one text.
#pragma once

#include <QMetaProperty>
#include <QString>
#include <QStringList>
#include <functional>

#include "platform/props/CommaText.h"

#include <QObject>

namespace qm {

// A string list as an object, for properties that hold one (the platform's
// TStrings); its text is the comma text of its lines.
class TStringList : public QObject {
  Q_OBJECT
  Q_PROPERTY(QStringList Strings MEMBER Strings)
public:
  using QObject::QObject;
  QStringList Strings;
};

// The published property of that name, found without regard to case (an
// exact match first): readable, and writable unless it holds an object.
QMetaProperty FindPublishedProperty(const QObject* object, const QString& name);

// The property's value as text. Objects: with asLink their component path,
// otherwise their class translator's text (names filters the properties).
QString PropertyToString(const QObject* object, const QMetaProperty& property, bool asLink = true,
                         const QStringList& names = {});
// Assigns the text; throws std::runtime_error when the text does not fit the
// property. Component paths are resolved from `root` (null: the application).
void StringToProperty(QObject* object, const QMetaProperty& property, const QString& text, bool asLink = true,
                      QObject* root = nullptr);

// "Application." + name for a top-level window, else the owner's path + "."
// + name; "" for an object without a name.
QString GetComponentPath(const QObject* object);
// Resolves a path from `root` (its owned objects, without regard to case),
// then from the application; null when not found.
QObject* FindComponentByPath(QObject* root, const QString& path);
// An object named `name` among those `owner` holds, not looking into nested
// top-level windows.
QObject* FindOwnedComponent(QObject* owner, const QString& name);

// Class translators: an object to text and back. The first registered class
// the object is or derives from (most recent registration first) is used.
using ObjectToText = std::function<QString(const QObject* object, const QStringList& names)>;
using TextToObject = std::function<void(QObject* object, const QString& text, const QStringList& names)>;
struct TClassTranslator {
  const QMetaObject* Class;
  ObjectToText ToText;
  TextToObject FromText;
};
void RegisterClassTranslator(const QMetaObject* cls, ObjectToText toText, TextToObject fromText);
const TClassTranslator* FindClassTranslator(const QObject* object);

// The sub-property lister of a class: the names of an object's sub-properties.
using SubPropertyLister = std::function<QStringList(const QObject* object)>;
void RegisterSubProperties(const QMetaObject* cls, SubPropertyLister lister);
QStringList ListSubProperties(const QObject* object);

// The four translators (object, string list, component = widget, collection) and the
// collection's sub-property lister; registered once, in that order.
void RegisterBasicClassTranslators();

// The translators' texts, also for direct use.
QString ObjectToTextForm(const QObject* object, const QStringList& names);
void ObjectFromTextForm(QObject* object, const QString& text, const QStringList& names);
// A minimal textual form description ("object Name: Class", "  Prop = value"
// lines, "end"): only the object's own properties, no nested objects, no
// binary data.
QString ComponentToTextForm(const QObject* object);
void ComponentFromTextForm(QObject* object, const QString& text);

}  // namespace qm
