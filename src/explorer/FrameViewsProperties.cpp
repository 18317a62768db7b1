/*
 * Shows a view on four tabs (rows, columns, references and CREATE text), each loaded on demand.
 * ShowView stores the name, marks every tab stale and loads the current one; a tab change or a
 * menu action calls LoadCurrentTab, which picks the loader by tab index inside RunLoader so that
 * errors are reported instead of escaping. Tab tags (-1 stale, 0 loaded) keep the data, references
 * and source from being queried twice for one view. Rows come from the read-only query smquView,
 * which ordaViews binds to the data frame. A header click sends the select again with an Order by
 * instead of sorting the rows on the client.
 */
#include "explorer/FrameViewsProperties.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "dataviews/FrameData.h"
#include "dictionary/DictQuery.h"
#include "dictionary/DictReaders.h"
#include "dictionary/DictSource.h"
#include "dictionary/DictText.h"
#include "explorer/PageSupport.h"
#include "platform/dialogs/DialogService.h"
#include "platform/grid/DataGrid.h"
#include "platform/oda/Oda.h"
#include "platform/syn/SynEdit.h"

namespace qm::explorer {

// With owner "scott", useOwner true, column "NAME" and descending, this gives " Select * from "
// plus the upper-cased owner and the view as SQL names, then " Order by " with the column's SQL
// name and " desc".
QString TfraViewsProperties::DataSql(const QString& view, const QString& owner, bool useOwner,
                                     const QString& column, bool descending) {
  QString sql = QStringLiteral(" Select * from ") + QualifiedName(view, owner, useOwner);
  // An empty column, as loadData passes, leaves out the Order by clause, so descending then has no
  // effect.
  if (!column.isEmpty()) {
    sql += QStringLiteral(" Order by ") + dict::SqlName(column);
    if (descending) sql += QStringLiteral(" desc");
  }
  return sql;
}

TfraViewsProperties::TfraViewsProperties(QWidget* owner) : TPropertyPage(owner) {
  setObjectName(QStringLiteral("TfraViewsProperties"));
  setFrameShape(QFrame::NoFrame);

  // The last argument is the index of the tab the action shows (0 to 3); showTab reads it back
  // from the action's data.
  ViewData =
      PageAction(this, "ViewData", QStringLiteral("View Data ..."), QStringLiteral("Table data "), 11, 0);
  ViewColumns = PageAction(this, "ViewColumns", QStringLiteral("View Columns ..."),
                           QStringLiteral("Table columns ..."), 2, 1);
  ViewReferences = PageAction(this, "ViewReferences", QStringLiteral("View References ..."),
                              QStringLiteral("References of table"), 12, 2);
  ViewSource =
      PageAction(this, "ViewSource", QStringLiteral("View Source ..."), QStringLiteral("View Source"), 14, 3);
  pomeActions_ = new QMenu(this);
  pomeActions_->setObjectName(QStringLiteral("pomeActions"));
  // Each action is captured by value, so every lambda passes its own action to showTab.
  for (QAction* a : {ViewData, ViewColumns, ViewReferences, ViewSource}) {
    connect(a, &QAction::triggered, this, [this, a] { showTab(a); });
    pomeActions_->addAction(a);
  }
  pomeActions_->addSeparator();

  pacoView = new QTabWidget(this);
  pacoView->setObjectName(QStringLiteral("pacoView"));
  pacoView->setFocusPolicy(Qt::NoFocus);

  // Tabs are added in the order data, columns, references, source, giving indices 0 to 3; the
  // action tags and the cases in LoadCurrentTab depend on this order.
  tashViewData = AddPageTab(pacoView, "tashViewData", QStringLiteral("Data"));
  fraViewData = new TfraData(tashViewData);
  fraViewData->setObjectName(QStringLiteral("fraViewData"));
  FillTab(tashViewData, fraViewData);

  tashColumnsView = AddPageTab(pacoView, "tashColumnsView", QStringLiteral("Columns"));
  labView = new QLabel(tashColumnsView);
  labView->setObjectName(QStringLiteral("labView"));
  labView->setAlignment(Qt::AlignCenter);
  labView->setTextFormat(Qt::PlainText);
  liviColumnsView =
      ReportList(tashColumnsView, "liviColumnsView",
                 {QStringLiteral("Name"), QStringLiteral("Nullable"), QStringLiteral("Data Type"),
                  QStringLiteral("Length"), QStringLiteral("Precision"), QStringLiteral("Scale"),
                  QStringLiteral("Default"), QStringLiteral("Comments")});
  auto* columnsLayout = new QVBoxLayout(tashColumnsView);
  columnsLayout->setContentsMargins(0, 2, 0, 0);
  columnsLayout->addWidget(labView);
  columnsLayout->addWidget(liviColumnsView, 1);

  tashReferencesView = AddPageTab(pacoView, "tashReferencesView", QStringLiteral("References"));
  auto* split = new QSplitter(Qt::Vertical, tashReferencesView);
  trviUseView = ReferenceTree(split, "trviUseView");
  trviUseByView = ReferenceTree(split, "trviUseByView");
  FillTab(tashReferencesView, split);

  ediSourceView =
      SourceTab(pacoView, "tashSourceView", QStringLiteral("Source"), "ediSourceView", tashSourceView);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(pacoView, 1);
  pacoView->setCurrentWidget(tashViewData);
  // The tab change is connected only after the data tab is made current, so building the page
  // starts no load.
  connect(pacoView, &QTabWidget::currentChanged, this, &TfraViewsProperties::LoadCurrentTab);

  // This read-only query feeds the data frame through ordaViews and is reopened with a new select
  // for each view or ordering.
  smquView = new oda::TSmartQuery(this);
  smquView->setObjectName(QStringLiteral("smquView"));
  smquView->setCheckMode(oda::cmNone);
  smquView->setReadOnly(true);
  smquView->setAutoCommit(false);
  smquView->setLockMode(oda::lmNone);
  smquView->setKeepPrepared(true);
  smquView->setAutoClose(true);
  smquView->setNumberRange(true);
  smquView->setObjectView(true);
  ordaViews = new oda::TOraDataSource(this);
  ordaViews->setObjectName(QStringLiteral("ordaViews"));
  ordaViews->setDataSet(smquView);
  fraViewData->setDataSource(ordaViews);
  fraViewData->dbgrData->setShowGroupPanel(false);
  // Header clicks go to dbgrDataColumnClick, which orders on the server.
  fraViewData->dbgrData->setHeaderClickHandler([this](int column) { dbgrDataColumnClick(column); });
}

void TfraViewsProperties::ShowView(const QString& name) {
  // All four tabs are marked stale, so each tab queries again for the new view when it is next
  // loaded.
  MarkStale({tashViewData, tashColumnsView, tashReferencesView, tashSourceView});
  ObjectName = name;
  shown(QStringLiteral("ShowView"), name);
  LoadCurrentTab();
}

void TfraViewsProperties::showTab(QAction* action) {
  const int tab = action->data().toInt();
  // When the tab is already current, setting the index would not emit currentChanged, so the load
  // is called directly.
  if (pacoView->currentIndex() == tab)
    LoadCurrentTab();
  else
    pacoView->setCurrentIndex(tab);  // its change loads it
}

void TfraViewsProperties::LoadCurrentTab() {
  // Without a session nothing loads and the tabs stay stale, so a later call still loads them.
  if (!Session) return;
  RunLoader([this] {
    switch (pacoView->currentIndex()) {
      case 0: loadData(); break;
      case 1:
        // Unlike the other cases this one checks no tab tag before the call; FillTableColumns
        // receives the tab page itself.
        dict::FillTableColumns(*Session, tashColumnsView, ObjectName, liviColumnsView, labView, UseOwner,
                               Owner);
        break;
      case 2:
        if (dict::TabTag(tashReferencesView) != -1) break;
        dict::FillReferences(*Session, Owner, tashReferencesView, ObjectName, QStringLiteral("VIEW"),
                             trviUseByView, trviUseView);
        // Both reference trees are put in ascending, case-insensitive order of their first column
        // after filling.
        SortByText(trviUseByView, 0, false);
        SortByText(trviUseView, 0, false);
        break;
      case 3: {
        if (dict::TabTag(tashSourceView) != -1) break;
        QString text;
        // The result of the read is not checked; the tag is set to 0 in any case, so the source is
        // not read again until the next ShowView.
        dict::GetViewDDL(*Session, Owner, ObjectName, text, UseOwner);
        SetSourceText(ediSourceView, text);
        dict::SetTabTag(tashSourceView, 0);
        break;
      }
      default: break;
    }
  });
}

void TfraViewsProperties::loadData() {
  // The rows are queried only while the data tab is stale.
  if (dict::TabTag(tashViewData) != -1) return;
  // The query is bound to the page's session again only when the session has changed.
  if (smquView->Session() != Session) smquView->setSession(Session);
  fraViewData->ClearDataView();
  grid::DataGrid* g = fraViewData->dbgrData;
  // A filter left from an earlier set of rows is dropped before the rows are replaced.
  if (g->isFiltered()) g->clearFilter();
  const bool ran = ReopenQuery(smquView, DataSql(ObjectName, Owner, UseOwner));
  // The tag is set before the result is checked, so a failed open is not retried until the tab is
  // marked stale again.
  dict::SetTabTag(tashViewData, 0);
  if (!ran) return;
  // The data view and its columns are built only after the query has returned rows.
  fraViewData->BuildDataView();
  fraViewData->SetupGridColumns(QString());
}

void TfraViewsProperties::dbgrDataColumnClick(int column) {
  grid::DataGrid* g = fraViewData->dbgrData;
  // Clicks are ignored without a session, when the grid is grouped, or on a column outside the
  // grid's range.
  if (!Session || g->isGrouped() || column < 0 || column >= g->columnCount()) return;
  // The mark changes before the query runs; a column marked ascending becomes descending and adds
  // " desc" to the select.
  const bool descending = NextOrderMark(g, column) == grid::SortState::Descending;
  RunLoader([&] {
    ReopenQuery(smquView, DataSql(ObjectName, Owner, UseOwner, g->column(column).fieldName, descending));
  });
}

}  // namespace qm::explorer
