// Reading and writing editor documents: UTF-8 (with or without BOM), UTF-16
// and UTF-32 by their byte order mark, and Windows-1252 for files that are
// not valid UTF-8 (scripts made on Windows). The document keeps its
// encoding and line breaks when it is written back.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <stdexcept>

#include "platform/syn/TextIndex.h"

namespace qm {

// The UTF-16 and UTF-32 forms are written with their byte order mark.
enum class TextEncoding { Utf8, Utf8Bom, Windows1252, Utf16LE, Utf16BE, Utf32LE, Utf32BE };

struct DecodedText {
  QStringList lines;  // without line breaks; a final break gives a last empty line
  LineBreak lineBreak = LineBreak::LF;
  TextEncoding encoding = TextEncoding::Utf8;
  // Why `lines` are not the file's whole text (NUL characters, which an
  // editor cannot hold and which show as U+2400; bytes that are not valid
  // in the encoding); empty when they are. Such a text must never be
  // written back over its file.
  QString problem;
};

DecodedText DecodeText(const QByteArray& bytes);
// Lines joined by `lb`, encoded. Windows-1252 falls back to UTF-8 when a
// character has no code there, so nothing typed is lost.
QByteArray EncodeText(const QStringList& lines, LineBreak lb, TextEncoding enc);

QString DecodeWindows1252(const QByteArray& bytes);
// `ok` is false when some character has no code in Windows-1252 (written as "?").
QByteArray EncodeWindows1252(const QString& text, bool* ok);
// Appends `text` in Windows-1252 to `out`; each character without a code
// there (a whole code point: a surrogate pair is one, an unpaired surrogate
// too) goes through `fallback`, which appends what stands for it.
using Cp1252Fallback = void (*)(char32_t codePoint, QByteArray& out);
void AppendWindows1252(QByteArray& out, QStringView text, Cp1252Fallback fallback);
// The Windows-1252 byte of one UTF-16 unit; -1 when it has none.
int Windows1252Code(char16_t u);

// Reads a whole file as text (as above); false when it cannot be read.
bool ReadTextFile(const QString& path, DecodedText& out, QString* error = nullptr);

// A file that could not be read into an editor: 'Cannot open file "<path>".
// <reason>'. A caller that names the file itself shows the reason alone.
class EFileOpenError : public std::runtime_error {
public:
  EFileOpenError(const QString& path, const QString& reason);
  QString Path;
  QString Reason;
};

}  // namespace qm
