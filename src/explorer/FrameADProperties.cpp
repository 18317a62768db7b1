/*
 * Property page for an object type: one source tab and an Edit action. ShowType stores the name,
 * marks the source tab stale and loads it straight away only when that tab is current. loadSource
 * reads the specification and the body and sets the tab's tag to 0, so it does nothing further
 * until the tag is -1 again.
 */
#include "explorer/FrameADProperties.h"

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

TfraADProperties::TfraADProperties(QWidget* owner) : TPropertyPage(owner) {
  setObjectName(QStringLiteral("TfraADProperties"));
  setFrameShape(QFrame::NoFrame);
  actEdit = PageAction(this, "actEdit", QStringLiteral("Edit"), QStringLiteral("Edit"), 7);
  connect(actEdit, &QAction::triggered, this, &TfraADProperties::actEditExecute);
  tobaAbstractData = PageToolBar(this, "tobaAbstractData", {nullptr, actEdit});
  pacoAbstractData = new QTabWidget(this);
  pacoAbstractData->setObjectName(QStringLiteral("pacoAbstractData"));
  ediAbstractData = SourceTab(pacoAbstractData, "tashSourceAbstractData", QStringLiteral("&Source"),
                              "ediAbstractData", tashSourceAbstractData);
  // The toolbar and tab widget must both exist before they are stacked.
  StackUnderToolBar(this, tobaAbstractData, pacoAbstractData);
}

void TfraADProperties::ShowType(const QString& name) {
  ObjectName = name;
  MarkStale({tashSourceAbstractData});
  shown(QStringLiteral("ShowType"), name);
  // If another tab is current, the source is not read here.
  if (pacoAbstractData->currentWidget() == tashSourceAbstractData) RunLoader([this] { loadSource(); });
}

void TfraADProperties::loadSource() {
  // A tag other than -1 means the source is already loaded for this name.
  if (!Session || dict::TabTag(tashSourceAbstractData) != -1) return;
  QString spec, body;
  if (!dict::GetTypeSource(*Session, Owner, ObjectName, spec, false)) return;
  // If either read fails, the editor and the tag stay as they were, so a later call tries again.
  if (!dict::GetTypeSource(*Session, Owner, ObjectName, body, true)) return;
  // Specification first, then body, joined with nothing between them.
  SetSourceText(ediAbstractData, spec + body);
  dict::SetTabTag(tashSourceAbstractData, 0);
}

void TfraADProperties::actEditExecute() {
  // The caption keeps the page's word; the window looks its errors up
  // under the dictionary's.
  if (dict::IMainServices* main = dict::MainServices())
    main->OpenObjectEditor(QStringLiteral("TYPE"), ObjectName, QStringLiteral("SQL - Type ") + ObjectName,
                           ediAbstractData->Text());
}

}  // namespace qm::explorer
