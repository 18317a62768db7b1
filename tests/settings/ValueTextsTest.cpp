/*
 * Tests the text forms of saved settings: every property kind of a sample object is set from text
 * and read back, comma text is split and joined, component paths are resolved, and whole objects,
 * collections and widgets are turned into one text and back. The helpers get and set look a
 * published property up by name and go through PropertyToString and StringToProperty, which is the
 * path a stored setting takes. Only the first test calls RegisterPropTypes before converting the
 * qm colour, cursor and charset types.
 */
#include <gtest/gtest.h>

#include <QMainWindow>
#include <QToolBar>

#include "platform/props/CommaText.h"
#include "platform/props/PropTypes.h"
#include "platform/syn/SynEdit.h"
#include "platform/syn/SynEditKeyCmds.h"
#include "platform/syn/SynEditProps.h"
#include "settings/PropsSaverBasicClassTranslators.h"

namespace qm {

// One property of each kind the texts cover.
class TValues : public QObject {
  Q_OBJECT
public:
  // Declared with Q_ENUM so the value is read and written by its name; reading ignores case, as
  // "ALTOP" becoming alTop shows.
  enum TAlign { alNone, alTop, alClient };
  Q_ENUM(TAlign)
  enum TStyle { fsBold = 1, fsItalic = 2, fsUnderline = 4 };
  Q_DECLARE_FLAGS(TStyles, TStyle)
  Q_FLAG(TStyles)

private:
  Q_PROPERTY(bool Flag MEMBER Flag)
  Q_PROPERTY(int Number MEMBER Number)
  Q_PROPERTY(qint64 Big MEMBER Big)
  Q_PROPERTY(double Ratio MEMBER Ratio)
  Q_PROPERTY(QString Text MEMBER Text)
  Q_PROPERTY(TAlign Align MEMBER Align)
  Q_PROPERTY(TStyles Style READ style WRITE setStyle)
  Q_PROPERTY(qm::TColor Color MEMBER Color)
  Q_PROPERTY(qm::TCursor Cursor MEMBER Cursor)
  Q_PROPERTY(qm::TFontCharset Charset MEMBER Charset)
  Q_PROPERTY(QStringList Lines MEMBER Lines)
  Q_PROPERTY(QObject* Link MEMBER Link)

public:
  TStyles style() const { return Style; }
  void setStyle(TStyles s) { Style = s; }
  bool Flag = false;
  int Number = 0;
  qint64 Big = 0;
  double Ratio = 0;
  QString Text;
  TAlign Align = alNone;
  TStyles Style;
  TColor Color;
  TCursor Cursor;
  TFontCharset Charset;
  QStringList Lines;
  QObject* Link = nullptr;
};

namespace {

// The combined int form of Ctrl+J, which is how a ShortCut entry appears in the key table's text.
const int kCtrlJ = QKeyCombination(Qt::ControlModifier, Qt::Key_J).toCombined();

// asLink defaults to true, which is what makes the Link property come out as its component path.
QString get(const QObject& o, const char* name, bool asLink = true) {
  return PropertyToString(&o, FindPublishedProperty(&o, QString::fromLatin1(name)), asLink);
}
// A null root is passed unless given; the Link test relies on paths being found from the
// application without one.
void set(QObject& o, const char* name, const QString& text, QObject* root = nullptr) {
  StringToProperty(&o, FindPublishedProperty(&o, QString::fromLatin1(name)), text, true, root);
}

// Each case sets a text and then reads the property, so the written column is the form the reader
// settles on, e.g. "true" gives "True", "2,5" gives "2.5", "255" gives "clRed" and an empty number
// gives "0".
TEST(ValueTexts, EachKindIsWrittenAndReadByItsText) {
  RegisterPropTypes();
  TValues v;
  const struct {
    const char* property;
    const char* text;     // as read
    const char* written;  // as it is then written
  } cases[] = {
      {"Flag", "True", "True"},
      {"Flag", "true", "True"},
      {"Flag", "False", "False"},
      {"Number", "-42", "-42"},
      {"Number", "", "0"},
      {"Big", "9000000000", "9000000000"},
      {"Big", "-9223372036854775807", "-9223372036854775807"},
      {"Ratio", "2.5", "2.5"},
      {"Ratio", "2,5", "2.5"},
      {"Ratio", "0.1", "0.1"},
      {"Text", "a, \"b\"", "a, \"b\""},
      {"Align", "alClient", "alClient"},
      {"Align", "ALTOP", "alTop"},
      {"Style", "[fsBold,fsItalic]", "[fsBold,fsItalic]"},
      {"Style", "[]", "[]"},
      {"Style", "fsItalic, fsUnderline", "[fsItalic,fsUnderline]"},
      {"Style", "3", "[fsBold,fsItalic]"},  // a mask stored before the names were written
      {"Color", "clRed", "clRed"},
      {"Color", "255", "clRed"},
      {"Color", "clWindow", "clWindow"},
      {"Color", "1193046", "1193046"},
      {"Cursor", "crHourGlass", "crHourGlass"},
      {"Charset", "ANSI_CHARSET", "ANSI_CHARSET"},
      {"Lines", "a,\"b c\",d", "a,\"b c\",d"},
  };
  // All cases share one object, so each case's read shows only what its own set stored.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.property) + " <- " + c.text);
    set(v, c.property, QString::fromUtf8(c.text));
    EXPECT_EQ(get(v, c.property), QString::fromUtf8(c.written));
  }
  // The last Color case stored a number with no colour name, so the raw value is kept and written
  // as digits.
  EXPECT_EQ(v.Color.value, 1193046);
  // The quoted entry keeps its blank, giving three entries, not four.
  EXPECT_EQ(v.Lines, (QStringList{"a", "b c", "d"}));
  EXPECT_EQ(v.Big, Q_INT64_C(-9223372036854775807));  // all 64 bits kept

