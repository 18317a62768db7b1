/*
 * Turns a row source into HTML table lines and saves them as a page. BuildTable fetches every row,
 * then writes the Header lines and a table tag with the configured attributes. After that come a
 * header row of visible field labels, one row per record and the Footer lines, with OnFormatCell
 * given each cell's attributes and text to change. SaveToFile supplies a default header and footer
 * when empty and hands the lines to SaveHTMLLines. SaveHTMLLines inserts the charset declaration
 * and writes Windows-1252 bytes to the file in one atomic write.
 */
#include "dataviews/kds2html.h"

#include <QDir>
#include <QLocale>
#include <QRegularExpression>
#include <stdexcept>

#include "platform/files/AtomicFile.h"
#include "platform/syn/TextFile.h"

namespace qm::dataviews {

namespace {

TKHTMLButton button(const char* name, const char* value, const char* macro) {
  TKHTMLButton b;
  b.ButtonName = QString::fromLatin1(name);
  b.ButtonValue = QString::fromLatin1(value);
  b.ButtonMacro = QString::fromLatin1(macro);
  return b;
}

// Appends name="value" and a blank. The value is written as given, with no escaping.
void attribute(QString& out, const char* name, const QString& value) {
  out += QString::fromLatin1(name) + QStringLiteral("=\"") + value + QStringLiteral("\" ");
}

// Handed to AppendWindows1252 for a code point it cannot encode. For example, code point 1046
// becomes "&#1046;".
void numericReference(char32_t cp, QByteArray& out) {
  out += "&#" + QByteArray::number(static_cast<quint32>(cp)) + ';';
}

}  // namespace

// Each character is looked at once; the four markup characters become entities and everything else
// is copied.
QString HTMLEscape(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    switch (c.unicode()) {
      case u'&': out += QStringLiteral("&amp;"); break;
      case u'<': out += QStringLiteral("&lt;"); break;
      case u'>': out += QStringLiteral("&gt;"); break;
      case u'"': out += QStringLiteral("&quot;"); break;
      default: out += c;
    }
  }
  return out;
}

QStringList DeclareHTMLCharset(QStringList lines) {
  // Right after the page's <head> tag, else after <html>, else first of all.
  for (const char* tag : {"<head(\\s[^>]*)?>", "<html(\\s[^>]*)?>"}) {
    // The pattern requires whitespace or ">" right after the tag name, so "<header>" or "<htmlx>"
    // does not count. The <head> pass scans every line before the <html> pass starts.
    const QRegularExpression re(QString::fromLatin1(tag), QRegularExpression::CaseInsensitiveOption);
    for (QString& line : lines) {
      const QRegularExpressionMatch m = re.match(line);
      if (!m.hasMatch()) continue;
      // Inserted right after the matched tag's end. For example "<head> <title>" becomes "<head>"
      // + meta + " <title>".
      line.insert(m.capturedEnd(), QLatin1String(kHTMLCharset));
      return lines;
    }
  }
  // An empty list gets one line to carry the declaration.
  if (lines.isEmpty()) lines << QString();
  lines.first().prepend(QLatin1String(kHTMLCharset));
  return lines;
}

void SaveHTMLLines(const QString& fileName, const QStringList& lines) {
  QByteArray bytes;
  for (const QString& line : DeclareHTMLCharset(lines)) {
    AppendWindows1252(bytes, line, numericReference);
    // Every line ends with CR LF, the last one included.
    bytes += "\r\n";
  }
  QString error;
  if (!WriteFileAtomically(fileName, bytes, &error))
    throw std::runtime_error(QStringLiteral("Cannot write file \"%1\". %2")
                                 .arg(QDir::toNativeSeparators(fileName), error)
                                 .toStdString());
}

