// New objects from templates, DBMS output and the package generators, on
// the embedded server with a stand-in main window.
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include "DictFixture.h"
#include "dictionary/DictTemplates.h"
#include "dictionary/MainWindowAccess.h"
#include "platform/syn/SynAutoCorrect.h"
#include "platform/syn/SynEdit.h"
#include "services/uniRegistry.h"
#include "support/StubMainServices.h"

using namespace qm;
using namespace qm::dict;
using dicttest::DictTest;
using dicttest::StatementLog;

namespace {

// Records what the routines ask the main window to open.
class FakeMain : public test::StubMainServices {
public:
  // Counts the calls, so tests can check that a refresh was passed on.
  void RefreshDbmsOutput() override { ++refreshes; }
  void OpenObjectEditor(const QString& type, const QString& name, const QString& caption,
                        const QString& text) override {
    // Type and name are joined into one entry, so a function opened with an empty name records
    // just "FUNCTION".
    opened << QStringList{QStringLiteral("object"), type + name, caption, text};
  }
  void OpenPackageEditor(oda::TOraSession* s, const QString& name, const QString& caption,
                         const QString& text, int) override {
    opened << QStringList{QStringLiteral("package"), name, caption, text};
    // Keeps the session pointer so a test can check that the caller's session was passed through.
    session = s;
  }
  QList<QStringList> opened;
  int refreshes = 0;
  oda::TOraSession* session = nullptr;
};

// An ASSERT failure here returns only from this helper; the calling test goes on with the file
// unwritten.
void writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

QString readFile(const QString& path) {
  QFile f(path);
  // An absent file yields "<missing>", which differs from every expected content, "" included.
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("<missing>");
}

class TemplatesTest : public DictTest {
protected:
  // Installs FakeMain and makes the temporary directory the only folder templates are read from.
  // TearDown undoes both before the base teardown, because main and util are destroyed along with
  // the fixture.
  void SetUp() override {
    DictTest::SetUp();
    // If the base SetUp failed, nothing is installed.
    if (HasFatalFailure()) return;
    SetMainServices(&main);
    SetUtilDirs({util.path()});
  }
  void TearDown() override {
    SetMainServices(nullptr);
    SetUtilDirs({});
    DictTest::TearDown();
  }
  // The date in the system locale's short format. %sysdate% must be filled in this exact form for
  // the expected texts to match.
  QString today() const { return QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat); }

  QTemporaryDir util;
  FakeMain main;
};

// A function opens the object editor with caption "FUNCTION "; a package opens the package editor
// with caption "SQL - Package pk_tools" and the caller's session. Every case of the name
// placeholder (%name%, %NAME%, %Name%) becomes "calc", and %sysdate% becomes today's date. The
// first dialog shown is the name prompt.
TEST_F(TemplatesTest, TemplateIsFilledInEveryCaseAndOpenedByKind) {
  // The installation's file names may differ in case.
  writeFile(util.filePath("headfunc.sql"), "create function %name% is -- %NAME% %Name%\n-- %sysdate%\n");
  writeFile(util.filePath("HeadPack.sql"), "package %NAME%\n/\nbody %NAME%\n");
  // The answers are queued in order: the first call takes "calc" and the second takes "pk_tools".
  dialogs.answerInput("calc");
  dialogs.answerInput("pk_tools");
  NewObjectFromTemplate(&session_, tkFunction);
  NewObjectFromTemplate(&session_, tkPackage);
  ASSERT_EQ(main.opened.size(), 2);
  EXPECT_EQ(main.opened[0], QStringList({"object", "FUNCTION", "FUNCTION ",
                                         "create function calc is -- calc calc\n-- " + today() + "\n"}));
  EXPECT_EQ(main.opened[1], QStringList({"package", "pk_tools", "SQL - Package pk_tools",
                                         "package pk_tools\n/\nbody pk_tools\n"}));
  EXPECT_EQ(main.session, &session_);
  ASSERT_GE(dialogs.shown().size(), 1u);
  EXPECT_EQ(dialogs.shown()[0].caption, "New ...");
  EXPECT_EQ(dialogs.shown()[0].text, "Name :");
}

