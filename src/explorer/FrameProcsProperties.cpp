/*
 * Builds and runs the property page for stored routines and packages, with four tabs: source,
 * body, references and execute. ShowProc records the object and marks tabs stale. LoadCurrentTab
 * then runs only the current tab's loader. Each loader does its work only while its tab's tag is
 * -1, and sets the tag to 0 when done. The Execute tab prepares a TOraStoredProc under the
 * routine's call name and lists its parameters. The panel edits the picked parameter through
 * shownParamIndex_, and buExecuteClick calls the routine (or hands the call to the debugger) and
 * shows the result set in fraDataExecute. Changing the tab, the overload or the object leads back
 * to LoadCurrentTab.
 */
#include "explorer/FrameProcsProperties.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <optional>

#include "dataviews/FrameData.h"
#include "dictionary/DictQuery.h"
#include "dictionary/DictReaders.h"
#include "dictionary/DictSource.h"
#include "dictionary/DictTemplates.h"
#include "dictionary/DictText.h"
#include "dictionary/MainWindowAccess.h"
#include "editors/FrameMessageView.h"
#include "engine/Number.h"
#include "explorer/ExplorerImages.h"
#include "explorer/ExplorerNodes.h"
#include "explorer/PageSupport.h"
#include "platform/dialogs/DialogService.h"
#include "platform/oda/Oda.h"
#include "platform/oda/OraStoredProc.h"
#include "platform/syn/SynEdit.h"

