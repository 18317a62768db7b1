#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QWidget>
#include <latch>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/registry/RegFiles.h"
#include "settings/PropsSaver.h"
#include "settings/PropsSaverBasicLoadSavePerformers.h"
#include "settings/PropsSaverCrypt.h"
#include "settings/PropsSaverNonPublishedProps.h"
#include "support/ScriptedDialogs.h"

namespace qm {

class TKept : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool Flag MEMBER Flag)
  Q_PROPERTY(int Number MEMBER Number)
  Q_PROPERTY(QString Text MEMBER Text)
  Q_PROPERTY(QObject* Inner READ Inner)
public:
  using QObject::QObject;
  QObject* Inner() const { return inner; }
  bool Flag = false;
  int Number = 0;
  QString Text;
  QObject* inner = nullptr;
};

namespace {

// A saver over one object, on the INI performer of a temporary file.
struct IniSaver {
  QTemporaryDir dir;
  QWidget form;
  TKept kept{&form};
  TPropsSaver saver{&form};
  TCompInfoItem* item;
  QStringList reported;

  explicit IniSaver(const char* performer = "TIniFileLoadSavePerformer") {
    kept.setObjectName("kept");
    saver.FileName = dir.filePath("settings.ini");
    saver.BaseKey = "\\Software\\Test";
    saver.SetLoadSavePerformerClassName(performer);
    saver.OnError = [this](const EPropsSaver& e) { reported << e.what() + QString(" ") + e.ItemName(); };
    item = saver.AddComponent(&kept);
    item->BaseKey = saver.BaseKey;
  }
  TPropInfoItem* add(const char* itemName, const char* property) {
    return item->AddProperty(QString::fromLatin1(itemName), QString::fromLatin1(property));
  }
  void write(const char* name, const QString& text) {
    QSettings ini(saver.FileName, QSettings::IniFormat);
    ini.beginGroup(saver.BaseKey);
    ini.setValue(QString::fromLatin1(name), text);
  }
  QString stored(const char* name) {
    QSettings ini(saver.FileName, QSettings::IniFormat);
    ini.beginGroup(saver.BaseKey);
    return ini.value(QString::fromLatin1(name), "<none>").toString();
  }
};

TEST(PropsSaver, HooksRunAroundTheFormsOwnHandlers) {
  IniSaver s;
  s.add("Number", "Number");
  s.write("Number", "5");
  const struct {
    TAutoLoad kind;
    int seenByHandler;  // the value the form's handler saw
  } loads[] = {{aldAfterOnCreateForm, 0}, {aldBeforeOnCreateForm, 5}, {aldNone, 0}};
  for (const auto& c : loads) {
    s.kept.Number = 0;
    s.saver.SetAutoLoadProperties(c.kind);
    int seen = -1;
    s.saver.FormCreateHook([&] { seen = s.kept.Number; });
    EXPECT_EQ(seen, c.seenByHandler) << c.kind;
    EXPECT_EQ(s.kept.Number, c.kind == aldNone ? 0 : 5) << c.kind;
  }
  s.saver.SetAutoLoadProperties(aldNone);

  // Destroy: after kind saves what the handler left.
  s.saver.SetAutoSaveProperties(asvAfterOnDestroyForm);
  s.saver.FormDestroyHook([&] { s.kept.Number = 8; });
  EXPECT_EQ(s.stored("Number"), "8");
  s.saver.SetAutoSaveProperties(asvBeforeOnDestroyForm);
  s.saver.FormDestroyHook([&] { s.kept.Number = 9; });
  EXPECT_EQ(s.stored("Number"), "8");

  // Hide: hooked while asked for, given back with asvNone.
  s.form.show();
  s.saver.SetAutoSaveProperties(asvAfterOnHideForm);
  s.kept.Number = 11;
  s.form.hide();
  EXPECT_EQ(s.stored("Number"), "11");
  s.saver.SetAutoSaveProperties(asvNone);
  s.form.show();
  s.kept.Number = 12;
  s.form.hide();
  EXPECT_EQ(s.stored("Number"), "11");
  // Show: loads before the form shows.
  s.saver.SetAutoLoadProperties(aldBeforeOnShowForm);
  s.kept.Number = 0;
  s.form.show();
  EXPECT_EQ(s.kept.Number, 11);
}

TEST(PropsSaver, ErrorTableAndTheRunGoesOn) {
  test::ScriptedDialogs dialogs;
  IniSaver s;
  s.add("Flag", "Flag");
  s.add("Number", "Number");
  s.add("Text", "Text");
  s.write("Flag", "Maybe");  // edited by hand
  s.write("Number", "12");
  s.write("Text", "after");
  s.saver.LoadProperties();
  EXPECT_EQ(s.reported, QStringList{"Property assignation error Flag"});
  EXPECT_EQ(s.kept.Number, 12);  // the later values still load
  EXPECT_EQ(s.kept.Text, "after");

  s.reported.clear();
  s.saver.IgnoreErrors = true;
  s.saver.LoadProperties();
  EXPECT_TRUE(s.reported.isEmpty());
  s.saver.IgnoreErrors = false;

  // Without OnError the text goes to the error box.
  s.saver.OnError = nullptr;
  s.saver.LoadProperties();
  EXPECT_EQ(dialogs.texts(), QStringList{"Property assignation error: Flag"});

  // A property that does not exist: raised, handled, or ignored.
  TPropInfoItem* missing = s.add("Missing", "NoSuchProperty");
  try {
    s.saver.SaveProperties();
    ADD_FAILURE() << "no error";
  } catch (const EPropsSaver& e) {
    EXPECT_EQ(e.Code(), 0);
    EXPECT_STREQ(e.what(), "Property not found");
  }
  int handled = 0;
  missing->OnPropertyNoFoundError = [&](void*) { ++handled; };
  s.saver.SaveProperties();
  EXPECT_EQ(handled, 1);
  missing->OnPropertyNoFoundError = nullptr;
  s.saver.IgnoreErrors = true;
  EXPECT_NO_THROW(s.saver.LoadProperties());
  EXPECT_EQ(EPropsSaver::MessageOf(2), "Property reading value error");
  EXPECT_EQ(EPropsSaver::MessageOf(7), "Unknown Error Code");

  EXPECT_THROW(s.saver.SetLoadSavePerformerClassName("TNoSuchPerformer"), std::runtime_error);
  TPropsSaver bare(&s.form);
  try {
    bare.SaveProperties();
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "No Load/Save Performer Assigned");
  }
}

