// The settings file: Qt's INI text, read line by line so a damaged line
// costs only itself, written through a checked flush.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QPoint>
#include <QRect>
#include <QSettings>
#include <QSize>

#include "platform/registry/RegFiles.h"
#include "platform/registry/SettingsFile.h"
#include "support/FullDisk.h"
#include "support/TestFiles.h"

namespace qm {
namespace {

using test::readFile;

// Values of every kind the program stores, and the awkward texts.
QSettings::SettingsMap sampleValues() {
  QSettings::SettingsMap m;
  m["top"] = QStringLiteral("plain");
  m["General/q"] = 5;
  m["general/lower"] = QStringLiteral("x");
  m["SOFTWARE/Quillmoor/Editor/Font.Name"] = QStringLiteral("DejaVu Sans Mono");
  m["SOFTWARE/Quillmoor/Editor/Keystrokes"] = QStringLiteral("Ctrl+A=SelectAll,Ctrl+C=Copy;x");
  m["SOFTWARE/Quillmoor/Main/list"] =
      QStringList{QStringLiteral("a"), QStringLiteral("b c"), QStringLiteral("@d")};
  m["SOFTWARE/Quillmoor/Main/empty list"] = QStringList{};
  m["SOFTWARE/Quillmoor/Main/bool"] = true;
  m["SOFTWARE/Quillmoor/Main/double"] = 1.5;
  m["SOFTWARE/Quillmoor/Main/bytes"] = QByteArray("\x00\x01\xff() \"q\"", 10);
  m["SOFTWARE/Quillmoor/Main/rect"] = QRect(1, 2, 3, 4);
  m["SOFTWARE/Quillmoor/Main/size"] = QSize(5, 6);
  m["SOFTWARE/Quillmoor/Main/point"] = QPoint(-7, 8);
  m["SOFTWARE/Quillmoor/Main/when"] = QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5));
  m["SOFTWARE/Quillmoor/Main/at"] = QStringLiteral("@x");
  m["SOFTWARE/Quillmoor/Main/spaces"] = QStringLiteral(" lead and trail ");
  m["SOFTWARE/Quillmoor/Main/escapes"] = QStringLiteral(
      "tab\there\nline \\ \"quote\" \x01\x02"
      "1 = ;");
  m["SOFTWARE/Quillmoor/Main/nul"] = QString(QChar(0)) + QStringLiteral("a");
  m["SOFTWARE/Quillmoor/Main/unicode"] =
      QString::fromUtf8("\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80 \xE2\x80\xAE");
  m["SOFTWARE/Quillmoor/Main/empty"] = QString();
  m["SOFTWARE/Quillmoor/Main/k y%z\\w"] = QStringLiteral("odd key");
  m["SOFTWARE/Quillmoor/Main/\xC3\xA4"] = QStringLiteral("key above Latin-1 \u0416");
  m[QString::fromUtf8("SOFTWARE/Quillmoor/Main/\xD0\x96")] = QStringLiteral("key above Latin-1");
  return m;
}

QString dir() {
  const QString d = qEnvironmentVariable("HOME") + QStringLiteral("/settings");
  QDir().mkpath(d);
  return d;
}

// What Qt's INI store reads from the file (a copy under a new name: Qt
// keeps what it wrote in this process in memory).
QSettings::SettingsMap readWithQt(const QString& path) {
  static int copies = 0;
  const QString copy = path + QStringLiteral(".copy%1").arg(++copies);
  QFile::copy(path, copy);
  QSettings s(copy, QSettings::IniFormat);
  QSettings::SettingsMap m;
  for (const QString& k : s.allKeys()) m[k] = s.value(k);
  return m;
}

// The keys whose values differ, with both values; empty when equal.
std::string differences(const QSettings::SettingsMap& a, const QSettings::SettingsMap& b) {
  QStringList out;
  auto show = [](const QVariant& v) {
    QString text;
    QDebug(&text) << v;
    return text;
  };
  QStringList keys = a.keys() + b.keys();
  keys.removeDuplicates();
  for (const QString& k : keys)
    if (!a.contains(k) || !b.contains(k) || a.value(k) != b.value(k))
      out << k + QStringLiteral(": ") + (a.contains(k) ? show(a.value(k)) : QStringLiteral("(none)")) +
                 QStringLiteral(" | ") + (b.contains(k) ? show(b.value(k)) : QStringLiteral("(none)"));
  return out.join(QLatin1Char('\n')).toStdString();
}

// Both ways against Qt's own INI store: what one writes the other reads
// back the same, so older settings files read as before.
TEST(SettingsFile, ReadsAndWritesWhatQtsIniStoreDoes) {
  const QSettings::SettingsMap values = sampleValues();
  const QString byQt = dir() + QStringLiteral("/qt.ini");
  {
    QSettings s(byQt, QSettings::IniFormat);
    for (auto it = values.cbegin(); it != values.cend(); ++it) s.setValue(it.key(), it.value());
  }
  const QSettings::SettingsMap fromQt = readWithQt(byQt);
  SettingsDamage damage;
  EXPECT_EQ(differences(ReadSettingsText(readFile(byQt), &damage), fromQt), "");
  EXPECT_TRUE(damage.isEmpty()) << damage.lines.join('\n').toStdString();

  const QString byUs = dir() + QStringLiteral("/ours.ini");
  ASSERT_TRUE(test::writeFile(QStringLiteral("settings/ours.ini"), SettingsText(values)) == byUs);
  EXPECT_EQ(differences(readWithQt(byUs), fromQt), "");
  EXPECT_EQ(differences(ReadSettingsText(SettingsText(values)), fromQt), "");
  // Same text as Qt's but for the order of the sections.
  QByteArrayList ours = SettingsText(values).split('\n'), theirs = readFile(byQt).split('\n');
  std::sort(ours.begin(), ours.end());
  std::sort(theirs.begin(), theirs.end());
  EXPECT_EQ(ours, theirs);
}

