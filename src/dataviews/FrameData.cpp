/*
 * Builds the data pane shown under a query: a navigator toolbar over two tabs, a grid page and a
 * "Data View" page with one labelled edit per field, all bound to one TOraDataSource. Layout,
 * record counter and summary rules are free functions over plain values, which the widgets then
 * apply. The grid's current row and the data set's record follow each other through DataChange and
 * currentSourceRowChanged, with syncing_ stopping the echo. Typed text reaches a field only
 * through TDBEdit::UpdateRecord, called on editingFinished and, through beforeAction, before any
 * navigator action. The summary menu remembers its column together with the grid model's
 * generation, so a change to the model in between voids the click.
 */
#include "dataviews/FrameData.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QFocusEvent>
#include <QFontInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cmath>
#include <exception>

#include "dataviews/dxGridMenus.h"
#include "platform/dialogs/DialogService.h"
#include "platform/oda/OraRowSource.h"
#include "services/AppErrors.h"
#include "services/frmThread.h"
#include "services/uniRegistry.h"

namespace qm {

namespace {

// The hourglass for the length of a scope, also when it ends by an exception.
class WaitCursor {
public:
  WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

// Compared without case, so a field named rowid or RowId is also left out of the data view and of
// the grid column changes.
bool isRowId(const QString& name) { return name.compare(QLatin1String("ROWID"), Qt::CaseInsensitive) == 0; }

// Null when there is no source, so callers need to test only the data set.
oda::TOraDataSet* dataSetOf(oda::TOraDataSource* source) { return source ? source->DataSet() : nullptr; }

// True only in edit or insert state; a null data set counts as not editing.
bool editing(const oda::TOraDataSet* ds) {
  return ds && (ds->State() == oda::dsEdit || ds->State() == oda::dsInsert);
}

const QString kConfirmDelete = QStringLiteral("Delete record?");

}  // namespace

// ---------------------------------------------------------------- pure rules

int dataViewMaxLength(const DataViewField& field) {
  // A string's edit takes its size in characters; the record-buffer size
  // (one more, for the terminator) would let a character through that the
  // server then refuses.
  if (field.type == oda::ftString) return field.size;
  // Other types take the data layer's size for the type.
  return oda::fieldDataSize(field.type, field.size);
}

// Works in two passes. The first skips ROWID fields, gives each remaining field a label row 24
// pixels below the last, starting at 10, and widens the label column to the widest label plus 15
// (at least 10). The second places each edit at that column. Label widths are matched by field
// index, so a ROWID field still holds a place in labelWidths. Example: labels 60 and 80 wide give
// a column of 95 and rows at 10 and 34.
DataViewLayout layoutDataView(const std::vector<DataViewField>& fields, const std::vector<int>& labelWidths,
                              int fontHeight, int panelWidth) {
  DataViewLayout out;
  int y = 10;
  int w = 10;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (isRowId(fields[i].name)) continue;
    // A missing width counts as 0, so a short list leaves the label column at its minimum.
    const int label = i < labelWidths.size() ? labelWidths[i] : 0;
    w = std::max(w, label + 15);
    DataViewSlot slot;
    slot.labelTop = y;
    out.items.push_back(slot);
    y += 24;
  }
  out.labelWidth = w;
  y = 10;
  std::size_t k = 0;
  for (const DataViewField& f : fields) {
    if (isRowId(f.name)) continue;
    DataViewSlot& slot = out.items[k++];
    slot.editLeft = w;
    slot.editTop = y;
    slot.maxLength = dataViewMaxLength(f);
    // One font height per allowed character; abs keeps a negative product from giving a negative
    // width. Example: maxLength 20 at fontHeight 13 gives 260.
    int width = std::abs(slot.maxLength * fontHeight);
    if (f.type == oda::ftDateTime) width += 40;
    const bool sized = f.type == oda::ftString || f.type == oda::ftSmallint || f.type == oda::ftInteger ||
                       f.type == oda::ftFloat || f.type == oda::ftDateTime;
    // Types outside this list stretch from the label column to 10 pixels short of the panel's
    // right edge.
    if (!sized) width = panelWidth - w - 10;
    // Never past the panel's right edge less a margin.
    if (width > panelWidth || w + width > panelWidth - 10) width = panelWidth - w - 10;
    // A panel narrower than the label column plus 10 would give a negative width, which is clamped
    // to 0. Example: panel 400, column 95, width 390: 95 + 390 passes 390, so the width becomes
    // 295.
    slot.editWidth = std::max(width, 0);
    y += 24;
  }
  // The last y (the next free line) plus a margin; 25 with no fields.
  out.panelHeight = (out.items.empty() ? 10 : out.items.back().editTop + 24) + 15;
  return out;
}

// A record number below 1 means no current record, and the position is returned untouched.
// Otherwise the number is the 1-based record, and the total is known only once every row is
// fetched; until then it reads "?".
RecordPosition CurrentRecordPosition(const oda::TOraDataSet& ds, const grid::DataGrid* grid) {
  RecordPosition at;
  const int rec = ds.RecNo();
  if (rec < 1) return at;
  at.none = false;
  at.allFetched = ds.AllRowsFetched();
  at.number = QString::number(rec);
  at.count = at.allFetched ? QString::number(ds.RecordCount()) : QStringLiteral("?");
  // A filtered grid shows only some of the rows: the counter counts those.
  if (grid && grid->isFiltered()) {
    const grid::GridModel* model = grid->gridModel();
    // The grid's current source row is mapped to its place among the rows the filter shows,
    // counted from 0, hence the + 1.
    const int shown = model->positionOfSourceRow(grid->currentSourceRow());
    // no row shown is current only when the filter shows none
    at.number = QString::number(shown + 1);
    at.count = QString::number(model->shownRowCount());
  }
  return at;
}

// Count and None apply to any field; numeric types take every kind; date and time types take only
// Min and Max; every other type, ftUnknown included, takes none of the rest.
bool summaryItemEnabled(oda::TFieldType type, grid::SummaryKind kind) {
  if (kind == grid::cstCount || kind == grid::cstNone) return true;
  switch (type) {
    case oda::ftSmallint:
    case oda::ftInteger:
    case oda::ftWord:
    case oda::ftFloat:
    case oda::ftCurrency:
    case oda::ftBCD:
    case oda::ftAutoInc: return true;
    case oda::ftDate:
    case oda::ftTime:
    case oda::ftDateTime: return kind == grid::cstMin || kind == grid::cstMax;
    default: return false;
  }
}

// ---------------------------------------------------------------- TDBNavigator

TDBNavigator::TDBNavigator(QWidget* parent) : QToolBar(parent) {
  // Ten actions in the order of the Button values: each action's index in defs is cast to Button
  // on a click and used as its slot in buttons_, so the table's order must match the enum.
  setIconSize(QSize(16, 16));
  setMovable(false);
  setFloatable(false);
  struct Def {
    QStyle::StandardPixmap icon;
    const char* text;
    const char* hint;
  };
  static const Def defs[10] = {
      {QStyle::SP_MediaSkipBackward, "First", "First record"},
      {QStyle::SP_MediaSeekBackward, "Prior", "Prior record"},
      {QStyle::SP_MediaSeekForward, "Next", "Next record"},
      {QStyle::SP_MediaSkipForward, "Last", "Last record"},
      {QStyle::SP_FileDialogNewFolder, "Insert", "Insert record"},
      {QStyle::SP_DialogDiscardButton, "Delete", "Delete record"},
      {QStyle::SP_FileDialogDetailedView, "Edit", "Edit record"},
      {QStyle::SP_DialogApplyButton, "Post", "Post edit"},
      {QStyle::SP_DialogCancelButton, "Cancel", "Cancel edit"},
      {QStyle::SP_BrowserReload, "Refresh", "Refresh data"},
  };
  for (int i = 0; i < 10; ++i) {
    QAction* a = addAction(style()->standardIcon(defs[i].icon), QString::fromLatin1(defs[i].text));
    a->setToolTip(QString::fromLatin1(defs[i].hint));
    a->setObjectName(QStringLiteral("nb") + QString::fromLatin1(defs[i].text));
    connect(a, &QAction::triggered, this, [this, i] { BtnClick(static_cast<Button>(i)); });
    buttons_[i] = a;
  }
  // With no data set yet, updateButtons turns all ten off.
  updateButtons();
}

// The old source's connections go before the new one is taken, so an earlier source's signals stop
// updating this toolbar; a null source leaves it unconnected with every button off.
void TDBNavigator::setDataSource(oda::TOraDataSource* source) {
  QObject::disconnect(c1_);
  QObject::disconnect(c2_);
  source_ = source;
  if (source) {
    c1_ = connect(source, &oda::TOraDataSource::DataChange, this, &TDBNavigator::updateButtons);
    c2_ = connect(source, &oda::TOraDataSource::StateChange, this, &TDBNavigator::updateButtons);
  }
  updateButtons();
}

void TDBNavigator::updateButtons() {
  oda::TOraDataSet* ds = dataSetOf(source_);
  if (ds && ds->ControlsDisabled()) return;  // updated when they are enabled again
  // A source counts only when its data set is open and the source itself enabled.
  const bool active = ds && ds->Active() && (!source_ || source_->Enabled());
  const bool edit = active && editing(ds);
  const bool canModify = active && ds->CanModify();
  // A closed data set counts as empty, so Delete and Edit stay off.
  const bool empty = !active || ds->IsEmpty();
  // First and Prior go off at the beginning of the data, Next and Last at its end.
  buttons_[nbFirst]->setEnabled(active && !ds->Bof());
  buttons_[nbPrior]->setEnabled(active && !ds->Bof());
  buttons_[nbNext]->setEnabled(active && !ds->Eof());
  buttons_[nbLast]->setEnabled(active && !ds->Eof());
  buttons_[nbInsert]->setEnabled(canModify);
  buttons_[nbDelete]->setEnabled(canModify && !empty);
  buttons_[nbEdit]->setEnabled(canModify && !edit && !empty);
  buttons_[nbPost]->setEnabled(edit);
  buttons_[nbCancel]->setEnabled(edit);
  buttons_[nbRefresh]->setEnabled(active && !edit);
}

// Does nothing without an open data set. beforeAction goes out first so that listeners can write
// typed text into the record before a move or post. Any std::exception from the action is shown
// and reported through actionFailed, and the buttons are updated either way.
void TDBNavigator::BtnClick(Button b) {
  oda::TOraDataSet* ds = dataSetOf(source_);
  if (!ds || !ds->Active()) return;
  emit beforeAction(b);
  try {
    // Moving writes a pending edit first.
    const bool moves = b == nbFirst || b == nbPrior || b == nbNext || b == nbLast || b == nbRefresh;
    if (moves && editing(ds)) ds->Post();
    switch (b) {
      case nbFirst: ds->First(); break;
      case nbPrior: ds->Prior(); break;
      case nbNext: ds->Next(); break;
      case nbLast: ds->Last(); break;
      case nbInsert: ds->Insert(); break;
      case nbDelete:
        // Delete does nothing on an empty data set and asks for confirmation otherwise.
        if (ds->IsEmpty()) break;
        if (MessageDlg(kConfirmDelete, MsgDlgType::Confirmation, mbOKCancel) == mrOk) ds->Delete();
        break;
      case nbEdit: ds->Edit(); break;
      case nbPost: ds->Post(); break;
      case nbCancel: ds->Cancel(); break;
      case nbRefresh:
        // The statement runs again on the query runner's worker, as F9 runs
        // it: a runaway one shows "Executing ..." with Cancel instead of
        // freezing every window.
        ExecuteInThread(
            ds->Session(), ExecutingLabel(*ds), [ds] { ds->Refresh(); }, [ds] { ds->Break(); }, ds);
        break;
    }
  } catch (const std::exception& e) {
    ShowError(ErrorMessage(e));
    emit actionFailed(b);
  }
  updateButtons();
}

// ---------------------------------------------------------------- TDBEdit

TDBEdit::TDBEdit(oda::TOraDataSource* source, const QString& fieldName, QWidget* parent)
    : QLineEdit(parent), source_(source), fieldName_(fieldName) {
  // Every data or state change of the source reloads the text, so the edit follows the current
  // record.
  if (source) {
    connect(source, &oda::TOraDataSource::DataChange, this, &TDBEdit::refresh);
    connect(source, &oda::TOraDataSource::StateChange, this, &TDBEdit::refresh);
  }
  // The first keystroke puts the data set into edit mode; if Edit throws, the typing is dropped
  // and the field's value shown again.
  connect(this, &QLineEdit::textEdited, this, [this] {
    oda::TOraDataSet* ds = dataSetOf(source_);
    if (!ds || updating_) return;
    // Marked first: the data set's change of state refreshes every edit,
    // and this one keeps what is being typed.
    modified_ = true;
    if (!editing(ds)) {
      try {
        ds->Edit();
      } catch (const std::exception& e) {
        modified_ = false;
        ShowError(QString::fromUtf8(e.what()));
        refresh();
        return;
      }
    }
  });
  // editingFinished comes on Return or on losing focus, and writes the text into the field then.
  connect(this, &QLineEdit::editingFinished, this, [this] { UpdateRecord(); });
  refresh();
}

// updating_ is set while this edit sets its own text or writes its field, so change signals fired
// meanwhile do not reload it.
void TDBEdit::refresh() {
  if (updating_) return;
  oda::TOraDataSet* ds = dataSetOf(source_);
  // Disabled controls (a worker may be filling the data set) read nothing;
  // the data set tells them when they are enabled again.
  if (ds && ds->ControlsDisabled()) return;
  // No field when the data set is closed or lacks the name: the edit then shows empty and
  // read-only.
  oda::TOraField* f = ds && ds->Active() ? ds->FindField(fieldName_) : nullptr;
  // Typing in progress stays until it is written or the edit is cancelled.
  if (modified_ && editing(ds)) return;
  modified_ = false;
  const bool wasUpdating = std::exchange(updating_, true);
  setText(f ? f->DisplayText() : QString());
  // Binary values have no text to edit.
  const bool binary = f && (f->DataType() == oda::ftOraBlob || f->DataType() == oda::ftBytes);
  // Also read-only when the field itself or the whole data set cannot be modified.
  setReadOnly(!f || binary || f->ReadOnly() || !ds->CanModify());
  updating_ = wasUpdating;
}

// Returns true when nothing was typed or the value was written. Returns false, dropping the
// typing, when the data set has left edit state; false and keeping the typing, so it can be
// corrected, when the text does not parse for the field's type or the field refuses it.
bool TDBEdit::UpdateRecord() {
  if (!modified_) return true;
  oda::TOraDataSet* ds = dataSetOf(source_);
  oda::TOraField* f = ds && ds->Active() ? ds->FindField(fieldName_) : nullptr;
  if (!f || !editing(ds)) {
    modified_ = false;
    return false;
  }
  bool ok = true;
  const QVariant v = grid::parseValue(text(), oda::gridFieldType(f->DataType()), &ok);
  if (!ok) {
    ShowError(QStringLiteral("'%1' is not a valid value for field '%2'").arg(text(), fieldName_));
    return false;
  }
  try {
    const bool wasUpdating = std::exchange(updating_, true);
    f->setValue(v);
    updating_ = wasUpdating;
  } catch (const std::exception& e) {
    // The saved flag is out of scope in the handler, so the guard is simply set to false.
    updating_ = false;
    ShowError(QString::fromUtf8(e.what()));
    return false;
  }
  modified_ = false;
  return true;
}

void TDBEdit::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  // The frame connects this to ScrollEditIntoView, so a tabbed-to edit comes into view.
  emit entered(this);
}

