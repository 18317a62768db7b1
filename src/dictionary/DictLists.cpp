/*
 * Fills dictionary list views from query results and asks the user for macro values.
 * FillListViewFromQuery makes one column per result field and one row per record, while
 * FillPropertyList turns every field of every record into a Parameter/Value row. Both keep a
 * ListUpdate alive while filling and bind params as name/value pairs. A query failure that was
 * already reported leaves a plain list with no columns, or a property list with only its two
 * headers.
 */
#include "dictionary/DictLists.h"

#include <QFontMetrics>
#include <QTreeWidget>
#include <cmath>

#include "dictionary/DictQuery.h"
#include "dictionary/DictText.h"
#include "dictionary/ListUpdate.h"
#include "platform/dialogs/DialogService.h"
#include "platform/oda/OraParams.h"

namespace qm::dict {

namespace {

// Params alternate name and value, so an odd trailing name is dropped: {"A","1","B"} gives the
// single bind A=1.
QList<Bind> pairs(const QStringList& params) {
  QList<Bind> binds;
  for (qsizetype i = 0; i + 1 < params.size(); i += 2) binds.append({params.at(i), params.at(i + 1)});
  return binds;
}

// Clears items and columns and sets the new captions, each as wide as its
// text and a half.
void setColumns(QTreeWidget* list, const QStringList& captions) {
  list->clear();
  list->setColumnCount(int(captions.size()));
  list->setHeaderLabels(captions);
  const QFontMetrics metrics(list->font());
  for (int i = 0; i < captions.size(); ++i)
    list->setColumnWidth(i, int(std::lround(metrics.horizontalAdvance(captions.at(i)) * 1.5)));
}

}  // namespace

void FillListViewFromQuery(oda::TOraSession& session, const QString& sql, const QStringList& params,
                           QTreeWidget* listView) {
  ListUpdate update(listView);
  DictQuery q(session);
  try {
    q.run(sql, pairs(params));
  } catch (const QueryAlreadyReported&) {
    setColumns(listView, {});
    return;
  }
  QStringList captions;
  for (int f = 0; f < q.fieldCount(); ++f) captions << q.fieldName(f);
  setColumns(listView, captions);
  for (; !q.eof(); q.next()) {
    auto* item = new QTreeWidgetItem(listView);
    for (int f = 0; f < q.fieldCount(); ++f) item->setText(f, q.text(f));
  }
}

void FillPropertyList(oda::TOraSession& session, const QString& sql, const QStringList& params,
                      QTreeWidget* listView, const QString& owner) {
  ListUpdate update(listView);
  DictQuery q(session);
  QList<Bind> binds = pairs(params);
  // The owner is bound upper-cased as OWNER, after the caller's pairs.
  if (!owner.isEmpty()) binds.append({QStringLiteral("OWNER"), upperAscii(owner)});
  bool ran = true;
  try {
    q.run(sql, binds);
  } catch (const QueryAlreadyReported&) {
    ran = false;
  }
  // The headers are set even when the run failed, so the list still shows both columns.
  setColumns(listView, {QStringLiteral("Parameter"), QStringLiteral("Value    ")});
  if (ran) {
    for (; !q.eof(); q.next()) {
      for (int f = 0; f < q.fieldCount(); ++f) {
        auto* item = new QTreeWidgetItem(listView);
        item->setText(0, q.fieldName(f));
        item->setText(1, q.text(f));
      }
    }
  }
  // Fitting to contents after the fill replaces the caption-based widths that setColumns gave.
  listView->resizeColumnToContents(0);
  listView->resizeColumnToContents(1);
}

// Stops at the first macro whose InputQuery answers false, and earlier macros keep their new
// values. With no macros, it answers true.
bool AskMacroValues(oda::TOraMacros& macros) {
  for (int i = 0; i < macros.Count(); ++i) {
    oda::TOraMacro& macro = macros.Items(i);
    QString value;
    if (!InputQuery(QStringLiteral("Param"), QStringLiteral("Value for '") + macro.Name() + QLatin1Char('\''),
                    value))
      return false;
    macro.setValue(value);
  }
  return true;
}

}  // namespace qm::dict