  // Each bad text must throw rather than store something: an unknown name, trailing letters, or
  // "99999999999", which does not fit in an int.
  for (const auto& [property, text] :
       std::vector<std::pair<const char*, const char*>>{{"Flag", "Maybe"},
                                                        {"Number", "12x"},
                                                        {"Number", "99999999999"},
                                                        {"Align", "alBottom"},
                                                        {"Style", "[fsBold,fsHuge]"},
                                                        {"Color", "clPlaid"},
                                                        {"Ratio", "half"}}) {
    SCOPED_TRACE(std::string(property) + " <- " + text);
    EXPECT_THROW(set(v, property, QString::fromUtf8(text)), std::exception);
  }
}

// Every text is split and the list joined again; a null written column means the join must give
// back exactly the input.
TEST(ValueTexts, CommaTextFollowsTheStringListRules) {
  const struct {
    const char* text;
    QStringList list;
    const char* written;  // null: the text itself
  } cases[] = {
      {"a,\"b c\",d", {"a", "b c", "d"}, nullptr},
      {"\"\"", {""}, nullptr},
      {"a,,b", {"a", "", "b"}, nullptr},
      {"a,b,", {"a", "b", ""}, nullptr},
      {"\"say \"\"hi\"\"\",x", {"say \"hi\"", "x"}, nullptr},
      {"a b,c", {"a", "b", "c"}, "a,b,c"},  // an unquoted blank ends an entry
      {"  a , b", {"a", "b"}, "a,b"},
      {"", {}, nullptr},
      {"\"@x,y\",\"\"", {"@x,y", ""}, "\"@x,y\","},
      {"\"open", {"open"}, "open"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SplitCommaText(QString::fromUtf8(c.text)), c.list);
    EXPECT_EQ(JoinCommaText(c.list), QString::fromUtf8(c.written ? c.written : c.text));
  }
}

// The unnamed holder adds no segment, so inner's path skips it; every path starts at
// "Application".
TEST(ValueTexts, ComponentPathsResolveInAnyCase) {
  QMainWindow w;
  w.setObjectName("forMDIMain");
  auto* bar = new QToolBar(&w);
  bar->setObjectName("tobaMain");
  auto* holder = new QObject(bar);  // unnamed owners are not in the path
  auto* inner = new QObject(holder);
  inner->setObjectName("Inner");
  EXPECT_EQ(GetComponentPath(&w), "Application.forMDIMain");
  EXPECT_EQ(GetComponentPath(bar), "Application.forMDIMain.tobaMain");
  EXPECT_EQ(GetComponentPath(inner), "Application.forMDIMain.tobaMain.Inner");
  // A null start searches from the application, and the segment match ignores case.
  EXPECT_EQ(FindComponentByPath(nullptr, "Application.forMDIMain.tobaMain"), bar);
  EXPECT_EQ(FindComponentByPath(nullptr, "APPLICATION.FORMDIMAIN.TOBAMAIN.inner"), inner);
  EXPECT_EQ(FindComponentByPath(&w, "tobamain"), bar);
  EXPECT_EQ(FindComponentByPath(bar, "forMDIMain.tobaMain"), bar);  // retried from the application
  // A missing last segment gives nullptr rather than the nearest found ancestor.
  EXPECT_EQ(FindComponentByPath(&w, "Application.forMDIMain.nothing"), nullptr);

  // Setting an empty text clears the link to nullptr, and a null link reads as the empty text.
  TValues v;
  set(v, "Link", "Application.forMDIMain.tobaMain");
  EXPECT_EQ(v.Link, bar);
  EXPECT_EQ(get(v, "Link"), "Application.forMDIMain.tobaMain");
  set(v, "Link", "");
  EXPECT_EQ(v.Link, nullptr);
  EXPECT_EQ(get(v, "Link"), "");
}

// The entries come out sorted by name (Flag, Number, Text) whatever order is asked for, and an
// entry containing a blank is quoted whole, as in "Text=x y".
TEST(ValueTexts, ObjectsAndCollectionsAsOneText) {
  TValues v;
  v.Number = 7;
  v.Text = "x y";
  EXPECT_EQ(ObjectToTextForm(&v, {"Text", "Number", "Flag"}), "Flag=False,Number=7,\"Text=x y\"");
  TValues back;
  ObjectFromTextForm(&back, "Flag=True,Number=7,\"Text=x y\"", {});
  EXPECT_TRUE(back.Flag);
  EXPECT_EQ(back.Number, 7);
  EXPECT_EQ(back.Text, "x y");

  // The editor's key table: one quoted "<...>" entry per key stroke.
  TSynEdit editor;
  // The editor's keystroke table is reached as an object so the generic translator can write it
  // like any other collection.
  QObject* keys = editor.KeystrokesObject();
  const TClassTranslator* t = FindClassTranslator(keys);
  ASSERT_NE(t, nullptr);
  // The first entry is the down arrow bound to LineDown, with Qt::Key_Down as a plain int and no
  // second key.
  const QString text = t->ToText(keys, {"Command", "ShortCut", "ShortCut2"});
  EXPECT_TRUE(
      text.startsWith(QString("\"<Command=LineDown,ShortCut=%1,ShortCut2=0>\",").arg(int(Qt::Key_Down))))
      << text.left(80).toStdString();
  // Reading clears the table first: one entry leaves one bound command.
  t->FromText(keys, QString("\"<Command=Undo,ShortCut=%1,ShortCut2=0>\"").arg(kCtrlJ), {});
  // Lists each command with a nonzero first or second key, as "Command=ShortCut".
  auto bound = [&editor] {
    QStringList names;
    const TSynEditKeyStrokes table = TSynEditKeyStrokes::FromEditor(&editor);
    for (const TSynEditKeyStroke& k : table.Items())
      if (k.ShortCut || k.ShortCut2) names << k.Command + "=" + QString::number(k.ShortCut);
    return names;
  };
  EXPECT_EQ(bound(), QStringList{QString("Undo=%1").arg(kCtrlJ)});
  t->FromText(keys, "", {});  // the empty text is the empty collection
  EXPECT_TRUE(bound().isEmpty());

  // A component: a minimal form description of its own properties.
  QWidget w;
  w.setObjectName("paInfo");
  w.setToolTip("it's");
  const QString form = FindClassTranslator(&w)->ToText(&w, {});
  EXPECT_TRUE(form.startsWith("object paInfo: QWidget\n")) << form.toStdString();
  EXPECT_TRUE(form.contains("  toolTip = 'it''s'\n")) << form.toStdString();
  EXPECT_TRUE(form.endsWith("\nend"));
  QWidget other;
  // Reading the form into a second widget restores the tooltip, the quote included.
  FindClassTranslator(&other)->FromText(&other, form, {});
  EXPECT_EQ(other.toolTip(), "it's");
}

}  // namespace
}  // namespace qm

#include "ValueTextsTest.moc"
