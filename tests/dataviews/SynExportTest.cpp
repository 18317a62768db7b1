#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>
#include <map>

#include "dataviews/SynExportHTML.h"
#include "dataviews/SynExportRTF.h"
#include "platform/syn/SynHighlighterSQL.h"
#include "support/FullDisk.h"

namespace qm::dataviews {
namespace {

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Compares with tests/data/exports/<name>; QM_UPDATE_GOLDENS=1 rewrites it.
void expectGolden(const QByteArray& actual, const QString& name) {
  const QString golden = QStringLiteral(QM_TEST_DATA_DIR "/exports/") + name;
  if (qEnvironmentVariableIsSet("QM_UPDATE_GOLDENS")) {
    QFile f(golden);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(actual);
  }
  const QByteArray expected = readAll(golden);
  ASSERT_FALSE(expected.isEmpty()) << golden.toStdString();
  EXPECT_EQ(actual, expected) << name.toStdString() << " differs from its golden file";
}

TSynHighlighterAttributes attr(QColor fg, int style = 0, QColor bg = {}) { return {{}, {}, fg, bg, style}; }

// Tokens are runs of blanks and runs of other characters; a word's look
// comes from the table, blanks have none, any other word is black.
class WordSource final : public ExportTokenSource {
public:
  std::map<QString, TSynHighlighterAttributes> looks;
  TSynHighlighterAttributes plain = attr(Qt::black);
  TSynHighlighterAttributes blank;
  int resets = 0;
  void ResetRange() override { ++resets; }
  void LineTokens(const QString& line, int, std::vector<ExportToken>& out) override {
    out.clear();
    int i = 0;
    const int n = static_cast<int>(line.size());
    while (i < n) {
      const bool space = line[i] == u' ';
      int j = i;
      while (j < n && (line[j] == u' ') == space) ++j;
      const QString word = line.mid(i, j - i);
      const auto it = looks.find(word);
      out.push_back({i, j - i, space ? &blank : it != looks.end() ? &it->second : &plain});
      i = j;
    }
  }
};

// The base alone: every hook writes a marker, so the decisions show.
class MarkerExporter final : public TSynCustomExporter {
protected:
  static QByteArray flags(bool bg, bool fg, int styles) {
    return QByteArray(bg ? "B" : "") + (fg ? "F" : "") + QByteArray::number(styles);
  }
  void CloseAttributes(bool bg, bool fg, int s) override { AddData("<c" + flags(bg, fg, s) + ">"); }
  void OpenAttributes(bool bg, bool fg, int s) override { AddData("<o" + flags(bg, fg, s) + ">"); }
  void CloseLastAttributes() override { AddData("<l>"); }
  void OpenFirstAttributes(bool bg, bool fg, int s) override { AddData("<f" + flags(bg, fg, s) + ">"); }
  void WriteNewLine() override { AddData("|"); }
  QByteArray GetHeader() override { return "[H" + QByteArray::number(GetBufferSize()) + "]"; }
  QByteArray GetFooter() override { return "[F]"; }
};

const QStringList kLines = {"alpha beta", "0123456789", "", "last line"};

TEST(EditorExporterBase, RangesAreClampedAndCutInCharacters) {
  WordSource src;
  MarkerExporter e;
  e.SetTokenSource(&src);
  struct Case {
    RowCol start, stop;
    const char* expected;
  } cases[] = {
      // Columns 3 to 7 of line 2: exactly those characters and one break; the
      // header knows the body's size.
      {{3, 2}, {8, 2}, "[H13]<f0>23456|<l>[F]"},
      {{7, 1}, {3, 2}, "[H15]<f0>beta|01|<l>[F]"},
      // A stop past its line's end or past the last line is clamped.
      {{1, 2}, {99, 2}, "[H18]<f0>0123456789|<l>[F]"},
      {{1, 3}, {99, 99}, "[H18]|<f0>last line|<l>[F]"},
      // Starting on an empty line writes its break only.
      {{5, 3}, {1, 4}, "[H2]||[F]"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(e.ExportRange(kLines, c.start, c.stop)) << c.expected;
    EXPECT_EQ(e.Buffer().toStdString(), c.expected);
  }
  EXPECT_EQ(src.resets, 5);
}

TEST(EditorExporterBase, NothingToExportLeavesTheBufferAsItWas) {
  WordSource src;
  MarkerExporter e;
  e.SetTokenSource(&src);
  ASSERT_TRUE(e.ExportAll({"x"}));
  const QByteArray before = e.Buffer();
  struct Case {
    QStringList lines;
    RowCol start, stop;
  } cases[] = {
      {{}, {1, 1}, {1, 1}},        // no lines
      {kLines, {1, 5}, {1, 6}},    // start beyond the last line
      {kLines, {1, 0}, {1, 2}},    // no line 0
      {kLines, {1, 3}, {1, 2}},    // reversed lines
      {kLines, {4, 2}, {4, 2}},    // start equal to stop
      {kLines, {6, 2}, {2, 2}},    // reversed on one line
      {kLines, {50, 2}, {60, 2}},  // both clamped to the line's end
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(e.ExportRange(c.lines, c.start, c.stop));
    EXPECT_EQ(e.Buffer(), before);
  }
  MarkerExporter none;  // no highlighter
  EXPECT_FALSE(none.ExportAll(kLines));
  EXPECT_TRUE(none.Buffer().isEmpty());
}

TEST(EditorExporterBase, BlanksKeepTheLookAroundThem) {
  WordSource src;
  src.looks["red"] = attr(Qt::red);
  src.looks["bold"] = attr(Qt::red, FontStyle::Bold);
  MarkerExporter e;
  e.SetTokenSource(&src);
  // A blank-only token and a blank line change no colour; after a bold word a
  // blank asks the writer for nothing to close or open; the same colour again
  // writes nothing.
  ASSERT_TRUE(e.ExportAll({"red   red", "", "   ", "bold red x"}));
  EXPECT_EQ(e.Buffer().toStdString(),
            "[H68]<fF0>red   red||   |<c0><o1>bold<c0><o0> <c1><o0>red <cF0><oF0>x|<l>[F]");
  // With backgrounds written, a blank with its own background does change it.
  src.blank = attr({}, 0, Qt::yellow);
  e.UseBackground = true;
  ASSERT_TRUE(e.ExportAll({"red red"}));
  EXPECT_EQ(e.Buffer().toStdString(), "[H36]<fF0>red<cB0><oB0> <cB0><oB0>red|<l>[F]");
}

// The body of a file-form HTML export: what lies between header and footer.
QByteArray htmlBody(TSynExporterHTML& e) {
  const QByteArray& b = e.Buffer();
  const int from = static_cast<int>(b.indexOf("face=\"Courier New\">")) + 19;
  const int to = static_cast<int>(b.lastIndexOf("</font>\r\n</code></pre>"));
  return b.mid(from, to - from);
}

TEST(EditorExporterHtml, EscapesAndAttributeChanges) {
  WordSource src;
  src.looks["b"] = attr(Qt::blue, FontStyle::Bold);
  src.looks["i"] = attr(Qt::red, FontStyle::Italic);
  src.looks["bi"] = attr(Qt::blue, FontStyle::Bold | FontStyle::Italic);
  src.looks["b2"] = attr(Qt::blue, FontStyle::Bold);
  src.looks["k"] = attr(Qt::black);
  TSynExporterHTML e;
  e.SetTokenSource(&src);
  e.SetExportAsText(true);
  struct Case {
    QStringList lines;
    const char* body;
  } cases[] = {
      {{"a<b&c\"d>"}, "<font color=\"#000000\">a&lt;b&amp;c&quot;d&gt;\r\n"},
      // The first token in the font colour opens a font tag that is never closed.
      {{"k b"}, "<font color=\"#000000\">k <font color=\"#0000FF\"><b>b\r\n</b></font>"},
      // A blank line between coloured tokens writes no tags.
      {{"b", "", "b2"}, "<font color=\"#0000FF\"><b>b\r\n\r\nb2\r\n</b></font>"},
      // Italic after bold: the styles close, the colour changes, the styles reopen.
      {{"b i"}, "<font color=\"#0000FF\"><b>b </b></font><font color=\"#FF0000\"><i>i\r\n</i></font>"},
      // A style added to the open ones opens alone and closes in order.
      {{"b bi"}, "<font color=\"#0000FF\"><b>b <i>bi\r\n</i></b></font>"},
      // One style dropped: the rest are reopened.
      {{"bi b"}, "<font color=\"#0000FF\"><b><i>bi </i></b><b>b\r\n</b></font>"},
      // Windows-1252 bytes by the table, other characters by their code point.
      {{QString::fromUtf8("\xC2\xA9\xC2\xA0\xE2\x82\xAC\xC2\xAD\xC3\xA1\xE2\x84\xA2\xE2\x80\x9C")},
       "<font color=\"#000000\">&copy;\xA0&euro;\xAD&aacute;&trade;\x93\r\n"},
      {{QString::fromUtf8("\xD0\x96 \xF0\x9F\x98\x80")}, "<font color=\"#000000\">&#1046; &#128512;\r\n"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(e.ExportAll(c.lines)) << c.body;
    EXPECT_EQ(htmlBody(e), QByteArray(c.body));
  }
}

TEST(EditorExporterHtml, FontSizeAndTitleInTheHeader) {
  WordSource src;
  TSynExporterHTML e;
  e.SetTokenSource(&src);
  e.SetExportAsText(true);
  e.SetTitle(QString());
  e.HTMLFontSize = THTMLFontSize::fsDefault;
  ASSERT_TRUE(e.ExportAll({"x"}));
  EXPECT_TRUE(e.Buffer().contains("<title>Untitled</title>"));
  EXPECT_TRUE(e.Buffer().contains("<code><font  face=\"Courier New\">"));
  e.HTMLFontSize = THTMLFontSize::fs07;
  e.CreateHTMLFragment = true;
  ASSERT_TRUE(e.ExportAll({"x"}));
  EXPECT_EQ(e.Buffer(), QByteArray("<pre>\r\n<code><font  size=7 face=\"Courier New\"><font "
                                   "color=\"#000000\">x\r\n</font>\r\n</code></pre>\r\n"));
}

TEST(EditorExporterHtml, ClipboardDescriptionCountsBytes) {
  WordSource src;
  TSynExporterHTML e;
  e.SetTokenSource(&src);
  // The font tag (22 bytes), 76 characters and CR LF make a 100-byte body.
  const QStringList lines = {QString(76, u'x')};
  struct Case {
    bool fragment;
    const char* description;
  } cases[] = {
      {false,
       "Version:0.9\r\nStartHTML:0000000105\r\nEndHTML:0000000312\r\nStartFragment:0000000154\r\n"
       "EndFragment:0000000278\r\n"},
      {true,
       "Version:0.9\r\nStartHTML:0000000105\r\nEndHTML:0000000267\r\nStartFragment:0000000125\r\n"
       "EndFragment:0000000249\r\n"},
  };
  for (const Case& c : cases) {
    e.CreateHTMLFragment = c.fragment;
    ASSERT_TRUE(e.ExportAll(lines));
    const QByteArray& doc = e.Buffer();
    ASSERT_EQ(QByteArray(c.description).size(), 105);
    EXPECT_EQ(doc.left(105), QByteArray(c.description));
    TSynExporterHTML::ClipboardOffsets o;
    ASSERT_TRUE(TSynExporterHTML::ParseClipboardDescription(doc, o));
    EXPECT_EQ(doc.size(), o.endHtml);
    EXPECT_TRUE(doc.mid(o.startFragment).startsWith("<pre><code><font color="));
    EXPECT_TRUE(doc.mid(o.endFragment).startsWith("<!--EndFragment-->"));
    EXPECT_EQ(doc.mid(o.startFragment - 20, 20), QByteArray("<!--StartFragment-->"));
  }
}

TEST(EditorExporterRtf, ControlWordsAndColourTable) {
  WordSource src;
  src.looks["blue"] = attr(Qt::blue);
  src.looks["bold"] = attr(Qt::red, FontStyle::Bold);
  src.looks["shade"] = attr(Qt::blue, 0, Qt::yellow);
  TSynExporterRTF e;
  e.SetTokenSource(&src);
  struct Case {
    QStringList lines;
    const char* colors;
    const char* body;
  } cases[] = {
      // Plain first token: no control word, no blank.
      {{"x{\\}"}, "", "x\\{\\\\\\}\r\n\\par "},
      // A colour used twice is listed once, in order of first use.
      {{"blue bold blue", "bold"},
       "\\red0\\green0\\blue255;\\red255\\green0\\blue0;",
       "\\cf0 blue \\cf1\\b bold \\b0\\cf0 blue\r\n\\par \\cf1\\b bold\r\n\\par "},
      // Backgrounds are not written unless asked for.
      {{"shade"}, "\\red0\\green0\\blue255;", "\\cf0 shade\r\n\\par "},
      {{QString::fromUtf8("\xD0\x96\xC3\xA9\xF0\x9F\x98\x80")},
       "",
       "\\u1046?\xE9\\u-10179?\\u-8704?\r\n\\par "},
  };
  const QByteArray head =
      "{\\rtf1\\ansi\\deff0\\deftab720{\\fonttbl{\\f0\\fmodern Courier New;}}\r\n{\\colortbl";
  const QByteArray info =
      "}\r\n{\\info{\\comment Generated by the SynEdit RTF exporter}\r\n{\\title Untitled}}\r\n"
      "\\deflang1033\\pard\\plain\\f0\\fs20 ";
  for (const Case& c : cases) {
    e.Clear();
    ASSERT_TRUE(e.ExportAll(c.lines)) << c.body;
    EXPECT_EQ(e.Buffer(), head + c.colors + info + c.body + "}");
  }
  // With backgrounds on, the header gets an empty line; 12 points are 24 halves.
  e.UseBackground = true;
  ExportFont font;
  font.Size = 12;
  e.SetFont(font);
  e.Clear();
  ASSERT_TRUE(e.ExportAll({"shade"}));
  EXPECT_TRUE(e.Buffer().contains(
      "{\\title Untitled}}\r\n\r\n\\deflang1033\\pard\\plain\\f0\\fs24 \\cb0\\cf1 shade"));
}

const QStringList kPlsql = {
    "begin",
    "  update emp set sal = sal * 1.10 where ename = 'O''Brien & <Co>'; -- raise",
    "end;",
};

TEST(EditorExporterGolden, HtmlFileClipboardAndRtf) {
  TSynSQLSyn syn;
  TSynExporterHTML html;
  html.SetHighlighter(&syn);
  html.SetTitle(QStringLiteral("Quillmoor Export HTML "));
  html.SetExportAsText(true);
  ASSERT_TRUE(html.ExportAll(kPlsql));
  expectGolden(html.Buffer(), QStringLiteral("editor.html"));

  TSynExporterHTML clip;
  clip.SetHighlighter(&syn);
  TSynExporterRTF rtf;
  rtf.SetHighlighter(&syn);
  rtf.SetTitle(QStringLiteral("Quillmoor RTF"));
  // One walk for both writers gives what two walks give.
  ASSERT_TRUE(TSynCustomExporter::ExportRange({&rtf, &clip}, kPlsql, {1, 1}, {5, 3}));
  expectGolden(clip.Buffer(), QStringLiteral("editor-clipboard.html"));
  expectGolden(rtf.Buffer(), QStringLiteral("editor.rtf"));
  const QByteArray together = rtf.Buffer();
  ASSERT_TRUE(rtf.ExportRange(kPlsql, {1, 1}, {5, 3}));
  EXPECT_EQ(rtf.Buffer(), together);
}

// What independent readers make of the documents: the text and the colours.
QString run(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(20000)) return QStringLiteral("<%1 did not finish>").arg(program);
  return QString::fromUtf8(p.readAllStandardOutput());
}

TEST(EditorExporterGolden, IndependentReadersSeeTextAndColours) {
  TSynSQLSyn syn;
  QTemporaryDir dir;
  const QString htmlPath = dir.filePath("e.html"), rtfPath = dir.filePath("e.rtf");
  TSynExporterHTML html;
  html.SetHighlighter(&syn);
  html.SetExportAsText(true);
  ASSERT_TRUE(html.ExportAll(kPlsql));
  html.SaveToFile(htmlPath);
  TSynExporterRTF rtf;
  rtf.SetHighlighter(&syn);
  ASSERT_TRUE(rtf.ExportAll(kPlsql));
  rtf.SaveToFile(rtfPath);

  // Readers may fold runs of blanks; the words and their order must stay.
  auto words = [](const QString& s) { return s.simplified().toStdString(); };
  const QString text = kPlsql.join(u'\n');
  const QString htmlText = run("xmllint", {"--html", "--xpath", "string(//pre)", htmlPath});
  EXPECT_EQ(htmlText.trimmed().replace(QStringLiteral("\r\n"), QStringLiteral("\n")), text);
  const QString htmlColors = run("xmllint", {"--html", "--xpath", "//font/@color", htmlPath});
  for (const char* c : {"#0000FF", "#800000", "#FF0000", "#808000", "#008080"})
    EXPECT_TRUE(htmlColors.contains(QLatin1String(c))) << c << " in " << htmlColors.toStdString();

  const QString rtfText = run("unrtf", {"--nopict", "--text", rtfPath});
  const QString body = rtfText.mid(rtfText.indexOf(QStringLiteral("-----------------\n")) + 18);
  EXPECT_EQ(words(body), words(text));
  const QString rtfHtml = run("unrtf", {"--nopict", "--html", rtfPath}).toLower();
  for (const char* c : {"#0000ff", "#800000", "#ff0000", "#808000", "#008080"})
    EXPECT_TRUE(rtfHtml.contains(QLatin1String(c))) << c;
}

TEST(EditorExporterFiles, SaveFailsLoudlyAndKeepsTheOldFile) {
  QTemporaryDir dir;
  WordSource src;
  TSynExporterRTF e;
  e.SetTokenSource(&src);
  ASSERT_TRUE(e.ExportAll({"x"}));
  EXPECT_THROW(e.SaveToFile(dir.filePath("missing/e.rtf")), EExportFileError);
  EXPECT_FALSE(QFileInfo::exists(dir.filePath("missing")));
}

// Editor to HTML and RTF on a full disk, for a page smaller than any buffer
// and one larger than all of them: the older file stays, the error says why.
TEST(EditorExporterFiles, AFullDiskKeepsTheOldFile) {
  for (int lines : {3, 20000}) {
    QStringList text;
    for (int i = 0; i < lines; ++i) text << QStringLiteral("select %1 from dual").arg(i);
    WordSource src;
    TSynExporterHTML html;
    TSynExporterRTF rtf;
    for (TSynCustomExporter* e : std::initializer_list<TSynCustomExporter*>{&html, &rtf}) {
      SCOPED_TRACE(lines);
      test::FullDisk disk;
      const QString path = disk.place(QStringLiteral("editor.out"), "older");
      e->SetTokenSource(&src);
      ASSERT_TRUE(e->ExportAll(text));
      disk.fill();
      ASSERT_TRUE(disk.ok()) << disk.error().toStdString();
      try {
        e->SaveToFile(path);
        ADD_FAILURE() << "no error";
      } catch (const EExportFileError& error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).endsWith(disk.expectedError())) << error.what();
      }
      disk.release();
      EXPECT_EQ(readAll(path), "older");
      EXPECT_EQ(disk.entries(), QStringList{QStringLiteral("editor.out")});
    }
  }
}

TEST(EditorExporterClipboard, MimeFormsOfEachWriter) {
  WordSource src;
  TSynExporterHTML html;
  html.SetTokenSource(&src);
  TSynExporterRTF rtf;
  rtf.SetTokenSource(&src);
  ASSERT_TRUE(TSynCustomExporter::ExportRange({&html, &rtf}, {QString::fromUtf8("caf\xC3\xA9 \xD0\x96")},
                                              {1, 1}, {99, 1}));
  QMimeData mime;
  html.AddToMimeData(mime);
  rtf.AddToMimeData(mime);
  EXPECT_TRUE(mime.hasHtml());
  // The part from <html> on, in UTF-8, without the offsets description.
  EXPECT_TRUE(mime.html().startsWith("<html>"));
  EXPECT_TRUE(mime.html().endsWith("</html>"));
  EXPECT_TRUE(mime.html().contains(QString::fromUtf8("caf&eacute; &#1046;")));
  EXPECT_TRUE(mime.data("text/rtf").startsWith("{\\rtf1"));
  EXPECT_EQ(mime.data("application/rtf"), mime.data("text/rtf"));
  EXPECT_FALSE(mime.hasText());

  // The file form goes out as plain text.
  html.SetExportAsText(true);
  ASSERT_TRUE(html.ExportAll({"x"}));
  QMimeData asText;
  html.AddToMimeData(asText);
  EXPECT_TRUE(asText.text().startsWith("<html>\r\n<head>"));
  EXPECT_FALSE(asText.hasHtml());
}

}  // namespace
}  // namespace qm::dataviews