void TDBEdit::keyPressEvent(QKeyEvent* event) {
  // Escape with typing pending cancels the whole record's edit, not just this field, and reloads
  // the text; otherwise Escape goes on to the line edit.
  if (event->key() == Qt::Key_Escape && modified_) {
    modified_ = false;
    if (oda::TOraDataSet* ds = dataSetOf(source_)) ds->Cancel();
    refresh();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

// ---------------------------------------------------------------- TfraData

TfraData::TfraData(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("fraData"));
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);

  paNav = new QWidget(this);
  paNav->setObjectName(QStringLiteral("paNav"));
  paNav->setFixedHeight(29);
  auto* navLayout = new QHBoxLayout(paNav);
  navLayout->setContentsMargins(2, 2, 2, 2);
  navData = new TDBNavigator(paNav);
  navData->setObjectName(QStringLiteral("navData"));
  navLayout->addWidget(navData);
  labRecord = new QLabel(QStringLiteral("Record  ?"), paNav);
  labRecord->setObjectName(QStringLiteral("labRecord"));
  labRecord->hide();
  navLayout->addWidget(labRecord);
  navLayout->addStretch(1);
  root->addWidget(paNav);

  pacoData = new QTabWidget(this);
  pacoData->setObjectName(QStringLiteral("pacoData"));
  pacoData->setTabPosition(QTabWidget::South);
  root->addWidget(pacoData, 1);

  // The pages are made without a parent; addTab gives them the tab widget as parent.
  tashGrid = new QWidget;
  tashGrid->setObjectName(QStringLiteral("tashGrid"));
  auto* gridLayout = new QVBoxLayout(tashGrid);
  gridLayout->setContentsMargins(0, 0, 0, 0);
  paBrowser = new QFrame(tashGrid);
  paBrowser->setObjectName(QStringLiteral("paBrowser"));
  paBrowser->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  auto* browserLayout = new QVBoxLayout(paBrowser);
  browserLayout->setContentsMargins(1, 1, 1, 1);
  dbgrData = new grid::DataGrid(paBrowser);
  dbgrData->setObjectName(QStringLiteral("dbgrData"));
  browserLayout->addWidget(dbgrData);
  gridLayout->addWidget(paBrowser);
  pacoData->addTab(tashGrid, QStringLiteral("Grid"));

  tashColumns = new QWidget;
  tashColumns->setObjectName(QStringLiteral("tashColumns"));
  tashColumns->setToolTip(QStringLiteral(
      "Delete on Ctrl+DEL\r\nEdit on Ctrl+RETURN\r\nFirst on Ctrl+HOME\r\nInsert on Ctrl+INSERT\r\nLast on "
      "Ctrl+END\r\nNext on Ctrl+DOWN, Ctrl+RIGHT\r\nPrior on Ctrl+UP, Ctrl+LEFT"));
  auto* columnsLayout = new QVBoxLayout(tashColumns);
  columnsLayout->setContentsMargins(0, 0, 0, 0);
  pascData = new QScrollArea(tashColumns);
  pascData->setObjectName(QStringLiteral("pascData"));
  pascData->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The scroll area does not size paData: the event filter keeps its width at the viewport's, and
  // BuildDataView sets its height from the layout.
  pascData->setWidgetResizable(false);
  pascData->verticalScrollBar()->setSingleStep(15);
  paData = new QWidget;
  paData->setObjectName(QStringLiteral("paData"));
  // A placeholder size until BuildDataView lays out the fields.
  paData->resize(400, 1500);
  pascData->setWidget(paData);
  pascData->viewport()->installEventFilter(this);
  columnsLayout->addWidget(pascData);
  pacoData->addTab(tashColumns, QStringLiteral("Data View"));
  pacoData->setCurrentIndex(0);

  // The record keys of the "Data View" page.
  struct Key {
    QKeySequence keys;
    TDBNavigator::Button button;
  };
  const Key keys[] = {
      {QKeySequence(Qt::CTRL | Qt::Key_Delete), TDBNavigator::nbDelete},
      {QKeySequence(Qt::CTRL | Qt::Key_Return), TDBNavigator::nbEdit},
      {QKeySequence(Qt::CTRL | Qt::Key_Enter), TDBNavigator::nbEdit},
      {QKeySequence(Qt::CTRL | Qt::Key_Home), TDBNavigator::nbFirst},
      {QKeySequence(Qt::CTRL | Qt::Key_Insert), TDBNavigator::nbInsert},
      {QKeySequence(Qt::CTRL | Qt::Key_End), TDBNavigator::nbLast},
      {QKeySequence(Qt::CTRL | Qt::Key_Down), TDBNavigator::nbNext},
      {QKeySequence(Qt::CTRL | Qt::Key_Right), TDBNavigator::nbNext},
      {QKeySequence(Qt::CTRL | Qt::Key_Up), TDBNavigator::nbPrior},
      {QKeySequence(Qt::CTRL | Qt::Key_Left), TDBNavigator::nbPrior},
  };
  for (const Key& k : keys) {
    auto* sc = new QShortcut(k.keys, tashColumns);
    // The shortcuts fire only while focus is inside the Data View page, so the grid page keeps
    // these keys for itself.
    sc->setContext(Qt::WidgetWithChildrenShortcut);
    const TDBNavigator::Button b = k.button;
    // Each key clicks the navigator's button, so it gets the same checks, confirmation and edit
    // flush as the toolbar.
    connect(sc, &QShortcut::activated, this, [this, b] { quickType(b); });
  }

  pomeSummary = new QMenu(this);
  pomeSummary->setObjectName(QStringLiteral("pomeSummary"));
  // Each item carries its summary kind as data; miNoneClick reads it back, and prepareSummaryMenu
  // checks the item whose kind is current.
  auto addItem = [this](const QString& caption, int tag, const char* name) {
    QAction* a = pomeSummary->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    a->setData(tag);
    a->setCheckable(true);
    connect(a, &QAction::triggered, this, [this, a] { miNoneClick(a); });
    return a;
  };
  miSum = addItem(QStringLiteral("Sum"), grid::cstSum, "miSum");
  miMin = addItem(QStringLiteral("Min"), grid::cstMin, "miMin");
  miMax = addItem(QStringLiteral("Max"), grid::cstMax, "miMax");
  miCount = addItem(QStringLiteral("Count"), grid::cstCount, "miCount");
  miAverage = addItem(QStringLiteral("Average"), grid::cstAvg, "miAverage");
  N1 = pomeSummary->addSeparator();
  N1->setObjectName(QStringLiteral("N1"));
  // The separator is not checkable, so the check loop in prepareSummaryMenu passes over it.
  N1->setData(0);
  miNone = addItem(QStringLiteral("None"), grid::cstNone, "miNone");

  dbgrData->setShowGroupPanel(true);
  dbgrData->setShowFooter(true);
  dbgrData->setShowGroupFooters(true);
  dbgrData->setAutoSearch(ReadRegBool(QStringLiteral("AutoSearch"), false));
  dbgrData->setRowAutoHeight(ReadRegBool(QStringLiteral("RowAutoHeight"), false));
  // Read once here; SetupGridColumns gives it to the memo and blob columns.
  WantsReturns = ReadRegBool(QStringLiteral("WantsReturns"), false);

  connect(dbgrData, &grid::DataGrid::contextMenuRequested, this,
          [this](const grid::GridHit& hit, const QPoint& globalPos, Qt::KeyboardModifiers modifiers) {
            // A context menu request is handled as a right button release at the grid's local
            // point.
            dbgrDataMouseUp(hit, dbgrData->mapFromGlobal(globalPos), globalPos, Qt::RightButton, modifiers);
          });
  // Moving in the grid moves the data set; the data set's DataChange moves the grid back in
  // setDataSource, and syncing_ stops the round trip.
  connect(dbgrData, &grid::DataGrid::currentSourceRowChanged, this, &TfraData::syncDataSetToGrid);
  // Typed text in the data view is written to its fields before any navigator action.
  connect(navData, &TDBNavigator::beforeAction, this, [this] { flushEdits(); });
  // A refresh that failed or was cancelled left the data set closed: its
  // record page goes, as before any statement that does not run.
  connect(navData, &TDBNavigator::actionFailed, this, [this] {
    oda::TOraDataSet* ds = dataSetOf(source_);
    if (!ds || !ds->Active()) ClearDataView();
  });
}

