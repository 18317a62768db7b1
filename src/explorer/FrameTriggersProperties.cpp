/*
 * Shows a trigger's CREATE text on its one source tab and hands that text to a SQL editor window
 * on Edit. ShowTrigger records the name, marks the source tab stale and loads it at once only when
 * that tab is the one shown. loadSource queries the DDL only while the tab tag is -1 and sets it
 * to 0 after filling the editor. Edit sends whatever text the editor holds at that moment.
 */
#include "explorer/FrameTriggersProperties.h"

#include <QAction>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include "dictionary/DictReaders.h"
#include "dictionary/DictSource.h"
#include "dictionary/MainWindowAccess.h"
#include "explorer/PageSupport.h"
#include "platform/syn/SynEdit.h"

namespace qm::explorer {

TfraTriggersProperties::TfraTriggersProperties(QWidget* owner) : TPropertyPage(owner) {
  setObjectName(QStringLiteral("TfraTriggersProperties"));
  setFrameShape(QFrame::NoFrame);
  actEdit = PageAction(this, "actEdit", QStringLiteral("Edit"), QStringLiteral("Edit"), 7);
  connect(actEdit, &QAction::triggered, this, &TfraTriggersProperties::actEditExecute);
  // A null entry becomes a separator, so the tool bar shows a separator before Edit.
  tobaTrigger = PageToolBar(this, "tobaTrigger", {nullptr, actEdit});
  pacoTrigger = new QTabWidget(this);
  pacoTrigger->setObjectName(QStringLiteral("pacoTrigger"));
  ediTrigger =
      SourceTab(pacoTrigger, "tashSourceTrigger", QStringLiteral("&Source"), "ediTrigger", tashSourceTrigger);
  StackUnderToolBar(this, tobaTrigger, pacoTrigger);
}

void TfraTriggersProperties::ShowTrigger(const QString& name) {
  ObjectName = name;
  MarkStale({tashSourceTrigger});
  shown(QStringLiteral("ShowTrigger"), name);
  // The source is loaded now only when its tab is current; otherwise the tab stays stale until a
  // later load.
  if (pacoTrigger->currentWidget() == tashSourceTrigger) RunLoader([this] { loadSource(); });
}

void TfraTriggersProperties::loadSource() {
  // Tag -1 means stale; any other value means the text for this trigger is already there, so a
  // second call sends no query.
  if (!Session || dict::TabTag(tashSourceTrigger) != -1) return;
  QString text;
  // On a failed read the editor keeps its old text and the tag stays -1, so the next call tries
  // again.
  if (!dict::GetTriggerDDL(*Session, ObjectName, text)) return;
  SetSourceText(ediTrigger, text);
  dict::SetTabTag(tashSourceTrigger, 0);
}

void TfraTriggersProperties::actEditExecute() {
  const QString word = QStringLiteral("TRIGGER");
  // Without main services Edit does nothing; the window caption is, for example, "SQL - TRIGGER
  // T1".
  if (dict::IMainServices* main = dict::MainServices())
    main->OpenObjectEditor(word, ObjectName, QStringLiteral("SQL - ") + word + QLatin1Char(' ') + ObjectName,
                           ediTrigger->Text());
}

}  // namespace qm::explorer
