/*
 * Generates update, insert and delete statements for a table in a two-page dialog. The typed table
 * name is first resolved: its field names are read through FTempTable, and a name that only
 * resolves when quoted as typed is remembered in resolvedFrom_/resolved_ so later steps reuse that
 * spelling. Get Table Fields fills both lists, and Select Primary Keys narrows the key list to the
 * dictionary's primary-key columns. Generate builds all three statements at once into sql_ and
 * shows the one whose radio button is checked. Switching the type or pressing OK writes memo edits
 * back into sql_[shownKind_], and SQLText returns the memo as shown.
 */
#include "shell/UpdSqlEd.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <algorithm>
#include <exception>

#include "dictionary/DictQuery.h"
#include "dictionary/DictReaders.h"
#include "dictionary/DictText.h"
#include "platform/dialogs/DialogService.h"
#include "platform/oda/OraDataSet.h"
#include "platform/oda/OraSession.h"

namespace qm {

namespace {

// The scoped override is restored on every way out of the block, including exceptions and early
// returns.
struct WaitCursor {
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// A column or bind name as the statement must carry it: quoted when asked,
// else only when Oracle could not read it bare (mixed case, blanks, ...).
QString columnName(const QString& name, bool quote) {
  if (!quote) return dict::SqlName(name);
  // Inner quotes are doubled: my"col becomes "my""col".
  return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

// A column list in parentheses, wrapped once a line passes 70 characters.
void columnList(QStringList& out, const QStringList& fields, const QString& prefix, const QString& mark,
                bool quote) {
  // Each continuation line starts with three blanks, which line names up under the first one after
  // "  (".
  QString line = QStringLiteral("  (");
  for (int i = 0; i < fields.size(); ++i) {
    const bool last = i == fields.size() - 1;
    line += prefix + mark + columnName(fields[i], quote);
    if (!last) line += QStringLiteral(", ");
    // A break happens only after a separator, never after the last field, so the closing
    // parenthesis stays on the final name's line.
    if (line.size() > 70 && !last) {
      out << line;
      line = QStringLiteral("   ");
    }
  }
  // An empty field list gives "  ()".
  out << line + QLatin1Char(')');
}

// Each key is compared with a bind named OLD_ plus the key, joined by "and". Keys ID and CODE give
// "  ID = :OLD_ID and" and "  CODE = :OLD_CODE", with names as columnName spells them.
void whereClause(QStringList& out, const QStringList& keys, const QString& ref, bool quote) {
  out << QStringLiteral("where");
  for (int i = 0; i < keys.size(); ++i)
    out << QStringLiteral("  ") + ref + columnName(keys[i], quote) + QStringLiteral(" = :") +
               columnName(QStringLiteral("OLD_") + keys[i], quote) +
               (i < keys.size() - 1 ? QStringLiteral(" and") : QString());
}

// Entries come in list order, not in the order they were selected.
QStringList selectedEntries(const QListWidget* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->isSelected()) out << list->item(i)->text();
  return out;
}

// A name part as the dictionary holds it: quotes taken off, else upper case.
QString dictionaryName(QString part) {
  part = part.trimmed();
  // '"Mixed"' gives Mixed and ' scott ' gives SCOTT; a lone quote character is just upper-cased.
  if (part.size() >= 2 && part.startsWith(QLatin1Char('"')) && part.endsWith(QLatin1Char('"')))
    return part.mid(1, part.size() - 2);
  return part.toUpper();
}

// Splits "owner.table" at a point outside quotes.
QStringList splitName(const QString& text) {
  QStringList parts;
  QString part;
  bool quoted = false;
  for (QChar c : text) {
    // Every quote toggles the flag, so a doubled quote inside a quoted part toggles twice and
    // stays inside. 'scott."a.b"' splits into scott and "a.b" with its quotes kept.
    if (c == QLatin1Char('"')) quoted = !quoted;
    if (c == QLatin1Char('.') && !quoted) {
      parts << part;
      part.clear();
    } else {
      part += c;
    }
  }
  // Text without a point gives one part, and empty text gives one empty part.
  parts << part;
  return parts;
}

// The typed name with each part Oracle could not read bare (blanks, a
// quote, a reserved word) put in quotes; quoted parts and plain names stay
// as typed.
QString quotedWhereNeeded(const QString& typed) {
  QStringList parts = splitName(typed);
  for (QString& part : parts) {
    const QString bare = part.trimmed();
    // Empty and already quoted parts keep their typed form, blanks included.
    if (bare.isEmpty() || bare.startsWith(QLatin1Char('"'))) continue;
    // A part is rewritten only when SqlName changes its upper-case form. It is then built from the
    // trimmed text in its typed case.
    if (dict::SqlName(bare.toUpper()) != bare.toUpper()) part = dict::SqlName(bare);
  }
  return parts.join(QLatin1Char('.'));
}

// Every part in quotes as typed: the dictionary's spelling of a name typed
// without quotes.
QString quotedAsTyped(const QString& typed) {
  QStringList parts = splitName(typed);
  for (QString& part : parts) {
    const QString bare = part.trimmed();
    // scott.Mixed becomes "scott"."Mixed".
    if (!bare.startsWith(QLatin1Char('"'))) part = columnName(bare, true);
  }
  return parts.join(QLatin1Char('.'));
}

}  // namespace

// Index 0 is modify, 1 insert and 2 delete, the same as the radio button ids. When quoting, every
// column also carries the table as a prefix.
std::array<QStringList, 3> GenerateUpdateSql(const QString& typedTable, const QStringList& keyFields,
                                             const QStringList& updateFields, bool quote) {
  const QString table = quotedWhereNeeded(typedTable);
  const QString ref = quote ? table + QLatin1Char('.') : QString();
  std::array<QStringList, 3> sql;
  QStringList& modify = sql[0];
  modify << QStringLiteral("update ") + table << QStringLiteral("set");
  for (int i = 0; i < updateFields.size(); ++i)
    modify << QStringLiteral("  ") + ref + columnName(updateFields[i], quote) + QStringLiteral(" = :") +
                  columnName(updateFields[i], quote) +
                  (i < updateFields.size() - 1 ? QStringLiteral(",") : QString());
  whereClause(modify, keyFields, ref, quote);
  QStringList& insert = sql[1];
  insert << QStringLiteral("insert into ") + table;
  // The insert names only the update fields, so a key column appears in it only when it is also
  // selected as an update field.
  columnList(insert, updateFields, ref, QString(), quote);
  insert << QStringLiteral("values");
  // The values are binds with the columns' names and no table prefix.
  columnList(insert, updateFields, QString(), QStringLiteral(":"), quote);
  QStringList& del = sql[2];
  del << QStringLiteral("delete from ") + table;
  whereClause(del, keyFields, ref, quote);
  return sql;
}

TUpdateSQLEditForm::TUpdateSQLEditForm(oda::TOraSession* session, QWidget* parent)
    : QDialog(parent), session_(session) {
  setWindowTitle(QStringLiteral("Generate SQL"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  // Owned by the dialog and bound to the session once; its table name is set later, by
  // syncTableName and readFieldNames.
  FTempTable = new oda::TOraTable(this);
  FTempTable->setSession(session_);

  PageControl = new QTabWidget(this);
  FieldsPage = new QWidget;
  SQLPage = new QWidget;
  PageControl->addTab(FieldsPage, QStringLiteral("Options"));
  PageControl->addTab(SQLPage, QStringLiteral("SQL"));

  GroupBox = new QGroupBox(QStringLiteral(" SQL Generation "), FieldsPage);
  UpdateTableName = new QComboBox;
  UpdateTableName->setEditable(true);
  UpdateTableName->setInsertPolicy(QComboBox::NoInsert);
  KeyFieldList = new QListWidget;
  UpdateFieldList = new QListWidget;
  for (QListWidget* list : {KeyFieldList, UpdateFieldList}) {
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list, &QWidget::customContextMenuRequested, this,
            [this, list](const QPoint& at) { showFieldPopup(list, at); });
    // Any change of selection re-evaluates the buttons.
    connect(list, &QListWidget::itemSelectionChanged, this, [this] { SettingsChanged(); });
  }
  GetTableFieldsButton = new QPushButton(QStringLiteral("Get &Table Fields"));
  DefaultButton = new QPushButton(QStringLiteral("&Dataset Defaults"));
  DefaultButton->setEnabled(false);  // never given a data set
  PrimaryKeyButton = new QPushButton(QStringLiteral("Select &Primary Keys"));
  GenerateButton = new QPushButton(QStringLiteral("&Generate SQL"));
  QuoteFields = new QCheckBox(QStringLiteral("&Quote Field Names"));

  auto* tableLabel = new QLabel(QStringLiteral("Table &Name:"));
  tableLabel->setBuddy(UpdateTableName);
  auto* keyLabel = new QLabel(QStringLiteral("&Key Fields:"));
  keyLabel->setBuddy(KeyFieldList);
  auto* updateLabel = new QLabel(QStringLiteral("Update &Fields:"));
  updateLabel->setBuddy(UpdateFieldList);
  auto* g = new QGridLayout(GroupBox);
  g->addWidget(tableLabel, 0, 0);
  g->addWidget(UpdateTableName, 1, 0);
  auto* buttons = new QVBoxLayout;
  for (QWidget* w : {static_cast<QWidget*>(GetTableFieldsButton), static_cast<QWidget*>(DefaultButton),
                     static_cast<QWidget*>(PrimaryKeyButton), static_cast<QWidget*>(GenerateButton),
                     static_cast<QWidget*>(QuoteFields)})
    buttons->addWidget(w);
  buttons->addStretch();
  g->addLayout(buttons, 2, 0);
  g->addWidget(keyLabel, 0, 1);
  g->addWidget(KeyFieldList, 1, 1, 2, 1);
  g->addWidget(updateLabel, 0, 2);
  g->addWidget(UpdateFieldList, 1, 2, 2, 1);
  g->setColumnStretch(1, 1);
  g->setColumnStretch(2, 1);
  auto* fieldsLayout = new QVBoxLayout(FieldsPage);
  fieldsLayout->addWidget(GroupBox);

  SQLMemo = new QPlainTextEdit;
  SQLMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  SQLMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  auto* memoLabel = new QLabel(QStringLiteral("S&QL Text:"));
  memoLabel->setBuddy(SQLMemo);
  StatementType = new QGroupBox(QStringLiteral("Statement Type"));
  StatementTypeGroup = new QButtonGroup(this);
  auto* types = new QHBoxLayout(StatementType);
  // Ids 0, 1 and 2 index sql_ through shownKind_.
  int id = 0;
  for (const char* caption : {"&Modify", "&Insert", "&Delete"}) {
    auto* r = new QRadioButton(QString::fromLatin1(caption));
    StatementTypeGroup->addButton(r, id++);
    types->addWidget(r);
  }
  StatementTypeGroup->button(0)->setChecked(true);
  connect(StatementTypeGroup, &QButtonGroup::idClicked, this, [this] { StatementTypeClick(); });
  auto* sqlLayout = new QVBoxLayout(SQLPage);
  sqlLayout->addWidget(memoLabel);
  sqlLayout->addWidget(SQLMemo);
  sqlLayout->addWidget(StatementType);

  OkButton = new QPushButton(QStringLiteral("&OK"));
  OkButton->setDefault(true);
  CancelButton = new QPushButton(QStringLiteral("Cancel"));
  HelpButton = new QPushButton(QStringLiteral("&Help"));
  HelpButton->hide();  // no context help on this platform
  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  bottom->addWidget(OkButton);
  bottom->addWidget(CancelButton);
  bottom->addWidget(HelpButton);
  auto* main = new QVBoxLayout(this);
  main->addWidget(PageControl);
  main->addLayout(bottom);
  resize(473, 298);

  // Ticking Quote Field Names only re-evaluates the buttons; the statements change at the next
  // Generate.
  connect(UpdateTableName, &QComboBox::editTextChanged, this, [this] { SettingsChanged(); });
  connect(QuoteFields, &QCheckBox::clicked, this, [this] { SettingsChanged(); });
  connect(GetTableFieldsButton, &QPushButton::clicked, this, [this] { GetTableFieldsButtonClick(); });
  connect(PrimaryKeyButton, &QPushButton::clicked, this, [this] { PrimaryKeyButtonClick(); });
  connect(GenerateButton, &QPushButton::clicked, this, [this] { GenerateButtonClick(); });
  connect(OkButton, &QPushButton::clicked, this, [this] { OkButtonClick(); });
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  UpdateTableName->setFocus();
}

TUpdateSQLEditForm::~TUpdateSQLEditForm() = default;

// Generate needs items in both lists, not a selection, so it can run with nothing selected.
void TUpdateSQLEditForm::EnableButtons() {
  const bool name = !UpdateTableName->currentText().isEmpty();
  GetTableFieldsButton->setEnabled(name);
  PrimaryKeyButton->setEnabled(name && KeyFieldList->count() > 0);
  GenerateButton->setEnabled(name && KeyFieldList->count() > 0 && UpdateFieldList->count() > 0);
  DefaultButton->setEnabled(false);
}

void TUpdateSQLEditForm::SettingsChanged() { EnableButtons(); }

QString TUpdateSQLEditForm::tableReference() const {
  const QString typed = UpdateTableName->currentText().trimmed();
  // A name that earlier resolved only in its quoted-as-typed form maps to that form again, as long
  // as the typed text is unchanged.
  return typed == resolvedFrom_ ? resolved_ : quotedWhereNeeded(typed);
}

void TUpdateSQLEditForm::syncTableName() {
  // The table is closed and renamed only when the name changes, so an unchanged name keeps what it
  // has read.
  if (FTempTable->TableName() != tableReference()) {
    FTempTable->Close();
    FTempTable->setTableName(tableReference());
  }
}

// A first try uses Oracle's reading of the name. On failure the name is tried quoted exactly as
// typed, and when both fail the first error is thrown. Typed Mixed may fail as MIXED, succeed as
// "Mixed", and leave resolvedFrom_ = Mixed and resolved_ = "Mixed".
QStringList TUpdateSQLEditForm::readFieldNames() {
  const QString typed = UpdateTableName->currentText().trimmed();
  std::exception_ptr failure;
  try {
    syncTableName();
    FTempTable->FieldDefs().Update();
    return FTempTable->FieldDefs().Names();
  } catch (const std::exception&) {
    failure = std::current_exception();
  }
  // A name typed as the dictionary spells it ("Mixed", "my table") names
  // that table when Oracle's reading of it (MIXED) names none.
  const QString exact = quotedAsTyped(typed);
  // Quoting changes nothing here, so there is no second attempt.
  if (exact == FTempTable->TableName()) std::rethrow_exception(failure);
  FTempTable->Close();
  FTempTable->setTableName(exact);
  try {
    FTempTable->FieldDefs().Update();
  } catch (const std::exception&) {
    FTempTable->Close();
    // Restores the name that tableReference answers, keeping the two in step after the failed
    // retry.
    FTempTable->setTableName(tableReference());
    std::rethrow_exception(failure);  // the error of the name as typed
  }
  resolvedFrom_ = typed;
  resolved_ = exact;
  return FTempTable->FieldDefs().Names();
}

void TUpdateSQLEditForm::GetTableFieldsButtonClick() {
  WaitCursor wait;
  QStringList names;
  try {
    names = readFieldNames();
  } catch (const std::exception& e) {
    // The lists keep what they showed.
    MessageDlg(QStringLiteral("Cannot read the fields of table ") + UpdateTableName->currentText() +
                   QStringLiteral(".\n") + dict::errorText(e),
               MsgDlgType::Error, mbOK);
    return;
  }
  // The blockers stop a button update for every item while the lists refill; SettingsChanged runs
  // once at the end.
  const QSignalBlocker keys(KeyFieldList), fields(UpdateFieldList);
  for (QListWidget* list : {KeyFieldList, UpdateFieldList}) {
    list->clear();
    list->addItems(names);
    // Both lists start with every field selected.
    list->selectAll();
    if (list->count() > 0) {
      // NoUpdate moves the current item to the top without changing the selection.
      list->setCurrentRow(0, QItemSelectionModel::NoUpdate);
      list->scrollToItem(list->item(0));
    }
  }
  SettingsChanged();
}

void TUpdateSQLEditForm::PrimaryKeyButtonClick() {
  // With an empty list only the buttons are re-evaluated.
  if (KeyFieldList->count() == 0) return SettingsChanged();
  WaitCursor wait;
  syncTableName();
  QStringList keys;
  try {
    const QStringList parts = splitName(tableReference());
    // The first part is the owner when there is one; otherwise the session's user, upper-cased.
    QString owner = parts.size() > 1 ? dictionaryName(parts[0]) : session_->Username().toUpper();
    QString table = dictionaryName(parts.last());
    keys = dict::PrimaryKeyColumns(*session_, owner, table);
    // Only an unqualified name that found no key is looked up as a synonym. The decode puts the
    // user's own synonym before a PUBLIC one, and only the first row is used.
    if (keys.isEmpty() && parts.size() == 1) {
      dict::DictQuery q(*session_);
      q.open(QStringLiteral("select table_owner, table_name from all_synonyms where synonym_name = :NAME and "
                            "owner in (user, 'PUBLIC') order by decode(owner, 'PUBLIC', 1, 0)"),
             {{QStringLiteral("NAME"), table}});
      if (!q.eof()) {
        owner = q.text(0);
        table = q.text(1);
        q.close();
        keys = dict::PrimaryKeyColumns(*session_, owner, table);
      }
    }
  } catch (const std::exception& e) {
    MessageDlg(dict::errorText(e), MsgDlgType::Error, mbOK);
    return;
  }
  // The key's columns are selected; a table without a key clears the list.
  const QSignalBlocker block(KeyFieldList);
  for (int i = 0; i < KeyFieldList->count(); ++i) {
    QListWidgetItem* item = KeyFieldList->item(i);
    // Selection is by exact, case-sensitive text match between the list entries and the key
    // columns.
    item->setSelected(keys.contains(item->text()));
  }
  SettingsChanged();
}

void TUpdateSQLEditForm::GenerateButtonClick() {
  // tableReference makes the statements use a resolved quoted spelling when one was found.
  sql_ = GenerateUpdateSql(tableReference(), selectedEntries(KeyFieldList), selectedEntries(UpdateFieldList),
                           QuoteFields->isChecked());
  // Clearing the flag first keeps StatementTypeClick from storing the old memo text over the new
  // statements.
  SQLMemo->document()->setModified(false);
  StatementTypeClick();
  PageControl->setCurrentWidget(SQLPage);
}

void TUpdateSQLEditForm::storeMemo() {
  // Only an edited memo is written back, split into lines at line feeds.
  if (SQLMemo->document()->isModified()) sql_[shownKind_] = SQLMemo->toPlainText().split(QLatin1Char('\n'));
}

void TUpdateSQLEditForm::StatementTypeClick() {
  storeMemo();
  // checkedId answers -1 when no button is checked; that case shows the modify statement.
  shownKind_ = std::max(0, StatementTypeGroup->checkedId());
  SQLMemo->setPlainText(sql_[shownKind_].join(QLatin1Char('\n')));
  SQLMemo->document()->setModified(false);
}

void TUpdateSQLEditForm::OkButtonClick() {
  // Keeps the last edit in sql_ before the dialog closes.
  storeMemo();
  accept();
}

QString TUpdateSQLEditForm::SQLText() const { return SQLMemo->toPlainText(); }

void TUpdateSQLEditForm::SelectAllClick(QListWidget* list) {
  list->selectAll();
  if (list->count() > 0) {
    list->setCurrentRow(0, QItemSelectionModel::NoUpdate);
    list->scrollToItem(list->item(0));
  }
}

void TUpdateSQLEditForm::ClearAllClick(QListWidget* list) { list->clearSelection(); }

void TUpdateSQLEditForm::showFieldPopup(QListWidget* list, const QPoint& at) {
  QMenu menu(this);
  menu.setObjectName(QStringLiteral("FieldListPopup"));
  // The menu is built for each request, and its actions act on the list that asked.
  connect(menu.addAction(QStringLiteral("&Select All")), &QAction::triggered, this,
          [this, list] { SelectAllClick(list); });
  connect(menu.addAction(QStringLiteral("&Clear All")), &QAction::triggered, this,
          [this, list] { ClearAllClick(list); });
  // The request's position is in viewport coordinates, so it is mapped from the viewport; exec
  // blocks until the menu closes.
  menu.exec(list->viewport()->mapToGlobal(at));
}

}  // namespace qm
