// Every message box, question, input box and file dialog of the program goes
// through one service, so tests can replace it with a scripted double that
// records each text and answers as the test chose.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QPrinter;
class QWidget;

namespace qm {

enum class MsgDlgType { Warning, Error, Information, Confirmation, Custom };

// Buttons, combinable.
enum MsgDlgBtn : int {
  mbYes = 0x01,
  mbNo = 0x02,
  mbOK = 0x04,
  mbCancel = 0x08,
  mbAbort = 0x10,
  mbRetry = 0x20,
  mbIgnore = 0x40,
  mbAll = 0x80,
};
constexpr int mbYesNo = mbYes | mbNo;
constexpr int mbYesNoCancel = mbYes | mbNo | mbCancel;
constexpr int mbOKCancel = mbOK | mbCancel;

enum ModalResult : int {
  mrNone = 0,
  mrOk = 1,
  mrCancel = 2,
  mrAbort = 3,
  mrRetry = 4,
  mrIgnore = 5,
  mrYes = 6,
  mrNo = 7,
  mrAll = 8,
};

// The system sounds the program asks for (MessageBeep's values).
enum class BeepKind { Default = 0, Information = 64, Warning = 48, Error = 16, Question = 32 };

class DialogService {
public:
  virtual ~DialogService() = default;

  // A plain message box with the application's title and an OK button.
  virtual void showMessage(const QString& text) = 0;
  // A message dialog with an icon and buttons; answers a ModalResult.
  virtual int messageDlg(const QString& text, MsgDlgType type, int buttons) = 0;
  // The application's error box (error icon, OK).
  virtual void showError(const QString& text) = 0;
  // An input box; false when cancelled (value then unchanged).
  virtual bool inputQuery(const QString& caption, const QString& prompt, QString& value) = 0;

  // File choosers: an empty answer means cancelled.
  virtual QString getOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                                  const QString& filter) = 0;
  virtual QStringList getOpenFileNames(QWidget* parent, const QString& caption, const QString& dir,
                                       const QString& filter) = 0;
  virtual QString getSaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                                  const QString& filter) = 0;
  virtual QString getExistingDirectory(QWidget* parent, const QString& caption, const QString& dir) = 0;

  virtual void beep(BeepKind kind) = 0;

  // Printing, on a printer the caller keeps. The print and page-setup
  // dialogs answer false when cancelled; the preview calls `paint` whenever
  // it needs the pages and prints from its own button.
  virtual bool printDialog(QWidget* parent, QPrinter& printer);
  virtual bool pageSetupDialog(QWidget* parent, QPrinter& printer);
  virtual void printPreview(QWidget* parent, QPrinter& printer, const std::function<void(QPrinter&)>& paint);
};

// The service in use. Never null: the Qt widgets service unless replaced.
DialogService& Dialogs();
// Installs `service` (not owned; null restores the default) and answers the
// one it replaces.
DialogService* SetDialogService(DialogService* service);

// The operations under the names the windows use.
void ShowMessage(const QString& text);
int MessageDlg(const QString& text, MsgDlgType type, int buttons);
void ShowError(const QString& text);
bool InputQuery(const QString& caption, const QString& prompt, QString& value);
void MessageBeep(BeepKind kind);

// The program's current directory: where the file dialogs start and the
// folder the export dialogs propose. The home folder until a file dialog
// confirms a choice, whose folder it then becomes; the main window keeps it
// between runs. Setting a path that is no folder changes nothing.
QString CurrentDirectory();
void SetCurrentDirectory(const QString& folder);
// `path` as the file dialogs take it: a relative one (a proposed name such
// as "ExpGrid.xml", or nothing) in the current directory.
QString InCurrentDirectory(const QString& path);

// The file dialogs under the names the windows use, through the service:
// each starts at `path` (InCurrentDirectory), and a confirmed choice moves
// the current directory to its folder. An empty answer means cancelled.
QString OpenFileDialog(QWidget* parent, const QString& caption, const QString& path, const QString& filter);
QString SaveFileDialog(QWidget* parent, const QString& caption, const QString& path, const QString& filter);
QString DirectoryDialog(QWidget* parent, const QString& caption, const QString& path);

}  // namespace qm
