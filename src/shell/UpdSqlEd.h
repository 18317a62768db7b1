// The Generate SQL dialog: the UPDATE, INSERT and DELETE statements of one
// table, with named binds, from its columns read on the main session.
#pragma once

#include "shell/MainWindowLayer.h"

#include <QDialog>
#include <QStringList>
#include <array>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QWidget;

namespace qm {
namespace oda {
class TOraSession;
class TOraTable;
}  // namespace oda

// The three statements (0 modify, 1 insert, 2 delete), line by line.
// Without `quote` a name is quoted only where Oracle could not read it bare
// (mixed case, blanks, a quote); with it every column and bind name is
// quoted and the columns carry the table as prefix. A part of the table
// name that Oracle could not read bare is quoted as typed.
std::array<QStringList, 3> GenerateUpdateSql(const QString& table, const QStringList& keyFields,
                                             const QStringList& updateFields, bool quote);

class TUpdateSQLEditForm : public QDialog {
  Q_OBJECT
public:
  explicit TUpdateSQLEditForm(oda::TOraSession* session, QWidget* parent = nullptr);
  ~TUpdateSQLEditForm() override;

  void GetTableFieldsButtonClick();
  void PrimaryKeyButtonClick();
  void GenerateButtonClick();
  void StatementTypeClick();
  void OkButtonClick();
  void SettingsChanged();
  void SelectAllClick(QListWidget* list);
  void ClearAllClick(QListWidget* list);
  // The text to insert: the shown kind with the user's edits.
  QString SQLText() const;

  QTabWidget* PageControl;
  QWidget* FieldsPage;
  QWidget* SQLPage;
  QGroupBox* GroupBox;
  QComboBox* UpdateTableName;
  QListWidget* KeyFieldList;
  QListWidget* UpdateFieldList;
  QPushButton* GetTableFieldsButton;
  QPushButton* DefaultButton;
  QPushButton* PrimaryKeyButton;
  QPushButton* GenerateButton;
  QCheckBox* QuoteFields;
  QPlainTextEdit* SQLMemo;
  QGroupBox* StatementType;
  QButtonGroup* StatementTypeGroup;
  QPushButton* OkButton;
  QPushButton* CancelButton;
  QPushButton* HelpButton;

private:
  void EnableButtons();
  void syncTableName();
  // The table as the statements name it: as typed, with the parts that need
  // it quoted, or the dictionary's spelling that Get Table Fields found.
  QString tableReference() const;
  QStringList readFieldNames();
  void storeMemo();
  void showFieldPopup(QListWidget* list, const QPoint& at);

  oda::TOraSession* session_;
  oda::TOraTable* FTempTable;
  std::array<QStringList, 3> sql_;
  int shownKind_ = 0;
  QString resolvedFrom_, resolved_;  // a typed name and the spelling that named the table
};

}  // namespace qm