// Both a cancelled prompt and an empty name stop the routine before any editor opens.
TEST_F(TemplatesTest, CancelOrAnEmptyNameOpensNothing) {
  writeFile(util.filePath("HEADPROC.SQL"), "procedure %NAME%\n");
  dialogs.cancelInput();
  NewObjectFromTemplate(&session_, tkProcedure);
  dialogs.answerInput("");
  NewObjectFromTemplate(&session_, tkProcedure);
  EXPECT_TRUE(main.opened.isEmpty());
}

// The message gives the full path of HEADTRIG.SQL in the util folder. The editor still opens, with
// empty text.
TEST_F(TemplatesTest, AMissingTemplateIsReportedAndTheWindowOpensEmpty) {
  dialogs.answerInput("trg");
  NewObjectFromTemplate(&session_, tkTrigger);
  EXPECT_EQ(dialogs.texts(), QStringList({"Can't load file \"" + QDir(util.path()).filePath("HEADTRIG.SQL") +
                                          "\".\nError loading header file"}));
  ASSERT_EQ(main.opened.size(), 1);
  EXPECT_EQ(main.opened[0], QStringList({"object", "TRIGGER", "TRIGGER ", ""}));
}

// The placeholders in the shipped templates are upper case, and every file loads without an error
// dialog.
TEST_F(TemplatesTest, TheShippedTemplatesCarryBothPlaceholders) {
  SetUtilDirs({QStringLiteral(QM_SOURCE_DIR "/util")});
  for (const char* name : {"HEADFUNC.SQL", "HEADPROC.SQL", "HEADPACK.SQL", "HEADTRIG.SQL"}) {
    const QString text = LoadUtilFile(QString::fromLatin1(name));
    EXPECT_TRUE(text.contains("%NAME%")) << name;
    EXPECT_TRUE(text.contains("%SYSDATE%")) << name;
  }
  EXPECT_TRUE(dialogs.texts().isEmpty());
}

// Every item in the shipped list maps a word to its own upper-case form.
TEST_F(TemplatesTest, TheShippedWordListUpperCasesKeywords) {
  SetUtilDirs({QStringLiteral(QM_SOURCE_DIR "/util")});
  TAsSynAutoCorrect correct;
  ASSERT_TRUE(correct.LoadFromIni(UtilFilePath("UPPERWORDS.INI")));
  EXPECT_EQ(correct.CorrectionFor("select"), QString("SELECT"));
  EXPECT_EQ(correct.CorrectionFor("Varchar2"), QString("VARCHAR2"));
  for (const auto& [from, to] : correct.ReplaceItems) EXPECT_EQ(to, from.toUpper()) << from.toStdString();
}

// Each filled template is run as a script and must leave its object VALID. For the package, the
// body's status is checked, because the body is compiled after the specification.
TEST_F(TemplatesTest, ShippedTemplatesCompileOnTheServer) {
  SetUtilDirs({QStringLiteral(QM_SOURCE_DIR "/util")});
  run({"create table audit_me (id number)"});
  const struct {
    const char* file;
    const char* name;
    const char* type;
  } cases[] = {{"HEADFUNC.SQL", "F_NEW", "FUNCTION"},
               {"HEADPROC.SQL", "P_NEW", "PROCEDURE"},
               {"HEADPACK.SQL", "PK_NEW", "PACKAGE BODY"}};
  for (const auto& c : cases) {
    oda::TOraScript script;
    script.setSession(&session_);
    script.setSQL(FillTemplate(LoadUtilFile(c.file), c.name, "01/02/2026"));
    script.Execute();
    EXPECT_EQ(
        scalar(session_,
               QString("select status from user_objects where object_name = '%1' and object_type = '%2'")
                   .arg(c.name, c.type)),
        "VALID")
        << c.file;
  }
  oda::TOraScript trigger;
  trigger.setSession(&session_);
  // The trigger template names the placeholder table_name, which is replaced by audit_me, the
  // table created above.
  trigger.setSQL(
      FillTemplate(LoadUtilFile("HEADTRIG.SQL"), "T_NEW", "01/02/2026").replace("table_name", "audit_me"));
  trigger.Execute();
  EXPECT_EQ(scalar(session_, "select status from user_objects where object_name = 'T_NEW'"), "VALID");
}

