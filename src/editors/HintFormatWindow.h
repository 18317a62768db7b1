// The parameter hint: a small floating window under the caret that shows the
// parameter lists of the routine being called (one line per overload, the
// modes in colour) with the parameter being typed in bold. It never takes
// the focus; the editors move and hide it.
#pragma once

#include <QLabel>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

class QTimer;

namespace qm {

// The hint text's markup as rich text: everything escaped, then "<b>",
// "</b>" and "<c:NAME>" (a colour until the next one) turned into styled
// runs; line breaks kept.
QString HintRichText(const QString& tagged);

// The hint text with parameter `n` (0-based) of every "(...)" group in bold
// and the bold marks it had before removed. n < 0 bolds nothing. A group
// with fewer parameters stays plain; bold never starts at a line end.
QString BoldParameter(const QString& tagged, int n);

// What Enter puts after the "(": the first parameter list of the hint's
// plain text without its "(" and on one line, or only ")" when the routine
// has no parameters.
QString HintInsertText(const QString& plain);

// Where the hint goes: the text's size widened by a tenth (bold runs are
// wider), at most the screen's width, at `point` unless it would cross the
// screen's right edge, then moved left to end there.
QRect HintGeometry(QSize textSize, QPoint point, const QRect& screen);

class THintFormat : public QLabel {
  Q_OBJECT
public:
  // Hidden until ShowHint; owned by `owner` but a window of its own.
  explicit THintFormat(QWidget* owner);

  // Shows `text` at the screen point; `startCol` is the 1-based editor
  // column of the "(" that opened it.
  void ShowHint(const QString& text, const QPoint& screenPoint, int startCol);
  // Bolds the parameter the user is in, from the line's text up to the
  // 1-based column `col`; restarts the idle timer.
  void SetActualParam(const QString& lineText, int col);

  // The text without its tags; setting it keeps the tags for drawing.
  QString Text() const;
  void SetText(const QString& tagged);
  QString TaggedText() const { return text_; }
  int StartCol() const { return startCol_; }

  // Milliseconds without an update before the hint hides itself (60 s).
  int Interval() const;
  void SetInterval(int ms);

  // Showing, as the editors ask it; false hides, true shows again.
  bool Enabled() const;
  void SetEnabled(bool on);
  void Hide();

protected:
  void mousePressEvent(QMouseEvent* event) override;

private:
  QString text_;
  int startCol_ = 0;
  QTimer* timer_;
};

}  // namespace qm
