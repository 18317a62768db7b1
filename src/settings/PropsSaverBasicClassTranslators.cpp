/*
 * Converts published Qt properties to and from single texts for the settings saver, and keeps the
 * registries of class translators and sub-property listers. PropertyToString and StringToProperty
 * choose a branch by the property's kind: enums and flags go by key names, ident-mapped types go
 * by name or number, object pointers go by component path or through the held object's class
 * translator, and plain types use fixed formats. Component paths are built upward through named
 * owners and resolved downward from a root, with top-level windows as the fallback. The registries
 * fill on first lookup, because FindClassTranslator and ListSubProperties both call
 * RegisterBasicClassTranslators.
 */
#include "settings/PropsSaverBasicClassTranslators.h"

#include <QApplication>
#include <QLocale>
#include <QMetaEnum>
#include <QObject>
#include <QWidget>
#include <algorithm>
#include <stdexcept>
#include <vector>

#include "platform/props/PropTypes.h"

namespace qm {

namespace {

// Builds, but does not throw, the error that callers throw; its message holds the rejected text
// and the expected kind.
std::runtime_error conversionError(const QString& text, const char* kind) {
  return std::runtime_error(
      QStringLiteral("'%1' is not a valid %2 value").arg(text, QLatin1String(kind)).toStdString());
}

// Object-pointer properties are accepted by FindPublishedProperty even when they are read-only,
// because their held object can still be loaded in place.
bool isObjectType(const QMetaProperty& p) {
  return p.metaType().flags().testFlag(QMetaType::PointerToQObject);
}

QString boolText(bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); }

// Only "True" or "False" in any case is accepted; empty text also throws.
bool textBool(const QString& t) {
  if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return true;
  if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) return false;
  throw conversionError(t, "boolean");
}

// Blank text reads as 0, and surrounding spaces are ignored, so " 42 " gives 42.
qint64 textInt64(const QString& t) {
  const QString s = t.trimmed();
  if (s.isEmpty()) return 0;
  bool ok = false;
  const qint64 v = s.toLongLong(&ok);
  if (!ok) throw conversionError(t, "integer");
  return v;
}

int textInt(const QString& t) {
  const qint64 v = textInt64(t);
  // The range check makes "3000000000" throw here, although it parses as a qint64.
  if (v < INT_MIN || v > INT_MAX) throw conversionError(t, "integer");
  return static_cast<int>(v);
}

// Lists each nonzero key whose bits are all set in the value, so zero keys never appear. With keys
// A=1, B=2 and AB=3, the value 3 gives "[A,B,AB]", and 0 gives "[]".
QString setText(const QMetaEnum& e, int value) {
  QStringList names;
  for (int i = 0; i < e.keyCount(); ++i) {
    const int k = e.value(i);
    if (k != 0 && (value & k) == k) names << QString::fromLatin1(e.key(i));
  }
  return QLatin1Char('[') + names.join(QLatin1Char(',')) + QLatin1Char(']');
}

int textSet(const QMetaEnum& e, const QString& text) {
  QString s = text.trimmed();
  // A set stored as its bit mask (before the names were written) reads as it.
  bool ok = false;
  const int mask = s.toInt(&ok);
  if (ok) return mask;
  // The brackets are optional when reading, and empty parts are skipped, so "[]" and "" both read
  // as 0.
  if (s.startsWith(QLatin1Char('['))) s.remove(0, 1);
  if (s.endsWith(QLatin1Char(']'))) s.chop(1);
  int value = 0;
  for (const QString& part : s.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    const QString name = part.trimmed();
    bool found = false;
    for (int i = 0; i < e.keyCount() && !found; ++i)
      if (name.compare(QLatin1String(e.key(i)), Qt::CaseInsensitive) == 0) {
        value |= e.value(i);
        found = true;
      }
    // One unknown name rejects the whole set; the error quotes the full text.
    if (!found) throw conversionError(text, e.name());
  }
  return value;
}

// Only key names are accepted, without regard to case, and not numbers.
int textEnum(const QMetaEnum& e, const QString& text) {
  const QString s = text.trimmed();
  for (int i = 0; i < e.keyCount(); ++i)
    if (s.compare(QLatin1String(e.key(i)), Qt::CaseInsensitive) == 0) return e.value(i);
  throw conversionError(text, e.name());
}

