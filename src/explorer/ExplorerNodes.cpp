/*
 * Turns dictionary facts into the explorer's version checks, state images and statement text, and
 * compiles simple filter patterns into fast matchers. Version strings compare part by part as
 * numbers. Status words map to state values. Drop and compile statements pick a type word by kind,
 * then quote the name: Java names through JavaName, others through dict::SqlName.
 * TSimpleFilter::compile must run before match. It fills atoms_ with one 128-bit ASCII set per
 * pattern position, plus the two anchor flags, and match slides that run of sets along the name.
 */
#include "explorer/ExplorerNodes.h"

#include <QStringList>

#include "dictionary/DictText.h"

namespace qm::explorer {

namespace {

// The leading digits of a version part as a number; none reads 0.
long long partValue(const QString& part) {
  // Digits build the value until the first non-digit, so "12a" reads 12 and "b3" reads 0. Once the
  // value passes 10^9 the loop stops, so a very long run of digits cannot keep growing it.
  long long v = 0;
  for (QChar c : part) {
    if (!c.isDigit()) break;
    v = v * 10 + c.digitValue();
    if (v > 1000000000LL) break;
  }
  return v;
}

// Kinds not listed give an empty word, which DropStatement turns into an empty statement.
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

// A package member compiles under the word "PACKAGE", and CompileStatements then treats it as a
// package.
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

// Example: "9.2.0.1.0" against "8.0.5" decides at the first part (9 > 8), giving true. "10.1"
// against "10.1.0" pads the missing third part with 0, every part is equal, and equality answers
// true.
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
  // An invalid specification outranks an invalid body.
  if (headerStatus == QLatin1String("INVALID")) return osInvalid;
  if (bodyStatus == QLatin1String("INVALID")) return osInvalidBody;
  return osNone;
}

int TriggerState(const QString& objectStatus, const QString& triggerStatus) {
  const bool invalid = objectStatus == QLatin1String("INVALID");
  const bool disabled = triggerStatus == QLatin1String("DISABLED");
  // Both conditions together have their own state, checked before either alone.
  if (invalid && disabled) return osInvalidDisabled;
  if (invalid) return osInvalid;
  if (disabled) return osDisabled;
  return osNone;
}

QString QualifiedName(const QString& owner, const QString& name) {
  // An empty owner leaves the name unqualified.
  if (owner.isEmpty()) return dict::SqlName(name);
  return dict::SqlName(owner) + QLatin1Char('.') + dict::SqlName(name);
}

QString JavaName(const QString& name) {
  QString inner = name;
  // Embedded quotes are doubled, so a"b becomes "a""b".
  inner.replace(QLatin1Char('"'), QLatin1String("\"\""));
  return QLatin1Char('"') + inner + QLatin1Char('"');
}

QString DropStatement(int kind, const QString& owner, const QString& name) {
  const QString word = dropWord(kind);
  if (word.isEmpty()) return {};
  QString target;
  // For Java kinds only the name is force-quoted. The owner still goes through dict::SqlName.
  if (isJava(kind))
    target = owner.isEmpty() ? JavaName(name) : dict::SqlName(owner) + QLatin1Char('.') + JavaName(name);
  else
    target = QualifiedName(owner, name);
  return QStringLiteral("Drop ") + word + QLatin1Char(' ') + target;
}

// Example: a plain okPackage compile gives two passes. The first is "Alter PACKAGE <target>
// Compile " checked as PACKAGE. The second compiles the body, checked as PACKAGE BODY with
// bodyPass set.
QList<CompilePass> CompileStatements(int kind, const QString& owner, const QString& name, bool debug) {
  const QString word = compileWord(kind);
  if (word.isEmpty()) return {};
  const QString target = QualifiedName(owner, name);
  const bool package = word == QLatin1String("PACKAGE");
  // Debug builds a single pass. For a package it appends BODY and checks the body type.
  if (debug) {
    const QString suffix = package ? QStringLiteral("BODY") : QString();
    return {{QStringLiteral("Alter ") + word + QLatin1Char(' ') + target + QStringLiteral(" Compile ") +
                 QStringLiteral(" Debug ") + suffix,
             package ? QStringLiteral("PACKAGE BODY") : word, false}};
  }
  // Java source and class keep their name's case by quoting it through JavaName instead of
  // QualifiedName.
  if (kind == okJavaSource || kind == okJavaClass) {
    return {{QStringLiteral("Alter ") + word + QLatin1Char(' ') + dict::SqlName(owner) + QLatin1Char('.') +
                 JavaName(name) + QStringLiteral(" Compile "),
             word, false}};
  }
  QList<CompilePass> passes{
      {QStringLiteral("Alter ") + word + QLatin1Char(' ') + target + QStringLiteral(" Compile "), word,
       false}};
  if (package) {
    // The body is compiled as the second pass; its type word keeps the
    // trailing blank it has always had.
    passes.append({QStringLiteral("Alter PACKAGE  ") + target + QStringLiteral(" Compile BODY"),
                   QStringLiteral("PACKAGE BODY"), true});
  }
  return passes;
}

QString CompileInvalidStatement(const QString& objectType, const QString& name) {
  // A package body needs its own statement form. Any other type word is placed into the statement
  // as given.
  if (objectType == QLatin1String("PACKAGE BODY"))
    return QStringLiteral("Alter Package ") + dict::SqlName(name) + QStringLiteral(" Compile Body");
  return QStringLiteral("Alter ") + objectType + QLatin1Char(' ') + dict::SqlName(name) +
         QStringLiteral(" Compile");
}

}  // namespace qm::explorer

