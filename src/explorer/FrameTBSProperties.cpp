/*
 * Fills a tablespace's Info tab with three queries that fill() runs in order. The first gives one
 * row per data file for the stacked free/used chart. The second gives the tablespace's settings
 * for the status and datafile labels and the Space and Extends boxes. The third gives a
 * free-extent summary for the Free space boxes. ShowTablespace stores the name, marks the tab
 * stale and calls LoadCurrentTab, which also runs on every tab change. LoadTablespaceInfo runs
 * fill only when there is a session and the tab is tagged -1. It drops errors that were already
 * reported and shows the others as a message.
 */
#include "explorer/FrameTBSProperties.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHorizontalStackedBarSeries>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QValueAxis>
#include <memory>

#include "dictionary/DictQuery.h"
#include "dictionary/DictReaders.h"
#include "explorer/PageSupport.h"
#include "platform/dialogs/DialogService.h"
#include "platform/oda/Oda.h"
#include "services/frmThread.h"

namespace qm::explorer {

namespace {

// A file with no free extent is full: its free part is 0 and its used part
// the whole file.
const QString kFiles = QStringLiteral(
    "select\n ROUND(NVL(SUM(f.Bytes),0)/1024/1024,2) \"Free\" ,\n ROUND((MAX(d.bytes)/1024/1024) - "
    "(NVL(SUM(f.bytes),0)/1024/1024),2) \"Used\",\n SUBSTR(d.file_name,1,80) \"DatafileName\"\nfrom "
    "DBA_FREE_SPACE f , DBA_DATA_FILES d\nwhere\n f.tablespace_name(+) = d.tablespace_name\n and "
    "f.file_id(+) = d.file_id\n  and d.tablespace_name = :tsName\ngroup by\n d.file_name");
// Grouped by data file, so a tablespace with several files returns several rows. fill reads only
// the first one, and with no ORDER BY the database decides which file that is. Free_MB and Used_MB
// therefore describe that one file, not the whole tablespace.
const QString kTablespace = QStringLiteral(
    "SELECT\n-- t.tablespace_name  \"Tablespace\",\n t.status Status,\n ROUND((MAX(d.bytes)/1024/1024) - "
    "(NVL(SUM(f.bytes),0)/1024/1024),2) Used_MB,\n ROUND(NVL(SUM(f.bytes),0)/1024/1024,2) Free_MB ,\n "
    "t.initial_extent Initial_Extent,\n t.next_extent Next_Extent,\n t.min_extents Min_Extents,\n "
    "t.max_extents Max_Extents,\n t.pct_increase Pct_Increase\n , d.file_name\nFROM DBA_FREE_SPACE f , "
    "DBA_DATA_FILES d , DBA_TABLESPACES t\nWHERE t.tablespace_name = d.tablespace_name\n AND "
    "f.tablespace_name(+) = d.tablespace_name\n AND f.file_id(+) = d.file_id\n and t.tablespace_name = "
    ":NAME\nGROUP BY t.tablespace_name, d.file_name, t.initial_extent,\n t.next_extent, t.min_extents, "
    "t.max_extents, t.pct_increase, t.status");
// Reads user_free_space. Blocks counts free extents, and the sizes come back as to_char text with
// group separators, so they are shown as they arrive rather than read as numbers.
const QString kFreeSpace = QStringLiteral(
    "select tablespace_name,  count(bytes) Blocks\n, to_char(min(bytes) / 1024            , "
    "'999,999,999') Min_kb\n, to_char(round(avg(bytes) ,0) / 1024  , '999,999,999') Average_kb\n, "
    "to_char(max(bytes) / 1024            , '999,999,999') Max_kb\n, to_char(sum(bytes) / 1024            "
    ", '999,999,999') Total_kb\nfrom user_free_space\nwhere tablespace_name = :Name\ngroup by "
    "tablespace_name");

// Adds a read-only, narrow box as a captioned row of the given form, so every value on the tab is
// display-only.
QLineEdit* box(QWidget* parent, QFormLayout* form, const char* name, const QString& caption) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QLatin1String(name));
  edit->setReadOnly(true);
  edit->setMaximumWidth(110);
  form->addRow(caption, edit);
  return edit;
}

// Creates the group box and hands its new form back through the reference. Call it before the box
// calls for that group, because each box goes into whichever form was returned last.
QGroupBox* group(QWidget* parent, const QString& caption, QFormLayout*& form) {
  auto* g = new QGroupBox(caption, parent);
  form = new QFormLayout(g);
  form->setContentsMargins(6, 4, 6, 4);
  form->setVerticalSpacing(2);
  return g;
}

// Runs one of the page's texts with one value bound, all rows fetched.
bool openWith(oda::TOraQuery& q, const QString& sql, const QString& param, const QString& value) {
  // Closing first lets one query object run the page's three texts one after another.
  q.Close();
  q.setSQL(sql);
  q.ParamByName(param).setAsString(value);
  // Only a Ran outcome counts as success. Any other outcome makes fill stop at that step.
  return ExecuteQuery(&q) == QueryRun::Ran;
}