QString floatText(double v) {
  // Always "." so that a change of locale never makes a value unreadable.
  return QString::number(v, 'g', 15);
}

// Reading tries the C locale, then the current locale, then commas replaced by points. So "1,5"
// reads as 1.5 under any locale.
double textFloat(const QString& t) {
  const QString s = t.trimmed();
  if (s.isEmpty()) return 0;
  bool ok = false;
  double v = s.toDouble(&ok);
  if (!ok) v = QLocale().toDouble(s, &ok);
  if (!ok) {
    QString swapped = s;
    swapped.replace(QLatin1Char(','), QLatin1Char('.'));
    v = swapped.toDouble(&ok);
  }
  if (!ok) throw conversionError(t, "floating point");
  return v;
}

// Function-local statics make each list exist on first use, whatever the order of static
// initialisation.
std::vector<TClassTranslator>& translators() {
  static std::vector<TClassTranslator> list;
  return list;
}

std::vector<std::pair<const QMetaObject*, SubPropertyLister>>& listers() {
  static std::vector<std::pair<const QMetaObject*, SubPropertyLister>> list;
  return list;
}

bool stopsSearch(const QObject* o) {
  const auto* w = qobject_cast<const QWidget*>(o);
  return w && w->isWindow();
}

// Depth-first search in child order, with each child's own name tested before its subtree. A
// nested top-level window can match by name, but its children are never searched.
QObject* findOwned(QObject* owner, const QString& name) {
  for (QObject* child : owner->children()) {
    if (child->objectName().compare(name, Qt::CaseInsensitive) == 0) return child;
    if (stopsSearch(child)) continue;
    if (QObject* found = findOwned(child, name)) return found;
  }
  return nullptr;
}

// Each part is searched under the previous match. "Panel1.Edit1" finds Panel1 anywhere under root,
// then Edit1 under Panel1; the first miss gives null.
QObject* resolveFrom(QObject* root, const QStringList& parts) {
  QObject* cur = root;
  for (const QString& part : parts) {
    cur = FindOwnedComponent(cur, part);
    if (!cur) return nullptr;
  }
  return cur;
}

QObject* applicationWindow(const QString& name) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName().compare(name, Qt::CaseInsensitive) == 0) return w;
  return nullptr;
}

}  // namespace

QMetaProperty FindPublishedProperty(const QObject* object, const QString& name) {
  if (!object || name.isEmpty()) return {};
  const QMetaObject* mo = object->metaObject();
  auto usable = [](const QMetaProperty& p) { return p.isReadable() && (p.isWritable() || isObjectType(p)); };
  // The exact, case-sensitive lookup runs first, so a property matching only in case wins over the
  // scan below.
  const int exact = mo->indexOfProperty(name.toLatin1().constData());
  if (exact >= 0 && usable(mo->property(exact))) return mo->property(exact);
  // Most derived first: a class's own property before a base's namesake.
  for (int i = mo->propertyCount() - 1; i >= 0; --i) {
    const QMetaProperty p = mo->property(i);
    if (usable(p) && name.compare(QLatin1String(p.name()), Qt::CaseInsensitive) == 0) return p;
  }
  return {};
}

QString PropertyToString(const QObject* object, const QMetaProperty& p, bool asLink,
                         const QStringList& names) {
  // A widget's own visibility, also while its window is hidden or closing.
  if (const auto* w = qobject_cast<const QWidget*>(object); w && qstrcmp(p.name(), "visible") == 0)
    return boolText(!w->isHidden());
  const QVariant v = p.read(object);
  if (p.isEnumType()) {
    const QMetaEnum e = p.enumerator();
    // Enum and flag values are read as int; a plain enum value with no key is written as its
    // number.
    const int value = v.toInt();
    if (p.isFlagType()) return setText(e, value);
    const char* key = e.valueToKey(value);
    return key ? QString::fromLatin1(key) : QString::number(value);
  }
  const int type = p.metaType().id();
  // Ident-mapped types are written as their identifier name when the map has one, else as the bare
  // number.
  if (const IdentMap* map = IdentMapFor(type)) {
    int value = 0;
    if (type == qMetaTypeId<TColor>()) value = v.value<TColor>().value;
    if (type == qMetaTypeId<TCursor>()) value = v.value<TCursor>().value;
    if (type == qMetaTypeId<TFontCharset>()) value = v.value<TFontCharset>().value;
    if (auto name = IdentToName(*map, value)) return *name;
    return QString::number(value);
  }
  // A null held object gives empty text. With asLink the text is the path, which is empty for an
  // unnamed object. Otherwise it is the translator's text restricted to names, or empty when no
  // translator matches.
  if (isObjectType(p)) {
    QObject* held = v.value<QObject*>();
    if (!held) return {};
    if (asLink) return GetComponentPath(held);
    const TClassTranslator* t = FindClassTranslator(held);
    return t ? t->ToText(held, names) : QString();
  }
  switch (type) {
    case QMetaType::Bool: return boolText(v.toBool());
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: return v.toString();
    case QMetaType::Double:
    case QMetaType::Float: return floatText(v.toDouble());
    case QMetaType::QString: return v.toString();
    case QMetaType::QStringList: return JoinCommaText(v.toStringList());
    case QMetaType::QVariant: return v.toString();
    default: return {};  // characters, arrays, records: no text
  }
}

