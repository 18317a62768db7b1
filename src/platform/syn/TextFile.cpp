/*
 * Converts between file bytes and editor lines. DecodeText takes its encoding from a byte order
 * mark. Without one it tries UTF-8 and falls back to Windows-1252, notes any decoding or NUL
 * problem, then splits the text into lines and detects the line break. EncodeText joins the lines
 * and writes them in the chosen encoding, using UTF-8 as the last resort. The Windows-1252 helpers
 * share one table for 0x80..0x9F; every other byte maps to the code point of the same value.
 */
#include "platform/syn/TextFile.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>

namespace qm {

namespace {

// 0x80..0x9F of Windows-1252; 0 where the code page has no character.
constexpr char16_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

QString DecodeWindows1252(const QByteArray& bytes) {
  QString out;
  // Each byte gives exactly one character, so the output is as long as the input.
  out.reserve(bytes.size());
  for (char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    // The five codes without a character keep their byte value as C1 controls.
    if (b >= 0x80 && b < 0xA0 && kCp1252High[b - 0x80] != 0)
      out.append(QChar(kCp1252High[b - 0x80]));
    else
      out.append(QChar(b));
  }
  return out;
}

QByteArray EncodeWindows1252(const QString& text, bool* ok) {
  QByteArray out;
  out.reserve(text.size());
  bool good = true;
  for (QChar c : text) {
    const char16_t u = c.unicode();
    // Characters below 0x80, in 0xA0..0xFF, or among the five unassigned C1 codes are written as
    // their own byte value, the reverse of the decoder.
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF) || (u >= 0x80 && u < 0xA0 && kCp1252High[u - 0x80] == 0)) {
      out.append(static_cast<char>(u));
      continue;
    }
    int found = -1;
    for (int i = 0; i < 32; ++i)
      if (kCp1252High[i] == u && u != 0) found = i;
    // A character the code page lacks becomes '?' and clears `ok`, so the caller can tell the
    // result lost characters.
    if (found < 0) {
      good = false;
      out.append('?');
    } else {
      out.append(static_cast<char>(0x80 + found));
    }
  }
  if (ok) *ok = good;
  return out;
}

// Answers the Windows-1252 byte for `u`, or -1 when the code page has no such character.
int Windows1252Code(char16_t u) {
  if (u < 0x80 || (u >= 0xA0 && u <= 0xFF) || (u >= 0x80 && u < 0xA0 && kCp1252High[u - 0x80] == 0)) return u;
  for (int k = 0; k < 32; ++k)
    if (kCp1252High[k] == u) return 0x80 + k;
  return -1;
}

void AppendWindows1252(QByteArray& out, QStringView text, Cp1252Fallback fallback) {
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t u = text[i].unicode();
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF) || (u >= 0x80 && u < 0xA0 && kCp1252High[u - 0x80] == 0)) {
      out.append(static_cast<char>(u));
      continue;
    }
    int found = -1;
    for (int k = 0; k < 32 && found < 0; ++k)
      if (kCp1252High[k] == u) found = k;
    if (found >= 0) {
      out.append(static_cast<char>(0x80 + found));
      continue;
    }
    char32_t cp = u;
    // A valid surrogate pair is joined into one code point and both units are consumed, so the
    // fallback sees a whole character; a lone surrogate goes to it unchanged.
    if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
      cp = QChar::surrogateToUcs4(u, text[i + 1].unicode());
      ++i;
    }
    fallback(cp, out);
  }
}

