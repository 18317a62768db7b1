/*
 * Checks the sessions window against live sessions: a second connection, `other`, is left idle,
 * made to hold a lock, run a cursor or be killed, and the window opened on another session must
 * show it. open() builds the window and refreshes it once, selectSession moves the session query
 * to a row by SID, and the detail queries for connect info, locked objects and cursors follow that
 * row. SessionStatusColor and KillSessionStatement are tested as plain functions.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTabWidget>

#include "dataviews/FrameData.h"
#include "dictionary/DictFixture.h"
#include "explorer/frmSessions.h"
#include "platform/grid/DataGrid.h"
#include "platform/syn/SynEdit.h"

namespace sessionstest {
namespace {

using qm::TforSessions;
using qm::test::ShownDialog;

// Only the three listed statuses get a colour; any other, empty included, gives an invalid QColor.
TEST(SessionStatusColor, ColoursTheRowByItsStatus) {
  const struct {
    const char* status;
    QColor color;
  } cases[] = {
      {"ACTIVE", QColor(0x00, 0xFF, 0x00)},
      {"INACTIVE", QColor(0x00, 0x80, 0x00)},
      {"KILLED", QColor(0xFF, 0x00, 0x00)},
      {"SNIPED", QColor()},
      {"", QColor()},
  };
  for (const auto& c : cases) EXPECT_EQ(qm::SessionStatusColor(c.status), c.color) << c.status;
}

class SessionsTest : public dicttest::DictTest {
protected:
  void SetUp() override {
    dicttest::DictTest::SetUp();
    if (HasFatalFailure()) return;
    run({"create table emp (empno number primary key, sal number)", "insert into emp values (1, 100)"});
    // A second session, idle until a test uses it.
    other = otherSession();
  }
  void TearDown() override {
    // The window goes first, then `other`, before the base teardown.
    w.reset();
    other.reset();
    dicttest::DictTest::TearDown();
  }

  // The window on `main`, refreshed once as the main window opens it.
  TforSessions& open(qm::oda::TOraSession& main) {
    w = std::make_unique<TforSessions>();
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->setSession(&main);
    w->butRefreshClick();
    return *w;
  }

  // Makes the session row of `sid` current; false when it is not listed.
  bool selectSession(int sid) {
    qm::oda::TSmartQuery* q = w->smquSession;
    for (int r = 0; r < q->rowCount(); ++r)
      if (q->cellText(r, q->FieldByName("SID")->FieldNo() - 1) == QString::number(sid)) {
        q->setRecNo(r + 1);
        return true;
      }
    return false;
  }
  QString sessionValue(int sid, const QString& field) {
    EXPECT_TRUE(selectSession(sid));
    return w->smquSession->FieldByName(field)->AsString();
  }
  static QStringList rows(qm::oda::TOraDataSet* q) {
    QStringList out;
    for (int r = 0; r < q->rowCount(); ++r) {
      QStringList cells;
      for (int c = 0; c < q->FieldCount(); ++c) cells << q->cellText(r, c);
      out << cells.join(' ');
    }
    return out;
  }

  std::unique_ptr<qm::oda::TOraSession> other;
  std::unique_ptr<TforSessions> w;
};

TEST_F(SessionsTest, ListsTheSessionsColouredByStatusWithTheirDetails) {
  open(session_);
  qm::oda::TSmartQuery* q = w->smquSession;
  ASSERT_TRUE(q->Active());
  // At least the fixture's session and `other`.
  EXPECT_GE(q->rowCount(), 2);
  EXPECT_EQ(q->Fields(0)->FieldName(), "User Name");
  EXPECT_EQ(q->Fields(q->FieldCount() - 1)->FieldName(), "SID");
  // The asking session is ACTIVE, the idle one INACTIVE; each row wears its colour.
  EXPECT_EQ(sessionValue(session_.SID(), "Status"), "ACTIVE");
  EXPECT_EQ(sessionValue(other->SID(), "Status"), "INACTIVE");
  const auto& color = w->fraSessions->dbgrData->cellBackground();
  ASSERT_TRUE(color);
  const int status = q->FieldByName("Status")->FieldNo() - 1;
  // Columns 0 and 5 are sampled on every row; each must carry the colour of that row's status.
  for (int r = 0; r < q->rowCount(); ++r)
    for (int c : {0, 5}) EXPECT_EQ(color(r, c), qm::SessionStatusColor(q->cellText(r, status))) << r;
  // Widths as designed, the connect time as a date.
  const qm::grid::DataGrid* g = w->fraSessions->dbgrData;
  EXPECT_EQ(g->columnWidth(g->columnByField("Machine")), 124);
  EXPECT_EQ(g->column(g->columnByField("Connect Time")).kind, qm::grid::ColumnKind::Date);
  // The details follow the current row.
  ASSERT_TRUE(selectSession(other->SID()));
  // Selecting a row opens the connect info query; the idle session holds no locks.
  EXPECT_TRUE(w->smquConnectInfo->Active());
  EXPECT_GE(w->smquConnectInfo->rowCount(), 1);
  EXPECT_EQ(w->smquLocked->rowCount(), 0);
}

TEST_F(SessionsTest, AnUncommittedUpdateShowsItsTableLockedRowX) {
  // The update is left uncommitted, so `other` holds a lock on EMP when the window opens.
  other->ExecSQL("update emp set sal = sal + 1");
  open(session_);
  ASSERT_TRUE(selectSession(other->SID()));
  EXPECT_EQ(rows(w->smquLocked), QStringList{"EMP TABLE Row-X"});
  // After rollback and a refresh the lock list is empty.
  other->Rollback();
  w->butRefreshClick();
  ASSERT_TRUE(selectSession(other->SID()));
  EXPECT_EQ(rows(w->smquLocked), QStringList{});
}

TEST_F(SessionsTest, LockModesReadAsWordsAndOthersAsTheirNumber) {
  // A table of the user's own, found before the public view, holds the modes.
  run({"create table v$locked_object (session_id number, object_id number, locked_mode number)"});
  const QString emp = scalar(session_, "select object_id from user_objects where object_name = 'EMP'");
  const struct {
    int mode;
    const char* shown;
  } cases[] = {{0, "None"}, {3, "Row-X"}, {6, "Exclusive"}, {7, "7"}};
  // Each mode gets a fresh row: 0, 3 and 6 read as words, while 7 has no word and shows as its
  // number.
  for (const auto& c : cases) {
    exec("delete from v$locked_object");
    exec(QStringLiteral("insert into v$locked_object values (%1, %2, %3)")
             .arg(other->SID())
             .arg(emp)
             .arg(c.mode));
    session_.Commit();
    open(session_);
    ASSERT_TRUE(selectSession(other->SID()));
    EXPECT_EQ(rows(w->smquLocked), QStringList{QStringLiteral("EMP TABLE ") + c.shown}) << c.mode;
  }
}

TEST_F(SessionsTest, TheCursorTextIsRebuiltWholeFromItsPieces) {
  // Longer than one 64-byte piece, with line breaks, and an "é" across the first cut.
  const QString statement = QString("select 'abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuv") +
                            QChar(0xE9) + "' x,\n  1 y\nfrom dual\nwhere 1 = 1\n  and 2 = 2";
  // The first 63 characters are single-byte in UTF-8, so byte and character positions agree up to
  // there.
  ASSERT_EQ(statement.left(63).toUtf8().size(), 63);
  qm::oda::TOraQuery q;
  q.setSession(other.get());
  q.setSQL(statement);
  // Opening the query on `other` makes the statement one of its cursors.
  q.Open();
  open(session_);
  ASSERT_TRUE(selectSession(other->SID()));
  qm::oda::TSmartQuery* cursors = w->smquSQLs;
  int found = -1;
  for (int r = 0; r < cursors->rowCount(); ++r)
    if (cursors->cellText(r, 0).startsWith("select 'abcdef")) found = r;
  ASSERT_GE(found, 0) << rows(cursors).join('\n').toStdString();
  cursors->setRecNo(found + 1);
  // The statement is longer than one piece, so at least two rows come back.
  EXPECT_GE(w->smquSQL->rowCount(), 2);
  // The pieces rejoin to the text as sent (line breaks CR LF), and the editor shows it.
  QString joined;
  for (int r = 0; r < w->smquSQL->rowCount(); ++r) joined += w->smquSQL->cellText(r, 0);
  // Pieces come back in order with line breaks as CR LF, so the expectation swaps \n for \r\n.
  EXPECT_EQ(joined, QString(statement).replace("\n", "\r\n"));
  const QString shown = w->ediSQL->Text();
  // The editor shows the same text; without its CRs it is the statement as written.
  EXPECT_EQ(QString(shown).remove('\r'), statement);
  // Another tab or a locked object leaves it alone.
  w->pacoOthers->setCurrentIndex(1);
  other->ExecSQL("update emp set sal = sal");
  // Reopening the lock query after a new lock must not redraw the SQL editor.
  w->smquLocked->Close();
  w->smquLocked->Open();
  EXPECT_EQ(w->ediSQL->Text(), shown);
}

TEST_F(SessionsTest, KillAsksFirstAndEndsTheSessionOnYes) {
  // The window runs on the system session, whose kill the server carries out.
  open(system());
  const int victim = other->SID();
  ASSERT_TRUE(selectSession(victim));
  const QString serial = w->smquSession->FieldByName("SERIAL#")->AsString();
  {
    dicttest::StatementLog log;
    // Answering No: one warning with Yes and No buttons, and no statement sent.
    dialogs.answerDlg(qm::mrNo);
    w->buKillClick();
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].text, "Kill the seleted session ?");
    EXPECT_EQ(dialogs.shown()[0].type, qm::MsgDlgType::Warning);
    EXPECT_EQ(dialogs.shown()[0].buttons, qm::mbYesNo);
    EXPECT_TRUE(log.texts.isEmpty()) << log.texts.join('\n').toStdString();
  }
  dialogs.clear();
  dicttest::StatementLog log;
  dialogs.answerDlg(qm::mrYes);
  w->buKillClick();
  EXPECT_EQ(dialogs.texts(), QStringList{"Kill the seleted session ?"});
  ASSERT_FALSE(log.texts.isEmpty());
  // The first statement sent is the kill, with the selected row's SID and SERIAL#.
  EXPECT_EQ(log.texts[0], QStringLiteral("ALTER SYSTEM KILL SESSION '%1,%2'").arg(victim).arg(serial));
  // Refreshed: the victim reads KILLED, and its next call fails.
  EXPECT_EQ(sessionValue(victim, "Status"), "KILLED");
  // The killed session's next call must raise error code 28.
  try {
    other->ExecSQL("select 1 from dual");
    ADD_FAILURE() << "the killed session still runs statements";
  } catch (const qm::oda::EOraError& e) {
    EXPECT_EQ(e.ErrorCode(), 28);
  }
  // Then it no longer claims to be connected.
  QApplication::processEvents();
  EXPECT_FALSE(other->Connected());
}

TEST_F(SessionsTest, AKillWithoutTheRightShowsTheErrorAndDoesNotRefresh) {
  open(session_);
  ASSERT_TRUE(selectSession(other->SID()));
  // session_ lacks the right to kill; row 1 is whichever session is listed first.
  w->smquSession->setRecNo(1);
  dicttest::StatementLog log;
  dialogs.answerDlg(qm::mrYes);
  w->buKillClick();
  // Two dialogs: the confirmation, then the error.
  ASSERT_EQ(dialogs.shown().size(), 2u);
  EXPECT_EQ(dialogs.shown()[1].kind, ShownDialog::Kind::Error);
  EXPECT_TRUE(dialogs.shown()[1].text.contains("ORA-01031")) << dialogs.shown()[1].text.toStdString();
  // Only the failed kill is logged; no refresh query follows, and `other` stays connected.
  EXPECT_EQ(log.texts.size(), 1);
  EXPECT_TRUE(other->Connected());
}

// A DBA's Kill on the program's own row is refused by the server: the
// error is shown and the window's session goes on.
TEST_F(SessionsTest, KillingTheProgramsOwnSessionIsRefused) {
  qm::oda::TOraSession& own = system();
  open(own);
  ASSERT_TRUE(selectSession(own.SID()));
  dialogs.answerDlg(qm::mrYes);
  w->buKillClick();
  // The server refuses; the window's own session stays connected and reads ACTIVE after a refresh.
  ASSERT_EQ(dialogs.shown().size(), 2u);
  EXPECT_EQ(dialogs.shown()[1].kind, ShownDialog::Kind::Error);
  EXPECT_TRUE(dialogs.shown()[1].text.contains("ORA-00027")) << dialogs.shown()[1].text.toStdString();
  QApplication::processEvents();
  EXPECT_TRUE(own.Connected());
  w->butRefreshClick();
  EXPECT_EQ(sessionValue(own.SID(), "Status"), "ACTIVE");
}

TEST(KillSessionStatement, PutsSidAndSerialBetweenQuotes) {
  EXPECT_EQ(qm::KillSessionStatement("12", "345"), "ALTER SYSTEM KILL SESSION '12,345'");
  // The values are placed without checks, so empty SID and serial give just a comma between
  // quotes.
  EXPECT_EQ(qm::KillSessionStatement("", ""), "ALTER SYSTEM KILL SESSION ','");
}

}  // namespace
}  // namespace sessionstest
