// The main window's file commands: open, save, save as, the recent files,
// the round trip through an external editor and the help files.
#include "shell/MainWindowLayer.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QProcess>
#include <QUrl>
#include <QVBoxLayout>

#include "platform/dialogs/DialogService.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/DataFolder.h"
#include "platform/syn/SynEdit.h"
#include "services/AppErrors.h"
#include "services/Companions.h"
#include "services/uniRegistry.h"
#include "shell/frmMDIMain.h"

namespace qm {

namespace {

// Waits for the external program; nothing of the main window runs meanwhile,
// but it still repaints. The program's end closes it, nothing else.
class TWaitForProgram final : public QDialog {
public:
  TWaitForProgram(QWidget* parent, const QString& program) : QDialog(parent) {
    setObjectName(QStringLiteral("WaitForProgram"));
    setWindowTitle(QStringLiteral("Edit with ..."));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Waiting for %1 to end ...").arg(program), this));
  }
  void reject() override {}  // Escape and the close button must not leave the program behind
};

// The text between the common start and end of two texts: the part that
// changed, so that a change elsewhere keeps its marks and the caret.
struct Difference {
  qsizetype start = 0, oldLength = 0;
  QString with;
};
Difference difference(const QString& before, const QString& after) {
  qsizetype start = 0;
  const qsizetype shorter = std::min(before.size(), after.size());
  while (start < shorter && before[start] == after[start]) ++start;
  qsizetype tail = 0;
  while (tail < shorter - start && before[before.size() - 1 - tail] == after[after.size() - 1 - tail]) ++tail;
  return {start, before.size() - start - tail, after.mid(start, after.size() - start - tail)};
}

}  // namespace

QWidget* TforMDIMain::EditorForm(TSynMemo* editor) const {
  if (!editor) return nullptr;
  for (QWidget* w = editor; w; w = w->parentWidget())
    if (qobject_cast<QMdiSubWindow*>(w->parentWidget())) return w;
  return const_cast<TforMDIMain*>(this);
}

void TforMDIMain::OpenFileExecute() {
  const QString name =
      OpenFileDialog(this, QString(), QString(),
                     QStringLiteral("SQL files (*.sql *.pkg);;Plain text files (*.txt);;All files (*)"));
  if (name.isEmpty()) return;
  try {
    OpenFileByName(name);
  } catch (const std::exception& e) {
    ShowError(ErrorMessage(e));
  }
}

void TforMDIMain::SaveExecute() {
  TSynMemo* editor = FocusedEditor();
  SaveFileExecute(EditorForm(editor), editor);
}

void TforMDIMain::SaveAsExecute() {
  TSynMemo* editor = FocusedEditor();
  SaveAsFileExecute(EditorForm(editor), editor);
}

void TforMDIMain::MRUManagerClick(const QString& fileName) {
  try {
    OpenFileByName(fileName);
  } catch (const std::exception& e) {
    ShowError(ErrorMessage(e));
  }
}

QString TforMDIMain::ExternalEditorBuffer() {
  return QDir(DataFolder()).filePath(QStringLiteral("buffer.sql"));
}

void TforMDIMain::EditWithExecute() { RunExternalEditor(FocusedEditor()); }

void TforMDIMain::RunExternalEditor(TSynMemo* target) {
  QPointer<TSynMemo> editor = target;
  if (!editor || editor->ReadOnly()) return;
  QString path = ReadRegString(QStringLiteral("ExternalEditor"), QString());
  if (path.isEmpty()) {
    path = OpenFileDialog(this, QString(), QString(),
                          QStringLiteral("Programs files (*);;Bat text files (*.sh);;All files (*)"));
    if (path.isEmpty()) return;
    WriteRegString(QStringLiteral("ExternalEditor"), path);
  }
  // A program file, or else a command line such as "code --wait".
  QString program = path;
  QStringList arguments;
  if (!QFileInfo(path).isFile()) {
    arguments = QProcess::splitCommand(path);
    program = arguments.isEmpty() ? path : arguments.takeFirst();
  }

  const QString buffer = ExternalEditorBuffer();
  const QStringList lines = editor->Lines();
  const QString before = lines.join(QLatin1Char('\n'));
  QDir().mkpath(QFileInfo(buffer).path());
  // Lines end in a line break, as text files do: an editor that adds the
  // last one brings back the same text.
  QString error;
  if (!WriteFileAtomically(buffer, (before + QLatin1Char('\n')).toUtf8(), &error)) {
    ShowError(QStringLiteral("Cannot create file \"%1\". %2").arg(buffer, error));
    return;
  }

  QProcess process;
  process.setWorkingDirectory(QFileInfo(buffer).path());
  process.setProcessChannelMode(QProcess::ForwardedChannels);
  process.setInputChannelMode(QProcess::ForwardedInputChannel);
  TWaitForProgram wait(this, QFileInfo(program).fileName());
  connect(&process, &QProcess::finished, &wait, &QDialog::accept);
  connect(&process, &QProcess::errorOccurred, &wait, [&wait](QProcess::ProcessError e) {
    if (e != QProcess::FailedToStart) return;
    wait.accept();
  });
  process.start(program, arguments << buffer);
  if (!process.waitForStarted()) {
    ShowError(QStringLiteral("Cannot start the external editor \"%1\": %2").arg(path, process.errorString()));
    return;
  }
  if (process.state() != QProcess::NotRunning) wait.exec();
  if (process.state() != QProcess::NotRunning) process.waitForFinished(-1);

  QString after;
  try {
    after = LoadTextFile(buffer);
    if (after.endsWith(QLatin1Char('\n'))) after.chop(1);
  } catch (const std::exception& e) {
    ShowError(ErrorMessage(e));
    return;
  }
  if (!editor || after == before) return;
  // Only the part that changed is replaced, in the document's own breaks.
  const Difference d = difference(before, after);
  const LineTable table(lines);
  auto at = [&](qsizetype offset) {
    const int line = table.lineOf(int(offset));
    return RowCol{int(offset) - table.lineStart(line) + 1, line + 1};
  };
  QString with = d.with;
  with.replace(QLatin1Char('\n'), LineBreakText(editor->DocumentLineBreak()));
  editor->BeginUpdate();
  editor->SetSelection(at(d.start), at(d.start + d.oldLength));
  editor->SetSelText(with);
  editor->EndUpdate();
}

QString TforMDIMain::HelpFilePath(const QString& fileName) {
  QStringList dirs{QCoreApplication::applicationDirPath()};
  dirs << DataFolders();
  for (const QString& dir : dirs) {
    const QString path = QDir(dir).filePath(fileName);
    if (QFileInfo(path).isFile()) return path;
  }
  return {};
}

// Missing files and viewers are not reported: the files are not shipped.
void TforMDIMain::meitOracleSqlCodesClick() {
  if (const QString path = HelpFilePath(QStringLiteral("SqlCodes.chm")); !path.isEmpty())
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void TforMDIMain::meitOracleSQLSyntaxClick() {
  if (const QString path = HelpFilePath(QStringLiteral("OraSql.chm")); !path.isEmpty())
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

}  // namespace qm
