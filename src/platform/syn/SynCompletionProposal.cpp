/*
 * Shows a completion list below the caret of a TSynEdit and inserts the chosen item. It also shows
 * Scintilla call tips with the current parameter highlighted. Execute creates a frameless tool-tip
 * QListView once and reuses it. refilter narrows ItemList to the items starting with the text
 * typed since the word start, through VisibleModel, whose rows map to ItemList indexes in
 * visible_. The editor's event filter opens the list on ShortCut, takes the navigation keys while
 * it is open, and passes other keys to the editor before refiltering. CurrentParameterIndex and
 * ParameterSpan find which argument the caret is in and where that argument lies in the tip.
 */
#include "platform/syn/SynCompletionProposal.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QKeyEvent>
#include <QListView>
#include <QPainter>
#include <QStyledItemDelegate>

#include "platform/syn/SynEdit.h"
#include "platform/syn/TextIndex.h"

namespace qm {

namespace {

class ItemDelegate : public QStyledItemDelegate {
public:
  ItemDelegate(TSynCompletionProposal* owner, QObject* parent) : QStyledItemDelegate(parent), owner_(owner) {}
  // With OnPaintItem set, the style draws the item background with the text left out. The handler
  // then draws the text with a pen for selected or normal text, and when it answers false the
  // default painting is done as well.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    if (owner_->OnPaintItem) {
      QStyleOptionViewItem opt = option;
      initStyleOption(&opt, index);
      const QWidget* w = opt.widget;
      QStyle* style = w ? w->style() : QApplication::style();
      opt.text.clear();
      style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, w);
      const bool selected = option.state & QStyle::State_Selected;
      painter->save();
      painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
      const bool drawn = owner_->OnPaintItem(*painter, option.rect, index.data().toString(), selected);
      painter->restore();
      if (drawn) return;
    }
    QStyledItemDelegate::paint(painter, option, index);
  }

private:
  TSynCompletionProposal* owner_;
};

}  // namespace

// The items shown: a view over ItemList through the visible indexes, so
// that a list of many thousand names opens and narrows without making an
// item object for each.
class TSynCompletionProposal::VisibleModel : public QAbstractListModel {
public:
  explicit VisibleModel(TSynCompletionProposal* owner) : owner_(owner) {}
  int rowCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : static_cast<int>(owner_->visible_.size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole || index.row() < 0 || index.row() >= owner_->visible_.size()) return {};
    return owner_->ItemList.value(owner_->visible_[index.row()]);
  }
  // visible_ is swapped inside a model reset, so the view never reads rows while they change.
  void setRows(QList<int> rows) {
    beginResetModel();
    owner_->visible_ = std::move(rows);
    endResetModel();
  }

private:
  TSynCompletionProposal* owner_;
};

TSynCompletionProposal::TSynCompletionProposal(QObject* parent)
    : QObject(parent), ShortCut(QKeyCombination(Qt::ControlModifier, Qt::Key_Space).toCombined()) {}

// list_ is a top-level window without a parent, so it is deleted here; the model and the delegate
// are its children.
TSynCompletionProposal::~TSynCompletionProposal() { delete list_; }

void TSynCompletionProposal::SetEditor(TSynEdit* editor) {
  if (editor_ == editor) return;
  // Closes the list before moving the filter, so it never stays open for the old editor.
  Close();
  if (editor_) editor_->removeEventFilter(this);
  editor_ = editor;
  if (editor_) editor_->installEventFilter(this);
}

QStringList TSynCompletionProposal::FilterItems(const QStringList& items, const QString& prefix,
                                                bool caseSensitive) {
  QStringList out;
  for (const QString& i : items)
    if (i.startsWith(prefix, caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive)) out.append(i);
  return out;
}

QPoint TSynCompletionProposal::CaretScreenPoint(const TSynEdit& editor) {
  const QPoint p = editor.RowColumnToPixels(editor.CaretXY());
  return editor.viewport()->mapToGlobal(QPoint(p.x(), p.y() + editor.LineHeight()));
}

// Walks left from the caret over word characters that are not in EndOfTokenChr, and answers a
// 0-based column.
int TSynCompletionProposal::wordStartAtCaret() const {
  const RowCol caret = editor_->CaretXY();
  const QString line = editor_->LineText(caret.Row - 1);
  int i = std::min<int>(caret.Column - 1, line.size());
  while (i > 0 && IsWordChar(line[i - 1]) && !EndOfTokenChr.contains(line[i - 1])) --i;
  return i;
}