namespace qm::explorer {

namespace {

// Objects that depend on the shown one: rows of ALL_DEPENDENCIES whose referenced owner and name
// come from :USERNAME and :Object. SYS owners, DUAL and non-existent references are left out. Its
// three columns (owner, name, type) are what loadReferences joins as "owner.name type".
const QString kUsers = QStringLiteral(
    "Select  distinct   owner uses_owner,   name object_used,   type from ALL_DEPENDENCIES  where  "
    "referenced_owner=:USERNAME and  referenced_name=:Object  and ( referenced_type<>'NON-EXISTENT') and owner "
    "<> 'SYS' and name  <> 'DUAL' ");
// The other direction: what the shown object references, with the same three columns in the same
// order, so one fill routine serves both queries.
const QString kUsed = QStringLiteral(
    "Select  distinct  referenced_owner uses_owner,  referenced_name object_used,  referenced_type  from "
    "ALL_DEPENDENCIES  where  owner=:USERNAME and  name=:Object   and (referenced_owner <> 'SYS')  and "
    "(referenced_name  <> 'DUAL')  and ( referenced_type<>'NON-EXISTENT') ");

// Captions of the data-type combo. DataTypeCaption only returns entries of this list, so
// setCurrentText always finds its caption here.
const QStringList kDataTypes{QStringLiteral("String"), QStringLiteral("Integer"), QStringLiteral("Float"),
                             QStringLiteral("Date"),   QStringLiteral("BlobRef"), QStringLiteral("MemoRef"),
                             QStringLiteral("Cursor"), QStringLiteral("BLOB"),    QStringLiteral("CLOB"),
                             QStringLiteral("BFile"),  QStringLiteral("Object"),  QStringLiteral("REF"),
                             QStringLiteral("Table"),  QStringLiteral("Blob"),    QStringLiteral("Memo"),
                             QStringLiteral("Array"),  QStringLiteral("Unknown")};

// The kinds a call can pass; the others make Execute refuse.
bool callable(oda::TFieldType type) {
  // Any kind not listed falls to default and makes buExecuteClick refuse the whole call; ftOraBlob
  // is one of them.
  switch (type) {
    case oda::ftString:
    case oda::ftSmallint:
    case oda::ftInteger:
    case oda::ftFloat:
    case oda::ftDate:
    case oda::ftBlob:
    case oda::ftMemo:
    case oda::ftCursor:
    case oda::ftObject:
    case oda::ftArray:
    case oda::ftReference:
    case oda::ftDataSet: return true;
    default: return false;
  }
}

// Objects and collections are passed as NULL: there is nothing to type;
// nor for a kind the call cannot pass.
bool typedByHand(oda::TFieldType type) {
  // Leaves string, smallint, integer, float, date, blob and memo as the kinds whose value can be
  // typed. trviParamsClick makes ediValue read-only for every other kind.
  return callable(type) && type != oda::ftObject && type != oda::ftArray && type != oda::ftReference &&
         type != oda::ftDataSet && type != oda::ftCursor;
}

// A typed value as its parameter's kind reads it: numbers go as numbers,
// so the server picks the version of an overloaded routine the call was
// described for. Text that is no number goes as it is, for the server to
// convert or refuse.
oda::TOraValue typedValue(oda::TFieldType type, const QString& text) {
  // Only the number attempts use the trimmed text. When no parse succeeds the untrimmed text is
  // sent, so surrounding spaces stay in strings. Example: " 42 " as ftInteger becomes integer 42,
  // while " ab " as ftString goes as " ab ".
  const QString t = text.trimmed();
  bool ok = false;
  // Whole numbers are tried first: "42" becomes an integer value. "4.5", or digits beyond qint64,
  // fail here and fall to the number parse below.
  if (type == oda::ftInteger || type == oda::ftSmallint) {
    const qint64 v = t.toLongLong(&ok);
    if (ok) return oda::TOraValue::integer(v);
  }
  if (type == oda::ftInteger || type == oda::ftSmallint || type == oda::ftFloat) {
    // Every digit typed: a NUMBER holds more than a double keeps.
    try {
      // An empty optional means the text is not a number, and an exception means it is out of
      // range. Both fall through to sending the text as it is.
      if (const std::optional<oda::TOraValue> n = engine::num::parse(t.toStdString())) return *n;
    } catch (const std::exception&) {
      // past a NUMBER's range: the server says so
    }
  }
  // Reached by dates, strings, blobs, memos and any number text that neither parse accepted.
  return oda::textValue(text);
}

// The kinds that have a body tab, the package editor and errors filed under the package name.
bool isPackageKind(int kind) { return kind == okPackage || kind == okPackageMember; }

// An editor above its error list, the list hidden while it holds nothing.
QWidget* sourceWithErrors(QWidget* tab, const char* editorName, const char* panelName, const char* frameName,
                          const char* splitterName, TSynMemo*& editor, QWidget*& panel,
                          TfraMessageView*& frame) {
  auto* split = new QSplitter(Qt::Vertical, tab);
  split->setObjectName(QLatin1String(splitterName));
  // Neither pane can be dragged down to nothing, so the errors stay reachable once the panel is
  // shown.
  split->setChildrenCollapsible(false);
  editor = SourceEditor(split, editorName);
  panel = new QWidget(split);
  panel->setObjectName(QLatin1String(panelName));
  frame = new TfraMessageView(panel);
  frame->setObjectName(QLatin1String(frameName));
  auto* panelLayout = new QVBoxLayout(panel);
  panelLayout->setContentsMargins(0, 0, 0, 0);
  panelLayout->addWidget(frame);
  // Starting proportion of 300 to 80: the editor gets most of the height over its error list.
  split->setSizes({300, 80});
  // The frame is told which editor its errors belong to and which panel holds it. The panel starts
  // hidden below.
  frame->Editor = editor;
  frame->ErrorPanel = panel;
  panel->hide();
  FillTab(tab, split);
  return split;
}

}  // namespace

// Example: kind okPackageMember, owner "scott", package "pkg", name "run" gives SqlName("SCOTT") +
// "." + SqlName("pkg") + "." + SqlName("run"). With an empty owner the owner part is left off.
QString TfraProcsProperties::CallName(int kind, const QString& owner, const QString& packageName,
                                      const QString& name) {
  QString call;
  if (kind == okFunction || kind == okProcedure)
    call = dict::SqlName(name);
  else if (kind == okPackageMember)
    call = dict::SqlName(packageName) + QLatin1Char('.') + dict::SqlName(name);
  else
    return {};
  // Only the owner is uppercased before quoting; package and routine names keep their case.
  return owner.isEmpty() ? call : dict::SqlName(dict::upperAscii(owner)) + QLatin1Char('.') + call;
}

QString TfraProcsProperties::DataTypeCaption(int dataType) {
  switch (dataType) {
    case oda::ftString: return QStringLiteral("String");
    // Smallint shares the Integer caption, so both select the same combo entry.
    case oda::ftSmallint:
    case oda::ftInteger: return QStringLiteral("Integer");
    case oda::ftFloat: return QStringLiteral("Float");
    case oda::ftDate: return QStringLiteral("Date");
    case oda::ftBlob: return QStringLiteral("Blob");
    case oda::ftMemo: return QStringLiteral("Memo");
    case oda::ftCursor: return QStringLiteral("Cursor");
    case oda::ftObject: return QStringLiteral("Object");
    case oda::ftArray: return QStringLiteral("Array");
    case oda::ftReference: return QStringLiteral("REF");
    case oda::ftDataSet: return QStringLiteral("Table");
    case oda::ftOraBlob: return QStringLiteral("BlobRef");
    default: return QStringLiteral("Unknown");
  }
}

bool TfraProcsProperties::SelectMember(TSynMemo* editor, const QString& member) {
  // Both texts are uppercased, so the search ignores case and finds only the first occurrence of
  // each pattern. "PROCEDURE RUN" is tried before "FUNCTION RUN", and that before "RUN" alone.
  const QString text = editor->Text().toUpper();
  const QString name = member.toUpper();
  for (const QString& what :
       {QStringLiteral("PROCEDURE ") + name, QStringLiteral("FUNCTION ") + name, name}) {
    const int at = text.indexOf(what);
    if (at < 0) continue;
    // The declaration lies on one line: its row and its columns there.
    const int row = int(text.left(at).count(QLatin1Char('\n'))) + 1;
    const int column = at - int(text.lastIndexOf(QLatin1Char('\n'), at - 1));
    editor->SetSelection({column, row}, {column + int(what.size()), row});
    return true;
  }
  return false;
}

TfraProcsProperties::TfraProcsProperties(QWidget* owner) : TPropertyPage(owner) {
  setObjectName(QStringLiteral("TfraProcsProperties"));
  setFrameShape(QFrame::NoFrame);

  // The explorer finds the commands it makes the default in the menu.
  pomeActions_ = new QMenu(this);
  pomeActions_->setObjectName(QStringLiteral("pomeActions"));
  // The trailing 0 to 3 on the four view actions match their tabs' order. showTab reads the tab
  // index back from the action's data.
  EditSource =
      PageAction(pomeActions_, "EditSource", QStringLiteral("Edit ..."), QStringLiteral("Edit ..."), 7);
  // Stays off until UpdateActions sees the source or body tab current.
  EditSource->setEnabled(false);
  ediPackage = PageAction(pomeActions_, "ediPackage", QStringLiteral("Edit Package"),
                          QStringLiteral("Edit Package"), 0);
  ViewSource =
      PageAction(this, "ViewSource", QStringLiteral("View Source ..."), QStringLiteral("View Source"), 14, 0);
  ViewBody =
      PageAction(this, "ViewBody", QStringLiteral("View Body ..."), QStringLiteral("View Body"), 11, 1);
  ViewRef = PageAction(this, "ViewRef", QStringLiteral("View References ..."),
                       QStringLiteral("References of object"), 12, 2);
  Execute = PageAction(this, "Execute", QStringLiteral("Execute ..."), QStringLiteral("Execute"), 13, 3);
  connect(EditSource, &QAction::triggered, this, &TfraProcsProperties::EditSourceExecute);
  connect(ediPackage, &QAction::triggered, this, &TfraProcsProperties::ediPackageExecute);
  // One handler serves all four actions; the lambda captures which action fired.
  for (QAction* a : {ViewSource, ViewBody, ViewRef, Execute})
    connect(a, &QAction::triggered, this, [this, a] { showTab(a); });

  tobaProcs = PageToolBar(this, "tobaProcs", {nullptr, EditSource, ediPackage});
  pomeActions_->addActions({ediPackage, EditSource});
  pomeActions_->addSeparator();
  pomeActions_->addAction(Execute);
  pomeActions_->addSeparator();
  pomeActions_->addActions({ViewSource, ViewBody, ViewRef});
  pomeActions_->addSeparator();
  pomeActions_->setDefaultAction(ediPackage);

  pacoProcs = new QTabWidget(this);
  pacoProcs->setObjectName(QStringLiteral("pacoProcs"));
  // Tabs are added in the order source 0, body 1, references 2, execute 3. The switch in
  // LoadCurrentTab and the setTabVisible indices in ShowProc rely on this order.
  tashSource = AddPageTab(pacoProcs, "tashSource", QStringLiteral("&Source"));
  sourceWithErrors(tashSource, "ediSource", "paSourceErrors", "fraSourceErrors", "splSourceErrors", ediSource,
                   paSourceErrors, fraSourceErrors);
  tashBody = AddPageTab(pacoProcs, "tashBody", QStringLiteral("Body"));
  pacoProcs->setTabToolTip(1, QStringLiteral("Body Source"));
  sourceWithErrors(tashBody, "ediBody", "paBodyErrors", "fraBodyErrors", "splBodyErrors", ediBody,
                   paBodyErrors, fraBodyErrors);

  tashReferencesProcs = AddPageTab(pacoProcs, "tashReferencesProcs", QStringLiteral("References"));
  // What the object uses goes in the upper tree, and what uses it goes in the lower one.
  auto* split = new QSplitter(Qt::Vertical, tashReferencesProcs);
  trviUseProcs = ReferenceTree(split, "trviUseProcs");
  trviUseByProcs = ReferenceTree(split, "trviUseByProcs");
  FillTab(tashReferencesProcs, split);

  tashExecute = AddPageTab(pacoProcs, "tashExecute", QStringLiteral("Execute"));
  auto* params = new QWidget;
  params->setObjectName(QStringLiteral("paParams"));
  auto* paramsLayout = new QGridLayout(params);
  paramsLayout->setContentsMargins(4, 4, 4, 4);
  auto* names = new QVBoxLayout;
  names->addWidget(new QLabel(QStringLiteral("Parameter Name :"), params));
  trviParams = ReferenceTree(params, "trviParams");
  trviParams->setMouseTracking(true);
  // Sorting off keeps parameters in the order stprExecute's parameter list gives them.
  trviParams->setSortingEnabled(false);
  names->addWidget(trviParams, 1);
  paramsLayout->addLayout(names, 0, 0, 3, 1);
  auto* kind = new QGroupBox(params);
  auto* kindLayout = new QGridLayout(kind);
  kindLayout->addWidget(new QLabel(QStringLiteral("Data Type"), kind), 0, 0);
  coboDataType = new QComboBox(kind);
  coboDataType->setObjectName(QStringLiteral("coboDataType"));
  coboDataType->addItems(kDataTypes);
  // The type and direction combos are for display only; trviParamsClick sets them from the picked
  // parameter.
  coboDataType->setEnabled(false);
  kindLayout->addWidget(coboDataType, 1, 0);
  kindLayout->addWidget(new QLabel(QStringLiteral("Param Type"), kind), 0, 1);
  coboParamType = new QComboBox(kind);
  coboParamType->setObjectName(QStringLiteral("coboParamType"));
  coboParamType->addItems({QStringLiteral("IN"), QStringLiteral("OUT"), QStringLiteral("IN/OUT")});
  coboParamType->setEnabled(false);
  kindLayout->addWidget(coboParamType, 1, 1);
  labValue = new QLabel(QStringLiteral("Value"), kind);
  labValue->setObjectName(QStringLiteral("labValue"));
  kindLayout->addWidget(labValue, 2, 0);
  ediValue = new QLineEdit(QStringLiteral("0"), kind);
  ediValue->setObjectName(QStringLiteral("ediValue"));
  udValue = new QSpinBox(kind);
  udValue->setObjectName(QStringLiteral("udValue"));
  // Picks a 1-based element of a table parameter. The range stays 1..1 until a table parameter
  // sets it to 1..its length.
  udValue->setRange(1, 1);
  udValue->setWrapping(false);
  udValue->setEnabled(false);
  auto* valueRow = new QHBoxLayout;
  valueRow->addWidget(ediValue, 1);
  valueRow->addWidget(udValue);
  kindLayout->addLayout(valueRow, 3, 0, 1, 2);
  chboNull = new QCheckBox(QStringLiteral("Null Value"), kind);
  chboNull->setObjectName(QStringLiteral("chboNull"));
  chboTable = new QCheckBox(QStringLiteral("PL/SQL Table"), kind);
  chboTable->setObjectName(QStringLiteral("chboTable"));
  kindLayout->addWidget(chboNull, 4, 0);
  kindLayout->addWidget(chboTable, 4, 1);
  kindLayout->addWidget(new QLabel(QStringLiteral("Size"), kind), 5, 0);
  kindLayout->addWidget(new QLabel(QStringLiteral("Length"), kind), 5, 1);
  ediSize = new QLineEdit(kind);
  ediSize->setObjectName(QStringLiteral("ediSize"));
  ediSize->setReadOnly(true);
  ediLength = new QLineEdit(kind);
  ediLength->setObjectName(QStringLiteral("ediLength"));
  // Lengths from 1 to 32767 are accepted. ediLengthChange also ignores anything below 1 or not a
  // number.
  ediLength->setValidator(new QIntValidator(1, 32767, ediLength));
  ediLength->setEnabled(false);
  kindLayout->addWidget(ediSize, 6, 0);
  kindLayout->addWidget(ediLength, 6, 1);
  paramsLayout->addWidget(kind, 0, 1);
  auto* run = new QHBoxLayout;
  buExecute = new QPushButton(QStringLiteral("Execute"), params);
  buExecute->setObjectName(QStringLiteral("buExecute"));
  chkDebug = new QCheckBox(QStringLiteral("Execute in debug mode"), params);
  chkDebug->setObjectName(QStringLiteral("chkDebug"));
  updoOverload = new QSpinBox(params);
  updoOverload->setObjectName(QStringLiteral("updoOverload"));
  // The spinner's value is mapped by OverloadNumber: 0 to 0, 1 to 2, 24 to 25.
  updoOverload->setRange(0, 24);
  updoOverload->setWrapping(false);
  run->addWidget(buExecute);
  run->addWidget(chkDebug);
  run->addStretch(1);
  run->addWidget(new QLabel(QStringLiteral("Overload"), params));
  run->addWidget(updoOverload);
  paramsLayout->addLayout(run, 1, 1);
  paramsLayout->setColumnStretch(0, 1);
  paramsLayout->setRowStretch(2, 1);

  // Created without a parent; executeSplit->addWidget reparents it, as it does params.
  fraDataExecute = new TfraData;
  fraDataExecute->setObjectName(QStringLiteral("fraDataExecute"));
  auto* executeSplit = new QSplitter(Qt::Vertical, tashExecute);
  executeSplit->addWidget(params);
  executeSplit->addWidget(fraDataExecute);
  executeSplit->setStretchFactor(1, 1);
  FillTab(tashExecute, executeSplit);

  stprExecute = new oda::TOraStoredProc(this);
  stprExecute->setObjectName(QStringLiteral("stprExecute"));
  stprExecute->setAutoCommit(false);
  dasoExecute = new oda::TOraDataSource(this);
  dasoExecute->setObjectName(QStringLiteral("dasoExecute"));
  // Chain for results: stprExecute feeds dasoExecute, which feeds the grid of fraDataExecute.
  // BuildDataView shows what ExecProc returned.
  dasoExecute->setDataSet(stprExecute);
  fraDataExecute->setDataSource(dasoExecute);
  fraDataExecute->dbgrData->setShowGroupPanel(false);

  connect(trviParams, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* item) { trviParamsClick(item); });
  connect(ediValue, &QLineEdit::editingFinished, this, &TfraProcsProperties::ediValueExit);
  // Typing a value unticks Null, so the panel never shows a typed value as null.
  connect(ediValue, &QLineEdit::textEdited, this, [this] { chboNull->setChecked(false); });
  connect(chboNull, &QCheckBox::clicked, this, &TfraProcsProperties::chboNullClick);
  connect(chboTable, &QCheckBox::clicked, this, &TfraProcsProperties::chboTableClick);
  // Range and value resets elsewhere block this signal and call showElement themselves, so an
  // element is shown once.
  connect(udValue, &QSpinBox::valueChanged, this, &TfraProcsProperties::udValueClick);
  connect(ediLength, &QLineEdit::editingFinished, this, &TfraProcsProperties::ediLengthChange);
  connect(updoOverload, &QSpinBox::valueChanged, this, &TfraProcsProperties::updoOverloadChange);
  connect(buExecute, &QPushButton::clicked, this, &TfraProcsProperties::buExecuteClick);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(tobaProcs);
  layout->addWidget(pacoProcs, 1);
  pacoProcs->setCurrentWidget(tashSource);
  // Actions are updated before loading, so EditSource follows the new tab even when nothing is
  // loaded.
  connect(pacoProcs, &QTabWidget::currentChanged, this, [this] {
    UpdateActions();
    LoadCurrentTab();
  });
}

