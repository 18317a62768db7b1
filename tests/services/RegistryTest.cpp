/*
 * Tests the options store behind uniRegistry. A fresh profile reads every default without creating
 * its file, booleans are kept as "0"/"1" text, and values that do not convert fall back to the
 * default. SOFTWARE key paths are matched regardless of letter case or slashes, and a refused
 * write leaves the old value both readable and on disk. The tests check the raw INI file named by
 * OpenRegistry()->fileName() through QSettings or QFile. NoFileWrites makes every write fail for
 * one scope by setting the file-size limit to zero.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <QFile>
#include <QSettings>
#include <csignal>

#include "platform/registry/RegFiles.h"
#include "services/uniRegistry.h"

namespace qm {
namespace {

// Every write to a file fails (EFBIG) while one of these lives.
class NoFileWrites {
public:
  // Save the whole limit first, then lower only the soft limit to 0. The hard limit stays where it
  // was, so the destructor can raise the soft limit back.
  NoFileWrites() {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    // Going past RLIMIT_FSIZE raises SIGXFSZ, whose default action ends the process. Ignoring the
    // signal makes the write fail with EFBIG instead.
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit none = saved_;
    none.rlim_cur = 0;
    ::setrlimit(RLIMIT_FSIZE, &none);
  }
  // Restore the limit before the handler, so no write can exceed the limit once SIGXFSZ has its
  // old action back.
  ~NoFileWrites() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, oldHandler_);
  }
  // Not copyable, because a copy's destructor would restore the limit and the handler a second
  // time.
  NoFileWrites(const NoFileWrites&) = delete;
  NoFileWrites& operator=(const NoFileWrites&) = delete;

private:
  rlimit saved_{};
  void (*oldHandler_)(int) = nullptr;
};

// Every value of the two option keys, with the default a fresh profile reads.
struct Expected {
  const char* subKey;
  const char* name;
  bool isBool;
  const char* value;
};
// Rows with isBool are read with ReadOptionBool and compared with value == "1"; the others are
// compared as text from ReadOption. There are 30 rows: 26 under Options and 4 under MRU.
const Expected kDefaults[] = {
    {"\\Options", "AutoCommit", true, "0"},
    {"\\Options", "SQLMonitor", true, "0"},
    {"\\Options", "UseOCI7", true, "0"},
    {"\\Options", "ExecThread", true, "0"},
    {"\\Options", "NetOption", true, "0"},
    {"\\Options", "ReadAlias", true, "0"},
    {"\\Options", "SavePassWord", true, "0"},
    {"\\Options", "OracleHome", false, "Default"},
    {"\\Options", "DBMSOutPutBuffer", false, "20000"},
    {"\\Options", "ConnectMode", false, "0"},
    {"\\Options", "GetUserObjects", true, "1"},
    {"\\Options", "GetSysObjects", true, "1"},
    {"\\Options", "GetStandarObjs", true, "1"},
    {"\\Options", "ShowExplorerHeader", true, "1"},
    {"\\Options", "CommentColumns", true, "0"},
    {"\\Options", "ExternalEditor", false, ""},
    {"\\Options", "WantsReturns", true, "0"},
    {"\\Options", "RowAutoHeight", true, "0"},
    {"\\Options", "AutoSearch", true, "0"},
    {"\\Options", "NotifyActive", true, "1"},
    {"\\Options", "SearchBackwards", true, "0"},
    {"\\Options", "SearchCaseSensitive", true, "0"},
    {"\\Options", "SearchFromCaret", true, "1"},
    {"\\Options", "SearchSelectionOnly", true, "0"},
    {"\\Options", "SearchTextAtCaret", true, "1"},
    {"\\Options", "SearchWholeWords", true, "0"},
    {"\\MRU", "FindTokens", false, ""},
    {"\\MRU", "ReplaceTokens", false, ""},
    {"\\MRU", "Filter", false, ""},
    {"\\MRU", "Search", false, ""},
};

TEST(Registry, FreshProfileReadsEveryDefault) {
  // The test main stores each test's message port; a fresh profile has none.
  QFile::remove(OpenRegistry()->fileName());
  // Stop if the file could not be removed, since the final check depends on its absence.
  ASSERT_FALSE(QFile::exists(OpenRegistry()->fileName()));
  for (const Expected& e : kDefaults) {
    const QString sub = QString::fromLatin1(e.subKey), name = QString::fromLatin1(e.name);
    if (e.isBool)
      EXPECT_EQ(ReadOptionBool(name, sub), QByteArray(e.value) == "1") << e.name;
    else
      EXPECT_EQ(ReadOption(name, sub), QString::fromLatin1(e.value)) << e.name;
  }
  // The 30 rows of kDefaults plus QMRCurrentDirectory make 31 values.
  EXPECT_EQ(RegistryValues().size(), std::size(kDefaults) + 1);  // + the current directory
  EXPECT_TRUE(ReadOption(QStringLiteral("QMRCurrentDirectory"), kMRUKey).endsWith(QLatin1Char('/')));
  EXPECT_FALSE(QFile::exists(OpenRegistry()->fileName())) << "reading must not write";
}

TEST(Registry, BooleansAreStoredAsZeroAndOne) {
  WriteRegBool(QStringLiteral("AutoCommit"), true);
  WriteRegBool(QStringLiteral("SQLMonitor"), false);
  WriteRegString(QStringLiteral("OracleHome"), QStringLiteral("Home 2"));
  // Read the file directly, without the wrapper, so the test sees the stored text and not a
  // converted value.
  QSettings raw(OpenRegistry()->fileName(), QSettings::IniFormat);
  EXPECT_EQ(raw.value("SOFTWARE/Quillmoor/Options/AutoCommit").toString(), "1");
  EXPECT_EQ(raw.value("SOFTWARE/Quillmoor/Options/SQLMonitor").toString(), "0");
  EXPECT_EQ(raw.value("SOFTWARE/Quillmoor/Options/OracleHome").toString(), "Home 2");
  EXPECT_TRUE(ReadRegBool(QStringLiteral("AutoCommit"), false));
  EXPECT_FALSE(ReadRegBool(QStringLiteral("SQLMonitor"), true));
}

TEST(Registry, ValuesThatDoNotConvertGiveTheDefault) {
  const struct {
    const char* stored;
    bool asBoolWithDefaultTrue;
  } cases[] = {{"1", true}, {"0", false}, {"true", true}, {"False", false},
               {"7", true}, {"x", true},  {"", true}};
  // "true" and "False" convert in either letter case. "7", "x" and "" do not convert, so they give
  // the default true.
  for (const auto& c : cases) {
    WriteRegString(QStringLiteral("AutoSearch"), QString::fromLatin1(c.stored));
    EXPECT_EQ(ReadRegBool(QStringLiteral("AutoSearch"), true), c.asBoolWithDefaultTrue) << c.stored;
  }
  WriteRegString(QStringLiteral("ConnectMode"), QStringLiteral("x"));
  EXPECT_EQ(ReadRegInt(QStringLiteral("ConnectMode"), 0), 0);
  WriteRegString(QStringLiteral("ConnectMode"), QStringLiteral(" 2 "));
  // " 2 " reads as 2, so surrounding spaces do not stop the conversion. "x" above gave the default
  // 0.
  EXPECT_EQ(ReadRegInt(QStringLiteral("ConnectMode"), 0), 2);
}

TEST(Registry, SoftwareKeyIgnoresCaseAndSlashes) {
  // A leading backslash, any letter case of the SOFTWARE and product parts, and doubled or
  // trailing backslashes all map to one slash-separated group.
  EXPECT_EQ(RegistryGroup(QStringLiteral("\\SOFTWARE\\Quillmoor\\Options")), "SOFTWARE/Quillmoor/Options");
  EXPECT_EQ(RegistryGroup(QStringLiteral("\\Software\\Quillmoor\\Editor")), "SOFTWARE/Quillmoor/Editor");
  EXPECT_EQ(RegistryGroup(QStringLiteral("software\\QUILLMOOR\\\\Main\\")), "SOFTWARE/Quillmoor/Main");
  // Write under \Software and read under \SOFTWARE. Because both name the same group, the value
  // comes back as "11" rather than the "none" default.
  ASSERT_TRUE(RegWriteString(RegRoot::CurrentUser, QStringLiteral("\\Software\\Quillmoor\\Main"),
                             QStringLiteral("tobaMain.Left"), QStringLiteral("11")));
  QString v;
  RegReadString(RegRoot::CurrentUser, QStringLiteral("\\SOFTWARE\\Quillmoor\\Main"),
                QStringLiteral("tobaMain.Left"), v, QStringLiteral("none"));
  EXPECT_EQ(v, "11");
}

TEST(Registry, UnwritableStoreReportsFalseAndKeepsTheOldValue) {
  // Store a known value first, so the refused write has something to keep.
  WriteRegString(QStringLiteral("OracleHome"), QStringLiteral("Home 1"));
  {
    // A file-size limit of nothing refuses every write, also to root (whom
    // file modes do not bind).
    NoFileWrites full;
    // Writing under the options key must return false while the zero limit is in force.
    EXPECT_FALSE(RegWriteString(RegRoot::CurrentUser, ProgramKey() + kOptionsKey,
                                QStringLiteral("OracleHome"), QStringLiteral("Home 3")));
  }
  EXPECT_EQ(ReadOption(QStringLiteral("OracleHome")), "Home 1");
  // nor written later by the next write that succeeds
  WriteRegString(QStringLiteral("LastUser"), QStringLiteral("SCOTT"));
  // Read the raw file so the check sees what is on disk after the later successful write, not a
  // value held in memory.
  QFile stored(OpenRegistry()->fileName());
  ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
  const QByteArray text = stored.readAll();
  EXPECT_TRUE(text.contains("OracleHome=Home 1")) << text.constData();
  EXPECT_FALSE(text.contains("Home 3"));
}

}  // namespace
}  // namespace qm
