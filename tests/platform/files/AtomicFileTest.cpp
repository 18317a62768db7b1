// Files are replaced whole or not at all, also on a full disk.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "platform/files/AtomicFile.h"
#include "support/FullDisk.h"
#include "support/TestFiles.h"

namespace qm {
namespace {

using test::FullDisk;
using test::readFile;

// Byte i is seed + i % 61, so bytesOf(3, 'a') is "abc". Contents written with different seeds
// differ, and the pattern repeats every 61 bytes.
QByteArray bytesOf(qsizetype size, char seed) {
  QByteArray b(size, Qt::Uninitialized);
  for (qsizetype i = 0; i < size; ++i) b[i] = static_cast<char>(seed + i % 61);
  return b;
}

// The second write replaces a 5-byte file with 200000 bytes after a chmod to 0640. The mode must
// survive, and a listing that includes hidden files must show only a.sql, so no temporary file is
// left over.
TEST(AtomicFile, WritesAndReplacesKeepingThePermissions) {
  const QString dir = qEnvironmentVariable("HOME") + QStringLiteral("/w");
  QDir().mkpath(dir);
  const QString path = dir + QStringLiteral("/a.sql");
  QString error;
  ASSERT_TRUE(WriteFileAtomically(path, "first", &error)) << error.toStdString();
  EXPECT_EQ(readFile(path), "first");
  ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
  ASSERT_TRUE(WriteFileAtomically(path, bytesOf(200000, 'a'), &error)) << error.toStdString();
  EXPECT_EQ(readFile(path), bytesOf(200000, 'a'));
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("a.sql")});
}

// Writing through a symbolic link changes the file it points to, and the link itself stays a link.
TEST(AtomicFile, ThroughALinkReplacesTheTargetAndKeepsTheLink) {
  const QString target = test::writeFile(QStringLiteral("l/real.sql"), "old");
  const QString link = QFileInfo(target).path() + QStringLiteral("/link.sql");
  ASSERT_TRUE(QFile::link(target, link));
  ASSERT_TRUE(WriteFileAtomically(link, "new"));
  EXPECT_TRUE(QFileInfo(link).isSymLink());
  EXPECT_EQ(readFile(target), "new");
}

