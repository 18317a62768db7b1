// The explorer's "Data Access Masive" dialog: a list of tables and a folder;
// OK writes one data-access package file per table into the folder.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace qm {
namespace oda {
class TOraSession;
}

class TforDataAccess : public QDialog {
  Q_OBJECT
public:
  explicit TforDataAccess(oda::TOraSession* session, QWidget* parent = nullptr);

  void buDirClick();
  void buOKClick();

  QLabel* labWhere;
  QPlainTextEdit* memForms;
  QLabel* labFile;
  QLineEdit* DirectoryEdit;
  QPushButton* buDir;
  QPushButton* buOK;
  QPushButton* buCancel;

private:
  void FormCreate();
  oda::TOraSession* session_;
};

}  // namespace qm
