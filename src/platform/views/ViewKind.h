// Our tree and list views are all item-view widgets; the edit and export
// commands treat them by what they show, so each says which it is.
#pragma once

#include <optional>

class QWidget;

namespace qm {

enum class ViewKind { Tree, List, TreeList };

void SetViewKind(QWidget* view, ViewKind kind);
// Empty for a widget that was never marked.
std::optional<ViewKind> GetViewKind(const QWidget* view);

}  // namespace qm