// Each kind of damage costs its own line and nothing after it.
TEST(SettingsFile, ADamagedLineCostsOnlyItself) {
  const QByteArray good = "[General]\ntop=1\n\n[SOFTWARE]\nQuillmoor\\Main\\a=1\n";
  const QByteArray after = "Quillmoor\\Main\\b=2\n\n[Zed]\nz=9\n";
  const struct {
    const char* what;
    QByteArray line;
    const char* reported;
  } cases[] = {
      {"a header without its bracket", "[SOFTWARE", "a section header without \"]\""},
      {"control bytes", QByteArray("Quillmoor\\Main\\x\x01\x02=3", 21), "bytes that are no text"},
      {"bytes that are no UTF-8", "Quillmoor\\Main\\y=\xff\xfe", "bytes that are no text"},
      {"no equals sign", "just some words", "neither a section nor a setting"},
      {"no name", "=value", "no name"},
      {"an open quote", "Quillmoor\\Main\\q=\"never closed", "an unfinished value"},
      {"a line of two megabytes", "Quillmoor\\Main\\big=" + QByteArray(2 << 20, 'x'), "2097171 bytes long"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SettingsDamage damage;
    const QSettings::SettingsMap m = ReadSettingsText(good + c.line + "\r\n" + after, &damage);
    EXPECT_EQ(damage.lines, QStringList{QStringLiteral("line 6: ") + QLatin1String(c.reported)});
    EXPECT_EQ(m.value("top"), "1");
    EXPECT_EQ(m.value("SOFTWARE/Quillmoor/Main/a"), "1");
    EXPECT_EQ(m.value("SOFTWARE/Quillmoor/Main/b"), "2");
    EXPECT_EQ(m.value("Zed/z"), "9");
    EXPECT_EQ(m.size(), 4);
  }
}

// At start: a damaged file is kept beside the clean one that replaces it,
// and the user hears of it once.
TEST(SettingsFile, RepairKeepsWhatCanBeReadAndTheDamagedFile) {
  const QByteArray damaged =
      "[General]\ntop=1\n[SOFTWARE\nQuillmoor\\Main\\a=1\n\x01\x02\xff garbage=\x03\n" +
      QByteArray(3 << 20, 'y') + "\n[Zed]\nz=9\n";
  const QString path = test::writeFile(QStringLiteral("settings/Quillmoor.conf"), damaged);
  const QString message = RepairSettingsFile(path);
  EXPECT_TRUE(message.contains("is damaged")) << message.toStdString();
  EXPECT_TRUE(message.contains("line 3: a section header without \"]\"")) << message.toStdString();
  EXPECT_TRUE(message.contains("line 5: bytes that are no text")) << message.toStdString();
  EXPECT_TRUE(message.contains("line 6: 3145728 bytes long")) << message.toStdString();
  EXPECT_EQ(readFile(path + ".damaged"), damaged);
  EXPECT_EQ(readFile(path), "[General]\ntop=1\n\n[SOFTWARE]\nQuillmoor\\Main\\a=1\n\n[Zed]\nz=9\n");
  EXPECT_EQ(RepairSettingsFile(path), QString()) << "said once";
  EXPECT_EQ(RepairSettingsFile(dir() + QStringLiteral("/none.conf")), QString());
}

// The program's store reads a damaged file leniently too, and its next
// write is clean.
TEST(SettingsFile, TheStoreReadsLenientlyAndWritesClean) {
  const QString path = OpenRegistry()->fileName();
  test::writeFile(QDir(qEnvironmentVariable("HOME")).relativeFilePath(path),
                  "[SOFTWARE\nQuillmoor\\Options\\OracleHome=Home 1\n\x01\x02 noise\n");
  QString v;
  RegReadString(RegRoot::CurrentUser, QStringLiteral("\\SOFTWARE\\Quillmoor\\Options"),
                QStringLiteral("OracleHome"), v, {});
  EXPECT_EQ(v, "Home 1");
  ASSERT_TRUE(RegWriteString(RegRoot::CurrentUser, QStringLiteral("\\SOFTWARE\\Quillmoor\\Options"),
                             QStringLiteral("ExternalEditor"), QStringLiteral("vi")));
  EXPECT_EQ(readFile(path),
            "[SOFTWARE]\nQuillmoor\\Options\\ExternalEditor=vi\nQuillmoor\\Options\\OracleHome=Home 1\n");
}

// A write on a nearly full disk fails and leaves the old file: room for the
// store's lock file, none for a text that still fits in the save file's
// buffer, whose failed flush Qt's commit would not see.
TEST(SettingsFile, AFullDiskKeepsTheOldFile) {
  test::FullDisk disk;
  const QByteArray old = "[General]\nkey=old\n";
  const QString path = disk.place(QStringLiteral("Quillmoor.conf"), old);
  {
    QSettings s(path, SettingsFormat());
    disk.fill(4096);
    ASSERT_TRUE(disk.ok()) << disk.error().toStdString();
    s.setValue("key", QStringLiteral("new"));
    s.setValue("more", QString(10000, QLatin1Char('m')));
    s.sync();
    EXPECT_NE(s.status(), QSettings::NoError);
  }
  disk.release();
  EXPECT_EQ(readFile(path), old);
}

}  // namespace
}  // namespace qm