QString TKHTMLTableAttrib::AttributesText() const {
  // Indexed by the TTableFrameType value, so the order must match the enum. ftNONE is never
  // written.
  static const char* const kFrames[] = {"",    "void", "above",  "below", "hsides",
                                        "lhs", "rhs",  "vsides", "box"};
  QString s;
  if (!Background.isEmpty()) attribute(s, "Background", Background);
  if (!BGColor.isEmpty()) attribute(s, "bgColor", BGColor);
  // border, cellpadding and cellspacing are always written. The defaults give bgColor="#ffffff"
  // border="1" Bordercolor="#000000" cellpadding="2" cellspacing="0" Align="center".
  attribute(s, "border", QString::number(border_));
  if (!BorderColor.isEmpty()) attribute(s, "Bordercolor", BorderColor);
  attribute(s, "cellpadding", QString::number(cellpadding_));
  attribute(s, "cellspacing", QString::number(cellspacing_));
  if (!vAlign.isEmpty()) attribute(s, "Align", vAlign);
  if (!hAlign.isEmpty()) attribute(s, "halign", hAlign);
  if (!style.isEmpty()) attribute(s, "STYLE", style);
  if (!styleClass.isEmpty()) attribute(s, "CLASS", styleClass);
  if (FrameValue != ftNONE) attribute(s, "FRAME", QString::fromLatin1(kFrames[FrameValue]));
  return s;
}

TKDataSetToHTML::TKDataSetToHTML()
    : FirstButton(button("BtnFirst", "First", "<%~First%>")),
      PreviousButton(button("BtnPrevious", "Previous", "<%~Previous%>")),
      NextButton(button("BtnNext", "Next", "<%~Next%>")),
      LastButton(button("BtnLast", "Last", "<%~Last%>")) {}

QString TKDataSetToHTML::cellText(int row, int column) const {
  const grid::FieldInfo f = DataSet->field(column);
  // A non-null currency value uses the current locale with no symbol and two decimals. A null
  // value, or any other field type, uses the source's display text.
  if (f.type == grid::FieldType::Currency && !DataSet->isNull(row, column))
    return QLocale().toCurrencyString(DataSet->value(row, column).toDouble(), QString(), 2);
  return DataSet->displayText(row, column);
}

void TKDataSetToHTML::BuildTable(QStringList* lines) {
  if (!lines) throw std::runtime_error("Strings not assigned");
  if (!DataSet) throw std::runtime_error("DataSet not assigned");
  grid::RowSource& ds = *DataSet;
  // Fetching all rows first makes rowCount cover the whole data set, for both the rows attribute
  // and the loop.
  ds.fetchAll();
  lines->clear();
  *lines = Header;
  const int fields = ds.columnCount();
  lines->append(QStringLiteral("<table rows=\"%1\" ").arg(ds.rowCount()) + tableAttributes.AttributesText() +
                QLatin1Char('>'));

  lines->append(QStringLiteral("<tr>"));
  int c = 0;
  // c counts only visible fields, so a hidden field shifts the column numbers the handler sees.
  for (int i = 0; i < fields; ++i) {
    const grid::FieldInfo f = ds.field(i);
    if (!f.visible) continue;
    ++c;
    QString text = HTMLEscape(f.label());
    QString attributes;
    if (OnFormatCell) OnFormatCell(this, 0, c, f.name, attributes, text);
    lines->append(QStringLiteral("<th ") + attributes + QStringLiteral(" >") + text +
                  QStringLiteral(" </th>"));
  }
  lines->append(QStringLiteral("</tr>"));

  const int rows = ds.rowCount();
  // row_ is a member, so a handler can read currentRow() during its call.
  for (row_ = 1; row_ <= rows; ++row_) {
    lines->append(QStringLiteral("<tr>"));
    c = 0;
    for (int i = 0; i < fields; ++i) {
      const grid::FieldInfo f = ds.field(i);
      if (!f.visible) continue;
      ++c;
      QString text = HTMLEscape(cellText(row_ - 1, i));
      // The placeholder is set before the handler runs, so the handler sees it too.
      if (text.isEmpty()) text = QStringLiteral("&nbsp");
      QString attributes;
      if (OnFormatCell) OnFormatCell(this, row_, c, f.name, attributes, text);
      lines->append(QStringLiteral("<td nowrap ") + attributes + QStringLiteral(" >") + text +
                    QStringLiteral(" </td>"));
    }
    lines->append(QStringLiteral("</tr>"));
  }
  lines->append(QStringLiteral("</table>"));
  *lines += Footer;
}

void TKDataSetToHTML::SaveToFile(const QString& fileName) {
  // Defaults are stored on the object and used again on later calls.
  if (Header.isEmpty())
    Header << QStringLiteral("<html>") << QStringLiteral("<head> <title> DataSet </title> </head>")
           << QStringLiteral("<body>");
  if (Footer.isEmpty()) Footer << QStringLiteral("</body>") << QStringLiteral("</html>");
  QStringList lines;
  BuildTable(&lines);
  SaveHTMLLines(fileName, lines);
}

}  // namespace qm::dataviews