// ---- DBMS output

TEST_F(TemplatesTest, EnableBindsTheStoredBufferSizeAsText) {
  {
    // StatementLog records the texts and binds of the statements run while it is in scope. Nothing
    // is stored in the registry yet, so the bind is the default '20000', passed as text.
    StatementLog log;
    SetDbmsOutput(&session_, true);
    ASSERT_EQ(log.texts, QStringList({" begin  sys.dbms_output.enable(:buffer);  end;"}));
    EXPECT_TRUE(log.binds[0].contains("'20000'")) << log.binds[0].toStdString();
  }
  // After this value is stored, enabling binds '4000'; disabling binds nothing.
  WriteRegString("DBMSOutPutBuffer", "4000");
  StatementLog log;
  SetDbmsOutput(&session_, true);
  SetDbmsOutput(&session_, false);
  ASSERT_EQ(log.texts.size(), 2);
  EXPECT_TRUE(log.binds[0].contains("'4000'")) << log.binds[0].toStdString();
  EXPECT_EQ(log.texts[1], " begin  sys.dbms_output.disable;  end;");
  EXPECT_TRUE(dialogs.texts().isEmpty());
}

TEST_F(TemplatesTest, GetDbmsOutputReadsEveryPendingLineAndStops) {
  // Three put_line calls leave three pending lines. They come back each followed by "\n" and
  // replace the old text.
  SetDbmsOutput(&session_, true);
  session_.ExecSQL(
      "begin dbms_output.put_line('a'); dbms_output.put_line('b'); dbms_output.put_line('c'); end;");
  QString text = "old";
  GetDbmsOutput(&session_, text);
  EXPECT_EQ(text, "a\nb\nc\n");

  // With nothing pending, a single get_line call runs and the text becomes "".
  StatementLog log;
  GetDbmsOutput(&session_, text);
  EXPECT_EQ(text, "");
  EXPECT_EQ(log.texts, QStringList({"begin sys.dbms_output.get_line(:Line, :Status); end; "}));
  EXPECT_TRUE(dialogs.texts().isEmpty());
}

// On a closed session both calls fail and each shows one dialog. The second dialog, from the read,
// carries ORA-03114. The text is still emptied.
TEST_F(TemplatesTest, DbmsOutputErrorsGoToAMessageAndKeepWhatWasRead) {
  session_.Disconnect();
  QString text = "old";
  SetDbmsOutput(&session_, true);
  GetDbmsOutput(&session_, text);
  EXPECT_EQ(text, "");
  ASSERT_EQ(dialogs.texts().size(), 2);
  EXPECT_TRUE(dialogs.texts()[1].contains("ORA-03114")) << dialogs.texts()[1].toStdString();
}

TEST_F(TemplatesTest, RefreshGoesToTheMainWindow) {
  // Passed to FakeMain once. Once SetMainServices(nullptr) is called, the call does nothing.
  RefreshMainDbmsOutput();
  EXPECT_EQ(main.refreshes, 1);
  SetMainServices(nullptr);
  RefreshMainDbmsOutput();  // without a main window: nothing
}

// ---- package generation with a stand-in generator

// Leaves a package for every table line but those naming NOPE, and answers
// the prefix and the lines. RESULT comes first: the binds go by position.
const char* kFakeGenerator =
    "declare\n"
    "  rest varchar2(4000);\n"
    "  line varchar2(4000);\n"
    "  p number;\n"
    "begin\n"
    "  :RESULT := 'X_';\n"
    "  rest := :ARG || chr(10);\n"
    "  while rest is not null loop\n"
    "    p := instr(rest, chr(10));\n"
    "    line := substr(rest, 1, p - 1);\n"
    "    rest := substr(rest, p + 1);\n"
    "    if line is not null then\n"
    "      :RESULT := :RESULT || chr(10) || line;\n"
    "      if upper(line) not like 'NOPE%' then\n"
    "        insert into tmppackgen values ('X_' || substr(line || ' ', 1, instr(line || ' ', ' ') - 1),\n"
    "                                       'package of ' || line);\n"
    "      end if;\n"
    "    end if;\n"
    "  end loop;\n"
    "end;\n";