QString TfraProcsProperties::packageOrName() const {
  // A member has no object of its own: source, errors, references and editors use its package's
  // name.
  return ObjectKind == okPackageMember ? PackageName : ObjectName;
}

void TfraProcsProperties::ShowProc(const QString& name, const QString& packageName, int kind) {
  // Members of the package shown keep its loaded source.
  if (!(kind == okPackageMember && packageName == PackageName && Owner == shownOwner_))
    MarkStale({tashReferencesProcs, tashSource, tashBody});
  const bool withBody = isPackageKind(kind);
  // The body tab is shown for package kinds only. Source is hidden for a Java class, and Execute
  // for Java source and class.
  pacoProcs->setTabVisible(1, withBody);
  pacoProcs->setTabVisible(0, kind != okJavaClass);
  pacoProcs->setTabVisible(3, kind != okJavaSource && kind != okJavaClass);
  ediPackage->setVisible(withBody);
  EditSource->setVisible(!withBody);
  // Execute is always reloaded, since parameters belong to the routine and not to its package.
  MarkStale({tashExecute});
  // Another routine starts at its first version.
  if (name != ObjectName || packageName != PackageName || kind != ObjectKind || Owner != shownOwner_) {
    // Blocking keeps updoOverloadChange from firing, which would reload the execute tab with the
    // old routine's name.
    const QSignalBlocker block(updoOverload);
    updoOverload->setValue(0);
    stprExecute->setOverload(0);
  }
  ObjectName = name;
  PackageName = packageName;
  ObjectKind = kind;
  shownOwner_ = Owner;
  shown(QStringLiteral("ShowProc"),
        name + QStringLiteral(", ") + packageName + QStringLiteral(", ") + QString::number(kind));
  UpdateActions();
  LoadCurrentTab();
}