void TSynCompletionProposal::ExecuteAtCaret() {
  if (editor_) Execute(CaretScreenPoint(*editor_));
}

// OnExecute may veto by clearing canExecute, and nothing opens for an empty ItemList. row_ and
// startColumn_ fix the word being completed, and refilter closes the list once the caret leaves
// that word.
void TSynCompletionProposal::Execute(const QPoint& globalPos) {
  if (!editor_) return;
  Close();
  bool canExecute = true;
  if (OnExecute) OnExecute(canExecute);
  if (!canExecute || ItemList.isEmpty()) return;
  row_ = editor_->CaretY() - 1;
  startColumn_ = wordStartAtCaret();
  if (!list_) {
    list_ = new QListView;
    // A tool tip window never takes the focus: typing goes on in the editor.
    list_->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
    list_->setAttribute(Qt::WA_ShowWithoutActivating);
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setItemDelegate(new ItemDelegate(this, list_));
    list_->setUniformItemSizes(true);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    model_ = new VisibleModel(this);
    list_->setModel(model_);
    // The model becomes a child of list_, so it is freed together with it.
    model_->setParent(list_);
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) {
      SetPosition(index.row());
      Accept();
    });
  }
  list_->move(globalPos);
  refilter();
}

// Open means created, shown and with at least one visible row.
bool TSynCompletionProposal::Active() const { return list_ && !list_->isHidden() && !visible_.isEmpty(); }

void TSynCompletionProposal::Close() {
  if (list_) {
    model_->setRows({});
    list_->hide();
  }
  visible_.clear();
}

QString TSynCompletionProposal::CurrentString() const {
  if (!editor_) return {};
  const RowCol caret = editor_->CaretXY();
  return editor_->LineText(caret.Row - 1).mid(startColumn_, caret.Column - 1 - startColumn_);
}

QStringList TSynCompletionProposal::VisibleItems() const {
  QStringList out;
  for (int i : visible_) out.append(ItemList[i]);
  return out;
}

// -1 while no list has been created.
int TSynCompletionProposal::Position() const { return list_ ? list_->currentIndex().row() : -1; }

void TSynCompletionProposal::SetPosition(int row) {
  if (!list_ || visible_.isEmpty()) return;
  // The row is clamped, so moving past either end stays on the first or last item.
  list_->setCurrentIndex(model_->index(std::clamp(row, 0, static_cast<int>(visible_.size()) - 1)));
}

// The list follows the text typed since the word start. A move off the row or before the word
// start closes it, and so does a non-word or token-ending character or the lack of any match.
// Otherwise the first match is selected and the window is sized to at most NbLinesInWindow rows of
// row 0's height, plus the frame.
void TSynCompletionProposal::refilter() {
  if (!editor_ || !list_) return;
  const RowCol caret = editor_->CaretXY();
  // Leaving the word closes the list.
  if (caret.Row - 1 != row_ || caret.Column - 1 < startColumn_) {
    Close();
    return;
  }
  const QString typed = CurrentString();
  for (QChar c : typed) {
    if (!IsWordChar(c) || EndOfTokenChr.contains(c)) {
      Close();
      return;
    }
  }
  const Qt::CaseSensitivity cs = CaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
  QList<int> matching;
  for (int i = 0; i < ItemList.size(); ++i)
    if (ItemList[i].startsWith(typed, cs)) matching.append(i);
  if (matching.isEmpty()) {
    Close();
    return;
  }
  model_->setRows(std::move(matching));
  SetPosition(0);
  // max(1, ...) keeps the height positive when sizeHintForRow answers 0 or less.
  const int rowHeight = std::max(1, list_->sizeHintForRow(0));
  const int rows = std::min<int>(NbLinesInWindow, visible_.size());
  list_->setFixedSize(Width, rows * rowHeight + 2 * list_->frameWidth());
  list_->show();
}

// InsertList gives the text to insert when it has an entry at the item's index; otherwise the
// shown text is inserted. The list closes before the word from startColumn_ to the caret is
// replaced.
void TSynCompletionProposal::Accept() {
  if (!Active() || !editor_) return;
  const int row = std::clamp(Position(), 0, static_cast<int>(visible_.size()) - 1);
  const int index = visible_[row];
  QString value = index < InsertList.size() ? InsertList[index] : ItemList[index];
  if (OnCodeCompletion) OnCodeCompletion(value, index);
  const RowCol caret = editor_->CaretXY();
  Close();
  editor_->SetSelection({startColumn_ + 1, caret.Row}, caret);
  editor_->SetSelText(value);
}

