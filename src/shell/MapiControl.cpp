/*
 * Builds xdg-email's arguments from the message properties and runs it without waiting. Every
 * outcome ends in finish: a refused address, a missing program, a failed start or the exit code.
 * finish calls OnSuccess for code 0 and OnMapiError otherwise, then deletes the object when
 * AutoDelete is set.
 */
#include "shell/MapiControl.h"

#include <QProcess>
#include <QStandardPaths>

namespace qm {

namespace {

// The address as the mail program takes it: no "SMTP:" prefix.
QString plainAddress(const QString& entry) {
  // The prefix test ignores case, so "smtp:a@b" gives "a@b".
  return entry.startsWith(QLatin1String("SMTP:"), Qt::CaseInsensitive) ? entry.mid(5) : entry;
}

}  // namespace

TMapiControl::TMapiControl(QObject* parent) : QObject(parent) {}
TMapiControl::~TMapiControl() = default;

bool TMapiControl::Arguments(QStringList& args) const {
  args = {QStringLiteral("--utf8"), QStringLiteral("--subject"), Subject, QStringLiteral("--body"), Body};
  auto add = [&args](const QString& option, const QStringList& entries) {
    for (const QString& e : entries) {
      const QString address = plainAddress(e.trimmed());
      // An address starting with '-' would be read as an option, so the whole send is refused and
      // args is left partly built.
      if (address.startsWith(QLatin1Char('-'))) return false;
      if (!option.isEmpty()) args << option;
      args << address;
    }
    return true;
  };
  if (!add(QStringLiteral("--cc"), CopyTo) || !add(QStringLiteral("--bcc"), BlindCopyTo)) return false;
  for (const QString& path : AttachedFiles) args << QStringLiteral("--attach") << path;
  // The recipients come last, as plain arguments with no option word.
  return add(QString(), Recipients);
}

void TMapiControl::finish(int code) {
  if (code == 0) {
    if (OnSuccess) OnSuccess(this);
  } else if (OnMapiError) {
    OnMapiError(this, code);
  }
  if (AutoDelete) deleteLater();
}

void TMapiControl::Sendmail() {
  DisplayFileName.clear();
  for (const QString& path : AttachedFiles)
    DisplayFileName << path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
  QStringList args;
  if (!Arguments(args)) return finish(kBadRecipient);
  const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
  if (program.isEmpty()) return finish(kNoMailProgram);
  // xdg-email may wait for the mail program: the answer comes later.
  auto* process = new QProcess(this);
  connect(process, &QProcess::finished, this, [this, process](int exitCode, QProcess::ExitStatus status) {
    process->deleteLater();
    // An abnormal exit, such as a crash, is reported as kFailedToStart instead of its exit code.
    finish(status == QProcess::NormalExit ? exitCode : kFailedToStart);
  });
  connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
    // Other errors are left to the finished handler.
    if (error != QProcess::FailedToStart) return;
    process->deleteLater();
    finish(kFailedToStart);
  });
  process->setProcessChannelMode(QProcess::ForwardedChannels);
  process->start(program, args);
}

}  // namespace qm