namespace {

struct Bom {
  const char* bytes;
  int size;
  TextEncoding encoding;
  QStringConverter::Encoding converter;
  const char* name;
};

// UTF-32 LE before UTF-16 LE: its mark starts with the same two bytes.
const Bom kBoms[] = {
    {"\xFF\xFE\x00\x00", 4, TextEncoding::Utf32LE, QStringConverter::Utf32LE, "UTF-32"},
    {"\x00\x00\xFE\xFF", 4, TextEncoding::Utf32BE, QStringConverter::Utf32BE, "UTF-32"},
    {"\xEF\xBB\xBF", 3, TextEncoding::Utf8Bom, QStringConverter::Utf8, "UTF-8"},
    {"\xFF\xFE", 2, TextEncoding::Utf16LE, QStringConverter::Utf16LE, "UTF-16"},
    {"\xFE\xFF", 2, TextEncoding::Utf16BE, QStringConverter::Utf16BE, "UTF-16"},
};

const Bom* bomOf(TextEncoding enc) {
  for (const Bom& b : kBoms)
    if (b.encoding == enc) return &b;
  return nullptr;
}

}  // namespace

DecodedText DecodeText(const QByteArray& bytes) {
  DecodedText d;
  QString text;
  const Bom* bom = nullptr;
  for (const Bom& b : kBoms)
    if (bytes.startsWith(QByteArray::fromRawData(b.bytes, b.size))) {
      bom = &b;
      break;
    }
  if (bom) {
    d.encoding = bom->encoding;
    const QByteArray payload = bytes.mid(bom->size);
    QStringDecoder dec(bom->converter, QStringDecoder::Flag::Stateless);
    text = dec.decode(payload);
    // The decoder puts U+FFFD for a cut or invalid unit without always
    // saying so: only a text that encodes back to the same bytes is whole.
    QStringEncoder enc(bom->converter, QStringEncoder::Flag::Stateless);
    if (dec.hasError() || QByteArray(enc.encode(text)) != payload)
      d.problem = QStringLiteral("it is not valid %1 text").arg(QLatin1String(bom->name));
  } else {
    QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Any UTF-8 error switches the whole text to Windows-1252, which decodes every byte; otherwise
    // d.encoding keeps the default DecodedText gives it.
    text = dec.decode(bytes);
    if (dec.hasError()) {
      d.encoding = TextEncoding::Windows1252;
      text = DecodeWindows1252(bytes);
    }
  }
  // NUL is shown as U+2400, so no zero character reaches the lines. A BOM decoding problem found
  // earlier keeps its message.
  if (text.contains(QChar(0))) {
    text.replace(QChar(0), QChar(0x2400));
    if (d.problem.isEmpty())
      d.problem = QStringLiteral(
          "it contains NUL characters (binary data, or UTF-16 or UTF-32 text without a byte order mark)");
  }
  d.lineBreak = DetectLineBreak(text);
  d.lines = SplitLines(text);
  return d;
}

QByteArray EncodeText(const QStringList& lines, LineBreak lb, TextEncoding enc) {
  const QString text = lines.join(LineBreakText(lb));
  if (enc == TextEncoding::Windows1252) {
    bool ok = false;
    // When the text has characters outside Windows-1252, the code falls through to plain UTF-8
    // with no mark, since bomOf finds no mark for Windows-1252.
    QByteArray b = EncodeWindows1252(text, &ok);
    if (ok) return b;
  }
  // UTF-8 with a mark is left to the toUtf8 branch below, which adds its three bytes.
  if (const Bom* bom = bomOf(enc); bom && enc != TextEncoding::Utf8Bom) {
    QStringEncoder encoder(bom->converter, QStringEncoder::Flag::Stateless);
    QByteArray out = encoder.encode(text);
    return out.prepend(bom->bytes, bom->size);
  }
  QByteArray out = text.toUtf8();
  if (enc == TextEncoding::Utf8Bom) out.prepend("\xEF\xBB\xBF");
  return out;
}

bool ReadTextFile(const QString& path, DecodedText& out, QString* error) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    if (error) *error = f.errorString();
    return false;
  }
  // Decoding problems do not make the read fail; they come back in out.problem. Only a failure to
  // open answers false, with the device's message.
  out = DecodeText(f.readAll());
  return true;
}

EFileOpenError::EFileOpenError(const QString& path, const QString& reason)
    : std::runtime_error(QStringLiteral("Cannot open file \"%1\". %2").arg(path, reason).toStdString()),
      Path(path),
      Reason(reason) {}

}  // namespace qm