bool TSynCompletionProposal::eventFilter(QObject* watched, QEvent* event) {
  // forwarding_ lets the key this filter resends to the editor pass through without being filtered
  // a second time.
  if (watched != editor_ || forwarding_) return false;
  if (event->type() == QEvent::FocusOut || event->type() == QEvent::Hide) {
    Close();
    return false;
  }
  if (event->type() != QEvent::KeyPress) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  if (!Active()) {
    if (key->keyCombination().toCombined() == ShortCut) {
      ExecuteAtCaret();
      return true;
    }
    return false;
  }
  // A page moves one row less than the window's row count, and always at least one row.
  const int page = std::max(1, NbLinesInWindow - 1);
  switch (key->key()) {
    case Qt::Key_Up: SetPosition(Position() - 1); return true;
    case Qt::Key_Down: SetPosition(Position() + 1); return true;
    case Qt::Key_PageUp: SetPosition(Position() - page); return true;
    case Qt::Key_PageDown: SetPosition(Position() + page); return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab: Accept(); return true;
    case Qt::Key_Escape: Close(); return true;
    default: break;
  }
  // Everything else is typing: the editor takes it, then the list follows.
  forwarding_ = true;
  // The editor handles the key first, so refilter sees the new text and caret.
  QCoreApplication::sendEvent(editor_, event);
  forwarding_ = false;
  refilter();
  return true;
}

// ---- call tips

int CurrentParameterIndex(const QString& line, int openColumn, int caretColumn) {
  int depth = 0, index = 0;
  bool inString = false;
  const int end = std::min<int>(caretColumn, line.size());
  for (int i = openColumn + 1; i < end; ++i) {
    const QChar c = line[i];
    if (c == u'\'') inString = !inString;
    if (inString) continue;
    if (c == u'(')
      ++depth;
    else if (c == u')') {
      if (depth == 0) return -1;  // the call is closed
      --depth;
    } else if (c == u',' && depth == 0)
      ++index;
  }
  return index;
}

// Answers the start and end offsets of parameter `index` in the tip, after its first '(' and with
// leading blanks skipped. It answers (-1, -1) when there is no '(', when index is negative or when
// index is past the last parameter. Example: "f(a, b)" with index 1 gives (5, 6).
std::pair<int, int> ParameterSpan(const QString& tip, int index) {
  const int open = static_cast<int>(tip.indexOf(u'('));
  if (open < 0 || index < 0) return {-1, -1};
  int depth = 0, current = 0, start = open + 1;
  for (int i = open + 1; i < tip.size(); ++i) {
    const QChar c = tip[i];
    if (c == u'(')
      ++depth;
    else if ((c == u',' && depth == 0) || (c == u')' && depth == 0)) {
      if (current == index) {
        while (start < i && tip[start] == u' ') ++start;
        return {start, i};
      }
      if (c == u')') break;
      ++current;
      start = i + 1;
    } else if (c == u')')
      --depth;
  }
  return {-1, -1};
}

void ShowCallTip(TSynEdit& editor, const QString& tip, int currentParameter) {
  // The tip is anchored at the caret's document position, taken from the 0-based row and column.
  const long pos = editor.PositionOf(editor.CaretY() - 1, editor.CaretX() - 1);
  const QByteArray bytes = tip.toUtf8();
  editor.SendScintilla(QsciScintillaBase::SCI_CALLTIPSHOW, pos, bytes.constData());
  const auto [from, to] = ParameterSpan(tip, currentParameter);
  // Scintilla takes the tip as UTF-8 and the highlight bounds in bytes, so the character offsets
  // become the UTF-8 byte lengths of the text before them. With no parameter found, the highlight
  // is cleared with 0, 0.
  if (from >= 0)
    editor.SendScintilla(QsciScintillaBase::SCI_CALLTIPSETHLT, long(tip.left(from).toUtf8().size()),
                         long(tip.left(to).toUtf8().size()));
  else
    editor.SendScintilla(QsciScintillaBase::SCI_CALLTIPSETHLT, 0L, 0L);
}

void HideCallTip(TSynEdit& editor) { editor.SendScintilla(QsciScintillaBase::SCI_CALLTIPCANCEL); }

}  // namespace qm
