// The PL/SQL package editor.
#pragma once

#include <QString>
#include <QWidget>

class QsciScintilla;

namespace qm {

namespace oda {
class TOraSession;
}

class TforEditPLSQL : public QWidget {
  Q_OBJECT
public:
  explicit TforEditPLSQL(QWidget* parent = nullptr);
  QsciScintilla* ediPackage = nullptr;
  oda::TOraSession* Session = nullptr;
  QString FileName;
  void LoadFromFile(oda::TOraSession* session, const QString& path);
};

}  // namespace qm