// Reads the field from the query's current row as text.
QString text(const oda::TOraQuery& q, const QString& field) { return q.FieldByName(field)->AsString(); }

}  // namespace

TfraTBSProperties::TfraTBSProperties(QWidget* owner) : TPropertyPage(owner) {
  setObjectName(QStringLiteral("TfraTBSProperties"));
  pacoTableSpace = ListPages(this, "pacoTableSpace");
  tashInfoTBS = AddPageTab(pacoTableSpace, "tashInfoTBS", QStringLiteral("&Info"));

  paEdit = new QWidget(tashInfoTBS);
  paEdit->setObjectName(QStringLiteral("paEdit"));
  labStatus = new QLabel(QStringLiteral("Status :"), paEdit);
  labStatus->setObjectName(QStringLiteral("labStatus"));
  labDatafile = new QLabel(QStringLiteral("Datafile :"), paEdit);
  labDatafile->setObjectName(QStringLiteral("labDatafile"));
  labDatafile->setTextInteractionFlags(Qt::TextSelectableByMouse);
  QFormLayout* form = nullptr;
  QGroupBox* space = group(paEdit, QStringLiteral("&Space"), form);
  ediUsedSpace = box(space, form, "ediUsedSpace", QStringLiteral("Used (MB)"));
  ediFreeSpace = box(space, form, "ediFreeSpace", QStringLiteral("Free (MB)"));
  ediTotalSpace = box(space, form, "ediTotalSpace", QStringLiteral("Total (MB)"));
  QGroupBox* extends = group(paEdit, QStringLiteral("&Extends"), form);
  ediInitial = box(extends, form, "ediInitial", QStringLiteral("Initial"));
  ediNext = box(extends, form, "ediNext", QStringLiteral("Next"));
  ediMin = box(extends, form, "ediMin", QStringLiteral("Min"));
  ediMax = box(extends, form, "ediMax", QStringLiteral("Max"));
  ediPCT = box(extends, form, "ediPCT", QStringLiteral("PCT (%)"));
  QGroupBox* free = group(paEdit, QStringLiteral("&Free space"), form);
  ediBlocks = box(free, form, "ediBlocks", QStringLiteral("Blocks"));
  ediMinFS = box(free, form, "ediMinFS", QStringLiteral("Min (kb)"));
  ediAveFS = box(free, form, "ediAveFS", QStringLiteral("Ave (kb)"));
  ediMaxFS = box(free, form, "ediMaxFS", QStringLiteral("Max (kb)"));
  ediTotalFS = box(free, form, "ediTotalFS", QStringLiteral("Total (kb)"));
  auto* groups = new QHBoxLayout;
  groups->addWidget(space, 0, Qt::AlignTop);
  groups->addWidget(extends, 0, Qt::AlignTop);
  groups->addWidget(free, 0, Qt::AlignTop);
  groups->addStretch(1);
  auto* editLayout = new QVBoxLayout(paEdit);
  editLayout->setContentsMargins(6, 6, 6, 0);
  editLayout->addWidget(labStatus);
  editLayout->addWidget(labDatafile);
  editLayout->addLayout(groups);

  // Both bar sets are children of the page. Free is drawn green and used red.
  serFree = new QBarSet(QStringLiteral("Free (MB)"), this);
  serFree->setObjectName(QStringLiteral("serFree"));
  serFree->setColor(QColor(0x00, 0x80, 0x00));
  serUsed = new QBarSet(QStringLiteral("Used (MB)"), this);
  serUsed->setObjectName(QStringLiteral("serUsed"));
  serUsed->setColor(QColor(0xFF, 0x00, 0x00));
  // Stacked horizontally, each file's bar is its free part followed by its used part, so the bar's
  // full length is the file's size in megabytes.
  series = new QHorizontalStackedBarSeries;
  series->append(serFree);
  series->append(serUsed);
  series->setLabelsVisible(true);
  auto* chart = new QChart;
  chart->addSeries(series);
  chart->setBackgroundBrush(Qt::white);
  chart->legend()->setAlignment(Qt::AlignBottom);
  // The file names run along the right-hand side as categories. Their order is the order in which
  // fill appends the bar values.
  axisFiles = new QBarCategoryAxis;
  axisFiles->setTitleText(QStringLiteral("Data File Name"));
  chart->addAxis(axisFiles, Qt::AlignRight);
  series->attachAxis(axisFiles);
  // The value axis starts unset; fill sets its range from the largest file on each load.
  axisValues = new QValueAxis;
  chart->addAxis(axisValues, Qt::AlignBottom);
  series->attachAxis(axisValues);
  chaTBS = new QChartView(chart, tashInfoTBS);
  chaTBS->setObjectName(QStringLiteral("chaTBS"));
  chaTBS->setRenderHint(QPainter::Antialiasing);

  auto* layout = new QVBoxLayout(tashInfoTBS);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(paEdit);
  layout->addWidget(chaTBS, 1);
  // Changing tab loads the tab that becomes current.
  connect(pacoTableSpace, &QTabWidget::currentChanged, this, &TfraTBSProperties::LoadCurrentTab);
}

