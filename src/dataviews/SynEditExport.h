// Editor text, coloured by its highlighter, as a formatted document held in
// memory: the base of the HTML and RTF writers. The base walks the tokens,
// decides when colours and styles change, escapes characters and puts the
// header in front at the end; a writer supplies the markup. Documents are
// Windows-1252 bytes; a character without a code there goes through the
// writer's own escape.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <array>
#include <cstring>
#include <initializer_list>
#include <stdexcept>
#include <vector>

#include "platform/syn/SynHighlighterSQL.h"
#include "platform/syn/TextIndex.h"

class QMimeData;

namespace qm::dataviews {

// A file that could not be written; an older file is left as it was.
class EExportFileError : public std::runtime_error {
public:
  explicit EExportFileError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

struct ExportToken {
  int start = 0;  // characters into the line
  int length = 0;
  const TSynHighlighterAttributes* attr = nullptr;
};

// The tokens of the lines handed over one by one, with the state between
// lines carried by the source.
class ExportTokenSource {
public:
  virtual ~ExportTokenSource() = default;
  // Back to the state before a document's first line.
  virtual void ResetRange() = 0;
  // The tokens of one line (`lineNumber` 1-based) in order, covering it.
  virtual void LineTokens(const QString& line, int lineNumber, std::vector<ExportToken>& out) = 0;
};

// The program's SQL highlighter as a token source.
class SqlTokenSource final : public ExportTokenSource {
public:
  explicit SqlTokenSource(const TSynSQLSyn& highlighter) : syn_(highlighter) {}
  void ResetRange() override { state_ = SqlLineState::Normal; }
  void LineTokens(const QString& line, int lineNumber, std::vector<ExportToken>& out) override;

private:
  const TSynSQLSyn& syn_;
  int state_ = SqlLineState::Normal;
};

// The exporter's font: the document's default text.
struct ExportFont {
  QString Name = QStringLiteral("Courier New");
  int Size = 10;  // points
  QColor Color = Qt::black;
};

class TSynCustomExporter {
public:
  TSynCustomExporter();
  virtual ~TSynCustomExporter();
  TSynCustomExporter(const TSynCustomExporter&) = delete;
  TSynCustomExporter& operator=(const TSynCustomExporter&) = delete;

  // The document built so far.
  const QByteArray& Buffer() const { return buffer_; }
  // Its size in bytes; while a range is exported, the body's so far.
  int GetBufferSize() const { return static_cast<int>(len_ - gap_); }

  // The background of the document; white, also on a dark desktop.
  QColor Color = Qt::white;
  // The file-dialog filter the writer suggests.
  QString DefaultFilter;
  // Token backgrounds are written only when this is on.
  bool UseBackground = false;

  bool ExportAsText() const { return exportAsText_; }
  // The stand-alone file form, put on the clipboard as plain text. A change
  // empties the buffer.
  void SetExportAsText(bool value);

  const ExportFont& Font() const { return font_; }
  void SetFont(const ExportFont& font) { font_ = font; }
  void ResetFont() { font_ = ExportFont(); }

  // "Untitled" when set empty.
  QString Title() const { return title_; }
  void SetTitle(const QString& title);

  // The highlighter whose tokens are exported; a change empties the buffer.
  TSynSQLSyn* Highlighter() const { return highlighter_; }
  void SetHighlighter(TSynSQLSyn* highlighter);
  // Another token source (not owned) in place of the highlighter.
  void SetTokenSource(ExportTokenSource* source);

  // The whole of `lines`.
  bool ExportAll(const QStringList& lines);
  // From `start` to `stop` (1-based columns and rows, stop's column not
  // included). False, and the buffer untouched, when there is nothing to
  // export: no lines, no highlighter, a start beyond the last line, an
  // empty or reversed range.
  bool ExportRange(const QStringList& lines, RowCol start, RowCol stop);
  // Several exporters over the same range; those with the same highlighter
  // share one walk over its tokens. False when nothing was exported.
  static bool ExportRange(std::initializer_list<TSynCustomExporter*> exporters, const QStringList& lines,
                          RowCol start, RowCol stop);

  // The MIME type of the writer's own clipboard form.
  virtual QString GetClipboardFormat() const { return QStringLiteral("text/plain"); }
  virtual QString GetFormatName() const { return {}; }
  // Adds the document to `mime`: as plain text in the file form, otherwise
  // in the writer's own clipboard form.
  void AddToMimeData(QMimeData& mime) const;
  // Puts the document alone on the clipboard.
  void CopyToClipboard() const;
  // Writes the whole buffer; throws EExportFileError, and an older file
  // stays, when it cannot be written.
  void SaveToFile(const QString& fileName) const;

  virtual void Clear();

  // Bytes replaced in the document, one entry per byte value.
  std::array<QByteArray, 256> ReplaceReserved;

protected:
  virtual void CloseAttributes(bool bgChanged, bool fgChanged, int stylesToClose) = 0;
  virtual void OpenAttributes(bool bgChanged, bool fgChanged, int stylesToOpen) = 0;
  virtual void CloseLastAttributes() = 0;
  virtual void OpenFirstAttributes(bool bgChanged, bool fgChanged, int styles) = 0;
  virtual void WriteNewLine() = 0;
  virtual QByteArray GetHeader() = 0;
  virtual QByteArray GetFooter() = 0;
  // A character (a whole code point) that Windows-1252 lacks.
  virtual void EncodeWideChar(char32_t codePoint, QByteArray& out);
  // The writer's own clipboard form of the buffer.
  virtual void AddClipboardData(QMimeData& mime) const;

  void ApplyTokenAttribute(bool isSpace, const TSynHighlighterAttributes& attr);
  // Appends a token's text with the reserved bytes replaced.
  void ReplaceReservedChars(QStringView token);

  void AddData(const char* data, qsizetype size);
  void AddData(const QByteArray& data) { AddData(data.constData(), data.size()); }
  void AddData(const char* data) { AddData(data, qsizetype(std::strlen(data))); }
  void AddNumber(int value);
  void AddNewLine() { AddData("\r\n", 2); }
  // Puts `data` in front of everything written so far.
  void InsertData(const QByteArray& data);

  // The colour a token attribute gives, or `fallback` where it sets none.
  static QRgb ValidatedColor(const QColor& c, QRgb fallback) { return c.isValid() ? c.rgb() : fallback; }
  QRgb BackgroundRgb() const { return Color.rgb(); }
  QRgb FontRgb() const { return font_.Color.rgb(); }

  bool FirstAttribute = true;
  QRgb LastBG = 0;
  QRgb LastFG = 0;
  int LastStyle = 0;

private:
  void BeginRange(int lineCount);
  void ExportTokenText(QStringView text, const TSynHighlighterAttributes& attr);
  void EndRange();
  bool SameSource(const TSynCustomExporter& other) const;

  // Room for space at the end, growing by doubling.
  void Reserve(qsizetype more);

  struct Look {
    const TSynHighlighterAttributes* attr;
    QRgb bg, fg;
    int style;
  };
  const Look& LookOf(const TSynHighlighterAttributes& attr);

  QByteArray buffer_;
  qsizetype len_ = 0;
  std::vector<Look> looks_;
  // Unused bytes in front of the body while a range is exported: the header
  // goes there without moving the body.
  qsizetype gap_ = 0;
  std::array<bool, 256> reserved_{};
  qsizetype maxReplace_ = 10;
  bool exportAsText_ = false;
  ExportFont font_;
  QString title_;
  QPointer<TSynSQLSyn> highlighter_;
  ExportTokenSource* tokenSource_ = nullptr;
};

}  // namespace qm::dataviews
