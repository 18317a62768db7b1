/*
 * Lists the compile errors of one stored object and moves an editor's caret to the chosen one.
 * LoadErrors binds the object's name, type and, when asked, owner into the ErrorsQuery statement,
 * fills the tree, shifts line numbers by LineOffset, sizes the columns and makes the first row
 * current. The click, the double-click and the change of the current row all go through
 * moveToSelectedError, which hands the position to MoveCaret when set, or else places Editor's
 * caret itself, and then emits errorMoved. The loading_ flag keeps the rows added by a refill from
 * moving the caret one by one.
 */
#include "editors/FrameMessageView.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "dictionary/DictLists.h"
#include "platform/syn/SynEdit.h"
#include "platform/views/ViewKind.h"

namespace qm {

TfraMessageView::TfraMessageView(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  liviMessage = new QTreeWidget(this);
  liviMessage->setObjectName(QStringLiteral("liviMessage"));
  SetViewKind(liviMessage, ViewKind::List);
  liviMessage->setFrameShape(QFrame::NoFrame);
  liviMessage->setRootIsDecorated(false);
  liviMessage->setEditTriggers(QAbstractItemView::NoEditTriggers);
  liviMessage->setSelectionBehavior(QAbstractItemView::SelectRows);
  liviMessage->setSelectionMode(QAbstractItemView::SingleSelection);
  liviMessage->header()->setSectionsClickable(false);
  liviMessage->setHeaderLabels(
      {QStringLiteral("Description"), QStringLiteral("Line"), QStringLiteral("Column")});
  layout->addWidget(liviMessage);
  // Never squeezed below its header and two errors, whatever shares the
  // window with it.
  const int row = liviMessage->fontMetrics().height() + 6;
  // With a 13-pixel font and a 22-pixel header this is 22 + 2 * 19 + 4 = 64 pixels.
  liviMessage->setMinimumHeight(liviMessage->header()->sizeHint().height() + 2 * row + 4);

  connect(liviMessage, &QTreeWidget::itemClicked, this, [this] { liviMessageClick(); });
  connect(liviMessage, &QTreeWidget::itemDoubleClicked, this, [this] { liviMessageDblClick(); });
  // Only a change of the current row moves the caret, not the refill.
  connect(liviMessage->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
    if (!loading_) liviMessageChange();
  });
}

QString TfraMessageView::ErrorsQuery(bool withOwner) {
  // In the dictionary's order of the errors.
  return withOwner ? QStringLiteral(
                         "Select Text \"Description\", Line \"Line\", Position \"Column\" \n"
                         "from All_errors Where \n"
                         "Name = :ObjectName and\n"
                         "Owner = :ObjectOwner and\n"
                         "Type = :ObjectType\n"
                         "order by Sequence")
                   : QStringLiteral(
                         "Select Text \"Description\", Line \"Line\", Position \"Column\" \n"
                         "from User_errors Where \n"
                         "Name = :ObjectName and\n"
                         "Type = :ObjectType\n"
                         "order by Sequence");
}

void TfraMessageView::LoadErrors(oda::TOraSession* session, const QString& owner, const QString& objectName,
                                 const QString& objectType, bool withOwner) {
  if (!session) return;
  // Bind names and values alternate; the owner pair is added only for the query that uses
  // :ObjectOwner.
  QStringList params{QStringLiteral("OBJECTNAME"), objectName, QStringLiteral("OBJECTTYPE"), objectType};
  if (withOwner) params << QStringLiteral("OBJECTOWNER") << owner;
  loading_ = true;
  try {
    dict::FillListViewFromQuery(*session, ErrorsQuery(withOwner), params, liviMessage);
  } catch (...) {
    loading_ = false;
    throw;
  }
  loading_ = false;
  if (LineOffset != 0) {
    for (int i = 0; i < liviMessage->topLevelItemCount(); ++i) {
      QTreeWidgetItem* item = liviMessage->topLevelItem(i);
      bool ok = false;
      const int line = item->text(1).toInt(&ok);
      if (ok) item->setText(1, QString::number(line + LineOffset));
    }
  }

  const bool any = liviMessage->topLevelItemCount() > 0;
  // Without a panel the frame stands for it.
  if (ErrorPanel) ErrorPanel->setVisible(any);
  if (ErrorSplitter) ErrorSplitter->setVisible(any);
  setVisible(any);
  if (!any) {
    // No rows: nothing is made current, so no move happens and ErrorLine reads as no error.
    ErrorLine = -1;
    return;
  }
  // The description as wide as its longest text; line and column also
  // at least as wide as their captions.
  const QFontMetrics metrics(liviMessage->font());
  int width = 0;
  for (int i = 0; i < liviMessage->topLevelItemCount(); ++i)
    width = std::max(width, metrics.horizontalAdvance(liviMessage->topLevelItem(i)->text(0)));
  liviMessage->setColumnWidth(
      0, width + 2 * liviMessage->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 8);
  for (int c = 1; c < liviMessage->columnCount(); ++c) liviMessage->resizeColumnToContents(c);
  QTreeWidgetItem* first = liviMessage->topLevelItem(0);
  // Making an already current row current again sends no currentRowChanged, so the move is called
  // directly here; otherwise the signal, now that loading_ is false, does it.
  if (liviMessage->currentItem() == first) {
    liviMessageChange();
  } else {
    liviMessage->setCurrentItem(first);
  }
}

bool TfraMessageView::moveToSelectedError() {
  // Neither target: false, so the double-click focuses nothing.
  if (!Editor && !MoveCaret) return false;
  QTreeWidgetItem* item = liviMessage->currentItem();
  if (!item || !item->isSelected()) return false;
  bool lineOk = false, columnOk = false;
  const int line = item->text(1).toInt(&lineOk);
  const int column = item->text(2).toInt(&columnOk);
  // A row whose numbers cannot be read moves nothing.
  if (!lineOk || !columnOk) return false;
  // MoveCaret wins over Editor when both are set.
  if (MoveCaret) {
    ErrorLine = MoveCaret(line, column);
    emit errorMoved();
    return true;
  }
  const int row = std::clamp(line, 1, std::max(1, Editor->LineCount()));
  Editor->SetCaretXY({std::max(1, column), row});
  // Read back from the editor, so ErrorLine is where the caret really landed.
  ErrorLine = Editor->CaretY();
  if (SelectLine) {
    // LineText is 0-based; a 12-character line is selected from column 1 to column 13, just past
    // its last character.
    const int length = static_cast<int>(Editor->LineText(ErrorLine - 1).size());
    Editor->SetSelection({1, ErrorLine}, {length + 1, ErrorLine});
  }
  emit errorMoved();
  return true;
}

void TfraMessageView::liviMessageClick() { moveToSelectedError(); }

void TfraMessageView::liviMessageChange() { moveToSelectedError(); }

void TfraMessageView::liviMessageDblClick() {
  // The MoveCaret path may have no editor, hence the check before focusing.
  if (moveToSelectedError() && Editor) Editor->setFocus();
}

}  // namespace qm