void TfraProcsProperties::UpdateActions() {
  // A package itself cannot be called; CallName also gives it no name.
  Execute->setEnabled(ObjectKind != okPackage);
  buExecute->setEnabled(ObjectKind != okPackage);
  ViewBody->setEnabled(isPackageKind(ObjectKind));
  ediPackage->setEnabled(isPackageKind(ObjectKind));
  const QWidget* tab = pacoProcs->currentWidget();
  EditSource->setEnabled(tab == tashSource || tab == tashBody);
}

void TfraProcsProperties::showTab(QAction* action) {
  const int tab = action->data().toInt();
  // When the tab is already current, currentChanged does not fire, so it is loaded here directly.
  if (pacoProcs->currentIndex() == tab)
    LoadCurrentTab();
  else
    pacoProcs->setCurrentIndex(tab);  // its change loads it
}

void TfraProcsProperties::LoadCurrentTab() {
  // Without a session nothing loads and the tags stay as they are. A later call with a session
  // loads the tab.
  if (!Session) return;
  RunLoader([this] {
    switch (pacoProcs->currentIndex()) {
      case 0: loadSource(); break;
      case 1: loadBody(); break;
      case 2: loadReferences(); break;
      case 3: loadExecute(); break;
      default: break;
    }
  });
}

void TfraProcsProperties::loadSource() {
  // -1 means stale and 0 means loaded, so revisiting the tab does no query. Member selection below
  // still runs on every visit.
  if (dict::TabTag(tashSource) == -1) {
    QString text;
    switch (ObjectKind) {
      case okFunction:
      case okProcedure: dict::GetProcSource(*Session, Owner, ObjectName, text); break;
      case okPackage:
      case okPackageMember: dict::GetPackageSource(*Session, Owner, packageOrName(), text, false); break;
      case okJavaSource: {
        dict::GetProcSource(*Session, Owner, ObjectName, text);
        const QString prefix = QStringLiteral("CREATE OR REPLACE ");
        // Strips the prefix only when the text starts with exactly this uppercase wording.
        if (text.startsWith(prefix)) text.remove(0, int(prefix.size()));
        break;
      }
      default: break;
    }
    SetSourceText(ediSource, text);
    // A member lists its package's errors.
    QString word;
    // A member's errors are filed under the package's kind and name.
    dict::KindName(ObjectKind == okPackageMember ? okPackage : ObjectKind, word);
    // Java kinds get no error list.
    if (ObjectKind != okJavaSource && ObjectKind != okJavaClass)
      fraSourceErrors->LoadErrors(Session, Owner, packageOrName(), word, UseOwner);
    dict::SetTabTag(tashSource, 0);
  }
  if (ObjectKind == okPackageMember) SelectMember(ediSource, ObjectName);
}

