// The settings file (~/.config/Quillmoor/Quillmoor.conf): INI text in the
// form Qt's own INI store writes, so older files read as before. It is read
// line by line: a damaged line (a section header without "]", bytes that
// are no text, a value with an open quote, a line of megabytes) costs only
// itself, and every other setting is kept. It is written through a checked
// flush, so a full disk keeps the old file.
#pragma once

#include <QByteArray>
#include <QSettings>
#include <QString>
#include <QStringList>

namespace qm {

// What a read found wrong, line by line ("line 7: a section header without
// \"]\""), in file order.
struct SettingsDamage {
  QStringList lines;
  bool isEmpty() const { return lines.isEmpty(); }
};

// The longest line a settings file may hold; a longer one is damage.
constexpr qsizetype kMaxSettingsLine = 1 << 20;

// The settings an INI text holds; what cannot be read goes to `damage`.
QSettings::SettingsMap ReadSettingsText(const QByteArray& text, SettingsDamage* damage = nullptr);
// The INI text of `map`, as Qt's INI store writes it.
QByteArray SettingsText(const QSettings::SettingsMap& map);

// The store format every QSettings of the program uses ("conf" files read
// and written by the two routines above); registered and made the default on
// first use.
QSettings::Format SettingsFormat();

// Reads the settings file at start. When it is damaged, the damaged file is
// kept beside it (name + ".damaged"), a clean file with every setting that
// could be read takes its place, and the answer says so for the user, once.
// Empty when the file is sound or missing.
QString RepairSettingsFile(const QString& path);

}  // namespace qm
