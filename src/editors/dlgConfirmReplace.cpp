/*
 * Builds the modal question asked before each replacement and works out where it appears.
 * ConfirmReplacePlacement picks a rectangle from the editor's rectangle and the matched line,
 * ConfirmReplaceOnScreen then moves that rectangle onto the screen and off the line, and
 * PrepareShow sets the question, sizes the dialog and runs the two in that order. Each button ends
 * the dialog through done() with its own ConfirmReplaceResult value.
 */
#include "editors/dlgConfirmReplace.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

namespace qm {

QRect ConfirmReplacePlacement(const QRect& editorRect, const QSize& dialogSize, int x, int y1, int y2) {
  const int w = editorRect.width(), h = editorRect.height();
  int left;
  // Example: an editor at left 100 and 400 wide, a dialog 300 wide, x 250: 250 + 300 = 550 passes
  // the editor's right edge 500, so left becomes 200. An editor 200 wide gives left = 100 - 50 =
  // 50, centred.
  if (w > dialogSize.width()) {
    left = x;
    if (left + dialogSize.width() > editorRect.left() + w) left = editorRect.left() + w - dialogSize.width();
  } else {
    left = editorRect.left() - (dialogSize.width() - w) / 2;
  }
  // The lower third is tested with integer arithmetic; either way a 4-pixel gap separates the
  // dialog from the line.
  const int top = y2 > editorRect.top() + h * 2 / 3 ? y1 - dialogSize.height() - 4 : y2 + 4;
  return {QPoint(left, top), dialogSize};
}

QRect ConfirmReplaceOnScreen(const QRect& placed, const QRect& screen, int y1, int y2, int frameTop) {
  QRect r = placed;
  // `placed` is the inner rectangle, so placing it below adds the title bar's height, while the
  // title bar of a dialog above sits over its own top and only counts in the fit test.
  const int below = y2 + 4 + frameTop;    // the title bar under the line
  const int above = y1 - 4 - r.height();  // the whole dialog over it
  const bool fitsBelow = below + r.height() <= screen.bottom() + 1;
  const bool fitsAbove = above - frameTop >= screen.top();
  // The side ConfirmReplacePlacement chose is kept if it fits or if neither side fits; otherwise
  // the other side is used.
  if (r.top() > y1) {  // meant below the line
    r.moveTop(fitsBelow || !fitsAbove ? below : above);
  } else {
    r.moveTop(fitsAbove || !fitsBelow ? above : below);
  }
  // QRect's right() and bottom() are one less than left + width and top + height, hence the +1.
  // This final clamp can still cover the line when the screen is too small.
  r.moveLeft(std::max(screen.left(), std::min(r.left(), screen.right() + 1 - r.width())));
  r.moveTop(std::max(screen.top() + frameTop, std::min(r.top(), screen.bottom() + 1 - r.height())));
  return r;
}

TConfirmReplaceDialog::TConfirmReplaceDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("ConfirmReplaceDialog"));
  setWindowTitle(QStringLiteral("Confirm replace"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setModal(true);

  Image1 = new QLabel(this);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
  Image1->setAlignment(Qt::AlignTop);
  lblConfirmation = new QLabel(this);
  lblConfirmation->setObjectName(QStringLiteral("lblConfirmation"));
  lblConfirmation->setWordWrap(true);
  // The fixed label size keeps the dialog the same size whatever text it asks about.
  lblConfirmation->setFixedSize(261, 44);
  lblConfirmation->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  auto* question = new QHBoxLayout;
  question->addWidget(Image1);
  question->addWidget(lblConfirmation, 1);

  auto button = [this](const char* name, const QString& caption, int result) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(QString::fromLatin1(name));
    // Only btnReplace stays a default button, so Enter answers Yes whichever button has focus.
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, [this, result] { done(result); });
    return b;
  };
  btnReplace = button("btnReplace", QStringLiteral("&Yes"), crYes);
  btnReplace->setDefault(true);
  btnSkip = button("btnSkip", QStringLiteral("&No"), crNo);
  btnCancel = button("btnCancel", QStringLiteral("Cancel"), crCancel);
  btnReplaceAll = button("btnReplaceAll", QStringLiteral("Yes to &all"), crAll);
  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {btnReplace, btnSkip, btnCancel, btnReplaceAll}) buttons->addWidget(b);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(question);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  adjustSize();
}

void TConfirmReplaceDialog::PrepareShow(const QRect& editorRect, int x, int y1, int y2,
                                        const QString& foundText) {
  lblConfirmation->setText(QStringLiteral("Replace this occurence of \"%1\"?").arg(foundText));
  // size() must be current before it feeds the placement.
  adjustSize();  // its real size, not the default of a dialog never shown
  const QRect placed = ConfirmReplacePlacement(editorRect, size(), x, y1, y2);
  // The screen under the match decides the bounds; the dialog's own screen is the fallback.
  const QScreen* s = QGuiApplication::screenAt(QPoint(x, y1));
  if (!s) s = screen();
  // The title bar's height: known once shown, else the style's.
  const int frameTop = isVisible() || testAttribute(Qt::WA_WState_Created)
                           ? std::max(0, geometry().top() - frameGeometry().top())
                           : 0;
  const int titleBar =
      frameTop > 0 ? frameTop : style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
  // Without any screen the unclamped placement is used.
  setGeometry(s ? ConfirmReplaceOnScreen(placed, s->availableGeometry(), y1, y2, titleBar) : placed);
}

}  // namespace qm
