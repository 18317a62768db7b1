#include "shell/StatementActions.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QLocale>

#include "dataviews/FrameData.h"
#include "dictionary/DictLists.h"
#include "dictionary/DictTemplates.h"
#include "editors/FrameMessageView.h"
#include "editors/frmSQL.h"
#include "platform/dialogs/DialogService.h"
#include "platform/oda/Oda.h"
#include "platform/syn/SynEdit.h"
#include "services/AppErrors.h"
#include "services/frmThread.h"

namespace qm {

QString ElapsedSeconds(qint64 ms) {
  QLocale locale;
  locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
  return locale.toString(double(ms) / 1000.0, 'g', QLocale::FloatingPointShortest);
}

namespace statements {
namespace {

// An explain plan's statement id: digits only (it is written into the
// statement as a literal) and unique to the run, so two plans in one
// second never share their rows.
QString newPlanStatementId() {
  static int counter = 0;
  counter = (counter + 1) % 100000;
  return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmsszzz")) +
         QStringLiteral("%1").arg(counter, 5, 10, QLatin1Char('0'));
}

// "success with compilation error": the object was stored, with errors.
constexpr int kCompiledWithErrors = 24344;

const char* const kPlanQuery =
    "Select level, SubStr( lpad('    ',2*(Level-1)) || operation  || '   ' || object_name || '   ' || options || "
    "'   ' || decode(id, null , ' ',  decode(position, null,' ', 'Cost = ' || position) ),1,100)  || '  '  || "
    "nvl(other_tag, ' ') Operation from PLAN_TABLE start with id = 0 and statement_id = :ID connect by prior id = "
    "parent_id and statement_id = :ID";

void refreshOutput(const Context& context) {
  if (context.refreshOutput) RunGuarded(context.refreshOutput);
}

}  // namespace

QString CaretToError(TSynMemo* editor, int offset, int base) {
  if (offset <= 0) return {};
  // The runner sent the text with CR LF breaks and counts characters, as
  // the memo's flat index does.
  editor->SetSelStart(base + offset);
  return editor->WordAtCursor();
}

void Execute(TforSQL* w, bool selection, const Context& context) {
  TSynMemo* editor = w->ediSQL;
  oda::TSmartQuery* q = w->smquSQL;
  int base = 0;
  if (selection) {
    if (!editor->SelAvail()) return;
    base = editor->GetSelStart() - 1;
  }
  auto report = [&](const std::exception& e) {
    const auto* db = dynamic_cast<const oda::EDatabaseError*>(&e);
    const QString word = db ? CaretToError(editor, q->ErrorOffset(), base) : QString();
    const QString text = ErrorMessage(e) + QLatin1Char(' ') + word + QLatin1Char('!');
    // An error, with the error icon as every other error box has it.
    if (selection)
      ShowError(text);
    else
      MessageDlg(text, MsgDlgType::Error, mbOK);
  };

  q->setSQL(selection ? editor->SelTextForServer() : editor->TextForServer());
  QElapsedTimer clock;
  qint64 t1 = 0, t2 = 0;
  try {
    if (!dict::AskMacroValues(q->Macros())) return;
    clock.start();
    t1 = clock.elapsed();
    if (!q->Prepared()) q->Prepare();
    t2 = clock.elapsed();
  } catch (const std::exception& e) {
    report(e);  // no output refresh after a failed prepare
    return;
  }

  try {
    if (w->fraData) {
      w->fraData->ClearDataView();
      if (w->fraData->dbgrData->isFiltered()) w->fraData->dbgrData->clearFilter();
    }
    const qint64 t3 = clock.elapsed();
    oda::TOraParam* result = q->Params().FindParam(QStringLiteral("RESULT"));
    if (result) result->setDataType(oda::ftCursor);
    // On the runner's worker, so that a runaway statement can be cancelled.
    ExecuteInThread(
        q->Session(), ExecutingLabel(*q),
        [q, cursor = result != nullptr] {
          if (cursor)
            q->Open();
          else
            q->Execute();
        },
        [q] { q->Break(); }, q);
    const qint64 t4 = clock.elapsed();
    const qint64 rows = q->RowsProcessed();
    if (selection)
      w->SetPanelText(1,
                      rows >= 0 ? QStringLiteral("Row(s) Processed : ") + QString::number(rows) : QString());
    else
      w->SetPanelText(1, rows >= 0 ? QStringLiteral("Row(s) Processed  : ") + QString::number(rows)
                                   : QStringLiteral("..."));
    w->SetPanelText(2, QStringLiteral("Command parsed in ") + ElapsedSeconds(t2 - t1) +
                           QStringLiteral(" sec., executed in ") + ElapsedSeconds(t4 - t3) +
                           QStringLiteral(" sec."));
    if (w->fraData) {
      w->fraData->BuildDataView();
      w->fraData->SetupGridColumns(q->FindField(QStringLiteral("ROWID")) ? QStringLiteral("ROWID")
                                                                         : QString());
    }
  } catch (const std::exception& e) {
    report(e);
  }
  refreshOutput(context);
}

void Script(TforSQL* w, const Context& context, QString& errors) {
  w->smquSQL->Close();
  errors.clear();
  oda::TOraScript script;
  script.setSession(context.session);
  script.setSQL(w->ediSQL->TextForServer());
  // Every failing statement is noted and the script goes on to its end.
  // Written on the worker, read once it has ended.
  QString collected;
  // An object's error list shows its compile errors (ORA-24344), nothing
  // else: the other failures must reach a box even in object mode.
  QString unlisted;
  const bool listsErrors = w->IsObjectEditor && !w->ObjectName.isEmpty();
  QObject::connect(
      &script, &oda::TOraScript::OnError, &script,
      [&collected, &unlisted](const oda::EDatabaseError& e, const QString&, oda::TErrorAction* action) {
        collected += e.Message() + QLatin1Char('\n');
        const auto* ora = dynamic_cast<const oda::EOraError*>(&e);
        if (!ora || ora->ErrorCode() != kCompiledWithErrors) unlisted += e.Message() + QLatin1Char('\n');
        *action = oda::eaContinue;
      },
      Qt::DirectConnection);
  try {
    if (!dict::AskMacroValues(script.Macros())) return;
    QElapsedTimer clock;
    clock.start();
    // An error that stops the script (ORA-01013 after Cancel) ends the list,
    // which then shows in object mode too: the dictionary's errors there
    // would not tell that the script did not run to its end.
    bool stopped = false;
    try {
      ExecuteInThread(
          context.session, QStringLiteral("Executing..."), [&script] { script.Execute(); },
          [&script] { script.Break(); });
    } catch (const oda::EDatabaseError& e) {
      collected += e.Message() + QLatin1Char('\n');
      stopped = true;
    }
    errors = collected;
    const qint64 elapsed = clock.elapsed();
    w->SetPanelText(1, QString());
    w->SetPanelText(
        2, QStringLiteral("Command executed in ") + ElapsedSeconds(elapsed) + QStringLiteral(" sec."));
    if (!w->ObjectName.isEmpty())
      w->fraErrorsView->LoadErrors(context.session, context.session->Username().toUpper(), w->ObjectName,
                                   w->ObjectType, false);
    const QString shown = listsErrors && !stopped ? unlisted : errors;
    if (!shown.isEmpty()) MessageDlg(shown, MsgDlgType::Error, mbOK);
  } catch (const std::exception& e) {
    ShowError(ErrorMessage(e));
  }
  refreshOutput(context);
}

void ExplanationPlan(TforSQL* w, const Context& context) {
  TSynMemo* editor = w->ediSQL;
  oda::TSmartQuery* q = w->smquSQL;
  q->setSQL(editor->TextForServer());
  try {
    if (!q->Prepared()) q->Prepare();
  } catch (const std::exception& e) {
    const auto* db = dynamic_cast<const oda::EDatabaseError*>(&e);
    const QString word = db ? CaretToError(editor, q->ErrorOffset(), 0) : QString();
    ShowError(ErrorMessage(e) + QLatin1Char(' ') + word + QLatin1Char('!'));
    return;
  }
  const QString id = newPlanStatementId();
  const QString statement = q->SQL();
  try {
    try {
      context.session->ExecSQL(QStringLiteral("delete from PLAN_TABLE where statement_id = :ID"), {id});
    } catch (const std::exception&) {
      // No plan table: the EXPLAIN below reports it.
    }
    context.session->ExecSQL(QStringLiteral("explain plan set statement_id='") + id +
                             QStringLiteral("' into PLAN_TABLE For ") + statement);
    q->setSQL(QString::fromLatin1(kPlanQuery));
    if (!q->Prepared()) q->Prepare();
    q->ParamByName(QStringLiteral("ID")).setAsString(id);
    if (w->fraData) {
      w->fraData->ClearDataView();
      if (w->fraData->dbgrData->isFiltered()) w->fraData->dbgrData->clearFilter();
    }
    if (ExecuteQuery(q) != QueryRun::Ran) return;
    w->SetPanelText(1, QStringLiteral("Execution Plan"));
    if (w->fraData) {
      w->fraData->BuildDataView();
      w->fraData->SetupGridColumns(QString());
    }
  } catch (const std::exception& e) {
    ShowError(ErrorMessage(e));
  }
}

std::optional<QString> DebugBlock(TforSQL* w) {
  oda::TSmartQuery* q = w->smquSQL;
  const QString text = w->ediSQL->TextForServer();
  q->setSQL(text);
  try {
    q->Prepare();
  } catch (const std::exception& e) {
    ShowMessage(ErrorMessage(e));
  }
  // A statement that did not prepare is of no known kind: not a block.
  if (q->Prepared() && q->IsPLSQL()) {
    q->UnPrepare();
    return text;
  }
  ShowMessage(QStringLiteral("Only Debug PLSQL"));
  return std::nullopt;
}

}  // namespace statements
}  // namespace qm
