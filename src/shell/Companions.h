// The main window's companions in their least form: the editor settings,
// DBMS output switch, recent files, mail slot, settings saver, SQL window,
// package editor and explorer. Each keeps the name and the operations the
// main window calls, so the full versions replace them without touching it.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>

class QsciScintilla;
class QLocalServer;
class QMenu;
class QTreeWidget;

namespace qm::oda {
class TOraSession;
}

namespace qm {

// Gives an editor the program's editor settings (font, tabs, LF line ends).
void ApplyEditorSettings(QsciScintilla* editor);

// Enables (with the stored DBMSOutPutBuffer) or disables DBMS output on the
// session; an error is shown in a plain message box.
void SetDbmsOutput(oda::TOraSession* session, bool enable);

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

// The settings saver: loads after the main window's creation, saves after
// its destruction.
class TPropsSaver : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;
  void LoadProperties() {}
  void SaveProperties() {}
};

// Reads a text file as the editors do; throws std::runtime_error with
// "Cannot open file ..." when it cannot.
QString LoadTextFile(const QString& path);

// The SQL window.
class TforSQL : public QWidget {
  Q_OBJECT
public:
  explicit TforSQL(QWidget* parent = nullptr);
  QsciScintilla* ediSQL = nullptr;
  QString FileName;
  QDateTime FileAge;
  void setPopupMenu(QMenu* menu);
  void LoadFromFile(const QString& path);
  void UpdateCaption();
};

// The PL/SQL package editor.
class TforEditPLSQL : public QWidget {
  Q_OBJECT
public:
  explicit TforEditPLSQL(QWidget* parent = nullptr);
  QsciScintilla* ediPackage = nullptr;
  oda::TOraSession* Session = nullptr;
  QString FileName;
  void LoadFromFile(oda::TOraSession* session, const QString& path);
};

// The schema explorer.
class TQuillmoorBeta : public QWidget {
  Q_OBJECT
public:
  explicit TQuillmoorBeta(QWidget* parent = nullptr);
  oda::TOraSession* Session = nullptr;
  QTreeWidget* tree = nullptr;
  int BuildCount = 0;
  // An unconnected session gives an empty tree.
  void BuildObjectTree();
};

}  // namespace qm
