/*
 * Builds the widgets of the property pages and runs their loads. A tab's staleness lives in its
 * tab tag: AddPageTab and MarkStale set it to -1, and each loader sets it to 0 once the tab is
 * filled. Report lists are sorted by taking off all their top-level items, stable-sorting them by
 * one column's text and adding them back. For queries, RunLoader turns exceptions into shown
 * errors, ReopenQuery keeps the grid detached while the SQL changes and the query runs, and
 * NextOrderMark works out the sort mark of the one column the rows are ordered by.
 */
#include "explorer/PageSupport.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "dictionary/DictQuery.h"
#include "dictionary/DictReaders.h"
#include "dictionary/DictText.h"
#include "dictionary/MainWindowAccess.h"
#include "explorer/ExplorerImages.h"
#include "platform/dialogs/DialogService.h"
#include "platform/grid/DataGrid.h"
#include "platform/oda/Oda.h"
#include "platform/syn/SynEdit.h"
#include "platform/views/ViewKind.h"
#include "services/EditorSettings.h"
#include "services/frmThread.h"

namespace qm::explorer {

QAction* PageAction(QObject* owner, const char* name, const QString& caption, const QString& hint, int image,
                    int tag) {
  auto* a = new QAction(caption, owner);
  a->setObjectName(QLatin1String(name));
  a->setToolTip(hint);
  a->setStatusTip(hint);
  // An image of -1 leaves the action without an icon.
  if (image >= 0) a->setIcon(ExplorerImage(image));
  // The tag is kept as the action's data; the view page's showTab reads it back as a tab index.
  a->setData(tag);
  return a;
}

QWidget* AddPageTab(QTabWidget* tabs, const char* name, const QString& caption) {
  // The page is created without a parent; addTab takes ownership of it.
  auto* tab = new QWidget;
  tab->setObjectName(QLatin1String(name));
  // A new tab starts stale, so its first load queries the database.
  dict::SetTabTag(tab, -1);
  tabs->addTab(tab, caption);
  return tab;
}

void MarkStale(std::initializer_list<QWidget*> tabs) {
  for (QWidget* tab : tabs) dict::SetTabTag(tab, -1);
}

QTreeWidget* ReportList(QWidget* parent, const char* name, const QStringList& captions,
                        std::initializer_list<int> widths) {
  auto* list = new QTreeWidget(parent);
  list->setObjectName(QLatin1String(name));
  SetViewKind(list, ViewKind::List);
  list->setRootIsDecorated(false);
  list->setItemsExpandable(false);
  list->setAllColumnsShowFocus(true);
  list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Headers must be clickable for the sectionClicked connections made by OnListColumnClick; no
  // sort indicator is shown because the sorting is done by SortByText, not by the view.
  list->header()->setSectionsClickable(true);
  list->header()->setSortIndicatorShown(false);
  list->header()->setStretchLastSection(false);
  // With no captions the column count is left unchanged.
  if (!captions.isEmpty()) {
    list->setColumnCount(int(captions.size()));
    list->setHeaderLabels(captions);
  }
  // Widths apply by position and -1 still moves to the next column: {100, -1, 80} sets column 0 to
  // 100, keeps column 1's width and sets column 2 to 80.
  int c = 0;
  for (int w : widths) {
    if (w >= 0) list->setColumnWidth(c, w);
    ++c;
  }
  return list;
}

QTreeWidget* ReferenceTree(QWidget* parent, const char* name) {
  auto* tree = new QTreeWidget(parent);
  tree->setObjectName(QLatin1String(name));
  SetViewKind(tree, ViewKind::Tree);
  tree->setHeaderHidden(true);
  tree->setRootIsDecorated(false);
  tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  return tree;
}

void SortByText(QTreeWidget* list, int column, bool descending) {
  // A null list or a negative column leaves the list untouched.
  if (!list || column < 0) return;
  std::vector<QTreeWidgetItem*> items;
  while (list->topLevelItemCount() > 0) items.push_back(list->takeTopLevelItem(0));
  // Texts are compared, so "10" sorts before "9"; stable_sort keeps equal texts in their previous
  // order.
  std::stable_sort(items.begin(), items.end(), [column, descending](QTreeWidgetItem* a, QTreeWidgetItem* b) {
    const int cmp = a->text(column).compare(b->text(column), Qt::CaseInsensitive);
    return descending ? cmp > 0 : cmp < 0;
  });
  for (QTreeWidgetItem* item : items) list->addTopLevelItem(item);
}

void ListColumnClick(QTreeWidget* list, int column, int& sortColumn, bool& descending) {
  // With column 2 sorted descending, a click on column 0 sorts it ascending, and a second click on
  // column 0 turns it descending.
  if (column != sortColumn) {
    sortColumn = column;
    descending = false;
  } else {
    descending = !descending;
  }
  SortByText(list, column, descending);
}

TSynMemo* SourceEditor(QWidget* parent, const char* name) {
  auto* editor = new TSynMemo(parent);
  editor->setObjectName(QLatin1String(name));
  ApplyEditorSettings(editor);
  // The highlighter is set only when there is one.
  if (TSynSQLSyn* highlighter = EditorHighlighter()) editor->SetHighlighter(highlighter);
  editor->SetTabWidth(4);
  editor->SetWantTabs(true);
  editor->SetReadOnly(true);
  // The custom popup is used only when the main window offers a button menu; otherwise the editor
  // keeps its default context menu.
  if (dict::IMainServices* main = dict::MainServices()) {
    if (QMenu* menu = main->ButtonMenu()) {
      editor->setContextMenuPolicy(Qt::CustomContextMenu);
      QObject::connect(editor, &QWidget::customContextMenuRequested, menu,
                       [editor, menu](const QPoint& p) { menu->popup(editor->mapToGlobal(p)); });
    }
  }
  return editor;
}

void SetSourceText(TSynMemo* editor, const QString& text) {
  // The editor refuses every change while it is read-only.
  const bool readOnly = editor->ReadOnly();
  editor->SetReadOnly(false);
  editor->SetText(text);
  // The previous read-only state is put back, so the helper also works on an editor that is
  // writable.
  editor->SetReadOnly(readOnly);
  // The loaded text is not counted as a change.
  editor->SetModified(false);
  editor->SetCaretXY({1, 1});
}

QString QualifiedName(const QString& name, const QString& owner, bool useOwner) {
  // Only the owner is upper-cased (ASCII only) before being made an SQL name; the name is quoted
  // as given.
  return useOwner ? dict::SqlName(dict::upperAscii(owner)) + QLatin1Char('.') + dict::SqlName(name)
                  : dict::SqlName(name);
}

QToolBar* PageToolBar(QWidget* page, const char* name, std::initializer_list<QAction*> actions) {
  auto* bar = new QToolBar(page);
  bar->setObjectName(QLatin1String(name));
  bar->setIconSize(QSize(16, 16));
  for (QAction* a : actions) {
    if (a)
      bar->addAction(a);
    else
      bar->addSeparator();
  }
  return bar;
}

QTabWidget* ListPages(QWidget* page, const char* name) {
  auto* tabs = new QTabWidget(page);
  tabs->setObjectName(QLatin1String(name));
  // The layout is installed on the page, so it should not have one already.
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(tabs);
  return tabs;
}

void FillTab(QWidget* tab, QWidget* content) {
  auto* layout = new QVBoxLayout(tab);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(content);
}

QTreeWidget* ListTab(QTabWidget* tabs, const char* tabName, const QString& caption, const char* listName,
                     QWidget*& tab) {
  tab = AddPageTab(tabs, tabName, caption);
  QTreeWidget* list = ReportList(tab, listName);
  FillTab(tab, list);
  return list;
}

TSynMemo* SourceTab(QTabWidget* tabs, const char* tabName, const QString& caption, const char* editorName,
                    QWidget*& tab) {
  tab = AddPageTab(tabs, tabName, caption);
  TSynMemo* editor = SourceEditor(tab, editorName);
  FillTab(tab, editor);
  return editor;
}

void StackUnderToolBar(QWidget* page, QToolBar* toolBar, QTabWidget* tabs) {
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(toolBar);
  layout->addWidget(tabs, 1);
}

void OnListColumnClick(std::initializer_list<QTreeWidget*> lists, QObject* receiver,
                       const std::function<void(QTreeWidget*, int)>& handler) {
  // The lambda holds its own copy of the handler, and the connection ends with the receiver.
  for (QTreeWidget* list : lists)
    QObject::connect(list->header(), &QHeaderView::sectionClicked, receiver,
                     [list, handler](int column) { handler(list, column); });
}

void RunLoader(const std::function<void()>& load) {
  try {
    // An error the query runner has already reported is swallowed; any other std::exception is
    // shown, and exceptions of other types pass on.
    load();
  } catch (const dict::QueryAlreadyReported&) {
  } catch (const std::exception& e) {
    ShowError(dict::errorText(e));
  }
}

bool ReopenQuery(oda::TSmartQuery* query, const QString& sql) {
  query->DisableControls();
  // The guard re-enables the controls when the function returns or when setSQL or ExecuteQuery
  // throws, so the grid is never left detached.
  struct Enable {
    oda::TSmartQuery* q;
    ~Enable() { q->EnableControls(); }
  } enable{query};
  query->setSQL(sql);
  // True only when the runner reports that the query ran.
  return ExecuteQuery(query) == QueryRun::Ran;
}

grid::SortState NextOrderMark(grid::DataGrid* grid, int column) {
  // Every other column's mark is cleared, so at most one column shows an order.
  for (int c = 0; c < grid->columnCount(); ++c)
    if (c != column) grid->setSortMark(c, grid::SortState::None);
  // None or Descending gives Ascending, and Ascending gives Descending.
  const grid::SortState next = grid->column(column).sortState == grid::SortState::Ascending
                                   ? grid::SortState::Descending
                                   : grid::SortState::Ascending;
  grid->setSortMark(column, next);
  return next;
}

}  // namespace qm::explorer