TEST(PropsSaver, ModesDeletedComponentsAndSubProperties) {
  IniSaver s;
  TPropInfoItem* loadOnly = s.add("Number", "Number");
  loadOnly->Mode = lsmLoad;
  s.kept.Number = 3;
  s.saver.SaveProperties();
  EXPECT_EQ(s.stored("Number"), "<none>");  // read, never written
  s.write("Number", "4");
  s.saver.LoadProperties();
  EXPECT_EQ(s.kept.Number, 4);

  // Sub-properties: one value each; none held gives "" and loads nothing.
  TPropInfoItem* inner = s.add("Inner", "Inner");
  inner->AddSubProperty("Inner.Number", "Number");
  inner->AddSubProperty("Inner.Text", "Text");
  s.saver.SaveProperties();
  EXPECT_EQ(s.stored("Inner.Number"), "");
  TKept held;
  s.kept.inner = &held;
  held.Number = 6;
  held.Text = "six";
  s.saver.SaveProperties();
  EXPECT_EQ(s.stored("Inner.Number"), "6");
  EXPECT_EQ(s.stored("Inner.Text"), "six");
  s.write("Inner.Text", "seven");
  s.saver.LoadProperties();
  EXPECT_EQ(held.Text, "seven");
  EXPECT_EQ(held.Number, 6);

  // A component deleted since: skipped without an error.
  auto* gone = new TKept(&s.form);
  TCompInfoItem* goneItem = s.saver.AddComponent(gone);
  goneItem->AddProperty("Gone", "Number");
  delete gone;
  EXPECT_NO_THROW(s.saver.SaveProperties());
  EXPECT_EQ(s.stored("Gone"), "<none>");
  EXPECT_TRUE(s.reported.isEmpty());
}