// Signals go and the grid drops its row source before the row source is destroyed, so the grid
// holds no pointer to a freed source.
TfraData::~TfraData() {
  for (auto& c : dsConn_) QObject::disconnect(c);
  dbgrData->setSource(nullptr);
  rowSource_.reset();
}

// The row source is made once and kept; a new source only points it at the new data set. Only
// DataChange is connected, in the first slot of dsConn_.
void TfraData::setDataSource(oda::TOraDataSource* source) {
  for (auto& c : dsConn_) QObject::disconnect(c);
  source_ = source;
  if (!rowSource_) rowSource_ = std::make_unique<oda::TOraRowSource>();
  rowSource_->setDataSet(dataSetOf(source));
  dbgrData->setSource(rowSource_.get());
  navData->setDataSource(source);
  if (source) {
    dsConn_[0] = connect(source, &oda::TOraDataSource::DataChange, this, [this] {
      // The owner may have put another data set behind the source.
      if (rowSource_->dataSet() != dataSetOf(source_)) rowSource_->setDataSet(dataSetOf(source_));
      syncGridToDataSet();
    });
  }
}

void TfraData::syncGridToDataSet() {
  oda::TOraDataSet* ds = dataSetOf(source_);
  // Only an open data set in browse state with controls enabled drives the grid; while a record is
  // edited or inserted the grid stays where it is.
  if (syncing_ || !ds || !ds->Active() || ds->State() != oda::dsBrowse || ds->ControlsDisabled()) return;
  syncing_ = true;
  // A negative current row means no record and leaves the grid alone.
  if (ds->currentRow() >= 0 && ds->currentRow() != dbgrData->currentSourceRow())
    dbgrData->setCurrentSourceRow(ds->currentRow());
  syncing_ = false;
}

