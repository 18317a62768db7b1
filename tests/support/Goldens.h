// Byte-exact comparison of a written file with its golden copy under
// tests/data; QM_UPDATE_GOLDENS=1 rewrites the golden copy instead.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

namespace qm::test {

inline QByteArray ReadAllBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// `golden` is relative to tests/data, e.g. "exports/flat.htm".
inline void ExpectGolden(const QString& path, const QString& golden) {
  const QString file = QStringLiteral(QM_TEST_DATA_DIR "/") + golden;
  const QByteArray actual = ReadAllBytes(path);
  if (qEnvironmentVariableIsSet("QM_UPDATE_GOLDENS")) {
    QDir().mkpath(QFileInfo(file).path());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << file.toStdString();
    f.write(actual);
  }
  const QByteArray expected = ReadAllBytes(file);
  ASSERT_FALSE(expected.isEmpty()) << file.toStdString();
  EXPECT_TRUE(actual == expected) << golden.toStdString() << " differs from its golden file";
}

}  // namespace qm::test
