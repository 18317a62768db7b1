/*
 * Builds the search window and the SQL behind it. SearchQueryText joins one fixed SELECT per
 * ticked part with UNION lines, picking each part's WHERE clause by the name mode. SearchBindValue
 * fills the binds Text, owner, oLike and InName from the typed text and the session user.
 * butSearchClick reads the check boxes through Parts, builds the statement and records the text in
 * the history combo. It then binds only the parameters the prepared statement has, runs it and
 * renames the result grid's columns. The history lives in ediSearch; FormCreate loads it from the
 * registry and closeEvent saves it.
 */
#include "explorer/frmSearch.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCompleter>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include "dataviews/FrameData.h"
#include "dictionary/DictText.h"
#include "platform/dialogs/DialogService.h"
#include "platform/grid/DataGrid.h"
#include "platform/oda/Oda.h"
#include "services/AppErrors.h"
#include "services/frmThread.h"
#include "services/uniRegistry.h"

namespace qm {

namespace {

// Caps both the history loaded from the registry and the entries remember keeps, as well as the
// rows the drop-down shows.
const int kHistory = 10;

// Selects the same four columns as every name part (owner, object_type, Result_Type, object_name)
// so that UNION can join them. The source part has no name mode and only chooses between the
// case-sensitive and case-blind clauses.
const char* const kSourceBase =
    "Select distinct owner, 'Source Search' object_type, type Result_Type, name object_name from ALL_SOURCE ";
const char* const kSourceCase = " Where Instr(text, :Text)<>0 and (owner=:owner)";
// Upper-cases both the source text and the search text, so "emp" finds "EMP", "Emp" and "emp".
const char* const kSourceNoCase = " Where Instr(Upper(Text), upper(:Text))<>0 and (owner=:owner)";

// A name part is its SELECT plus one WHERE clause per mode, indexed by SearchParts::mode. Mode 0
// also tries :InName (text anywhere), mode 1 only :oLike with a trailing wildcard, and mode 2
// compares for equality.
struct NamePart {
  const char* base;
  const char* byMode[3];
};

const NamePart kObjects = {
    "Select owner, object_type, ' ' Result_Type, object_name From ALL_OBJECTS ",
    {"Where ((object_name like :oLike) or (object_name like :InName )) and (owner=:owner) ",
     "Where ((object_name like :oLike)) \tand (owner=:owner) ",
     "Where ((object_name = :oLike))  and (owner=:owner) "}};
const NamePart kColumns = {
    "Select owner, 'TABLE COLUMN' object_type, table_name Result_Type,  column_name  object_name From "
    "ALL_TAB_COLUMNS ",
    {" Where ((column_name like :oLike) or (column_name like :InName)) and (owner=:owner)",
     " Where ((column_name like :oLike))  and (owner=:owner)",
     " Where ((column_name = :oLike))  and (owner=:owner) "}};
const NamePart kTriggerColumns = {
    "Select trigger_owner owner, 'TRIGGER COLUMN' object_type, trigger_name Result_Type, column_name "
    "object_name  from ALL_TRIGGER_COLS ",
    {"Where ((column_name like :oLike)  or (column_name like  :InName))  and (trigger_owner=:owner)",
     "Where ((column_name like :oLike)) and (trigger_owner=:owner)",
     "Where ((column_name = :oLike)) and (trigger_owner=:owner)"}};
const NamePart kIndexColumns = {
    "Select index_owner owner, 'INDEX COLUMN' object_type, Index_name Result_Type, column_name object_name "
    "from ALL_IND_COLUMNS ",
    {" Where ((column_name like :oLike)  or (column_name like :InName ))  and (index_owner=:owner)",
     " Where ((column_name like :oLike)) \tand (index_owner=:owner)",
     " Where ((column_name = :oLike)) \tand (index_owner=:owner)"}};

// Unlike the other name parts, each mode here is a whole statement: constraint names UNION
// constraint columns. SearchQueryText therefore appends it in one piece.
const char* const kConstraints[3] = {
    "Select owner, 'CONSTRAINT' object_type, ' ' Result_Type, constraint_name  object_name from\n"
    "ALL_CONSTRAINTS\nWhere ((constraint_name like :oLike)\nor ( constraint_name like :InName))\n"
    "and (owner=:owner)\nUNION\n"
    "Select owner, 'CONSTRAINT COLUMN' object_type, Constraint_name Result_Type, column_name  object_name from\n"
    "ALL_CONS_COLUMNS\nWhere ((column_name like :oLike)\nor (column_name like :InName))\nand (owner=:owner)",
    "Select owner, 'CONSTRAINT' object_type, ' ' Result_Type, constraint_name  object_name from\n"
    "ALL_CONSTRAINTS\nWhere ((constraint_name like :oLike) )\nand (owner=:owner)\nUNION\n"
    "Select owner, 'CONSTRAINT COLUMN' object_type, Constraint_name Result_Type, column_name  object_name From\n"
    "ALL_CONS_COLUMNS\nWhere ((column_name like :oLike) )\nand (owner=:owner)",
    "Select owner, 'CONSTRAINT' object_type, ' ' Result_Type, constraint_name  object_name from\n"
    "ALL_CONSTRAINTS\nWhere ((constraint_name = :oLike))\nand (owner=:owner)\nUNION\n"
    "Select owner, 'CONSTRAINT COLUMN' object_type, Constraint_name Result_Type, column_name  object_name from\n"
    "ALL_CONS_COLUMNS\nWhere ((column_name = :oLike))\nand (owner=:owner)",
};

// Every bind the statements can use. A statement binds only some of them; a source-only search,
// for example, has no oLike or InName. butSearchClick sets just those FindParam finds.
const char* const kBindNames[] = {"Text", "owner", "oLike", "InName"};

// Captions given to the four result columns, looked up by field name after the view is built.
const std::pair<const char*, const char*> kCaptions[] = {{"OWNER", "Owner"},
                                                         {"OBJECT_TYPE", "Object Type"},
                                                         {"RESULT_TYPE", "Parent Object"},
                                                         {"OBJECT_NAME", "Object Name"}};

QCheckBox* checkBox(QWidget* parent, QLayout* layout, const char* name, const char* caption) {
  auto* box = new QCheckBox(QString::fromUtf8(caption), parent);
  box->setObjectName(QString::fromLatin1(name));
  layout->addWidget(box);
  return box;
}

}  // namespace

// The UNION keyword goes only between parts, so the first part gets none.
void AppendUnion(QString& text) {
  if (!text.isEmpty()) text += QStringLiteral("\nUnion\n");
}

QString SearchQueryText(const SearchParts& parts) {
  // Clamps the mode so an out-of-range combo index still selects a clause: -1 gives 0 and 5 gives
  // 2.
  const int mode = std::clamp(parts.mode, 0, 2);
  QString text;
  // The source part always comes first, before any UNION. Example: source and object names ticked
  // in mode 1 give the source SELECT with the case-blind clause, then "\nUnion\n", then the
  // ALL_OBJECTS SELECT with "object_name like :oLike".
  if (parts.procedureCode)
    text = QString::fromLatin1(kSourceBase) +
           QString::fromLatin1(parts.caseSensitive ? kSourceCase : kSourceNoCase);
  auto add = [&](bool on, const NamePart& part) {
    if (!on) return;
    AppendUnion(text);
    text += QString::fromLatin1(part.base) + QString::fromLatin1(part.byMode[mode]);
  };
  add(parts.objectsNames, kObjects);
  add(parts.columnsNames, kColumns);
  add(parts.triggerColumns, kTriggerColumns);
  add(parts.indexColumns, kIndexColumns);
  // The constraints text is a complete UNION already, so it is appended whole for the clamped
  // mode.
  if (parts.constraintsColumns) {
    AppendUnion(text);
    text += QString::fromLatin1(kConstraints[mode]);
  }
  return text;
}

// Names are matched without case, so the statement's own spelling of a parameter still finds its
// value. Example for text "emp", mode 1, user "scott": Text "emp", owner "SCOTT", oLike "EMP%",
// InName "%EMP%". In mode 2, oLike is "EMP". Text stays as typed so the case-sensitive source
// clause matches it exactly.
QString SearchBindValue(const QString& name, const QString& text, int mode, const QString& user) {
  auto is = [&name](const char* n) { return name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0; };
  if (is("Text")) return text;
  if (is("owner")) return dict::upperAscii(user);
  if (is("oLike")) return mode == 2 ? text.toUpper() : text.toUpper() + QLatin1Char('%');
  if (is("InName")) return QLatin1Char('%') + text.toUpper() + QLatin1Char('%');
  return {};
}

TforSearch::TforSearch(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("forSearch"));
  // The window is destroyed once it closes; closeEvent has saved the history by then.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Search Objects and Source"));
  resize(722, 520);