// Grid rows are source rows; storeRow maps one to the data set's own row, and setRecNo counts from
// 1, hence store + 1. Example: source row 4 stored as row 7 moves the data set to record 8.
void TfraData::syncDataSetToGrid(int sourceRow) {
  oda::TOraDataSet* ds = dataSetOf(source_);
  if (syncing_ || !ds || !ds->Active() || sourceRow < 0 || !rowSource_) return;
  if (sourceRow == rowSource_->editingRow()) return;
  const int store = rowSource_->storeRow(sourceRow);
  if (store < 0 || store == ds->currentRow()) return;
  syncing_ = true;
  try {
    // A pending edit is written first, typed text into its fields and then the record posted, so
    // moving away does not lose it.
    if (editing(ds)) {
      flushEdits();
      ds->Post();
    }
    ds->setRecNo(store + 1);
  } catch (const std::exception& e) {
    ShowError(QString::fromUtf8(e.what()));
  }
  syncing_ = false;
  // After a failed post or move this puts the grid back on the record the data set stayed on;
  // after a move that worked the rows already match.
  syncGridToDataSet();
}

bool TfraData::flushEdits() {
  bool ok = true;
  // Every edit is tried even after one fails, so one bad value does not keep the others from being
  // written; the result is true only if all succeed.
  for (TDBEdit* e : edits_) ok = e->UpdateRecord() && ok;
  return ok;
}