void TfraProcsProperties::loadBody() {
  if (dict::TabTag(tashBody) == -1) {
    QString text;
    if (isPackageKind(ObjectKind)) {
      dict::GetPackageSource(*Session, Owner, packageOrName(), text, true);
      SetSourceText(ediBody, text);
      fraBodyErrors->LoadErrors(Session, Owner, packageOrName(), QStringLiteral("PACKAGE BODY"), UseOwner);
    } else {
      SetSourceText(ediBody, QString());
    }
    dict::SetTabTag(tashBody, 0);
  }
  if (ObjectKind == okPackageMember) SelectMember(ediBody, ObjectName);
}

void TfraProcsProperties::loadReferences() {
  if (dict::TabTag(tashReferencesProcs) != -1) return;
  // An empty Owner means the session's user. The name is uppercased for the comparisons in kUsers
  // and kUsed.
  const QString user = dict::upperAscii(Owner.isEmpty() ? Session->Username() : Owner);
  const QList<dict::Bind> binds{{QStringLiteral("USERNAME"), user},
                                {QStringLiteral("Object"), packageOrName()}};
  dict::DictQuery q(*Session);
  // Reads q until eof, one item per row. Each item keeps its image index under ImageIndexRole
  // beside the icon.
  auto fill = [&q](QTreeWidget* tree, int image) {
    for (; !q.eof(); q.next()) {
      auto* item = new QTreeWidgetItem(
          tree, {q.text(0) + QLatin1Char('.') + q.text(1) + QLatin1Char(' ') + q.text(2)});
      item->setIcon(0, ExplorerImage(image));
      item->setData(0, dict::ImageIndexRole, image);
    }
    SortByText(tree, 0, false);
  };
  // Both trees are cleared only after the first query has run. q is then reused for the second
  // query with the same binds.
  q.run(kUsers, binds);
  trviUseByProcs->clear();
  trviUseProcs->clear();
  // Dependents from kUsers go to the "used by" tree; referenced objects from kUsed go to the
  // "uses" tree.
  fill(trviUseByProcs, dict::imgUser);
  q.run(kUsed, binds);
  fill(trviUseProcs, dict::imgReferencedTable);
  dict::SetTabTag(tashReferencesProcs, 0);
}

