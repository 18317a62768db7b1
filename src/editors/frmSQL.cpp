#include "editors/frmSQL.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "dataviews/FrameData.h"
#include "dictionary/MainWindowAccess.h"
#include "editors/DebugSupport.h"
#include "editors/FrameMessageView.h"
#include "platform/dialogs/DialogService.h"
#include "platform/grid/DataGrid.h"
#include "platform/grid/GridModel.h"
#include "platform/oda/Oda.h"
#include "platform/syn/SynAutoCorrect.h"
#include "platform/syn/SynCompletionProposal.h"
#include "platform/syn/SynEdit.h"
#include "services/AppErrors.h"
#include "services/Companions.h"
#include "services/EditorSettings.h"

namespace qm {

namespace {
// The caption's squeezing: line breaks become blanks, then one pass each
// over three and two blanks, left to right, never rescanning what a pass
// produced.
QString squeezed(QString s) {
  s.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
  s.replace(QStringLiteral("   "), QStringLiteral(" "));
  s.replace(QStringLiteral("  "), QStringLiteral(" "));
  return s;
}
}  // namespace

QString SqlWindowCaption(const QString& fileName, const QStringList& lines) {
  if (!fileName.isEmpty()) return fileName;
  const QString whole = lines.join(QStringLiteral("\r\n"));
  QString s = whole.left(50);
  s = squeezed(s);
  if (whole.size() > 25) s = s.left(25) + QStringLiteral("...");
  return s.isEmpty() ? QStringLiteral("SQL") : QStringLiteral("SQL - ") + s;
}

QString SqlWindowName(const QString& fileName, const QStringList& lines) {
  if (!fileName.isEmpty()) return fileName;
  constexpr qsizetype kCaptionChars = 50, kMost = 200;
  QStringList head;
  qsizetype length = -2;
  for (const QString& line : lines) {
    if (length + 2 >= kCaptionChars) break;  // this line starts past the caption's text
    head << line;
    length += line.size() + 2;
  }
  QString s = squeezed(head.join(QStringLiteral("\r\n"))).trimmed();
  if (s.size() > kMost) s = s.left(kMost) + QStringLiteral("...");
  return s.isEmpty() ? QStringLiteral("SQL") : QStringLiteral("SQL - ") + s;
}

namespace {
// Split of a new window's editor and result panes; the result grid gets the
// larger part, so that it shows many rows.
constexpr int kSplitTotal = 1000;
// The result pane's share of the two panes in thousandths, as the user left
// it in the last window whose splitter they moved.
int& lastDataShare() {
  static int share = 580;
  return share;
}
}  // namespace

TforSQL::TforSQL(QWidget* parent) : TEditorForm(parent, 260) {
  setObjectName(QStringLiteral("forSQL"));
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("SQL"));
  dict::IMainServices* main = dict::MainServices();

  splitter_ = new QSplitter(Qt::Vertical, this);
  splitter_->setObjectName(QStringLiteral("spliMain"));
  splitter_->setChildrenCollapsible(false);

  paEdit = new QWidget(splitter_);
  paEdit->setObjectName(QStringLiteral("paEdit"));
  ediSQL = new TSynMemo(paEdit);
  ediSQL->setObjectName(QStringLiteral("ediSQL"));
  ediSQL->SetEditorFont(DefaultEditorFont());
  ediSQL->SetMaxLeftChar(2048);
  ediSQL->SetMaxUndo(128);
  ediSQL->SetTabWidth(4);
  ediSQL->SetWantTabs(true);
  ediSQL->SetOptions(SynOpt::AutoIndent | SynOpt::DragDropEditing | SynOpt::DropFiles |
                     SynOpt::ScrollPastEol | SynOpt::ShowScrollHint | SynOpt::TrimTrailingSpaces);
  ediSQL->setFrameShape(QFrame::NoFrame);
  if (TSynSQLSyn* highlighter = main ? main->SqlHighlighter() : nullptr) ediSQL->SetHighlighter(highlighter);
  auto* editLayout = new QVBoxLayout(paEdit);
  editLayout->setContentsMargins(0, 0, 0, 0);
  editLayout->addWidget(ediSQL);

