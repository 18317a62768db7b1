// The explorer tree's nodes and the item model the view reads them through.
// A folder's children live side by side in one vector: a folder of many
// thousand objects is one allocation and one insert for the view.
#pragma once

#include <QAbstractItemModel>
#include <QString>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "explorer/ExplorerNodes.h"

namespace qm::explorer {

class TExplorerModel;

class TExplorerNode {
public:
  TExplorerNode() = default;
  TExplorerNode(QString text, int kind, int role) : Text(std::move(text)), Kind(kind), Role(role) {}
  TExplorerNode(TExplorerNode&& o) noexcept
      : Text(std::move(o.Text)),
        Kind(o.Kind),
        State(o.State),
        Role(o.Role),
        ShowIndicator(o.ShowIndicator),
        parent_(o.parent_),
        children_(std::move(o.children_)),
        synonym_(std::move(o.synonym_)) {
    relink();
  }
  TExplorerNode& operator=(TExplorerNode&& o) noexcept;
  TExplorerNode(const TExplorerNode&) = delete;
  TExplorerNode& operator=(const TExplorerNode&) = delete;

  QString Text;
  int Kind = -1;
  int State = osNone;
  int Role = nrNone;
  // Shows an arrow before it has children (a table: its folders come on
  // first expansion).
  bool ShowIndicator = false;

  const QString& text(int = 0) const { return Text; }
  // The object's name as the dictionary holds it.
  const QString& objectName() const { return synonym_ && !synonym_->name.isNull() ? synonym_->name : Text; }
  // The schema of an object reached through a synonym; null otherwise.
  const QString& owner() const;
  void setOwnerAndName(const QString& owner, const QString& name);
  // Null at the top level, as for a tree's top-level item.
  TExplorerNode* parent() const { return parent_ && !parent_->isRoot_ ? parent_ : nullptr; }
  int childCount() const { return int(children_.size()); }
  TExplorerNode* child(int i) { return i >= 0 && i < childCount() ? &children_[size_t(i)] : nullptr; }
  int indexOfChild(const TExplorerNode* c) const;
  int row() const { return parent_ ? parent_->indexOfChild(this) : -1; }

  // Children added before the node joins the model.
  TExplorerNode& addChild(TExplorerNode&& c);

  // Case-insensitive order of siblings, letters of either case together.
  static bool less(const TExplorerNode& a, const TExplorerNode& b);
  // Sorts `nodes` (and their children, all levels) by less().
  static void sortNodes(std::vector<TExplorerNode>& nodes);
  // `from` in the order of less() (only that level), moved into a vector of
  // its own size; `from` is left with moved-from nodes.
  static std::vector<TExplorerNode> sortedOut(std::vector<TExplorerNode>& from);

private:
  friend class TExplorerModel;
  // The children's parent pointer after a move.
  void relink() {
    for (TExplorerNode& c : children_) c.parent_ = this;
  }

  TExplorerNode* parent_ = nullptr;
  bool isRoot_ = false;  // the model's invisible top
  std::vector<TExplorerNode> children_;
  // Few nodes stand for a synonym's object: theirs is kept aside, which
  // keeps every other node small.
  struct Synonym {
    QString owner;
    QString name;  // null: the text
  };
  std::unique_ptr<Synonym> synonym_;
};

class TExplorerModel : public QAbstractItemModel {
  Q_OBJECT
public:
  explicit TExplorerModel(QObject* parent = nullptr);

  // The invisible node above the top level.
  TExplorerNode* root() { return &root_; }
  TExplorerNode* nodeOf(const QModelIndex& index) const;
  QModelIndex indexOf(const TExplorerNode* node) const;

  void clear();
  // Appends `nodes` below `parent` in one insert.
  void appendChildren(TExplorerNode* parent, std::vector<TExplorerNode>&& nodes);
  // Adds one node and sorts the siblings again; the nodes keep their place
  // for the view. Answers the new node.
  TExplorerNode* addSorted(TExplorerNode* parent, TExplorerNode&& node);
  void removeChildren(TExplorerNode* parent);
  void setState(TExplorerNode* node, int state);

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& index) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  bool hasChildren(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
  TExplorerNode root_;
};

}  // namespace qm::explorer
