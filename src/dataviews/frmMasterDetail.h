// The master/detail window: pages of tables chained along their foreign
// keys, each page showing the rows that belong to the current row of the
// page before it.
#pragma once

#include <QStringList>
#include <QWidget>
#include <utility>
#include <vector>

class QAction;
class QComboBox;
class QMenu;
class QTabWidget;

namespace qm {

namespace oda {
class TOraSession;
}

class TfraMasterDetail;

// How a child page joins its parent: the where clause (binds :P1..:Pn) and
// the parent's fields that fill those binds, in order.
struct DetailJoin {
  QString where;
  QStringList masterFields;
  QStringList detailBinds;
};

// " Where " + each child column (quoted where it must be) + "=:Pi", joined by
// " AND "; parentColumns name the master fields of the same positions.
DetailJoin DetailJoinFor(const QStringList& childColumns, const QStringList& parentColumns);
// "select T.*, rowid from T " with T quoted where it must be.
QString DetailSelect(const QString& table);

class TforMasterDetail : public QWidget {
  Q_OBJECT

public:
  explicit TforMasterDetail(oda::TOraSession* session, QWidget* parent = nullptr);

  oda::TOraSession* Session() const { return session_; }

  void FormCreate();
  // The user picked a table on the chooser `sender`.
  void fraMastercoboTableChange(QComboBox* sender);
  void AddClick();
  void DeleteClick();

  // One column of every row of a query run on the session; binds are
  // (name, text) pairs.
  QStringList QueryStringList(const QString& sql, const QString& column,
                              const std::vector<std::pair<QString, QString>>& binds = {});
  TfraMasterDetail* FrameOnPage(int index) const;
  int PageCount() const;
  // The join of child table C to parent table P along C's first foreign key
  // (by constraint name) that refers to P; throws when there is none.
  DetailJoin BuildDetailWhere(const QString& parent, const QString& child);

  QTabWidget* pacoMasterDetail = nullptr;
  QWidget* tashMain = nullptr;
  TfraMasterDetail* fraMaster = nullptr;
  QWidget* tashDetail = nullptr;
  TfraMasterDetail* fraDetail = nullptr;
  QMenu* pomePages = nullptr;
  QAction* Add = nullptr;
  QAction* Delete = nullptr;

private:
  TfraMasterDetail* addPage(const QString& caption, TfraMasterDetail* master);
  void closePage(TfraMasterDetail* frame);

  oda::TOraSession* session_;
};

}  // namespace qm
