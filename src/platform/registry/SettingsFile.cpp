/*
 * Reads and writes settings as INI text spelled the way Qt's own INI store spells it, and
 * registers those two routines as the default QSettings format. ReadSettingsText walks the text
 * one line at a time. Section headers set a key prefix, key lines are unescaped by unescapedKey
 * and unescapedValue and become variants through textVariant or listVariant, and a line it cannot
 * use is skipped and noted in the optional SettingsDamage. SettingsText groups the map by the
 * first key part and escapes keys with appendEscapedKey and values with variantText and
 * appendEscapedString. RepairSettingsFile reads once at start and, on damage, keeps a copy of the
 * file before writing the readable settings back over it.
 */
#include "platform/registry/SettingsFile.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringDecoder>
#include <QStringEncoder>
#include <cstring>
#include <map>

#include "platform/files/AtomicFile.h"

namespace qm {

namespace {

const char kHexDigits[] = "0123456789ABCDEF";

bool isHex(char16_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// ---- values and keys, as Qt's INI store spells them

QString variantText(const QVariant& v) {
  // Strings, integers, bools and floats are written as their plain toString text. Rect, Size,
  // Point, ByteArray and invalid values get an @Type(...) wrapper, and any other type is streamed
  // through QDataStream. Example: QSize(640, 480) gives "@Size(640 480)".
  switch (v.metaType().id()) {
    case QMetaType::UnknownType: return QStringLiteral("@Invalid()");
    case QMetaType::QByteArray: {
      const QByteArray a = v.toByteArray();
      // Each byte goes in as one Latin-1 character, so the toLatin1 call in textVariant gives the
      // same bytes back.
      return QStringLiteral("@ByteArray(") + QLatin1StringView(a) + QLatin1Char(')');
    }
    case QMetaType::QString:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Bool:
    case QMetaType::Float:
    case QMetaType::Double: {
      QString s = v.toString();
      // A string holding a NUL is wrapped in @String(...); appendEscapedString then writes the NUL
      // as \0.
      if (s.contains(QChar::Null)) return QStringLiteral("@String(") + s + QLatin1Char(')');
      // A leading @ is doubled so the text is not taken for a wrapper on reading: "@home" is
      // stored as "@@home", and the last branch of textVariant drops one @ again.
      if (s.startsWith(QLatin1Char('@'))) s.prepend(QLatin1Char('@'));
      return s;
    }
    case QMetaType::QRect: {
      const QRect r = v.toRect();
      return QString::asprintf("@Rect(%d %d %d %d)", r.x(), r.y(), r.width(), r.height());
    }
    case QMetaType::QSize: {
      const QSize s = v.toSize();
      return QString::asprintf("@Size(%d %d)", s.width(), s.height());
    }
    case QMetaType::QPoint: {
      const QPoint p = v.toPoint();
      return QString::asprintf("@Point(%d %d)", p.x(), p.y());
    }
    default: {
      const bool dateTime = v.metaType().id() == QMetaType::QDateTime;
      QByteArray a;
      {
        QDataStream s(&a, QIODevice::WriteOnly);
        // DateTime values use stream version Qt_5_6 and every other type uses Qt_4_0. textVariant
        // picks the version from the wrapper name, so the two places must change together.
        s.setVersion(dateTime ? QDataStream::Qt_5_6 : QDataStream::Qt_4_0);
        s << v;
      }
      // The streamed bytes go in as Latin-1 characters. Because the text starts with @Variant( or
      // @DateTime(, appendEscapedString writes them without UTF-8 encoding and escapes those of
      // 0x7F and up as \x.
      return (dateTime ? QStringLiteral("@DateTime(") : QStringLiteral("@Variant(")) + QLatin1StringView(a) +
             QLatin1Char(')');
    }
  }
}

// Splits the arguments of an @Type(...) text from position `from` up to the closing parenthesis,
// which is left out. Example: "@Size(640 480)" with from 6 gives ["640", "480"].
QStringList splitArgs(const QString& s, qsizetype from) {
  return s.mid(from, s.size() - from - 1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Reverses variantText. A text that starts with @ and ends with ) is matched against each wrapper.
// A wrapper with the wrong argument count, or an unknown one, falls through and comes back as the
// text itself, except that a leading "@@" loses one @.
QVariant textVariant(const QString& s) {
  if (s.startsWith(QLatin1Char('@'))) {
    if (s.endsWith(QLatin1Char(')'))) {
      // 11 and 8 are the lengths of "@ByteArray(" and "@String("; chopped(1) drops the closing
      // parenthesis.
      if (s.startsWith(QLatin1String("@ByteArray("))) return QStringView(s).sliced(11).chopped(1).toLatin1();
      if (s.startsWith(QLatin1String("@String("))) return QStringView(s).sliced(8).chopped(1).toString();
      if (s.startsWith(QLatin1String("@Variant(")) || s.startsWith(QLatin1String("@DateTime("))) {
        // Only "@DateTime(" has D as its second character, and 10 and 9 are the lengths of the two
        // prefixes.
        const bool dateTime = s.at(1) == QLatin1Char('D');
        QByteArray a = QStringView(s).sliced(dateTime ? 10 : 9).toLatin1();
        QDataStream stream(&a, QIODevice::ReadOnly);
        stream.setVersion(dateTime ? QDataStream::Qt_5_6 : QDataStream::Qt_4_0);
        QVariant result;
        stream >> result;
        return result;
      }
      if (s.startsWith(QLatin1String("@Rect("))) {
        const QStringList a = splitArgs(s, 6);
        if (a.size() == 4) return QRect(a[0].toInt(), a[1].toInt(), a[2].toInt(), a[3].toInt());
      } else if (s.startsWith(QLatin1String("@Size("))) {
        const QStringList a = splitArgs(s, 6);
        if (a.size() == 2) return QSize(a[0].toInt(), a[1].toInt());
      } else if (s.startsWith(QLatin1String("@Point("))) {
        const QStringList a = splitArgs(s, 7);
        if (a.size() == 2) return QPoint(a[0].toInt(), a[1].toInt());
      } else if (s == QLatin1String("@Invalid()")) {
        return QVariant();
      }
    }
    if (s.startsWith(QLatin1String("@@"))) return s.sliced(1);
  }
  return s;
}

// Writes a key part in the INI key spelling. '/' becomes '\', and letters, digits, '_', '-' and
// '.' stay as they are. Other characters up to 0xFF become %XX, and the rest become %U with four
// upper-case hex digits. Example: "my key" becomes "my%20key".
void appendEscapedKey(QByteArray& out, const QString& key) {
  for (const QChar qc : key) {
    uint ch = qc.unicode();
    if (ch == '/') {
      out += '\\';
    } else if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
               ch == '_' || ch == '-' || ch == '.') {
      out += static_cast<char>(ch);
    } else if (ch <= 0xFF) {
      out += '%';
      out += kHexDigits[ch / 16];
      out += kHexDigits[ch % 16];
    } else {
      out += "%U";
      char hex[4];
      // Fills the four digits from the last one backwards, taking the low four bits each time:
      // 0x1234 gives "1234".
      for (int j = 3; j >= 0; --j, ch >>= 4) hex[j] = kHexDigits[ch % 16];
      out.append(hex, 4);
    }
  }
}

// Reverses appendEscapedKey on UTF-8 text: '\' becomes '/', and %XX or %UXXXX becomes the
// character of that hex code. A '%' at the end, or one followed by too few or non-hex digits, is
// kept as a literal '%', and the scan goes on with the next character.
QString unescapedKey(QByteArrayView raw) {
  const QString decoded = QString::fromUtf8(raw);
  QString result;
  const qsizetype size = decoded.size();
  for (qsizetype i = 0; i < size;) {
    const char16_t ch = decoded.at(i).unicode();
    if (ch == '\\') {
      result += QLatin1Char('/');
      ++i;
      continue;
    }
    if (ch != '%' || i == size - 1) {
      result += QChar(ch);
      ++i;
      continue;
    }
    // A 'U' after '%' selects four digits starting after the U; otherwise two digits start right
    // after the '%'. Example: "%U00E9" reads 00E9 and moves i on by six.
    const qsizetype first = decoded.at(i + 1) == QLatin1Char('U') ? i + 2 : i + 1;
    const int digits = first == i + 2 ? 4 : 2;
    bool ok = false;
    const ushort code =
        first + digits <= size ? QStringView(decoded).sliced(first, digits).toUShort(&ok, 16) : 0;
    if (!ok) {
      result += QLatin1Char('%');
      ++i;
      continue;
    }
    result += QChar(code);
    i = first + digits;
  }
  return result;
}

// Writes a value with C-style escapes. Control characters get named escapes, '"' and '\' get a
// backslash, and other control characters become \x. The rest is written as UTF-8, unless the text
// is a byte-carrying wrapper. The whole value is quoted when it holds ';', ',' or '=' or begins or
// ends with a blank, so the reader keeps those characters.
void appendEscapedString(QByteArray& out, const QString& str) {
  bool needsQuotes = false;
  bool escapeNextIfDigit = false;
  const bool useCodec =
      !(str.startsWith(QLatin1String("@ByteArray(")) || str.startsWith(QLatin1String("@Variant(")) ||
        str.startsWith(QLatin1String("@DateTime(")));
  // start marks where this value begins in out, so that the opening quote can be inserted there
  // afterwards.
  const qsizetype start = out.size();
  QStringEncoder toUtf8(QStringEncoder::Utf8);
  for (const QChar qc : str) {
    const uint ch = qc.unicode();
    if (ch == ';' || ch == ',' || ch == '=') needsQuotes = true;
    // After a \0 or \x escape, a following hex digit would be read as part of that escape, so the
    // digit is itself written as \x, and so are the ones after it. Example: NUL followed by "1"
    // gives "\0\x31".
    if (escapeNextIfDigit && isHex(static_cast<char16_t>(ch))) {
      out += "\\x" + QByteArray::number(ch, 16);
      continue;
    }
    escapeNextIfDigit = false;
    switch (ch) {
      case '\0':
        out += "\\0";
        escapeNextIfDigit = true;
        break;
      case '\a': out += "\\a"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\v': out += "\\v"; break;
      case '"':
      case '\\':
        out += '\\';
        out += static_cast<char>(ch);
        break;
      default:
        if (ch <= 0x1F || (ch >= 0x7F && !useCodec)) {
          out += "\\x" + QByteArray::number(ch, 16);
          escapeNextIfDigit = true;
        } else if (useCodec) {
          out += toUtf8(QStringView(&qc, 1));
        } else {
          out += static_cast<char>(ch);
        }
    }
  }
  // start < out.size() holds only when something was written, so an empty value is never quoted.
  if (needsQuotes || (start < out.size() && (out.at(start) == ' ' || out.at(out.size() - 1) == ' '))) {
    out.insert(start, '"');
    out += '"';
  }
}

// A value's text: a string, or a list when it holds a comma outside quotes.
// False when the text is broken (an open quote, a lone backslash at the end).
bool unescapedValue(QByteArrayView str, QString& text, QStringList& list, bool& isList) {
  // Pairs of escape letter and the character it stands for; '?' and '\'' stand for themselves.
  static const char kEscapes[][2] = {{'a', '\a'}, {'b', '\b'},  {'f', '\f'}, {'n', '\n'},
                                     {'r', '\r'}, {'t', '\t'},  {'v', '\v'}, {'"', '"'},
                                     {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
  isList = false;
  bool inQuotes = false, quoted = false;
  QStringDecoder fromUtf8(QStringDecoder::Utf8);
  qsizetype i = 0;
  const qsizetype n = str.size();
  auto skipSpaces = [&] {
    while (i < n && (str[i] == ' ' || str[i] == '\t')) ++i;
  };
  // Trailing blanks of an unquoted value go, but not those an escape wrote.
  qsizetype chopLimit = 0;
  auto chopSpaces = [&] {
    qsizetype end = text.size();
    while (end > chopLimit && (text.at(end - 1) == QLatin1Char(' ') || text.at(end - 1) == QLatin1Char('\t')))
      --end;
    text.truncate(end);
  };
  skipSpaces();
  chopLimit = text.size();
  while (i < n) {
    const char c = str[i];
    if (c == '\\') {
      // A backslash as the last byte makes the whole value unfinished.
      if (++i >= n) return false;
      const char e = str[i++];
      bool named = false;
      for (const auto& esc : kEscapes)
        if (e == esc[0]) {
          text += QLatin1Char(esc[1]);
          named = true;
        }
      // \x reads any number of hex digits, and an octal escape reads any number of digits 0-7
      // after its first one. Each digit is shifted into a 16-bit value, and an unknown escape
      // letter writes nothing. Example: "\101" gives 65, the letter 'A'.
      if (!named && (e == 'x' || (e >= '0' && e <= '7'))) {
        const bool hex = e == 'x';
        // "\x" without a digit stands for nothing.
        const bool any = !hex || (i < n && isHex(static_cast<char16_t>(str[i])));
        char16_t value = hex ? 0 : static_cast<char16_t>(e - '0');
        while (i < n && (hex ? isHex(static_cast<char16_t>(str[i])) : (str[i] >= '0' && str[i] <= '7'))) {
          const char d = str[i++];
          value = static_cast<char16_t>(
              hex ? (value << 4) + static_cast<char16_t>(
                                       std::strchr(kHexDigits, d >= 'a' ? d - ('a' - 'A') : d) - kHexDigits)
                  : (value << 3) + (d - '0'));
        }
        if (any) text += QChar(value);
      }
      // Characters written by an escape are kept even when they are blanks, because chopLimit
      // moves past them.
      chopLimit = text.size();
    } else if (c == '"') {
      ++i;
      quoted = true;
      // Quotes toggle. Any quote marks the item as quoted, so its trailing blanks are not chopped,
      // and blanks after a closing quote are skipped in the input.
      inQuotes = !inQuotes;
      if (!inQuotes) {
        skipSpaces();
        chopLimit = text.size();
      }
    } else if (c == ',' && !inQuotes) {
      if (!quoted) chopSpaces();
      isList = true;
      list.append(text);
      text.clear();
      quoted = false;
      ++i;
      skipSpaces();
      chopLimit = 0;
    } else {
      // Plain bytes up to the next backslash, quote or comma are decoded from UTF-8 in one piece.
      qsizetype j = i + 1;
      while (j < n && str[j] != '\\' && str[j] != '"' && str[j] != ',') ++j;
      text += fromUtf8(str.sliced(i, j - i));
      i = j;
    }
  }
  // An open quote at the end makes the value unfinished, and ReadSettingsText then drops the line.
  if (inQuotes) return false;
  if (!quoted) chopSpaces();
  if (isList) list.append(text);
  return true;
}

// Gives a plain string list when no item starts with a single '@'; items starting with "@@" lose
// one '@'. Otherwise every original item goes through textVariant into a variant list. Example:
// ["@@a", "b"] gives ["@a", "b"], while ["@Size(1 2)", "b"] gives a QSize and "b".
QVariant listVariant(const QStringList& l) {
  QStringList out = l;
  for (qsizetype i = 0; i < out.size(); ++i) {
    if (!out[i].startsWith(QLatin1Char('@'))) continue;
    if (out[i].size() < 2 || out[i].at(1) != QLatin1Char('@')) {
      QVariantList variants;
      for (const QString& s : l) variants.append(textVariant(s));
      return variants;
    }
    out[i].remove(0, 1);
  }
  return out;
}

// ---- lines

bool isUtf8(QByteArrayView line) {
  // The decoder is stateless, so each line is judged on its own.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = decoder(line);
  return !decoder.hasError();
}

// Tab is the only byte below 0x20 a line may hold; the '\n' is already cut off and a trailing '\r'
// chopped.
bool hasControlBytes(QByteArrayView line) {
  for (const char c : line)
    if (static_cast<unsigned char>(c) < 0x20 && c != '\t') return true;
  return false;
}

// Turns a header name into the key prefix. "General" in any case is the top level, with no prefix.
// "%General" gives the section named by the text after the '%'. Anything else is unescaped and
// given a trailing '/'.
QString sectionOf(QByteArrayView name) {
  const QByteArrayView trimmed = name.trimmed();
  if (trimmed.compare("general", Qt::CaseInsensitive) == 0) return {};
  if (trimmed.compare("%general", Qt::CaseInsensitive) == 0)
    return QString::fromLatin1(trimmed.sliced(1)) + QLatin1Char('/');
  return unescapedKey(trimmed) + QLatin1Char('/');
}

// Damaged lines are dropped without a note here, and the answer is always true.
bool readSettingsDevice(QIODevice& device, QSettings::SettingsMap& map) {
  map = ReadSettingsText(device.readAll());
  return true;
}

bool writeSettingsDevice(QIODevice& device, const QSettings::SettingsMap& map) {
  const QByteArray text = SettingsText(map);
  // Qt's save file would answer a failed flush with success: check it here.
  return device.write(text) == text.size() && FlushFileDevice(device);
}

}  // namespace

QSettings::SettingsMap ReadSettingsText(const QByteArray& text, SettingsDamage* damage) {
  QSettings::SettingsMap map;
  QByteArrayView data(text);
  if (data.startsWith("\xEF\xBB\xBF")) data = data.sliced(3);
  // Line numbers start at 1 and count every line, including blank and comment lines.
  auto note = [damage](qsizetype number, const QString& what) {
    if (damage) damage->lines << QStringLiteral("line %1: %2").arg(number).arg(what);
  };
  QString section;
  qsizetype number = 0;
  for (qsizetype at = 0; at < data.size();) {
    qsizetype end = data.indexOf('\n', at);
    if (end < 0) end = data.size();
    QByteArrayView line = data.sliced(at, end - at);
    // at moves past the '\n'. A last line without one ends the loop, because at then passes
    // data.size().
    at = end + 1;
    ++number;
    if (line.endsWith('\r')) line.chop(1);
    // An over-long line is noted before any other test, so its bytes are never decoded.
    if (line.size() > kMaxSettingsLine) {
      note(number, QStringLiteral("%1 bytes long").arg(line.size()));
      continue;
    }
    const QByteArrayView trimmed = line.trimmed();
    // Blank lines and lines starting with ';' or '#' are skipped without a note, even when they
    // hold control bytes or broken UTF-8.
    if (trimmed.isEmpty() || trimmed.startsWith(';') || trimmed.startsWith('#')) continue;
    if (hasControlBytes(line) || !isUtf8(line)) {
      note(number, QStringLiteral("bytes that are no text"));
      continue;
    }
    // A header without ']' still opens a section named by the rest of the line, with a note. An
    // empty name returns to the top level and is noted only when the brackets are closed.
    if (trimmed.startsWith('[')) {
      const qsizetype close = trimmed.indexOf(']');
      const QByteArrayView name = close < 0 ? trimmed.sliced(1) : trimmed.sliced(1, close - 1);
      if (close < 0) note(number, QStringLiteral("a section header without \"]\""));
      if (name.trimmed().isEmpty()) {
        if (close >= 0) note(number, QStringLiteral("a section without a name"));
        section.clear();
        continue;
      }
      section = sectionOf(name);
      continue;
    }
    // The first '=' splits key from value, so a value may hold '=' while keys written by
    // appendEscapedKey carry it as %3D.
    const qsizetype equals = line.indexOf('=');
    const QByteArrayView keyText = equals < 0 ? QByteArrayView() : line.first(equals).trimmed();
    if (keyText.isEmpty()) {
      note(number,
           equals < 0 ? QStringLiteral("neither a section nor a setting") : QStringLiteral("no name"));
      continue;
    }
    QString value;
    QStringList list;
    bool isList = false;
    if (!unescapedValue(line.sliced(equals + 1), value, list, isList)) {
      note(number, QStringLiteral("an unfinished value"));
      continue;
    }
    // A later line with the same full key replaces the earlier one.
    map.insert(section + unescapedKey(keyText), isList ? listVariant(list) : textVariant(value));
  }
  return map;
}

// Keys without '/' go under [General]. Other keys go under a section named by their part before
// the first '/', with the rest, further slashes written as '\', as the key. std::map sorts
// sections and keys, and the empty top-level name sorts first.
QByteArray SettingsText(const QSettings::SettingsMap& map) {
  // Sections by their first key part, the general one first.
  std::map<QString, std::map<QString, QVariant>> sections;
  for (auto it = map.cbegin(); it != map.cend(); ++it) {
    const qsizetype slash = it.key().indexOf(QLatin1Char('/'));
    if (slash < 0)
      sections[QString()][it.key()] = it.value();
    else
      sections[it.key().left(slash)][it.key().mid(slash + 1)] = it.value();
  }
  QByteArray out;
  bool first = true;
  for (const auto& [name, keys] : sections) {
    if (!first) out += '\n';
    first = false;
    QByteArray header;
    appendEscapedKey(header, name);
    // A section really named "general" in any case is written as "%General", so that sectionOf
    // keeps it apart from the top level.
    if (header.isEmpty())
      header = "General";
    else if (header.compare("general", Qt::CaseInsensitive) == 0)
      header = "%General";
    out += '[' + header + "]\n";
    for (const auto& [key, value] : keys) {
      appendEscapedKey(out, key);
      out += '=';
      const int type = value.metaType().id();
      // A string list, or a variant list with any count but one, is written as comma-separated
      // items, and an empty one as "@Invalid()". A one-item variant list is passed whole to
      // variantText, which streams it as @Variant(...).
      if (type == QMetaType::QStringList || (type == QMetaType::QVariantList && value.toList().size() != 1)) {
        const QVariantList items = value.toList();
        if (items.isEmpty()) out += "@Invalid()";
        for (qsizetype i = 0; i < items.size(); ++i) {
          if (i) out += ", ";
          appendEscapedString(out, variantText(items[i]));
        }
      } else {
        appendEscapedString(out, variantText(value));
      }
      out += '\n';
    }
  }
  return out;
}

QSettings::Format SettingsFormat() {
  // The function-local static runs the lambda only on the first call. It registers the "conf"
  // format and makes it the default, so QSettings objects built afterwards use it.
  static const QSettings::Format format = [] {
    const QSettings::Format f =
        QSettings::registerFormat(QStringLiteral("conf"), readSettingsDevice, writeSettingsDevice);
    QSettings::setDefaultFormat(f);
    return f;
  }();
  return format;
}

// Answers empty when the file is missing or reads without damage. Otherwise the message lists at
// most five damaged lines plus a count of the rest; eight damaged lines show five and "and 3 more
// lines". The damaged copy is written first, and the file is rewritten only after that copy is
// stored, so a failed copy leaves the original untouched.
QString RepairSettingsFile(const QString& path) {
  QFile file(path);
  if (!file.exists()) return {};
  // An unreadable file gets a message, but nothing is written.
  if (!file.open(QIODevice::ReadOnly))
    return QStringLiteral(
               "The settings file \"%1\" cannot be read: %2. The program starts with its defaults.")
        .arg(QDir::toNativeSeparators(path), file.errorString());
  const QByteArray text = file.readAll();
  file.close();
  SettingsDamage damage;
  const QSettings::SettingsMap map = ReadSettingsText(text, &damage);
  if (damage.isEmpty()) return {};
  QStringList shown = damage.lines.mid(0, 5);
  if (damage.lines.size() > shown.size())
    shown << QStringLiteral("and %1 more lines").arg(damage.lines.size() - shown.size());
  const QString damaged = path + QStringLiteral(".damaged");
  QString message = QStringLiteral("The settings file \"%1\" is damaged:\n%2\n\n")
                        .arg(QDir::toNativeSeparators(path), shown.join(QLatin1Char('\n')));
  QString error;
  if (!WriteFileAtomically(damaged, text, &error))
    return message + QStringLiteral(
                         "The settings that could be read are used, but the file could not be kept "
                         "as \"%1\" (%2), so it is left as it is.")
                         .arg(QDir::toNativeSeparators(damaged), error);
  if (!WriteFileAtomically(path, SettingsText(map), &error))
    return message + QStringLiteral(
                         "The settings that could be read are used, but a clean file could not be "
                         "written: %1.")
                         .arg(error);
  return message + QStringLiteral(
                       "The settings that could be read are kept; the file was written anew, and the "
                       "damaged one is kept as \"%1\".")
                       .arg(QDir::toNativeSeparators(damaged));
}

}  // namespace qm