void TfraProcsProperties::loadExecute() {
  if (dict::TabTag(tashExecute) != -1) return;
  // The procedure is closed and unnamed first. For a kind with no call name StoredProcName then
  // stays empty, which buExecuteClick checks.
  stprExecute->Close();
  stprExecute->setStoredProcName(QString());
  trviParams->clear();
  // Cleared with the list so no old index points into the new parameters.
  shownParamIndex_ = -1;
  clearParamPanel();
  const QString call = CallName(ObjectKind, Owner, PackageName, ObjectName);
  if (!call.isEmpty()) {
    // The session is only set when it differs from the one the procedure already has.
    if (stprExecute->Session() != Session) stprExecute->setSession(Session);
    stprExecute->setStoredProcName(call);
    stprExecute->setOverload(OverloadNumber(updoOverload->value()));
    try {
      stprExecute->PrepareSQL();
    } catch (const std::exception& e) {
      // Tried again at the next display.
      ShowMessage(dict::errorText(e));
      // Returning leaves the parameter list empty and the tab untagged.
      return;
    }
    const oda::TOraParams& params = stprExecute->Params();
    // The item's text is the parameter's name; trviParamsClick finds the parameter again by it.
    for (int i = 0; i < params.Count(); ++i) new QTreeWidgetItem(trviParams, {params[i].Name()});
  }
  dict::SetTabTag(tashExecute, 0);
}