namespace qm::explorer {

// c >> 6 picks one of the two 64-bit words and c & 63 the bit, so only codes below 128 fit.
// Example: 'a' (97) sets word 1, bit 33. It then recurses with 'A' (65), which sets word 1, bit 1
// and sets bit 33 again.
void TSimpleFilter::Atom::add(char16_t c) {
  bits[c >> 6] |= quint64(1) << (c & 63);
  // caseless: a letter takes its other case too
  if (c >= 'a' && c <= 'z')
    add(char16_t(c - ('a' - 'A')));
  else if (c >= 'A' && c <= 'Z')
    bits[(c + 32) >> 6] |= quint64(1) << ((c + 32) & 63);
}

namespace {

bool printable(char16_t c) { return c >= 0x20 && c < 0x7F; }
bool alnum(char16_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

bool TSimpleFilter::compile(const QString& pattern) {
  // Clearing first lets one filter be recompiled for a new pattern.
  atoms_.clear();
  anchorStart_ = anchorEnd_ = false;
  const qsizetype n = pattern.size();
  qsizetype i = 0;
  auto at = [&pattern](qsizetype k) { return pattern[k].unicode(); };
  if (i < n && at(i) == '^') {
    anchorStart_ = true;
    ++i;
  }
  qsizetype end = n;
  // Backslashes just before the "$" are counted. An even count means the "$" itself is bare:
  // "a\\$" anchors, while "a\$" keeps "$" as an escaped literal.
  if (end > i && at(end - 1) == '$') {
    // an escaped "$" is a plain one
    qsizetype slashes = 0;
    for (qsizetype k = end - 2; k >= i && at(k) == '\\'; --k) ++slashes;
    if (slashes % 2 == 0) {
      anchorEnd_ = true;
      --end;
    }
  }
  while (i < end) {
    const char16_t c = at(i);
    if (!printable(c)) return false;
    Atom a;
    if (c == '\\') {
      // a backslash before punctuation stands for it; before a letter or a
      // digit it is a class or a reference
      if (i + 1 >= end) return false;
      const char16_t e = at(i + 1);
      if (!printable(e) || alnum(e) || e == ' ') return false;
      a.add(e);
      i += 2;
    } else if (c == '[') {
      ++i;
      // "[^", "[]" and "[:" mean more than a plain set
      if (i >= end || at(i) == '^' || at(i) == ']' || at(i) == '[') return false;
      bool closed = false;
      bool any = false;
      while (i < end) {
        const char16_t x = at(i);
        if (x == ']') {
          closed = true;
          ++i;
          break;
        }
        if (!printable(x) || x == '\\' || x == '[') return false;
        // A '-' is literal when it comes first in the set or just before ']'. Example: "[a-]"
        // takes 'a' and '-'.
        if (x == '-' && any && i + 1 < end && at(i + 1) != ']') return false;  // a range without its start
        // Example: "[a-c]" adds a, b and c, each with its other case. A range running downward,
        // like "[c-a]", is refused.
        if (i + 2 < end && at(i + 1) == '-' && at(i + 2) != ']') {
          const char16_t hi = at(i + 2);
          if (!printable(hi) || hi == '\\' || hi == '[' || hi < x) return false;
          for (char16_t k = x; k <= hi; ++k) a.add(k);
          i += 3;
        } else {
          a.add(x);
          ++i;
        }
        any = true;
      }
      // "[" with no closing bracket, or a set that took nothing, is refused.
      if (!closed || !any) return false;
    } else if (alnum(c) || c == '_' || c == ' ' || c == '-' || c == '#' || c == '@' || c == '=' || c == ',' ||
               c == ':' || c == ';' || c == '"' || c == '\'' || c == '%' || c == '&' || c == '!' ||
               c == '<' || c == '>' || c == '/' || c == '~' || c == '`') {
      // Each accepted literal becomes a one-character set, caseless for letters.
      a.add(c);
      ++i;
    } else {
      return false;  // . * + ? { } ( ) | ] ^ $ and the like
    }
    atoms_.push_back(a);
  }
  return true;
}

// No bounds check is made here: match only calls this when at plus the atom count fits within the
// name.
bool TSimpleFilter::matchesAt(const char16_t* s, qsizetype at) const {
  for (size_t k = 0; k < atoms_.size(); ++k)
    if (!atoms_[k].has(s[at + qsizetype(k)])) return false;
  return true;
}

int TSimpleFilter::match(const QString& name) const {
  const qsizetype n = name.size();
  const auto* s = reinterpret_cast<const char16_t*>(name.constData());
  for (qsizetype k = 0; k < n; ++k)
    if (s[k] >= 0x80) return -1;
  const qsizetype m = qsizetype(atoms_.size());
  // "$" matches at the end and before a newline that ends the name.
  auto endsAt = [&](qsizetype pos) { return pos == n || (pos == n - 1 && s[pos] == '\n'); };
  if (anchorStart_) {
    // Anchored at the start, only position 0 is tried. Example: "^ab$" against "AB\n" matches at
    // 0, and endsAt(2) holds because the final character is a newline, so it answers 1.
    if (m > n || !matchesAt(s, 0)) return 0;
    return !anchorEnd_ || endsAt(m) ? 1 : 0;
  }
  // Every start from 0 to n - m is tried. With no atoms, position 0 already matches, so an empty
  // unanchored pattern answers 1 for any ASCII name.
  for (qsizetype at = 0; at + m <= n; ++at)
    if (matchesAt(s, at) && (!anchorEnd_ || endsAt(at + m))) return 1;
  return 0;
}

}  // namespace qm::explorer
