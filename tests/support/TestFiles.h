// Files a test writes into its private home and reads back, and a short
// turn of the event loop.
#pragma once

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

namespace qm::test {

inline QByteArray readFile(const QString& path) {
  QFile f(path);
  f.open(QIODevice::ReadOnly);
  return f.readAll();
}

// Writes `bytes` to `name` below $HOME (folders made as needed); the full path.
inline QString writeFile(const QString& name, const QByteArray& bytes) {
  const QString path = qEnvironmentVariable("HOME") + QLatin1Char('/') + name;
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write(bytes);
  return path;
}

inline void flush() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

}  // namespace qm::test
