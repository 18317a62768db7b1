// The per-user "registry": one QSettings store (native format) that every
// subsystem reads and writes through the routines below. A key such as
// "\SOFTWARE\Quillmoor\Options" maps to the group "SOFTWARE/Quillmoor/Options";
// "\Software" and "\SOFTWARE" name the same key, as they would on a
// case-insensitive registry.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>

class QSettings;

namespace qm {

enum class RegRoot { CurrentUser };

// The program key, "\SOFTWARE\Quillmoor".
QString ProgramKey();

// The settings group a registry key text names ("" for the root).
QString RegistryGroup(const QString& key);

// The one store, opened afresh: every call sees what the last write stored.
std::unique_ptr<QSettings> OpenRegistry(RegRoot root = RegRoot::CurrentUser);

// Value := Default, then the stored text when Name exists under Key.
void RegReadString(RegRoot root, const QString& key, const QString& name, QString& value,
                   const QString& defaultValue);
// False when the store cannot be written; nothing is stored then.
bool RegWriteString(RegRoot root, const QString& key, const QString& name, const QString& value);
// Stored as 0 or 1; reads accept 0/1 and true/false, anything else gives Default.
bool RegReadBool(RegRoot root, const QString& key, const QString& name, bool defaultValue);
bool RegWriteBool(RegRoot root, const QString& key, const QString& name, bool value);

}  // namespace qm