void TfraData::quickType(TDBNavigator::Button button) { navData->BtnClick(button); }

bool TfraData::eventFilter(QObject* watched, QEvent* event) {
  // Keeps the page as wide as the viewport, as there is no horizontal scrolling.
  if (watched == pascData->viewport() && event->type() == QEvent::Resize)
    paData->resize(pascData->viewport()->width(), paData->height());
  return QFrame::eventFilter(watched, event);
}

void TfraData::ClearDataView() {
  paData->hide();
  // Edits are deleted before labels, each list from last to first.
  for (auto it = edits_.rbegin(); it != edits_.rend(); ++it) delete *it;
  for (auto it = labels_.rbegin(); it != labels_.rend(); ++it) delete *it;
  edits_.clear();
  labels_.clear();
  paData->show();
  labRecord->setText(QStringLiteral("Record ?"));
}

// Appends one label and one TDBEdit per non-ROWID field of the open data set and sizes paData to
// hold them. Widgets from an earlier call stay, which is why this call's labels are found from
// firstLabel; ClearDataView removes them.
void TfraData::BuildDataView() {
  WaitCursor wait;
  paData->hide();
  // A page not shown yet has no size of its own: it will get the shown page's.
  int width = pascData->viewport()->width();
  // Example: with the shown page 600 wide, a frame width of 1 and a scroll bar hint of 16, the
  // edits get 582.
  if (!tashColumns->isVisible() && pacoData->currentWidget())
    width = pacoData->currentWidget()->width() - 2 * pascData->frameWidth() -
            pascData->verticalScrollBar()->sizeHint().width();
  // At least 100 pixels, so a page not yet laid out still gets room.
  paData->resize(std::max(width, 100), paData->height());
  oda::TOraDataSet* ds = dataSetOf(source_);
  if (rowSource_ && rowSource_->dataSet() != ds) rowSource_->setDataSet(ds);
  int height = 25;
  const std::size_t firstLabel = labels_.size();
  try {
    std::vector<DataViewField> fields;
    std::vector<int> labelWidths;
    if (ds && ds->Active()) {
      for (int i = 0; i < ds->FieldCount(); ++i) {
        const oda::TOraField* f = ds->Fields(i);
        // A ROWID field still enters fields, with a label width of 0, so both lists keep the same
        // indexes; the layout skips it.
        fields.push_back({f->FieldName(), f->DataType(), f->Size()});
        if (isRowId(f->FieldName())) {
          labelWidths.push_back(0);
          continue;
        }
        auto* label = new QLabel(paData);
        label->setTextFormat(Qt::PlainText);
        label->setText(f->FieldName());
        label->adjustSize();
        labels_.push_back(label);
        labelWidths.push_back(label->width());
      }
    }
    QFont editFont = paData->font();
    // The font's pixel height serves as the width per character in the layout.
    const int fontHeight = QFontInfo(editFont).pixelSize();
    const DataViewLayout layout = layoutDataView(fields, labelWidths, fontHeight, paData->width());
    std::size_t k = 0;
    for (const DataViewField& f : fields) {
      if (isRowId(f.name)) continue;
      const DataViewSlot& slot = layout.items[k];
      // k counts only non-ROWID fields, as the layout's slots do, and this call's labels start at
      // firstLabel.
      QLabel* label = labels_[firstLabel + k];
      label->move(10, slot.labelTop);
      auto* edit = new TDBEdit(source_, f.name, paData);
      edit->setObjectName(QStringLiteral("edit") + f.name);
      // Only text has a character limit: a limit on numbers or dates would
      // cut their text when shown.
      if (f.type == oda::ftString && slot.maxLength > 0) edit->setMaxLength(slot.maxLength);
      // Only position and width come from the layout; the height is the edit's own size hint.
      edit->setGeometry(slot.editLeft, slot.editTop, slot.editWidth, edit->sizeHint().height());
      connect(edit, &TDBEdit::entered, this, &TfraData::ScrollEditIntoView);
      edit->show();
      label->show();
      edits_.push_back(edit);
      ++k;
    }
    height = layout.panelHeight;
  } catch (const std::exception&) {
    // After a failure the height covers the edits made so far: 24 below the last one plus the 15
    // margin, as layoutDataView reckons it.
    height = (edits_.empty() ? 10 : edits_.back()->y() + 24) + 15;
  }
  paData->resize(paData->width(), height);
  paData->show();
}

