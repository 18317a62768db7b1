/*
 * Unit tests of TExplorerModel and TExplorerNode that need no database. Nodes are built by hand
 * with nodes(), attached with appendChildren or addSorted, and read back through model indexes and
 * a QTreeView. The tests check that indexes and node pointers map to each other, and that the
 * view's focus, expansion and persistent indexes stay on the same nodes when siblings shift,
 * storage grows or children are removed. They also check that sortNodes orders case-insensitively
 * and keeps children with their parents.
 */
#include <gtest/gtest.h>

#include <QTreeView>

#include "explorer/ExplorerModel.h"

namespace {

using namespace qm::explorer;

// Builds detached nodes, one per text, all of kind okTable with nrObject, ready to hand to
// appendChildren.
std::vector<TExplorerNode> nodes(std::initializer_list<const char*> texts) {
  std::vector<TExplorerNode> out;
  for (const char* t : texts) out.emplace_back(QString::fromLatin1(t), okTable, nrObject);
  return out;
}

// Lists the texts of a node's direct children in stored order; unlike the fixture's helper it
// calls text() without a column and needs a non-null parent.
QStringList texts(TExplorerNode* parent) {
  QStringList out;
  for (int i = 0; i < parent->childCount(); ++i) out << parent->child(i)->text();
  return out;
}

TEST(ExplorerModel, IndexesAndNodesAnswerEachOther) {
  TExplorerModel model;
  model.appendChildren(model.root(), nodes({"top"}));
  TExplorerNode* top = model.root()->child(0);
  // The single node under the model's hidden root reports a null parent rather than the root, and
  // its index likewise has an invalid parent.
  EXPECT_FALSE(top->parent());
  model.appendChildren(top, nodes({"a", "b"}));
  // Row 1 under row 0 of the root is "b"; the index built by index() must equal the one indexOf
  // computes from the node pointer.
  const QModelIndex b = model.index(1, 0, model.index(0, 0));
  EXPECT_EQ(model.nodeOf(b), top->child(1));
  EXPECT_EQ(model.indexOf(top->child(1)), b);
  EXPECT_EQ(model.parent(b), model.indexOf(top));
  EXPECT_FALSE(model.parent(model.indexOf(top)).isValid());
  EXPECT_EQ(model.rowCount(model.indexOf(top)), 2);
  EXPECT_EQ(b.data().toString(), "b");
  EXPECT_EQ(b.data(NameRole).toString(), "b");
  // Kind, name and tooltip all come from what the node was constructed with; here name and tooltip
  // both equal the text.
  EXPECT_EQ(b.data(KindRole).toInt(), okTable);
  EXPECT_EQ(b.data(Qt::ToolTipRole).toString(), "b");
  model.setState(top->child(1), osInvalid);
  EXPECT_EQ(b.data(StateRole).toInt(), osInvalid);
  // an arrow before any child
  top->child(0)->ShowIndicator = true;
  // A childless node with ShowIndicator set still answers hasChildren, so the view draws an arrow
  // before anything is loaded; "b" has neither children nor the flag.
  EXPECT_TRUE(model.hasChildren(model.indexOf(top->child(0))));
  EXPECT_FALSE(model.hasChildren(b));
}

TEST(ExplorerModel, MovedSiblingsKeepTheViewOnTheirNodes) {
  TExplorerModel model;
  QTreeView view;
  view.setModel(&model);
  model.appendChildren(model.root(), nodes({"top"}));
  TExplorerNode* top = model.root()->child(0);
  model.appendChildren(top, nodes({"b", "d"}));
  std::vector<TExplorerNode> d1s;
  d1s.emplace_back(QStringLiteral("d1"), okIndex, nrObject);
  model.appendChildren(top->child(1), std::move(d1s));
  view.expand(model.indexOf(top));
  view.setCurrentIndex(model.indexOf(top->child(1)));  // "d"
  // Taken before any sibling moves, so the later checks show the model keeps this persistent index
  // on d1 while its parent "d" changes row.
  const QPersistentModelIndex d1(model.index(0, 0, model.indexOf(top->child(1))));

  // "C" sorts between "b" and "d" by folded case, so "d" moves from row 1 to row 2 and the view's
  // current index must follow it.
  TExplorerNode* c = model.addSorted(top, TExplorerNode(QStringLiteral("C"), okTable, nrObject));
  EXPECT_EQ(texts(top), (QStringList{"b", "C", "d"}));
  EXPECT_EQ(c, top->child(1));
  EXPECT_EQ(model.nodeOf(view.currentIndex())->text(), "d");
  EXPECT_EQ(view.currentIndex().row(), 2);
  EXPECT_EQ(d1.data().toString(), "d1");
  EXPECT_EQ(model.nodeOf(d1)->parent(), top->child(2));

  // appending past the storage's room moves every sibling
  std::vector<TExplorerNode> many;
  // 100 more children bring the count to 3 + 100 = 103; the checks below show focus, the
  // persistent index, d1's parent pointer and the expansion all survive the move.
  for (int i = 0; i < 100; ++i) many.emplace_back(QStringLiteral("z%1").arg(i), okTable, nrObject);
  model.appendChildren(top, std::move(many));
  EXPECT_EQ(top->childCount(), 103);
  EXPECT_EQ(model.nodeOf(view.currentIndex())->text(), "d");
  EXPECT_EQ(d1.data().toString(), "d1");
  EXPECT_EQ(model.nodeOf(d1)->parent(), top->child(2));
  EXPECT_TRUE(view.isExpanded(model.indexOf(top)));

  // Removing the children leaves the persistent index invalid rather than pointing at a freed
  // node.
  model.removeChildren(top);
  EXPECT_EQ(model.rowCount(model.indexOf(top)), 0);
  EXPECT_FALSE(d1.isValid());
}

TEST(ExplorerModel, SortingFoldsCaseAndKeepsChildrenWithTheirNodes) {
  std::vector<TExplorerNode> list = nodes({"b", "a_long_name_0", "A_LONG_NAME_1", "B2", "a"});
  list[0].addChild(TExplorerNode(QStringLiteral("y"), okIndex, nrObject));
  list[0].addChild(TExplorerNode(QStringLiteral("X"), okIndex, nrObject));
  // Folded-case order puts "a" before "a_long_name_0", "A_LONG_NAME_1", "b" and "B2"; "b" moves
  // from index 0 to 3, and its children, added as "y" then "X", come back as "X", "y" with parents
  // pointing at the moved node.
  TExplorerNode::sortNodes(list);
  QStringList order;
  for (const TExplorerNode& n : list) order << n.text();
  EXPECT_EQ(order, (QStringList{"a", "a_long_name_0", "A_LONG_NAME_1", "b", "B2"}));
  TExplorerNode& b = list[3];
  EXPECT_EQ(texts(&b), (QStringList{"X", "y"}));
  EXPECT_EQ(b.child(0)->parent(), &b);
}

}  // namespace
