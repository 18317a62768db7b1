// The user's library of named statements: pick a name and its statement
// runs on the main session, its rows shown below; add, edit and delete
// entries. Several windows may be open on the one library file.
#pragma once

#include <QWidget>

#include "editors/UserSqlStore.h"

class QAction;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QSplitter;
class QToolBar;

namespace qm {
namespace oda {
class TOraDataSource;
class TSmartQuery;
}  // namespace oda

class TfraData;
class TSynMemo;

class TforUserSQLs : public QWidget {
  Q_OBJECT
public:
  // `path` is the library file; empty for the user's own (UserSqlsPath).
  explicit TforUserSQLs(const QString& path = QString(), QWidget* parent = nullptr);
  ~TforUserSQLs() override;

  void liboSQLsClick();
  void AddUserSQLClick();
  void DeleteClick();
  void EditClick();
  void actAddUpdate();
  bool EditMode() const;

  QToolBar* tobaUserSQL;
  QListWidget* liboSQLs;
  QMenu* pomeUserSQL;
  QPlainTextEdit* memDescription;
  TfraData* fraData;
  TSynMemo* ediSource;
  oda::TSmartQuery* smquSQLs;
  oda::TOraDataSource* ordaData;
  QAction* actAdd;
  QAction* actDelete;
  QAction* actEdit;

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  void FormCreate();
  QString selectedName() const;
  bool saveEntry();
  void loadError(const QString& error);
  void runSource();

  TUserSqlStore store_;
  bool panesChanged_ = false;
  bool pressedOnCurrent_ = false;  // the mouse went down on the entry already picked
  bool unreadable_ = false;        // the library could not be read: nothing may change it
};

}  // namespace qm