// Leaves the bar alone when the edit's top lies below the scroll position and more than two edit
// heights above the viewport's bottom; otherwise scrolls the edit to the top. Example: position 0,
// viewport 300, edit height 22: an edit at 250 stays (below 256), one at 260 scrolls to 260.
void TfraData::ScrollEditIntoView(TDBEdit* edit) {
  if (!edit) return;
  QScrollBar* bar = pascData->verticalScrollBar();
  const int pos = bar->value();
  const int top = edit->y();
  if (top > pos && top < pos + pascData->viewport()->height() - 2 * edit->height()) return;
  bar->setValue(top);
}

// Runs between beginUpdate and endUpdate; the End guard calls endUpdate also when a step throws.
// The key field is cleared while the columns are rebuilt and set at the end, and the group panel
// is shown only when there is a key field.
void TfraData::SetupGridColumns(const QString& keyField) {
  dbgrData->beginUpdate();
  struct End {
    grid::DataGrid* g;
    ~End() { g->endUpdate(); }
  } end{dbgrData};
  dbgrData->setKeyField(QString());
  // Fresh columns (one per field, best-fitted) and no summary items.
  dbgrData->setupDefaultColumns();
  grid::GridModel* model = dbgrData->gridModel();
  model->groupSummaryItems().clear();
  if (source_) {
    for (int i = 0; i < dbgrData->columnCount(); ++i) {
      grid::GridColumn col = dbgrData->column(i);
      if (isRowId(col.fieldName)) continue;
      switch (col.fieldType) {
        case grid::FieldType::String:
        case grid::FieldType::OraClob:
          // String and CLOB columns become memo columns; CLOB columns cannot be grouped, string
          // columns can be filtered.
          i = ReplaceGridColumn(grid::ColumnKind::Memo, i);
          col = dbgrData->column(i);
          col.wantReturns = WantsReturns;
          col.maxDisplayLength = -1;
          if (col.fieldType == grid::FieldType::OraClob)
            col.disableGrouping = true;
          else
            col.disableFilter = false;
          dbgrData->setColumn(i, col);
          break;
        case grid::FieldType::OraBlob:
          i = ReplaceGridColumn(grid::ColumnKind::Blob, i);
          col = dbgrData->column(i);
          col.disableGrouping = true;
          col.wantReturns = WantsReturns;
          dbgrData->setColumn(i, col);
          break;
        default: break;
      }
    }
  }
  // The summary list starts again with a single None item on the first column, when there is any
  // column.
  if (dbgrData->columnCount() > 0) model->groupSummaryItems().push_back({0, grid::cstNone, {}});
  model->summariesChanged();
  dbgrData->setKeyField(keyField);
  dbgrData->setShowGroupPanel(!keyField.isEmpty());
}

