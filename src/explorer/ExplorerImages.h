// The explorer's image lists: object kinds (imliExplorer) and states
// (imliState), by the index the tree and the pages use.
#pragma once

#include <QIcon>

namespace qm::explorer {

// An image of the kind list; a null icon for an index without an image.
QIcon ExplorerImage(int index);
// An image of the state list (1 to 4); a null icon otherwise.
QIcon StateImage(int state);
// A node's icon: the state image, when there is one, beside the kind image.
// Both always take the same room so names line up.
QIcon NodeIcon(int kind, int state);

}  // namespace qm::explorer