  paErrors = new QWidget(splitter_);
  paErrors->setObjectName(QStringLiteral("paErrors"));
  fraErrorsView = new TfraMessageView(paErrors);
  fraErrorsView->setObjectName(QStringLiteral("fraErrorsView"));
  auto* errorsLayout = new QVBoxLayout(paErrors);
  errorsLayout->setContentsMargins(0, 0, 0, 0);
  errorsLayout->addWidget(fraErrorsView);

  paData = new QWidget(splitter_);
  paData->setObjectName(QStringLiteral("paData"));
  fraData = new TfraData(paData);
  fraData->setObjectName(QStringLiteral("fraData"));
  fraData->labRecord->show();  // the window keeps a record counter
  auto* dataLayout = new QVBoxLayout(paData);
  dataLayout->setContentsMargins(0, 0, 0, 0);
  dataLayout->addWidget(fraData);

  // No stretch factors: the panes keep their shares as the window grows
  // (maximised too); a new window takes the split last chosen by the user.
  splitter_->setSizes(
      {kSplitTotal - lastDataShare() * kSplitTotal / 1000, 80, lastDataShare() * kSplitTotal / 1000});
  connect(splitter_, &QSplitter::splitterMoved, this, [this] {
    const QList<int> sizes = splitter_->sizes();
    const int panes = sizes.value(0) + sizes.value(2);
    if (paData && panes > 0) lastDataShare() = sizes.value(2) * 1000 / panes;
  });
  splErrors = splitter_->handle(1);
  splErrors->setObjectName(QStringLiteral("splErrors"));
  spliOne = splitter_->handle(2);
  spliOne->setObjectName(QStringLiteral("spliOne"));
  paErrors->hide();  // its handle hides with it

  stbaSQL = new QStatusBar(this);
  stbaSQL->setObjectName(QStringLiteral("stbaSQL"));
  stbaSQL->setSizeGripEnabled(false);
  // Each panel framed on its own, and wide enough for what it usually says,
  // so that one text never runs into the next.
  const int widths[4] = {60, 150, 300, 50};
  const QString longest[4] = {QStringLiteral("  99999:999"), QStringLiteral("Row(s) Processed  : 9999999"),
                              QString(), QString()};
  for (int i = 0; i < 4; ++i) {
    panels_[i] = new QLabel(stbaSQL);
    panels_[i]->setObjectName(QStringLiteral("stbaSQLPanel%1").arg(i));
    panels_[i]->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    panels_[i]->setMargin(1);
    panels_[i]->setMinimumWidth(
        std::max(widths[i], panels_[i]->fontMetrics().horizontalAdvance(longest[i]) + 8));
    stbaSQL->addWidget(panels_[i], i == 3 ? 1 : 0);
  }

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(splitter_, 1);
  layout->addWidget(stbaSQL);

  smquSQL = new oda::TSmartQuery(this);
  smquSQL->setObjectName(QStringLiteral("smquSQL"));
  if (main) smquSQL->setSession(main->MainSession());
  smquSQL->setCheckMode(oda::cmNone);
  smquSQL->setDMLRefresh(true);
  smquSQL->setAutoCommit(false);
  smquSQL->setLockMode(oda::lmNone);
  smquSQL->setKeepPrepared(true);
  smquSQL->setNumberRange(true);
  smquSQL->setObjectView(true);
  smquSQL->setProperty("Tag", -1);
  dasoSQL = new oda::TOraDataSource(this);
  dasoSQL->setObjectName(QStringLiteral("dasoSQL"));
  dasoSQL->setDataSet(smquSQL);
  fraData->setDataSource(dasoSQL);
  connect(smquSQL, &oda::TOraDataSet::AfterScroll, this, &TforSQL::smquSQLAfterScroll);
  // Fetching the rest of the rows (a sort, a filter, a summary, Last), a
  // filter and a closed query change the counters without a scroll.
  auto counters = [this] {
    UpdateRecordCounter();
    UpdateRowsProcessed();
  };
  connect(smquSQL, &oda::TOraDataSet::rowsFetched, this, counters);
  connect(smquSQL, &oda::TOraDataSet::fetchFinished, this, counters);
  connect(smquSQL, &oda::TOraDataSet::dataReset, this, counters);
  connect(smquSQL, &oda::TOraDataSet::AfterClose, this, &TforSQL::UpdateRecordCounter);
  connect(fraData->dbgrData->gridModel(), &grid::GridModel::filterChanged, this,
          &TforSQL::UpdateRecordCounter, Qt::QueuedConnection);
  // After the frame has cleared its record page for a refresh that did not
  // run: the counter says there is no record, as after F9.
  connect(fraData->navData, &TDBNavigator::actionFailed, this, &TforSQL::UpdateRecordCounter);