// Returns the same index, or -1 when the column is out of range. The fresh column copies only
// these field and display properties; every other setting takes the column's default.
int TfraData::ReplaceGridColumn(grid::ColumnKind kind, int column) {
  if (column < 0 || column >= dbgrData->columnCount()) return -1;
  // Columns stand one per field: the new kind takes the old one's place,
  // with its field, caption, visibility and width.
  const grid::GridColumn old = dbgrData->column(column);
  grid::GridColumn fresh;
  fresh.name = old.name;
  fresh.fieldName = old.fieldName;
  fresh.fieldType = old.fieldType;
  fresh.fieldSize = old.fieldSize;
  fresh.caption = old.caption;
  fresh.alignment = old.alignment;
  fresh.headerAlignment = old.headerAlignment;
  fresh.kind = kind;
  // Width and visibility are read before setColumn and put back after it.
  const int width = dbgrData->columnWidth(column);
  const bool visible = dbgrData->isColumnVisible(column);
  dbgrData->setColumn(column, fresh);
  dbgrData->setColumnWidth(column, width);
  dbgrData->setColumnVisible(column, visible);
  return column;
}

// ---------------------------------------------------------------- summary menu

int TfraData::summaryColumn() const {
  // The column saved by the last menu holds only while the grid model's generation is the one seen
  // then; after a model change, or when the column no longer exists, the result is -1.
  if (summaryColumn_ < 0 || summaryGeneration_ != dbgrData->gridModel()->generation()) return -1;
  return summaryColumn_ < dbgrData->columnCount() ? summaryColumn_ : -1;
}

