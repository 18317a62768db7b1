// Reading and writing editor documents: UTF-8 (with or without BOM), and
// Windows-1252 for files that are not valid UTF-8 (scripts made on Windows).
// The document keeps its encoding and line breaks when it is written back.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "platform/syn/TextIndex.h"

namespace qm {

enum class TextEncoding { Utf8, Utf8Bom, Windows1252 };

struct DecodedText {
  QStringList lines;  // without line breaks; a final break gives a last empty line
  LineBreak lineBreak = LineBreak::LF;
  TextEncoding encoding = TextEncoding::Utf8;
};

DecodedText DecodeText(const QByteArray& bytes);
// Lines joined by `lb`, encoded. Windows-1252 falls back to UTF-8 when a
// character has no code there, so nothing typed is lost.
QByteArray EncodeText(const QStringList& lines, LineBreak lb, TextEncoding enc);

QString DecodeWindows1252(const QByteArray& bytes);
// `ok` is false when some character has no code in Windows-1252 (written as "?").
QByteArray EncodeWindows1252(const QString& text, bool* ok);

// Reads a whole file as text (as above); false when it cannot be read.
bool ReadTextFile(const QString& path, DecodedText& out, QString* error = nullptr);

}  // namespace qm
