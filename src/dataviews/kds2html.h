// The rows of a data set as one HTML table between header and footer lines:
// a row of field labels, then one row per record. The table description
// pages are written with it.
#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

#include "platform/grid/RowSource.h"

namespace qm::dataviews {

class TKDataSetToHTML;

enum TTableFrameType { ftNONE, ftVoid, ftAbove, ftBelow, ftHsides, ftLhs, ftRhs, ftVsides, ftBox };
enum TKHtmlButtonLocation { butNone, butHeaderFooter, butBody };

// A navigation button; kept with the writer's settings, never written.
struct TKHTMLButton {
  bool visible = true;
  QString onClickHTML;
  QString ButtonName;
  QString ButtonValue;
  QString ButtonMacro;
};

// The attributes of the table tag. Negative numbers are ignored.
class TKHTMLTableAttrib {
public:
  int cellpadding() const { return cellpadding_; }
  void setCellpadding(int v) {
    if (v >= 0) cellpadding_ = v;
  }
  int border() const { return border_; }
  void setBorder(int v) {
    if (v >= 0) border_ = v;
  }
  int cellspacing() const { return cellspacing_; }
  void setCellspacing(int v) {
    if (v >= 0) cellspacing_ = v;
  }
  QString vAlign = QStringLiteral("center");
  QString style;
  QString styleClass;
  QString BGColor = QStringLiteral("#ffffff");
  QString Background;
  QString hAlign;
  QString BorderColor = QStringLiteral("#000000");
  TTableFrameType FrameValue = ftNONE;

  // `name="value" ` for each attribute set, in a fixed order; ends with a blank.
  QString AttributesText() const;

private:
  int cellpadding_ = 2;
  int border_ = 1;
  int cellspacing_ = 0;
};

// `attributes` and `cellData` may be changed; the header row is row 0 and
// columns count the visible fields from 1. `cellData` holds HTML: the
// field's text escaped, or "&nbsp" for an empty one; what the handler
// leaves there is written as it stands.
using TKHTMLFormatCellEvent =
    std::function<void(TKDataSetToHTML* sender, int cellRow, int cellColumn, const QString& fieldName,
                       QString& attributes, QString& cellData)>;
using TKHTMLFormatTableEvent = std::function<void(TKDataSetToHTML* sender, TKHTMLTableAttrib& tableAttrib)>;

// "&", "<", ">" and '"' as entities.
QString HTMLEscape(const QString& text);
// What every page written declares, so that no browser has to guess.
inline constexpr char kHTMLCharset[] =
    "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">";
// The lines with kHTMLCharset right after the <head> tag (after <html>
// without one, at the start without either).
QStringList DeclareHTMLCharset(QStringList lines);
// Writes `lines` with the charset declared, each ended by CR LF, in
// Windows-1252 with "&#N;" for a character it lacks; the file is replaced
// whole or left as it was. Throws with the file system's reason.
void SaveHTMLLines(const QString& fileName, const QStringList& lines);

class TKDataSetToHTML {
public:
  TKDataSetToHTML();
  TKDataSetToHTML(const TKDataSetToHTML&) = delete;
  TKDataSetToHTML& operator=(const TKDataSetToHTML&) = delete;

  // Not owned; forgotten when the source goes away.
  QPointer<grid::RowSource> DataSet;
  QStringList Header;
  QStringList Footer;
  int pageSize() const { return pageSize_; }
  void setPageSize(int v) {
    if (v >= 0) pageSize_ = v;
  }
  TKHTMLFormatCellEvent OnFormatCell;
  TKHTMLButton FirstButton;
  TKHTMLButton PreviousButton;
  TKHTMLButton NextButton;
  TKHTMLButton LastButton;
  TKHtmlButtonLocation buttonLocation = butNone;
  bool LowercaseLabels = true;
  TKHTMLTableAttrib tableAttributes;
  TKHTMLFormatTableEvent onFormatTable;

  // Header, table and footer into `lines` (replaced). Throws "Strings not
  // assigned" without a list, and when there is no data set.
  void BuildTable(QStringList* lines);
  // Gives an empty Header or Footer a plain page's lines (they stay), then
  // writes the document as SaveHTMLLines does.
  void SaveToFile(const QString& fileName);

  // The record being written, 1 for the first.
  int currentRow() const { return row_; }

private:
  QString cellText(int row, int column) const;

  int pageSize_ = 10;
  int row_ = 0;
};

}  // namespace qm::dataviews