oda::TOraParam* TfraProcsProperties::shownParam() const {
  // Checked against the current count each time, since re-preparing can change the parameter list.
  if (shownParamIndex_ < 0 || shownParamIndex_ >= stprExecute->Params().Count()) return nullptr;
  return &stprExecute->Params()[shownParamIndex_];
}

void TfraProcsProperties::trviParamsClick(QTreeWidgetItem* item) {
  shownParamIndex_ = -1;
  // Looked up by name, then its index is found by address. The index, not the pointer, is what
  // later handlers use.
  oda::TOraParam* p = item ? stprExecute->Params().FindParam(item->text(0)) : nullptr;
  if (!p) return;
  for (int i = 0; i < stprExecute->Params().Count(); ++i)
    if (&stprExecute->Params()[i] == p) shownParamIndex_ = i;
  coboDataType->setCurrentText(DataTypeCaption(p->DataType()));
  switch (p->ParamType()) {
    case oda::ptInput: coboParamType->setCurrentIndex(0); break;
    case oda::ptOutput:
    // A function's result shows as OUT.
    case oda::ptResult: coboParamType->setCurrentIndex(1); break;
    case oda::ptInputOutput: coboParamType->setCurrentIndex(2); break;
    // A direction not listed leaves the combo empty.
    default: coboParamType->setCurrentIndex(-1); break;
  }
  ediSize->setText(QString::number(p->Size()));
  ediLength->setText(QString::number(p->Length()));
  ediValue->setReadOnly(!typedByHand(p->DataType()));
  // A parameter counts as a table if it says so or its length is above 1. Example: Length 5 sets
  // the spinner to 1..5 and shows element 1.
  const bool table = p->Table() || p->Length() > 1;
  chboTable->setChecked(table);
  ediLength->setEnabled(table);
  udValue->setEnabled(table);
  if (table) {
    // Blocks udValueClick during the reset; showElement(1) is then called once by hand.
    const QSignalBlocker block(udValue);
    udValue->setRange(1, p->Length());
    udValue->setValue(1);
    showElement(1);
  } else {
    chboNull->setChecked(p->IsNull());
    ediValue->setText(p->AsString());
    labValue->setText(QStringLiteral("Value"));
  }
}

void TfraProcsProperties::showElement(int index) {
  oda::TOraParam* p = shownParam();
  // Elements are 1-based; an index outside 1..Length is ignored.
  if (!p || index < 1 || index > p->Length()) return;
  labValue->setText(QStringLiteral("Values[") + QString::number(index) + QLatin1Char(']'));
  ediValue->setText(p->ItemAsString(index));
  chboNull->setChecked(p->ItemIsNull(index));
}

void TfraProcsProperties::ediValueExit() {
  oda::TOraParam* p = shownParam();
  // Read-only values (objects, cursors, tables of rows and the like) are never written back.
  if (!p || ediValue->isReadOnly()) return;
  const oda::TOraValue value = typedValue(p->DataType(), ediValue->text());
  // With Table ticked and the element within range, only that element is set; otherwise the whole
  // value is. Example: spinner 3 and Length 5 set item 3.
  if (chboTable->isChecked() && udValue->value() <= p->Length())
    p->setItemValue(udValue->value(), value);
  else
    p->setServerValue(value);
}

void TfraProcsProperties::chboNullClick(bool checked) {
  // Unticking changes nothing in the parameter; its value stays until a new one is typed.
  if (!checked) return;
  // A programmatic clear does not emit textEdited, so Null stays ticked.
  ediValue->clear();
  oda::TOraParam* p = shownParam();
  if (!p) return;
  if (chboTable->isChecked() && udValue->value() <= p->Length())
    p->setItemValue(udValue->value(), oda::TOraValue::null());
  else
    p->Clear();
}

void TfraProcsProperties::chboTableClick(bool checked) {
  // Only the panel changes; the parameter's own table flag is not touched here.
  ediLength->setEnabled(checked);
  udValue->setEnabled(checked);
  oda::TOraParam* p = shownParam();
  if (checked && p) {
    const QSignalBlocker block(udValue);
    // For Length 0 the range collapses to 1..1, and showElement(1) then returns without showing
    // anything.
    udValue->setRange(1, p->Length());
    udValue->setValue(1);
    showElement(1);
  } else {
    labValue->setText(QStringLiteral("Value"));
  }
}

void TfraProcsProperties::udValueClick(int position) { showElement(position); }