// Installs the fake generator as GENPACK.SQL and creates the work table it inserts into.
class GeneratorTest : public TemplatesTest {
protected:
  void SetUp() override {
    TemplatesTest::SetUp();
    if (HasFatalFailure()) return;
    writeFile(util.filePath("GENPACK.SQL"), kFakeGenerator);
    // the shipped generators create their work table; this one expects it
    run({"create table tmppackgen (packname varchar2(100), packcontent clob)"});
  }
  QString workRows() { return scalar(session_, "select count(*) from tmppackgen"); }
};

// The argument is replaced by the package name, X_ plus the first word of the line ("emp 20001
// 20002" gives "X_emp"), and the text is the work row's content. For a line with no row, the text
// is "Package not generated X_nope". The work rows are deleted afterwards.
TEST_F(GeneratorTest, NameTextAndTheWorkRowDeleted) {
  const struct {
    const char* argument;
    const char* name;
    const char* text;
  } cases[] = {
      {"emp 20001 20002", "X_emp", "package of emp 20001 20002"},
      {"dept", "X_dept", "package of dept"},  // no blank: the whole line names the table
      {"nope 1", "X_nope", "Package not generated X_nope"},
  };
  for (const auto& c : cases) {
    QString argument = c.argument, text;
    GeneratePackage(&session_, argument, true, text);
    EXPECT_EQ(argument, c.name);
    EXPECT_EQ(text, c.text);
  }
  EXPECT_EQ(workRows(), "0");
  EXPECT_TRUE(dialogs.texts().isEmpty());
}

// The insert stays uncommitted through the generation, so the rollback removes it and t ends
// empty.
TEST_F(GeneratorTest, NoCommitIsIssued) {
  QString argument = "emp", text;
  run({"create table t (a number)"});
  session_.ExecSQL("insert into t values (1)");
  GeneratePackage(&session_, argument, true, text);
  session_.Rollback();
  EXPECT_EQ(scalar(session_, "select count(*) from t"), "0");
}

// The system session inserts and commits at once. If the generation held a lock on t, this insert
// would wait. The count of 1 shows the other session's row is visible.
TEST_F(GeneratorTest, GeneratingLeavesNoTransactionThatLocksOtherSessions) {
  run({"create table t (a number)"});
  QTemporaryDir out;
  GeneratePackagesToDir(&session_, "emp\ndept", out.path(), true);
  QString argument = "emp", text;
  GeneratePackage(&session_, argument, true, text);
  // another session writes at once: nothing of the generation holds the lock
  system().ExecSQL("insert into demo.t values (2)");
  system().Commit();
  EXPECT_EQ(scalar(session_, "select count(*) from t"), "1");
  EXPECT_EQ(workRows(), "0");
}

// With false the routine looks for GENFORMPACK.SQL, which util does not have. The missing file is
// reported, the call then throws, and the argument keeps its value.
TEST_F(GeneratorTest, AMissingGeneratorIsReportedAndTheServerErrorPropagates) {
  QString argument = "emp", text = "before";
  EXPECT_ANY_THROW(GeneratePackage(&session_, argument, false, text));
  EXPECT_EQ(dialogs.texts(),
            QStringList({"Can't load file \"" + QDir(util.path()).filePath("GENFORMPACK.SQL") +
                         "\".\nError loading header file"}));
  EXPECT_EQ(argument, "emp");
}

