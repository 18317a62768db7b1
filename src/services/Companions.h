// The main window's companions: the recent-files list and the text-file
// reader the windows share.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>

namespace qm {

// Recent files, newest first, at most 10, kept under
// \SOFTWARE\Quillmoor\Recent\TforMDIMain.MRUManager as Item_0..9 (the file
// names, 0 the newest) and User_0..9 (the number given when adding).
class TMRUManager : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;
  static constexpr int kCapacity = 10;

  // A file already listed moves to the top.
  void Add(const QString& fileName, int user = 0);
  QStringList Strings() const { return items_; }
  int UserValue(int index) const { return users_.value(index); }

  // The registry subkey below the program key.
  static QString RegistrySubKey();
  // Reads the stored list (from the highest number down, each added at the
  // top) over the current one; stores the current one, dropping stale keys.
  void Load();
  void Store() const;

private:
  QStringList items_;
  QList<int> users_;
};

// Reads a text file as the editors do, lines joined by LF; throws
// std::runtime_error with "Cannot open file ..." when it cannot, and with
// "Cannot read file ..." when its text cannot be held whole.
QString LoadTextFile(const QString& path);

}  // namespace qm
