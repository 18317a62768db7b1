// The page of a function, procedure, package or package member: its source
// and body with their compile errors, what uses it and what it uses, and an
// Execute tab that calls it with typed values (also under the debugger).
#pragma once

#include "explorer/PropertyPage.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace qm {

class TSynMemo;
class TfraData;
class TfraMessageView;

namespace oda {
class TOraDataSource;
class TOraParam;
class TOraStoredProc;
}  // namespace oda

namespace explorer {

class TfraProcsProperties : public TPropertyPage {
  Q_OBJECT
public:
  explicit TfraProcsProperties(QWidget* owner);

  PageClass pageClass() const override { return PageClass::Procs; }
  QMenu* pomeActions() const override { return pomeActions_; }

  void ShowProc(const QString& name, const QString& packageName, int kind) override;
  // 0 source, 1 body, 2 references, 3 execute.
  void LoadCurrentTab();

  // The name the call is made by: [owner.][package.]name; empty for kinds
  // that cannot be called.
  static QString CallName(int kind, const QString& owner, const QString& packageName, const QString& name);
  // The caption of the kind list for a parameter's data type.
  static QString DataTypeCaption(int dataType);
  // Selects the member's declaration in `editor`: "PROCEDURE name", else
  // "FUNCTION name", else the name alone. False when none is found.
  static bool SelectMember(TSynMemo* editor, const QString& member);

  // Handlers.
  void trviParamsClick(QTreeWidgetItem* item);
  void ediValueExit();
  void chboNullClick(bool checked);
  void chboTableClick(bool checked);
  void udValueClick(int position);
  void ediLengthChange();
  // The stored procedure's overload number for the spinner's value: 0 the
  // first version, 1 the second and so on.
  static int OverloadNumber(int shown);
  void updoOverloadChange(int overload);
  void buExecuteClick();
  void EditSourceExecute();
  void ediPackageExecute();
  void UpdateActions();

  QString ObjectName;
  QString PackageName;
  int ObjectKind = 0;

  QToolBar* tobaProcs;
  QTabWidget* pacoProcs;
  QWidget* tashSource;
  TSynMemo* ediSource;
  QWidget* paSourceErrors;
  TfraMessageView* fraSourceErrors;
  QWidget* tashBody;
  TSynMemo* ediBody;
  QWidget* paBodyErrors;
  TfraMessageView* fraBodyErrors;
  QWidget* tashReferencesProcs;
  QTreeWidget* trviUseProcs;
  QTreeWidget* trviUseByProcs;
  QWidget* tashExecute;
  QTreeWidget* trviParams;
  QComboBox* coboDataType;
  QComboBox* coboParamType;
  QLabel* labValue;
  QLineEdit* ediValue;
  QSpinBox* udValue;
  QCheckBox* chboNull;
  QCheckBox* chboTable;
  QLineEdit* ediSize;
  QLineEdit* ediLength;
  QPushButton* buExecute;
  QCheckBox* chkDebug;
  QSpinBox* updoOverload;
  TfraData* fraDataExecute;
  oda::TOraStoredProc* stprExecute;
  oda::TOraDataSource* dasoExecute;

  QAction* EditSource;
  QAction* ediPackage;
  QAction* ViewSource;
  QAction* ViewBody;
  QAction* ViewRef;
  QAction* Execute;

private:
  void clearParamPanel();
  void loadSource();
  void loadBody();
  void loadReferences();
  void loadExecute();
  void showTab(QAction* action);
  oda::TOraParam* shownParam() const;
  void showElement(int index);
  QString packageOrName() const;

  QMenu* pomeActions_;
  QString shownOwner_;
  int shownParamIndex_ = -1;
};

}  // namespace explorer
}  // namespace qm
