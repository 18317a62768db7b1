// The Options dialog: edits the stored options; the caller applies them
// again when it closes with OK.
#pragma once

#include "shell/MainWindowLayer.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace qm {

class TforOptions : public QDialog {
  Q_OBJECT
public:
  explicit TforOptions(QWidget* owner = nullptr);

  // "&OK": checks the buffer size, then writes every value. A bad size shows
  // the error, writes nothing and keeps the dialog open.
  void btOKClick();
  void butExternalEditorClick();

  // The buffer size typed, when it is an integer within the allowed range.
  static bool ValidBufferSize(const QString& text, int& size);

  QTabWidget* pcOptions;
  // "&Database"
  QCheckBox* chboAutoCommit;
  QCheckBox* chboSQLMonitor;
  QCheckBox* chboUseOCI7;
  QCheckBox* chboExecThread;
  QCheckBox* chboNetOption;
  QCheckBox* chboReadAlias;
  QCheckBox* chboSavePassWord;
  QComboBox* coboOracleHome;
  QLineEdit* edDBMSOutPutBuffer;
  // "&Others"
  QCheckBox* chboUserObjects;
  QCheckBox* chboSysObjects;
  QCheckBox* chboStandarObjs;
  QCheckBox* chboShowExplorerHeader;
  QCheckBox* chboCommentColumns;
  QCheckBox* chboWantsReturns;
  QCheckBox* chboRowAutoHeight;
  QCheckBox* chboAutoSearch;
  QCheckBox* chboNotifyActive;
  QLineEdit* edExternalEditor;
  QPushButton* butExternalEditor;
  QPushButton* btOK;
  QPushButton* btCancel;

private:
  void FormCreate();
};

}  // namespace qm