  SynCompletion->SetEditor(ediSQL);
  AutoCorrect->SetEditor(ediSQL);

  connect(ediSQL, &QsciScintilla::textChanged, this, &TforSQL::ediSQLChange);
  connect(ediSQL, &TSynEdit::StatusChange, this, &TforSQL::ediSQLStatusChange);
  connect(ediSQL, &TSynEdit::DropFiles, this, &TforSQL::ediSQLDropFiles);
  connect(ediSQL, &TSynEdit::GutterClick, this, &TforSQL::ediSQLGutterClick);
  WatchEditor(ediSQL);

  if (QMenu* menu = main ? main->ButtonMenu() : nullptr) setPopupMenu(menu);
  FormCreate();
  ediSQL->setFocus();  // the window's active control
  UpdateCaption();
}

TforSQL::~TforSQL() {
  // Nothing may answer the data set's last signals once the window goes.
  disconnect(smquSQL, nullptr, this, nullptr);
  // The list goes before the editor and its plug-in.
  if (debugSupport_) debugSupport_->List = nullptr;
}

void TforSQL::FormCreate() {
  breakpoints_ = std::make_unique<TBreakpointList>();
  Breakpoints = breakpoints_.get();
  // A block's breakpoints: no owner, no name, name space 1.
  debugSupport_ = new TDebugSupportPlugin(ediSQL);
  debugSupport_->List = Breakpoints;
  fraErrorsView->Editor = ediSQL;
  fraErrorsView->ErrorSplitter = splErrors;
  fraErrorsView->ErrorPanel = paErrors;
  ApplyEditorSettings(ediSQL);
  IsObjectEditor = false;
  LoadAutoCorrectWords();
}

QString TforSQL::PanelText(int panel) const {
  return panel >= 0 && panel < 4 ? panels_[panel]->text() : QString();
}

void TforSQL::SetPanelText(int panel, const QString& text) {
  if (panel >= 0 && panel < 4) panels_[panel]->setText(text);
}

void TforSQL::setPopupMenu(QMenu* menu) {
  if (!menu) return;
  ediSQL->setContextMenuPolicy(Qt::CustomContextMenu);
  disconnect(ediSQL, &QWidget::customContextMenuRequested, nullptr, nullptr);
  connect(ediSQL, &QWidget::customContextMenuRequested, menu,
          [this, menu](const QPoint& p) { menu->popup(ediSQL->mapToGlobal(p)); });
}

void TforSQL::LoadFromFile(const QString& path) {
  QString error;
  if (!ediSQL->LoadFromFile(path, &error)) throw EFileOpenError(path, error);
  ediSQL->FileName = path;
  FileAge = FileAgeOf(path);
  UpdateCaption();
  WarnIfOpenedReadOnly(*ediSQL, path);
}

void TforSQL::UpdateCaption() {
  // A stored object's window keeps the caption that names it until it is
  // saved to a file; a new object's template is captioned by its text.
  if (IsObjectEditor && !ObjectName.isEmpty() && ediSQL->FileName.isEmpty()) return;
  // Runs on every change: only the lines that reach the first 51
  // characters matter, not the whole text.
  QStringList head;
  int length = -2;
  for (int i = 0; i < ediSQL->LineCount() && length <= 50; ++i) {
    head << ediSQL->LineText(i);
    length += static_cast<int>(head.last().size()) + 2;
  }
  if (head.isEmpty()) head << QString();
  setWindowTitle(SqlWindowCaption(ediSQL->FileName, head));
}

void TforSQL::SetObjectMode(const QString& objectType, const QString& objectName) {
  IsObjectEditor = true;
  ObjectType = objectType;
  ObjectName = objectName;
  if (paData) {
    // The result view goes with its panel and its splitter handle.
    delete paData;
    paData = nullptr;
    fraData = nullptr;
    spliOne = nullptr;
  }
}

void TforSQL::ediSQLChange() { UpdateCaption(); }

