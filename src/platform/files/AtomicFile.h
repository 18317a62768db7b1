// Files replaced whole or not at all. Every document, export and settings
// file is written through here: the bytes go to a temporary file in the
// target's folder, every write and the final flush are checked, the data is
// forced to disk, and only then does the temporary take the target's name.
// A full disk, a file-size limit or an I/O error leaves the old file byte
// for byte and says why in the system's words ("No space left on device").
#pragma once

#include <QByteArray>
#include <QString>
#include <initializer_list>

class QIODevice;

namespace qm {

class AtomicFile {
public:
  explicit AtomicFile(const QString& path);
  ~AtomicFile();  // an uncommitted file is dropped; the target stays as it was
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Creates the temporary file. False (with errorString()) when the folder
  // cannot take it or the target is a folder or a file we may not write.
  bool open();
  // Buffered; false once any write failed (later writes then do nothing).
  bool write(const char* data, qsizetype size);
  bool write(const QByteArray& bytes) { return write(bytes.constData(), bytes.size()); }
  // Writes what is buffered, checks that every byte arrived, forces it to
  // disk and renames the temporary over the target.
  bool commit();
  // As commit(), but only when no file of that name exists yet (false with
  // "File exists" otherwise): two processes making the same file never
  // replace each other's.
  bool commitNew();
  // Drops the temporary file; the target is untouched.
  void discard();

  // The permissions of a file that does not exist yet (before open(); the
  // umask applies). A file replaced keeps its own.
  void setNewFileMode(unsigned mode) { newMode_ = mode; }
  // Generated files that can be made again may skip the wait for the disk.
  void setSyncToDisk(bool sync) { sync_ = sync; }

  QString fileName() const { return path_; }
  QString errorString() const { return error_; }
  bool isOpen() const { return fd_ >= 0; }

  // Commits several files together: all are written out and forced to disk
  // first, and the renames follow only when every one of them succeeded, in
  // the order given. On failure every target keeps its old content; `failed`
  // names the file that failed.
  static bool commitAll(std::initializer_list<AtomicFile*> files, QString* error = nullptr,
                        QString* failed = nullptr);

private:
  bool flushBuffer();
  bool finish();  // flush, count, sync, close: everything but the rename
  bool rename();
  void fail(int error);
  void fail(const QString& text);

  QString path_;    // as given, for messages
  QString target_;  // the file the rename replaces (a link's final target)
  QString temp_;
  int fd_ = -1;
  QByteArray buffer_;
  qint64 handed_ = 0;   // bytes given to write()
  qint64 written_ = 0;  // bytes the system took
  unsigned newMode_ = 0666;
  bool sync_ = true;
  bool failed_ = false;
  QString error_;
};

// One call for a file written from memory. False with the reason in `error`.
bool WriteFileAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr,
                         bool syncToDisk = true);

// For a file that another layer opened and will commit (QSettings' own save
// file): writes out its buffer and forces it to disk, checking both, so that
// a failure is seen before the commit that would replace the old file.
bool FlushFileDevice(QIODevice& device, QString* error = nullptr);

}  // namespace qm
