// Value types that a stored setting names rather than numbers: colours,
// cursors and font character sets are integers with names ("clRed",
// "crDefault", "DEFAULT_CHARSET"), and collections are objects holding item
// objects. Properties of these types are written and read by those names.
#pragma once

#include <QColor>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <optional>
#include <vector>

namespace qm {

// A colour as the settings keep it: red in the low byte, blue in the third;
// 0x80000000 | n is system colour n (clWindow, clHighlight ...); clNone
// and clDefault are markers.
struct TColor {
  int value = 0;
  friend bool operator==(TColor a, TColor b) { return a.value == b.value; }
};
struct TCursor {
  int value = 0;
  friend bool operator==(TCursor a, TCursor b) { return a.value == b.value; }
};
struct TFontCharset {
  int value = 1;  // DEFAULT_CHARSET
  friend bool operator==(TFontCharset a, TFontCharset b) { return a.value == b.value; }
};

constexpr int clNone = 0x1FFFFFFF;
constexpr int clDefault = 0x20000000;
constexpr int clSystemColor = static_cast<int>(0x80000000u);
constexpr int clHighlight = clSystemColor | 13;
constexpr int clHighlightText = clSystemColor | 14;
constexpr int clWindow = clSystemColor | 5;
constexpr int clBtnFace = clSystemColor | 15;

// A name and its value, for the three integer kinds above.
struct IdentMapEntry {
  int value;
  const char* name;
};
using IdentMap = std::vector<IdentMapEntry>;
// The name map of a metatype id; null for a type without one.
const IdentMap* IdentMapFor(int metaTypeId);
// The name of a value, when it has one.
std::optional<QString> IdentToName(const IdentMap& map, int value);
// A name's value, without regard to case.
std::optional<int> NameToIdent(const IdentMap& map, const QString& name);

// A settings colour on screen: system colours from the application's palette,
// clNone and clDefault as the invalid colour (the control's own).
QColor ColorToQColor(TColor c);
TColor QColorToColor(const QColor& c);

// A collection of item objects whose published properties are the items'
// values. Reading a stored collection clears it, adds and fills each item,
// then calls EndUpdate.
class TCollection : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;
  virtual int Count() const = 0;
  virtual QObject* Item(int index) const = 0;
  virtual QObject* Add() = 0;
  virtual void Clear() = 0;
  virtual void EndUpdate() {}
  // The published names of an item, for the collection's text.
  virtual QStringList ItemPropertyNames() const;
};

// Registers the metatypes (once; any call does it).
void RegisterPropTypes();

}  // namespace qm

Q_DECLARE_METATYPE(qm::TColor)
Q_DECLARE_METATYPE(qm::TCursor)
Q_DECLARE_METATYPE(qm::TFontCharset)
