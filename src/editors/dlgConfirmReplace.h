// The question before each replacement of a replace run, shown beside the
// match: Yes, No, Cancel or Yes to all.
#pragma once

#include <QDialog>
#include <QRect>
#include <QString>

class QLabel;
class QPushButton;

namespace qm {

// The dialog's answers (done() values); closing it counts as Cancel.
enum ConfirmReplaceResult : int { crCancel = 2, crYes = 6, crNo = 7, crAll = 10 };

// Where the dialog goes: at the match's X within the editor's rectangle (or
// centred over an editor narrower than the dialog), above the match's line
// (Y1..Y2) when it lies in the lower third, else 4 pixels below it.
QRect ConfirmReplacePlacement(const QRect& editorRect, const QSize& dialogSize, int x, int y1, int y2);
// The placed dialog (its inner rectangle, under a title bar `frameTop` high)
// kept wholly on the screen and off the matched line y1..y2: below the line
// with its title bar, else above it, never over it where the screen allows.
QRect ConfirmReplaceOnScreen(const QRect& placed, const QRect& screen, int y1, int y2, int frameTop);

class TConfirmReplaceDialog : public QDialog {
  Q_OBJECT
public:
  explicit TConfirmReplaceDialog(QWidget* parent = nullptr);

  QLabel* lblConfirmation;
  QLabel* Image1;
  QPushButton* btnReplace;
  QPushButton* btnSkip;
  QPushButton* btnCancel;
  QPushButton* btnReplaceAll;

  // Sets the question for `foundText` and the place (all in screen pixels).
  void PrepareShow(const QRect& editorRect, int x, int y1, int y2, const QString& foundText);
};

}  // namespace qm