void TfraTBSProperties::ShowTablespace(const QString& name) {
  TablespaceName = name;
  // Marking the tab stale gives it the -1 tag that LoadTablespaceInfo checks for.
  MarkStale({tashInfoTBS});
  shown(QStringLiteral("ShowTablespace"), name);
  LoadCurrentTab();
}

void TfraTBSProperties::LoadCurrentTab() {
  // Index 0 is the only tab this page adds.
  if (pacoTableSpace->currentIndex() == 0) LoadTablespaceInfo();
}

void TfraTBSProperties::LoadTablespaceInfo() {
  // With no session, or a tab not tagged -1, nothing is read.
  if (!Session || dict::TabTag(tashInfoTBS) != -1) return;
  // What was filled before an error stays.
  try {
    fill();
  } catch (const dict::QueryAlreadyReported&) {
  } catch (const std::exception& e) {
    ShowMessage(dict::errorText(e));
  }
}

void TfraTBSProperties::fill() {
  // One query object with fetch-all serves all three texts, so Eof and the First/Next loop see the
  // full result.
  oda::TOraQuery q;
  q.setSession(Session);
  q.setFetchAll(true);
  // The chart is emptied before any query runs, so if the files query fails no bars from the
  // previous tablespace remain.
  serFree->remove(0, serFree->count());
  serUsed->remove(0, serUsed->count());
  axisFiles->clear();
  // Nothing of the tablespace shown before stays.
  labStatus->setText(QStringLiteral("Status :"));
  labDatafile->setText(QStringLiteral("Datafile :"));
  for (QLineEdit* edit : paEdit->findChildren<QLineEdit*>()) edit->clear();

  // If the files query fails, the chart and every box stay empty and the other two queries are not
  // run.
  if (!openWith(q, kFiles, QStringLiteral("tsName"), TablespaceName)) return;
  QStringList labels;
  double most = 0;
  for (q.First(); !q.Eof(); q.Next()) {
    // The chart's categories must differ: a repeated label is numbered.
    const QString file = text(q, QStringLiteral("DatafileName"));
    QString label = file;
    // Two files that differ only after the 80 characters kept by SUBSTR would share a label. The
    // second gets " (2)" and a third " (3)", because the loop keeps counting until the label is
    // new.
    for (int n = 2; labels.contains(label); ++n) label = file + QStringLiteral(" (%1)").arg(n);
    labels << label;
    const double free = q.FieldByName(QStringLiteral("Free"))->AsFloat();
    const double used = q.FieldByName(QStringLiteral("Used"))->AsFloat();
    serFree->append(free);
    serUsed->append(used);
    // most is the longest bar. For example, files of 20+80 and 5+10 MB give 100.
    most = std::max(most, free + used);
  }
  axisFiles->append(labels);
  // A tablespace with no files, or with only empty files, still gets a valid 0 to 1 axis.
  axisValues->setRange(0, most > 0 ? most : 1);

  if (!openWith(q, kTablespace, QStringLiteral("NAME"), TablespaceName)) return;
  // With no row, the labels keep their reset captions and the boxes stay empty.
  if (!q.Eof()) {
    labStatus->setText(QStringLiteral("Status : ") + text(q, QStringLiteral("Status")));
    labDatafile->setText(QStringLiteral("DataFile : ") + text(q, QStringLiteral("file_name")));
    ediFreeSpace->setText(text(q, QStringLiteral("Free_MB")));
    ediUsedSpace->setText(text(q, QStringLiteral("Used_MB")));
    // Total is computed from the two numeric fields. Formatting with 'g' and 15 digits shows a sum
    // such as 0.1+0.2 as "0.3" rather than with floating-point noise.
    const double total = q.FieldByName(QStringLiteral("Free_MB"))->AsFloat() +
                         q.FieldByName(QStringLiteral("Used_MB"))->AsFloat();
    ediTotalSpace->setText(QString::number(total, 'g', 15));
    ediInitial->setText(text(q, QStringLiteral("Initial_Extent")));
    ediNext->setText(text(q, QStringLiteral("Next_Extent")));
    ediMin->setText(text(q, QStringLiteral("Min_Extents")));
    ediMax->setText(text(q, QStringLiteral("Max_Extents")));
    ediPCT->setText(text(q, QStringLiteral("Pct_Increase")));
  }

  // With no free extents there is no row, and the Free space boxes stay empty.
  if (!openWith(q, kFreeSpace, QStringLiteral("Name"), TablespaceName)) return;
  if (!q.Eof()) {
    ediBlocks->setText(text(q, QStringLiteral("Blocks")));
    ediMinFS->setText(text(q, QStringLiteral("Min_kb")));
    ediAveFS->setText(text(q, QStringLiteral("Average_kb")));
    ediMaxFS->setText(text(q, QStringLiteral("Max_kb")));
    ediTotalFS->setText(text(q, QStringLiteral("Total_kb")));
  }
}

}  // namespace qm::explorer