TEST(PropsSaver, BothStoresRoundTripAwkwardTexts) {
  const QString keys =
      "\"<Command=LineDown,ShortCut=16777237,ShortCut2=0>\",\"<Command=Undo,ShortCut=0,ShortCut2=0>\"";
  for (const char* performer : {"TIniFileLoadSavePerformer", "TRegistryLoadSavePerformer"}) {
    SCOPED_TRACE(performer);
    for (const QString& text : {keys, QString("@start"), QString(), QString("a,b"), QString("\"quoted\"")}) {
      IniSaver s(performer);
      s.add("Text", "Text");
      s.add("Flag", "Flag");
      s.kept.Text = text;
      s.kept.Flag = true;
      s.saver.SaveProperties();
      s.kept.Text = "changed";
      s.kept.Flag = false;
      s.saver.LoadProperties();
      EXPECT_EQ(s.kept.Text, text);
      EXPECT_TRUE(s.kept.Flag);
      EXPECT_TRUE(s.reported.isEmpty()) << s.reported.join(';').toStdString();
    }
  }
  // The registry keeps "True" as text under the group of its key.
  EXPECT_EQ(OpenRegistry()->value(RegistryGroup("\\Software\\Test") + "/Flag").toString(), "True");

  // A missing value leaves the property; a load writes nothing.
  IniSaver s;
  s.add("Number", "Number");
  s.kept.Number = 21;
  s.saver.LoadProperties();
  EXPECT_EQ(s.kept.Number, 21);
  EXPECT_FALSE(QFile::exists(s.saver.FileName));

  // A list edited by hand without quotes is one value again.
  {
    QFile f(s.saver.FileName);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[%5CSoftware%5CTest]\nText=[fsBold,fsItalic]\n");
  }
  s.add("Text", "Text");
  s.saver.LoadProperties();
  EXPECT_EQ(s.kept.Text, "[fsBold,fsItalic]");

  // Two savers on one file and key share one section.
  IniSaver a;
  TKept other(&a.form);
  other.setObjectName("other");
  TPropsSaver second(&a.form);
  second.FileName = a.saver.FileName;
  second.BaseKey = a.saver.BaseKey;
  second.SetLoadSavePerformerClassName("TIniFileLoadSavePerformer");
  TCompInfoItem* item = second.AddComponent(&other);
  item->BaseKey = second.BaseKey;
  item->AddProperty("Shared", "Number");
  other.Number = 77;
  second.SaveProperties();
  a.add("Shared", "Number");
  a.saver.LoadProperties();
  EXPECT_EQ(a.kept.Number, 77);
  EXPECT_EQ(a.stored("Shared"), "77");

  // Only the current user's store can be written.
  IniSaver r("TRegistryLoadSavePerformer");
  r.add("Number", "Number")->RootKey = TRootKey::HKEY_LOCAL_MACHINE;
  r.saver.SaveProperties();
  EXPECT_EQ(r.reported, QStringList{"Property reading value error Number"});
}

