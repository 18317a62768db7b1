// The common editor settings: the template, Editor Options reaching the MDI
// children's own editors, line breaks, and the shared highlighter.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>

#include "platform/registry/RegFiles.h"
#include "platform/syn/SynEditOptionsDialog.h"
#include "platform/syn/SynEditPropDlg.h"
#include "platform/syn/SynHighlighterSQL.h"
#include "services/EditorSettings.h"
#include "shell/frmMDIMain.h"
#include "support/ScriptedDialogs.h"

namespace qm {

// Stands for a frame or property page: our own widget holding an editor.
class TfraHolder : public QWidget {
  Q_OBJECT
public:
  using QWidget::QWidget;
};

namespace {

// Runs `work` on the modal dialog of type D once it shows.
template <class D>
void onDialog(std::function<void(D&)> work) {
  // singleShot(0) defers the work until the event loop next runs, which happens inside the
  // dialog's modal loop. onDialog must therefore be called before the call that opens the dialog.
  // An ASSERT failure here only leaves the lambda.
  QTimer::singleShot(0, [work] {
    auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    work(*dialog);
  });
}

// An unreadable file gives "<missing>" rather than empty bytes, so a failed comparison shows why.
QByteArray readBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class EditorSettingsTest : public ::testing::Test {
protected:
  // The highlighter and the template are children of the MDI area and are registered as the shared
  // objects that ApplyEditorSettings copies from.
  void SetUp() override {
    highlighter = new TSynSQLSyn(&area);
    templ = new TSynMemo(&area);
    SetEditorHighlighter(highlighter);
    SetEditorTemplate(templ);
  }
  // Clears every registration the test made, so the next test does not start with objects that die
  // with this fixture's area.
  void TearDown() override {
    SetEditorTemplate(nullptr);
    SetEditorHighlighter(nullptr);
    SetReplaceConfirmHandler({});
  }
  // An MDI child whose editor lies on a panel, as in a window description.
  TSynMemo* addWindow() {
    // The editor sits on a panel inside the child, so settings must reach editors below the
    // child's top widget.
    auto* window = new QWidget;
    auto* panel = new QWidget(window);
    auto* memo = new TSynMemo(panel);
    ApplyEditorSettings(memo);
    area.addSubWindow(window);
    return memo;
  }
  // Scripts the options dialog to accept a new tab width, then opens it. The result is
  // EditorOptions1Click's return value, true when the dialog was accepted.
  bool confirmTabWidth(int width) {
    onDialog<TSynEditOptionsDialog>([width](TSynEditOptionsDialog& d) {
      d.edTabWidth->setValue(width);
      d.accept();
    });
    return EditorOptions1Click(&area);
  }

  QMdiArea area;
  TSynSQLSyn* highlighter;
  TSynMemo* templ;
  // Collects the message texts shown during the test, which texts() returns.
  test::ScriptedDialogs dialogs;
};

// A new child takes the template's defaults and the shared highlighter, while each editor gets a
// lexer object of its own.
TEST_F(EditorSettingsTest, EditorsTakeTheTemplatesInitialSettings) {
  TSynMemo* memo = addWindow();
  EXPECT_EQ(memo->TabWidth(), 4);
  EXPECT_TRUE(memo->WantTabs());
  EXPECT_EQ(memo->EditorFont(), DefaultEditorFont());
  EXPECT_TRUE(memo->Options() & SynOpt::AutoIndent);
  EXPECT_TRUE(memo->Options() & SynOpt::TrimTrailingSpaces);
  EXPECT_EQ(memo->Highlighter(), highlighter);
  // Every editor draws through its own lexer.
  TSynMemo* other = addWindow();
  ASSERT_NE(memo->lexer(), nullptr);
  EXPECT_NE(memo->lexer(), other->lexer());
}

// The gutter's colour and offsets loaded into the template (as the settings
// saver loads Gutter.Color) reach every editor, not only the output pane.
TEST_F(EditorSettingsTest, TheTemplatesGutterColourAndOffsetsReachEveryEditor) {
  // Gutter settings live as properties on the template's gutter object. The colour is stored as a
  // TColor through QColorToColor.
  QObject* gutter = templ->GutterObject();
  gutter->setProperty("Color", QVariant::fromValue(QColorToColor(QColor(0x20, 0x40, 0x60))));
  gutter->setProperty("LeftOffset", 5);
  gutter->setProperty("RightOffset", 7);
  TSynMemo* memo = addWindow();
  EXPECT_EQ(ColorToQColor(memo->GutterObject()->property("Color").value<TColor>()), QColor(0x20, 0x40, 0x60));
  EXPECT_EQ(memo->GutterObject()->property("LeftOffset").toInt(), 5);
  EXPECT_EQ(memo->GutterObject()->property("RightOffset").toInt(), 7);
}

TEST_F(EditorSettingsTest, TabWidthReachesTheChildrensOwnEditorsAndIsStoredAtOnce) {
  TSynMemo* first = addWindow();
  TSynMemo* second = addWindow();
  // An editor held by a frame of a child keeps its settings.
  auto* window = new QWidget;
  auto* frame = new TfraHolder(window);
  auto* framed = new TSynMemo(frame);
  ApplyEditorSettings(framed);
  area.addSubWindow(window);

  // Accepting 7 updates the template, both direct children and later windows. The editor inside
  // the TfraHolder frame keeps 4.
  ASSERT_TRUE(confirmTabWidth(7));
  EXPECT_EQ(templ->TabWidth(), 7);
  EXPECT_EQ(first->TabWidth(), 7);
  EXPECT_EQ(second->TabWidth(), 7);
  EXPECT_EQ(framed->TabWidth(), 4);
  EXPECT_EQ(addWindow()->TabWidth(), 7);

  // Stored at once through the registered store; a store that cannot be
  // written is reported, and the editors keep the new settings.
  EXPECT_TRUE(dialogs.texts().isEmpty());
  // The store callback is counted, and its return value says whether writing worked. Width 6
  // stores once. Width 5 calls it again, and when it returns false one message is shown while the
  // editors still take 5.
  int stores = 0;
  bool writable = true;
  SetEditorSettingsStore([&] {
    ++stores;
    return writable;
  });
  ASSERT_TRUE(confirmTabWidth(6));
  EXPECT_EQ(stores, 1);
  writable = false;
  ASSERT_TRUE(confirmTabWidth(5));
  SetEditorSettingsStore({});
  EXPECT_EQ(stores, 2);
  EXPECT_EQ(dialogs.texts(), QStringList{"The editor options could not be stored."});
  EXPECT_EQ(first->TabWidth(), 5);
}

// Hand-edited values outside what Editor Options allows are held to its
// ranges: the text stays visible and the options dialog can show them.
TEST_F(EditorSettingsTest, StoredValuesAreHeldToTheDialogsRanges) {
  // Each case writes a raw value into the editor registry group and builds a main window that
  // loads it. Its output pane and a new child must both read the clamped value: TabWidth
  // 2147483647 → 32 and -3 → 1, Font.Height -1 → pixel size 4, and Options -1 → SynOpt::All.
  const struct {
    const char* value;
    int stored;
    std::function<int(const TSynMemo&)> read;
    int expected;
  } cases[] = {
      {"Font.Height", -2147483647, [](const TSynMemo& m) { return m.EditorFont().pixelSize(); }, 72},
      {"Font.Height", -1, [](const TSynMemo& m) { return m.EditorFont().pixelSize(); }, 4},
      {"TabWidth", 2147483647, [](const TSynMemo& m) { return m.TabWidth(); }, 32},
      {"TabWidth", -3, [](const TSynMemo& m) { return m.TabWidth(); }, 1},
      {"RightEdge", 2147483647, [](const TSynMemo& m) { return m.RightEdge(); }, 1024},
      {"ExtraLineSpacing", 2147483647, [](const TSynMemo& m) { return m.ExtraLineSpacing(); }, 40},
      {"ExtraLineSpacing", -9, [](const TSynMemo& m) { return m.ExtraLineSpacing(); }, 0},
      {"MaxLeftChar", 2147483647, [](const TSynMemo& m) { return m.MaxLeftChar(); }, 16384},
      {"Options", -1, [](const TSynMemo& m) { return m.Options(); }, SynOpt::All},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    OpenRegistry()->setValue(RegistryGroup(EditorRegistryKey()) + "/" + c.value, c.stored);
    {
      TforMDIMain restarted;  // loads \Editor into its template
      EXPECT_EQ(c.read(*restarted.ediDBMSOutPut), c.expected);
      EXPECT_EQ(c.read(*addWindow()), c.expected);
    }
    // Removing the group makes the next case start from the defaults.
    OpenRegistry()->remove(RegistryGroup(EditorRegistryKey()));
  }
  // Registers the fixture's highlighter and template again after the main windows built in the
  // loop.
  SetEditorHighlighter(highlighter);
  SetEditorTemplate(templ);
}

// Rejecting the dialog applies nothing, and no TabWidth value is written to the registry.
TEST_F(EditorSettingsTest, CancelChangesNothing) {
  TSynMemo* memo = addWindow();
  onDialog<TSynEditOptionsDialog>([](TSynEditOptionsDialog& d) {
    d.edTabWidth->setValue(9);
    d.reject();
  });
  EXPECT_FALSE(EditorOptions1Click(&area));
  EXPECT_EQ(memo->TabWidth(), 4);
  EXPECT_EQ(templ->TabWidth(), 4);
  EXPECT_FALSE(OpenRegistry()->contains(RegistryGroup(EditorRegistryKey()) + "/TabWidth"));
}

// A file loaded with CRLF keeps CRLF through ApplyEditorSettings, an appended line and a later
// settings change. A new editor saves with LF. Neither file gains a trailing break.
TEST_F(EditorSettingsTest, NewDocumentsSaveWithLfLoadedFilesKeepTheirBreaks) {
  QTemporaryDir dir;
  const QString crlfFile = dir.filePath("crlf.sql");
  {
    QFile f(crlfFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("select 1\r\nfrom dual\r\n");
  }
  TSynMemo* fresh = addWindow();
  fresh->SetText("a\nb");
  TSynMemo* loaded = addWindow();
  ASSERT_TRUE(loaded->LoadFromFile(crlfFile));
  ApplyEditorSettings(loaded);  // as a window does after loading
  loaded->SetText(loaded->Text() + "where 1 = 1");
  ASSERT_TRUE(confirmTabWidth(2));  // settings applied again in between

  ASSERT_TRUE(fresh->SaveToFile(dir.filePath("new.sql")));
  ASSERT_TRUE(loaded->SaveToFile(crlfFile));
  EXPECT_EQ(readBytes(dir.filePath("new.sql")), "a\nb");
  EXPECT_EQ(readBytes(crlfFile), "select 1\r\nfrom dual\r\nwhere 1 = 1");
}

// The colour chosen in the highlighter dialog changes the shared highlighter and the lexer of
// every open editor. It is also saved, so a fresh TSynSQLSyn loads it back.
TEST_F(EditorSettingsTest, HighlighterColourReachesEveryEditorAndPersists) {
  TSynMemo* first = addWindow();
  TSynMemo* second = addWindow();
  // The lexer reads colours by an int style number, so the token kind is cast once.
  const int comment = static_cast<int>(SqlTokenKind::Comment);
  onDialog<TSynEditParamsForm>([](TSynEditParamsForm& d) {
    d.lbAttributes->setCurrentRow(0);  // "Comment"
    d.ColorChanged();
    d.CellMouseDown(Qt::LeftButton, 9);  // red
    d.accept();
  });
  ASSERT_TRUE(EditorOptionsClick());
  const QColor red(0xFF, 0, 0);
  EXPECT_EQ(highlighter->Attribute(SqlTokenKind::Comment).Foreground, red);
  EXPECT_EQ(first->lexer()->color(comment), red);
  EXPECT_EQ(second->lexer()->color(comment), red);

  TSynSQLSyn restarted;
  LoadHighlighterSettings(restarted);
  EXPECT_EQ(restarted.Attribute(SqlTokenKind::Comment).Foreground, red);
  auto settings = OpenRegistry();
  // The registry holds the colour as a TColor integer, in which red (0xFF, 0, 0) reads as
  // 0x0000FF.
  EXPECT_EQ(settings->value(RegistryGroup(HighlighterRegistryKey()) + "/Comment/Foreground").toInt(),
            0x0000FF);

  // Cancel keeps the colours.
  onDialog<TSynEditParamsForm>([](TSynEditParamsForm& d) {
    d.CellMouseDown(Qt::LeftButton, 2);
    d.reject();
  });
  // Rejecting the dialog after picking another cell leaves the earlier red in the editors.
  EXPECT_FALSE(EditorOptionsClick());
  EXPECT_EQ(first->lexer()->color(comment), red);
}

// The default foreground colour and font style of each of the thirteen SQL token kinds. The
// attribute's name is streamed into each failure message to show which one differs.
TEST(HighlighterDefaults, TheThirteenAttributes) {
  TSynSQLSyn h;
  const QColor teal(0, 0x80, 0x80), navy(0, 0, 0x80), blue(0, 0, 0xFF), purple(0x80, 0, 0x80), black(0, 0, 0),
      olive(0x80, 0x80, 0), red(0xFF, 0, 0), maroon(0x80, 0, 0), gray(0x80, 0x80, 0x80);
  const struct {
    SqlTokenKind kind;
    QColor color;
    int style;
  } cases[] = {{SqlTokenKind::Comment, teal, 0},
               {SqlTokenKind::DataType, navy, 0},
               {SqlTokenKind::DefaultPackage, blue, 0},
               {SqlTokenKind::Exception, navy, 0},
               {SqlTokenKind::Function, purple, 0},
               {SqlTokenKind::Identifier, black, 0},
               {SqlTokenKind::Key, blue, 0},
               {SqlTokenKind::Number, olive, 0},
               {SqlTokenKind::PLSQL, blue, 0},
               {SqlTokenKind::SQLPlus, blue, FontStyle::Italic},
               {SqlTokenKind::String, red, 0},
               {SqlTokenKind::Symbol, maroon, FontStyle::Bold},
               {SqlTokenKind::Variable, gray, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(h.Attribute(c.kind).Foreground, c.color) << h.Attribute(c.kind).Name.toStdString();
    EXPECT_EQ(h.Attribute(c.kind).Style, c.style) << h.Attribute(c.kind).Name.toStdString();
  }
}

// A handler registered with SetReplaceConfirmHandler receives the prompts from editors set up by
// ApplyEditorSettings. Answering Skip to both matches leaves "a a" unchanged after two calls.
TEST_F(EditorSettingsTest, ReplacePromptsGoToTheMainWindowsHandler) {
  int asked = 0;
  SetReplaceConfirmHandler(
      [&asked](TSynEdit*, const QString&, const QString&, int, int, ReplaceAction& action) {
        ++asked;
        action = ReplaceAction::Skip;
      });
  TSynMemo* memo = addWindow();
  memo->SetText("a a");
  memo->SearchReplace(
      "a", "b", SearchOpt::Replace | SearchOpt::ReplaceAll | SearchOpt::Prompt | SearchOpt::EntireScope);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(memo->Text(), "a a");
}

}  // namespace
}  // namespace qm

#include "EditorSettingsTest.moc"
