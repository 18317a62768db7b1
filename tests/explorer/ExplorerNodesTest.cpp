/*
 * Table-driven tests of the explorer's free helpers. They cover how server version strings compare
 * and how package and trigger states derive from their status columns. They also check the exact
 * Drop and Alter … Compile text built for each object kind, with Oracle identifier quoting. Last,
 * TSimpleFilter, a plain matcher, must agree with a case-insensitive QRegularExpression on every
 * pattern it accepts and must refuse every other pattern listed.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "explorer/ExplorerNodes.h"

namespace {

using namespace qm::explorer;

// "8.0.10" passes against "8.0.5" and "10.2.0.1.0" passes too, so the parts compare as numbers,
// not as text; an empty string and a lone "8" fall short.
TEST(ExplorerNodes, ServerVersionsCompareAsNumbers) {
  struct Case {
    const char* version;
    bool atLeast805;
  } cases[] = {
      {"7.3.4.0.0", false}, {"8.0.4.0.0", false}, {"8.0.5", true},      {"8.0.5.0.0", true},
      {"8.1.7.0.0", true},  {"9.2.0.1.0", true},  {"10.2.0.1.0", true}, {"11.2.0.4.0", true},
      {"", false},          {"8", false},         {"8.0.10", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(VersionAtLeast(QString::fromLatin1(c.version), QStringLiteral("8.0.5")), c.atLeast805)
        << c.version;
}

TEST(ExplorerNodes, StatesOfPackagesAndTriggers) {
  // Package status comes first, body status second: a valid spec with an invalid body gives
  // osInvalidBody, an invalid spec gives osInvalid whatever the body, and an empty body status
  // counts like a valid one.
  EXPECT_EQ(PackageState("VALID", "INVALID"), osInvalidBody);
  EXPECT_EQ(PackageState("INVALID", "INVALID"), osInvalid);
  EXPECT_EQ(PackageState("INVALID", ""), osInvalid);
  EXPECT_EQ(PackageState("VALID", ""), osNone);
  // Validity and enablement combine into four states, with osInvalidDisabled when both apply.
  EXPECT_EQ(TriggerState("INVALID", "DISABLED"), osInvalidDisabled);
  EXPECT_EQ(TriggerState("INVALID", "ENABLED"), osInvalid);
  EXPECT_EQ(TriggerState("VALID", "DISABLED"), osDisabled);
  EXPECT_EQ(TriggerState("VALID", "ENABLED"), osNone);
}

// The cases show that upper-case names of letters, digits and $ stay bare, while lower case,
// blanks or quotes force double quotes with inner quotes doubled ("a\"b" becomes "a""b"). Every
// Java name shown is quoted, even upper-case RES, and an owner is prefixed with a dot. Views and
// folders get an empty statement.
TEST(ExplorerNodes, DropStatementsQuoteOnlyWhereOracleNeedsIt) {
  struct Case {
    int kind;
    const char* owner;
    const char* name;
    const char* statement;
  } cases[] = {
      {okTable, "", "EMP", "Drop Table EMP"},
      {okTable, "", "emp", "Drop Table \"emp\""},
      {okTable, "", "My Table", "Drop Table \"My Table\""},
      {okTable, "HR", "EMP", "Drop Table HR.EMP"},
      {okTable, "", "a\"b", "Drop Table \"a\"\"b\""},
      {okFunction, "", "F", "Drop Function F"},
      {okPackage, "", "PAY", "Drop Package PAY"},
      {okProcedure, "", "P$1", "Drop Procedure P$1"},
      {okTrigger, "", "T", "Drop Trigger T"},
      {okSequence, "", "SEQ", "Drop Sequence SEQ"},
      {okJavaSource, "", "Util", "Drop Java Source \"Util\""},
      {okJavaClass, "", "com/acme/Util", "Drop Java Class \"com/acme/Util\""},
      {okJavaResource, "", "RES", "Drop Java Resource \"RES\""},
      {okView, "", "V", ""},
      {okFolder, "", "Tables", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DropStatement(c.kind, c.owner, c.name), QString::fromUtf8(c.statement)) << c.statement;
}

// Strings compare whole, so their blanks matter: "Compile " keeps a trailing blank, Debug follows
// a double blank, and a package's body pass has a double blank after PACKAGE and BODY at the end.
// With Debug a package gets only the body pass. okPackageMember compiles its owning package under
// the given owner. Java names and names or owners with blanks are quoted after or before the dot,
// and a table yields no passes.
TEST(ExplorerNodes, CompileStatementsKeepTheirBlanks) {
  struct Case {
    int kind;
    const char* owner;
    const char* name;
    bool debug;
    QStringList statements;
    QStringList checkTypes;
  } cases[] = {
      {okFunction, "DEMO", "F", false, {"Alter FUNCTION DEMO.F Compile "}, {"FUNCTION"}},
      {okProcedure, "DEMO", "P", true, {"Alter PROCEDURE DEMO.P Compile  Debug "}, {"PROCEDURE"}},
      {okTrigger, "DEMO", "T", false, {"Alter TRIGGER DEMO.T Compile "}, {"TRIGGER"}},
      {okPackage,
       "DEMO",
       "PAY",
       false,
       {"Alter PACKAGE DEMO.PAY Compile ", "Alter PACKAGE  DEMO.PAY Compile BODY"},
       {"PACKAGE", "PACKAGE BODY"}},
      {okPackageMember,
       "HR",
       "PAY",
       false,
       {"Alter PACKAGE HR.PAY Compile ", "Alter PACKAGE  HR.PAY Compile BODY"},
       {"PACKAGE", "PACKAGE BODY"}},
      {okPackage, "DEMO", "PAY", true, {"Alter PACKAGE DEMO.PAY Compile  Debug BODY"}, {"PACKAGE BODY"}},
      {okJavaSource,
       "DEMO",
       "com/acme/Util",
       false,
       {"Alter JAVA SOURCE DEMO.\"com/acme/Util\" Compile "},
       {"JAVA SOURCE"}},
      {okJavaClass, "DEMO", "Util", false, {"Alter JAVA CLASS DEMO.\"Util\" Compile "}, {"JAVA CLASS"}},
      {okProcedure, "DEMO", "my proc", false, {"Alter PROCEDURE DEMO.\"my proc\" Compile "}, {"PROCEDURE"}},
      {okFunction, "demo user", "F", false, {"Alter FUNCTION \"demo user\".F Compile "}, {"FUNCTION"}},
      {okTable, "DEMO", "EMP", false, {}, {}},
  };
  for (const Case& c : cases) {
    // Each CompilePass pairs one statement with a checkType such as "PACKAGE BODY", and the two
    // lists are compared in pass order.
    const QList<CompilePass> passes = CompileStatements(c.kind, c.owner, c.name, c.debug);
    QStringList statements, checkTypes;
    for (const CompilePass& p : passes) {
      statements << p.statement;
      checkTypes << p.checkType;
    }
    EXPECT_EQ(statements, c.statements) << c.name;
    EXPECT_EQ(checkTypes, c.checkTypes) << c.name;
  }
  // Only the body pass of a plain compile may mark the body invalid.
  EXPECT_TRUE(CompileStatements(okPackage, "DEMO", "PAY", false).at(1).bodyPass);
  // With debug the single pass is the body statement, yet its bodyPass flag stays false.
  EXPECT_FALSE(CompileStatements(okPackage, "DEMO", "PAY", true).at(0).bodyPass);
}

TEST(ExplorerNodes, CompileInvalidStatements) {
  // No owner is taken: a PACKAGE BODY gets "Package … Body" wording, other types keep the type
  // text as given, and the lower-case "t" is quoted.
  EXPECT_EQ(CompileInvalidStatement("PACKAGE BODY", "PAY"), "Alter Package PAY Compile Body");
  EXPECT_EQ(CompileInvalidStatement("PROCEDURE", "P"), "Alter PROCEDURE P Compile");
  EXPECT_EQ(CompileInvalidStatement("TRIGGER", "t"), "Alter TRIGGER \"t\" Compile");
}

// The plain comparison must answer what the case-insensitive expression
// answers, for every pattern it takes on.
TEST(ExplorerNodes, SimpleFilterAnswersAsTheRegularExpression) {
  // Accepted patterns are literals, anchors at the ends, backslash escapes and bracket classes of
  // single members or one range, including "[Z-a]", whose range spans the punctuation between the
  // two cases, and "[_$^]", where $ and ^ are literal.
  const QStringList taken = {"emp",   "^EMP", "^t_[0-9]", "^EMP$",       "emp$", "^SCOTT\\.B", "[a-c]x",
                             "[Z-a]", "^",    "$",        "^$",          "_",    "a-b",        "[-a]",
                             "[a-]",  "x\\$", "\\\\",     "[0-9][0-9]$", "T_1",  "^t_19999$",  "k",
                             "s",     "[K]",  "# @",      "\\(",         "[_$^]"};
  // Refused are the dot, quantifiers, groups, alternation, negated or bracket-first classes,
  // shorthand and \Q escapes, counts, POSIX classes, anchors inside the pattern, non-ASCII text, a
  // class with two ranges and stray closing brackets.
  const QStringList refused = {"e.p",    "a*",      "a+",  "a?",   "(a)",         "a|b", "[^a]",
                               "[]a]",   "\\d",     "\\w", "a{2}", "[[:alpha:]]", "^a^", "a$b",
                               "\u00c4", "[a-c-e]", "}",   "]",    "\\Q"};
  // Names cover case variants, trailing newlines (a regular expression's $ also matches before one
  // final newline but not two), empty text, characters between Z and a, and non-ASCII letters such
  // as the Kelvin sign and long s that Unicode case folding ties to K and s.
  const QStringList names = {"EMP",
                             "emp",
                             "DEPT_EMP",
                             "EMPLOYEES",
                             "t_0",
                             "T_19999",
                             "T_",
                             "x",
                             "",
                             "\n",
                             "EMP\n",
                             "emp\n\n",
                             "SCOTT.BONUS",
                             "SCOTTxB",
                             "bx",
                             "Bx",
                             "dx",
                             "Z",
                             "[",
                             "_",
                             "`",
                             "a",
                             "A",
                             "a-b",
                             "-",
                             "x$",
                             "\\",
                             "12",
                             "1",
                             "K",
                             "s",
                             "# @",
                             "(",
                             "$",
                             "^",
                             QString::fromUtf8("\u212a"),
                             QString::fromUtf8("\u017f"),
                             QString::fromUtf8("\u00c4rger"),
                             QString::fromUtf8("EMP\u00e9")};
  for (const QString& pattern : taken) {
    TSimpleFilter f;
    ASSERT_TRUE(f.compile(pattern)) << pattern.toStdString();
    const QRegularExpression re(pattern, QRegularExpression::CaseInsensitiveOption);
    ASSERT_TRUE(re.isValid()) << pattern.toStdString();
    for (const QString& name : names) {
      // For a name with any character at or above 0x80 the filter must answer -1 rather than match
      // or miss; 1 means a match and any other answer means none.
      const int m = f.match(name);
      bool ascii = true;
      for (QChar c : name) ascii = ascii && c.unicode() < 0x80;
      if (!ascii) {
        EXPECT_EQ(m, -1) << pattern.toStdString() << " / " << name.toStdString();
        continue;
      }
      // For ASCII names an answer of 1 must coincide exactly with the regular expression's match,
      // so both false hits and misses fail the test.
      EXPECT_EQ(m == 1, re.match(name).hasMatch()) << pattern.toStdString() << " / " << name.toStdString();
    }
  }
  for (const QString& pattern : refused) {
    TSimpleFilter f;
    EXPECT_FALSE(f.compile(pattern)) << pattern.toStdString();
  }
}

}  // namespace
