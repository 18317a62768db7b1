#include "editors/dlgConfirmReplace.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace qm {

QRect ConfirmReplacePlacement(const QRect& editorRect, const QSize& dialogSize, int x, int y1, int y2) {
  const int w = editorRect.width(), h = editorRect.height();
  int left;
  if (w > dialogSize.width()) {
    left = x;
    if (left + dialogSize.width() > editorRect.left() + w) left = editorRect.left() + w - dialogSize.width();
  } else {
    left = editorRect.left() - (dialogSize.width() - w) / 2;
  }
  const int top = y2 > editorRect.top() + h * 2 / 3 ? y1 - dialogSize.height() - 4 : y2 + 4;
  return {QPoint(left, top), dialogSize};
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
  lblConfirmation->setFixedSize(261, 44);
  lblConfirmation->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  auto* question = new QHBoxLayout;
  question->addWidget(Image1);
  question->addWidget(lblConfirmation, 1);

  auto button = [this](const char* name, const QString& caption, int result) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(QString::fromLatin1(name));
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
  setGeometry(ConfirmReplacePlacement(editorRect, size(), x, y1, y2));
}

}  // namespace qm
