/*
 * Tests the export that turns table rows into INSERT scripts: the text written for each kind of
 * value, how table names are spelled, the one-file, clipboard and one-file-per-row modes, a full
 * disk, cancelling, the where line and the dialog. The fixture makes VALS with a column of each
 * kind the export handles, plus a quoted table "Mixed" with a lower-case column, and it points the
 * template folders at the source tree's util folder, clearing them again in TearDown. Several
 * tests run the written script back through TOraScript and compare the rows with those read
 * before. CancelAfter drives cancelling from the row positions the export reports.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <clocale>

#include "dataviews/frmExportTableSQL.h"
#include "dictionary/DictFixture.h"
#include "dictionary/DictTemplates.h"
#include "platform/oda/Oda.h"
#include "support/FullDisk.h"

namespace qm::dataviews {
namespace {

// Gives an empty array for a file that can't be opened, so a missing script fails the comparisons
// instead of throwing.
QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Cancels once `after` rows were reported.
class CancelAfter : public ExportTableDataSink {
public:
  // A negative count never cancels; exportTables passes -1 by default.
  explicit CancelAfter(int after) : after_(after) {}
  void setPosition(int position) override { position_ = position; }
  // For example, with after 2, cancelled() becomes true once position 2 has been reported; the
  // cancel test then finds two INSERTs written.
  bool cancelled() override { return after_ >= 0 && position_ >= after_; }

private:
  int after_;
  // Starts at zero, so an after of 0 cancels before any row is reported.
  int position_ = 0;
};

class ExportTableDataTest : public dicttest::DictTest {
protected:
  void SetUp() override {
    DictTest::SetUp();
    ASSERT_TRUE(out.isValid());
    dict::SetUtilDirs({QStringLiteral(QM_SOURCE_DIR "/util")});
    // Row 1 holds a quote and CR LF, a 5000-character CLOB and a 10-byte BLOB. Row 2 has a null
    // text, a 16-digit decimal and a 3000-byte BLOB (6000 hex characters). Row 3 has a 2000-byte
    // BLOB (4000 hex characters).
    run({"create table vals (id number(5) primary key, s varchar2(50), n number, d date, c clob, b blob)",
         "insert into vals values (1, 'it''s' || chr(13) || chr(10) || 'x', 1.5, "
         "to_date('2003-01-15 10:20:30', 'YYYY-MM-DD HH24:MI:SS'), rpad('a', 5000, 'a'), "
         "hextoraw('00112233445566778899'))",
         "insert into vals values (2, null, 1234567.123456789, null, null, hextoraw(rpad('AB', 6000, 'AB')))",
         "insert into vals (id, n, b) values (3, 12345678901234, hextoraw(rpad('CD', 4000, 'CD')))",
         "create table \"Mixed\" (\"lower col\" varchar2(20), k varchar2(10))",
         "insert into \"Mixed\" values ('one', 'a/b')", "insert into \"Mixed\" values ('two', 'a/b')"});
  }
  // Tests point the template folders elsewhere, so they are cleared for the next test.
  void TearDown() override {
    dict::SetUtilDirs({});
    DictTest::TearDown();
  }

  // Every call writes Tables.SQL in the test folder unless the mode says otherwise.
  ExportTableDataResult exportTables(std::vector<ExportTable> tables,
                                     ExportTableDataOptions::Mode mode = ExportTableDataOptions::ToFile,
                                     int cancelAfter = -1, const QString& where = {}) {
    ExportTableDataOptions o;
    o.tables = std::move(tables);
    o.mode = mode;
    o.fileName = out.filePath("Tables.SQL");
    o.where = where;
    CancelAfter sink(cancelAfter);
    return ExportTableData(&session_, o, sink);
  }

  // Each row becomes its cells joined with "|", with "<null>" for a null so it can't be mistaken
  // for empty text.
  QStringList rowsOf(const QString& sql) {
    oda::TOraQuery q;
    q.setSession(&session_);
    q.setSQL(sql);
    q.Open();
    QStringList rows;
    for (q.First(); !q.Eof(); q.Next()) {
      QStringList cells;
      for (int i = 0; i < q.FieldCount(); ++i)
        cells << (q.Fields(i)->IsNull() ? "<null>" : q.Fields(i)->AsString());
      rows << cells.join('|');
    }
    return rows;
  }

  QTemporaryDir out;
};

TEST_F(ExportTableDataTest, ValueTexts) {
  const QLocale saved;
  // A German locale writes decimal commas, so the expected "1.5" shows that numbers are written
  // with a dot whatever the locale.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  // A decimal comma in the C library too, where it has such a locale.
  const std::string savedNumeric = std::setlocale(LC_NUMERIC, nullptr);
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  oda::TOraQuery q;
  q.setSession(&session_);
  q.setSQL("select * from vals order by id");
  q.Open();
  struct Cell {
    int row;
    const char* column;
    QString text;
    QString comment = {};
  };
  // The 5000-character CLOB is split into a 4000 and a 1000 literal, each wrapped in TO_CLOB and
  // joined with ||.
  const QString a4000(4000, 'a'), a1000(1000, 'a');
  // Quotes are doubled and CR and LF become chr() calls joined with ''. Dates use DD/MM/YYYY
  // whatever the locale, and a null is written as Null. A BLOB over 2000 bytes becomes
  // EMPTY_BLOB() with a comment (3000 bytes here), while exactly 2000 bytes still fits as 4000 hex
  // digits.
  const Cell cells[] = {
      {1, "S", "'it''s'||chr(13)||''||chr(10)||'x'"},
      {1, "N", "1.5"},
      {1, "D", "TO_DATE('15/01/2003 10:20:30', 'DD/MM/YYYY HH24:MI:SS')"},
      {1, "C", "TO_CLOB('" + a4000 + "')||TO_CLOB('" + a1000 + "')"},
      {1, "B", "HEXTORAW('00112233445566778899')"},
      {2, "S", "Null"},
      {2, "N", "1234567.123456789"},
      {2, "C", "Null"},
      {2, "B", "EMPTY_BLOB()", "-- B: 3000 bytes not exported (longer than 2000)"},
      {3, "N", "12345678901234"},
      {3, "B", "HEXTORAW('" + QString("CD").repeated(2000) + "')"},
  };
  int row = 1;
  // row follows the cursor, and only the expected cells for that row are checked.
  for (q.First(); !q.Eof(); q.Next(), ++row)
    for (const Cell& c : cells) {
      if (c.row != row) continue;
      SCOPED_TRACE(std::to_string(row) + c.column);
      QString comment;
      EXPECT_EQ(InsertValueText(*q.FieldByName(c.column), &comment), c.text);
      EXPECT_EQ(comment, c.comment);
    }
  // The locales are restored before the last check, which does not depend on them.
  std::setlocale(LC_NUMERIC, savedNumeric.c_str());
  QLocale::setDefault(saved);
  // "a'b\r\nc" gives a''b, then the two chr() calls with '' between them, then c.
  EXPECT_EQ(QuoteSQLString("a'b\r\nc"), "a''b'||chr(13)||''||chr(10)||'c");
}

TEST_F(ExportTableDataTest, NamesInTheDictionarysSpellingOrAsTyped) {
  // Dictionary names are kept as spelled and quoted only when not all upper case. Typed names are
  // folded to upper case unless quoted, and a schema prefix is folded and left unquoted.
  const struct {
    ExportTable table;
    const char* name;
    const char* sql;
  } cases[] = {
      {DictionaryTable("VALS"), "VALS", "VALS"},
      {DictionaryTable("Mixed"), "Mixed", "\"Mixed\""},
      {TypedTable("vals"), "VALS", "VALS"},
      {TypedTable("\"Mixed\""), "Mixed", "\"Mixed\""},
      {TypedTable("demo.\"Mixed\""), "DEMO.Mixed", "DEMO.\"Mixed\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.table.name, c.name);
    EXPECT_EQ(c.table.sqlName, c.sql);
  }
}

// One file: the inner line breaks stay LF, each statement ends with CR LF.
TEST_F(ExportTableDataTest, OneFileAndTheClipboardText) {
  const ExportTableDataResult r = exportTables({DictionaryTable("Mixed")});
  // The quoted column keeps its quotes while K stays bare; breaks inside a statement are LF and
  // each statement ends in CR LF.
  const QByteArray expected =
      "INSERT INTO \"Mixed\"\n(\"lower col\", K)\nVALUES ('one','a/b');\r\n"
      "INSERT INTO \"Mixed\"\n(\"lower col\", K)\nVALUES ('two','a/b');\r\n";
  EXPECT_EQ(readAll(out.filePath("Tables.SQL")), expected);
  EXPECT_EQ(r.text.toUtf8(), expected);

  // Removed so the next check shows that the clipboard mode writes no file.
  QFile::remove(out.filePath("Tables.SQL"));
  const ExportTableDataResult clip =
      exportTables({DictionaryTable("Mixed")}, ExportTableDataOptions::ToClipboard);
  EXPECT_EQ(clip.text.toUtf8(), expected);
  EXPECT_FALSE(QFile::exists(out.filePath("Tables.SQL")));
}

// An insert script on a full disk, small and large: the older script stays
// and the error says why.
TEST_F(ExportTableDataTest, AFullDiskKeepsTheOlderScript) {
  // 3000 rows of about 50 characters give the large case; "Mixed" gives the small one.
  run({"create table many_rows as select level id, rpad('v', 50, 'v') s from dual connect by level <= 3000"});
  for (const char* table : {"Mixed", "MANY_ROWS"}) {
    SCOPED_TRACE(table);
    // A new full disk for each case: place writes the older script, fill uses up the space, and
    // ok() reports whether that worked.
    test::FullDisk disk;
    ExportTableDataOptions o;
    o.tables = {DictionaryTable(QString::fromLatin1(table))};
    o.mode = ExportTableDataOptions::ToFile;
    o.fileName = disk.place(QStringLiteral("Tables.SQL"), "older");
    disk.fill();
    ASSERT_TRUE(disk.ok()) << disk.error().toStdString();
    CancelAfter sink(-1);
    try {
      ExportTableData(&session_, o, sink);
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
      // The error ends with the message the full disk is expected to give.
      EXPECT_TRUE(QString::fromUtf8(e.what()).endsWith(disk.expectedError())) << e.what();
    }
    // After the space is freed, the older script is unchanged and no other file is left beside it.
    disk.release();
    EXPECT_EQ(readAll(o.fileName), "older");
    EXPECT_EQ(disk.entries(), QStringList{QStringLiteral("Tables.SQL")});
  }
}

// The script runs back and gives the same rows.
TEST_F(ExportTableDataTest, TheScriptRunsBack) {
  // Every digit comes back, not only the fifteen a text shows.
  const QString query =
      "select id, s, n, case when n = 1234567.123456789 then 'whole' end, d, c, rawtohex(b) from vals order by id";
  // The case column compares n on the server, so before[1] holds "whole" only if all its digits
  // are stored.
  const QStringList before = rowsOf(query);
  ASSERT_TRUE(before[1].contains("whole"));
  const QStringList mixed = rowsOf("select * from \"Mixed\"");
  const ExportTableDataResult r = exportTables({DictionaryTable("VALS"), DictionaryTable("Mixed")});
  // Only row 2's 3000-byte BLOB is over 2000 bytes.
  EXPECT_EQ(r.emptiedBlobs, 1);
  // No literal exceeds what the server takes.
  for (const QString& literal : r.text.split('\'')) EXPECT_LE(literal.toUtf8().size(), 4000);
  run({"delete from vals", "delete from \"Mixed\""});
  oda::TOraScript script;
  script.setSession(&session_);
  script.setSQL(QString::fromUtf8(readAll(out.filePath("Tables.SQL"))));
  script.Execute();
  session_.Commit();
  QStringList expected = before;
  // Keeps the first six fields (id to c) and sets the last, rawtohex(b), to null.
  expected[1] = expected[1].section('|', 0, 5) + "|<null>";  // the long BLOB comes back empty
  const QStringList after = rowsOf(query);
  ASSERT_EQ(after.size(), expected.size());
  // Compared as std::string so a mismatch prints both rows.
  for (int i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].toStdString(), expected[i].toStdString());
  EXPECT_EQ(rowsOf("select * from \"Mixed\""), mixed);
}

TEST_F(ExportTableDataTest, TimestampsRunBackWithTheirFractions) {
  // Row 1 has all nine fraction digits; row 2 has none and a null date.
  run({"create table stamps (id number, ts timestamp(9), d date)",
       "insert into stamps values (1, timestamp '2021-01-02 03:04:05.123456789', date '2021-01-02')",
       "insert into stamps values (2, timestamp '1999-12-31 23:59:59', null)"});
  const QString query = "select id, to_char(ts, 'YYYY-MM-DD HH24:MI:SS.FF9'), d from stamps order by id";
  const QStringList before = rowsOf(query);
  ASSERT_EQ(before.size(), 2);
  ASSERT_TRUE(before[0].contains("05.123456789"));
  const ExportTableDataResult r = exportTables({DictionaryTable("STAMPS")});
  // Timestamps are written with FF9 so the fraction survives; dates keep whole seconds.
  EXPECT_TRUE(r.text.contains("TO_TIMESTAMP('02/01/2021 03:04:05.123456789', 'DD/MM/YYYY HH24:MI:SS.FF9')"));
  EXPECT_TRUE(r.text.contains("TO_DATE('31/12/1999 23:59:59', 'DD/MM/YYYY HH24:MI:SS')"));
  run({"delete from stamps"});
  oda::TOraScript script;
  script.setSession(&session_);
  script.setSQL(QString::fromUtf8(readAll(out.filePath("Tables.SQL"))));
  script.Execute();
  EXPECT_EQ(rowsOf(query), before);
}

TEST_F(ExportTableDataTest, OneScriptPerRowNamedAfterItsKey) {
  QTemporaryDir util;
  QFile t(util.filePath("HeadInsScript.sql"));
  ASSERT_TRUE(t.open(QIODevice::WriteOnly));
  // The template's placeholders are %filename% and %SysDate%.
  t.write("-- %filename%.sql\n-- on %SysDate%\nSET DEFINE OFF\n");
  t.close();
  dict::SetUtilDirs({util.path()});
  // One key holds "/" and the other is "..".
  run({"create table keyed (k varchar2(10) primary key, v number)", "insert into keyed values ('x/1', 7)",
       "insert into keyed values ('..', 8)"});
  const ExportTableDataResult r =
      exportTables({DictionaryTable("KEYED"), DictionaryTable("Mixed")}, ExportTableDataOptions::PerRowFiles);
  QStringList names;
  for (const QString& f : r.files) names << QFileInfo(f).fileName();
  // A key holds "/" or ".."; a table without a key numbers its rows.
  EXPECT_EQ(names, (QStringList{"insKEYEDx_1.sql", "insKEYED...sql", "insMixed_1.sql", "insMixed_2.sql"}));
  EXPECT_FALSE(QFile::exists(out.filePath("Tables.SQL")));
  const QByteArray text = readAll(out.filePath("insKEYEDx_1.sql"));
  const QList<QByteArray> lines = text.split('\n');
  ASSERT_GE(lines.size(), 11) << text.toStdString();
  // The template's LF line ends come out as CR LF.
  EXPECT_EQ(lines[0], "-- insKEYEDx_1.sql\r");
  // The date placeholder is filled in, leaving no "%".
  EXPECT_TRUE(lines[1].startsWith("-- on ") && !lines[1].contains('%')) << lines[1].toStdString();
  // After the template come the PROMPT lines naming the key column and value, then the INSERT,
  // with CR LF on every line, unlike the one-file mode.
  const QByteArray rest =
      "SET DEFINE OFF\r\n"
      "PROMPT    Script  : insKEYEDx_1\r\n"
      "PROMPT    Author  : Quillmoor Data Export\r\n"
      "PROMPT\r\n"
      "PROMPT    Inserting KEYED K:'x/1'\r\n"
      "\r\n"
      "INSERT INTO KEYED\r\n"
      "(K, V)\r\n"
      "VALUES ('x/1',7);\r\n";
  EXPECT_TRUE(text.endsWith(rest)) << text.toStdString();
}

TEST_F(ExportTableDataTest, CancelStillWritesWhatWasCollected) {
  // Cancelling after 2 rows stops inside VALS, which has 3 rows.
  const ExportTableDataResult r =
      exportTables({DictionaryTable("VALS"), DictionaryTable("Mixed")}, ExportTableDataOptions::ToFile, 2);
  EXPECT_TRUE(r.cancelled);
  const QByteArray file = readAll(out.filePath("Tables.SQL"));
  // The two collected rows are still written, and Mixed is never reached.
  EXPECT_EQ(file.count("INSERT INTO"), 2);
  EXPECT_FALSE(file.contains("Mixed"));
}

TEST_F(ExportTableDataTest, WhereLineAndErrors) {
  // With one table, the where line limits the export to id 3.
  const ExportTableDataResult one =
      exportTables({DictionaryTable("VALS")}, ExportTableDataOptions::ToClipboard, -1, "where id = 3");
  EXPECT_EQ(one.text.count("INSERT INTO"), 1);
  // With two tables the where line is not used.
  const ExportTableDataResult two = exportTables({DictionaryTable("VALS"), DictionaryTable("Mixed")},
                                                 ExportTableDataOptions::ToClipboard, -1, "where id = 3");
  // 3 rows of VALS plus 2 of Mixed, with no filter.
  EXPECT_EQ(two.text.count("INSERT INTO"), 5);

  ExportTableDataOptions o;
  o.tables = {DictionaryTable("VALS")};
  // A folder that does not exist fails with this exact message.
  o.fileName = out.filePath("missing/Tables.SQL");
  ExportTableDataSink sink;
  try {
    ExportTableData(&session_, o, sink);
    FAIL();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Path don't Exists");
  }
  // With the template folder missing, the export throws and leaves no file.
  dict::SetUtilDirs({out.filePath("nowhere")});
  o.fileName = out.filePath("Tables.SQL");
  EXPECT_THROW(ExportTableData(&session_, o, sink), std::exception);
  EXPECT_FALSE(QFile::exists(o.fileName));
}

TEST_F(ExportTableDataTest, DialogListAndButtons) {
  test::ScriptedDialogs dialogs;
  TforExportTableSQL dialog(&session_);
  EXPECT_EQ(dialog.windowTitle(), "Export Table Data ...");
  QStringList items;
  for (int i = 0; i < dialog.liboTables->count(); ++i) items << dialog.liboTables->item(i)->text();
  // Tables are listed in name order, "Mixed" before "VALS".
  EXPECT_EQ(items, (QStringList{"Mixed", "VALS"}));
  // The default target is Tables.SQL in the home folder.
  EXPECT_EQ(QDir::fromNativeSeparators(dialog.DirectoryEdit->text()), QDir::homePath() + "/Tables.SQL");
  // OK stays disabled until a table is selected.
  EXPECT_FALSE(dialog.buOK->isEnabled());
  // Select All after no click leaves OK as it was.
  dialog.chboSelectAll->click();
  EXPECT_EQ(dialog.liboTables->selectedItems().size(), 2);
  EXPECT_FALSE(dialog.buOK->isEnabled());
  dialog.liboTables->clearSelection();
  // Selecting one item enables OK and the where box.
  dialog.liboTables->item(1)->setSelected(true);
  EXPECT_TRUE(dialog.buOK->isEnabled());
  EXPECT_TRUE(dialog.memWhere->isEnabled());
  dialog.memWhere->setPlainText("where id = 1");
  dialog.liboTables->item(0)->setSelected(true);
  // A second table disables the where box, and Options() drops the text typed there.
  EXPECT_FALSE(dialog.memWhere->isEnabled());
  EXPECT_EQ(dialog.Options().where, "");
  EXPECT_EQ(dialog.Options().tables.size(), 2u);
  // A typed name joins the list in order.
  dialogs.answerInput("keyed");
  dialog.liboTablesMouseUp();
  // "keyed" sorts before "Mixed", so it lands at index 0.
  EXPECT_EQ(dialog.liboTables->item(0)->text(), "keyed");
  ASSERT_EQ(dialogs.shown().size(), 1u);
  EXPECT_EQ(dialogs.shown()[0].caption, "Add Item");
  EXPECT_EQ(dialogs.shown()[0].text, "Add Table :");
}

// A path whose folder is missing is refused with the dialog still open and
// the tables still chosen; a good one is written and its folder is where
// the next export starts.
TEST_F(ExportTableDataTest, AMissingFolderKeepsTheDialogOpenWithItsChoices) {
  test::ScriptedDialogs dialogs;
  TforExportTableSQL dialog(&session_);
  dialog.liboTables->item(1)->setSelected(true);
  dialog.DirectoryEdit->setText(out.filePath("missing/Tables.SQL"));
  dialog.buOKClick();
  // The error is shown and the dialog stays open with its result still 0.
  EXPECT_EQ(dialogs.texts(), QStringList{"Path don't Exists"});
  EXPECT_EQ(dialog.result(), 0) << "not closed";
  ASSERT_EQ(dialog.liboTables->selectedItems().size(), 1);
  EXPECT_EQ(dialog.liboTables->selectedItems()[0]->text(), "VALS");

  dialog.DirectoryEdit->setText(out.filePath("vals.sql"));
  dialog.buOKClick();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_TRUE(readAll(out.filePath("vals.sql")).contains("INSERT INTO"));
  // A new dialog starts in the folder of the last good export, with Tables.SQL as the file name.
  EXPECT_EQ(QDir::fromNativeSeparators(TforExportTableSQL(&session_).DirectoryEdit->text()),
            out.path() + "/Tables.SQL");
}

}  // namespace
}  // namespace qm::dataviews