// Neither a directory (EISDIR) nor a file in a missing folder (ENOENT) can be replaced. The error
// text must equal qt_error_string for that errno, and no file, hidden or not, may appear in dir.
TEST(AtomicFile, RefusesWhatItCannotReplace) {
  const QString dir = qEnvironmentVariable("HOME") + QStringLiteral("/r");
  QDir().mkpath(dir + QStringLiteral("/folder"));
  struct Case {
    QString path;
    int errnum;
  };
  for (const Case& c : {Case{dir + QStringLiteral("/folder"), EISDIR},
                        Case{dir + QStringLiteral("/missing/x.sql"), ENOENT}}) {
    QString error;
    EXPECT_FALSE(WriteFileAtomically(c.path, "x", &error)) << c.path.toStdString();
    EXPECT_EQ(error, qt_error_string(c.errnum)) << c.path.toStdString();
  }
  EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// The AtomicFile is opened and written but destroyed without a commit. The original keeps its
// contents, and its temporary file is gone.
TEST(AtomicFile, AFileNotCommittedLeavesNothingBehind) {
  const QString path = test::writeFile(QStringLiteral("d/a.txt"), "old");
  {
    AtomicFile f(path);
    ASSERT_TRUE(f.open());
    ASSERT_TRUE(f.write(bytesOf(100000, 'x')));
  }
  EXPECT_EQ(readFile(path), "old");
  EXPECT_EQ(QDir(QFileInfo(path).path()).entryList(QDir::Files | QDir::Hidden),
            QStringList{QStringLiteral("a.txt")});
}

// A write smaller than any buffer, one larger than all of them, on a disk
// with no room and on one with a little room: the old file stays whole.
TEST(AtomicFile, AFullDiskKeepsTheOldFileAndSaysWhy) {
  // leave is the free space FullDisk keeps after filling. In the two "room for part" cases it is
  // smaller than the write (8192 < 30000, 65536 < 300000), so the write runs out of space partway
  // through.
  struct Case {
    const char* what;
    qsizetype size;
    qint64 leave;
  };
  for (const Case& c :
       {Case{"small", 3000, 0}, Case{"large", 300000, 0}, Case{"small, room for part", 30000, 8192},
        Case{"large, room for part", 300000, 65536}}) {
    SCOPED_TRACE(c.what);
    // A fresh FullDisk per case keeps the cases from affecting one another.
    FullDisk disk;
    const QByteArray old = bytesOf(5000, 'o');
    const QString path = disk.place(QStringLiteral("doc.sql"), old);
    disk.fill(c.leave);
    ASSERT_TRUE(disk.ok()) << disk.error().toStdString();
    QString error;
    EXPECT_FALSE(WriteFileAtomically(path, bytesOf(c.size, 'n'), &error));
    EXPECT_EQ(error, disk.expectedError());
    disk.release();
    EXPECT_EQ(readFile(path), old);
    // Only the original name remains, so the failed write left no temporary file behind.
    EXPECT_EQ(disk.entries(), QStringList{QStringLiteral("doc.sql")});
  }
}

// commitAll treats both files as one unit. With 16384 bytes left, the 400000-byte document cannot
// fit, so neither file may change. Once space is released, a second pair commits both.
TEST(AtomicFile, FilesCommittedTogetherAreKeptTogether) {
  FullDisk disk;
  const QString first = disk.place(QStringLiteral("a.xsl"), "old stylesheet");
  const QString second = disk.place(QStringLiteral("a.xml"), "old document");
  disk.fill(16384);
  ASSERT_TRUE(disk.ok()) << disk.error().toStdString();
  AtomicFile xsl(first), xml(second);
  ASSERT_TRUE(xsl.open());
  ASSERT_TRUE(xml.open());
  EXPECT_TRUE(xsl.write("new stylesheet"));
  // This write's result is not checked, because a buffered write may or may not report the full
  // disk yet.
  xml.write(bytesOf(400000, 'd'));
  QString error, failed;
  EXPECT_FALSE(AtomicFile::commitAll({&xsl, &xml}, &error, &failed));
  EXPECT_EQ(error, disk.expectedError());
  // Either path is accepted, since the test does not fix which file meets the full disk first.
  EXPECT_TRUE(failed == first || failed == second) << failed.toStdString();
  disk.release();
  EXPECT_EQ(readFile(first), "old stylesheet");
  EXPECT_EQ(readFile(second), "old document");
  EXPECT_EQ(disk.entries(), (QStringList{QStringLiteral("a.xml"), QStringLiteral("a.xsl")}));

  AtomicFile xsl2(first), xml2(second);
  ASSERT_TRUE(xsl2.open() && xml2.open());
  xsl2.write("new stylesheet");
  xml2.write("new document");
  ASSERT_TRUE(AtomicFile::commitAll({&xsl2, &xml2}, &error)) << error.toStdString();
  EXPECT_EQ(readFile(first), "new stylesheet");
  EXPECT_EQ(readFile(second), "new document");
}

// A file another layer opened and commits: the flush is where a full disk
// shows for a small write, and it must be seen before the commit.
TEST(AtomicFile, FlushingAnotherLayersFileSeesTheFullDisk) {
  // The QSaveFile is opened directly, as another layer would open it. Its 18-byte write fits in
  // the buffer and reports success, so only FlushFileDevice can surface ENOSPC before any commit.
  // cancelWriting then drops the new contents.
  FullDisk disk;
  const QString path = disk.place(QStringLiteral("Quillmoor.conf"), "[General]\nkey=old\n");
  disk.fill();
  ASSERT_TRUE(disk.ok()) << disk.error().toStdString();
  QSaveFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  ASSERT_EQ(f.write("[General]\nkey=new\n"), 18);
  QString error;
  EXPECT_FALSE(FlushFileDevice(f, &error));
  EXPECT_EQ(error, disk.expectedError());
  f.cancelWriting();
  disk.release();
  EXPECT_EQ(readFile(path), "[General]\nkey=old\n");
}

}  // namespace
}  // namespace qm