  sqSearch = new oda::TSmartQuery(this);
  sqSearch->setObjectName(QStringLiteral("sqSearch"));
  sqSearch->setCheckMode(oda::cmNone);
  sqSearch->setLockMode(oda::lmLockImmediate);
  sqSearch->setFetchAll(true);
  dasoSearch = new oda::TOraDataSource(this);
  dasoSearch->setObjectName(QStringLiteral("dasoSearch"));
  dasoSearch->setDataSet(sqSearch);

  auto* split = new QSplitter(Qt::Horizontal, this);
  split->setObjectName(QStringLiteral("spliSearch"));
  split->setChildrenCollapsible(false);

  paSearch = new QWidget(split);
  paSearch->setObjectName(QStringLiteral("paSearch"));
  paSearch->setMinimumWidth(50);
  paSearch->setAutoFillBackground(true);
  paSearch->setBackgroundRole(QPalette::Base);
  auto* left = new QVBoxLayout(paSearch);
  left->setContentsMargins(5, 5, 5, 5);

  auto* titleRow = new QHBoxLayout;
  auto* title = new QLabel(QStringLiteral("Objects and Source"), paSearch);
  title->setObjectName(QStringLiteral("labTitle"));
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  titleRow->addWidget(title, 1);
  // Runs while a search runs; idle otherwise.
  aniSearch = new QProgressBar(paSearch);
  aniSearch->setObjectName(QStringLiteral("aniSearch"));
  aniSearch->setTextVisible(false);
  aniSearch->setFixedSize(48, 12);
  QSizePolicy keepPlace = aniSearch->sizePolicy();
  // Keeps the bar's place while it is hidden, so the title row does not shift when a search starts
  // or ends.
  keepPlace.setRetainSizeWhenHidden(true);
  aniSearch->setSizePolicy(keepPlace);
  aniSearch->hide();
  titleRow->addWidget(aniSearch);
  left->addLayout(titleRow);
  auto* line = new QFrame(paSearch);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  left->addWidget(line);

