/*
 * Shows a sequence's settings and the grants on it in two tabs. ShowSequence stores the name,
 * marks both tabs stale and loads the visible one. LoadCurrentTab also runs on every tab change,
 * and it fills only a tab that is current and still tagged -1. After filling, it tags that tab 0,
 * so going back to the tab does not query again until the next ShowSequence. Both lists sort on
 * header clicks and share one remembered sort column and direction.
 */
#include "explorer/FrameSequences.h"

#include <QTabWidget>
#include <QTreeWidget>

#include "dictionary/DictLists.h"
#include "dictionary/DictReaders.h"
#include "dictionary/DictText.h"
#include "explorer/PageSupport.h"
#include "platform/oda/OraSession.h"

namespace qm::explorer {

namespace {

// Reads user_sequences, so only sequences in the session user's own schema are found.
const QString kInformation = QStringLiteral(
    "select sequence_name \"Sequence Name\", min_value \"Min Value\", max_value  \"Max Value\", increment_by "
    "\"Increment By\",  cycle_flag \"Cycle Flag\", order_flag \"Order Flag\",  cache_size \"Cache Size\", "
    "Last_number \"Last Number\" FROM  user_sequences where sequence_name=:name");
const QString kGrants = QStringLiteral(
    "select PRIVILEGE \"Privilege\", GRANTEE \"Grantee\", GRANTABLE \"Granteable\", GRANTOR \"Grantor\" from "
    "all_tab_privs where table_name = :Name and table_schema=:Owner");

}  // namespace

TfraSequence::TfraSequence(QWidget* owner) : TPropertyPage(owner) {
  setObjectName(QStringLiteral("TfraSequence"));
  pacoIndex = ListPages(this, "pacoIndex");
  liviSeq = ListTab(pacoIndex, "tashSeq", QStringLiteral("&Information"), "liviSeq", tashSeq);
  liviGrants = ListTab(pacoIndex, "tashGrants", QStringLiteral("&Grants"), "liviGrants", tashGrants);
  connect(pacoIndex, &QTabWidget::currentChanged, this, &TfraSequence::LoadCurrentTab);
  OnListColumnClick({liviSeq, liviGrants}, this,
                    [this](QTreeWidget* list, int column) { liviColumnClick(list, column); });
}

void TfraSequence::ShowSequence(const QString& name) {
  ObjectName = name;
  MarkStale({tashSeq, tashGrants});
  // A newly shown sequence starts with no remembered sort column.
  SortColumnIndex = -1;
  shown(QStringLiteral("ShowSequence"), name);
  LoadCurrentTab();
}

void TfraSequence::LoadCurrentTab() {
  // With no session nothing is loaded and the tabs keep their -1 tag, so a later call can still
  // fill them.
  if (!Session) return;
  RunLoader([this] {
    // A tag of -1 means stale. The tab is set to 0 once filled, so switching back to it does not
    // run the query again.
    if (pacoIndex->currentWidget() == tashSeq && dict::TabTag(tashSeq) == -1) {
      dict::FillPropertyList(*Session, kInformation, {QStringLiteral("NAME"), ObjectName}, liviSeq,
                             QString());
      dict::SetTabTag(tashSeq, 0);
    } else if (pacoIndex->currentWidget() == tashGrants && dict::TabTag(tashGrants) == -1) {
      // OWNER is bound to the session's user name in upper case, because the data dictionary keeps
      // unquoted names in upper case.
      dict::FillListViewFromQuery(*Session, kGrants,
                                  {QStringLiteral("NAME"), ObjectName, QStringLiteral("OWNER"),
                                   dict::upperAscii(Session->Username())},
                                  liviGrants);
      dict::SetTabTag(tashGrants, 0);
    }
  });
}

void TfraSequence::liviColumnClick(QTreeWidget* list, int column) {
  ListColumnClick(list, column, SortColumnIndex, SortDescending);
}

}  // namespace qm::explorer
