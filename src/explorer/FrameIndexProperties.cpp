/*
 * Property page for an index with two list tabs: its columns and its user_indexes row. ShowIndex
 * stores the name, marks both tabs stale, clears the sort column and loads the current tab.
 * Switching tabs also calls LoadCurrentTab, which fills only the current tab and only while its
 * tag is -1, then sets the tag to 0.
 */
#include "explorer/FrameIndexProperties.h"

#include <QTabWidget>
#include <QTreeWidget>

#include "dictionary/DictLists.h"
#include "dictionary/DictReaders.h"
#include "explorer/PageSupport.h"

namespace qm::explorer {

namespace {

// The bind name NAME is supplied from ObjectName by LoadCurrentTab's params.
const QString kColumns = QStringLiteral(
    "select column_name \"Column Name\", column_position \"Position\",\n"
    "column_length \"Length\", table_name \"Table Name\"\n"
    "from user_ind_columns where index_name = :NAME");
const QString kStorage = QStringLiteral("select * from user_indexes where index_name = :name");

}  // namespace

TfraIndexProperties::TfraIndexProperties(QWidget* owner) : TPropertyPage(owner) {
  setObjectName(QStringLiteral("TfraIndexProperties"));
  pacoIndex = ListPages(this, "pacoIndex");
  liviColumnsIndex = ListTab(pacoIndex, "tashColumnsIndex", QStringLiteral("&Columns"), "liviColumnsIndex",
                             tashColumnsIndex);
  liviStorage = ListTab(pacoIndex, "tashStorage", QStringLiteral("&Storage"), "liviStorage", tashStorage);
  connect(pacoIndex, &QTabWidget::currentChanged, this, &TfraIndexProperties::LoadCurrentTab);
  OnListColumnClick({liviColumnsIndex, liviStorage}, this,
                    [this](QTreeWidget* list, int column) { liviColumnClick(list, column); });
}

void TfraIndexProperties::ShowIndex(const QString& name) {
  ObjectName = name;
  MarkStale({tashColumnsIndex, tashStorage});
  // The sort column is cleared before any tab is refilled for the new index.
  SortColumnIndex = -1;
  shown(QStringLiteral("ShowIndex"), name);
  LoadCurrentTab();
}

void TfraIndexProperties::LoadCurrentTab() {
  if (!Session) return;
  const QStringList params{QStringLiteral("NAME"), ObjectName};
  // Only the current tab is filled on each call. The other tab waits for currentChanged.
  RunLoader([&] {
    if (pacoIndex->currentWidget() == tashColumnsIndex && dict::TabTag(tashColumnsIndex) == -1) {
      dict::FillListViewFromQuery(*Session, kColumns, params, liviColumnsIndex);
      dict::SetTabTag(tashColumnsIndex, 0);
    } else if (pacoIndex->currentWidget() == tashStorage && dict::TabTag(tashStorage) == -1) {
      dict::FillPropertyList(*Session, kStorage, params, liviStorage, QString());
      dict::SetTabTag(tashStorage, 0);
    }
  });
}

void TfraIndexProperties::liviColumnClick(QTreeWidget* list, int column) {
  // SortColumnIndex and SortDescending are shared by both lists and passed by the page to
  // ListColumnClick.
  ListColumnClick(list, column, SortColumnIndex, SortDescending);
}

}  // namespace qm::explorer
