// The main window's companions in their least form: recent files. It keeps
// the name and the operations the main window calls, so the full version
// replaces it without touching it.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>

namespace qm {

// Recent files, newest first, at most 10.
class TMRUManager : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;
  void Add(const QString& fileName);
  QStringList Strings() const { return items_; }

private:
  QStringList items_;
};

// Reads a text file as the editors do, lines joined by LF; throws
// std::runtime_error with "Cannot open file ..." when it cannot, and with
// "Cannot read file ..." when its text cannot be held whole.
QString LoadTextFile(const QString& path);

}  // namespace qm
