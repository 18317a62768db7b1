// The schema explorer: the connected user's objects as a lazily filled
// tree with a name filter, and beside it the legend or the property page
// of the object clicked last.
#pragma once

#include <QRegularExpression>
#include <QString>
#include <QWidget>
#include <functional>

#include "dictionary/DictQuery.h"

class QAction;
class QComboBox;
class QFrame;
class QMenu;
class QProgressDialog;
class QSplitter;
class QTimer;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace qm {

namespace oda {
class TOraSession;
}

namespace explorer {
class TPropertyPage;
}

class TQuillmoorBeta : public QWidget {
  Q_OBJECT
public:
  explicit TQuillmoorBeta(QWidget* parent = nullptr);
  ~TQuillmoorBeta() override;

  oda::TOraSession* Session = nullptr;
  explorer::TPropertyPage* CurrentPage = nullptr;
  QTreeWidgetItem* LastNode = nullptr;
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
  QTreeWidget* trviObjects;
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

  QTreeWidgetItem* AddRootNode(const QString& text);
  QTreeWidgetItem* AddChildNode(QTreeWidgetItem* parent, const QString& text);

  void FillTables(QTreeWidgetItem* node);
  void FillCodeObjects(QTreeWidgetItem* node, const QString& typeWord);
  void FillPackageMembers(QTreeWidgetItem* node);
  void FillViews(QTreeWidgetItem* node);
  void FillSequences(QTreeWidgetItem* node);
  void FillTriggers(QTreeWidgetItem* node);
  void FillTableTriggers(QTreeWidgetItem* node);
  void FillTablespaces(QTreeWidgetItem* node);
  void FillTypes(QTreeWidgetItem* node, int kind, const QString& queryText);
  void FillIndexes(QTreeWidgetItem* node);
  void FillSynonyms(QTreeWidgetItem* node);

  // Handlers of the tree, the filter box and the timer.
  void trviObjectsExpanding(QTreeWidgetItem* node);
  void trviObjectsChangeNode();
  void tmrUpdateTreeTimer();
  void ediFilterChange();
  void ediFilterKeyDown(int key);
  void spbuFilterClick();

  // What a click, a double-click, a right-click and the keys do.
  void trviObjectsClick();
  void ShowProperties(QTreeWidgetItem* node);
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
  Identity ResolveNode(QTreeWidgetItem* node) const;
  static int Level(const QTreeWidgetItem* node);
  static int KindOf(const QTreeWidgetItem* node);
  static int StateOf(const QTreeWidgetItem* node);
  static void SetState(QTreeWidgetItem* node, int state);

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
  bool underSynonyms(const QTreeWidgetItem* node) const;
  void forgetLastNodeWithin(QTreeWidgetItem* node);
  void freePage();
  void layoutLines();
  // Runs a fill's query and hands each row to `row`; a failure is shown
  // and leaves the folder as far as it was filled.
  // `row` answers the node of a row, parentless, or null to skip it.
  void fill(QTreeWidgetItem* node, const QString& sql, const QList<dict::Bind>& binds,
            const std::function<QTreeWidgetItem*(dict::DictQuery&)>& row);

  int updateDepth_ = 0;
  bool running_ = false;  // Compile Invalid Objects is at work
  QString filterBoxText_;
  QString filterText_;
  bool filterValid_ = true;
  QRegularExpression filterRegex_;
};

}  // namespace qm
