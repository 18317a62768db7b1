#include <gtest/gtest.h>

#include "SynTestPrint.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>
#include <utility>

#include "platform/syn/SynCompletionProposal.h"
#include "platform/syn/SynEdit.h"
#include "platform/syn/SynHighlighterSQL.h"

namespace qm {
namespace {

TEST(SynEditEvents, DroppedFilesAreReportedNotInserted) {
  TSynEdit ed;
  ed.SetText("x");
  QStringList got;
  QObject::connect(&ed, &TSynEdit::DropFiles, [&](const QStringList& p) { got = p; });
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile("/tmp/a.sql"), QUrl::fromLocalFile("/tmp/b.sql")});
  ed.resize(200, 100);
  ed.show();
  QCoreApplication::processEvents();
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(ed.viewport(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(ed.viewport(), &drop);
  EXPECT_EQ(got, (QStringList{"/tmp/a.sql", "/tmp/b.sql"}));
  EXPECT_EQ(ed.Text(), "x");

  got.clear();
  ed.SetOptions(ed.Options() & ~SynOpt::DropFiles);
  QDropEvent again(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(ed.viewport(), &again);
  EXPECT_TRUE(got.isEmpty());
}

// Scintilla sizes styles in points: a pixel-sized editor font (the default
// one) must still reach every style at a readable size.
TEST(SynEditEvents, PixelSizedFontsReachScintillaInPoints) {
  TSynSQLSyn syn;
  TSynEdit ed;
  QFont f = ed.EditorFont();
  f.setPixelSize(20);
  ed.SetEditorFont(f);
  EXPECT_EQ(ed.EditorFont().pixelSize(), 20);  // kept as set, for the settings
  const long plain = ed.SendScintilla(QsciScintillaBase::SCI_STYLEGETSIZE, 0L);
  EXPECT_GE(plain, 8);
  ed.SetHighlighter(&syn);
  EXPECT_EQ(ed.SendScintilla(QsciScintillaBase::SCI_STYLEGETSIZE, 1L), plain);
}

TEST(SynEditEvents, HighlighterMayGoFirst) {
  TSynEdit ed;
  {
    TSynSQLSyn h;
    ed.SetHighlighter(&h);
    ed.SetText("select 1");
  }
  EXPECT_EQ(ed.Highlighter(), nullptr);
  ed.SetText("select 2");  // styling without a model does nothing
  ed.SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0L, -1L);
}

TEST(SynEditEvents, CallTipShowsAndHides) {
  TSynEdit ed;
  ed.SetText("substr(");
  ed.SetCaretXY({8, 1});
  ShowCallTip(ed, "(STR VARCHAR2, POS NUMBER)", 1);
  EXPECT_TRUE(ed.SendScintilla(QsciScintillaBase::SCI_CALLTIPACTIVE));
  HideCallTip(ed);
  EXPECT_FALSE(ed.SendScintilla(QsciScintillaBase::SCI_CALLTIPACTIVE));
}

class SynStatusNotices : public testing::Test {
protected:
  void SetUp() override {
    ed.SetText("ab\ncd");
    ed.SetModified(false);
    QCoreApplication::processEvents();
    QObject::connect(&ed, &TSynEdit::StatusChange, [this](int c) { notices.push_back(c); });
  }
  std::vector<int> Flush() {
    QCoreApplication::processEvents();
    return std::exchange(notices, {});
  }
  TSynEdit ed;
  std::vector<int> notices;
};

TEST_F(SynStatusNotices, OneNoticePerChangeWithItsFlags) {
  ed.SetCaretXY({2, 1});
  EXPECT_EQ(Flush(), std::vector<int>{SynStatus::CaretX});
  ed.SetCaretXY({2, 2});
  EXPECT_EQ(Flush(), std::vector<int>{SynStatus::CaretY});
  // A typed key moves the caret and modifies a clean document: one notice.
  QKeyEvent key(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
  QCoreApplication::sendEvent(&ed, &key);
  EXPECT_EQ(Flush(), std::vector<int>{SynStatus::CaretX | SynStatus::Modified});
  ed.SetInsertMode(false);
  EXPECT_EQ(Flush(), std::vector<int>{SynStatus::InsertMode});
  ed.SetReadOnly(true);
  EXPECT_EQ(Flush(), std::vector<int>{SynStatus::ReadOnly});
  EXPECT_TRUE(Flush().empty());
  ed.StatusAll();
  EXPECT_EQ(Flush(), std::vector<int>{SynStatus::All});
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

// Selected text stands out from the rest, in an editor with the SQL
// highlighter as every pane has it.
TEST(SynEditEvents, SelectionIsDrawn) {
  TSynSQLSyn highlighter;
  TSynEdit ed;
  ed.SetHighlighter(&highlighter);
  ed.SetSelectedColor(QColor(), QColor());  // the settings' "none": the editor's own
  ed.resize(400, 120);
  ed.SetText("select 1 from dual");
  ed.show();
  ed.setFocus();
  QCoreApplication::processEvents();
  auto colourAt = [&](RowCol pos) {
    const QImage image = ed.viewport()->grab().toImage();
    const QPoint p = ed.RowColumnToPixels(pos) + QPoint(1, 1);
    return image.pixelColor(p);
  };
  const QColor plain = colourAt({10, 1});
  ed.SelectAll();
  QCoreApplication::processEvents();
  EXPECT_NE(colourAt({10, 1}), plain);
  // Also when the focus went elsewhere (Ctrl+A from a menu).
  ed.clearFocus();
  QCoreApplication::processEvents();
  EXPECT_NE(colourAt({10, 1}), plain);
}

}  // namespace
}  // namespace qm
