// The main window's companions in their least form: recent files, mail slot
// and settings saver. Each keeps the name and the operations the main window
// calls, so the full versions replace them without touching it.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>

class QLocalServer;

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

// The slot "QMRMail" that network messages arrive at; only one program of
// the user can hold it.
class TmdMailSlot : public QObject {
  Q_OBJECT
public:
  explicit TmdMailSlot(QObject* parent = nullptr);
  ~TmdMailSlot() override;
  QString Slot() const { return slot_; }
  void setSlot(const QString& slot) { slot_ = slot; }
  bool Active() const;
  // Opening a slot another program holds throws std::runtime_error.
  void setActive(bool on);

private:
  QString slot_ = QStringLiteral("QMRMail");
  QLocalServer* server_ = nullptr;
};

// Reads a text file as the editors do, lines joined by LF; throws
// std::runtime_error with "Cannot open file ..." when it cannot, and with
// "Cannot read file ..." when its text cannot be held whole.
QString LoadTextFile(const QString& path);

}  // namespace qm
