// Row triggers written in PL/SQL firing on the server's DML.
#include "plsql_fixture.h"

namespace qm::engine::testing {
namespace {

class PlsqlTriggers : public PlsqlTest {
protected:
  void SetUp() override {
    PlsqlTest::SetUp();
    exec(*demo_, "create table item (id number primary key, name varchar2(20) not null, price number(8,2))");
    exec(*demo_, "create table item_log (what varchar2(10), id number, old_price number, new_price number)");
    exec(*demo_, "create sequence item_seq start with 100");
  }
};

TEST_F(PlsqlTriggers, BeforeRowTriggerFillsNewColumns) {
  EXPECT_EQ(errorOf(*demo_,
                    "create or replace trigger item_bi before insert on item for each row\n"
                    "begin\n  if :new.id is null then\n    select item_seq.nextval into :new.id from dual;\n  end if;\n"
                    "  :new.name := upper(:new.name);\nend;"),
            0);
  EXPECT_EQ(exec(*demo_, "insert into item (name, price) values ('pen', 1.5)"), 1);
  EXPECT_EQ(exec(*demo_, "insert into item (id, name) values (7, 'ink')"), 1);
  EXPECT_EQ(query(*demo_, "select id, name, price from item order by id"),
            Rows({{"7", "INK", ""}, {"100", "PEN", "1.5"}}));
  EXPECT_EQ(query(*demo_, "select trigger_type, triggering_event, table_name, status from user_triggers where trigger_name = 'ITEM_BI'"),
            Rows({{"BEFORE EACH ROW", "INSERT", "ITEM", "ENABLED"}}));
}

TEST_F(PlsqlTriggers, AfterRowTriggerSeesOldAndNewWithWhen) {
  exec(*demo_, "insert into item values (1, 'A', 10)");
  exec(*demo_, "insert into item values (2, 'B', 20)");
  EXPECT_EQ(errorOf(*demo_,
                    "create trigger item_au after update or delete on item for each row when (old.price < 25)\n"
                    "declare\n  w varchar2(1) := 'D';\nbegin\n  if updating then w := 'U'; end if;\n"
                    "  insert into item_log values (w, :old.id, :old.price, :new.price);\nend;"),
            0);
  EXPECT_EQ(exec(*demo_, "update item set price = price * 2"), 2);
  EXPECT_EQ(exec(*demo_, "delete item where id = 1"), 1);
  EXPECT_EQ(query(*demo_, "select what, id, old_price, new_price from item_log order by what desc, id"),
            Rows({{"U", "1", "10", "20"}, {"U", "2", "20", "40"}, {"D", "1", "20", ""}}));
}

TEST_F(PlsqlTriggers, TriggerErrorFailsTheStatement) {
  EXPECT_EQ(errorOf(*demo_,
                    "create trigger item_check before insert on item for each row\nbegin\n"
                    "  if :new.price < 0 then\n    raise_application_error(-20100, 'negative price');\n  end if;\nend;"),
            0);
  try {
    exec(*demo_, "insert into item values (1, 'X', -1)");
    FAIL();
  } catch (const OraError& e) {
    EXPECT_EQ(e.code(), 20100);
    EXPECT_EQ(std::string(e.what()),
              "ORA-20100: negative price\nORA-06512: at \"DEMO.ITEM_CHECK\", line 4\n"
              "ORA-04088: error during execution of trigger 'DEMO.ITEM_CHECK'");
  }
  EXPECT_EQ(query(*demo_, "select count(*) from item"), Rows({{"0"}}));
  exec(*demo_, "alter trigger item_check disable");
  EXPECT_EQ(exec(*demo_, "insert into item values (1, 'X', -1)"), 1);
}

}  // namespace
}  // namespace qm::engine::testing