  auto* labSearch = new QLabel(QStringLiteral("Search &for "), paSearch);
  labSearch->setObjectName(QStringLiteral("labSearch"));
  left->addWidget(labSearch);
  ediSearch = new QComboBox(paSearch);
  ediSearch->setObjectName(QStringLiteral("ediSearch"));
  ediSearch->setEditable(true);
  ediSearch->setMaxCount(kHistory);
  ediSearch->setMaxVisibleItems(kHistory);
  // Entries are remembered when a search runs, not by Enter.
  ediSearch->setInsertPolicy(QComboBox::NoInsert);
  // The history offers, never replaces: a case-blind match of "emp" would
  // turn a typed "EMP" back into it when the search starts.
  ediSearch->completer()->setCaseSensitivity(Qt::CaseSensitive);
  ediSearch->completer()->setCompletionMode(QCompleter::PopupCompletion);
  // Both the combo and its line edit are filtered because key presses go to the line edit while
  // text is being typed. eventFilter turns Enter into a click on butSearch.
  ediSearch->installEventFilter(this);
  ediSearch->lineEdit()->installEventFilter(this);
  labSearch->setBuddy(ediSearch);
  left->addWidget(ediSearch);

  butSearch = new QPushButton(QStringLiteral("&Search"), paSearch);
  butSearch->setObjectName(QStringLiteral("butSearch"));
  butSearch->setDefault(true);
  // Starts disabled; ediSearchChange enables it as soon as the edit text is not empty.
  butSearch->setEnabled(false);
  left->addWidget(butSearch, 0, Qt::AlignLeft);

  labOptions = new QLabel(paSearch);
  labOptions->setObjectName(QStringLiteral("labOptions"));
  labOptions->setCursor(Qt::PointingHandCursor);
  labOptions->setTextFormat(Qt::RichText);
  // The "Tag" property records whether the options panel is open (0 hidden, -1 shown).
  // labOptionsClick flips it along with the link text.
  labOptions->setProperty("Tag", 0);
  labOptions->setText(QStringLiteral("<a href=\"options\">Search Options &gt;&gt;</a>"));
  left->addWidget(labOptions);

