/*
 * Tests TUserSqlStore, which reads and writes the User SQLs library. The library is a text with a
 * [USERSQLS] section listing names one per line and, for each name, "name\Desc" and "name\Source"
 * sections, its lines ended by CR LF. Each call reports failure as false with a reason in error.
 * The tests cover these cases: a missing file reads as an empty library, section headers match
 * without regard to case, and a file that cannot be read or is no plain file is never written. A
 * failed change on a full disk leaves the old bytes. The last tests cover UserSqlsPath, which
 * places the library under XDG_DATA_HOME and takes in one left in DoubledDataFolder.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>

#include "editors/UserSqlStore.h"
#include "platform/files/DataFolder.h"
#include "support/FullDisk.h"

namespace qm {
namespace {

class UserSqlStoreTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }
  // Writes raw bytes with no encoding, so each test can lay out a file exactly.
  void writeBytes(const QByteArray& bytes) {
    QFile f(path());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  // Gives "<missing>" when the file cannot be opened, so a comparison shows that the file is
  // absent.
  QByteArray bytes() const {
    QFile f(path());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
  }
  QString path() const { return dir.filePath("UserSQLs.ini"); }
  QStringList names() {
    QStringList out;
    QString error;
    EXPECT_TRUE(store.Names(out, error)) << error.toStdString();
    return out;
  }
  QString section(const QString& header) {
    std::optional<QString> text;
    QString error;
    EXPECT_TRUE(store.Section(header, text, error)) << error.toStdString();
    return text.value_or("<none>");
  }

  QTemporaryDir dir;
  // dir is declared before store, so it exists when store's path is built from it.
  TUserSqlStore store{dir.filePath("UserSQLs.ini")};
  QString error;
};

TEST_F(UserSqlStoreTest, AMissingFileIsAnEmptyLibraryAndTheFirstEntryMakesIt) {
  EXPECT_TRUE(names().isEmpty());
  ASSERT_TRUE(store.Add("Big earners", error));
  ASSERT_TRUE(store.Save("Big earners", "Rows over 2000", "select * from emp where sal > 2000", error));
  // The first Add writes the header and the name; Save then appends the Desc and Source sections,
  // each followed by a blank line.
  EXPECT_EQ(bytes(),
            "[USERSQLS]\r\nBig earners\r\n[Big earners\\Desc]\r\nRows over 2000\r\n\r\n"
            "[Big earners\\Source]\r\nselect * from emp where sal > 2000\r\n\r\n");
  EXPECT_EQ(section("Big earners\\Desc"), "Rows over 2000");
  // Looked up in another case, the section is still found.
  EXPECT_EQ(section("big earners\\source"), "select * from emp where sal > 2000");
  EXPECT_EQ(section("Nothing\\Desc"), "<none>");
}

TEST_F(UserSqlStoreTest, NamesGoBelowTheHeaderThenBelowTheFirstNameAndListSorted) {
  writeBytes("[USERSQLS]\r\n");
  for (const char* name : {"mid", "Zed", "alpha"}) ASSERT_TRUE(store.Add(name, error)) << name;
  // The first name goes right below the header and each later one right below the first name.
  // Tracing mid, Zed, alpha gives mid, then mid Zed, then mid alpha Zed, while Names lists them
  // sorted without regard to case.
  EXPECT_EQ(bytes(), "[USERSQLS]\r\nmid\r\nalpha\r\nZed\r\n");
  EXPECT_EQ(names(), QStringList({"alpha", "mid", "Zed"}));
}

TEST_F(UserSqlStoreTest, SavesMoveTheEntryToTheEndOnceAndRoundTripsKeepThePanes) {
  ASSERT_TRUE(store.Add("a", error));
  ASSERT_TRUE(store.Add("b", error));
  ASSERT_TRUE(store.Save("a", "first", "select 1 from dual", error));
  ASSERT_TRUE(store.Save("b", "", "select 2 from dual", error));
  const QString description = "two lines\nand a last empty one\n";
  const QString source = "select 1\n[not a header]\nfrom dual";
  // Round 0 writes the given text, and rounds 1 and 2 write back what was just read, so a round
  // trip must not change the text.
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(store.Save("a", round ? section("a\\Desc") : description,
                           round ? section("a\\Source") : source, error));
  }
  EXPECT_EQ(section("a\\Desc"), description);
  // After three saves the line carries a single blank, so reading it back strips the blank that
  // the save added.
  EXPECT_EQ(section("a\\Source"), "select 1\n [not a header]\nfrom dual");  // kept behind a blank
  EXPECT_EQ(section("b\\Desc"), "");
  const QString text = QString::fromUtf8(bytes());
  // Each save replaces the entry's sections and writes them after the others, so a has one copy of
  // each, placed after b's.
  EXPECT_EQ(text.count("[a\\Desc]"), 1);
  EXPECT_EQ(text.count("[a\\Source]"), 1);
  EXPECT_GT(text.indexOf("[a\\Desc]"), text.indexOf("[b\\Source]"));
}

TEST_F(UserSqlStoreTest, RemoveTakesTheNameAndSectionsAndAnAbsentNameWritesNothing) {
  ASSERT_TRUE(store.Add("Keep", error));
  ASSERT_TRUE(store.Add("Drop", error));
  ASSERT_TRUE(store.Save("Drop", "x", "select 1 from dual", error));
  ASSERT_TRUE(store.Save("Keep", "y", "select 2 from dual", error));
  // Remove matches the name without regard to case.
  ASSERT_TRUE(store.Remove("DROP", error));
  EXPECT_EQ(names(), QStringList({"Keep"}));
  EXPECT_EQ(section("Drop\\Source"), "<none>");
  const QByteArray before = bytes();
  // Removing a name that is not there succeeds and leaves the bytes as they were.
  EXPECT_TRUE(store.Remove("Absent", error)) << error.toStdString();
  EXPECT_EQ(bytes(), before);
}

TEST_F(UserSqlStoreTest, AFileInTheOldLayoutReadsAndKeepsItsEncoding) {
  // Windows-1252, a lone CR after each section header.
  writeBytes(
      "[USERSQLS]\r\nCaf\xe9\r\n[Caf\xe9\\Desc]\rPrix en \x80\r\n\r\n[Caf\xe9\\Source]\rselect 1 from dual\r\n\r\n");
  EXPECT_EQ(names(), QStringList({QString::fromUtf8("Café")}));
  EXPECT_EQ(section(QString::fromUtf8("Café\\Desc")), QString::fromUtf8("Prix en €"));
  EXPECT_EQ(section(QString::fromUtf8("Café\\Source")), "select 1 from dual");
  ASSERT_TRUE(
      store.Save(QString::fromUtf8("Café"), QString::fromUtf8("Prix en €"), "select 1 from dual", error));
  // The saved file keeps the single-byte encoding but ends the section headers with CR LF.
  EXPECT_EQ(
      bytes(),
      "[USERSQLS]\r\nCaf\xe9\r\n[Caf\xe9\\Desc]\r\nPrix en \x80\r\n\r\n[Caf\xe9\\Source]\r\nselect 1 from dual\r\n\r\n");
}

TEST_F(UserSqlStoreTest, AFileThatCannotBeReadIsNeverOverwritten) {
  const QByteArray broken("\xFF\xFE[\x00U\x00S\x00\xD8", 9);  // UTF-16 cut in a surrogate
  writeBytes(broken);
  QStringList list;
  // Reads and all three changes fail, and the file's bytes stay exactly as written.
  EXPECT_FALSE(store.Names(list, error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_FALSE(store.Add("x", error));
  EXPECT_FALSE(store.Save("x", "d", "s", error));
  EXPECT_FALSE(store.Remove("x", error));
  EXPECT_EQ(bytes(), broken);
}

// Whatever stands in the library's place but is no readable file is named
// for what it is, and nothing is written over it.
TEST_F(UserSqlStoreTest, AnEntryThatIsNoReadableFileIsReportedAndLeftAlone) {
  // what labels the trace, make creates the entry in the library's place, and reason is the exact
  // error expected from Names and Add.
  struct Case {
    const char* what;
    std::function<void()> make;
    QString reason;
  };
  const QString target = dir.filePath("gone/UserSQLs.ini");
  const Case cases[] = {
      {"a link to nothing", [&] { QFile::link(target, path()); },
       "It is a link to \"" + target + "\", which does not exist."},
      {"a link to itself", [&] { QFile::link(path(), path()); }, qt_error_string(ELOOP)},
      {"a folder", [&] { QDir().mkdir(path()); }, "It is a folder."},
      {"a pipe", [&] { ::mkfifo(QFile::encodeName(path()).constData(), 0600); }, "It is not a plain file."},
  };
  // Each case is made, checked and removed in turn, so the next case starts with nothing at the
  // path.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.make();
    const QFileInfo before(path());
    QStringList list;
    EXPECT_FALSE(store.Names(list, error));
    EXPECT_EQ(error, c.reason);
    std::optional<QString> text;
    EXPECT_FALSE(store.Section("x\\Source", text, error));
    EXPECT_FALSE(store.Add("x", error));
    EXPECT_EQ(error, c.reason);
    EXPECT_FALSE(store.Save("x", "d", "s", error));
    EXPECT_FALSE(store.Remove("x", error));
    const QFileInfo after(path());
    // The entry keeps its kind and nothing is created at the link's target, which shows that no
    // call wrote through the path.
    EXPECT_EQ(after.isSymLink(), before.isSymLink());
    EXPECT_EQ(after.isDir(), before.isDir());
    EXPECT_FALSE(QFileInfo::exists(target));
    // A real folder needs a recursive removal; anything else at the path is removed as a file.
    if (after.isDir() && !after.isSymLink())
      QDir(path()).removeRecursively();
    else
      QFile::remove(path());
  }
}

// A change on a full disk fails with the system's reason and leaves the
// library as it was.
TEST(UserSqlStoreFullDisk, AChangeOnAFullDiskKeepsTheLibrary) {
  test::FullDisk disk;
  const QByteArray old = "[USERSQLS]\r\nFirst\r\n[First\\Source]\r\nselect 1 from dual\r\n\r\n";
  TUserSqlStore store(disk.place(QStringLiteral("UserSQLs.ini"), old));
  disk.fill();
  ASSERT_TRUE(disk.ok()) << disk.error().toStdString();
  QString error;
  EXPECT_FALSE(store.Add("Second", error));
  EXPECT_EQ(error, disk.expectedError());
  // A 200000-character source cannot be written on the filled disk, so Save fails too.
  EXPECT_FALSE(store.Save("First", "described", QString(200000, QLatin1Char('x')), error));
  EXPECT_EQ(error, disk.expectedError());
  disk.release();
  QFile f(store.Path());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), old);
  // The folder holds only the library afterwards, so neither failed change left another file
  // behind.
  EXPECT_EQ(disk.entries(), QStringList{QStringLiteral("UserSQLs.ini")});
}

TEST(UserSqlStoreNames, NewNamesAreCheckedWithoutRegardToCase) {
  const QStringList names = {"Big earners"};
  // An empty name, a blank name, a bracket, a line break, and a name taken in another case are
  // refused; CheckName returns an empty text for an acceptable name.
  const std::pair<const char*, bool> cases[] = {
      {"Fine", true}, {"", false},           {"  ", false},          {"a[b", false},
      {"a]", false},  {"two\nlines", false}, {"BIG EARNERS", false},
  };
  for (const auto& [name, ok] : cases) EXPECT_EQ(TUserSqlStore::CheckName(name, names).isEmpty(), ok) << name;
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

QByteArray fileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A fresh store is made on each call, so every Add reads the file as it stands at that moment.
bool addEntry(const QString& path, const QString& name, const QString& source) {
  TUserSqlStore store(path);
  QString error;
  return store.Add(name, error) && store.Save(name, name + " described", source, error);
}

QStringList libraryNames(const QString& path) {
  QStringList names;
  QString error;
  EXPECT_TRUE(TUserSqlStore(path).Names(names, error)) << error.toStdString();
  return names;
}

// On a fresh home neither the data folder nor the library exists: the first
// entry makes both.
TEST(UserSqlsPath, AFreshHomeCanAddAtOnce) {
  const QString path = UserSqlsPath();
  EXPECT_EQ(path, qEnvironmentVariable("XDG_DATA_HOME") + "/Quillmoor/UserSQLs.ini");
  // The data folder does not exist before the first Add, which must create both the folder and the
  // file.
  EXPECT_FALSE(QFileInfo::exists(QFileInfo(path).absolutePath()));
  ASSERT_TRUE(addEntry(path, "Clerks", "select * from emp where job = 'CLERK'"));
  EXPECT_EQ(libraryNames(path), QStringList{"Clerks"});
}

// A library an older version kept in the doubled folder is taken in: moved
// when the data folder has none, joined when it has one; nothing is lost.
TEST(UserSqlsPath, ALibraryInTheDoubledFolderIsTakenInOnce) {
  const QString old = DoubledDataFolder() + "/UserSQLs.ini";
  QDir().mkpath(DoubledDataFolder());
  ASSERT_TRUE(addEntry(old, "Clerks", "select * from emp where job = 'CLERK'"));
  const QByteArray oldBytes = fileBytes(old);
  const QString path = UserSqlsPath();
  // The first call moves the old library unchanged and removes the doubled folder.
  EXPECT_EQ(fileBytes(path), oldBytes) << "moved as it was";
  EXPECT_FALSE(QFileInfo::exists(DoubledDataFolder()));

  // Both places hold a library: the old entries join under names not taken.
  QDir().mkpath(DoubledDataFolder());
  ASSERT_TRUE(addEntry(old, "Managers", "select * from emp where job = 'MANAGER'"));
  ASSERT_TRUE(addEntry(old, "CLERKS", "select 'the old one' from dual"));
  const QByteArray secondBytes = fileBytes(old);
  EXPECT_EQ(UserSqlsPath(), path);
  // The old CLERKS matches the taken Clerks without regard to case and is left out, while Managers
  // joins.
  EXPECT_EQ(libraryNames(path), (QStringList{"Clerks", "Managers"}));
  std::optional<QString> text;
  QString error;
  ASSERT_TRUE(TUserSqlStore(path).Section("Clerks\\Source", text, error));
  EXPECT_EQ(text.value_or(""), "select * from emp where job = 'CLERK'") << "the library's own entry wins";
  ASSERT_TRUE(TUserSqlStore(path).Section("Managers\\Source", text, error));
  EXPECT_EQ(text.value_or(""), "select * from emp where job = 'MANAGER'");
  // The old file is not left in place; it is renamed with ".joined" and keeps its bytes.
  EXPECT_FALSE(QFileInfo::exists(old)) << "taken in once";
  EXPECT_EQ(fileBytes(old + ".joined"), secondBytes) << "and kept under another name";
  // A further call finds nothing left to take in and changes nothing in the library.
  UserSqlsPath();
  EXPECT_EQ(libraryNames(path), (QStringList{"Clerks", "Managers"}));
}

}  // namespace
}  // namespace qm
