/*
 * Gives a test a fresh folder under $HOME whose writes fail for lack of room, and takes the room
 * back afterwards. The constructor tries to mount a 1 MiB tmpfs on the folder inside a private
 * mount namespace; if that fails, or QM_TEST_FULL_DISK is "limit", mounted_ stays false. fill()
 * then either writes a filler file until the tmpfs is full, or caps the process's file size with
 * an rlimit. release() undoes either one, and the destructor also unmounts and deletes the folder.
 * Each failure overwrites error_.
 */
#include "support/FullDisk.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QUuid>
#include <cerrno>
#include <csignal>

namespace qm::test {

namespace {

constexpr const char* kFiller = ".filler";
// 1 << 20 is 1 MiB, so filling it takes about 256 writes of 4096 bytes.
constexpr qint64 kVolumeBytes = 1 << 20;

// A mount namespace for this thread alone, where mounts stay private.
bool privateMounts() {
  // Kept per thread because unshare changes the calling thread's namespace; later FullDisks on the
  // same thread reuse it.
  static thread_local bool done = false;
  if (done) return true;
  if (::unshare(CLONE_NEWNS) != 0) return false;
  // Making the whole tree private stops the tmpfs mount from spreading back to the shared root
  // outside.
  if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  done = true;
  return true;
}

}  // namespace

FullDisk::FullDisk() {
  path_ = qEnvironmentVariable("HOME") + QStringLiteral("/full-") +
          QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
  if (!QDir().mkpath(path_)) {
    error_ = QStringLiteral("cannot make ") + path_;
    return;
  }
  if (qEnvironmentVariable("QM_TEST_FULL_DISK") == QLatin1String("limit")) return;
  const QByteArray options = "size=" + QByteArray::number(kVolumeBytes) + ",mode=0755";
  // A failed unshare or mount sets no error: fill() falls back to the file-size limit.
  mounted_ = privateMounts() &&
             ::mount("tmpfs", QFile::encodeName(path_).constData(), "tmpfs", 0, options.constData()) == 0;
}

FullDisk::~FullDisk() {
  release();
  // MNT_DETACH unmounts even while a file there is still open; release() has already removed the
  // filler.
  if (mounted_) ::umount2(QFile::encodeName(path_).constData(), MNT_DETACH);
  QDir(path_).removeRecursively();
}

QString FullDisk::place(const QString& name, const QByteArray& bytes) {
  const QString p = file(name);
  QFile f(p);
  // The path is returned even on failure, so callers must check ok().
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.flush())
    error_ = QStringLiteral("cannot place ") + p + QStringLiteral(": ") + f.errorString();
  return p;
}

void FullDisk::fill(qint64 leave) {
  if (!mounted_) {
    // Every file of the process may then grow to `leave` bytes at most.
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &oldLimit_);
    struct rlimit limit = oldLimit_;
    limit.rlim_cur = static_cast<rlim_t>(leave);
    limited_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    if (!limited_) error_ = QStringLiteral("cannot limit the file size");
    return;
  }
  const int fd = ::open(QFile::encodeName(file(QLatin1String(kFiller))).constData(),
                        O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    error_ = QStringLiteral("cannot make the filler");
    return;
  }
  const QByteArray block(4096, 'f');
  // Whole blocks stop at the first short write; single bytes then take the last partial block.
  while (::write(fd, block.constData(), block.size()) == block.size()) {}
  while (::write(fd, block.constData(), 1) == 1) {}
  if (leave > 0) {
    const off_t end = ::lseek(fd, 0, SEEK_END);
    // Cutting `leave` bytes off the end frees that room, never going below an empty file.
    if (::ftruncate(fd, std::max<off_t>(0, end - static_cast<off_t>(leave))) != 0)
      error_ = QStringLiteral("cannot leave room");
  }
  ::close(fd);
}

void FullDisk::release() {
  if (limited_) {
    ::setrlimit(RLIMIT_FSIZE, &oldLimit_);
    std::signal(SIGXFSZ, oldHandler_);
    limited_ = false;
  }
  if (mounted_) QFile::remove(file(QLatin1String(kFiller)));
}

// ENOSPC on the tmpfs, EFBIG under the limit.
QString FullDisk::expectedError() const { return qt_error_string(mounted_ ? ENOSPC : EFBIG); }

QStringList FullDisk::entries() const {
  QStringList names = QDir(path_).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
  // The filler's leading dot makes it hidden, and QDir::Hidden would list it otherwise.
  names.removeAll(QLatin1String(kFiller));
  return names;
}

}  // namespace qm::test
