// What a schema starts with, and the plan table every user shares without
// seeing another session's plans.
#include "server_fixture.h"

namespace qm::engine::testing {
namespace {

class ServerSchemaTest : public ServerTest {
protected:
  Rows plans(Session& s) {
    return query(s, "select statement_id, operation from plan_table where id = 0 order by statement_id");
  }
};

TEST_F(ServerSchemaTest, NewUserSchemaStartsEmpty) {
  auto sys = server_->logon("SYSTEM", "manager");
  exec(*sys, "create user scott identified by tiger");
  auto scott = server_->logon("SCOTT", "tiger");
  for (const char* sql : {"select table_name from user_tables", "select object_name from user_objects",
                          "select object_name from all_objects where owner = 'SCOTT'"}) {
    EXPECT_EQ(query(*scott, sql), Rows()) << sql;
  }
  // The shared plan table is the server's, reached through a public synonym.
  EXPECT_EQ(
      query(*scott,
            "select s.table_owner, s.table_name, t.temporary, t.duration from all_synonyms s, all_tables t "
            "where s.owner = 'PUBLIC' and s.synonym_name = 'PLAN_TABLE' and t.owner = s.table_owner "
            "and t.table_name = s.table_name"),
      Rows({{"SYS", "PLAN_TABLE$", "Y", "SYS$SESSION"}}));
}

TEST_F(ServerSchemaTest, PlansStayWithTheSessionThatExplained) {
  auto sys = server_->logon("SYSTEM", "manager");
  exec(*sys, "create user scott identified by tiger");
  auto scott = server_->logon("SCOTT", "tiger");
  auto demo2 = server_->logon("DEMO", "demo");
  // (writers still take turns database-wide: each commits before the next)
  exec(*demo_, "explain plan set statement_id = 'same' for select * from dual");
  demo_->commit();
  exec(*scott, "explain plan set statement_id = 'same' for select 1 from dual");
  exec(*scott, "explain plan set statement_id = 'scott' into plan_table for select 2 from dual");
  scott->commit();
  EXPECT_EQ(plans(*demo_), Rows({{"same", "SELECT STATEMENT"}}));
  EXPECT_EQ(plans(*scott), Rows({{"same", "SELECT STATEMENT"}, {"scott", "SELECT STATEMENT"}}));
  EXPECT_EQ(plans(*demo2), Rows());  // the same user, another session
  EXPECT_EQ(plans(*sys), Rows());
  // Rows survive a commit and go with a rollback, as in a table of one's own.
  exec(*scott, "delete from plan_table where statement_id = 'same'");
  scott->rollback();
  EXPECT_EQ(plans(*scott).size(), 2u);
  // The client's explain sequence: clear the id, explain, read the tree.
  exec(*demo_, "delete from PLAN_TABLE where statement_id = :ID", {{"ID", "same"}});
  exec(*demo_, "explain plan set statement_id = 'same' into PLAN_TABLE For select * from dual");
  EXPECT_EQ(query(*demo_,
                  "select level, operation from PLAN_TABLE start with id = 0 and statement_id = :ID "
                  "connect by prior id = parent_id and statement_id = :ID",
                  {{"ID", "same"}}),
            Rows({{"1", "SELECT STATEMENT"}, {"2", "TABLE ACCESS"}}));
}

// A database made before the shared plan table: schemas keep their own
// PLAN_TABLE, and the shared one is added when the database opens.
TEST_F(ServerSchemaTest, OlderDatabasesKeepTheirPlanTables) {
  {
    auto sys = server_->logon("SYSTEM", "manager");
    exec(*sys, "drop public synonym plan_table");
    exec(*sys, "drop table sys.plan_table$");
    exec(*demo_,
         "create table plan_table (statement_id varchar2(30), timestamp date, operation varchar2(30), "
         "options varchar2(255), object_owner varchar2(30), object_name varchar2(30), id number(38), "
         "parent_id number(38), position number(38))");
  }
  demo_.reset();
  server_.reset();
  server_ = Server::openFile(dir_ + "/test.db");
  demo_ = server_->logon("DEMO", "demo");
  auto sys = server_->logon("SYSTEM", "manager");
  exec(*sys, "create user scott identified by tiger");
  auto scott = server_->logon("SCOTT", "tiger");
  exec(*demo_, "explain plan set statement_id = 'own' for select * from dual");
  demo_->commit();
  exec(*scott, "explain plan set statement_id = 'shared' for select * from dual");
  EXPECT_EQ(plans(*demo_), Rows({{"own", "SELECT STATEMENT"}}));
  EXPECT_EQ(plans(*scott), Rows({{"shared", "SELECT STATEMENT"}}));
  EXPECT_EQ(query(*demo_, "select table_name from user_tables"), Rows({{"PLAN_TABLE"}}));
}

}  // namespace
}  // namespace qm::engine::testing
