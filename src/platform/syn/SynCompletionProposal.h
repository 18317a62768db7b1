// Code completion over an editor: a list below the caret that narrows as the
// user types, and call tips. The list is our own popup (items may be drawn
// in two styles); the keyboard stays with the editor, which hands us the
// keys that steer the list.
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <functional>

class QListView;
class QPainter;
class QRect;

namespace qm {

class TSynEdit;

class TSynCompletionProposal : public QObject {
  Q_OBJECT
public:
  explicit TSynCompletionProposal(QObject* parent = nullptr);
  ~TSynCompletionProposal() override;

  TSynEdit* Editor() const { return editor_; }
  void SetEditor(TSynEdit* editor);

  QStringList ItemList;    // what the list shows
  QStringList InsertList;  // what an item inserts, by index; the item itself when absent
  int ShortCut;            // Ctrl+Space
  int NbLinesInWindow = 10;
  int Width = 260;
  bool CaseSensitive = false;
  QString EndOfTokenChr = QStringLiteral("()[].");

  // Before the list opens; fills the lists or sets `canExecute` false.
  std::function<void(bool& canExecute)> OnExecute;
  // Draws one item; answers true when it did (the selection background is
  // already drawn).
  std::function<bool(QPainter& painter, const QRect& rect, const QString& item, bool selected)> OnPaintItem;
  // The value about to be inserted for the item at `index` of ItemList.
  std::function<void(QString& value, int index)> OnCodeCompletion;

  // Opens the list at a screen point for the word before the caret; an
  // empty list (after OnExecute) opens nothing.
  void Execute(const QPoint& globalPos);
  // Opens it one line below the caret.
  void ExecuteAtCaret();
  bool Active() const;
  void Close();

  // The open list: the items matching the typed text, and the chosen one.
  QStringList VisibleItems() const;
  int Position() const;
  void SetPosition(int row);
  QString CurrentString() const;
  // Puts the chosen item in place of the typed text and closes.
  void Accept();

  // Items starting with `prefix`, in their order.
  static QStringList FilterItems(const QStringList& items, const QString& prefix, bool caseSensitive);
  // Screen point one line below the editor's caret.
  static QPoint CaretScreenPoint(const TSynEdit& editor);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void refilter();
  int wordStartAtCaret() const;

  QPointer<TSynEdit> editor_;
  QListView* list_ = nullptr;
  class VisibleModel;
  VisibleModel* model_ = nullptr;
  QList<int> visible_;   // ItemList indexes shown
  int startColumn_ = 0;  // 0-based start of the typed text
  int row_ = 0;          // 0-based caret line when opened
  bool forwarding_ = false;
};

// Call tips: the parameter list of a routine, with the current parameter
// marked. `openColumn` is the 0-based column of the "(".
int CurrentParameterIndex(const QString& line, int openColumn, int caretColumn);
// The character range of parameter `index` inside "name(a, b, c)"-like tip
// text; {-1, -1} when there is none.
std::pair<int, int> ParameterSpan(const QString& tip, int index);
void ShowCallTip(TSynEdit& editor, const QString& tip, int currentParameter);
void HideCallTip(TSynEdit& editor);

}  // namespace qm