void StringToProperty(QObject* object, const QMetaProperty& p, const QString& text, bool asLink,
                      QObject* root) {
  // A write the property rejects becomes a conversion error that names the property's type.
  auto write = [&](const QVariant& value) {
    if (!p.write(object, value)) throw conversionError(text, p.typeName());
  };
  if (p.isEnumType()) {
    const QMetaEnum e = p.enumerator();
    const int value = p.isFlagType() ? textSet(e, text) : textEnum(e, text);
    QVariant v(value);
    // The int is first converted to the property's own enum type. If that conversion or write
    // fails, the plain int is written instead, and a failure there throws.
    if (!v.convert(p.metaType()) || !p.write(object, v)) write(value);
    return;
  }
  const int type = p.metaType().id();
  // Blank text gives 0, a number is used as is, and any other text must be an identifier name of
  // the map.
  if (const IdentMap* map = IdentMapFor(type)) {
    const QString s = text.trimmed();
    int value = 0;
    if (!s.isEmpty()) {
      bool ok = false;
      value = s.toInt(&ok);
      if (!ok) {
        const auto named = NameToIdent(*map, s);
        if (!named) throw conversionError(text, p.typeName());
        value = *named;
      }
    }
    if (type == qMetaTypeId<TColor>()) write(QVariant::fromValue(TColor{value}));
    if (type == qMetaTypeId<TCursor>()) write(QVariant::fromValue(TCursor{value}));
    if (type == qMetaTypeId<TFontCharset>()) write(QVariant::fromValue(TFontCharset{value}));
    return;
  }
  if (isObjectType(p)) {
    // Empty text or an unresolved path writes a null link. A read-only pointer property is skipped
    // without error.
    if (asLink) {
      QObject* target = text.isEmpty() ? nullptr : FindComponentByPath(root, text);
      if (p.isWritable()) write(QVariant::fromValue(target));
      return;
    }
    // Without asLink the pointer itself is kept: the held object's contents are replaced through
    // its translator, with no name filter, so all of its properties are read.
    QObject* held = p.read(object).value<QObject*>();
    const TClassTranslator* t = held ? FindClassTranslator(held) : nullptr;
    if (t) t->FromText(held, text, {});
    return;
  }
  switch (type) {
    case QMetaType::Bool: write(textBool(text)); return;
    case QMetaType::Int:
    case QMetaType::Short:
    // Signed types up to int width pass through textInt's range check; the others are read as
    // 64-bit.
    case QMetaType::Long: write(textInt(text)); return;
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: write(textInt64(text)); return;
    case QMetaType::Double:
    case QMetaType::Float: write(textFloat(text)); return;
    case QMetaType::QString: write(text); return;
    case QMetaType::QStringList: write(SplitCommaText(text)); return;
    case QMetaType::QVariant: write(QVariant(text)); return;
    default: return;  // characters, arrays, records: nothing to assign
  }
}

// For Edit1 in Panel1 in window Form1 this gives "Application.Form1.Panel1.Edit1": each call
// climbs to the next named owner and recurses until it reaches the window.
QString GetComponentPath(const QObject* object) {
  if (!object || object->objectName().isEmpty()) return {};
  const QObject* owner = object->parent();
  // Owners without a name (layouts' holders, pages) are not in the path.
  while (owner && owner->objectName().isEmpty() && !stopsSearch(owner)) owner = owner->parent();
  // A window, or an object with no named owner below a window, is rooted at "Application.".
  if (stopsSearch(object) || !owner) return QStringLiteral("Application.") + object->objectName();
  const QString ownerPath = GetComponentPath(owner);
  // An unnamed window as owner yields an empty owner path, so the result is the bare name.
  return ownerPath.isEmpty() ? object->objectName() : ownerPath + QLatin1Char('.') + object->objectName();
}

