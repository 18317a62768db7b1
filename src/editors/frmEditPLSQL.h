// The PL/SQL package editor.
#pragma once

#include <QString>
#include <QWidget>

class QCloseEvent;

namespace qm {

namespace oda {
class TOraSession;
}

class TSynMemo;

class TforEditPLSQL : public QWidget {
  Q_OBJECT
public:
  explicit TforEditPLSQL(QWidget* parent = nullptr);
  TSynMemo* ediPackage = nullptr;
  oda::TOraSession* Session = nullptr;
  QString FileName;
  void LoadFromFile(oda::TOraSession* session, const QString& path);

protected:
  // A modified package asks to be saved; Cancel keeps the window.
  void closeEvent(QCloseEvent* event) override;
};

}  // namespace qm
