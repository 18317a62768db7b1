// The schema explorer: the connected user's objects as a lazily filled
// tree with a name filter, and beside it the legend or the property page
// of the object clicked last.
#pragma once

#include <QRegularExpression>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

#include "dictionary/DictQuery.h"
#include "explorer/ExplorerModel.h"
#include "explorer/ExplorerNodes.h"

class QAction;
class QComboBox;
class QFrame;
class QMenu;
class QProgressDialog;
class QSplitter;
class QTimer;
class QToolBar;
class QToolButton;
class QTreeView;

namespace qm {

namespace oda {
class TOraSession;
}

namespace explorer {
class TPropertyPage;
class TExplorerNode;
class TExplorerModel;
}  // namespace explorer

class TQuillmoorBeta : public QWidget {
  Q_OBJECT
public:
  explicit TQuillmoorBeta(QWidget* parent = nullptr);
  ~TQuillmoorBeta() override;

  oda::TOraSession* Session = nullptr;
  explorer::TPropertyPage* CurrentPage = nullptr;
  explorer::TExplorerNode* LastNode = nullptr;
  bool TimerPhase = false;
  bool ClickPending = false;
  bool RefreshPending = false;
  int BuildCount = 0;

  QWidget* paTree;
  QToolBar* tobaAllObjects;
  QWidget* paExplorer;
  QWidget* paFilter;
  QToolButton* spbuFilter;
  QComboBox* ediFilter;
  QTreeView* trviObjects;
  explorer::TExplorerModel* ObjectsModel;  // what trviObjects shows
  QSplitter* splExplorer;
  QWidget* paProperties;
  QFrame* paDesc;
  QFrame* paLeftLine;
  QFrame* paRigthLine;
  QFrame* paBottomLine;
  QTimer* tmrUpdateTree;
  QMenu* pomeAllObjects;

  QAction* RefreshTreeObjects;
  QAction* CompileInvalidObjects;
  QAction* DeleteObject;
  QAction* CompileDebug;
  QAction* Compile;
  QAction* DataAccessMasive;

  // Clears the tree and rebuilds its root and folders from Session; an
  // unconnected session gives an empty tree.
  void BuildObjectTree();
  // The filter box's expression against Name; an empty or invalid
  // expression lets every name pass.
  bool MatchesFilter(const QString& name);

  explorer::TExplorerNode* AddRootNode(const QString& text);
  explorer::TExplorerNode* AddChildNode(explorer::TExplorerNode* parent, const QString& text);

  void FillTables(explorer::TExplorerNode* node);
  void FillCodeObjects(explorer::TExplorerNode* node, const QString& typeWord);
  void FillPackageMembers(explorer::TExplorerNode* node);
  void FillViews(explorer::TExplorerNode* node);
  void FillSequences(explorer::TExplorerNode* node);
  void FillTriggers(explorer::TExplorerNode* node);
  void FillTableTriggers(explorer::TExplorerNode* node);
  void FillTablespaces(explorer::TExplorerNode* node);
  void FillTypes(explorer::TExplorerNode* node, int kind, const QString& queryText);
  void FillIndexes(explorer::TExplorerNode* node);
  void FillSynonyms(explorer::TExplorerNode* node);

  // Handlers of the tree, the filter box and the timer.
  void trviObjectsExpanding(explorer::TExplorerNode* node);
  void trviObjectsChangeNode();
  void tmrUpdateTreeTimer();
  void ediFilterChange();
  void ediFilterKeyDown(int key);
  void spbuFilterClick();

  // What a click, a double-click, a right-click and the keys do.
  void trviObjectsClick();
  void ShowProperties(explorer::TExplorerNode* node);
  void CopyMenuItems(QMenu* source, QMenu* target);
  void trviObjectsDblClick();
  void trviObjectsContextPopup(const QPoint& pos);
  // True when the key was consumed.
  bool trviObjectsKeyDown(int key);

  void RefreshTreeObjectsExecute();
  void DeleteObjectExecute();
  void CompileExecute() { CompileObject(false); }
  void CompileDebugExecute() { CompileObject(true); }
  void CompileInvalidObjectsExecute();
  void DataAccessMasiveExecute();
  void CompileObject(bool debug);
  void CompileInvalidObjectsRun(QProgressDialog* dialog);
  // The enabled states of the actions for the focused node.
  void UpdateActions();

  // A node's owner, name and container as the pages and commands read them.
  struct Identity {
    QString owner;
    QString name;
    QString container;
  };
  Identity ResolveNode(explorer::TExplorerNode* node) const;
  static int Level(const explorer::TExplorerNode* node);
  static int KindOf(const explorer::TExplorerNode* node);
  static int StateOf(const explorer::TExplorerNode* node);
  void SetState(explorer::TExplorerNode* node, int state);

  // The tree's focus and expansion by node.
  explorer::TExplorerNode* CurrentNode() const;
  void SetCurrentNode(explorer::TExplorerNode* node);
  bool IsExpanded(const explorer::TExplorerNode* node) const;
  void SetExpanded(explorer::TExplorerNode* node, bool expanded);

protected:
  // The server's version text; the folders of newer servers depend on it.
  virtual QString ServerVersionText() const;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void buildLegend();
  void beginUpdate();
  void endUpdate();
  QString loginOwner() const;
  bool underSynonyms(const explorer::TExplorerNode* node) const;
  void forgetLastNodeWithin(explorer::TExplorerNode* node);
  void freePage();
  void layoutLines();
  // Runs a fill's query and hands each row to `row`; a failure is shown
  // and leaves the folder as far as it was filled.
  // `row` appends the node of a row to `out`, or nothing to skip it.
  void fill(explorer::TExplorerNode* node, const QString& sql, const QList<dict::Bind>& binds,
            const std::function<void(dict::DictQuery&, std::vector<explorer::TExplorerNode>& out)>& row);

  int updateDepth_ = 0;
  bool running_ = false;  // Compile Invalid Objects is at work
  QString filterBoxText_;
  QString filterText_;
  bool filterValid_ = true;
  QRegularExpression filterRegex_;
  // The rows of a fill before they are sorted; kept between fills, so a
  // large folder does not grow fresh memory each time.
  std::vector<explorer::TExplorerNode> fillRows_;
  bool fillRowsBusy_ = false;
  explorer::TSimpleFilter simpleFilter_;  // the same answers, cheaper
  bool simpleValid_ = false;
};

}  // namespace qm