QObject* FindOwnedComponent(QObject* owner, const QString& name) {
  if (!owner) return applicationWindow(name);
  return findOwned(owner, name);
}

// A leading "Application" drops the root. Otherwise the path is tried under root first, then again
// from the top-level window named by its first part. "Application" alone gives null.
QObject* FindComponentByPath(QObject* root, const QString& path) {
  QStringList parts = path.split(QLatin1Char('.'), Qt::SkipEmptyParts);
  if (parts.isEmpty()) return nullptr;
  if (parts.first().compare(QLatin1String("APPLICATION"), Qt::CaseInsensitive) == 0) {
    parts.removeFirst();
    root = nullptr;
  }
  if (root)
    if (QObject* found = resolveFrom(root, parts)) return found;
  if (parts.isEmpty()) return nullptr;
  QObject* top = applicationWindow(parts.first());
  if (!top) return nullptr;
  return parts.size() == 1 ? top : resolveFrom(top, parts.mid(1));
}

void RegisterClassTranslator(const QMetaObject* cls, ObjectToText toText, TextToObject fromText) {
  auto& list = translators();
  // Inserting at the front makes the latest registration win. The basic ones are thus tried in the
  // order collection, widget, string list and finally the QObject fallback.
  list.insert(list.begin(), TClassTranslator{cls, std::move(toText), std::move(fromText)});
}

const TClassTranslator* FindClassTranslator(const QObject* object) {
  // Registration happens lazily here, so lookups work without a separate set-up call.
  RegisterBasicClassTranslators();
  if (!object) return nullptr;
  for (const TClassTranslator& t : translators())
    if (object->metaObject()->inherits(t.Class)) return &t;
  return nullptr;
}

void RegisterSubProperties(const QMetaObject* cls, SubPropertyLister lister) {
  // Listers are appended, so the first registered matching class wins, unlike translators.
  listers().emplace_back(cls, std::move(lister));
}

QStringList ListSubProperties(const QObject* object) {
  RegisterBasicClassTranslators();
  for (const auto& [cls, lister] : listers())
    if (object && object->metaObject()->inherits(cls)) return lister(object);
  return {};
}

// Writes each readable property except objectName as "name=value", restricted to names when any
// are given. Nested objects are expanded through their translators because asLink is false. The
// lines are sorted by name without regard to case and joined as comma text.
QString ObjectToTextForm(const QObject* object, const QStringList& names) {
  QStringList lines;
  const QMetaObject* mo = object->metaObject();
  for (int i = 0; i < mo->propertyCount(); ++i) {
    const QMetaProperty p = mo->property(i);
    const QString name = QString::fromLatin1(p.name());
    if (!p.isReadable() || name == QLatin1String("objectName")) continue;
    if (!names.isEmpty() && !names.contains(name, Qt::CaseInsensitive)) continue;
    lines << name + QLatin1Char('=') + PropertyToString(object, p, false);
  }
  std::sort(lines.begin(), lines.end(), [](const QString& a, const QString& b) {
    return a.section(QLatin1Char('='), 0, 0).compare(b.section(QLatin1Char('='), 0, 0), Qt::CaseInsensitive) <
           0;
  });
  return JoinCommaText(lines);
}

void ObjectFromTextForm(QObject* object, const QString& text, const QStringList& names) {
  for (const QString& line : SplitCommaText(text)) {
    // The split is at the first "=", so values may contain "=". Entries without one are ignored.
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0) continue;
    const QString name = line.left(eq);
    if (!names.isEmpty() && !names.contains(name, Qt::CaseInsensitive)) continue;
    const QMetaProperty p = FindPublishedProperty(object, name);
    // An unknown property name aborts the load, unlike ComponentFromTextForm, which skips it.
    if (!p.isValid()) throw std::runtime_error(("Property " + name + " not found").toStdString());
    StringToProperty(object, p, line.mid(eq + 1), false, nullptr);
  }
}

