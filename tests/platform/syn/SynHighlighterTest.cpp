/*
 * Tests the SQL tokenizer and the highlighter built on it. TokenizeSqlLine splits one line into
 * tokens of a kind and carries an open comment or string to the next line in an integer state.
 * TSynSQLSyn holds one attribute per kind, looked up by name or by kind, saved to and loaded from
 * QSettings, and shared by editors whose Scintilla style numbers are the kind values.
 */
#include <gtest/gtest.h>

#include "SynTestPrint.h"

#include <QSettings>

#include "platform/syn/SynEdit.h"
#include "platform/syn/SynHighlighterSQL.h"

namespace qm {
namespace {

using K = SqlTokenKind;

struct TokenCase {
  const char* name;
  QString line;
  // State carried in from the previous line, 0 when nothing is open.
  int stateIn;
  std::vector<std::pair<QString, K>> tokens;  // spaces left out
  int stateOut;
};

class SynTokens : public testing::TestWithParam<TokenCase> {};

TEST_P(SynTokens, Line) {
  const TokenCase& c = GetParam();
  int state = c.stateIn;
  std::vector<std::pair<QString, K>> got;
  // state is updated in place, ready to pass to the next line.
  for (const SqlToken& t : TokenizeSqlLine(c.line, state, SqlWordLists::Oracle()))
    if (t.kind != K::Space) got.emplace_back(c.line.mid(t.start, t.length), t.kind);
  EXPECT_EQ(got, c.tokens);
  // Only the low byte is compared: a q-quote state also holds its closing character above it, as
  // the qQuoteContinues input shows with ']' shifted left by 8.
  EXPECT_EQ(state & 0xFF, c.stateOut);
}

// The cases show that "||" and ":=" split into single symbols while ":new_value" and "&&macro" are
// one Variable each, that a doubled quote stays inside its string, that an unclosed block comment
// or string sets the state for the next line, that spool opening a line is SQL*Plus while set
// stays Key, and that REM makes the whole line a comment.
INSTANTIATE_TEST_SUITE_P(
    SynLines, SynTokens,
    testing::Values(
        TokenCase{"select",
                  "select ename, 1.5e3 from emp -- all",
                  0,
                  {{"select", K::Key},
                   {"ename", K::Identifier},
                   {",", K::Symbol},
                   {"1.5e3", K::Number},
                   {"from", K::Key},
                   {"emp", K::Identifier},
                   {"-- all", K::Comment}},
                  0},
        TokenCase{
            "plsql",
            "begin dbms_output.put_line(to_char(sysdate)); exception when no_data_found then null; end;",
            0,
            {{"begin", K::PLSQL},
             {"dbms_output", K::DefaultPackage},
             {".", K::Symbol},
             {"put_line", K::Identifier},
             {"(", K::Symbol},
             {"to_char", K::Function},
             {"(", K::Symbol},
             {"sysdate", K::Key},
             {")", K::Symbol},
             {")", K::Symbol},
             {";", K::Symbol},
             {"exception", K::PLSQL},
             {"when", K::PLSQL},
             {"no_data_found", K::Exception},
             {"then", K::Key},
             {"null", K::Key},
             {";", K::Symbol},
             {"end", K::PLSQL},
             {";", K::Symbol}},
            0},
        TokenCase{"types",
                  "x varchar2(10) := :new_value || &&macro;",
                  0,
                  {{"x", K::Identifier},
                   {"varchar2", K::DataType},
                   {"(", K::Symbol},
                   {"10", K::Number},
                   {")", K::Symbol},
                   {":", K::Symbol},
                   {"=", K::Symbol},
                   {":new_value", K::Variable},
                   {"|", K::Symbol},
                   {"|", K::Symbol},
                   {"&&macro", K::Variable},
                   {";", K::Symbol}},
                  0},
        TokenCase{"strings",
                  "'it''s' q'[a'b]' n'x' \"Mixed Case\"",
                  0,
                  {{"'it''s'", K::String},
                   {"q'[a'b]'", K::String},
                   {"n'x'", K::String},
                   {"\"Mixed Case\"", K::Identifier}},
                  0},
        TokenCase{"blockCommentOpens",
                  "select /* start",
                  0,
                  {{"select", K::Key}, {"/* start", K::Comment}},
                  SqlLineState::BlockComment},
        TokenCase{"blockCommentCloses",
                  "still */ x",
                  SqlLineState::BlockComment,
                  {{"still */", K::Comment}, {"x", K::Identifier}},
                  0},
        TokenCase{"stringContinues",
                  "abc' || 'd",
                  SqlLineState::String,
                  {{"abc'", K::String}, {"|", K::Symbol}, {"|", K::Symbol}, {"'d", K::String}},
                  SqlLineState::String},
        TokenCase{"qQuoteContinues",
                  "end]' x",
                  SqlLineState::QString | (u']' << 8),
                  {{"end]'", K::String}, {"x", K::Identifier}},
                  0},
        TokenCase{
            "sqlPlusOnlyOpensALine",
            "spool report.txt",
            0,
            {{"spool", K::SQLPlus}, {"report", K::Identifier}, {".", K::Symbol}, {"txt", K::Identifier}},
            0},
        TokenCase{"setStaysSql",
                  "set serveroutput on",
                  0,
                  {{"set", K::Key}, {"serveroutput", K::Identifier}, {"on", K::Key}},
                  0},
        TokenCase{"remIsAComment", "REM old script", 0, {{"REM old script", K::Comment}}, 0}),
    [](const testing::TestParamInfo<TokenCase>& i) { return std::string(i.param.name); });

TEST(SynHighlighter, DefaultsAndNamesOtherWindowsAskFor) {
  TSynSQLSyn h;
  // By name Attribute returns a pointer, null for an unknown name; by kind it returns a value to
  // edit and hand back through SetAttribute.
  ASSERT_NE(h.Attribute("Comment"), nullptr);
  ASSERT_NE(h.Attribute("Identifier"), nullptr);
  EXPECT_EQ(h.Attribute("Comment")->Foreground, QColor(0, 0x80, 0x80));
  EXPECT_EQ(h.Attribute("Symbol")->Style, FontStyle::Bold);
  EXPECT_EQ(h.Attribute("SQL*Plus")->Style, FontStyle::Italic);
  EXPECT_FALSE(h.Attribute("Space")->Foreground.isValid());
  EXPECT_EQ(h.Attribute("no such"), nullptr);
}

TEST(SynHighlighter, RoundTripThroughSettingsWithIntegerValues) {
  QSettings settings;
  TSynSQLSyn h;
  auto a = h.Attribute(K::Key);
  a.Foreground = QColor(0x12, 0x34, 0x56);
  a.Background = QColor(Qt::yellow);
  a.Style = FontStyle::Bold | FontStyle::Underline;
  h.SetAttribute(K::Key, a);
  auto c = h.Attribute(K::Comment);
  c.Foreground = QColor();
  h.SetAttribute(K::Comment, c);
  h.SaveToRegistry(settings);
  settings.sync();

  // Colours are stored as integers with red in the low byte: (0x12, 0x34, 0x56) becomes 0x563412
  // and yellow becomes 0x00FFFF; the style set Bold | Underline is stored as 5.
  EXPECT_EQ(settings.value("Highlighter/Key/Foreground").toInt(), 0x563412);
  EXPECT_EQ(settings.value("Highlighter/Key/Background").toInt(), 0x00FFFF);
  EXPECT_EQ(settings.value("Highlighter/Key/Style").toInt(), 5);
  // A cleared colour is written as kColorNone, and loading turns it back into an invalid colour,
  // as the equality below checks.
  EXPECT_EQ(settings.value("Highlighter/Comment/Foreground").toInt(), kColorNone);
  EXPECT_EQ(settings.value("Highlighter/PLSQL/Foreground").toInt(), 0xFF0000);  // blue

  TSynSQLSyn loaded;
  loaded.LoadFromRegistry(settings);
  EXPECT_EQ(loaded.Attributes(), h.Attributes());
}

TEST(SynHighlighter, MissingValuesKeepTheCurrentOnes) {
  QSettings settings;
  settings.setValue("Highlighter/String/Style", FontStyle::Italic);
  TSynSQLSyn h;
  // Only String's style is in the settings; every other value keeps what the highlighter had, so
  // String stays red.
  h.LoadFromRegistry(settings);
  EXPECT_EQ(h.Attribute(K::String).Style, FontStyle::Italic);
  EXPECT_EQ(h.Attribute(K::String).Foreground, QColor(0xFF, 0, 0));
}

TEST(SynHighlighter, TokenAttributeAtPosition) {
  TSynSQLSyn h;
  const QStringList lines{"begin /* a", "  note */ x := 1;", "end;"};
  int start = 0;
  EXPECT_EQ(h.TokenAttributeAt(lines, 2, 4, &start).Name, "Comment");
  EXPECT_EQ(start, 1);
  EXPECT_EQ(h.TokenAttributeAt(lines, 2, 11, &start).Name, "Identifier");
  EXPECT_EQ(start, 11);
  // A column past the line's end or a line past the list both give Space.
  EXPECT_EQ(h.TokenAttributeAt(lines, 3, 40).Name, "Space");
  EXPECT_EQ(h.TokenAttributeAt(lines, 9, 1).Name, "Space");
}

TEST(SynHighlighter, EveryEditorFollowsTheSharedModel) {
  TSynSQLSyn h;
  TSynEdit a, b;
  a.SetHighlighter(&h);
  b.SetHighlighter(&h);
  a.SetText(QString::fromUtf8("select 'é' /* x\ny */ from t"));
  // Styles the whole document now, from position 0 to the end (-1), rather than waiting for a
  // paint.
  a.SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0L, -1L);
  auto styleAt = [&](int line, int index) {
    // PositionOf maps a line and character index to the document position that SCI_GETSTYLEAT
    // takes.
    return static_cast<int>(a.SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, a.PositionOf(line, index)));
  };
  EXPECT_EQ(styleAt(0, 0), static_cast<int>(K::Key));
  EXPECT_EQ(styleAt(0, 8), static_cast<int>(K::String));
  EXPECT_EQ(styleAt(0, 11), static_cast<int>(K::Comment));
  EXPECT_EQ(styleAt(1, 0), static_cast<int>(K::Comment));
  EXPECT_EQ(styleAt(1, 5), static_cast<int>(K::Key));

  auto s = h.Attribute(K::String);
  s.Foreground = QColor(Qt::green);
  h.SetAttribute(K::String, s);
  // One SetAttribute on the shared model reaches the lexer of every editor that uses it.
  for (TSynEdit* ed : {&a, &b}) EXPECT_EQ(ed->lexer()->color(static_cast<int>(K::String)), QColor(Qt::green));

  h.SetTableNames({"T"});
  a.SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0L, -1L);
  EXPECT_EQ(styleAt(1, 10), static_cast<int>(K::TableName));
}

}  // namespace
}  // namespace qm