  paOptions = new QWidget(paSearch);
  paOptions->setObjectName(QStringLiteral("paOptions"));
  auto* options = new QVBoxLayout(paOptions);
  options->setContentsMargins(0, 0, 0, 0);
  auto* source = new QGroupBox(QStringLiteral(" Source"), paOptions);
  source->setObjectName(QStringLiteral("grboSource"));
  auto* sourceLayout = new QVBoxLayout(source);
  chboProcedureCode = checkBox(source, sourceLayout, "chboProcedureCode", "&Procedure Code");
  // Procedure Code starts ticked, as in the SearchParts default. Case Sensitive applies only to
  // it, which is why chboProcedureCodeClick enables or disables it.
  chboProcedureCode->setChecked(true);
  chboCaseSensitive = checkBox(source, sourceLayout, "chboCaseSensitive", "&Case Sensitive");
  options->addWidget(source);
  auto* objects = new QGroupBox(QStringLiteral(" Objects"), paOptions);
  objects->setObjectName(QStringLiteral("grboObjects"));
  auto* objectsLayout = new QVBoxLayout(objects);
  chboColumnsNames = checkBox(objects, objectsLayout, "chboColumnsNames", "&Columns Names");
  chboObjectsNames = checkBox(objects, objectsLayout, "chboObjectsNames", "&Objects Names");
  chboIndexColumns = checkBox(objects, objectsLayout, "chboIndexColumns", "&Index Columns");
  chboTriggerColumns = checkBox(objects, objectsLayout, "chboTriggerColumns", "&Trigger Columns");
  chboConstraintsColumns = checkBox(objects, objectsLayout, "chboConstraintsColumns", "&Constraints Columns");
  coboObjectSearch = new QComboBox(objects);
  coboObjectSearch->setObjectName(QStringLiteral("coboObjectSearch"));
  coboObjectSearch->addItems({QStringLiteral("Text occurs anywhere"), QStringLiteral("Start with text"),
                              QStringLiteral("Exact match")});
  objectsLayout->addWidget(coboObjectSearch);
  options->addWidget(objects);
  paOptions->hide();
  left->addWidget(paOptions);
  left->addStretch(1);

  fraSearchData = new TfraData(split);
  fraSearchData->setObjectName(QStringLiteral("fraSearchData"));
  fraSearchData->paNav->hide();
  fraSearchData->setDataSource(dasoSearch);

