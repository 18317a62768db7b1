// The schema explorer.
#pragma once

#include <QWidget>

class QTreeWidget;

namespace qm {

namespace oda {
class TOraSession;
}

class TQuillmoorBeta : public QWidget {
  Q_OBJECT
public:
  explicit TQuillmoorBeta(QWidget* parent = nullptr);
  oda::TOraSession* Session = nullptr;
  QTreeWidget* tree = nullptr;
  int BuildCount = 0;
  // An unconnected session gives an empty tree.
  void BuildObjectTree();
};

}  // namespace qm
