// The compile errors of one stored object, listed under an editor; choosing
// an error moves the editor's caret to it. Shown only while it holds errors.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class QTreeWidget;

namespace qm {

namespace oda {
class TOraSession;
}

class TSynMemo;

class TfraMessageView : public QWidget {
  Q_OBJECT
public:
  explicit TfraMessageView(QWidget* parent = nullptr);

  // Columns "Description", "Line", "Column"; one row an error.
  QTreeWidget* liviMessage;

  // Set by the owner. Without an editor the list moves nothing; the panel
  // holding the frame and the splitter above it are shown and hidden with it.
  QPointer<TSynMemo> Editor;
  QPointer<QWidget> ErrorPanel;
  QPointer<QWidget> ErrorSplitter;
  // Moving to an error selects its whole line.
  bool SelectLine = true;
  // The editor row (1-based) of the error chosen last; -1 for none.
  int ErrorLine = -1;
  // Added to every listed line: the server counts from the line of the
  // unit's keyword, which may stand below the editor's first line.
  int LineOffset = 0;
  // When set, moving to an error calls it with the row's line and column
  // instead of placing the editor's caret; it answers the editor row it
  // chose (ErrorLine).
  std::function<int(int line, int column)> MoveCaret;

  // Lists the object's errors from ALL_ERRORS (with the owner) or
  // USER_ERRORS, shows or hides the frame and moves to the first error.
  // Database errors reach the caller.
  void LoadErrors(oda::TOraSession* session, const QString& owner, const QString& objectName,
                  const QString& objectType, bool withOwner);

  // The list's handlers: each moves the caret to the selected error; the
  // double-click also focuses the editor.
  void liviMessageClick();
  void liviMessageChange();
  void liviMessageDblClick();

  static QString ErrorsQuery(bool withOwner);

signals:
  // After every move to an error (a click, a change of the row, the first
  // row chosen by LoadErrors).
  void errorMoved();

private:
  bool moveToSelectedError();
  bool loading_ = false;
};

}  // namespace qm
