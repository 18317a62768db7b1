/*
 * Turns kind and state indexes into icons loaded from SVG files under the Qt resource prefix
 * :/icons, and composes a node's icon from the two. ExplorerImage and StateImage each keep a
 * static cache filled on the first request for an index, so each file is loaded at most once per
 * index; NodeIcon builds on both and keeps its own cache of composites. An index with no file maps
 * to a null icon, and that null result is cached like any other.
 */
#include "explorer/ExplorerImages.h"

#include <QHash>
#include <QPainter>
#include <QPixmap>

namespace qm::explorer {

namespace {

// Any index not listed, negative ones included, falls to nullptr and so becomes a null icon.
const char* kindFile(int index) {
  switch (index) {
    case 0: return "package";  // Edit Package
    case 2: return "columns";
    case 3: return "column";
    case 4: return "folder";
    case 5: return "drop";
    case 6: return "compile";
    case 7: return "edit";
    case 8: return "table";  // referenced tables in the pages' reference trees
    case 9: return "user";
    case 10: return "compile-invalid";
    case 11: return "table";
    case 12: return "references";
    case 13: return "execute";
    case 14: return "script";
    case 15: return "function";
    case 16: return "package";
    case 17: return "procedure";
    case 18: return "member";
    case 19: return "trigger";
    case 20: return "view";
    case 21: return "database";
    case 22: return "tablespace";
    case 23: return "key-column";
    case 24: return "type-abstract";
    case 25: return "type-array";
    case 26: return "object-table";
    case 27: return "type-nested";
    case 28: return "nested-child";
    case 29: return "index";
    case 30: return "debug";
    case 31: return "data-access";
    case 32: return "java-source";
    case 33: return "java-class";
    case 34: return "java-resource";
    case 35: return "sequence";
    case 36: return "truncate";
    default: return nullptr;
  }
}

// Only states 1 to 4 have an image; 0, negative and larger states give nullptr.
const char* stateFile(int state) {
  switch (state) {
    case 1: return "state-invalid";
    case 2: return "state-invalid-disabled";
    case 3: return "state-invalid-body";
    case 4: return "state-disabled";
    default: return nullptr;
  }
}

QIcon fromFile(const char* name) {
  return name ? QIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(name))) : QIcon();
}

}  // namespace

QIcon ExplorerImage(int index) {
  static QHash<int, QIcon> cache;
  auto it = cache.find(index);
  if (it == cache.end()) it = cache.insert(index, fromFile(kindFile(index)));
  return *it;
}

QIcon StateImage(int state) {
  static QHash<int, QIcon> cache;
  auto it = cache.find(state);
  if (it == cache.end()) it = cache.insert(state, fromFile(stateFile(state)));
  return *it;
}

QIcon NodeIcon(int kind, int state) {
  static QHash<int, QIcon> cache;
  // Each kind gets a block of 16 keys, and state is offset by one so that state -1 still lands
  // inside the block; kind 11 with state 2 gives 11*16+3 = 179.
  const int key = kind * 16 + (state + 1);
  auto it = cache.find(key);
  if (it != cache.end()) return *it;
  const QIcon kindIcon = ExplorerImage(kind);
  const QIcon stateIcon = StateImage(state);
  QIcon icon;
  if (!kindIcon.isNull() || !stateIcon.isNull()) {
    // Two 16-pixel cells: the state image goes on the left and the kind on the right, and the left
    // cell stays transparent when there is no state.
    QPixmap pm(32, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    if (!stateIcon.isNull()) stateIcon.paint(&p, QRect(0, 0, 16, 16));
    if (!kindIcon.isNull()) kindIcon.paint(&p, QRect(16, 0, 16, 16));
    p.end();
    icon = QIcon(pm);
  }
  return *cache.insert(key, icon);
}

}  // namespace qm::explorer