  split->addWidget(paSearch);
  split->addWidget(fraSearchData);
  split->setSizes({209, 513});
  split->setStretchFactor(1, 1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(split);

  connect(butSearch, &QPushButton::clicked, this, &TforSearch::butSearchClick);
  connect(labOptions, &QLabel::linkActivated, this, &TforSearch::labOptionsClick);
  connect(chboProcedureCode, &QCheckBox::toggled, this, &TforSearch::chboProcedureCodeClick);
  connect(ediSearch, &QComboBox::editTextChanged, this, &TforSearch::ediSearchChange);
  FormCreate();
}

TforSearch::~TforSearch() = default;

void TforSearch::FormCreate() {
  // Index 1, "Start with text", matches the SearchParts default mode.
  coboObjectSearch->setCurrentIndex(1);
  // The history is stored as one newline-joined string. Empty lines are dropped, and only the
  // first kHistory entries are loaded.
  const QStringList entries = ReadRegString(QStringLiteral("Search"), QString(), kMRUKey)
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  // The blocker stops editTextChanged while the combo is filled. ediSearchChange is then called
  // directly to disable the button for the emptied text.
  const QSignalBlocker block(ediSearch);
  ediSearch->addItems(entries.mid(0, kHistory));
  ediSearch->setEditText(QString());
  ediSearchChange();
}

// Saves the entries in combo order, which is newest first because remember inserts at index 0.
void TforSearch::FormCloseQuery() {
  QStringList entries;
  for (int i = 0; i < ediSearch->count(); ++i) entries << ediSearch->itemText(i);
  WriteRegString(QStringLiteral("Search"), entries.join(QLatin1Char('\n')), kMRUKey);
}

void TforSearch::closeEvent(QCloseEvent* event) {
  FormCloseQuery();
  event->accept();
}

bool TforSearch::eventFilter(QObject* watched, QEvent* event) {
  // Enter runs the default button, and nothing while it is disabled.
  if ((watched == ediSearch || watched == ediSearch->lineEdit()) && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      if (butSearch->isEnabled()) butSearch->click();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TforSearch::ediSearchChange() { butSearch->setEnabled(!ediSearch->currentText().isEmpty()); }

void TforSearch::chboProcedureCodeClick() { chboCaseSensitive->setEnabled(chboProcedureCode->isChecked()); }

void TforSearch::labOptionsClick() {
  if (labOptions->property("Tag").toInt() != 0) {
    labOptions->setProperty("Tag", 0);
    labOptions->setText(QStringLiteral("<a href=\"options\">Search Options &gt;&gt;</a>"));
    paOptions->hide();
  } else {
    labOptions->setProperty("Tag", -1);
    labOptions->setText(QStringLiteral("<a href=\"options\">Search Options &lt;&lt;</a>"));
    paOptions->show();
  }
}

SearchParts TforSearch::Parts() const {
  SearchParts p;
  p.procedureCode = chboProcedureCode->isChecked();
  p.caseSensitive = chboCaseSensitive->isChecked();
  p.objectsNames = chboObjectsNames->isChecked();
  p.columnsNames = chboColumnsNames->isChecked();
  p.triggerColumns = chboTriggerColumns->isChecked();
  p.indexColumns = chboIndexColumns->isChecked();
  p.constraintsColumns = chboConstraintsColumns->isChecked();
  p.mode = coboObjectSearch->currentIndex();
  return p;
}

// Removes exact, case-sensitive duplicates, puts the text on top and trims to kHistory. Example:
// [a, b, c] searched for "b" becomes [b, a, c]. Signals are blocked while items move, and
// setEditText puts the typed text back afterwards.
void TforSearch::remember(const QString& text) {
  const QSignalBlocker block(ediSearch);
  for (int i = ediSearch->count() - 1; i >= 0; --i)
    if (ediSearch->itemText(i) == text) ediSearch->removeItem(i);
  ediSearch->insertItem(0, text);
  while (ediSearch->count() > kHistory) ediSearch->removeItem(ediSearch->count() - 1);
  ediSearch->setCurrentIndex(0);
  ediSearch->setEditText(text);
}

void TforSearch::setBusy(bool busy) {
  // A range of 0 to 0 makes QProgressBar show a busy indicator; 0 to 1 with value 0 leaves it
  // idle.
  aniSearch->setRange(0, busy ? 0 : 1);
  aniSearch->setValue(0);
  aniSearch->setVisible(busy);
}

void TforSearch::butSearchClick() {
  const QString text = ediSearch->currentText();
  // Empty text returns before the busy state is set.
  if (text.isEmpty()) return;
  setBusy(true);
  // Idle resets the bar on every way out below: empty SQL, an error, or a finished search.
  struct Idle {
    TforSearch* w;
    ~Idle() { w->setBusy(false); }
  } idle{this};
  const SearchParts parts = Parts();
  const QString sql = SearchQueryText(parts);
  // With nothing ticked, the text is not remembered and the previous results stay.
  if (sql.isEmpty()) return;
  // The text is remembered before the query runs, so a search that fails is still in the history.
  remember(text);
  grid::DataGrid* grid = fraSearchData->dbgrData;
  try {
    // The query is closed before its session and SQL change.
    sqSearch->Close();
    sqSearch->setSession(Session);
    sqSearch->setSQL(sql);
    sqSearch->Prepare();
    // Without a session the user is empty, so the owner bind is empty too.
    const QString user = Session ? Session->Username() : QString();
    for (const char* name : kBindNames)
      if (oda::TOraParam* p = sqSearch->Params().FindParam(QString::fromLatin1(name)))
        p->setAsString(SearchBindValue(QString::fromLatin1(name), text, parts.mode, user));
    fraSearchData->ClearDataView();
    // Clears any filter left from an earlier search so it cannot hide the new rows.
    if (grid->isFiltered()) grid->clearFilter();
    ExecuteQuery(sqSearch);
  } catch (const std::exception& e) {
    ShowError(ErrorMessage(e));
    return;
  }
  if (!sqSearch->Active()) return;
  fraSearchData->BuildDataView();
  // Uses the field's real name when it exists, otherwise the fixed name.
  const oda::TOraField* key = sqSearch->FindField(QStringLiteral("Object_name"));
  fraSearchData->SetupGridColumns(key ? key->FieldName() : QStringLiteral("Object_name"));
  for (const auto& [field, caption] : kCaptions) {
    const int c = grid->columnByField(QString::fromLatin1(field));
    // Columns the result does not contain keep their captions untouched.
    if (c < 0) continue;
    grid::GridColumn column = grid->column(c);
    column.caption = QString::fromLatin1(caption);
    grid->setColumn(c, column);
  }
}

}  // namespace qm