// Starts from None for a group summary and takes the kind of the column's group summary item when
// there is one.
void TfraData::FindColumnSummary() {
  summaryKind_ = grid::cstNone;
  summaryGroup_ = true;
  const int c = summaryColumn();
  if (c < 0) return;
  const int item = dbgrData->gridModel()->findGroupSummaryItem(c);
  if (item >= 0)
    summaryKind_ = dbgrData->gridModel()->groupSummaryItems()[static_cast<std::size_t>(item)].kind;
}

// Only footer and group footer hits on an existing column open the menu. A footer hit takes the
// column's footer summary type, a group footer hit the group item's kind. Items are enabled by the
// field's type, ftUnknown when the field is not found, and the current kind is checked.
bool TfraData::prepareSummaryMenu(const grid::GridHit& hit) {
  if (hit.area != grid::GridHit::GroupFooter && hit.area != grid::GridHit::Footer) return false;
  if (hit.column < 0 || hit.column >= dbgrData->columnCount()) return false;
  summaryColumn_ = hit.column;
  summaryGeneration_ = dbgrData->gridModel()->generation();
  if (hit.area == grid::GridHit::GroupFooter) {
    FindColumnSummary();
  } else {
    summaryKind_ = dbgrData->column(hit.column).summaryFooterType;
    summaryGroup_ = false;
  }
  oda::TFieldType type = oda::ftUnknown;
  if (oda::TOraDataSet* ds = dataSetOf(source_))
    if (const oda::TOraField* f =
            ds->Active() ? ds->FindField(dbgrData->column(hit.column).fieldName) : nullptr)
      type = f->DataType();
  for (QAction* a : {miSum, miMin, miMax, miCount, miAverage, miNone})
    a->setEnabled(summaryItemEnabled(type, static_cast<grid::SummaryKind>(a->data().toInt())));
  for (QAction* a : pomeSummary->actions())
    if (a->isCheckable()) a->setChecked(a->data().toInt() == summaryKind_);
  return true;
}

void TfraData::dbgrDataMouseUp(const grid::GridHit& hit, const QPoint& gridPos, const QPoint& globalPos,
                               Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
  // Only a plain right click opens a menu; holding Shift, Ctrl or Alt leaves the click alone.
  if (button != Qt::RightButton || (modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)))
    return;
  if (hit.area == grid::GridHit::GroupFooter || hit.area == grid::GridHit::Footer) {
    if (prepareSummaryMenu(hit)) pomeSummary->popup(globalPos);
    return;
  }
  // Every other area gets the shared grid popup.
  dataviews::TdxDBGridPopupMenuManager::Instance()->ShowGridPopupAt(dbgrData, gridPos, globalPos);
}

// Applies the clicked item's kind to the column saved by prepareSummaryMenu; if the model changed
// since, summaryColumn gives -1 and the click does nothing. summaryGroup_ chooses between the
// group summary and the footer.
void TfraData::miNoneClick(QAction* sender) {
  const int c = summaryColumn();
  if (!sender || c < 0) return;
  const auto kind = static_cast<grid::SummaryKind>(sender->data().toInt());
  dbgrData->beginUpdate();
  grid::GridModel* model = dbgrData->gridModel();
  if (summaryGroup_) {
    model->setGroupSummary(c, kind);
  } else {
    model->setFooterSummary(c, kind, dbgrData->column(c).fieldName);
  }
  dbgrData->endUpdate();
  // A total wider than its column is shown whole.
  if (!summaryGroup_) dbgrData->widenToFooter(c);
}

}  // namespace qm
