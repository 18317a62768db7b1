/*
 * Checks how the memo editor reads and writes files and how it maps a server's error offset back
 * to a caret position. Loading detects the file's encoding and line break, saving writes them
 * back, and EncodeText does the conversion to bytes. A file that cannot be held whole loads
 * read-only with a LoadProblem text, and saving it over its own path is refused. UseLfUnlessLoaded
 * and MoveCaretToServerOffset are checked on documents that were and were not loaded.
 */
#include <gtest/gtest.h>

#include "SynTestPrint.h"

#include <QFile>
#include <QTemporaryDir>

#include "platform/syn/SynEdit.h"
#include "platform/syn/TextFile.h"

namespace qm {
namespace {

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  // A file that cannot be opened reads as an empty array.
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& b) {
  QFile f(path);
  // A fatal assertion in a void helper ends only this helper, and the test goes on.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(b);
}

struct RoundTrip {
  const char* name;
  QByteArray file;     // on disk before loading
  QString expectText;  // editor text after loading, LF shown as in the editor
  QByteArray saved;    // after a new last line "x" is typed and the file saved
};

class SynFileRoundTrip : public testing::TestWithParam<RoundTrip> {};

TEST_P(SynFileRoundTrip, LoadedDocumentKeepsItsBreaksAndEncoding) {
  QTemporaryDir dir;
  const QString path = dir.filePath("a.sql");
  WriteAll(path, GetParam().file);
  TSynMemo memo;
  // Text set before loading checks that the load replaces it and leaves nothing to undo.
  memo.SetText("old");
  ASSERT_TRUE(memo.LoadFromFile(path));
  EXPECT_TRUE(memo.WasLoaded());
  EXPECT_FALSE(memo.Modified());
  EXPECT_FALSE(memo.CanUndo());
  // Lines are joined with '|', so a trailing break shows as a trailing empty line, as in "a|b|".
  EXPECT_EQ(memo.Lines().join('|'), GetParam().expectText);

  memo.SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
  memo.SendScintilla(QsciScintillaBase::SCI_NEWLINE);  // typed Enter uses the document's break
  memo.SetSelText("x");
  ASSERT_TRUE(memo.SaveToFile(path));
  EXPECT_EQ(ReadAll(path), GetParam().saved);
}

// Each case's saved bytes keep the file's encoding and mark, and the typed break follows the file:
// the first break found when breaks are mixed, and LF when the file has none, as in the
// windows1252 and utf8Bom cases.
INSTANTIATE_TEST_SUITE_P(
    SynFiles, SynFileRoundTrip,
    testing::Values(
        RoundTrip{"crlf", "select 1\r\nfrom dual", "select 1|from dual", "select 1\r\nfrom dual\r\nx"},
        RoundTrip{"lf", "a\nb\n", "a|b|", "a\nb\n\nx"},
        RoundTrip{"mixedTakesFirst", "a\r\nb\nc", "a|b|c", "a\r\nb\r\nc\r\nx"},
        RoundTrip{"cr", "a\rb", "a|b", "a\rb\rx"},
        RoundTrip{"windows1252", "caf\xE9 \x80", QString::fromUtf8("café €"), "caf\xE9 \x80\nx"},
        RoundTrip{"utf8Bom",
                  "\xEF\xBB\xBF"
                  "caf\xC3\xA9",
                  QString::fromUtf8("café"),
                  "\xEF\xBB\xBF"
                  "caf\xC3\xA9\nx"},
        // The five codes Windows-1252 leaves undefined come back as they were.
        RoundTrip{"windows1252Undefined", "a\x81\x8D\xE9", QString::fromUtf8("a\u0081\u008Dé"),
                  "a\x81\x8D\xE9\nx"},
        RoundTrip{"utf16le", QByteArray("\xFF\xFEs\0e\0l\0\r\0\n\0\xE9\0", 14), QString::fromUtf8("sel|é"),
                  QByteArray("\xFF\xFEs\0e\0l\0\r\0\n\0\xE9\0\r\0\n\0x\0", 20)},
        RoundTrip{"utf16be", QByteArray("\xFE\xFF\0a\0\n\0b", 8), "a|b",
                  QByteArray("\xFE\xFF\0a\0\n\0b\0\n\0x", 12)},
        RoundTrip{"utf32le", QByteArray("\xFF\xFE\0\0a\0\0\0", 8), "a",
                  QByteArray("\xFF\xFE\0\0a\0\0\0\n\0\0\0x\0\0\0", 16)},
        RoundTrip{"utf32be", QByteArray("\0\0\xFE\xFF\0\0\0a", 8), "a",
                  QByteArray("\0\0\xFE\xFF\0\0\0a\0\0\0\n\0\0\0x", 16)}),
    [](const testing::TestParamInfo<RoundTrip>& i) { return std::string(i.param.name); });

TEST(SynFile, NeverLoadedDocumentSavesWithLf) {
  QTemporaryDir dir;
  TSynMemo memo;
  memo.SetText("select *");
  memo.SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
  memo.SendScintilla(QsciScintillaBase::SCI_NEWLINE);
  memo.SetSelText("from dual");
  EXPECT_FALSE(memo.WasLoaded());
  ASSERT_TRUE(memo.SaveToFile(dir.filePath("n.sql")));
  // With no loaded break to follow, the typed break is saved as LF.
  EXPECT_EQ(ReadAll(dir.filePath("n.sql")), "select *\nfrom dual");
}

TEST(SynFile, TrimTrailingSpacesOnSaveOnly) {
  QTemporaryDir dir;
  TSynMemo memo;
  memo.SetText("a  \n\tb\t\n");
  memo.SetOptions(memo.Options() | SynOpt::TrimTrailingSpaces);
  ASSERT_TRUE(memo.SaveToFile(dir.filePath("t.sql")));
  // Trailing spaces and tabs go only from the saved bytes: the leading tab stays, and the editor
  // text keeps its trailing blanks.
  EXPECT_EQ(ReadAll(dir.filePath("t.sql")), "a\n\tb\n");
  EXPECT_EQ(memo.Text(), "a  \n\tb\t\n");
}

TEST(SynFile, Windows1252DocumentWithNewCharacterFallsBackToUtf8) {
  // Nothing typed may be lost: a character the code page lacks saves as UTF-8.
  EXPECT_EQ(EncodeText({QString::fromUtf8("é 名")}, LineBreak::LF, TextEncoding::Windows1252),
            QString::fromUtf8("é 名").toUtf8());
  // The fallback covers the whole text: with "名" present even "é" is written as UTF-8, while "é"
  // alone is one code-page byte.
  EXPECT_EQ(EncodeText({QString::fromUtf8("é")}, LineBreak::LF, TextEncoding::Windows1252), "\xE9");
}

// A text the editor cannot hold whole is shown read-only with the reason,
// and never written back over its file.
TEST(SynFile, TextThatCannotBeHeldWholeIsReadOnlyAndNeverWrittenBack) {
  // Each case gives a file, the text that both LoadProblem and the save error must contain, and,
  // when not null, the text shown, in which each NUL appears as U+2400.
  const struct {
    const char* name;
    QByteArray file;
    const char* reason;
    const char* shown;
  } cases[] = {
      {"nulInUtf8", QByteArray("select 1\0from dual", 18), "NUL characters", "select 1\u2400from dual"},
      {"utf16WithoutMark", QByteArray("s\0e\0l\0", 6), "NUL characters", "s\u2400e\u2400l\u2400"},
      {"oddUtf16", QByteArray("\xFF\xFEs\0e", 5), "not valid UTF-16", nullptr},
      {"badUtf32", QByteArray("\xFF\xFE\0\0\xFF\xFF\xFF\x7F", 8), "not valid UTF-32", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const QString path = dir.filePath("bin.sql");
    WriteAll(path, c.file);
    TSynMemo memo;
    ASSERT_TRUE(memo.LoadFromFile(path));
    EXPECT_TRUE(memo.LoadProblem().contains(QLatin1String(c.reason))) << memo.LoadProblem().toStdString();
    EXPECT_TRUE(memo.ReadOnly());
    if (c.shown) {
      EXPECT_EQ(memo.Text(), QString::fromUtf8(c.shown));
    }
    QString error;
    // Saving over the source path fails with the same reason and leaves the file's bytes as they
    // were.
    EXPECT_FALSE(memo.SaveToFile(path, &error));
    EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << error.toStdString();
    EXPECT_EQ(ReadAll(path), c.file);
    // Another file is the user's own choice and loses nothing.
    EXPECT_TRUE(memo.SaveToFile(dir.filePath("copy.sql")));
  }

  // A file that reads whole again makes the editor writable again.
  QTemporaryDir dir;
  const QString path = dir.filePath("x.sql");
  WriteAll(path, QByteArray("a\0b", 3));
  TSynMemo memo;
  ASSERT_TRUE(memo.LoadFromFile(path));
  EXPECT_TRUE(memo.ReadOnly());
  WriteAll(path, "ab");
  // Loading the now valid file clears both the read-only state and the problem left by the first
  // load.
  ASSERT_TRUE(memo.LoadFromFile(path));
  EXPECT_FALSE(memo.ReadOnly());
  EXPECT_TRUE(memo.LoadProblem().isEmpty());
  EXPECT_TRUE(memo.SaveToFile(path));
  // An editor that is read-only by design stays so.
  TSynMemo output;
  output.SetReadOnly(true);
  ASSERT_TRUE(output.LoadFromFile(path));
  // Loading clears only a read-only state set by a load problem, not one set through SetReadOnly.
  EXPECT_TRUE(output.ReadOnly());
}

TEST(SynFile, MissingFileFailsAndKeepsText) {
  TSynMemo memo;
  memo.SetText("keep");
  QString error;
  // A failed load fills the error and keeps both the text and the never-loaded state.
  EXPECT_FALSE(memo.LoadFromFile("/nonexistent/dir/x.sql", &error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_EQ(memo.Text(), "keep");
  EXPECT_FALSE(memo.WasLoaded());
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

TEST(SynFile, CommonSettingsSetLfOnlyForNeverLoadedDocuments) {
  QTemporaryDir dir;
  const QString path = dir.filePath("w.sql");
  WriteAll(path, "a\r\nb");
  TSynMemo loaded, fresh;
  ASSERT_TRUE(loaded.LoadFromFile(path));
  // fresh was never loaded, so even its explicit CRLF is replaced by LF, while loaded keeps the
  // break read from its file.
  fresh.SetDocumentLineBreak(LineBreak::CRLF);
  for (TSynMemo* m : {&loaded, &fresh}) m->UseLfUnlessLoaded();
  EXPECT_EQ(loaded.DocumentLineBreak(), LineBreak::CRLF);
  EXPECT_EQ(fresh.DocumentLineBreak(), LineBreak::LF);
}

struct ErrorCase {
  const char* name;
  QString text;
  RowCol selFrom, selTo;  // the run's selection; equal for a whole-text run
  QString errorAt;        // the server's error lies at this text's first occurrence in what was sent
  RowCol expected;
};

class SynServerOffset : public testing::TestWithParam<ErrorCase> {};

TEST_P(SynServerOffset, CaretLandsOnTheError) {
  const ErrorCase& c = GetParam();
  TSynMemo memo;
  memo.SetText(c.text);
  memo.SetSelection(c.selFrom, c.selTo);
  const bool selection = memo.SelAvail();
  // A selection run sends only the selected text, so the offset is counted within it and based at
  // the selection's start; a whole-text run is based at 0.
  const QString sent = selection ? memo.SelTextForServer() : memo.TextForServer();
  const int offset = static_cast<int>(sent.indexOf(c.errorAt));
  ASSERT_GE(offset, 0);
  memo.MoveCaretToServerOffset(offset, selection ? memo.GetSelStart() - 1 : 0);
  EXPECT_EQ(memo.CaretXY(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    SynErrors, SynServerOffset,
    testing::Values(
        ErrorCase{"lineThreeLf", "select 1\nfrom dual\nwher x", {1, 1}, {1, 1}, "wher", {1, 3}},
        ErrorCase{"lineThreeCrLf", "select 1\r\nfrom dual\r\nwher x", {1, 1}, {1, 1}, "x", {6, 3}},
        ErrorCase{"nonAsciiBefore",
                  QString::fromUtf8("select 'é€'\nfrom dual wher"),
                  {1, 1},
                  {1, 1},
                  "wher",
                  {11, 2}},
        ErrorCase{"selectionSecondLine", "-- head\nselect *\nfrm emp", {1, 2}, {8, 3}, "frm", {1, 3}},
        ErrorCase{"selectionMidLine", "x; select 1 fro dual", {4, 1}, {21, 1}, "fro", {13, 1}}),
    [](const testing::TestParamInfo<ErrorCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace qm