void TfraProcsProperties::ediLengthChange() {
  oda::TOraParam* p = shownParam();
  bool ok = false;
  const int length = ediLength->text().toInt(&ok);
  // Bad text or a length below 1 is ignored. Lowering the maximum clamps the spinner, whose
  // valueChanged then shows the clamped element.
  if (!p || !ok || length < 1) return;
  p->setLength(length);
  udValue->setMaximum(length);
}

int TfraProcsProperties::OverloadNumber(int shown) {
  // The server numbers an overloaded routine's versions from 1; 0 asks for
  // the first (or only) one.
  return shown <= 0 ? 0 : shown + 1;
}

void TfraProcsProperties::clearParamPanel() {
  // Nothing of the routine shown before stays until a parameter is picked.
  coboDataType->setCurrentIndex(-1);
  coboParamType->setCurrentIndex(-1);
  ediSize->clear();
  ediLength->clear();
  ediValue->clear();
  chboNull->setChecked(false);
  const QSignalBlocker block(chboTable);
  chboTable->setChecked(false);
  ediLength->setEnabled(false);
  udValue->setEnabled(false);
  labValue->setText(QStringLiteral("Value"));
}

void TfraProcsProperties::updoOverloadChange(int overload) {
  stprExecute->setOverload(OverloadNumber(overload));
  // The parameter list depends on the overload, so the tab is reloaded now if it is visible, or
  // else the next time it is shown.
  MarkStale({tashExecute});
  if (pacoProcs->currentWidget() == tashExecute) LoadCurrentTab();
}

void TfraProcsProperties::buExecuteClick() {
  // An empty name means a kind with no call name, or a load that never named the procedure.
  if (!Session || stprExecute->StoredProcName().isEmpty()) return;
  // A value typed last is kept even when the button took the focus first.
  ediValueExit();
  const oda::TOraParams& params = stprExecute->Params();
  // A single parameter of a kind that cannot be passed refuses the whole call before anything is
  // prepared.
  for (int i = 0; i < params.Count(); ++i)
    if (!callable(params[i].DataType())) {
      MessageDlg(QStringLiteral("Cannot execute, parameter unknown!"), MsgDlgType::Warning, mbOK);
      return;
    }
  try {
    stprExecute->PrepareSQL();
    if (chkDebug->isChecked()) {
      oda::TOraParams binds;
      // In debug mode the call's parameters are copied into binds and passed with the SQL to the
      // debugger. Nothing is executed here and no refresh follows.
      stprExecute->CallParams(binds);
      dict::DebugStatementPlain(Session, stprExecute->SQL(), &binds);
      return;
    }
    fraDataExecute->ClearDataView();
    // Its destructor runs on every exit from this scope: after a failed ExecProc's return and
    // while unwinding from a later exception. So the DBMS output view is refreshed after every
    // attempted call.
    struct Refresh {
      ~Refresh() { dict::RefreshMainDbmsOutput(); }
    } refresh;
    try {
      stprExecute->ExecProc();
    } catch (const std::exception& e) {
      ShowError(dict::errorText(e));
      return;
    }
    fraDataExecute->SetupGridColumns(QString());
    fraDataExecute->BuildDataView();
    // The values the call gave back.
    if (QTreeWidgetItem* item = trviParams->currentItem()) trviParamsClick(item);
  } catch (const std::exception& e) {
    ShowError(dict::errorText(e));
  }
}

void TfraProcsProperties::EditSourceExecute() {
  // Editing from the body tab sends the body; from any other tab it sends the source.
  const bool body = pacoProcs->currentWidget() == tashBody;
  QString word;
  switch (ObjectKind) {
    case okFunction: word = QStringLiteral("FUNCTION"); break;
    case okProcedure: word = QStringLiteral("PROCEDURE"); break;
    case okPackage:
    case okPackageMember: word = body ? QStringLiteral("PACKAGE BODY") : QStringLiteral("PACKAGE"); break;
    // Java and any other kind leave word empty.
    default: break;
  }
  const QString name = packageOrName();
  if (dict::IMainServices* main = dict::MainServices())
    main->OpenObjectEditor(word, name, QStringLiteral("SQL - ") + word + QLatin1Char(' ') + name,
                           (body ? ediBody : ediSource)->Text());
}

void TfraProcsProperties::ediPackageExecute() {
  // The spec and body are read separately and joined with one newline into a single editor text.
  if (!Session || !isPackageKind(ObjectKind)) return;
  const QString name = packageOrName();
  QString spec, body;
  RunLoader([&] {
    dict::GetPackageSource(*Session, Owner, name, spec, false);
    dict::GetPackageSource(*Session, Owner, name, body, true);
    if (dict::IMainServices* main = dict::MainServices())
      main->OpenPackageEditor(Session, name, QStringLiteral("SQL - Package ") + name,
                              spec + QLatin1Char('\n') + body, dict::peListErrors);
  });
}

}  // namespace qm::explorer
