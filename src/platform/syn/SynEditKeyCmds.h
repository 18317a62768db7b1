// The editor's key-stroke table: which command each key runs. A detached
// list that can be read from an editor, changed, given to editors and kept
// in the settings as one text value.
#pragma once

#include <Qsci/qscicommand.h>

#include <QList>
#include <QString>
#include <optional>

class QSettings;
class QsciScintilla;

namespace qm {

struct TSynEditKeyStroke {
  QString Command;    // the command's name, e.g. "LineDown"
  int ShortCut = 0;   // Qt key plus modifiers; 0 for none
  int ShortCut2 = 0;  // the alternative key
  friend bool operator==(const TSynEditKeyStroke&, const TSynEditKeyStroke&) = default;
};

class TSynEditKeyStrokes {
public:
  // The editor's current bindings, one entry per command.
  static TSynEditKeyStrokes FromEditor(QsciScintilla* editor);
  // The bindings a new editor starts with.
  static TSynEditKeyStrokes Defaults();

  // Gives the table to an editor: keys not in the table become unbound.
  void AssignTo(QsciScintilla* editor) const;

  QList<TSynEditKeyStroke>& Items() { return items_; }
  const QList<TSynEditKeyStroke>& Items() const { return items_; }
  int FindCommand(const QString& command) const;  // index or -1
  int FindShortCut(int key) const;                // index of the entry using the key, or -1

  // Binds the command to the keys (0 for none). A key taken from another
  // command leaves that command without it. False for an unknown command or
  // a key the editor cannot bind.
  bool SetShortCut(const QString& command, int shortCut, int shortCut2 = 0);

  // "<Command=LineDown,ShortCut=16777237,ShortCut2=0>" per entry, each in
  // double quotes, separated by commas.
  QString ToText() const;
  // Replaces the table; false (table unchanged) when the text is malformed.
  // Unknown commands are skipped.
  bool FromText(const QString& text);

  void SaveToSettings(QSettings& settings, const QString& key = QStringLiteral("Editor/Keystrokes")) const;
  // Missing value: the table stays as it is.
  void LoadFromSettings(QSettings& settings, const QString& key = QStringLiteral("Editor/Keystrokes"));

  static QString CommandName(QsciCommand::Command command);
  static std::optional<QsciCommand::Command> CommandFromName(const QString& name);
  static bool ValidKey(int key) { return key == 0 || QsciCommand::validKey(key); }

  friend bool operator==(const TSynEditKeyStrokes&, const TSynEditKeyStrokes&) = default;

private:
  QList<TSynEditKeyStroke> items_;
};

}  // namespace qm
