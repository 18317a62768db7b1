// The breakpoint list, add-breakpoint, watch and evaluate/modify windows,
// offscreen, over a stand-in server.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolBar>

#include "debugger/BreakpointDialogs.h"
#include "debugger/DebugRunControl.h"
#include "debugger/FakeDebugView.h"
#include "debugger/StandInDriver.h"
#include "support/ScriptedDialogs.h"

namespace debugtest {

using qm::debugger::TBreakpointProp;
using qm::debugger::TDebugRunControl;
using qm::debugger::TEvaluteForm;
using qm::debugger::TWatchProp;
using qm::debugger::BreakpointList::TBreakpointList;
using qm::engine::Value;

class DialogsTest : public ::testing::Test {
protected:
  // The driver shares script, so tests can change answers after SetUp. An All_Objects result of 1
  // and probe version 2.4 let Attach succeed, and accept(1) makes the first Set_Breakpoint succeed
  // with number 1. The caret at 12 is the line the add dialog offers.
  void SetUp() override {
    view.caret = 12;
    script = std::make_shared<StandInScript>();
    qm::oda::TOraDriver::registerDriver(std::make_shared<StandInDriver>(script));
    main.setDriverName(QStringLiteral("debug-stand-in"));
    main.setConnectString("demo/demo@standin");
    script->answers["All_Objects"] = {{"RESULT", Value::integer(1)}};
    script->answers["Probe_Version"] = {{"MAJOR", Value::integer(2)}, {"MINOR", Value::integer(4)}};
    accept(1);
    // The run session takes main's settings and is connected before SetSession and Attach.
    rc = std::make_unique<TDebugRunControl>(&view);
    rc->Module().seRun.Assign(main);
    rc->Module().seRun.Connect();
    rc->SetSession(&rc->Module().seRun);
    rc->Attach();
  }
  void accept(int number) {
    // Status 0 with a breakpoint number is the answer Set_Breakpoint takes as accepted.
    script->answers["Set_Breakpoint"] = {{"STATUS", Value::integer(0)},
                                         {"BREAKPOINTNO", Value::integer(number)}};
  }

  std::shared_ptr<StandInScript> script;
  qm::oda::TOraSession main;
  qm::test::ScriptedDialogs dialogs;
  FakeView view;
  std::unique_ptr<TDebugRunControl> rc;
};

// Owner and name are shown upper-cased, and namespace 2 adds " Body", so "a","p",2,12 lists as
// "A.P Body [12]". The third call, refused with status 12, is left out.
TEST_F(DialogsTest, TheListShowsAcceptedBreakpointsAndDeletesTheSelectedOne) {
  ASSERT_TRUE(rc->SetBreakpoint("a", "p", 2, 12));
  accept(2);
  ASSERT_TRUE(rc->SetBreakpoint("A", "Q", 1, 3));
  script->answers["Set_Breakpoint"] = {{"STATUS", Value::integer(12)}};
  ASSERT_FALSE(rc->SetBreakpoint("A", "Q", 1, 4));  // refused ones are not listed

  TBreakpointList list(*rc);
  EXPECT_EQ(list.windowTitle(), "Breakpoint List");
  EXPECT_TRUE(list.ToolBar()->isHidden());
  EXPECT_FALSE(list.actDeleteAll()->isEnabled());
  auto* model = list.List()->model();
  ASSERT_EQ(model->rowCount(), 2);
  EXPECT_EQ(model->index(0, 0).data().toString(), "A.P Body [12]");
  EXPECT_EQ(model->index(1, 0).data().toString(), "A.Q [3]");
  EXPECT_EQ(list.List()->sizeHintForRow(0), 18);

  // a delete the server refuses keeps the row and says why
  script->answers["Delete_Breakpoint"] = {{"STATUS", Value::integer(13)}};
  list.List()->setCurrentIndex(model->index(1, 0));
  list.DeleteBreakpoint();
  EXPECT_EQ(dialogs.texts(), QStringList{"Can't delete breakpoint. Error 13"});
  EXPECT_EQ(model->rowCount(), 2);
  script->answers["Delete_Breakpoint"] = {{"STATUS", Value::integer(0)}};
  list.List()->setCurrentIndex(model->index(1, 0));
  list.DeleteBreakpoint();
  EXPECT_EQ(script->lastInput("Delete_Breakpoint", "BREAKPOINTNO").asInteger(), 2);
  ASSERT_EQ(model->rowCount(), 1);
  EXPECT_EQ(model->index(0, 0).data().toString(), "A.P Body [12]");
}

TEST_F(DialogsTest, AddRefusesADuplicateAndReadsAnEmptyNameSpaceAsOne) {
  ASSERT_TRUE(rc->SetBreakpoint("A", "P", 2, 12));
  int sent = script->count("Set_Breakpoint");
  {
    TBreakpointProp add(*rc);
    EXPECT_EQ(add.windowTitle(), "Add Breakpoint");
    EXPECT_EQ(add.edLineNo->text(), "12");  // the caret line
    EXPECT_EQ(add.ediNameSpace->text(), "1");
    EXPECT_TRUE(add.ediNameSpace->toolTip().contains("2 - Package Body"));
    add.edOwner->setText("a");
    add.edName->setText("p");
    add.ediNameSpace->setText("2");
    EXPECT_FALSE(add.Apply());
    EXPECT_EQ(dialogs.texts(), QStringList{"Breakpoint has already been set"});
    EXPECT_EQ(script->count("Set_Breakpoint"), sent);
  }
  dialogs.clear();
  {
    TBreakpointProp add(*rc);
    add.edOwner->setText("a");
    add.edName->setText("p");
    // A line number that is not an integer is refused with a message before any server call.
    add.edLineNo->setText("x");
    EXPECT_FALSE(add.Apply());
    EXPECT_EQ(dialogs.texts(), QStringList{"'x' is not a valid integer value"});
    add.edLineNo->setText("20");
    add.ediNameSpace->setText("");
    accept(5);
    EXPECT_TRUE(add.Apply());
    EXPECT_EQ(script->lastInput("Set_Breakpoint", "UNITNAMESPACE").asInteger(), 1);
    EXPECT_EQ(rc->FindBreakpoint("A", "P", 1, 20), 5);
  }
}

// A breakpoint the server refuses is not silent: the dialog closes as for
// an accepted one and says why, in the words of the refused glyph's tooltip.
TEST_F(DialogsTest, AddSaysWhyTheServerRefusedTheBreakpoint) {
  // Each status maps to the same text as BreakpointStatusText. Apply still returns true, closing
  // the dialog, and FindBreakpoint returning 0 shows nothing was listed.
  const std::pair<int, const char*> cases[] = {
      {2, "Not compiled with debug info"}, {12, "No such line"}, {16, "Can't set breakpoint there"}};
  for (const auto& [status, why] : cases) {
    SCOPED_TRACE(status);
    dialogs.clear();
    script->answers["Set_Breakpoint"] = {{"STATUS", Value::integer(status)}};
    TBreakpointProp add(*rc);
    add.edOwner->setText("demo");
    add.edName->setText("p_nodebug");
    add.edLineNo->setText("3");
    EXPECT_TRUE(add.Apply());
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("The breakpoint was not set: ") + why});
    EXPECT_EQ(rc->FindBreakpoint("DEMO", "P_NODEBUG", 1, 3), 0);
  }
}

