/*
 * Reads and writes the program's options for the current user through the Reg* helpers, each value
 * under the program key followed by a subkey. It also keeps one table of the stored values and
 * their defaults. Integers are stored as text and parsed when read. ReadOption and ReadOptionBool
 * take their defaults from the table, so every caller falls back to the same value.
 */
#include "services/uniRegistry.h"

#include <QCoreApplication>
#include <QDir>
#include <algorithm>

#include "platform/registry/RegFiles.h"

namespace qm {

namespace {
// The subkey starts with a backslash, as kOptionsKey and kMRUKey do, so it is appended to
// ProgramKey() without a separator.
QString fullKey(const QString& subKey) { return ProgramKey() + subKey; }
}  // namespace

QString ReadRegString(const QString& name, const QString& defaultValue, const QString& subKey) {
  QString value;
  RegReadString(RegRoot::CurrentUser, fullKey(subKey), name, value, defaultValue);
  return value;
}

// A failed write stores nothing and is not reported: the option keeps its
// old value, as the store's readers expect.
void WriteRegString(const QString& name, const QString& value, const QString& subKey) {
  RegWriteString(RegRoot::CurrentUser, fullKey(subKey), name, value);
}

bool ReadRegBool(const QString& name, bool defaultValue, const QString& subKey) {
  return RegReadBool(RegRoot::CurrentUser, fullKey(subKey), name, defaultValue);
}

void WriteRegBool(const QString& name, bool value, const QString& subKey) {
  RegWriteBool(RegRoot::CurrentUser, fullKey(subKey), name, value);
}

int ReadRegInt(const QString& name, int defaultValue, const QString& subKey) {
  bool ok = false;
  // The default is passed as text, so a missing value parses back to it. The text is trimmed
  // first, so " 42 " reads 42, while "abc" or "12.5" gives defaultValue.
  const int n = ReadRegString(name, QString::number(defaultValue), subKey).trimmed().toInt(&ok);
  return ok ? n : defaultValue;
}

int ReadRegInt(const QString& name, int defaultValue, int low, int high, const QString& subKey) {
  // Suppose DBMSOutPutBuffer is stored as "500" and the range is
  // kDbmsOutputBufferMin..kDbmsOutputBufferMax; the read then gives 2000. std::clamp needs low not
  // above high.
  return std::clamp(ReadRegInt(name, defaultValue, subKey), low, high);
}

const std::vector<RegValueDef>& RegistryValues() {
  // Built once, on the first call, as a function-local static. b stores a boolean's default as "1"
  // or "0"; s stores text.
  static const std::vector<RegValueDef> table = [] {
    const QString o = kOptionsKey, m = kMRUKey;
    auto b = [](const QString& k, const char* n, bool d) {
      return RegValueDef{k, QString::fromLatin1(n), true, d ? "1" : "0"};
    };
    auto s = [](const QString& k, const char* n, const QString& d) {
      return RegValueDef{k, QString::fromLatin1(n), false, d};
    };
    // findDef takes the first entry that matches, so each subkey/name pair should appear only
    // once.
    return std::vector<RegValueDef>{
        b(o, "AutoCommit", false),
        b(o, "SQLMonitor", false),
        b(o, "UseOCI7", false),
        b(o, "ExecThread", false),
        b(o, "NetOption", false),
        b(o, "ReadAlias", false),
        b(o, "SavePassWord", false),
        s(o, "OracleHome", QStringLiteral("Default")),
        s(o, "DBMSOutPutBuffer", QStringLiteral("20000")),
        s(o, "ConnectMode", QStringLiteral("0")),
        b(o, "GetUserObjects", true),
        b(o, "GetSysObjects", true),
        b(o, "GetStandarObjs", true),
        b(o, "ShowExplorerHeader", true),
        b(o, "CommentColumns", false),
        s(o, "ExternalEditor", QString()),
        b(o, "WantsReturns", false),
        b(o, "RowAutoHeight", false),
        b(o, "AutoSearch", false),
        b(o, "NotifyActive", true),
        b(o, "SearchBackwards", false),
        b(o, "SearchCaseSensitive", false),
        b(o, "SearchFromCaret", true),
        b(o, "SearchSelectionOnly", false),
        b(o, "SearchTextAtCaret", true),
        b(o, "SearchWholeWords", false),
        s(m, "FindTokens", QString()),
        s(m, "ReplaceTokens", QString()),
        s(m, "QMRCurrentDirectory", QString()),  // the home folder, see below
        s(m, "Filter", QString()),
        s(m, "Search", QString()),
    };
  }();
  return table;
}

namespace {
// Both the subkey and the name must match exactly, with case. An unknown pair gives nullptr.
const RegValueDef* findDef(const QString& name, const QString& subKey) {
  for (const RegValueDef& d : RegistryValues())
    if (d.subKey == subKey && d.name == name) return &d;
  return nullptr;
}
}  // namespace

QString DefaultRegString(const QString& name, const QString& subKey) {
  // The file dialogs start in the user's home until one is used; never in
  // the program's own folder, where the user's files do not belong.
  if (subKey == kMRUKey && name == QLatin1String("QMRCurrentDirectory"))
    return QDir::homePath() + QLatin1Char('/');
  const RegValueDef* d = findDef(name, subKey);
  return d ? d->defaultText : QString();
}

bool DefaultRegBool(const QString& name, const QString& subKey) {
  const RegValueDef* d = findDef(name, subKey);
  // Only the text "1" is true; an unknown name gives false.
  return d && d->defaultText == QLatin1String("1");
}

QString ReadOption(const QString& name, const QString& subKey) {
  // With nothing stored, this gives the table's default, for example "20000" for DBMSOutPutBuffer.
  return ReadRegString(name, DefaultRegString(name, subKey), subKey);
}

bool ReadOptionBool(const QString& name, const QString& subKey) {
  return ReadRegBool(name, DefaultRegBool(name, subKey), subKey);
}

}  // namespace qm
