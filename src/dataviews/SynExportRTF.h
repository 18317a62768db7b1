// Highlighted editor text as Rich Text Format: a font table, a colour table
// of the colours the text uses (in order of first use), and control words
// for colours and font styles.
#pragma once

#include <vector>

#include "dataviews/SynEditExport.h"

namespace qm::dataviews {

class TSynExporterRTF : public TSynCustomExporter {
public:
  TSynExporterRTF();

  QString GetClipboardFormat() const override { return QStringLiteral("text/rtf"); }
  QString GetFormatName() const override { return QStringLiteral("RTF"); }
  void Clear() override;

  // The colours used, in order of first use; a colour's index is its place.
  const std::vector<QRgb>& ColorList() const { return colorList_; }

protected:
  void CloseAttributes(bool bgChanged, bool fgChanged, int stylesToClose) override;
  void OpenAttributes(bool bgChanged, bool fgChanged, int stylesToOpen) override;
  void CloseLastAttributes() override {}
  void OpenFirstAttributes(bool bgChanged, bool fgChanged, int styles) override {
    OpenAttributes(bgChanged, fgChanged, styles);
  }
  void WriteNewLine() override { AddData("\r\n\\par "); }
  QByteArray GetHeader() override;
  QByteArray GetFooter() override { return "}"; }
  // \uN? for each UTF-16 unit, N signed 16-bit.
  void EncodeWideChar(char32_t codePoint, QByteArray& out) override;
  // Under both names receivers look for.
  void AddClipboardData(QMimeData& mime) const override;

private:
  int ColorIndex(QRgb color);

  bool attributesChanged_ = false;
  std::vector<QRgb> colorList_;
};

}  // namespace qm::dataviews
