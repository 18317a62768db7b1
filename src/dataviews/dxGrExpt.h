// A result grid written to a file: an Excel 4.0 worksheet (BIFF4), an HTML
// 3.2 page that looks like the grid, or an XML document with an XSL
// stylesheet beside it. The writers read the grid's columns, look and node
// tree as they go and stream into a temporary file: a file is written whole
// or not at all, and an older file survives a failed export.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/files/AtomicFile.h"
#include "platform/grid/DataGrid.h"

namespace qm::dataviews {

// Why an export failed (the file, a write, a limit of the format); nothing
// was written, or an older file was kept.
class EGridExportError : public std::runtime_error {
public:
  explicit EGridExportError(const QString& message) : std::runtime_error(message.toStdString()) {}
  QString Message() const { return QString::fromStdString(what()); }
};

// The only ways in. `saveAll` false exports the selected rows (every row
// when nothing is selected). Failures throw (EGridExportError, or the row
// source's own error); the target is then left as it was.
void ExportGridToXLS(grid::DataGrid* grid, const QString& fileName, bool saveAll);
void ExportGridToHTML(grid::DataGrid* grid, const QString& fileName, bool saveAll);
void ExportGridToXML(grid::DataGrid* grid, const QString& fileName, bool saveAll);

// What the writers share: the output file and the walk over the rows.
class TdxDBGridExport {
public:
  virtual ~TdxDBGridExport();

  QString FileName;
  grid::DataGrid* Grid = nullptr;
  bool SaveAll = true;
  int RowIndex = 0;  // the next free output row

  // Writes the whole document to FileName, or nothing at all.
  void Execute();

protected:
  // Checks the format's limits before any file exists; throws to refuse.
  virtual void CheckLimits() {}
  // Writes further files before the document (the stylesheet of the XML
  // export); called after the document's file opened.
  virtual void BeforeDocument() {}
  // The file written by BeforeDocument, committed together with the document.
  virtual AtomicFile* CompanionFile() { return nullptr; }
  virtual void BeginDocument() {}
  virtual void EndDocument() {}
  virtual void WriteHeader() {}
  virtual void WriteFooter() {}
  virtual void WriteNode(const grid::GridNode& node) = 0;

  grid::GridModel* model() const { return Grid->gridModel(); }
  int groupCount() const { return model()->groupCount(); }
  // The exported columns: one band, the visible columns in display order.
  const std::vector<int>& columns() const { return columns_; }
  // Calls `visit` for every exported node, in tree order.
  template <typename F>
  void forEachExportedNode(F&& visit) const;
  // Every row the grid shows is exported (not only the selected ones).
  bool exportsAllRows() const { return all_; }
  int exportedNodeCount() const;

  // Output, buffered; a failed write throws.
  QByteArray& out() { return buffer_; }
  void flushIfFull() {
    if (buffer_.size() >= kFlushSize) flush();
  }
  void flush();

private:
  static constexpr qsizetype kFlushSize = 1 << 16;
  void WriteDocument();
  void collectSelection();

  std::vector<int> columns_;
  bool all_ = true;
  std::vector<grid::GridNode> selection_;  // tree order; used when !all_
  AtomicFile* file_ = nullptr;
  QByteArray buffer_;
};

class TdxDBGridExportExcel : public TdxDBGridExport {
public:
  // Worksheet limits the format and its readers impose.
  static constexpr int kMaxRows = 16384;
  static constexpr int kMaxExportedColumns = 246;
  static constexpr int kMaxSheetColumns = 256;
  static constexpr int kMaxLabelBytes = 2072;
  static constexpr int kMaxColumnWidth = 65280;

protected:
  void CheckLimits() override;
  void BeginDocument() override;
  void EndDocument() override;
  void WriteHeader() override;
  void WriteFooter() override;
  void WriteNode(const grid::GridNode& node) override;

private:
  // What the footer needs to know of an exported column's cells.
  struct ColumnCells {
    int timeXf = -1;            // a date and time column: the format of values with a time of day
    bool textInstead = false;   // a value the format cannot hold was written as its text
    int groupFooterLabels = 0;  // group-footer texts written into the column
  };

  void record(quint16 type, quint16 length);
  void u8(int v) { out().append(static_cast<char>(v & 0xFF)); }
  void u16(int v);
  void u32(quint32 v);
  void blank(int row, int col, int xf);
  void label(int row, int col, int xf, const QString& text, int maxChars = -1);
  // False when the value is not finite: its text was written instead.
  bool number(int row, int col, int xf, double value);
  void integer(int row, int col, int xf, qint64 value);
  // False when the sheet cannot hold the date (before 1900): `text` was written instead.
  bool date(int row, int col, int xf, int timeXf, const QVariant& value, grid::FieldType type,
            const QString& text);
  int dateXf(int xf, int timeXf, const QVariant& value, grid::FieldType type) const;
  void font(const QFont& f, int colour);
  void xf(const unsigned char* bytes, int numberFormat);
  int headerRows() const;
  int footerSource(int i) const;
  void footerCell(int i);

  std::vector<ColumnCells> cells_;
  int dateFooterXf_ = -1;  // the footer's formats for a date, a date and time and a time
};

class TdxDBGridExportHTML : public TdxDBGridExport {
protected:
  void BeginDocument() override;
  void EndDocument() override;
  void WriteHeader() override;
  void WriteFooter() override;
  void WriteNode(const grid::GridNode& node) override;

private:
  void text(const QString& s);  // escaped, Windows-1252
  void styled(const QString& s, const QFont& f);
  void line(const char* s);
  void indentSpan();
  void indentCells(int n);
  QByteArray groupColor_;
  std::vector<QByteArray> cellStart_;  // per exported column, up to the text
  std::vector<const char*> cellAlign_;
};

class TdxDBGridExportXML : public TdxDBGridExport {
public:
  int OpenGroups = 0;
  int Indent = 0;

protected:
  void BeforeDocument() override;
  AtomicFile* CompanionFile() override { return stylesheet_.get(); }
  void BeginDocument() override;
  void EndDocument() override;
  void WriteHeader() override;
  void WriteFooter() override;
  void WriteNode(const grid::GridNode& node) override;

private:
  std::unique_ptr<AtomicFile> stylesheet_;
  void indentation();
  void closeGroup();
  std::vector<QByteArray> attrStart_;  // per exported column: ` name="`
};

// Writes the stylesheet of an XML export.
class TdxDBGridExportXSL {
public:
  QString FileName;
  grid::DataGrid* Grid = nullptr;
  // The stylesheet's text; the XML export writes it to its file.
  QByteArray Document() const;
};

// The XML text of a value: characters other than blank, "!", "*" to ";",
// letters and "_" as "&#N;" by code point; characters XML 1.0 forbids as
// "&#65533;".
QByteArray XMLEscape(const QString& text);
void AppendXMLEscaped(QByteArray& out, QStringView text);
// Characters other than letters, digits, "_", "." and "-" become "_".
QString MakeXMLName(const QString& text);
// yyyy-mm-dd, with Thh:nn:ss when the time of day is not midnight; "" for
// an invalid date.
QString DateToXMLText(const QDateTime& value);
// The stylesheet beside an XML file: its folder, MakeXMLName of its name
// with the extension ".xsl".
QString XslFileNameFor(const QString& xmlFileName);

}  // namespace qm::dataviews