TEST_F(GeneratorTest, OneFilePerGeneratedPackageNamesMadeSafe) {
  QTemporaryDir out;
  writeFile(out.filePath("X_emp.pkg"), "old");
  GeneratePackagesToDir(&session_, "emp 1\r\nnope\n../../evil\n\ndept", out.path(), true);
  EXPECT_EQ(readFile(out.filePath("X_emp.pkg")), "package of emp 1\r");
  EXPECT_EQ(readFile(out.filePath("X_dept.pkg")), "package of dept");
  EXPECT_EQ(readFile(out.filePath("X_.._.._evil.pkg")), "package of ../../evil");
  EXPECT_FALSE(QFile::exists(out.filePath("X_nope.pkg")));
  EXPECT_EQ(QDir(out.path()).entryList(QDir::Files).size(), 3);
  EXPECT_FALSE(QFile::exists(QDir(out.path()).absoluteFilePath("../../evil.pkg")));
  EXPECT_EQ(dialogs.texts(), QStringList({"Package not generated X_nope"}));
  EXPECT_EQ(workRows(), "0");
}

TEST_F(GeneratorTest, AnUnwritableFolderFailsWithItsPath) {
  // The directory does not exist, so writing the first package file fails. The exception text must
  // contain that path.
  QString missing = QDir(util.path()).filePath("no/such/dir");
  try {
    GeneratePackagesToDir(&session_, "emp", missing, true);
    FAIL() << "no error";
  } catch (const std::exception& e) {
    EXPECT_TRUE(QString::fromLocal8Bit(e.what()).contains(missing));
  }
}