// Status 16 puts the breakpoint in InvalidBreakpoints. Toggling the same caret line again removes
// it while script->sent does not grow.
TEST_F(DialogsTest, ARefusedLineIsToggledOffWithoutAServerCall) {
  script->answers["Set_Breakpoint"] = {{"STATUS", Value::integer(16)}};
  rc->ToggleBreakpoint();
  ASSERT_EQ(rc->InvalidBreakpoints().size(), 1u);
  EXPECT_EQ(rc->InvalidBreakpoints()[0]->Status, 16);
  int sent = script->sent.size();
  rc->ToggleBreakpoint();
  EXPECT_TRUE(rc->InvalidBreakpoints().empty());
  EXPECT_EQ(script->sent.size(), sent);
}

TEST_F(DialogsTest, ModifyWithAnEmptyValueAssignsNullAndShowsTheNewValue) {
  // Evalute fills both the result and the new-value box with the value read.
  TEvaluteForm eval(*rc, "x");
  EXPECT_EQ(eval.windowTitle(), "Evalute/Modify");
  script->answers["Get_Value"] = {{"STATUS", Value::integer(0)}, {"VALUE", Value::text("42")}};
  eval.Evalute();
  EXPECT_EQ(eval.meResult->toPlainText(), "42");
  EXPECT_EQ(eval.edNewValue->text(), "42");

  script->answers["Set_Value"] = {{"STATUS", Value::integer(0)}};
  // Set_Value succeeds, and the value read back with status 32 is shown as "Value is null".
  script->answers["Get_Value"] = {{"STATUS", Value::integer(32)}};
  eval.edNewValue->clear();
  eval.Modify();
  EXPECT_EQ(script->lastInput("Set_Value", "STATEMENT").toString(), "x := NULL;");
  EXPECT_EQ(eval.meResult->toPlainText(), "Value is null");

  // A failed Set_Value shows its status text in the result box.
  script->answers["Set_Value"] = {{"STATUS", Value::integer(11)}};
  eval.edNewValue->setText("1");
  eval.Modify();
  EXPECT_EQ(eval.meResult->toPlainText(), "Not a scalar lvalue");
}

// Index -1 adds a watch with the given text, and index 0 edits that watch in place, leaving the
// count at 1. watchShows at 2 means each Apply refreshed the watch pane once.
TEST_F(DialogsTest, TheWatchDialogAddsWithIndexMinusOneAndEditsOtherwise) {
  TWatchProp add(*rc, -1, "n");
  EXPECT_EQ(add.windowTitle(), "Watch Properties");
  EXPECT_EQ(add.edExpresion->text(), "n");
  add.Apply();
  ASSERT_EQ(rc->WatchCount(), 1);
  TWatchProp edit(*rc, 0);
  EXPECT_EQ(edit.edExpresion->text(), "n");
  edit.edExpresion->setText("r.a");
  edit.Apply();
  EXPECT_EQ(rc->WatchCount(), 1);
  EXPECT_EQ(rc->GetWatch(0), "r.a");
  EXPECT_EQ(view.watchShows, 2);
}

}  // namespace debugtest
