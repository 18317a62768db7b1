#include <gtest/gtest.h>

#include "platform/dialogs/DialogService.h"
#include "support/ScriptedDialogs.h"

namespace qm {
namespace {

TEST(DialogService, ScriptedDoubleRecordsTextsAndGivesAnswers) {
  test::ScriptedDialogs dialogs;
  dialogs.answerDlg(mrNo);
  dialogs.answerInput("scott");

  ShowMessage("First disconneted ...");
  EXPECT_EQ(MessageDlg("Save changes to 'a.sql'?", MsgDlgType::Confirmation, mbYesNoCancel), mrNo);
  // Unanswered: Cancel when offered, else none.
  EXPECT_EQ(MessageDlg("Drop Table EMP?", MsgDlgType::Confirmation, mbYesNoCancel), mrCancel);
  EXPECT_EQ(MessageDlg("Done", MsgDlgType::Information, mbOK), mrNone);
  QString value = "x";
  EXPECT_TRUE(InputQuery("Param", "Value for 'where'", value));
  EXPECT_EQ(value, "scott");
  EXPECT_FALSE(InputQuery("Param", "Value for 'x'", value));
  EXPECT_EQ(value, "scott");
  ShowError("ORA-00942: table or view does not exist");

  EXPECT_EQ(dialogs.texts(),
            (QStringList{"First disconneted ...", "Save changes to 'a.sql'?", "Drop Table EMP?", "Done",
                         "ORA-00942: table or view does not exist"}));
  ASSERT_EQ(dialogs.shown().size(), 7u);
  EXPECT_EQ(dialogs.shown()[4].caption, "Param");
  EXPECT_EQ(dialogs.shown()[4].text, "Value for 'where'");
}

TEST(DialogService, DoubleIsRemovedWhenItEnds) {
  DialogService* before = &Dialogs();
  {
    test::ScriptedDialogs dialogs;
    EXPECT_EQ(&Dialogs(), &dialogs);
    EXPECT_EQ(dialogs.getSaveFileName(nullptr, "Save", {}, {}), "");
  }
  EXPECT_EQ(&Dialogs(), before);
}

}  // namespace
}  // namespace qm
