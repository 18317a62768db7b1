/*
 * Gives names to integer setting values and converts colours. Three static tables pair names with
 * values for colours, cursors and font character sets. IdentMapFor picks a table by metatype id
 * after the metatypes are registered, and IdentToName and NameToIdent search it front to back.
 * ColorToQColor and QColorToColor convert between the stored colour layout and QColor, taking
 * system colours from the application palette. TCollection lists item property names from the
 * first item's meta-object.
 */
#include "platform/props/PropTypes.h"

#include <QApplication>
#include <QMetaProperty>
#include <QPalette>

namespace qm {

namespace {

const IdentMap& colorMap() {
  static const IdentMap map = {
      {0x000000, "clBlack"},
      {0x000080, "clMaroon"},
      {0x008000, "clGreen"},
      {0x008080, "clOlive"},
      {0x800000, "clNavy"},
      {0x800080, "clPurple"},
      {0x808000, "clTeal"},
      {0x808080, "clGray"},
      {0xC0C0C0, "clSilver"},
      {0x0000FF, "clRed"},
      {0x00FF00, "clLime"},
      {0x00FFFF, "clYellow"},
      {0xFF0000, "clBlue"},
      {0xFF00FF, "clFuchsia"},
      {0xFFFF00, "clAqua"},
      {0xFFFFFF, "clWhite"},
      {0xC0DCC0, "clMoneyGreen"},
      {0xF0CAA6, "clSkyBlue"},
      {0xF0FBFF, "clCream"},
      {0xA4A0A0, "clMedGray"},
      {clSystemColor | 0, "clScrollBar"},
      {clSystemColor | 1, "clBackground"},
      {clSystemColor | 2, "clActiveCaption"},
      {clSystemColor | 3, "clInactiveCaption"},
      {clSystemColor | 4, "clMenu"},
      {clWindow, "clWindow"},
      {clSystemColor | 6, "clWindowFrame"},
      {clSystemColor | 7, "clMenuText"},
      {clSystemColor | 8, "clWindowText"},
      {clSystemColor | 9, "clCaptionText"},
      {clSystemColor | 10, "clActiveBorder"},
      {clSystemColor | 11, "clInactiveBorder"},
      {clSystemColor | 12, "clAppWorkSpace"},
      {clHighlight, "clHighlight"},
      {clHighlightText, "clHighlightText"},
      {clBtnFace, "clBtnFace"},
      {clSystemColor | 16, "clBtnShadow"},
      {clSystemColor | 17, "clGrayText"},
      {clSystemColor | 18, "clBtnText"},
      {clSystemColor | 19, "clInactiveCaptionText"},
      {clSystemColor | 20, "clBtnHighlight"},
      {clSystemColor | 21, "cl3DDkShadow"},
      {clSystemColor | 22, "cl3DLight"},
      {clSystemColor | 23, "clInfoText"},
      {clSystemColor | 24, "clInfoBk"},
      {clNone, "clNone"},
      {clDefault, "clDefault"},
  };
  return map;
}

// -20 and -21 share a name, so both values print as that name, and NameToIdent of that name
// returns -20, the first match.
const IdentMap& cursorMap() {
  static const IdentMap map = {
      {0, "crDefault"},     {-1, "crNone"},       {-2, "crArrow"},    {-3, "crCross"},     {-4, "crIBeam"},
      {-5, "crSizeNESW"},   {-6, "crSizeNS"},     {-7, "crSizeNWSE"}, {-8, "crSizeWE"},    {-9, "crUpArrow"},
      {-10, "crHourGlass"}, {-11, "crDrag"},      {-12, "crNoDrop"},  {-13, "crHSplit"},   {-14, "crVSplit"},
      {-15, "crMultiDrag"}, {-16, "crSQLWait"},   {-17, "crNo"},      {-18, "crAppStart"}, {-19, "crHelp"},
      {-20, "crHandPoint"}, {-21, "crHandPoint"}, {-22, "crSizeAll"},
  };
  return map;
}

const IdentMap& charsetMap() {
  static const IdentMap map = {
      {0, "ANSI_CHARSET"},      {1, "DEFAULT_CHARSET"},    {2, "SYMBOL_CHARSET"},
      {77, "MAC_CHARSET"},      {128, "SHIFTJIS_CHARSET"}, {129, "HANGEUL_CHARSET"},
      {130, "JOHAB_CHARSET"},   {134, "GB2312_CHARSET"},   {136, "CHINESEBIG5_CHARSET"},
      {161, "GREEK_CHARSET"},   {162, "TURKISH_CHARSET"},  {163, "VIETNAMESE_CHARSET"},
      {177, "HEBREW_CHARSET"},  {178, "ARABIC_CHARSET"},   {186, "BALTIC_CHARSET"},
      {204, "RUSSIAN_CHARSET"}, {222, "THAI_CHARSET"},     {238, "EASTEUROPE_CHARSET"},
      {255, "OEM_CHARSET"},
  };
  return map;
}

}  // namespace

// The function-local static runs the registrations on the first call only. C++ runs that
// initialisation exactly once even when first calls happen at the same time.
void RegisterPropTypes() {
  static const bool done = [] {
    qRegisterMetaType<TColor>();
    qRegisterMetaType<TCursor>();
    qRegisterMetaType<TFontCharset>();
    return true;
  }();
  (void)done;
}

const IdentMap* IdentMapFor(int metaTypeId) {
  RegisterPropTypes();
  // Any id other than the three registered ones gets null.
  if (metaTypeId == qMetaTypeId<TColor>()) return &colorMap();
  if (metaTypeId == qMetaTypeId<TCursor>()) return &cursorMap();
  if (metaTypeId == qMetaTypeId<TFontCharset>()) return &charsetMap();
  return nullptr;
}

// Returns the name of the first entry with that value, or nullopt when none has it.
std::optional<QString> IdentToName(const IdentMap& map, int value) {
  for (const IdentMapEntry& e : map)
    if (e.value == value) return QString::fromLatin1(e.name);
  return std::nullopt;
}

// Case-insensitive, so CLRED finds clRed's value; the first matching entry wins.
std::optional<int> NameToIdent(const IdentMap& map, const QString& name) {
  for (const IdentMapEntry& e : map)
    if (name.compare(QLatin1String(e.name), Qt::CaseInsensitive) == 0) return e.value;
  return std::nullopt;
}

QColor ColorToQColor(TColor c) {
  const int v = c.value;
  // Both markers give an invalid QColor, which means the control's own colour.
  if (v == clNone || v == clDefault) return {};
  // The system flag is the sign bit, and the low byte picks a palette role. Indexes without a case
  // fall back to the window colour. For example clHighlight (flag | 13) gives the palette's
  // Highlight colour.
  if (v & clSystemColor) {
    const QPalette pal = QApplication::palette();
    switch (v & 0xFF) {
      case 5: return pal.color(QPalette::Base);
      case 8: return pal.color(QPalette::Text);
      case 13: return pal.color(QPalette::Highlight);
      case 14: return pal.color(QPalette::HighlightedText);
      case 15: return pal.color(QPalette::Button);
      case 18: return pal.color(QPalette::ButtonText);
      case 17: return pal.color(QPalette::Disabled, QPalette::Text);
      case 23: return pal.color(QPalette::ToolTipText);
      case 24: return pal.color(QPalette::ToolTipBase);
      default: return pal.color(QPalette::Window);
    }
  }
  // Plain colours keep red in the low byte: 0x0000FF gives QColor(255, 0, 0).
  return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
}

TColor QColorToColor(const QColor& c) {
  // An invalid QColor is stored as clDefault, and alpha is never kept.
  if (!c.isValid()) return {clDefault};
  return {c.red() | (c.green() << 8) | (c.blue() << 16)};
}

// Reads only the first item, from propertyOffset on, so only properties declared by the item's own
// class are listed, not inherited ones such as objectName. An empty collection gives no names.
QStringList TCollection::ItemPropertyNames() const {
  QStringList names;
  if (Count() == 0) return names;
  const QMetaObject* mo = Item(0)->metaObject();
  for (int i = mo->propertyOffset(); i < mo->propertyCount(); ++i)
    names << QString::fromLatin1(mo->property(i).name());
  return names;
}

}  // namespace qm
