/*
 * Tests how a start-up argument is sorted into a file path or a connect string, and how the sender
 * makes a path absolute against a given working folder while passing connect strings through
 * unchanged. The first test switches the process's current folder to a temporary one, so a bare
 * name can be checked for existence, and switches back at the end.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "shell/StartUp.h"

namespace qm {
namespace {

TEST(Argument, ClassifiesPathsAndConnectStrings) {
  QTemporaryDir dir;
  const QString saved = QDir::currentPath();
  // A bare name such as "b.sql" counts as a path only when it exists in the current folder. The
  // current folder must therefore be the one that holds b.sql.
  ASSERT_TRUE(QDir::setCurrent(dir.path()));
  QFile existing(dir.filePath(QStringLiteral("b.sql")));
  ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
  existing.close();

  const struct {
    const char* argument;
    ArgumentKind kind;
  } cases[] = {
      {"/home/u/PACKAGE.PKG", ArgumentKind::FilePath},
      {"/tmp/notes.txt", ArgumentKind::FilePath},
      {"./a.sql", ArgumentKind::FilePath},
      {"../a.sql", ArgumentKind::FilePath},
      {"~/scripts/a.sql", ArgumentKind::FilePath},
      {"b.sql", ArgumentKind::FilePath},       // exists in the current folder
      {"c.sql", ArgumentKind::ConnectString},  // does not: a connect attempt
      {"scott/tiger@orcl", ArgumentKind::ConnectString},
      {"DEMO/demo@demo", ArgumentKind::ConnectString},
      {"sys/pw@demo as sysdba", ArgumentKind::ConnectString},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ClassifyArgument(QString::fromLatin1(c.argument)), c.kind) << c.argument;
  QDir::setCurrent(saved);
}

TEST(Argument, SenderMakesPathsAbsoluteAndLeavesConnectStrings) {
  const QString cwd = QStringLiteral("/work/projects");
  EXPECT_EQ(AbsoluteArgument(QStringLiteral("./sub/a.sql"), cwd), "/work/projects/sub/a.sql");
  // "../" climbs one level, from /work/projects to /work.
  EXPECT_EQ(AbsoluteArgument(QStringLiteral("../a.sql"), cwd), "/work/a.sql");
  EXPECT_EQ(AbsoluteArgument(QStringLiteral("/x/y.pkg"), cwd), "/x/y.pkg");
  // "~" expands to the user's home folder, not to the given working folder.
  EXPECT_EQ(AbsoluteArgument(QStringLiteral("~/a.sql"), cwd), QDir::homePath() + "/a.sql");
  // A connect string comes back exactly as given, even though it contains slashes.
  EXPECT_EQ(AbsoluteArgument(QStringLiteral("scott/tiger@orcl"), cwd), "scott/tiger@orcl");
}

}  // namespace
}  // namespace qm
