/*
 * Writes a file to a temporary sibling in the target's folder and moves it into place with
 * rename(), or with link() when the target must not exist yet. open() resolves and checks the
 * target and creates the temporary with O_EXCL. write() collects bytes in a buffer. finish()
 * flushes them, compares the bytes handed in with the bytes written, fsyncs and closes. The first
 * failure is kept in failed_ and error_, so later calls answer false with the original reason;
 * discard(), also run by the destructor, closes and unlinks the temporary.
 */
#include "platform/files/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>

namespace qm {

namespace {

// Small writes are collected; a write that brings the buffer to this size sends everything at
// once. Example: two 40 000-byte writes: the first is kept, the second makes 80 000 and is
// flushed.
constexpr qsizetype kBufferSize = 1 << 16;

QByteArray native(const QString& path) { return QFile::encodeName(path); }

// The file a save replaces: a link is followed to its final target, so the
// link stays a link.
QString finalTarget(const QString& path) {
  QFileInfo info(path);
  // At most 40 steps, so a cycle of links ends instead of looping; the path reached last is then
  // used as it is.
  for (int depth = 0; depth < 40 && info.isSymLink(); ++depth) info.setFile(info.symLinkTarget());
  return info.filePath();
}

QString randomSuffix() {
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  QString s;
  for (int i = 0; i < 6; ++i) s += QLatin1Char(kChars[QRandomGenerator::global()->bounded(62)]);
  return s;
}

void syncFolder(const QString& folder) {
  // The folder itself is opened so that fsync makes the new directory entry from rename() or
  // link() durable; if it cannot be opened, the step is skipped.
  const int dir = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  ::fsync(dir);  // the rename itself on disk; some file systems cannot, which is no failure
  ::close(dir);
}

}  // namespace

AtomicFile::AtomicFile(const QString& path) : path_(path) {}

AtomicFile::~AtomicFile() { discard(); }

void AtomicFile::fail(int error) {
  if (failed_) return;
  failed_ = true;
  error_ = qt_error_string(error);
}

void AtomicFile::fail(const QString& text) {
  if (failed_) return;
  failed_ = true;
  error_ = text;
}

bool AtomicFile::open() {
  discard();
  failed_ = false;
  error_.clear();
  buffer_.clear();
  handed_ = written_ = 0;
  target_ = finalTarget(path_);
  const QFileInfo info(target_);
  struct stat old {};
  const bool exists = ::stat(native(target_).constData(), &old) == 0;
  if (exists && S_ISDIR(old.st_mode)) {
    fail(EISDIR);
    return false;
  }
  // A file we may not write is not replaced behind its owner's back.
  if (exists && ::access(native(target_).constData(), W_OK) != 0) {
    fail(errno);
    return false;
  }
  const QString folder = info.absolutePath();
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_ = folder + QStringLiteral("/.") + info.fileName() + QLatin1Char('.') + randomSuffix();
    fd_ =
        ::open(native(temp_).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, exists ? 0600 : newMode_);
    // Only a name clash is retried, up to 100 times; any other error ends the loop with fd_
    // negative.
    if (fd_ >= 0 || errno != EEXIST) break;
  }
  if (fd_ < 0) {
    const int error = errno;
    temp_.clear();
    fail(error);
    return false;
  }
  if (exists) {
    // The new file keeps the old one's permissions (and owner, where allowed).
    ::fchmod(fd_, old.st_mode & 07777);
    // fchown is tried only when the owner or group differs from ours, and its failure leaves the
    // new file ours.
    if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
      if (::fchown(fd_, old.st_uid, old.st_gid) != 0) {
        // not ours to give away; the content matters more
      }
    }
  }
  buffer_.reserve(kBufferSize);
  return true;
}

