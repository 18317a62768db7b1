/*
 * Holds the explorer's tree as nodes that own their children by value in vectors, and exposes it
 * to Qt views as a one-column item model whose internal pointers are node addresses. A node's
 * address changes whenever its sibling vector reallocates or is reordered, so appendChildren and
 * addSorted rebuild every persistent index from row paths taken before the move and reset parent_
 * on each moved child. Sorting folds ASCII letters to upper case, breaks ties case-sensitively,
 * and uses a packed prefix key to spare string comparisons in large lists. The tree is changed
 * through the model's methods so views hear of each insert, removal, reorder and state change.
 */
#include "explorer/ExplorerModel.h"

#include <algorithm>
#include <iterator>
#include <numeric>

#include "explorer/ExplorerImages.h"

namespace qm::explorer {

// ---------------------------------------------------------------- node

TExplorerNode& TExplorerNode::operator=(TExplorerNode&& o) noexcept {
  // relink runs last, only after every member, children included, has arrived.
  if (this == &o) return *this;
  Text = std::move(o.Text);
  Kind = o.Kind;
  State = o.State;
  Role = o.Role;
  ShowIndicator = o.ShowIndicator;
  parent_ = o.parent_;
  children_ = std::move(o.children_);
  synonym_ = std::move(o.synonym_);
  relink();
  return *this;
}

// Returns a reference to a static empty string when there is no synonym, so the reference stays
// valid for callers.
const QString& TExplorerNode::owner() const {
  static const QString none;
  return synonym_ ? synonym_->owner : none;
}

void TExplorerNode::setOwnerAndName(const QString& owner, const QString& name) {
  // Only two null strings drop the synonym; ("", "") is not null and still allocates one.
  if (owner.isNull() && name.isNull()) {
    synonym_.reset();
    return;
  }
  synonym_ = std::make_unique<Synonym>(Synonym{owner, name});
}

int TExplorerNode::indexOfChild(const TExplorerNode* c) const {
  // The row comes from pointer arithmetic into the contiguous children vector; a null child, a
  // child of another parent or an address outside the vector gives -1.
  if (!c || c->parent_ != this || children_.empty()) return -1;
  const std::ptrdiff_t i = c - children_.data();
  return i >= 0 && i < std::ptrdiff_t(children_.size()) ? int(i) : -1;
}

// The returned reference lasts only until this node's children next grow.
TExplorerNode& TExplorerNode::addChild(TExplorerNode&& c) {
  children_.push_back(std::move(c));  // a reallocation relinks each moved child
  children_.back().parent_ = this;
  return children_.back();
}

namespace {

// Case-insensitive; dictionary names are mostly ASCII, which needs no
// folding tables.
int foldCompare(const QString& a, const QString& b) {
  const qsizetype n = std::min(a.size(), b.size());
  const QChar* pa = a.constData();
  const QChar* pb = b.constData();
  for (qsizetype i = 0; i < n; ++i) {
    char16_t x = pa[i].unicode(), y = pb[i].unicode();
    // At the first non-ASCII code unit, the remainders of both strings are compared with Qt's
    // case-insensitive compare.
    if (x >= 0x80 || y >= 0x80) return QString::compare(a.mid(i), b.mid(i), Qt::CaseInsensitive);
    // Folding to upper case means '_' (0x5F) sorts after 'Z' (0x5A), so "A_B" comes after "AZB".
    if (x >= 'a' && x <= 'z') x -= 'a' - 'A';
    if (y >= 'a' && y <= 'z') y -= 'a' - 'A';
    if (x != y) return x < y ? -1 : 1;
  }
  // With an equal common part, the shorter text sorts first: "AB" comes before "ABC".
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace

bool TExplorerNode::less(const TExplorerNode& a, const TExplorerNode& b) {
  const int c = foldCompare(a.Text, b.Text);
  // Texts equal under folding are ordered case-sensitively, so "ABC" and "abc" always come out in
  // one fixed order.
  return c != 0 ? c < 0 : QString::compare(a.Text, b.Text, Qt::CaseSensitive) < 0;
}

// Moves the nodes out of from, which is left holding moved-from nodes.
std::vector<TExplorerNode> TExplorerNode::sortedOut(std::vector<TExplorerNode>& from) {
  // Dictionary lists mostly come in name order already: one pass tells.
  if (std::is_sorted(from.begin(), from.end(), less))
    return std::vector<TExplorerNode>(std::make_move_iterator(from.begin()),
                                      std::make_move_iterator(from.end()));
  // The first letters, folded, decide most comparisons without touching
  // the strings; the nodes move once, into their place.
  struct Keyed {
    quint64 prefix;
    bool ascii;
    int index;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(from.size());
  for (size_t k = 0; k < from.size(); ++k) {
    const QString& t = from[k].Text;
    quint64 prefix = 0;
    bool ascii = true;
    // Nine letters of 7 bits each take 63 bits, which fits in a quint64; short texts are padded
    // with 0, so "AB" packs below "ABC", just as foldCompare orders them.
    for (qsizetype i = 0; i < 9; ++i) {  // nine 7-bit letters
      char16_t ch = i < t.size() ? t[i].unicode() : 0;
      if (ch >= 0x80) {
        ascii = false;
        // The partial prefix is never used once ascii is false.
        break;
      }
      if (ch >= 'a' && ch <= 'z') ch -= 'a' - 'A';
      prefix = (prefix << 7) | ch;
    }
    keyed.push_back({prefix, ascii, int(k)});
  }
  std::sort(keyed.begin(), keyed.end(), [&from](const Keyed& a, const Keyed& b) {
    // The prefix decides only when both texts are ASCII in their first nine letters and the
    // prefixes differ; otherwise the full less comparison decides.
    if (a.ascii && b.ascii && a.prefix != b.prefix) return a.prefix < b.prefix;
    if (less(from[size_t(a.index)], from[size_t(b.index)])) return true;
    if (less(from[size_t(b.index)], from[size_t(a.index)])) return false;
    return a.index < b.index;  // equal texts keep their order
  });
  std::vector<TExplorerNode> out;
  out.reserve(from.size());
  for (const Keyed& k : keyed) out.push_back(std::move(from[size_t(k.index)]));
  return out;
}

void TExplorerNode::sortNodes(std::vector<TExplorerNode>& nodes) {
  // Recurses so every level below nodes is sorted too.
  nodes = sortedOut(nodes);
  for (TExplorerNode& n : nodes)
    if (!n.children_.empty()) sortNodes(n.children_);
}

// ---------------------------------------------------------------- model

TExplorerModel::TExplorerModel(QObject* parent) : QAbstractItemModel(parent) { root_.isRoot_ = true; }

TExplorerNode* TExplorerModel::nodeOf(const QModelIndex& index) const {
  // Indexes from another model give null rather than a foreign pointer.
  return index.isValid() && index.model() == this ? static_cast<TExplorerNode*>(index.internalPointer())
                                                  : nullptr;
}

QModelIndex TExplorerModel::indexOf(const TExplorerNode* node) const {
  // The root and unparented nodes map to the invalid index, which Qt reads as the top level.
  if (!node || node == &root_ || !node->parent_) return {};
  return createIndex(node->parent_->indexOfChild(node), 0, const_cast<TExplorerNode*>(node));
}

// Drops every node; any node pointer held outside the model becomes invalid.
void TExplorerModel::clear() {
  beginResetModel();
  root_.children_.clear();
  endResetModel();
}

namespace {

// A node's rows from the top.
std::vector<int> pathOf(const TExplorerNode* node, const TExplorerNode* top) {
  std::vector<int> path;
  // Collects rows from node up to top, then reverses them; a node at row 2 under a top-level
  // folder at row 0 gives {0, 2}.
  for (const TExplorerNode* n = node; n && n != top; n = n->parent()) path.push_back(n->row());
  std::reverse(path.begin(), path.end());
  return path;
}

}  // namespace

void TExplorerModel::appendChildren(TExplorerNode* parent, std::vector<TExplorerNode>&& nodes) {
  // Returning on an empty list keeps beginInsertRows from getting a last row before its first.
  if (!parent || nodes.empty()) return;
  auto& kids = parent->children_;
  // The check fires only when the push_backs below would reallocate; for example, 10 children with
  // capacity 16 plus 7 new ones needs 17 slots. Because the paths are taken before reserve, the
  // persistent indexes can then be re-resolved to the new addresses.
  if (!kids.empty() && kids.size() + nodes.size() > kids.capacity()) {
    // The siblings are about to move: the view's indexes follow them.
    emit layoutAboutToBeChanged();
    const QModelIndexList old = persistentIndexList();
    std::vector<std::vector<int>> paths;
    paths.reserve(size_t(old.size()));
    for (const QModelIndex& i : old) paths.push_back(pathOf(nodeOf(i), &root_));
    kids.reserve(kids.size() + nodes.size());
    QModelIndexList fresh;
    for (const auto& p : paths) {
      TExplorerNode* n = &root_;
      for (int r : p) n = n->child(r);
      fresh << createIndex(p.empty() ? 0 : p.back(), 0, n);
    }
    changePersistentIndexList(old, fresh);
    emit layoutChanged();
  }
  const int first = int(kids.size());
  // With 3 existing children and 2 new ones, rows 3 to 4 are announced.
  beginInsertRows(indexOf(parent), first, first + int(nodes.size()) - 1);
  if (kids.empty()) {
    // With no existing siblings, the whole vector is moved in and nothing needs remapping.
    kids = std::move(nodes);
  } else {
    for (TExplorerNode& n : nodes) kids.push_back(std::move(n));
  }
  // Only the new nodes need parent_ set; the older siblings already point at parent.
  for (size_t i = size_t(first); i < kids.size(); ++i) kids[i].parent_ = parent;
  endInsertRows();
}

// Appends node, then stable-sorts all siblings by less and remaps the view's indexes. It returns
// the node's new address, which is valid until the parent's children next change.
TExplorerNode* TExplorerModel::addSorted(TExplorerNode* parent, TExplorerNode&& node) {
  if (!parent) return nullptr;
  const QModelIndex parentIndex = indexOf(parent);
  emit layoutAboutToBeChanged({QPersistentModelIndex(parentIndex)});
  const QModelIndexList old = persistentIndexList();
  std::vector<std::vector<int>> paths;
  paths.reserve(size_t(old.size()));
  for (const QModelIndex& i : old) paths.push_back(pathOf(nodeOf(i), &root_));
  // Paths are taken before push_back, which may reallocate and move the siblings.
  const std::vector<int> parentPath = pathOf(parent, &root_);

  auto& kids = parent->children_;
  kids.push_back(std::move(node));
  const size_t added = kids.size() - 1;
  std::vector<int> order(kids.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&kids](int a, int b) { return TExplorerNode::less(kids[size_t(a)], kids[size_t(b)]); });
  std::vector<TExplorerNode> sorted;
  sorted.reserve(kids.size());
  for (int i : order) sorted.push_back(std::move(kids[size_t(i)]));
  kids = std::move(sorted);
  for (TExplorerNode& k : kids) k.parent_ = parent;
  std::vector<int> newRow(kids.size());
  // newRow maps an old row to its sorted row: for children {A, C} plus B, order is {0, 2, 1}, so
  // newRow[2] = 1.
  for (size_t i = 0; i < order.size(); ++i) newRow[size_t(order[i])] = int(i);

  QModelIndexList fresh;
  const size_t depth = parentPath.size();
  for (auto p : paths) {
    // Only the row directly under parent changes; deeper rows lie inside a moved sibling and keep
    // their places.
    if (p.size() > depth && std::equal(parentPath.begin(), parentPath.end(), p.begin()))
      p[depth] = newRow[size_t(p[depth])];
    TExplorerNode* n = &root_;
    for (int r : p) n = n->child(r);
    fresh << createIndex(p.empty() ? 0 : p.back(), 0, n);
  }
  changePersistentIndexList(old, fresh);
  emit layoutChanged({QPersistentModelIndex(parentIndex)});
  return &kids[size_t(newRow[added])];
}

void TExplorerModel::removeChildren(TExplorerNode* parent) {
  if (!parent || parent->children_.empty()) return;
  // All rows 0 to count-1 go at once, and the whole subtree goes with them.
  beginRemoveRows(indexOf(parent), 0, parent->childCount() - 1);
  parent->children_.clear();
  endRemoveRows();
}

void TExplorerModel::setState(TExplorerNode* node, int state) {
  if (!node) return;
  node->State = state;
  const QModelIndex i = indexOf(node);
  // The decoration depends on State, so the view has to repaint the row.
  if (i.isValid()) emit dataChanged(i, i);
}

QModelIndex TExplorerModel::index(int row, int column, const QModelIndex& parent) const {
  if (column != 0 || row < 0) return {};
  TExplorerNode* p = parent.isValid() ? nodeOf(parent) : const_cast<TExplorerNode*>(&root_);
  if (!p || row >= p->childCount()) return {};
  // The internal pointer is the child's address in its parent's vector.
  return createIndex(row, 0, &p->children_[size_t(row)]);
}

QModelIndex TExplorerModel::parent(const QModelIndex& index) const {
  const TExplorerNode* n = nodeOf(index);
  // Top-level nodes report the invalid index as their parent.
  if (!n || !n->parent_ || n->parent_ == &root_) return {};
  return indexOf(n->parent_);
}

int TExplorerModel::rowCount(const QModelIndex& parent) const {
  if (!parent.isValid()) return root_.childCount();
  const TExplorerNode* n = nodeOf(parent);
  return n && parent.column() == 0 ? n->childCount() : 0;
}

int TExplorerModel::columnCount(const QModelIndex&) const { return 1; }

bool TExplorerModel::hasChildren(const QModelIndex& parent) const {
  if (!parent.isValid()) return !root_.children_.empty();
  const TExplorerNode* n = nodeOf(parent);
  // ShowIndicator makes the view offer an expander before any children have been added.
  return n && (!n->children_.empty() || n->ShowIndicator);
}

QVariant TExplorerModel::data(const QModelIndex& index, int role) const {
  const TExplorerNode* n = nodeOf(index);
  if (!n) return {};
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case Qt::ToolTipRole: return n->Text;
    case Qt::DecorationRole:
      // A node gets no icon only when both Kind and State are negative.
      return n->Kind < 0 && n->State < 0 ? QVariant() : QVariant(NodeIcon(n->Kind, n->State));
    case KindRole: return n->Kind;
    case StateRole: return n->State;
    case OwnerRole: return n->owner();
    case NameRole: return n->objectName();
    case NodeRoleRole: return n->Role;
    default: return {};
  }
}

QVariant TExplorerModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole)
    return QStringLiteral("Objects");
  return {};
}

Qt::ItemFlags TExplorerModel::flags(const QModelIndex& index) const {
  // Items are never editable, even though EditRole returns the text.
  return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

}  // namespace qm::explorer
