/*
 * Marks a widget with its view kind as a Qt dynamic property and reads it back. A null or unmarked
 * widget reads as empty.
 */
#include "platform/views/ViewKind.h"

#include <QVariant>
#include <QWidget>

namespace qm {

namespace {
constexpr const char* kProperty = "qmViewKind";
}

void SetViewKind(QWidget* view, ViewKind kind) {
  if (view) view->setProperty(kProperty, int(kind));
}

std::optional<ViewKind> GetViewKind(const QWidget* view) {
  if (!view) return std::nullopt;
  const QVariant v = view->property(kProperty);
  if (!v.isValid()) return std::nullopt;
  return ViewKind(v.toInt());
}

}  // namespace qm
