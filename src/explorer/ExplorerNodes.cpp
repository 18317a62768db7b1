#include "explorer/ExplorerNodes.h"

#include <QStringList>

#include "dictionary/DictText.h"

namespace qm::explorer {

namespace {

// The leading digits of a version part as a number; none reads 0.
long long partValue(const QString& part) {
  long long v = 0;
  for (QChar c : part) {
    if (!c.isDigit()) break;
    v = v * 10 + c.digitValue();
    if (v > 1000000000LL) break;
  }
  return v;
}

QString dropWord(int kind) {
  switch (kind) {
    case okTable: return QStringLiteral("Table");
    case okFunction: return QStringLiteral("Function");
    case okPackage: return QStringLiteral("Package");
    case okProcedure: return QStringLiteral("Procedure");
    case okTrigger: return QStringLiteral("Trigger");
    case okJavaSource: return QStringLiteral("Java Source");
    case okJavaClass: return QStringLiteral("Java Class");
    case okJavaResource: return QStringLiteral("Java Resource");
    case okSequence: return QStringLiteral("Sequence");
    default: return {};
  }
}

QString compileWord(int kind) {
  switch (kind) {
    case okFunction: return QStringLiteral("FUNCTION");
    case okPackage:
    case okPackageMember: return QStringLiteral("PACKAGE");
    case okProcedure: return QStringLiteral("PROCEDURE");
    case okTrigger: return QStringLiteral("TRIGGER");
    case okJavaSource: return QStringLiteral("JAVA SOURCE");
    case okJavaClass: return QStringLiteral("JAVA CLASS");
    default: return {};
  }
}

bool isJava(int kind) { return kind == okJavaSource || kind == okJavaClass || kind == okJavaResource; }

}  // namespace

bool VersionAtLeast(const QString& version, const QString& minimum) {
  const QStringList a = version.trimmed().split(QLatin1Char('.'));
  const QStringList b = minimum.trimmed().split(QLatin1Char('.'));
  const qsizetype n = std::max(a.size(), b.size());
  for (qsizetype i = 0; i < n; ++i) {
    const long long x = i < a.size() ? partValue(a[i]) : 0;
    const long long y = i < b.size() ? partValue(b[i]) : 0;
    if (x != y) return x > y;
  }
  return true;
}

int PackageState(const QString& headerStatus, const QString& bodyStatus) {
  if (headerStatus == QLatin1String("INVALID")) return osInvalid;
  if (bodyStatus == QLatin1String("INVALID")) return osInvalidBody;
  return osNone;
}

int TriggerState(const QString& objectStatus, const QString& triggerStatus) {
  const bool invalid = objectStatus == QLatin1String("INVALID");
  const bool disabled = triggerStatus == QLatin1String("DISABLED");
  if (invalid && disabled) return osInvalidDisabled;
  if (invalid) return osInvalid;
  if (disabled) return osDisabled;
  return osNone;
}

QString QualifiedName(const QString& owner, const QString& name) {
  if (owner.isEmpty()) return dict::SqlName(name);
  return dict::SqlName(owner) + QLatin1Char('.') + dict::SqlName(name);
}

QString JavaName(const QString& name) {
  QString inner = name;
  inner.replace(QLatin1Char('"'), QLatin1String("\"\""));
  return QLatin1Char('"') + inner + QLatin1Char('"');
}

QString DropStatement(int kind, const QString& owner, const QString& name) {
  const QString word = dropWord(kind);
  if (word.isEmpty()) return {};
  QString target;
  if (isJava(kind))
    target = owner.isEmpty() ? JavaName(name) : dict::SqlName(owner) + QLatin1Char('.') + JavaName(name);
  else
    target = QualifiedName(owner, name);
  return QStringLiteral("Drop ") + word + QLatin1Char(' ') + target;
}

QList<CompilePass> CompileStatements(int kind, const QString& owner, const QString& name, bool debug) {
  const QString word = compileWord(kind);
  if (word.isEmpty()) return {};
  const QString target = QualifiedName(owner, name);
  const bool package = word == QLatin1String("PACKAGE");
  if (debug) {
    const QString suffix = package ? QStringLiteral("BODY") : QString();
    return {{QStringLiteral("Alter ") + word + QLatin1Char(' ') + target + QStringLiteral(" Compile ") +
                 QStringLiteral(" Debug ") + suffix,
             package ? QStringLiteral("PACKAGE BODY") : word, false}};
  }
  if (kind == okJavaSource || kind == okJavaClass) {
    return {{QStringLiteral("Alter ") + word + QLatin1Char(' ') + dict::SqlName(owner) + QLatin1Char('.') +
                 JavaName(name) + QStringLiteral(" Compile "),
             word, false}};
  }
  QList<CompilePass> passes{{QStringLiteral("Alter ") + word + QLatin1Char(' ') + target + QStringLiteral(" Compile "),
                             word, false}};
  if (package) {
    // The body is compiled as the second pass; its type word keeps the
    // trailing blank it has always had.
    passes.append({QStringLiteral("Alter PACKAGE  ") + target + QStringLiteral(" Compile BODY"),
                   QStringLiteral("PACKAGE BODY"), true});
  }
  return passes;
}

QString CompileInvalidStatement(const QString& objectType, const QString& name) {
  if (objectType == QLatin1String("PACKAGE BODY"))
    return QStringLiteral("Alter Package ") + dict::SqlName(name) + QStringLiteral(" Compile Body");
  return QStringLiteral("Alter ") + objectType + QLatin1Char(' ') + dict::SqlName(name) + QStringLiteral(" Compile");
}

}  // namespace qm::explorer
