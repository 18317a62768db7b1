/*
 * Checks where the data folder lies: under XDG_DATA_HOME, plus a doubled folder nested one level
 * inside it. TakeInDoubledDataFolder moves that nested folder's contents up one level without
 * replacing existing files, then removes the nested folder once it is empty. MakeDataFolder
 * creates the folder only when asked.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/files/DataFolder.h"

namespace qm {
namespace {

// Parent folders are created first. The ASSERT inside this void helper only ends the helper, not
// the test.
void put(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// A file that cannot be read yields "<missing>", so a comparison against expected contents fails
// visibly.
QByteArray bytesOf(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// One folder, the server's: the demo database lies there too.
TEST(DataFolder, IsTheOneFolderBelowTheDataHomeAndIsMadeOnRequest) {
  EXPECT_EQ(DataFolder(), qEnvironmentVariable("XDG_DATA_HOME") + "/Quillmoor");
  EXPECT_EQ(DoubledDataFolder(), DataFolder() + "/Quillmoor");
  EXPECT_EQ(DataFolders().value(0), DataFolder());
  EXPECT_FALSE(QFileInfo::exists(DataFolder())) << "a fresh home";
  // With no doubled folder present, the move must not create the data folder as a side effect.
  TakeInDoubledDataFolder();  // nothing there: nothing made
  EXPECT_FALSE(QFileInfo::exists(DataFolder()));
  EXPECT_TRUE(MakeDataFolder());
  EXPECT_TRUE(QFileInfo(DataFolder()).isDir());
}

// The move merges subfolders such as util/. A name already taken in the data folder is skipped,
// and its copy stays in the doubled folder. A later call, once that folder is empty, removes it.
TEST(DataFolder, TheDoubledFolderMovesUpWithoutReplacingAnything) {
  const QDir data(DataFolder()), doubled(DoubledDataFolder());
  put(doubled.filePath("buffer.sql"), "select 1");
  put(doubled.filePath("util/GENPACK.SQL"), "generator");
  put(doubled.filePath("UserSQLs.ini"), "old library");
  put(data.filePath("UserSQLs.ini"), "new library");
  TakeInDoubledDataFolder();
  EXPECT_EQ(bytesOf(data.filePath("buffer.sql")), "select 1");
  EXPECT_EQ(bytesOf(data.filePath("util/GENPACK.SQL")), "generator");
  EXPECT_EQ(bytesOf(data.filePath("UserSQLs.ini")), "new library") << "a taken name is not replaced";
  EXPECT_EQ(bytesOf(doubled.filePath("UserSQLs.ini")), "old library") << "and the old file stays";
  EXPECT_FALSE(QFileInfo::exists(doubled.filePath("buffer.sql")));

  // Once it holds nothing more, the doubled folder goes.
  ASSERT_TRUE(QFile::remove(doubled.filePath("UserSQLs.ini")));
  TakeInDoubledDataFolder();
  EXPECT_FALSE(QFileInfo::exists(DoubledDataFolder()));
  EXPECT_EQ(bytesOf(data.filePath("UserSQLs.ini")), "new library");
}

}  // namespace
}  // namespace qm