TEST(PropsSaver, GridsKeepTheirSizesAndComboBoxesTheirIndex) {
  IniSaver s;
  QTableWidget grid(5, 3, &s.form);
  grid.setObjectName("grid");
  TCompInfoItem* g = s.saver.AddComponent(&grid, "grid");
  g->BaseKey = s.saver.BaseKey;
  g->AddProperty("grid.Enabled", "Enabled");
  grid.setColumnWidth(1, 90);
  grid.setRowHeight(4, 40);
  s.saver.SaveProperties();
  const int w = grid.columnWidth(0), h = grid.rowHeight(0);
  EXPECT_EQ(s.stored("grid.ColWidths"), QString("%1,90,%1").arg(w));
  EXPECT_EQ(s.stored("grid.RowHeights"), QString("%1,%1,%1,%1,40").arg(h));
  EXPECT_EQ(s.stored("grid.Enabled"), "True");
  grid.setColumnWidth(1, 10);
  grid.setRowHeight(4, 10);
  s.write("grid.ColWidths", "70,90,70,99,99");  // more entries than columns: ignored
  s.saver.LoadProperties();
  EXPECT_EQ(grid.columnWidth(0), 70);
  EXPECT_EQ(grid.columnWidth(1), 90);
  EXPECT_EQ(grid.rowHeight(4), 40);
  s.write("grid.ColWidths", "1,x,3");
  s.saver.LoadProperties();
  EXPECT_EQ(s.reported, QStringList{"Property assignation error grid"});
  EXPECT_EQ(grid.columnWidth(0), 70);
  s.reported.clear();

  QComboBox combo(&s.form);
  combo.addItems({"a", "b", "c"});
  combo.setCurrentIndex(2);
  TCompInfoItem* c = s.saver.AddComponent(&combo);
  c->BaseKey = s.saver.BaseKey;
  c->AddProperty("combo.ItemIndex", "*ItemIndex");
  s.saver.SaveProperties();
  EXPECT_EQ(s.stored("combo.ItemIndex"), "2");
  s.write("combo.ItemIndex", "-1");
  s.saver.LoadProperties();
  EXPECT_EQ(combo.currentIndex(), -1);
  s.write("combo.ItemIndex", "abc");
  s.saver.LoadProperties();
  EXPECT_EQ(s.reported, QStringList{"Property assignation error combo.ItemIndex"});

  // A second registration adds no record and counts.
  const int records = NonPublishedPropertyCount();
  TNonPublishedProperty* again =
      RegisterNonPublishedProperty(&QComboBox::staticMetaObject, "ItemIndex", {}, {});
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->Count, 1);
  EXPECT_EQ(NonPublishedPropertyCount(), records);
  EXPECT_EQ(FindNonPublishedProperty(&combo, "+ItemIndex"), again);
  EXPECT_EQ(FindNonPublishedProperty(&combo, "itemindex"), nullptr);  // letter case counts
  EXPECT_EQ(FindNonPublishedPropertyExact(&combo, "ItemIndex"), again);
}

TEST(PropsSaver, TheCipher) {
  // The permutation: a bijection that moves every byte.
  std::set<int> seen;
  for (int b = 0; b < 256; ++b) {
    EXPECT_NE(CipherPermutation()[b], b);
    seen.insert(CipherPermutation()[b]);
  }
  EXPECT_EQ(seen.size(), 256u);
  QByteArray all(256, '\0');
  for (int b = 0; b < 256; ++b) all[b] = char(b);
  QByteArray text = all;
  EncryptValue(text);
  EXPECT_EQ(text.size(), 256);
  for (int b = 0; b < 256; ++b) EXPECT_NE(text[b], all[b]);
  DecryptValue(text);
  EXPECT_EQ(text, all);

  // An encrypted item goes to the store sealed, and comes back.
  IniSaver s;
  TPropInfoItem* secret = s.add("Secret", "Text");
  secret->Encrypted = true;
  s.kept.Text = "pässword, 1";
  s.saver.SaveProperties();
  const QString stored = s.stored("Secret");
  EXPECT_TRUE(stored.startsWith("{AES1}")) << stored.toStdString();
  EXPECT_FALSE(stored.contains("word"));
  s.kept.Text.clear();
  s.saver.LoadProperties();
  EXPECT_EQ(s.kept.Text, "pässword, 1");
  // The key lives in a file of its own that only the user can read.
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(CipherKeyFile()).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A changed byte fails its check: an assignation error, the value stays.
  QByteArray raw = QByteArray::fromBase64(stored.mid(6).toLatin1());
  raw[raw.size() / 2] = char(raw[raw.size() / 2] ^ 1);
  s.write("Secret", "{AES1}" + QString::fromLatin1(raw.toBase64()));
  s.kept.Text = "kept";
  s.saver.LoadProperties();
  EXPECT_EQ(s.kept.Text, "kept");
  EXPECT_EQ(s.reported, QStringList{"Property assignation error Secret"});

  // A value in the older permuted form still reads.
  QByteArray old = QString("olde").toUtf8();
  EncryptValue(old);
  s.write("Secret", QString::fromLatin1(old));
  s.saver.LoadProperties();
  EXPECT_EQ(s.kept.Text, "olde");

  // No key and none can be made: nothing is written, and it is reported.
  {
    QFile blocker(s.dir.filePath("blocker"));  // a file where the folder would be
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  }
  SetCipherKeyFile(s.dir.filePath("blocker/settings.key"));
  s.reported.clear();
  s.kept.Text = "clear";
  s.saver.SaveProperties();
  SetCipherKeyFile({});
  EXPECT_EQ(s.reported, QStringList{"Property reading value error Secret"});
  EXPECT_NE(s.stored("Secret"), "clear");
}