bool AtomicFile::flushBuffer() {
  const char* p = buffer_.constData();
  qsizetype left = buffer_.size();
  while (left > 0 && !failed_) {
    const ssize_t n = ::write(fd_, p, static_cast<size_t>(left));
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno);
      break;
    }
    if (n == 0) {
      fail(ENOSPC);
      break;
    }
    p += n;
    left -= n;
    written_ += n;
  }
  // The buffer is emptied even after a failure; bytes that never arrived show up as written_ below
  // handed_ in finish().
  buffer_.resize(0);
  return !failed_;
}

bool AtomicFile::write(const char* data, qsizetype size) {
  if (failed_) return false;
  if (fd_ < 0) {
    fail(EBADF);
    return false;
  }
  handed_ += size;
  if (buffer_.size() + size < kBufferSize) {
    buffer_.append(data, size);
    return true;
  }
  buffer_.append(data, size);
  return flushBuffer();
}

bool AtomicFile::finish() {
  if (fd_ < 0 && !failed_) fail(EBADF);
  if (failed_) return false;
  if (!flushBuffer()) return false;
  if (written_ != handed_) {
    fail(QStringLiteral("Only %1 of %2 bytes were written.").arg(written_).arg(handed_));
    return false;
  }
  // EINVAL means this file cannot be synced at all, which is not treated as a failure.
  if (sync_ && ::fsync(fd_) != 0 && errno != EINVAL) {
    fail(errno);
    return false;
  }
  // fd_ is cleared before close() so that discard() never closes the descriptor twice; close() can
  // still report a delayed write error.
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR) {
    fail(errno);
    return false;
  }
  return true;
}

bool AtomicFile::rename() {
  if (::rename(native(temp_).constData(), native(target_).constData()) != 0) {
    fail(errno);
    return false;
  }
  temp_.clear();
  if (sync_) syncFolder(QFileInfo(target_).absolutePath());
  return true;
}

bool AtomicFile::commit() {
  if (!finish() || !rename()) {
    discard();
    return false;
  }
  return true;
}

bool AtomicFile::commitNew() {
  bool done = finish();
  // Unlike rename(), link() fails with EEXIST when the target exists; on success both names point
  // at the new file until discard() unlinks the temporary.
  if (done && ::link(native(temp_).constData(), native(target_).constData()) != 0) {
    fail(errno);
    done = false;
  }
  if (done && sync_) syncFolder(QFileInfo(target_).absolutePath());
  discard();  // the temporary name goes; the new file keeps its own
  return done;
}

void AtomicFile::discard() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temp_.isEmpty()) {
    ::unlink(native(temp_).constData());
    temp_.clear();
  }
  buffer_.clear();
}

bool AtomicFile::commitAll(std::initializer_list<AtomicFile*> files, QString* error, QString* failed) {
  auto report = [&](AtomicFile* f) {
    if (error) *error = f->errorString();
    if (failed) *failed = f->fileName();
    for (AtomicFile* other : files) other->discard();
    return false;
  };
  // Every file is flushed, synced and closed before the first rename, so a full disk is found
  // while every target is still untouched.
  for (AtomicFile* f : files)
    if (!f->finish()) return report(f);
  for (AtomicFile* f : files)
    if (!f->rename()) return report(f);
  return true;
}

bool WriteFileAtomically(const QString& path, const QByteArray& bytes, QString* error, bool syncToDisk) {
  AtomicFile file(path);
  file.setSyncToDisk(syncToDisk);
  if (file.open() && file.write(bytes) && file.commit()) return true;
  if (error) *error = file.errorString();
  return false;
}

bool FlushFileDevice(QIODevice& device, QString* error) {
  auto* file = qobject_cast<QFileDevice*>(&device);
  if (!file) return true;
  if (!file->flush()) {
    if (error) *error = file->errorString();
    return false;
  }
  const int handle = file->handle();
  if (handle >= 0 && ::fsync(handle) != 0 && errno != EINVAL) {
    if (error) *error = qt_error_string(errno);
    return false;
  }
  return true;
}

}  // namespace qm
