// A folder on a file system with no room left, for tests of what a save does
// on a full disk. Where the test may mount one, it is a small tmpfs in a
// mount namespace of this thread's own (nothing outside the test sees it);
// otherwise the process gets a file-size limit with SIGXFSZ ignored, so a
// write past it fails with "File too large" instead of ending the test.
// QM_TEST_FULL_DISK=limit forces the second way.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/resource.h>

namespace qm::test {

class FullDisk {
public:
  FullDisk();  // a fresh folder below $HOME; check ok()
  ~FullDisk();
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

  bool ok() const { return error_.isEmpty(); }
  QString error() const { return error_; }
  bool mounted() const { return mounted_; }

  QString path() const { return path_; }
  QString file(const QString& name) const { return path_ + QLatin1Char('/') + name; }
  // An old file, put there while there is room; its full path.
  QString place(const QString& name, const QByteArray& bytes);
  // Takes the room that is left but `leave` bytes (about: a tmpfs counts in
  // pages). Until the object ends or release() runs, writes fail.
  void fill(qint64 leave = 0);
  void release();
  // What the system says when a write does not fit.
  QString expectedError() const;
  // The folder's entries, hidden ones too, but the filler.
  QStringList entries() const;

private:
  QString path_;
  QString error_;
  bool mounted_ = false;
  bool limited_ = false;
  struct rlimit oldLimit_ {};
  void (*oldHandler_)(int) = nullptr;
};

}  // namespace qm::test
