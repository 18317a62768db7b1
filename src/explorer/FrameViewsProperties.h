// A view's page: its rows (read-only, ordered on the server by a header
// click), columns, references and CREATE text. Tabs load when first shown
// for the view.
#pragma once

#include "explorer/PropertyPage.h"

class QAction;
class QLabel;
class QTabWidget;
class QTreeWidget;

namespace qm {

class TSynMemo;
class TfraData;

namespace oda {
class TSmartQuery;
class TOraDataSource;
}  // namespace oda

namespace explorer {

class TfraViewsProperties : public TPropertyPage {
  Q_OBJECT
public:
  explicit TfraViewsProperties(QWidget* owner);

  PageClass pageClass() const override { return PageClass::Views; }
  QMenu* pomeActions() const override { return pomeActions_; }

  void ShowView(const QString& name) override;
  // 0 data, 1 columns, 2 references, 3 source.
  void LoadCurrentTab();

  // The select of the data tab, ordered by `column` when it is not empty
  // (the owner's view when it is reached through a synonym).
  static QString DataSql(const QString& view, const QString& owner, bool useOwner, const QString& column = {},
                         bool descending = false);

  void dbgrDataColumnClick(int column);

  QString ObjectName;

  QTabWidget* pacoView;
  QWidget* tashViewData;
  TfraData* fraViewData;
  QWidget* tashColumnsView;
  QLabel* labView;
  QTreeWidget* liviColumnsView;
  QWidget* tashReferencesView;
  QTreeWidget* trviUseView;
  QTreeWidget* trviUseByView;
  QWidget* tashSourceView;
  TSynMemo* ediSourceView;
  oda::TSmartQuery* smquView;
  oda::TOraDataSource* ordaViews;

  QAction* ViewData;
  QAction* ViewColumns;
  QAction* ViewReferences;
  QAction* ViewSource;

private:
  void loadData();
  void showTab(QAction* action);

  QMenu* pomeActions_;
};

}  // namespace explorer
}  // namespace qm
