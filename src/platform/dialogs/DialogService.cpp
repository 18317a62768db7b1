/*
 * Supplies the program's dialogs through one replaceable DialogService. Dialogs() returns the
 * service set by SetDialogService, or else a widget-based one built on QMessageBox, QInputDialog
 * and QFileDialog. The free functions forward to it, so tests can swap in their own service. Every
 * message box goes through exec, which forces plain text and widens the box. The file dialogs
 * share a remembered folder: each opens at a path resolved against it, and a confirmed choice
 * moves it.
 */
#include "platform/dialogs/DialogService.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

#include "platform/version/AppInfo.h"

namespace qm {
namespace {

QString appTitle() { return ApplicationTitle(); }

// Dialogs sit on the active window, or stand alone when no window is active.
QWidget* dialogParent() { return QApplication::activeWindow(); }

// A message box sizes itself to its text; a short text left the title cut
// ("Qu... .9"). The box is made wide enough for its title and the title
// bar's buttons.
int exec(QMessageBox& box) {
  // No text of the program is markup, and some come from outside (network
  // messages, server errors).
  box.setTextFormat(Qt::PlainText);
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
    QFont titleFont = box.font();
    titleFont.setBold(true);
    // 160 px is added to the width of the title in bold, so a title 240 px wide asks for a 400 px
    // row. The spacer spans every column of a new bottom row.
    const int width = QFontMetrics(titleFont).horizontalAdvance(box.windowTitle()) + 160;
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
  }
  // A line without blanks (a file's path) is not broken where the screen
  // holds it whole: the box grows to its width.
  if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
    const QFontMetrics metrics(label->font());
    int longest = 0;
    for (const QString& line : box.text().split(u'\n'))
      if (!line.contains(u' ') && !line.contains(u'\t'))
        longest = std::max(longest, metrics.horizontalAdvance(line));
    const QScreen* screen = box.screen();
    // The label never grows past the screen's available width less 200 px; without a screen, the
    // longest line itself is the limit.
    const int room = screen ? screen->availableGeometry().width() - 200 : longest;
    // One average character width is added so the line does not wrap at its exact width. Text
    // whose every line has a blank keeps the default wrapping.
    if (longest > 0) label->setMinimumWidth(std::min(longest + metrics.averageCharWidth(), room));
  }
  return box.exec();
}

class WidgetDialogService final : public DialogService {
public:
  void showMessage(const QString& text) override {
    QMessageBox box(QMessageBox::NoIcon, appTitle(), text, QMessageBox::Ok, dialogParent());
    exec(box);
  }

  int messageDlg(const QString& text, MsgDlgType type, int buttons) override {
    // Each button flag with its Qt button and its result. The same table maps the requested flags
    // in and the clicked button back out.
    static const struct {
      MsgDlgBtn btn;
      QMessageBox::StandardButton std;
      ModalResult result;
    } map[] = {
        {mbYes, QMessageBox::Yes, mrYes},
        {mbNo, QMessageBox::No, mrNo},
        {mbOK, QMessageBox::Ok, mrOk},
        {mbCancel, QMessageBox::Cancel, mrCancel},
        {mbAbort, QMessageBox::Abort, mrAbort},
        {mbRetry, QMessageBox::Retry, mrRetry},
        {mbIgnore, QMessageBox::Ignore, mrIgnore},
        {mbAll, QMessageBox::YesToAll, mrAll},
    };
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString caption = appTitle();
    switch (type) {
      case MsgDlgType::Warning:
        icon = QMessageBox::Warning;
        // Typed boxes get a fixed caption for their kind; Custom keeps the application title and
        // shows no icon.
        caption = QStringLiteral("Warning");
        break;
      case MsgDlgType::Error:
        icon = QMessageBox::Critical;
        caption = QStringLiteral("Error");
        break;
      case MsgDlgType::Information:
        icon = QMessageBox::Information;
        caption = QStringLiteral("Information");
        break;
      case MsgDlgType::Confirmation:
        icon = QMessageBox::Question;
        caption = QStringLiteral("Confirm");
        break;
      case MsgDlgType::Custom: break;
    }
    QMessageBox::StandardButtons std;
    for (const auto& m : map)
      if (buttons & m.btn) std |= m.std;
    // When `buttons` has no known flag, an OK button is still shown.
    if (!std) std = QMessageBox::Ok;
    QMessageBox box(icon, caption, text, std, dialogParent());
    const int clicked = exec(box);
    for (const auto& m : map)
      if (clicked == m.std) return m.result;
    // A result that is not in the table gives mrCancel when Cancel was offered, else mrNone.
    return (buttons & mbCancel) ? mrCancel : mrNone;
  }

  void showError(const QString& text) override {
    QMessageBox box(QMessageBox::Critical, appTitle(), text, QMessageBox::Ok, dialogParent());
    exec(box);
  }

  bool inputQuery(const QString& caption, const QString& prompt, QString& value) override {
    bool ok = false;
    // The field starts with the current value, which is replaced only when the user confirms.
    QString answer = QInputDialog::getText(dialogParent(), caption, prompt, QLineEdit::Normal, value, &ok);
    if (ok) value = answer;
    return ok;
  }

