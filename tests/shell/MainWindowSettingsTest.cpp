/*
 * Tests that the main window writes its editor, layout and session settings to the registry-backed
 * store and reads them back when it is built again. They also check that values in an older
 * numeric format still load, and that the Editor Options dialog pushes each editor setting to the
 * template editor, to open and new SQL windows and to the store. Each test runs inside
 * ScriptedDialogs so any message box is captured instead of shown, and ends by asserting that none
 * appeared. Windows are built in inner scopes so each is gone, its settings written, before the
 * store is read.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QSettings>
#include <QSpinBox>
#include <QTimer>
#include <QToolBar>

#include "editors/frmSQL.h"
#include "platform/oda/OraSession.h"
#include "platform/registry/RegFiles.h"
#include "platform/syn/SynEdit.h"
#include "platform/syn/SynEditKeyCmds.h"
#include "platform/syn/SynEditOptionsDialog.h"
#include "shell/frmMDIMain.h"
#include "support/ScriptedDialogs.h"

namespace qm {
namespace {

// The combined key-and-modifier integer for Ctrl+J, compared with a shortcut read back from the
// stored keystroke table.
const int kCtrlJ = QKeyCombination(Qt::ControlModifier, Qt::Key_J).toCombined();

// Reads one stored value as text: key names a subkey under the program's Software path, which
// RegistryGroup turns into a settings group, and name is the dotted value name inside it. A value
// that is not stored comes back as an empty string, since value() is given no default.
QString stored(const char* key, const char* name) {
  return OpenRegistry()
      ->value(RegistryGroup(QStringLiteral("\\Software\\Quillmoor\\") + key) + "/" + name)
      .toString();
}

// Runs the event loop three times so that queued layout, resize and show work is done before
// geometry is read or asserted; one pass can leave work posted by the previous one.
void settle() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

TEST(MainWindowSettings, WhatTheUserLeftComesBackAtTheNextStart) {
  test::ScriptedDialogs dialogs;
  {
    TforMDIMain w;
    w.show();
    settle();
    // The changes go through the editor API rather than the dialog, so this test checks only that
    // they are saved and restored.
    QFont f = w.ediDBMSOutPut->EditorFont();
    f.setPixelSize(17);
    f.setBold(true);
    w.ediDBMSOutPut->SetEditorFont(f);
    w.ediDBMSOutPut->SetTabWidth(7);
    // The SQL bar moves to a row of its own.
    w.removeToolBar(w.tobaSQL);
    // The break before re-adding puts tobaSQL on a row of its own; the assertion at the end of
    // this block proves the layout took effect before the window is destroyed and saves it.
    w.addToolBarBreak();
    w.addToolBar(Qt::TopToolBarArea, w.tobaSQL);
    w.tobaSQL->show();
    w.resize(900, 640);
    w.paDBMSOutPut->show();
    // The session's home and OCI7 switch are kept under \Main with the window layout, as the
    // orseMain.* names checked below show.
    w.orseMain->setHome(2);
    w.orseMain->Options().setUseOCI7(true);
    settle();
    ASSERT_GT(w.tobaSQL->y(), w.tobaMain->y());
  }
  // The store holds the values under their names, as texts.
  EXPECT_EQ(stored("Editor", "Font.Height"), "-17");
  EXPECT_EQ(stored("Editor", "Font.Style"), "[fsBold]");
  // Values the test never touched are written too, so the store holds the full editor state and
  // not only the changes.
  EXPECT_EQ(stored("Editor", "Font.Pitch"), "fpFixed");
  EXPECT_EQ(stored("Editor", "TabWidth"), "7");
  EXPECT_EQ(stored("Editor", "WantTabs"), "True");
  EXPECT_EQ(stored("Editor", "Gutter.Visible"), "True");
  EXPECT_EQ(stored("Editor", "Gutter.Cursor"), "crDefault");
  EXPECT_EQ(stored("Editor", "SelectedColor.Background"), "clHighlight");
  EXPECT_EQ(stored("Editor", "InsertCaret"), "ctVerticalLine");
  // Only the start of the option set and of the keystroke table is checked, so further entries do
  // not affect these checks.
  EXPECT_TRUE(stored("Editor", "Options").startsWith("[eoAutoIndent,eoDragDropEditing,eoDropFiles,"));
  EXPECT_TRUE(stored("Editor", "Keystrokes").startsWith("\"<Command=LineDown,ShortCut="));
  EXPECT_EQ(stored("Main", "forMDIMain.Width"), "900");
  EXPECT_EQ(stored("Main", "forMDIMain.Height"), "640");
  EXPECT_EQ(stored("Main", "paDBMSOutPut.Visible"), "True");
  EXPECT_EQ(stored("Main", "tobaMain.Visible"), "True");
  EXPECT_EQ(stored("Main", "orseMain.Home"), "2");
  EXPECT_EQ(stored("Main", "orseMain.Options.UseOCI7"), "True");
  // Tool bar rows are compared through their saved Top values rather than exact numbers, since
  // pixel positions depend on style and font.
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
    // normalGeometry is compared rather than size(), because the restored, unmaximised size is
    // what was saved.
    EXPECT_EQ(w.normalGeometry().size(), QSize(900, 640));
    // The window tab strip stays readable without any window open.
    EXPECT_GE(w.paList->height(), 22);
    EXPECT_TRUE(w.paList->isVisible());
    EXPECT_FALSE(w.paDBMSOutPut->isHidden());
    EXPECT_EQ(w.orseMain->Home(), 2);  // over what \Options says
    EXPECT_TRUE(w.orseMain->Options().UseOCI7());
    // Hiding the pane in this second instance must also be stored at its close, overwriting the
    // True left by the first one.
    w.paDBMSOutPut->hide();
  }
  EXPECT_EQ(stored("Main", "paDBMSOutPut.Visible"), "False");
  {
    TforMDIMain w;
    // The window is never shown here: the stored hidden state is applied at construction, before
    // any show().
    EXPECT_TRUE(w.paDBMSOutPut->isHidden());
  }
  // On failure the collected texts are printed, which tells which message box appeared.
  EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('\n').toStdString();
}

// \Editor as it was written before the settings saver: numbers for sets and
// colours, QSettings' own booleans, a value no longer kept.
TEST(MainWindowSettings, ValuesStoredBeforeTheSaverStillLoad) {
  test::ScriptedDialogs dialogs;
  {
    auto reg = OpenRegistry();
    // Legacy values are written straight into \Editor before any window exists, so the next window
    // built reads them; the upper-case path goes through RegistryGroup like the mixed-case one
    // stored() uses, and the test relies on both naming the same group.
    reg->beginGroup(RegistryGroup("\\SOFTWARE\\Quillmoor\\Editor"));
    reg->setValue("Options", 3);
    reg->setValue("Font.Style", 2);
    reg->setValue("Font.Height", -15);
    // Font.Size is stored next to Font.Height; the pixelSize assertion below expects the height to
    // decide.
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
  // Each assertion pairs with one legacy value written above, so a failing line names the value
  // whose conversion broke.
  EXPECT_EQ(e->Options(), SynOpt::AutoIndent | SynOpt::DragDropEditing);
  EXPECT_TRUE(e->EditorFont().italic());
  EXPECT_EQ(e->EditorFont().pixelSize(), 15);
  EXPECT_FALSE(e->WantTabs());
  EXPECT_FALSE(e->ShowLineNumbers());
  EXPECT_EQ(e->RightEdgeColor(), QColor(Qt::red));
  EXPECT_EQ(e->SelectedBackground(), QColor(0, 0, 0x80));
  EXPECT_TRUE(e->InsertMode());  // no longer kept
  const auto keys = TSynEditKeyStrokes::FromEditor(e);
  // Undo must carry the shortcut number taken from the stored table, which must equal kCtrlJ.
  EXPECT_EQ(keys.Items()[keys.FindCommand("Undo")].ShortCut, kCtrlJ);
  EXPECT_EQ(keys.FindShortCut(int(Qt::Key_Down)), -1);  // the stored table replaced the defaults
  EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('\n').toStdString();
}

// Selects a combo entry by its visible text. If the text is missing, ASSERT_GE names it and
// returns from the calling function, rather than leaving index -1 selected.
void choose(QComboBox* box, const QString& name) {
  const int at = box->findText(name);
  ASSERT_GE(at, 0) << name.toStdString();
  box->setCurrentIndex(at);
}

// Editor Options has a control for each editor setting the store keeps; what
// is confirmed there reaches the template, an open SQL window and a new one,
// and the store at once.
TEST(MainWindowSettings, EditorOptionsSetsEveryStoredEditorSetting) {
  test::ScriptedDialogs dialogs;
  TforMDIMain w;
  // An SQL window is opened before the dialog, so the test can check that confirmed options reach
  // a window that already exists.
  w.ViewSQLExecute();
  TforSQL* open = w.ActiveSQLWindow();
  ASSERT_TRUE(open);
  // The dialog runs modally inside EditorOptions1Click, so its controls are set from a zero-delay
  // timer that fires once the modal loop is running. A failing ASSERT here only leaves the lambda,
  // and the comparisons after the call then fail.
  QTimer::singleShot(0, [] {
    auto* d = qobject_cast<TSynEditOptionsDialog*>(QApplication::activeModalWidget());
    ASSERT_TRUE(d);
    d->cbBold->setChecked(true);
    d->cbItalic->setChecked(true);
    d->cbUnderline->setChecked(true);
    choose(d->cbFontColor, "clNavy");
    choose(d->cbCharset, "RUSSIAN_CHARSET");
    choose(d->cbPitch, "Variable");
    choose(d->cbSelForeground, "clWhite");
    choose(d->cbSelBackground, "clPurple");
    choose(d->cbRightEdgeColor, "clRed");
    // Values are picked to differ from what the first test found stored, for example crArrow
    // against crDefault for the gutter cursor, so each stored value shows a change.
    d->cbHideSelection->setChecked(false);
    choose(d->cbInsertCaret, "Block");
    choose(d->cbOverwriteCaret, "Half block");
    d->cbGutterAutoSize->setChecked(true);
    d->cbLeadingZeros->setChecked(true);
    d->cbZeroStart->setChecked(true);
    d->cbUseFontStyle->setChecked(false);
    d->edDigitCount->setValue(6);
    d->edLeftOffset->setValue(20);
    d->edRightOffset->setValue(9);
    d->edGutterWidth->setValue(40);
    choose(d->cbGutterColor, "clTeal");
    choose(d->cbGutterCursor, "crArrow");
    d->cbBookmarksFirst->setChecked(false);
    d->cbBookmarkKeys->setChecked(false);
    d->cbBookmarkGlyphs->setChecked(false);
    d->edBookmarkLeftMargin->setValue(5);
    d->edBookmarkXoffset->setValue(14);
    d->edMaxUndo->setValue(300);
    d->edMaxLeftChar->setValue(500);
    d->cbDragDrop->setChecked(false);
    d->cbScrollHint->setChecked(false);
    // accept() confirms the dialog, which is what applies the settings; everything below runs
    // after EditorOptions1Click returns.
    d->accept();
  });
  w.EditorOptions1Click();

  // A second SQL window created after the change must pick up the template's new settings.
  w.ViewSQLExecute();
  TforSQL* opened = w.ActiveSQLWindow();
  ASSERT_NE(opened, open);
  // Each dotted path is both the value name in the store and the editor's Qt property path.
  const struct {
    const char* path;  // object.property of the editor
    const char* stored;
  } cases[] = {
      {"Font.Style", "[fsBold,fsItalic,fsUnderline]"},
      {"Font.Color", "clNavy"},
      {"Font.Charset", "RUSSIAN_CHARSET"},
      {"Font.Pitch", "fpVariable"},
      {"SelectedColor.Foreground", "clWhite"},
      {"SelectedColor.Background", "clPurple"},
      {"RightEdgeColor", "clRed"},
      {"HideSelection", "False"},
      {"InsertCaret", "ctBlock"},
      {"OverwriteCaret", "ctHalfBlock"},
      {"Gutter.AutoSize", "True"},
      {"Gutter.LeadingZeros", "True"},
      {"Gutter.ZeroStart", "True"},
      {"Gutter.UseFontStyle", "False"},
      {"Gutter.DigitCount", "6"},
      {"Gutter.LeftOffset", "20"},
      {"Gutter.RightOffset", "9"},
      {"Gutter.Width", "40"},
      {"Gutter.Color", "clTeal"},
      {"Gutter.Cursor", "crArrow"},
      {"BookMarkOptions.DrawBookmarksFirst", "False"},
      {"BookMarkOptions.EnableKeys", "False"},
      {"BookMarkOptions.GlyphsVisible", "False"},
      {"BookMarkOptions.LeftMargin", "5"},
      {"BookMarkOptions.Xoffset", "14"},
      {"MaxUndo", "300"},
      {"MaxLeftChar", "500"},
  };
  // Follows a one- or two-part path through Qt properties: with two parts the first names a
  // QObject-valued property of the editor and the second a property on that object; otherwise only
  // the last part is read, from the editor itself.
  auto read = [](TSynEdit* e, const QString& path) {
    const QStringList parts = path.split('.');
    QObject* o = e;
    if (parts.size() == 2) o = e->property(parts[0].toLatin1()).value<QObject*>();
    return o->property(parts.last().toLatin1());
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(stored("Editor", c.path), c.stored);
    // The template editor ediDBMSOutPut is the reference, and both SQL editors must match it
    // exactly, so this checks that settings spread rather than how each one converts.
    const QVariant expected = read(w.ediDBMSOutPut, c.path);
    EXPECT_EQ(read(open->ediSQL, c.path), expected);
    EXPECT_EQ(read(opened->ediSQL, c.path), expected);
  }
  EXPECT_TRUE(opened->ediSQL->EditorFont().bold());
  // Drag-and-drop and scroll hints are flags in the Options set rather than dotted paths, so they
  // are checked separately.
  EXPECT_FALSE(opened->ediSQL->Options() & SynOpt::DragDropEditing);
  EXPECT_FALSE(open->ediSQL->Options() & SynOpt::ShowScrollHint);
  // The gutter is as wide as its settings make it: the glyphs' offset, six
  // digits and the right offset at least.
  EXPECT_GE(open->ediSQL->GutterWidth(),
            20 + 9 + QFontMetrics(open->ediSQL->font()).horizontalAdvance(QStringLiteral("000000")));
  EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('\n').toStdString();
}

}  // namespace
}  // namespace qm