// Slashes, backslashes, ':', '*' and control characters become '_'. A name that is ".", "..", or
// empty becomes "_", while ".." inside a longer name is kept.
TEST(SafeFileName, ServerOutputCannotLeaveTheFolder) {
  const std::pair<const char*, const char*> cases[] = {
      {"PKG_EMP", "PKG_EMP"},  {"../x", ".._x"},         {"..", "_"},      {".", "_"}, {"", "_"},
      {"a\\b:c*d", "a_b_c_d"}, {"tab\tnl\n", "tab_nl_"}, {"a..b", "a..b"},
  };
  for (const auto& [in, out] : cases)
    EXPECT_EQ(SafeFileName(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

// The name is the prefix plus the text up to the first blank; with an empty line it is the prefix
// alone.
TEST(GeneratedPackageName, PrefixAndTheFirstWord) {
  EXPECT_EQ(GeneratedPackageName("PKG_", "emp 1 2"), "PKG_emp");
  EXPECT_EQ(GeneratedPackageName("PKG_", "emp"), "PKG_emp");
  EXPECT_EQ(GeneratedPackageName("PKG_", ""), "PKG_");
}

// ---- the shipped generators on the server

class ShippedGeneratorTest : public TemplatesTest {
protected:
  // Uses the shipped generators on four tables: one with a single-column key, one with a
  // two-column key, one with no primary key and a clob, and one whose columns are all key columns.
  // One dept row is inserted for the reads.
  void SetUp() override {
    TemplatesTest::SetUp();
    if (HasFatalFailure()) return;
    SetUtilDirs({QStringLiteral(QM_SOURCE_DIR "/util")});
    run(
        {"create table dept (deptno number(2) constraint pk_dept primary key, dname varchar2(14) not null, "
         "loc varchar2(13))",
         "create table order_items (order_id number(8), line_no number(3), qty number(5), "
         "constraint pk_order_items primary key (order_id, line_no))",
         "create table notes (body clob, created date)",
         "create table keys_only (a number, b varchar2(5), constraint pk_keys_only primary key (a, b))",
         "insert into dept values (10, 'ACCOUNTING', 'NEW YORK')"});
  }
  // Compiles a package text (specification, a line "/", body).
  void compile(const QString& text) {
    oda::TOraScript script;
    script.setSession(&session_);
    script.setSQL(text);
    script.Execute();
  }
  QString status(const QString& name, const QString& type) {
    return scalar(session_,
                  QString("select status from user_objects where object_name = '%1' and object_type = '%2'")
                      .arg(name, type));
  }
  QString workRows() { return scalar(session_, "select count(*) from tmppackgen"); }
  // Returns the server error code raised by block, or 0 if the block runs without error.
  int errorCode(const QString& block) {
    try {
      session_.ExecSQL(block);
    } catch (const oda::EOraError& e) {
      return e.ErrorCode();
    }
    return 0;
  }
};

TEST_F(ShippedGeneratorTest, DataAccessPackagesCompileAndWork) {
  // With true the packages are named PKG_ plus the table word, and they are looked up in upper
  // case. Both the specification and the body must end VALID.
  for (const char* table : {"dept 20010 20011", "order_items", "notes", "keys_only"}) {
    QString argument = table, text;
    GeneratePackage(&session_, argument, true, text);
    ASSERT_FALSE(text.startsWith("Package not generated")) << table;
    compile(text);
    EXPECT_EQ(status(argument.toUpper(), "PACKAGE"), "VALID") << table;
    EXPECT_EQ(status(argument.toUpper(), "PACKAGE BODY"), "VALID") << table << "\n" << text.toStdString();
  }
  session_.ExecSQL(
      "begin pkg_dept.ins(20, 'RESEARCH', 'DALLAS'); pkg_dept.upd(20, 'RESEARCH', 'AUSTIN'); end;");
  EXPECT_EQ(scalar(session_, "select loc from dept where deptno = 20"), "AUSTIN");
  session_.ExecSQL(
      "declare n varchar2(14); l varchar2(13); begin pkg_dept.sel(10, n, l); :o := n || '/' || l; end;",
      {QString()});
  EXPECT_EQ(session_.ParamByName("O").AsString(), "ACCOUNTING/NEW YORK");
  // The codes given on the table line.
  EXPECT_EQ(errorCode("begin pkg_dept.del(99); end;"), 20010);
  EXPECT_EQ(errorCode("begin pkg_dept.ins(10, 'X', 'Y'); end;"), 20011);
  session_.ExecSQL("begin pkg_dept.del(20); pkg_order_items.ins(1, 1, 5); pkg_order_items.del(1, 1); end;");
  EXPECT_EQ(scalar(session_, "select count(*) from dept"), "1");
  // Without a primary key the ROWID is the key; the default codes.
  EXPECT_EQ(errorCode("begin pkg_notes.del(null); end;"), 20001);
  EXPECT_EQ(errorCode("begin pkg_keys_only.sel(1, 'x'); end;"), 20001);
}

TEST_F(ShippedGeneratorTest, FormPackagesFetchIntoTheirRecord) {
  // With false the prefix is FRM_, and the trailing blank does not become part of the name.
  QString argument = "dept ", text;
  GeneratePackage(&session_, argument, false, text);
  EXPECT_EQ(argument, "FRM_dept");
  compile(text);
  EXPECT_EQ(status("FRM_DEPT", "PACKAGE BODY"), "VALID") << text.toStdString();
  session_.ExecSQL(
      "declare r frm_dept.t_row; begin frm_dept.fetch_row(10, r); :o := r.dname || '/' || r.loc; end;",
      {QString()});
  EXPECT_EQ(session_.ParamByName("O").AsString(), "ACCOUNTING/NEW YORK");
}

// A new schema has no work table: the first generation creates it.
TEST_F(ShippedGeneratorTest, AServerWithoutTheWorkTableGetsOne) {
  // The fixture creates no tmppackgen, so the generation must create it and leave it empty.
  EXPECT_EQ(scalar(session_, "select count(*) from user_tables where table_name = 'TMPPACKGEN'"), "0");
  QString argument = "dept", text;
  GeneratePackage(&session_, argument, true, text);
  EXPECT_TRUE(text.startsWith("CREATE OR REPLACE PACKAGE PKG_DEPT AS")) << text.toStdString();
  EXPECT_EQ(workRows(), "0");
}

TEST_F(ShippedGeneratorTest, ListsWriteOnePackageFileATable) {
  QTemporaryDir out;
  // The file name keeps the table word's case ("PKG_Dept"), while the package inside is named in
  // upper case. The unknown table gives a message and no file, and order_items' code 20100 appears
  // as -20100.
  GeneratePackagesToDir(&session_, "Dept\nno_such_table 1 2\norder_items 20100\n", out.path(), true);
  EXPECT_TRUE(readFile(out.filePath("PKG_Dept.pkg")).startsWith("CREATE OR REPLACE PACKAGE PKG_DEPT AS"));
  EXPECT_TRUE(readFile(out.filePath("PKG_order_items.pkg")).contains("-20100"));
  EXPECT_EQ(QDir(out.path()).entryList(QDir::Files).size(), 2);
  EXPECT_EQ(dialogs.texts(), QStringList({"Package not generated PKG_no_such_table"}));
}

}  // namespace

namespace {

// A server that answers every DBMS output read with one line and a fixed
// status, for the statuses the embedded server never gives.
class FixedStatusDriver : public oda::TOraDriver {
public:
  // Each connection prepares Commands that declare the binds LINE and STATUS, count their
  // executions, and answer "line" for LINE and the fixed status for STATUS.
  explicit FixedStatusDriver(engine::Value status) : status_(std::move(status)) {}
  int calls = 0;

  QString name() const override { return QStringLiteral("fixed-status"); }
  QString clientVersion() const override { return {}; }
  QString libraryName() const override { return {}; }
  int ociCallStyle(bool) const override { return 3; }
  QStringList serverAliases() const override { return {}; }
  std::unique_ptr<oda::TOraDriverConnection> connect(const oda::TOraConnectParams&) override {
    return std::make_unique<Connection>(this);
  }

private:
  struct Command : oda::TOraDriverCommand {
    explicit Command(FixedStatusDriver* d) : d(d) {}
    FixedStatusDriver* d;
    std::vector<std::string> names{"LINE", "STATUS"};
    std::vector<engine::ColumnDesc> none;
    engine::StatementKind kind() const override { return engine::StatementKind::PlSqlBlock; }
    const std::vector<std::string>& bindNames() const override { return names; }
    void bind(const std::string&, const oda::TOraValue&, engine::ParamDirection) override {}
    void bindCursor(const std::string&) override {}
    // Counts executions, so a test can check how many reads were made.
    void execute() override { ++d->calls; }
    const std::vector<engine::ColumnDesc>& columns() const override { return none; }
    bool fetch(std::vector<oda::TOraValue>&) override { return false; }
    std::int64_t rowsProcessed() const override { return 1; }
    oda::TOraValue outValue(const std::string& name) const override {
      // Matches the bind name regardless of case; any other name gets "line".
      return QString::fromStdString(name).compare(QLatin1String("STATUS"), Qt::CaseInsensitive) == 0
                 ? d->status_
                 : engine::Value::text("line");
    }
    std::unique_ptr<oda::TOraDriverCommand> outCursor(const std::string&) override { return nullptr; }
  };
  struct Connection : oda::TOraDriverConnection {
    explicit Connection(FixedStatusDriver* d) : d(d) {}
    FixedStatusDriver* d;
    bool open = true;
    std::unique_ptr<oda::TOraDriverCommand> prepare(const QString&) override {
      return std::make_unique<Command>(d);
    }
    void commit() override {}
    void rollback() override {}
    void breakExecution() override {}
    void disconnect() override { open = false; }
    bool isOpen() const override { return open; }
    QString serverVersion() const override { return QStringLiteral("9.2.0.1.0"); }
    QString currentSchema() const override { return QStringLiteral("DEMO"); }
    int sid() const override { return 1; }
  };
  engine::Value status_;
};

}  // namespace

// Any status but 0 ends the read at once: a NULL or an odd value must not
// loop for ever or append the line that came with it.
TEST(GetDbmsOutputStatus, AnyStatusButZeroStopsAtOnce) {
  test::ScriptedDialogs dialogs;
  for (const engine::Value& status :
       {engine::Value::null(), engine::Value::integer(2), engine::Value::integer(-1)}) {
    auto driver = std::make_shared<FixedStatusDriver>(status);
    oda::TOraDriver::registerDriver(driver);
    oda::TOraSession session;
    session.setDriverName(driver->name());
    session.setConnectPrompt(false);
    session.setUsername(QStringLiteral("DEMO"));
    session.setPassword(QStringLiteral("x"));
    session.setServer(QStringLiteral("any"));
    session.Connect();
    QString text = QStringLiteral("old");
    GetDbmsOutput(&session, text);
    EXPECT_EQ(text, "") << status.toString();
    EXPECT_EQ(driver->calls, 1) << status.toString();
    session.Disconnect();
  }
  EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('|').toStdString();
}
