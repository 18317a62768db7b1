// The program's own options: one value each under "\SOFTWARE\Quillmoor"
// followed by a subkey ("\Options" or "\MRU").
#pragma once

#include <QString>
#include <vector>

namespace qm {

inline const QString kOptionsKey = QStringLiteral("\\Options");
inline const QString kMRUKey = QStringLiteral("\\MRU");

QString ReadRegString(const QString& name, const QString& defaultValue, const QString& subKey = kOptionsKey);
void WriteRegString(const QString& name, const QString& value, const QString& subKey = kOptionsKey);
bool ReadRegBool(const QString& name, bool defaultValue, const QString& subKey = kOptionsKey);
void WriteRegBool(const QString& name, bool value, const QString& subKey = kOptionsKey);

// An integer option stored as text; a text that is no integer gives Default.
int ReadRegInt(const QString& name, int defaultValue, const QString& subKey = kOptionsKey);
// The same, held to the range its control allows (a hand-edited value
// outside it takes the nearest end).
int ReadRegInt(const QString& name, int defaultValue, int low, int high, const QString& subKey = kOptionsKey);

// DBMSOutPutBuffer's range, as the Options dialog allows it.
inline constexpr int kDbmsOutputBufferMin = 2000;
inline constexpr int kDbmsOutputBufferMax = 1000000;

// The stored values with fixed defaults, so every reader uses the same one.
struct RegValueDef {
  QString subKey;
  QString name;
  bool isBool;
  QString defaultText;  // "0"/"1" for booleans
};
const std::vector<RegValueDef>& RegistryValues();
// The default of a value of the table (empty / false when unknown).
QString DefaultRegString(const QString& name, const QString& subKey = kOptionsKey);
bool DefaultRegBool(const QString& name, const QString& subKey = kOptionsKey);
// Read with the table's default.
QString ReadOption(const QString& name, const QString& subKey = kOptionsKey);
bool ReadOptionBool(const QString& name, const QString& subKey = kOptionsKey);

}  // namespace qm