// The key file: a start finds it whole or makes it; one that a start died
// writing (empty, or short of a key) is replaced; one that is not a key is
// left alone and reported.
TEST(PropsSaver, TheCipherKeyFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath("settings.key");
  struct Case {
    const char* name;
    QByteArray before;  // null: no file
    bool works;
  };
  const Case cases[] = {
      {"no file", QByteArray(), true},
      {"empty", QByteArray(""), true},
      {"half-written", QByteArray(10, 'k'), true},
      {"one byte short", QByteArray(31, 'k'), true},
      {"longer than a key", QByteArray(33, 'k'), false},
  };
  SetCipherKeyFile(path);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(path);
    if (!c.before.isNull()) {
      QFile f(path);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      ASSERT_EQ(f.write(c.before), c.before.size());
    }
    if (!c.works) {
      try {
        EncryptText("secret");
        ADD_FAILURE() << "sealed with a damaged key";
      } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "The settings key is damaged.");
      }
      QFile f(path);
      ASSERT_TRUE(f.open(QIODevice::ReadOnly));
      EXPECT_EQ(f.readAll(), c.before);  // not ours to replace
      continue;
    }
    const QString sealed = EncryptText("secret");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray key = f.readAll();
    EXPECT_EQ(key.size(), 32);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The next start reads the same key and opens what this one sealed.
    EXPECT_EQ(DecryptText(sealed), "secret");
    EXPECT_EQ(DecryptText(EncryptText("again")), "again");
    f.close();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), key);
  }
  SetCipherKeyFile({});
}

// Starts at the same moment, with no key file or a damaged one: each seals
// a value, and every value opens with the one key left on disk.
TEST(PropsSaver, StartsAtOnceAgreeOnOneKey) {
  constexpr int kStarts = 8;
  struct Case {
    const char* name;
    QByteArray before;
  };
  const Case cases[] = {
      {"no file", QByteArray()}, {"empty", QByteArray("")}, {"half-written", QByteArray(7, 'k')}};
  for (const Case& c : cases) {
    for (int round = 0; round < 10; ++round) {
      SCOPED_TRACE(testing::Message() << c.name << ", round " << round);
      QTemporaryDir dir;
      const QString path = dir.filePath("Quillmoor/settings.key");
      if (!c.before.isNull()) {
        ASSERT_TRUE(QDir().mkpath(dir.filePath("Quillmoor")));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(c.before), c.before.size());
      }
      SetCipherKeyFile(path);
      std::latch ready(kStarts);
      std::vector<QString> sealed(kStarts);
      std::vector<std::string> failures(kStarts);
      std::vector<std::thread> starts;
      for (int i = 0; i < kStarts; ++i)
        starts.emplace_back([&, i] {
          ready.arrive_and_wait();
          try {
            sealed[i] = EncryptText(QString("value %1").arg(i));
          } catch (const std::exception& e) {
            failures[i] = e.what();
          }
        });
      for (std::thread& t : starts) t.join();
      for (int i = 0; i < kStarts; ++i) {
        EXPECT_EQ(failures[i], "") << "start " << i;
        if (failures[i].empty()) {
          EXPECT_EQ(DecryptText(sealed[i]), QString("value %1").arg(i));
        }
      }
      SetCipherKeyFile({});
    }
  }
}

}  // namespace
}  // namespace qm

#include "PropsSaverTest.moc"
