// The package editor's text model: the split at the "/" line, the method
// list, the sections and the package name, without any widget.
#include <gtest/gtest.h>

#include "editors/PackageText.h"
#include "platform/syn/SynTestPrint.h"

using namespace qm;
using namespace qm::pkgtext;

namespace {

QStringList L(std::initializer_list<const char*> lines) {
  QStringList out;
  for (const char* l : lines) out << QString::fromUtf8(l);
  return out;
}

// The section's text as the body holds it.
QString sectionText(const TBodyParse& parse, int index) {
  const TSection s = parse.Section(index);
  return parse.Text().mid(s.start - 1, s.length);
}

TEST(PackageText, SplitsAtTheFirstLineHoldingOnlyASlash) {
  const struct {
    const char* name;
    const char* text;
    QStringList spec;
    QStringList body;
    bool separated;
  } cases[] = {
      {"CR LF", "spec\r\n/\r\nbody\r\n", L({"spec"}), L({"body"}), true},
      {"LF only", "spec\n/\nbody\n", L({"spec"}), L({"body"}), true},
      {"no final break", "spec\n/\nbody", L({"spec"}), L({"body"}), true},
      {"body keeps its own slash", "s\n/\nb\n/\n", L({"s"}), L({"b", "/"}), true},
      {"a final slash ends an empty body", "s1\ns2\n/", L({"s1", "s2"}), {}, true},
      // A "/" in an expression, with blanks or on the first line is no separator.
      {"slash in an expression", "c := 4\n/ 2;\nx := a/b;\n", L({"c := 4", "/ 2;", "x := a/b;"}), {}, false},
      {"slash with blanks", "a\n / \nb", L({"a", " / ", "b"}), {}, false},
      {"slash on the first line", "/\nb", L({"/", "b"}), {}, false},
      // Without a separator the text is kept whole in the specification.
      {"no separator", "create package p is\nend;\n", L({"create package p is", "end;"}), {}, false},
      {"empty", "", {}, {}, false},
  };
  for (const auto& c : cases) {
    const TPackageSplit split = SplitPackageText(TextLines(QString::fromUtf8(c.text)));
    EXPECT_EQ(split.spec, c.spec) << c.name;
    EXPECT_EQ(split.body, c.body) << c.name;
    EXPECT_EQ(split.separated, c.separated) << c.name;
  }
  EXPECT_EQ(JoinPackageText(L({"s"}), L({"b1", "b2"})), L({"s", "/", "b1", "b2"}));
}

// The body's own closing "/" (with blank lines after it) comes off; a "/"
// inside the body, or none, leaves the body whole.
TEST(PackageText, TheBodysClosingSlashIsTakenOff) {
  const struct {
    QStringList body, left, closer;
  } cases[] = {
      {L({"b", "/"}), L({"b"}), L({"/"})},
      {L({"b", "/", "", "  "}), L({"b"}), L({"/", "", "  "})},
      {L({"/"}), {}, L({"/"})},
      {L({"b1", "/", "b2"}), L({"b1", "/", "b2"}), {}},
      {L({"b", " / "}), L({"b", " / "}), {}},
      {L({"b"}), L({"b"}), {}},
      {{}, {}, {}},
  };
  for (const auto& c : cases) {
    QStringList body = c.body;
    EXPECT_EQ(TakeBodyCloser(body), c.closer) << c.body.join('|').toStdString();
    EXPECT_EQ(body, c.left) << c.body.join('|').toStdString();
  }
}

// Listed as written: keyword, blanks and name; a header in a comment is
// not, nor is a forward declaration.
TEST(PackageText, MethodListHoldsTheHeadersOutsideComments) {
  const TBodyParse parse(L({
      "CREATE OR REPLACE PACKAGE BODY pay IS",          // 1
      "  -- procedure old_one is",                      // 2
      "  procedure fwd;",                               // 3
      "  PROCEDURE Run (p_id IN NUMBER) IS",            // 4
      "  BEGIN NULL; END;",                             // 5
      "  /* function gone return number is */",         // 6
      "  function",                                     // 7
      "    split_me return number",                     // 8
      "  as",                                           // 9
      "  begin return 1; end;",                         // 10
      "  /* a block comment",                           // 11
      "     procedure inside is */",                    // 12
      "  procedure after_comment is begin null; end;",  // 13
      "  rem procedure old_rem is",                     // 14: a SQL*Plus remark
      "  procedure noted is -- a note",                 // 15
      "  begin null; end;",                             // 16
      "END pay;",                                       // 17
      "/",                                              // 18
  }));
  EXPECT_EQ(parse.Items(), QStringList({"(General)", "PROCEDURE Run", "function\r\n    split_me",
                                        "procedure after_comment", "procedure noted"}));
  // Each offset is where the header match begins: the blank before the keyword.
  ASSERT_EQ(parse.Offsets().size(), 5);
  EXPECT_EQ(parse.Offsets()[0], 0);
  for (int k = 1; k < 5; ++k) {
    const QString atKeyword = parse.Text().mid(parse.Offsets()[k], 9);
    EXPECT_TRUE(atKeyword.startsWith(QStringLiteral("PROCEDURE"), Qt::CaseInsensitive) ||
                atKeyword.startsWith(QStringLiteral("function"), Qt::CaseInsensitive))
        << atKeyword.toStdString();
    EXPECT_TRUE(parse.Text()[parse.Offsets()[k] - 1].isSpace());
  }
  EXPECT_TRUE(parse.IsComment(2, 6));
  EXPECT_TRUE(parse.IsComment(12, 10));  // inside a block comment begun on the line above
  EXPECT_FALSE(parse.IsComment(4, 3));
  EXPECT_TRUE(parse.IsComment(14, 8));
  EXPECT_FALSE(parse.IsComment(15, 3));
  EXPECT_TRUE(parse.IsComment(15, 25));
  int start = 0;
  EXPECT_TRUE(parse.IsComment(6, 10, &start));
  EXPECT_EQ(start, 3);
}

TEST(PackageText, AtMost256MethodsAreListed) {
  QStringList body{QStringLiteral("create or replace package body big is")};
  for (int i = 0; i < 300; ++i) body << QStringLiteral("  procedure p%1 is begin null; end;").arg(i);
  body << QStringLiteral("end;");
  const TBodyParse parse(body);
  EXPECT_EQ(parse.Count(), 257);
  EXPECT_EQ(parse.Items().last(), QStringLiteral("procedure p255"));
}

// Blank and comment lines above a header belong to its method; the last
// method ends at the body's own "/" line; "(General)" runs up to the first.
TEST(PackageText, SectionsTileTheBodyUpToItsSlashLine) {
  const TBodyParse parse(L({
      "create or replace package body pay is",  // 1
      "  g number;",                            // 2
      "",                                       // 3
      "  -- runs it",                           // 4
      "  procedure run is",                     // 5
      "  begin null; end;",                     // 6
      "  function last_one return number is",   // 7
      "  begin return 1; end;",                 // 8
      "end pay;",                               // 9
      "/",                                      // 10
      "trailing",                               // 11
  }));
  ASSERT_EQ(parse.Count(), 3);
  EXPECT_EQ(sectionText(parse, 0), "create or replace package body pay is\r\n  g number;\r\n");
  EXPECT_EQ(sectionText(parse, 1), "\r\n  -- runs it\r\n  procedure run is\r\n  begin null; end;\r\n");
  EXPECT_EQ(sectionText(parse, 2),
            "  function last_one return number is\r\n  begin return 1; end;\r\nend pay;\r\n");
  EXPECT_EQ(parse.Section(1).lineOffset, 2);
  EXPECT_EQ(parse.Section(2).lineOffset, 6);
  EXPECT_EQ(parse.Section(0).lineOffset, 0);
  int stop = 0;
  EXPECT_EQ(parse.FindSectionStart(parse.Offsets()[1], &stop), parse.Section(1).start);
  EXPECT_EQ(stop, 2);
  // Any other entry has an empty section.
  EXPECT_EQ(parse.Section(7).length, 0);

  // Positions map to the section that holds them; past the last, the last.
  const struct {
    RowCol pos;
    int entry;
  } at[] = {{{1, 1}, 0}, {{3, 2}, 0}, {{1, 3}, 1}, {{3, 6}, 1}, {{3, 7}, 2}, {{1, 10}, 2}, {{1, 11}, 2}};
  for (const auto& c : at)
    EXPECT_EQ(parse.SectionIndexAt(parse.IndexOf(c.pos)), c.entry) << c.pos.Row << ":" << c.pos.Column;
}

TEST(PackageText, SectionsWithoutMethodsOrSlash) {
  const TBodyParse general(L({"create or replace package body e is", "end;"}));
  EXPECT_EQ(general.Count(), 1);
  EXPECT_EQ(sectionText(general, 0), general.Text());
  // Without a "/" line the last method runs to the end of the body.
  const TBodyParse open(L({"package body e is", "  procedure a is begin null; end;", "end;"}));
  EXPECT_EQ(sectionText(open, 1), "  procedure a is begin null; end;\r\nend;\r\n");
  const TBodyParse empty;
  EXPECT_EQ(empty.Count(), 1);
  EXPECT_EQ(empty.Section(0).length, 0);
}

// Overloads with the same header each have their own section.
TEST(PackageText, IdenticalOverloadsHaveTheirOwnSections) {
  const TBodyParse parse(L({
      "create or replace package body o is",
      "  procedure put(x number) is begin null; end;",
      "  procedure put(x number) is begin null; end;",
      "end;",
  }));
  ASSERT_EQ(parse.Count(), 3);
  EXPECT_EQ(parse.Items()[1], parse.Items()[2]);
  const TSection first = parse.Section(1);
  const TSection second = parse.Section(2);
  EXPECT_GT(first.length, 0);
  EXPECT_EQ(first.start + first.length, second.start);
  EXPECT_EQ(second.lineOffset, 2);
}

TEST(PackageText, PackageNameAndDebugStatement) {
  const struct {
    const char* text;
    const char* owner;
    const char* name;
    const char* debug;
  } cases[] = {
      {"CREATE OR REPLACE PACKAGE pay IS", "", "pay", "ALTER PACKAGE pay COMPILE DEBUG BODY"},
      {"create or replace package\n  Pay_2\nas", "", "Pay_2", "ALTER PACKAGE Pay_2 COMPILE DEBUG BODY"},
      {"create or replace package scott.pay as", "scott", "pay",
       "ALTER PACKAGE scott.pay COMPILE DEBUG BODY"},
      {"create package \"My Pkg\" is", "", "My Pkg", "ALTER PACKAGE \"My Pkg\" COMPILE DEBUG BODY"},
      {"create package \"pk1\" is", "", "pk1", "ALTER PACKAGE \"pk1\" COMPILE DEBUG BODY"},
      {"create package \"PK1\" is", "", "PK1", "ALTER PACKAGE PK1 COMPILE DEBUG BODY"},
      {"create package \"Sc\".\"pk\" is", "Sc", "pk", "ALTER PACKAGE \"Sc\".\"pk\" COMPILE DEBUG BODY"},
      // The first "package" wins, also in a comment.
      {"-- this package holds pay\ncreate package pay is", "", "holds",
       "ALTER PACKAGE holds COMPILE DEBUG BODY"},
      // Nothing the expression takes for a name: no statement at all.
      {"create procedure p is", "", "", ""},
      {"create package pay(x) is", "", "", ""},
  };
  for (const auto& c : cases) {
    const TPackageName n = GetPackageName(QString::fromUtf8(c.text));
    EXPECT_EQ(n.owner, QString::fromUtf8(c.owner)) << c.text;
    EXPECT_EQ(n.name, QString::fromUtf8(c.name)) << c.text;
    EXPECT_EQ(DebugInformationStatement(n), QString::fromUtf8(c.debug)) << c.text;
  }
  EXPECT_EQ(DictionaryName(QStringLiteral("pay"), false), QStringLiteral("PAY"));
  EXPECT_EQ(DictionaryName(QStringLiteral("pk1"), true), QStringLiteral("pk1"));
}

TEST(PackageText, UnitKeywordLineIsWhereTheServerCountsFrom) {
  const struct {
    QStringList lines;
    int line;
  } cases[] = {
      {L({"create or replace package p is", "end;"}), 1},
      {L({"CREATE OR REPLACE", "PACKAGE BODY p IS", "END;"}), 2},
      {L({"", "-- the pay package", "/* more */", "create or replace", "  package p is"}), 5},
      {L({"", "  select 1 from dual"}), 2},
      {L({"", "-- nothing"}), 1},
      {{}, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(UnitKeywordLine(c.lines), c.line) << c.lines.join("|").toStdString();
}

}  // namespace
