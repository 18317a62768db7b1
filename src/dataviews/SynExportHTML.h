// Highlighted editor text as HTML: a stand-alone page (the file form) or
// the HTML clipboard form with its offsets description. Colours and font
// styles become span, font, b, i, u and strike elements; the text stays
// pre-formatted.
#pragma once

#include "dataviews/SynEditExport.h"

namespace qm::dataviews {

enum class THTMLFontSize { fs01, fs02, fs03, fs04, fs05, fs06, fs07, fsDefault };

class TSynExporterHTML : public TSynCustomExporter {
public:
  TSynExporterHTML();

  THTMLFontSize HTMLFontSize = THTMLFontSize::fs03;
  // Leaves out the html, head and body frame.
  bool CreateHTMLFragment = false;

  QString GetClipboardFormat() const override { return QStringLiteral("text/html"); }
  QString GetFormatName() const override { return QStringLiteral("HTML"); }

  // The clipboard form's description block (105 bytes) and the offsets it
  // gives, from the first byte of the description.
  struct ClipboardOffsets {
    int startHtml = 0, endHtml = 0, startFragment = 0, endFragment = 0;
  };
  static bool ParseClipboardDescription(const QByteArray& document, ClipboardOffsets& out);

  // "#RRGGBB" in double quotes.
  static QByteArray ColorToHTML(QRgb color);

protected:
  void CloseAttributes(bool bgChanged, bool fgChanged, int stylesToClose) override;
  void OpenAttributes(bool bgChanged, bool fgChanged, int stylesToOpen) override;
  void CloseLastAttributes() override;
  void OpenFirstAttributes(bool bgChanged, bool fgChanged, int styles) override;
  void WriteNewLine() override { AddNewLine(); }
  QByteArray GetHeader() override;
  QByteArray GetFooter() override;
  void EncodeWideChar(char32_t codePoint, QByteArray& out) override;
  // Receivers on this desktop take the part from <html> to its end, in UTF-8.
  void AddClipboardData(QMimeData& mime) const override;

private:
  // "#RRGGBB" with its quotes, or the digits and the closing quote only.
  void AddColor(QRgb color, bool openingQuote = true);
  void WriteBackgroundTag();
  void WriteColorTag();
  void WriteStyleOpenings();
  void WriteStyleClosings();
  // Whether the last change closed the style tags (they are then reopened
  // as a group).
  bool stylesClosed_ = false;
};

}  // namespace qm::dataviews
