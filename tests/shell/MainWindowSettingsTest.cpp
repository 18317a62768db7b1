#include <gtest/gtest.h>

#include <QApplication>
#include <QDockWidget>
#include <QSettings>
#include <QToolBar>

#include "platform/oda/OraSession.h"
#include "platform/registry/RegFiles.h"
#include "platform/syn/SynEdit.h"
#include "platform/syn/SynEditKeyCmds.h"
#include "shell/frmMDIMain.h"
#include "support/ScriptedDialogs.h"

namespace qm {
namespace {

const int kCtrlJ = QKeyCombination(Qt::ControlModifier, Qt::Key_J).toCombined();

QString stored(const char* key, const char* name) {
  return OpenRegistry()
      ->value(RegistryGroup(QStringLiteral("\\Software\\Quillmoor\\") + key) + "/" + name)
      .toString();
}

void settle() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

TEST(MainWindowSettings, WhatTheUserLeftComesBackAtTheNextStart) {
  test::ScriptedDialogs dialogs;
  {
    TforMDIMain w;
    w.show();
    settle();
    QFont f = w.ediDBMSOutPut->EditorFont();
    f.setPixelSize(17);
    f.setBold(true);
    w.ediDBMSOutPut->SetEditorFont(f);
    w.ediDBMSOutPut->SetTabWidth(7);
    // The SQL bar moves to a row of its own.
    w.removeToolBar(w.tobaSQL);
    w.addToolBarBreak();
    w.addToolBar(Qt::TopToolBarArea, w.tobaSQL);
    w.tobaSQL->show();
    w.resize(900, 640);
    w.paDBMSOutPut->show();
    w.orseMain->setHome(2);
    w.orseMain->Options().setUseOCI7(true);
    settle();
    ASSERT_GT(w.tobaSQL->y(), w.tobaMain->y());
  }
  // The store holds the values under their names, as texts.
  EXPECT_EQ(stored("Editor", "Font.Height"), "-17");
  EXPECT_EQ(stored("Editor", "Font.Style"), "[fsBold]");
  EXPECT_EQ(stored("Editor", "Font.Pitch"), "fpFixed");
  EXPECT_EQ(stored("Editor", "TabWidth"), "7");
  EXPECT_EQ(stored("Editor", "WantTabs"), "True");
  EXPECT_EQ(stored("Editor", "Gutter.Visible"), "True");
  EXPECT_EQ(stored("Editor", "Gutter.Cursor"), "crDefault");
  EXPECT_EQ(stored("Editor", "SelectedColor.Background"), "clHighlight");
  EXPECT_EQ(stored("Editor", "InsertCaret"), "ctVerticalLine");
  EXPECT_TRUE(stored("Editor", "Options").startsWith("[eoAutoIndent,eoDragDropEditing,eoDropFiles,"));
  EXPECT_TRUE(stored("Editor", "Keystrokes").startsWith("\"<Command=LineDown,ShortCut="));
  EXPECT_EQ(stored("Main", "forMDIMain.Width"), "900");
  EXPECT_EQ(stored("Main", "forMDIMain.Height"), "640");
  EXPECT_EQ(stored("Main", "paDBMSOutPut.Visible"), "True");
  EXPECT_EQ(stored("Main", "tobaMain.Visible"), "True");
  EXPECT_EQ(stored("Main", "orseMain.Home"), "2");
  EXPECT_EQ(stored("Main", "orseMain.Options.UseOCI7"), "True");
  EXPECT_GT(stored("Main", "tobaSQL.Top").toInt(), stored("Main", "tobaMain.Top").toInt());
  EXPECT_EQ(stored("Main", "tobaEditTool.Visible"), "True");
  EXPECT_EQ(stored("Main", "tobaPrint.Visible"), "True");
  {
    TforMDIMain w;
    w.show();
    settle();
    EXPECT_EQ(w.ediDBMSOutPut->EditorFont().pixelSize(), 17);
    EXPECT_TRUE(w.ediDBMSOutPut->EditorFont().bold());
    EXPECT_EQ(w.ediDBMSOutPut->TabWidth(), 7);
    EXPECT_GT(w.tobaSQL->y(), w.tobaMain->y());
    EXPECT_EQ(w.normalGeometry().size(), QSize(900, 640));
    // The window tab strip stays readable without any window open.
    EXPECT_GE(w.paList->height(), 22);
    EXPECT_TRUE(w.paList->isVisible());
    EXPECT_FALSE(w.paDBMSOutPut->isHidden());
    EXPECT_EQ(w.orseMain->Home(), 2);  // over what \Options says
    EXPECT_TRUE(w.orseMain->Options().UseOCI7());
    w.paDBMSOutPut->hide();
  }
  EXPECT_EQ(stored("Main", "paDBMSOutPut.Visible"), "False");
  {
    TforMDIMain w;
    EXPECT_TRUE(w.paDBMSOutPut->isHidden());
  }
  EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('\n').toStdString();
}

// \Editor as it was written before the settings saver: numbers for sets and
// colours, QSettings' own booleans, a value no longer kept.
TEST(MainWindowSettings, ValuesStoredBeforeTheSaverStillLoad) {
  test::ScriptedDialogs dialogs;
  {
    auto reg = OpenRegistry();
    reg->beginGroup(RegistryGroup("\\SOFTWARE\\Quillmoor\\Editor"));
    reg->setValue("Options", 3);
    reg->setValue("Font.Style", 2);
    reg->setValue("Font.Height", -15);
    reg->setValue("Font.Size", 11);
    reg->setValue("WantTabs", false);
    reg->setValue("Gutter.ShowLineNumbers", false);
    reg->setValue("RightEdgeColor", 255);
    reg->setValue("SelectedColor.Background", 0x800000);
    reg->setValue("InsertMode", false);
    reg->setValue("Keystrokes", "\"<Command=Undo,ShortCut=67108938,ShortCut2=0>\"");
  }
  TforMDIMain w;
  TSynEdit* e = w.ediDBMSOutPut;
  EXPECT_EQ(e->Options(), SynOpt::AutoIndent | SynOpt::DragDropEditing);
  EXPECT_TRUE(e->EditorFont().italic());
  EXPECT_EQ(e->EditorFont().pixelSize(), 15);
  EXPECT_FALSE(e->WantTabs());
  EXPECT_FALSE(e->ShowLineNumbers());
  EXPECT_EQ(e->RightEdgeColor(), QColor(Qt::red));
  EXPECT_EQ(e->SelectedBackground(), QColor(0, 0, 0x80));
  EXPECT_TRUE(e->InsertMode());  // no longer kept
  const auto keys = TSynEditKeyStrokes::FromEditor(e);
  EXPECT_EQ(keys.Items()[keys.FindCommand("Undo")].ShortCut, kCtrlJ);
  EXPECT_EQ(keys.FindShortCut(int(Qt::Key_Down)), -1);  // the stored table replaced the defaults
  EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('\n').toStdString();
}

}  // namespace
}  // namespace qm
