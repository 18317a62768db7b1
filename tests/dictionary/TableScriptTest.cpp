// The CREATE TABLE script: exact sections, sizes, keys and indexes that
// come back as they were, partial scripts after an error, and that a
// script recreates its table.
#include "DictFixture.h"
#include "dictionary/DictQuery.h"
#include "dictionary/TableScript.h"

using namespace qm;
using namespace qm::dict;
using dicttest::DictTest;

namespace {

// All helpers below act on the fixture's session_, so they see whatever the test's run() calls
// created.
class TableScriptTest : public DictTest {
protected:
  QString script(const QString& table) {
    // Starting from "stale" shows that GenerateTableScript replaces the text rather than appending
    // to it. AnUnknownTable's exact result depends on this.
    QString s = "stale";
    GenerateTableScript(session_, table, s);
    return s;
  }
  // Scripts compare as standard strings: a difference then reads as text.
  std::string scriptText(const QString& table) { return script(table).toStdString(); }
  // Runs a script statement by statement, as a script runner would.
  void runScript(const QString& text) {
    // Splitting on ";\n" drops each terminator. Pieces that trim to nothing, such as the blank
    // lines between sections, are skipped.
    for (QString statement : text.split(";\n")) {
      statement = statement.trimmed();
      if (!statement.isEmpty()) session_.ExecSQL(statement);
    }
    // One commit after every statement of the script has run.
    session_.Commit();
  }
  static QString col(const QString& name, const QString& type) {
    // Builds a column line as the script writes it: two blanks, the name padded to 33 characters,
    // then the type. For example, "ID" gets 31 blanks before "NUMBER(10)".
    return "  " + name.leftJustified(33, ' ') + type;
  }
  // A query's rows, fields joined by "|".
  static QStringList rows(oda::TOraSession& s, const QString& sql, const QString& bind = {}) {
    DictQuery q(s);
    // A null bind runs the query without parameters; otherwise the value goes to :B, the only
    // placeholder these queries use.
    q.open(sql, bind.isNull() ? QList<Bind>{} : QList<Bind>{{QStringLiteral("B"), bind}});
    QStringList out;
    for (; !q.eof(); q.next()) {
      QStringList fields;
      for (int f = 0; f < q.fieldCount(); ++f) fields << q.text(f);
      out << fields.join('|');
    }
    return out;
  }
  // The user's constraints as a script can bring them back: a name only
  // where the user chose it, the columns in key order, what a key refers to.
  static QStringList constraints(oda::TOraSession& s) {
    QStringList out;
    for (const QString& row :
         rows(s,
              "select constraint_name, table_name, constraint_type, generated, search_condition, "
              "delete_rule, status, r_constraint_name from user_constraints")) {
      QStringList f = row.split('|');
      const QString name = f[0], refers = f[7];
      // Only names with GENERATED = 'USER NAME' are kept. Server-made names become "(generated)"
      // so that two schemas compare equal.
      f[0] = f[3] == "USER NAME" ? name : QStringLiteral("(generated)");
      // The referenced constraint's name is replaced by its table and columns, because that name
      // may itself be server-made and differ between schemas.
      f[7] = refers.isEmpty()
                 ? QString()
                 : rows(s, "select table_name from user_constraints where constraint_name = :B", refers)
                           .join(',') +
                       '(' + consColumns(s, refers) + ')';
      // Each row ends with its own columns in key order.
      out << f.join('|') + " (" + consColumns(s, name) + ')';
    }
    // Sorting makes the comparison independent of the order in which the dictionary returns rows.
    out.sort();
    return out;
  }
  static QString consColumns(oda::TOraSession& s, const QString& constraint) {
    return rows(
               s,
               "select column_name from user_cons_columns where constraint_name = :B order by position, column_name",
               constraint)
        .join(',');
  }
};

// Expected T1 script: the named NOT NULL stays inline, DEFAULT follows the type, the primary key
// is a named section, and a blank line follows ");".
const QString kT1 = "CREATE TABLE T1 (\n" +
                    QString("  ID                               NUMBER(10) CONSTRAINT NN_T1_ID NOT NULL,\n") +
                    "  NAME                             VARCHAR2(30) DEFAULT 'none',\n"
                    "  CONSTRAINT PK_T1\n    PRIMARY KEY ( ID ) \n);\n\n";

TEST_F(TableScriptTest, KeyDefaultAndNotNull) {
  run(
      {"create table t1 (id number(10) constraint nn_t1_id not null, name varchar2(30) default 'none' , "
       "constraint pk_t1 primary key (id))"});
  EXPECT_EQ(scriptText("T1"), (kT1).toStdString());
  // The name as the caller gave it.
  QString lower = kT1;
  // Only the CREATE TABLE header takes the name as passed, unquoted, while the rest of the text is
  // unchanged.
  lower.replace("CREATE TABLE T1 (", "CREATE TABLE t1 (");
  EXPECT_EQ(scriptText("t1"), (lower).toStdString());
  // Neither call brought up a dialog.
  EXPECT_TRUE(dialogs.shown().empty());
}

TEST_F(TableScriptTest, EveryTypeWithTheSizeItNeeds) {
  run(
      {"create table t2 (n82 number(8,2), n number, i number(5), c char(10), nc nchar(5), nv nvarchar2(20), "
       "r raw(16), d date, v varchar2(30), l clob)"});
  // A size appears only where the type takes one. NUMBER comes with precision and scale, precision
  // alone, or nothing; character and RAW types carry their length; DATE and CLOB stand bare.
  EXPECT_EQ(scriptText("T2"),
            ("CREATE TABLE T2 (\n" + col("N82", "NUMBER(8,2)") + ",\n" + col("N", "NUMBER") + ",\n" +
             col("I", "NUMBER(5)") + ",\n" + col("C", "CHAR(10)") + ",\n" + col("NC", "NCHAR(5)") + ",\n" +
             col("NV", "NVARCHAR2(20)") + ",\n" + col("R", "RAW(16)") + ",\n" + col("D", "DATE") + ",\n" +
             col("V", "VARCHAR2(30)") + ",\n" + col("L", "CLOB") + "\n);\n\n")
                .toStdString());
}

TEST_F(TableScriptTest, ChecksOnceUniquesInKeyOrderAndIndexes) {
  run(
      {"create table t3 (a number, b number, c number, constraint ck_t3 check (a < b), "
       "constraint uk_t3 unique (b, a))",
       "create index t3_c on t3 (c, a)", "create unique index t3_u on t3 (c, b)"});
  // The check appears once, and the unique key lists B, A in key order, not table order. Indexes
  // follow the table, with two blanks after INDEX and columns in index order.
  EXPECT_EQ(scriptText("T3"), ("CREATE TABLE T3 (\n" + col("A", "NUMBER") + ",\n" + col("B", "NUMBER") +
                               ",\n" + col("C", "NUMBER") +
                               ",\n  CONSTRAINT CK_T3\n    CHECK (a < b )"
                               ",\n  CONSTRAINT UK_T3\n    UNIQUE(B, A)"
                               "\n);\n\n"
                               "CREATE INDEX  T3_C\n    ON T3 (C, A);\n\n"
                               "CREATE UNIQUE INDEX  T3_U\n    ON T3 (C, B);\n\n")
                                  .toStdString());
}

// A function-based index is written with its expression, not the hidden
// column that holds it, so that the script runs again.
TEST_F(TableScriptTest, AFunctionBasedIndexKeepsItsExpression) {
  run({"create table t6 (a number, name varchar2(30))", "create index t6_up on t6 (upper(name), a)",
       "create unique index t6_u on t6 (a + 1)"});
  const QString s = script("T6");
  // The expression comes back with its column names quoted as the server stores them, while plain
  // column A stays bare.
  EXPECT_TRUE(s.contains("CREATE INDEX  T6_UP\n    ON T6 (UPPER(\"NAME\"), A);\n\n")) << s.toStdString();
  EXPECT_TRUE(s.contains("CREATE UNIQUE INDEX  T6_U\n    ON T6 (\"A\" + 1);\n\n")) << s.toStdString();
  EXPECT_FALSE(s.contains("SYS_NC")) << s.toStdString();
}

TEST_F(TableScriptTest, ForeignKeysToTheUsersAndAnotherSchemasTables) {
  // A table in another schema, with REFERENCES granted so demo can point a key at it.
  run(scott(),
      {"create table sp (id number constraint pk_sp primary key)", "grant references on sp to demo"});
  run({"create table p4 (id number constraint pk_p4 primary key)",
       "create table c4 (pid number constraint fk_c4_p4 references p4 on delete cascade, "
       "sid number constraint fk_c4_sp references scott.sp on delete set null, "
       "xid number constraint fk_c4_plain references p4)"});
  const QString s = script("C4");
  // The foreign keys stay out of CREATE TABLE and come as ALTER TABLE statements after it. This
  // lets a table be created before the tables it refers to.
  EXPECT_TRUE(s.startsWith("CREATE TABLE C4 (\n" + col("PID", "NUMBER") + ",\n" + col("SID", "NUMBER") +
                           ",\n" + col("XID", "NUMBER") + "\n);\n\n"))
      << s.toStdString();
  // The delete rule is written only for CASCADE and SET NULL. Another schema's table keeps its
  // owner prefix, and the referenced columns are named.
  for (const char* key : {"ALTER TABLE C4 ADD CONSTRAINT FK_C4_P4\n  FOREIGN KEY (PID)\n"
                          "    REFERENCES P4 (ID) ON DELETE CASCADE;\n\n",
                          "ALTER TABLE C4 ADD CONSTRAINT FK_C4_SP\n  FOREIGN KEY (SID)\n"
                          "    REFERENCES SCOTT.SP (ID) ON DELETE SET NULL;\n\n",
                          "ALTER TABLE C4 ADD CONSTRAINT FK_C4_PLAIN\n  FOREIGN KEY (XID)\n"
                          "    REFERENCES P4 (ID);\n\n"}) {
    EXPECT_TRUE(s.contains(QString::fromUtf8(key))) << key;
  }
  // Exactly one ALTER TABLE per foreign key; the primary key stays inside CREATE TABLE.
  EXPECT_EQ(s.count("ALTER TABLE"), 3);
}

TEST_F(TableScriptTest, CommentsStayOneValidLiteral) {
  run({"create table t5 (a number, b number)", "comment on table t5 is 'two\nlines, it''s'",
       "comment on column t5.b is 'Bee''s'", "comment on column t5.a is 'A'"});
  // The comment's line feed comes out as two blanks and its quotes doubled, so the literal stays
  // on one line. Column comments come in column order, A before B, although B's was given first.
  EXPECT_EQ(scriptText("T5"), ("CREATE TABLE T5 (\n" + col("A", "NUMBER") + ",\n" + col("B", "NUMBER") +
                               "\n);\n\n"
                               "COMMENT ON TABLE T5 IS 'two  lines, it''s';\n\n"
                               "COMMENT ON COLUMN T5.A IS 'A';\n"
                               "COMMENT ON COLUMN T5.B IS 'Bee''s';\n")
                                  .toStdString());
}

TEST_F(TableScriptTest, AnUnknownTable) {
  // An unknown table gives an empty CREATE TABLE shell and no dialog.
  EXPECT_EQ(scriptText("X"), "CREATE TABLE X (\n\n);\n\n");
  EXPECT_TRUE(dialogs.shown().empty());
}

TEST_F(TableScriptTest, AFailingSectionKeepsTheTextBeforeIt) {
  run(
      {"create table t1 (id number(10) constraint nn_t1_id not null, name varchar2(30) default 'none' , "
       "constraint pk_t1 primary key (id))",
       "create index t1_name on t1 (name)"});
  // While fail lives, the query on user_ind_columns fails. The script keeps the table text written
  // before the index section, and the error is shown once as a message.
  dicttest::FailingStatement fail("user_ind_columns");
  EXPECT_EQ(scriptText("T1"), (kT1).toStdString());
  EXPECT_EQ(dialogs.texts(), QStringList{"ORA-00942: table or view does not exist"});
  EXPECT_EQ(dialogs.shown().at(0).kind, test::ShownDialog::Kind::Message);
}

TEST_F(TableScriptTest, TheScriptRecreatesItsTable) {
  run({"create table rp (k1 number, k2 varchar2(5), constraint pk_rp primary key (k1, k2))",
       "create table rt (id number(6) constraint nn_rt_id not null, code char(3) default 'AB' , "
       "amount number(9,2) constraint ck_rt_amount check (amount >= 0 and amount < id * 100), "
       "k1 number, k2 varchar2(5), note nvarchar2(40), data raw(8), "
       "constraint pk_rt primary key (id), constraint uk_rt unique (code, k1), "
       "constraint fk_rt_rp foreign key (k1, k2) references rp on delete set null)",
       "create unique index rt_note on rt (note)", "create index rt_k on rt (k2, k1)",
       "comment on table rt is 'Round\ntrip'", "comment on column rt.note is 'It''s a note'"});
  // The check must appear once. The table is then dropped and rebuilt from the script, and a new
  // script must equal the first.
  const QString first = script("RT");
  EXPECT_EQ(first.count("CONSTRAINT CK_RT_AMOUNT"), 1);
  session_.ExecSQL("drop table rt");
  runScript(first);
  EXPECT_EQ(scriptText("RT"), (first).toStdString());
  EXPECT_TRUE(dialogs.shown().empty());
}

// Names the server made up stay out, so the script runs beside its table
// and the copy's names are made up again; NOT NULL goes on its column.
TEST_F(TableScriptTest, GeneratedNamesStayOutAndNotNullStaysOnItsColumn) {
  // Unnamed primary key, unique, check, foreign key and NOT NULL, beside a named NOT NULL and a
  // named check that reads like NOT NULL.
  run(
      {"create table g1 (id number(4) primary key, code varchar2(5) not null unique, "
       "qty number check (qty > 0), ref number references g1, "
       "note varchar2(10) default 'n' constraint nn_g1_note not null, "
       "flag char(1) constraint ck_g1_flag check (\"FLAG\" IS NOT NULL))"});
  const QString first = script("G1");
  // Unnamed constraints are written without a CONSTRAINT name, and the unnamed NOT NULL is written
  // bare on CODE. FLAG's named check stays a check, so FLAG is not made NOT NULL.
  EXPECT_EQ(first.toStdString(),
            ("CREATE TABLE G1 (\n" + col("ID", "NUMBER(4)") + ",\n" + col("CODE", "VARCHAR2(5) NOT NULL") +
             ",\n" + col("QTY", "NUMBER") + ",\n" + col("REF", "NUMBER") + ",\n" +
             col("NOTE", "VARCHAR2(10) DEFAULT 'n' CONSTRAINT NN_G1_NOTE NOT NULL") + ",\n" +
             col("FLAG", "CHAR(1)") +
             ",\n  PRIMARY KEY ( ID ) "
             ",\n  CONSTRAINT CK_G1_FLAG\n    CHECK (\"FLAG\" IS NOT NULL )"
             ",\n  CHECK (qty > 0 )"
             ",\n  UNIQUE(CODE)"
             "\n);\n\n"
             "ALTER TABLE G1 ADD\n  FOREIGN KEY (REF)\n    REFERENCES G1 (ID);\n\n")
                .toStdString());
  // Beside the original, under another name.
  QString copy = first;
  // The replace also renames NN_G1_NOTE and CK_G1_FLAG, so the copy's named constraints do not
  // clash with the first table's.
  copy.replace("G1", "G2");
  runScript(copy);
  EXPECT_EQ(scriptText("G2"), copy.toStdString());
  // CODE is not nullable in the copy, so its NOT NULL went onto the column. FLAG stays nullable,
  // so its check did not become one.
  EXPECT_EQ(scalar(session_,
                   "select nullable from user_tab_columns where table_name = 'G2' and column_name = 'CODE'"),
            "N");
  EXPECT_EQ(scalar(session_,
                   "select nullable from user_tab_columns where table_name = 'G2' and column_name = 'FLAG'"),
            "Y");
  EXPECT_TRUE(dialogs.shown().empty());
}

// Each demo table's script, run into a new schema, gives the same columns
// (nullability, type, default) and constraints as the original.
TEST_F(TableScriptTest, DemoTablesComeBackAsTheyWereInANewSchema) {
  // Three sessions: demo as the source, system to create the empty schema, and qmcopy as the
  // target.
  oda::TOraSession demo;
  demo.setConnectString("demo/demo@demo");
  demo.Connect();
  oda::TOraSession system;
  system.setConnectString("system/manager@demo");
  system.Connect();
  system.ExecSQL("create user qmcopy identified by qmcopy");
  oda::TOraSession copy;
  copy.setConnectString("qmcopy/qmcopy@demo");
  copy.Connect();

  const QStringList tables = rows(demo, "select table_name from user_tables order by 1");
  // At least seven demo tables are expected.
  ASSERT_GE(tables.size(), 7);
  QStringList later;  // foreign keys, once every table is there
  for (const QString& table : tables) {
    QString text;
    GenerateTableScript(demo, table, text);
    for (QString statement : text.split(";\n")) {
      statement = statement.trimmed();
      // ALTER TABLE statements, the foreign keys, wait until every table exists, since a key may
      // refer to a table created later.
      if (statement.startsWith("ALTER TABLE"))
        later << statement;
      else if (!statement.isEmpty())
        copy.ExecSQL(statement);
    }
  }
  for (const QString& statement : later) copy.ExecSQL(statement);
  copy.Commit();
  EXPECT_TRUE(dialogs.shown().empty()) << dialogs.texts().join('\n').toStdString();

  // A default keeps its value; the blanks and line feeds that followed it in
  // the DDL (which the dictionary keeps too) are the script's own.
  const char* columns =
      "select table_name, column_name, nullable, data_type, data_length, data_precision, data_scale, "
      "rtrim(data_default, ' ' || chr(10)) from user_tab_columns where table_name in (select table_name "
      "from user_tables) order by table_name, column_id";
  // Columns compare by nullability, type, length, precision, scale and default, with trailing
  // blanks and line feeds trimmed from the default.
  EXPECT_EQ(rows(copy, columns).join('\n').toStdString(), rows(demo, columns).join('\n').toStdString());
  // Constraints compare in the normalized form built by constraints().
  EXPECT_EQ(constraints(copy).join('\n').toStdString(), constraints(demo).join('\n').toStdString());
  // The demo's eleven NOT NULL columns and eight key columns.
  const char* notNull =
      "select count(*) from user_tab_columns where nullable = 'N' and table_name in (select table_name from "
      "user_tables)";
  // The same count of NOT NULL columns is required in both schemas.
  EXPECT_EQ(rows(demo, notNull), QStringList{"19"});
  EXPECT_EQ(rows(copy, notNull), QStringList{"19"});
}

TEST_F(TableScriptTest, NamesThatNeedQuotesKeepThem) {
  // Quoting cases: the reserved word ORDER, a lower-case column, a mixed-case column, and
  // constraint and index names with a blank.
  run(
      {"create table \"ORDER\" (id number constraint \"pk order\" primary key, \"level\" number(3), "
       "\"Date\" date)",
       "create index \"order level\" on \"ORDER\" (\"level\")",
       "comment on column \"ORDER\".\"level\" is 'L'"});
  const QString first = script("ORDER");
  // ID stays bare while "level" and "Date" keep their quotes. ORDER is quoted as a reserved word,
  // and names with blanks keep their quotes in every section.
  EXPECT_EQ(first.toStdString(), ("CREATE TABLE \"ORDER\" (\n" + col("ID", "NUMBER") + ",\n" +
                                  col("\"level\"", "NUMBER(3)") + ",\n" + col("\"Date\"", "DATE") +
                                  ",\n  CONSTRAINT \"pk order\"\n    PRIMARY KEY ( ID ) \n);\n\n" +
                                  "CREATE INDEX  \"order level\"\n    ON \"ORDER\" (\"level\");\n\n" +
                                  "COMMENT ON COLUMN \"ORDER\".\"level\" IS 'L';\n")
                                     .toStdString());
  // The table is dropped and rebuilt from the script, and a new script must match the first.
  session_.ExecSQL("drop table \"ORDER\"");
  runScript(first);
  EXPECT_EQ(scriptText("ORDER"), first.toStdString());
}

}  // namespace
