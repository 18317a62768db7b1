// Pieces every property page is built from: tabs that load when first
// shown, actions that a tool bar and a popup menu share, report lists with
// one text sort, and read-only source editors.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <initializer_list>

#include "platform/grid/GridColumn.h"

class QAction;
class QObject;
class QTabWidget;
class QToolBar;
class QTreeWidget;
class QWidget;

namespace qm {
class TSynMemo;
namespace oda {
class TSmartQuery;
}
namespace grid {
class DataGrid;
}
}  // namespace qm

namespace qm::explorer {

// An action named `name` with its caption, hint, an image of the explorer's
// list (-1 for none) and a tag (the tab a view action shows).
QAction* PageAction(QObject* owner, const char* name, const QString& caption, const QString& hint,
                    int image = -1, int tag = 0);

// A tab page named `name`, added to `tabs` and marked stale.
QWidget* AddPageTab(QTabWidget* tabs, const char* name, const QString& caption);
void MarkStale(std::initializer_list<QWidget*> tabs);

// A report list: whole rows, several selected, no tree lines; `captions`
// and `widths` (-1 keeps the default) give its columns.
QTreeWidget* ReportList(QWidget* parent, const char* name, const QStringList& captions = {},
                        std::initializer_list<int> widths = {});
// A read-only tree of references without lines or root buttons.
QTreeWidget* ReferenceTree(QWidget* parent, const char* name);

// The lists' text sort: a case-insensitive comparison of one column's
// texts (so numbers compare as text), reversed when descending; equal
// texts keep their order.
void SortByText(QTreeWidget* list, int column, bool descending);
// A click on a column of a sortable list: another column becomes the sort
// column, ascending; the same column again turns the direction.
void ListColumnClick(QTreeWidget* list, int column, int& sortColumn, bool& descending);

// A read-only editor for source and scripts, with the program's editor
// settings and the main window's popup menu.
TSynMemo* SourceEditor(QWidget* parent, const char* name);
// Replaces a read-only editor's text and puts the caret at the start.
void SetSourceText(TSynMemo* editor, const QString& text);

// `name`, or `owner`.`name` when `useOwner`; both as SQL names.
QString QualifiedName(const QString& name, const QString& owner, bool useOwner);

// A tool bar of the page's actions; a null entry is a separator.
QToolBar* PageToolBar(QWidget* page, const char* name, std::initializer_list<QAction*> actions);
// The page's tab control filling the whole page.
QTabWidget* ListPages(QWidget* page, const char* name);
// Makes `content` fill `tab`.
void FillTab(QWidget* tab, QWidget* content);
// A tab of `tabs` (set into `tab`) that one report list or one source
// editor fills.
QTreeWidget* ListTab(QTabWidget* tabs, const char* tabName, const QString& caption, const char* listName,
                     QWidget*& tab);
TSynMemo* SourceTab(QTabWidget* tabs, const char* tabName, const QString& caption, const char* editorName,
                    QWidget*& tab);
// The page's tool bar above its tab control, together filling the page.
void StackUnderToolBar(QWidget* page, QToolBar* toolBar, QTabWidget* tabs);
// Routes the header clicks of `lists` to `handler`.
void OnListColumnClick(std::initializer_list<QTreeWidget*> lists, QObject* receiver,
                       const std::function<void(QTreeWidget*, int)>& handler);

// Runs a tab's loader: an error or a refusal the query runner has already
// shown ends it quietly, any other error is shown.
void RunLoader(const std::function<void()>& load);

// Reopens `query` on `sql` through the query runner. Its grid hears of the
// rows once, when they are there, so it keeps its columns, marks and
// glyphs. False when the runner did not run it (it has said why).
bool ReopenQuery(oda::TSmartQuery* query, const QString& sql);

// The sort mark a header click on `column` leads to when the rows are
// ordered on the server: up from none or down, down from up. The other
// columns lose theirs.
grid::SortState NextOrderMark(grid::DataGrid* grid, int column);

}  // namespace qm::explorer
