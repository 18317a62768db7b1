// The SQL window.
#pragma once

#include <QDateTime>
#include <QString>
#include <QWidget>

class QMenu;
class QsciScintilla;

namespace qm {

class TforSQL : public QWidget {
  Q_OBJECT
public:
  explicit TforSQL(QWidget* parent = nullptr);
  QsciScintilla* ediSQL = nullptr;
  QString FileName;
  QDateTime FileAge;
  void setPopupMenu(QMenu* menu);
  void LoadFromFile(const QString& path);
  void UpdateCaption();
};

}  // namespace qm