void TforSQL::ediSQLStatusChange(int changes) {
  if (changes & (SynStatus::CaretX | SynStatus::CaretY)) {
    const RowCol caret = ediSQL->CaretXY();
    SetPanelText(0, QStringLiteral("  %1:%2").arg(caret.Row).arg(caret.Column));
  }
  if (changes & (SynStatus::InsertMode | SynStatus::ReadOnly))
    SetPanelText(0, ediSQL->InsertMode() ? QStringLiteral("Insert") : QStringLiteral("Overwrite"));
  if (changes & SynStatus::Modified)
    SetPanelText(0, ediSQL->Modified() ? QStringLiteral("Modified") : QStringLiteral("Not modified"));
  HintFollowsCaret(changes);
}

void TforSQL::smquSQLAfterScroll() { UpdateRecordCounter(); }

void TforSQL::UpdateRecordCounter() {
  // A worker may be filling the query (its scrolls reach here queued): the
  // reset at the end brings the counter up to date.
  if (smquSQL->ControlsDisabled()) return;
  // Object mode has no data view and so no record label.
  QLabel* label = fraData ? fraData->labRecord : nullptr;
  const RecordPosition at = CurrentRecordPosition(*smquSQL, fraData ? fraData->dbgrData : nullptr);
  if (at.none) {
    if (label) label->setText(QStringLiteral("Record ???"));
    SetPanelText(3, QStringLiteral("Record Size : ???"));
    return;
  }
  if (label) label->setText(QStringLiteral("Record  ") + at.number + QStringLiteral(" / ") + at.count);
  SetPanelText(3, QStringLiteral("Record Size : ") + QString::number(smquSQL->RecordSize()));
}

void TforSQL::UpdateRowsProcessed() {
  // A query's count grows as the grid fetches the rest of its rows.
  if (smquSQL->ControlsDisabled()) return;
  const QString text = PanelText(1);
  const qsizetype colon = text.indexOf(QStringLiteral(": "));
  if (!smquSQL->Active() || !text.startsWith(QStringLiteral("Row(s) Processed")) || colon < 0) return;
  SetPanelText(1, text.left(colon + 2) + QString::number(smquSQL->RowsProcessed()));
}

void TforSQL::ediSQLDropFiles(const QStringList& paths) {
  // Everything is read first: a file that cannot be read inserts nothing.
  const QString lineBreak = LineBreakText(ediSQL->DocumentLineBreak());
  QString joined;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  ediSQL->BeginUpdate();
  try {
    for (const QString& path : paths) joined += lineBreak + SplitLines(LoadTextFile(path)).join(lineBreak);
    const QStringList lines = ediSQL->Lines();
    int length = 0;
    for (const QString& l : lines) length += static_cast<int>(l.size()) + 2;
    ediSQL->SetSelStart(length);
    ediSQL->SetSelText(joined);
  } catch (const std::exception& e) {
    ediSQL->EndUpdate();
    QApplication::restoreOverrideCursor();
    ShowError(ErrorMessage(e));
    return;
  }
  ediSQL->EndUpdate();
  QApplication::restoreOverrideCursor();
}

void TforSQL::ediSQLGutterClick(int line) { debugSupport_->ToggleLine(line); }

dict::EditorBreakpoints TforSQL::DebugBreakpoints() {
  return Breakpoints->ForDebugRun(0, [this] { debugSupport_->Refresh(); });
}

void TforSQL::ReloadFile(const QString& path) {
  QString error;
  const qint64 age = FileAgeOf(path);
  if (!ediSQL->LoadFromFile(path, &error)) throw EFileOpenError(path, error);
  FileAge = age;
  WarnIfOpenedReadOnly(*ediSQL, path);
}

void TforSQL::closeEvent(QCloseEvent* event) {
  dict::IMainServices* main = dict::MainServices();
  // A caption cut by its rule is quoted whole.
  const QString caption = windowTitle();
  const bool cut = !(IsObjectEditor && !ObjectName.isEmpty()) && ediSQL->FileName.isEmpty() &&
                   caption.endsWith(QStringLiteral("..."));
  if (main && !main->CheckSave(this, cut ? SqlWindowName(QString(), ediSQL->Lines()) : caption, ediSQL)) {
    event->ignore();
    return;
  }
  event->accept();
}

}  // namespace qm
