#include "platform/registry/RegFiles.h"

#include <QSettings>

#include "platform/registry/SettingsFile.h"

namespace qm {

QString ProgramKey() { return QStringLiteral("\\SOFTWARE\\Quillmoor"); }

QString RegistryGroup(const QString& key) {
  QStringList parts;
  const QStringList raw =
      QString(key).replace(QLatin1Char('/'), QLatin1Char('\\')).split(QLatin1Char('\\'), Qt::SkipEmptyParts);
  for (int i = 0; i < raw.size(); ++i) {
    QString part = raw[i].trimmed();
    if (part.isEmpty()) continue;
    // The registry ignores case; the two spellings the program uses for
    // its top keys must land on one group.
    if (parts.isEmpty() && part.compare(QLatin1String("software"), Qt::CaseInsensitive) == 0)
      part = QStringLiteral("SOFTWARE");
    else if (parts.size() == 1 && parts[0] == QLatin1String("SOFTWARE") &&
             part.compare(QLatin1String("quillmoor"), Qt::CaseInsensitive) == 0)
      part = QStringLiteral("Quillmoor");
    parts << part;
  }
  return parts.join(QLatin1Char('/'));
}

std::unique_ptr<QSettings> OpenRegistry(RegRoot) {
  return std::make_unique<QSettings>(SettingsFormat(), QSettings::UserScope, QStringLiteral("Quillmoor"),
                                     QStringLiteral("Quillmoor"));
}

namespace {

QString valuePath(const QString& key, const QString& name) {
  const QString group = RegistryGroup(key);
  return group.isEmpty() ? name : group + QLatin1Char('/') + name;
}

// Writes one value; when the file cannot take it, the value is taken back
// too, so that a later write of another value does not store it after all.
bool store(QSettings& s, const QString& path, const QVariant& value) {
  if (!s.isWritable()) return false;
  const QVariant before = s.value(path);
  s.setValue(path, value);
  s.sync();
  if (s.status() == QSettings::NoError) return true;
  if (before.isValid())
    s.setValue(path, before);
  else
    s.remove(path);
  return false;
}

}  // namespace

void RegReadString(RegRoot root, const QString& key, const QString& name, QString& value,
                   const QString& defaultValue) {
  value = defaultValue;
  auto s = OpenRegistry(root);
  const QVariant v = s->value(valuePath(key, name));
  if (v.isValid()) value = v.toString();
}

bool RegWriteString(RegRoot root, const QString& key, const QString& name, const QString& value) {
  auto s = OpenRegistry(root);
  return store(*s, valuePath(key, name), value);
}

bool RegReadBool(RegRoot root, const QString& key, const QString& name, bool defaultValue) {
  auto s = OpenRegistry(root);
  const QVariant v = s->value(valuePath(key, name));
  if (!v.isValid()) return defaultValue;
  const QString text = v.toString().trimmed();
  bool ok = false;
  const qlonglong n = text.toLongLong(&ok);
  if (ok) return n != 0;
  if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
  if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return false;
  return defaultValue;  // a hand-edited value that is no boolean
}

bool RegWriteBool(RegRoot root, const QString& key, const QString& name, bool value) {
  auto s = OpenRegistry(root);
  return store(*s, valuePath(key, name), value ? 1 : 0);
}

}  // namespace qm