// A minimal subset of the textual form description: one object's own
// properties; no nested objects, collections or binary data.
QString ComponentToTextForm(const QObject* object) {
  QStringList lines;
  // The class name is written without its namespace qualifiers.
  lines << QStringLiteral("object %1: %2")
               .arg(object->objectName(),
                    QString::fromLatin1(object->metaObject()->className()).section(QLatin1String("::"), -1));
  const QMetaObject* mo = object->metaObject();
  for (int i = 0; i < mo->propertyCount(); ++i) {
    const QMetaProperty p = mo->property(i);
    // Only readable, writable, non-object properties are written, so nested objects never appear.
    if (!p.isReadable() || !p.isWritable() || qstrcmp(p.name(), "objectName") == 0) continue;
    if (p.metaType().flags().testFlag(QMetaType::PointerToQObject)) continue;
    QString value = PropertyToString(object, p, true);
    // Strings are quoted with inner quotes doubled: it's becomes 'it''s'.
    if (p.metaType().id() == QMetaType::QString)
      value = QLatin1Char('\'') + value.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
    lines << QStringLiteral("  %1 = %2").arg(QString::fromLatin1(p.name()), value);
  }
  lines << QStringLiteral("end");
  return lines.join(QLatin1Char('\n'));
}

void ComponentFromTextForm(QObject* object, const QString& text) {
  for (const QString& raw : text.split(QLatin1Char('\n'))) {
    const QString line = raw.trimmed();
    if (line.startsWith(QLatin1String("object "), Qt::CaseInsensitive) ||
        line.compare(QLatin1String("end"), Qt::CaseInsensitive) == 0)
      continue;
    // Each line is split at the first " = "; header, "end" and other lines without it are skipped.
    const qsizetype eq = line.indexOf(QLatin1String(" = "));
    if (eq < 0) continue;
    QString value = line.mid(eq + 3);
    // Any value that begins and ends with a quote is unquoted, whatever the property's type.
    if (value.size() >= 2 && value.startsWith(QLatin1Char('\'')) && value.endsWith(QLatin1Char('\'')))
      value = value.mid(1, value.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
    const QMetaProperty p = FindPublishedProperty(object, line.left(eq));
    // Unknown properties are skipped quietly.
    if (p.isValid()) StringToProperty(object, p, value, true, nullptr);
  }
}

void RegisterBasicClassTranslators() {
  // The flag is set before registering, so any re-entrant call returns at once instead of
  // registering twice.
  static bool done = false;
  if (done) return;
  done = true;
  RegisterPropTypes();
  RegisterClassTranslator(&QObject::staticMetaObject, ObjectToTextForm, ObjectFromTextForm);
  RegisterClassTranslator(
      &TStringList::staticMetaObject,
      [](const QObject* o, const QStringList&) {
        return JoinCommaText(static_cast<const TStringList*>(o)->Strings);
      },
      [](QObject* o, const QString& text, const QStringList&) {
        static_cast<TStringList*>(o)->Strings = SplitCommaText(text);
      });
  RegisterClassTranslator(
      &QWidget::staticMetaObject, [](const QObject* o, const QStringList&) { return ComponentToTextForm(o); },
      [](QObject* o, const QString& text, const QStringList&) { ComponentFromTextForm(o, text); });
  RegisterClassTranslator(
      &TCollection::staticMetaObject,
      [](const QObject* o, const QStringList& names) {
        const auto* c = static_cast<const TCollection*>(o);
        QStringList entries;
        const int n = c->Count();
        for (int i = 0; i < n; ++i)
          entries << QLatin1Char('<') + ObjectToTextForm(c->Item(i), names) + QLatin1Char('>');
        // An empty collection writes empty text. Each item is written as "<...>" around its own
        // property text.
        return entries.isEmpty() ? QString() : JoinCommaText(entries);
      },
      [](QObject* o, const QString& text, const QStringList& names) {
        auto* c = static_cast<TCollection*>(o);
        // Loading rebuilds the collection: the existing items are cleared, and one item is added
        // per entry after its outer "<" and ">" are stripped.
        c->Clear();
        for (const QString& entry : SplitCommaText(text))
          ObjectFromTextForm(c->Add(), entry.mid(1, entry.size() - 2), names);
        c->EndUpdate();
      });
  // A collection's sub-properties are the property names of its items.
  RegisterSubProperties(&TCollection::staticMetaObject, [](const QObject* o) {
    return static_cast<const TCollection*>(o)->ItemPropertyNames();
  });
}

}  // namespace qm