  QString getOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                          const QString& filter) override {
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
  }
  QStringList getOpenFileNames(QWidget* parent, const QString& caption, const QString& dir,
                               const QString& filter) override {
    return QFileDialog::getOpenFileNames(parent, caption, dir, filter);
  }
  QString getSaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                          const QString& filter) override {
    return QFileDialog::getSaveFileName(parent, caption, dir, filter);
  }
  QString getExistingDirectory(QWidget* parent, const QString& caption, const QString& dir) override {
    return QFileDialog::getExistingDirectory(parent, caption, dir);
  }

  // Every kind sounds the same system beep.
  void beep(BeepKind) override { QApplication::beep(); }
};

WidgetDialogService& defaultService() {
  static WidgetDialogService service;
  return service;
}

// The service installed by SetDialogService; null means the default one is used. This slot does
// not own it.
DialogService* current = nullptr;

}  // namespace

bool DialogService::printDialog(QWidget* parent, QPrinter& printer) {
  // Without a parent the dialog sits on the active window; the result is true only when the dialog
  // is accepted.
  QPrintDialog dialog(&printer, parent ? parent : dialogParent());
  return dialog.exec() == QDialog::Accepted;
}

bool DialogService::pageSetupDialog(QWidget* parent, QPrinter& printer) {
  QPageSetupDialog dialog(&printer, parent ? parent : dialogParent());
  return dialog.exec() == QDialog::Accepted;
}

void DialogService::printPreview(QWidget* parent, QPrinter& printer,
                                 const std::function<void(QPrinter&)>& paint) {
  QPrintPreviewDialog dialog(&printer, parent ? parent : dialogParent());
  dialog.resize(900, 700);
  // Each preview repaint calls `paint` with the dialog's printer. Capturing by reference is fine
  // because exec blocks until the dialog closes.
  QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&](QPrinter* p) { paint(*p); });
  dialog.exec();
}

DialogService& Dialogs() { return current ? *current : defaultService(); }

// Returns the previous service so the caller can restore it; null goes back to the default one.
DialogService* SetDialogService(DialogService* service) {
  DialogService* previous = current;
  current = service;
  return previous;
}

void ShowMessage(const QString& text) { Dialogs().showMessage(text); }
int MessageDlg(const QString& text, MsgDlgType type, int buttons) {
  return Dialogs().messageDlg(text, type, buttons);
}
void ShowError(const QString& text) { Dialogs().showError(text); }
bool InputQuery(const QString& caption, const QString& prompt, QString& value) {
  return Dialogs().inputQuery(caption, prompt, value);
}
void MessageBeep(BeepKind kind) { Dialogs().beep(kind); }

namespace {

// The folder remembered for the file dialogs; it is empty until something is remembered.
QString& currentDirectorySlot() {
  static QString folder;
  return folder;
}

// The folder a confirmed choice stands in.
void rememberFolderOf(const QString& chosen, bool isFolder) {
  // An empty choice means the dialog was cancelled and changes nothing. For a file, the folder
  // that holds it is kept.
  if (chosen.isEmpty()) return;
  SetCurrentDirectory(isFolder ? chosen : QFileInfo(chosen).absolutePath());
}

}  // namespace

QString CurrentDirectory() {
  const QString& folder = currentDirectorySlot();
  // No folder yet, or one that has since been removed, falls back to the home folder.
  return folder.isEmpty() || !QFileInfo(folder).isDir() ? QDir::homePath() : folder;
}

void SetCurrentDirectory(const QString& folder) {
  // Ignores anything that is not an existing folder, and stores the absolute path cleaned of "."
  // and ".." parts.
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) return;
  currentDirectorySlot() = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

QString InCurrentDirectory(const QString& path) {
  // "~/x" is taken from the home folder. Any other relative path is resolved against
  // CurrentDirectory, e.g. "sql/a.sql" under /home/u/work gives /home/u/work/sql/a.sql. An
  // absolute path is only cleaned.
  if (path.startsWith(QLatin1String("~/"))) return QDir::homePath() + path.mid(1);
  return QDir::cleanPath(QDir(CurrentDirectory()).absoluteFilePath(path));
}

QString OpenFileDialog(QWidget* parent, const QString& caption, const QString& path, const QString& filter) {
  // The dialog opens at the path resolved by InCurrentDirectory, and a confirmed file moves the
  // remembered folder to its folder.
  const QString chosen = Dialogs().getOpenFileName(parent, caption, InCurrentDirectory(path), filter);
  rememberFolderOf(chosen, false);
  return chosen;
}

QString SaveFileDialog(QWidget* parent, const QString& caption, const QString& path, const QString& filter) {
  const QString chosen = Dialogs().getSaveFileName(parent, caption, InCurrentDirectory(path), filter);
  rememberFolderOf(chosen, false);
  return chosen;
}

QString DirectoryDialog(QWidget* parent, const QString& caption, const QString& path) {
  const QString chosen = Dialogs().getExistingDirectory(parent, caption, InCurrentDirectory(path));
  // A chosen folder is remembered itself, not its parent.
  rememberFolderOf(chosen, true);
  return chosen;
}

}  // namespace qm
