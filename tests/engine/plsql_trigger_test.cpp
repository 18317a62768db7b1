// Row triggers written in PL/SQL firing on the server's DML.
#include "plsql_fixture.h"

namespace qm::engine::testing {
namespace {

// Creates triggers on an item table and checks when they fire and what they see as DML runs.
// PlsqlTriggers sets up item, the item_log table that triggers write to, and item_seq starting at
// 100. Each test creates its triggers through errorOf, which gives 0 on success, then runs DML and
// checks the rows, item_log and user_triggers. PlsqlStatementTriggers adds trg_log, two committed
// item rows, a logTrigger helper that writes a tag-logging trigger, and a log helper that reads
// the tags in firing order and empties the log. The last test logs on as a second user to show
// that a trigger's names resolve in its owner's schema.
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
  // The trigger fills :new.id from item_seq only when the insert leaves id null, and it
  // upper-cases every name. So pen gets id 100 and PEN, while ink keeps id 7, and ink's unset
  // price reads back as an empty string.
  EXPECT_EQ(
      errorOf(
          *demo_,
          "create or replace trigger item_bi before insert on item for each row\n"
          "begin\n  if :new.id is null then\n    select item_seq.nextval into :new.id from dual;\n  end if;\n"
          "  :new.name := upper(:new.name);\nend;"),
      0);
  EXPECT_EQ(exec(*demo_, "insert into item (name, price) values ('pen', 1.5)"), 1);
  EXPECT_EQ(exec(*demo_, "insert into item (id, name) values (7, 'ink')"), 1);
  EXPECT_EQ(query(*demo_, "select id, name, price from item order by id"),
            Rows({{"7", "INK", ""}, {"100", "PEN", "1.5"}}));
  // user_triggers reports the trigger as BEFORE EACH ROW, and it starts enabled.
  EXPECT_EQ(
      query(
          *demo_,
          "select trigger_type, triggering_event, table_name, status from user_triggers where trigger_name = 'ITEM_BI'"),
      Rows({{"BEFORE EACH ROW", "INSERT", "ITEM", "ENABLED"}}));
}

TEST_F(PlsqlTriggers, AfterRowTriggerSeesOldAndNewWithWhen) {
  exec(*demo_, "insert into item values (1, 'A', 10)");
  exec(*demo_, "insert into item values (2, 'B', 20)");
  // The WHEN clause tests old values. The doubling update logs both rows, since 10 and 20 are
  // below 25. The delete then sees id 1 at its new price of 20, still below 25, and logs D with a
  // null new price.
  EXPECT_EQ(
      errorOf(*demo_,
              "create trigger item_au after update or delete on item for each row when (old.price < 25)\n"
              "declare\n  w varchar2(1) := 'D';\nbegin\n  if updating then w := 'U'; end if;\n"
              "  insert into item_log values (w, :old.id, :old.price, :new.price);\nend;"),
      0);
  EXPECT_EQ(exec(*demo_, "update item set price = price * 2"), 2);
  EXPECT_EQ(exec(*demo_, "delete item where id = 1"), 1);
  // Ordering by what desc puts the U rows before the D row.
  EXPECT_EQ(query(*demo_, "select what, id, old_price, new_price from item_log order by what desc, id"),
            Rows({{"U", "1", "10", "20"}, {"U", "2", "20", "40"}, {"D", "1", "20", ""}}));
}

TEST_F(PlsqlTriggers, TriggerErrorFailsTheStatement) {
  EXPECT_EQ(
      errorOf(
          *demo_,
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
  // The failed insert leaves no row behind.
  EXPECT_EQ(query(*demo_, "select count(*) from item"), Rows({{"0"}}));
  // Once disabled, the trigger no longer fires, so the same negative price is accepted.
  exec(*demo_, "alter trigger item_check disable");
  EXPECT_EQ(exec(*demo_, "insert into item values (1, 'X', -1)"), 1);
}

// A trigger belongs to its table, not to the table's name.
TEST_F(PlsqlTriggers, FollowTheirTableThroughRename) {
  // The view and the procedure exist so the cases can recompile objects unrelated to the renamed
  // table.
  exec(*demo_, "create view item_names as select name from item");
  exec(*demo_, "create procedure log_it as begin insert into item_log (what) values ('P'); end;");
  struct Case {
    const char* rename;
    const char* then;  // run after the rename ("" for nothing)
  } cases[] = {
      {"rename stock to goods", ""},
      {"alter table stock rename to goods", ""},
      {"rename stock to goods", "alter trigger goods_ai compile"},
      {"alter table stock rename to goods", "alter trigger goods_ai compile"},
      {"rename stock to goods", "alter view item_names compile"},
      {"alter table stock rename to goods", "alter procedure log_it compile"},
  };
  for (const auto& c : cases) {
    // tag labels every assertion with the rename and its follow-up statement.
    std::string tag = std::string(c.rename) + " / " + c.then;
    exec(*demo_, "create table stock (id number)");
    ASSERT_EQ(errorOf(*demo_,
                      "create trigger goods_ai after insert on stock for each row\n"
                      "begin\n  insert into item_log (what, id) values ('T', :new.id);\nend;"),
              0)
        << tag;
    exec(*demo_, c.rename);
    if (*c.then) {
      EXPECT_EQ(errorOf(*demo_, c.then), 0) << tag;
    }
    // The insert into goods fires the trigger under the table's new name, logging T with id 1.
    EXPECT_EQ(exec(*demo_, "insert into goods values (1)"), 1) << tag;
    EXPECT_EQ(query(*demo_,
                    "select t.table_name, t.status, o.status from user_triggers t join user_objects o "
                    "on o.object_name = t.trigger_name where t.trigger_name = 'GOODS_AI'"),
              Rows({{"GOODS", "ENABLED", "VALID"}}))
        << tag;
    // the stored text stays as written
    EXPECT_EQ(query(*demo_, "select text from user_source where name = 'GOODS_AI' and line = 1"),
              Rows({{"trigger goods_ai after insert on stock for each row\n"}}))
        << tag;
    // a new table under the old name starts without triggers
    exec(*demo_, "create table stock (id number)");
    EXPECT_EQ(exec(*demo_, "insert into stock values (2)"), 1) << tag;
    EXPECT_EQ(query(*demo_, "select count(*) from user_triggers where table_name = 'STOCK'"), Rows({{"0"}}))
        << tag;
    EXPECT_EQ(exec(*demo_, "insert into goods values (3)"), 1) << tag;
    // Row 2 went into the new stock table without logging, so the log holds only the two inserts
    // into goods.
    EXPECT_EQ(query(*demo_, "select what, id from item_log order by id"), Rows({{"T", "1"}, {"T", "3"}}))
        << tag;
    // Dropping both tables and emptying item_log gives the next case a clean start.
    exec(*demo_, "drop table goods");
    exec(*demo_, "drop table stock");
    exec(*demo_, "delete item_log");
  }
}

// Statement triggers log "<tag> <event>" and row triggers "<tag>" in firing order.
class PlsqlStatementTriggers : public PlsqlTriggers {
protected:
  void SetUp() override {
    // The commit makes the two item rows and the empty logs the state that each rollback in a test
    // returns to.
    PlsqlTriggers::SetUp();
    exec(*demo_, "create table trg_log (n number, what varchar2(20))");
    exec(*demo_, "create sequence trg_seq");
    exec(*demo_, "insert into item values (1, 'A', 10)");
    exec(*demo_, "insert into item values (2, 'B', 20)");
    exec(*demo_, "commit");
  }
  // Builds a trigger on all three DML events of item, before or after, per row or per statement as
  // asked. A tag ending in S, such as BS or AS, gets a space and the event letter I, U or D
  // appended, while row tags like BR log bare. trg_seq numbers each entry in firing order.
  void logTrigger(const std::string& name, const std::string& timing, bool eachRow, const std::string& tag) {
    std::string text =
        "create or replace trigger " + name + " " + timing + " insert or update or delete on item" +
        (eachRow ? " for each row" : "") +
        "\ndeclare\n  w varchar2(1);\nbegin\n"
        "  if inserting then w := 'I'; elsif updating then w := 'U'; elsif deleting then w := 'D'; end if;\n"
        "  insert into trg_log values (trg_seq.nextval, '" +
        tag + "' || case when '" + tag + "' like '%S' then ' ' || w end);\nend;";
    ASSERT_EQ(errorOf(*demo_, text), 0) << name;
  }
  // Returns the logged tags ordered by sequence number, then deletes them, so each call sees only
  // what fired since the previous call.
  Rows log() {
    Rows r = query(*demo_, "select what from trg_log order by n");
    exec(*demo_, "delete trg_log");
    return r;
  }
};

TEST_F(PlsqlStatementTriggers, FireOncePerStatementAroundRowTriggers) {
  logTrigger("item_bs", "before", false, "BS");
  logTrigger("item_br", "before", true, "BR");
  logTrigger("item_ar", "after", true, "AR");
  logTrigger("item_as", "after", false, "AS");
  struct Case {
    const char* sql;
    std::int64_t rows;
    Rows log;
  } cases[] = {
      {"insert into item values (3, 'C', 30)", 1, {{"BS I"}, {"BR"}, {"AR"}, {"AS I"}}},
      // reading the table does not fire its triggers
      {"insert into item_log (id) select id from item", 3, {}},
      {"update item_log set id = (select max(id) from item)", 3, {}},
      {"update item set price = price + 1",
       3,
       {{"BS U"}, {"BR"}, {"AR"}, {"BR"}, {"AR"}, {"BR"}, {"AR"}, {"AS U"}}},
      {"delete item where id > 1", 2, {{"BS D"}, {"BR"}, {"AR"}, {"BR"}, {"AR"}, {"AS D"}}},
      // no row affected: the statement triggers fire all the same
      {"update item set price = 0 where id = 99", 0, {{"BS U"}, {"AS U"}}},
      {"delete item where 1 = 0", 0, {{"BS D"}, {"AS D"}}},
      {"insert into item select * from item where 1 = 0", 0, {{"BS I"}, {"AS I"}}},
  };
  // Statement triggers fire once around one BR, AR pair per affected row. Statements that only
  // read item fire nothing, and the statement triggers still fire when no row is affected.
  for (const auto& c : cases) {
    EXPECT_EQ(exec(*demo_, c.sql), c.rows) << c.sql;
    EXPECT_EQ(log(), c.log) << c.sql;
  }
  // from PL/SQL too, once per statement the block runs
  exec(*demo_, "begin\n  update item set name = lower(name);\n  delete item where id = 99;\nend;");
  // After the earlier delete only id 1 remains, so the block's update logs a single BR, AR pair,
  // and its zero-row delete logs only the statement pair.
  EXPECT_EQ(log(), Rows({{"BS U"}, {"BR"}, {"AR"}, {"AS U"}, {"BS D"}, {"AS D"}}));
  EXPECT_EQ(query(*demo_,
                  "select trigger_type from user_triggers where trigger_name in ('ITEM_BS', 'ITEM_AS') "
                  "order by 1"),
            Rows({{"AFTER STATEMENT"}, {"BEFORE STATEMENT"}}));
  exec(*demo_, "alter trigger item_bs disable");
  exec(*demo_, "drop trigger item_as");
  // With BS disabled and AS dropped, only row triggers remain, and a zero-row delete fires none of
  // them.
  EXPECT_EQ(exec(*demo_, "delete item where id = 99"), 0);
  EXPECT_EQ(log(), Rows());
}

TEST_F(PlsqlStatementTriggers, CountsThroughPackageState) {
  // The package variable n keeps its value across the trigger calls made in this session.
  exec(*demo_, "create package trg_count as n number := 0; end;");
  ASSERT_EQ(errorOf(*demo_,
                    "create trigger item_count before update on item\nbegin\n"
                    "  trg_count.n := trg_count.n + 1;\nend;"),
            0);
  // This is a statement trigger, so it counts once for each update, the zero-row one included,
  // giving 2.
  exec(*demo_, "update item set price = price * 2");
  exec(*demo_, "update item set price = price * 2 where id = 99");
  auto out = runWithOutput("begin dbms_output.put_line(trg_count.n); end;");
  EXPECT_EQ(out, std::vector<std::string>({"2"}));
}

TEST_F(PlsqlStatementTriggers, ErrorUndoesTheStatementOnly) {
  struct Case {
    const char* timing;
    const char* sql;
  } cases[] = {
      {"before", "update item set price = price + 1"},
      {"after", "update item set price = price + 1"},
      {"after", "insert into item values (3, 'C', 30)"},
      {"before", "delete item where id = 99"},
  };
  logTrigger("item_br", "before", true, "BR");
  // Each case replaces the statement-level guard trigger, which logs guard and then raises, before
  // or after the row work.
  for (const auto& c : cases) {
    ASSERT_EQ(errorOf(*demo_, std::string("create or replace trigger item_guard ") + c.timing +
                                  " insert or update or delete on item\nbegin\n"
                                  "  insert into trg_log values (0, 'guard');\n"
                                  "  raise_application_error(-20200, 'no changes now');\nend;"),
              0);
    // an earlier change of the same transaction survives the failed statement
    exec(*demo_, "insert into trg_log values (0, 'earlier')");
    // The failed statement undoes its row changes, the BR entries and the guard's own log entry,
    // leaving only earlier. The delete matches no row yet still fails, since a statement trigger
    // fires regardless.
    EXPECT_EQ(errorText(c.sql),
              "ORA-20200: no changes now\nORA-06512: at \"DEMO.ITEM_GUARD\", line 4\n"
              "ORA-04088: error during execution of trigger 'DEMO.ITEM_GUARD'")
        << c.timing << ": " << c.sql;
    EXPECT_EQ(query(*demo_, "select id, price from item order by id"), Rows({{"1", "10"}, {"2", "20"}}))
        << c.timing << ": " << c.sql;
    EXPECT_EQ(log(), Rows({{"earlier"}})) << c.timing << ": " << c.sql;
    // Rolling back removes earlier, so the next case starts from the committed rows.
    exec(*demo_, "rollback");
  }
}

TEST_F(PlsqlStatementTriggers, PlainSqlSessionSeesNewTriggers) {
  // The second session logs on and updates item before any trigger exists on it.
  auto other = server_->logon("demo", "demo");
  EXPECT_EQ(exec(*other, "update item set price = price where id = 1"), 1);
  exec(*other, "commit");
  logTrigger("item_as", "after", false, "AS");
  logTrigger("item_br", "before", true, "BR");
  exec(*demo_, "commit");
  // After the triggers are created and committed through demo_, the other session's next update
  // fires them: one BR for its single row, then AS U.
  EXPECT_EQ(exec(*other, "update item set price = price where id = 1"), 1);
  exec(*other, "commit");
  EXPECT_EQ(log(), Rows({{"BR"}, {"AS U"}}));
  exec(*demo_, "commit");
  other.reset();
}

}  // namespace
}  // namespace qm::engine::testing

namespace qm::engine::testing {
namespace {

// A trigger runs as its owner: the names in its body are the owner's, also
// when another user's statement fires it.
TEST_F(PlsqlTriggers, BodyNamesResolveInTheOwnersSchema) {
  // The package constant and the procedure are DEMO's, and the trigger body names both without a
  // schema prefix.
  exec(*demo_, "create package item_rules as max_price constant number := 100; end;");
  exec(*demo_,
       "create procedure log_item(p_id number) as begin insert into item_log (what, id) "
       "values ('P', p_id); end;");
  ASSERT_EQ(errorOf(*demo_,
                    "create trigger item_guard before insert or update of price on item for each row\n"
                    "begin\n  if :new.price > item_rules.max_price then\n"
                    "    raise_application_error(-20002, 'too dear');\n  end if;\n"
                    "  log_item(:new.id);\n  insert into item_log (what, id) values ('T', :new.id);\nend;"),
            0);
  exec(*demo_, "insert into item values (1, 'A', 10)");
  exec(*demo_, "delete item_log");
  demo_->commit();
  // A second session, logged on as SYSTEM, runs the DML that fires DEMO's trigger.
  auto sys = server_->logon("SYSTEM", "manager");
  // SYSTEM has a table of the same name: the trigger still writes DEMO's.
  exec(*sys, "create table item_log (what varchar2(10))");
  // The new price of 11 stays under max_price 100, so the trigger logs P through log_item and T
  // directly, both into DEMO's item_log.
  EXPECT_EQ(exec(*sys, "update demo.item set price = price + 1"), 1);
  // 500 exceeds max_price, so the trigger raises -20002 before logging anything, and errorOf
  // returns 20002.
  EXPECT_EQ(errorOf(*sys, "update demo.item set price = 500"), 20002);
  sys->commit();
  // Only the entries from SYSTEM's first update are in DEMO's log, and SYSTEM's own item_log stays
  // empty.
  EXPECT_EQ(query(*demo_, "select what, id from item_log order by what"), Rows({{"P", "1"}, {"T", "1"}}));
  EXPECT_EQ(query(*sys, "select count(*) from item_log"), Rows({{"0"}}));
}

}  // namespace
}  // namespace qm::engine::testing
