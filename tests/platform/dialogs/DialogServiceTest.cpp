#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <functional>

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

namespace qm {
namespace {

// A short message must not cut the box's title ("Qu... .9").
TEST(DialogService, BoxesAreWideEnoughForTheirTitles) {
  const std::function<void()> boxes[] = {
      [] { ShowMessage(QStringLiteral("x")); },
      [] { ShowError(QStringLiteral("x")); },
      [] { MessageDlg(QStringLiteral("x"), MsgDlgType::Information, mbOK); },
  };
  for (const auto& show : boxes) {
    int width = 0, needed = 0;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      width = box->width();
      needed = QFontMetrics(box->font()).horizontalAdvance(box->windowTitle());
      box->accept();
    });
    show();
    EXPECT_GT(needed, 0);
    EXPECT_GE(width, needed + 100);
  }
}

}  // namespace
}  // namespace qm
