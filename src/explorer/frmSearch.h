// The object search window: finds a text in the connected user's program
// source and in the names of objects, columns, trigger, index and
// constraint columns, all the ticked parts joined into one UNION query.
#pragma once

#include <QString>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace qm {

namespace oda {
class TSmartQuery;
class TOraDataSource;
class TOraSession;
}  // namespace oda

class TfraData;

// What is searched: the ticked parts and the name mode (0 the text occurs
// anywhere, 1 names start with it, 2 exact match).
struct SearchParts {
  bool procedureCode = true;
  bool caseSensitive = false;
  bool objectsNames = false;
  bool columnsNames = false;
  bool triggerColumns = false;
  bool indexColumns = false;
  bool constraintsColumns = false;
  int mode = 1;
};

// Appends a UNION line to a text that is not empty.
void AppendUnion(QString& text);
// The search statement; empty when nothing is ticked.
QString SearchQueryText(const SearchParts& parts);
// The value of the bind `name` (any case) for a search of `text` by the
// user `user`; null for a name the search does not bind.
QString SearchBindValue(const QString& name, const QString& text, int mode, const QString& user);

class TforSearch : public QWidget {
  Q_OBJECT
public:
  explicit TforSearch(QWidget* parent = nullptr);
  ~TforSearch() override;

  // The main session: its user's objects are searched.
  oda::TOraSession* Session = nullptr;

  oda::TSmartQuery* sqSearch = nullptr;
  oda::TOraDataSource* dasoSearch = nullptr;
  QWidget* paSearch = nullptr;
  QProgressBar* aniSearch = nullptr;
  QComboBox* ediSearch = nullptr;
  QPushButton* butSearch = nullptr;
  QLabel* labOptions = nullptr;
  QWidget* paOptions = nullptr;
  QCheckBox* chboProcedureCode = nullptr;
  QCheckBox* chboCaseSensitive = nullptr;
  QCheckBox* chboColumnsNames = nullptr;
  QCheckBox* chboObjectsNames = nullptr;
  QCheckBox* chboIndexColumns = nullptr;
  QCheckBox* chboTriggerColumns = nullptr;
  QCheckBox* chboConstraintsColumns = nullptr;
  QComboBox* coboObjectSearch = nullptr;
  TfraData* fraSearchData = nullptr;

  void butSearchClick();
  void labOptionsClick();
  void chboProcedureCodeClick();
  void ediSearchChange();
  SearchParts Parts() const;

protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void FormCreate();
  void FormCloseQuery();
  void remember(const QString& text);
  void setBusy(bool busy);
};

}  // namespace qm
