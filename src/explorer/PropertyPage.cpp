/*
 * Maps a tree object's kind to the class of page that shows it and builds that page. Several kinds
 * share one class (tables and object tables, or the procedure-like kinds), and any kind not listed
 * maps to None. A factory registered for a class replaces the built-in construction of that class;
 * registering an empty factory removes it again. The base page's Show methods only record their
 * call in LastShown.
 */
#include "explorer/PropertyPage.h"

#include <QHash>

#include "explorer/ExplorerNodes.h"
#include "explorer/FrameADProperties.h"
#include "explorer/FrameIndexProperties.h"
#include "explorer/FrameProcsProperties.h"
#include "explorer/FrameSequences.h"
#include "explorer/FrameTBSProperties.h"
#include "explorer/FrameTableProperties.h"
#include "explorer/FrameTriggersProperties.h"
#include "explorer/FrameViewsProperties.h"

namespace qm::explorer {

// Kinds not listed, okIndex's neighbours included, give PageClass::None, for which no page is
// created.
PageClass PageClassOfKind(int kind) {
  switch (kind) {
    case okTable:
    case okObjectTable: return PageClass::Table;
    case okFunction:
    case okPackage:
    case okProcedure:
    case okPackageMember:
    case okJavaSource:
    case okJavaClass: return PageClass::Procs;
    case okTrigger: return PageClass::Triggers;
    case okView: return PageClass::Views;
    case okTablespace: return PageClass::TBS;
    case okAbstractData: return PageClass::AD;
    case okIndex: return PageClass::Index;
    case okSequence: return PageClass::Sequence;
    default: return PageClass::None;
  }
}

QString PageClassName(PageClass pageClass) {
  switch (pageClass) {
    case PageClass::Table: return QStringLiteral("TfraTableProperties");
    case PageClass::Procs: return QStringLiteral("TfraProcsProperties");
    case PageClass::Triggers: return QStringLiteral("TfraTriggersProperties");
    case PageClass::Views: return QStringLiteral("TfraViewsProperties");
    case PageClass::TBS: return QStringLiteral("TfraTBSProperties");
    case PageClass::AD: return QStringLiteral("TfraADProperties");
    case PageClass::Index: return QStringLiteral("TfraIndexProperties");
    // The sequence page's class name has no "Properties" suffix, matching the class built below.
    case PageClass::Sequence: return QStringLiteral("TfraSequence");
    case PageClass::None: break;
  }
  return {};
}

TPropertyPage::TPropertyPage(QWidget* owner) : QFrame(owner) {}

void TPropertyPage::shown(const QString& operation, const QString& args) {
  // For example, shown("ShowView", "V1") sets LastShown to "ShowView(V1)".
  LastShown = operation + QLatin1Char('(') + args + QLatin1Char(')');
}

void TPropertyPage::ShowTable(const QString& name) { shown(QStringLiteral("ShowTable"), name); }
void TPropertyPage::ShowProc(const QString& name, const QString& container, int kind) {
  // Arguments are joined with ", ": name "P", container "PKG" and kind 3 give "ShowProc(P, PKG,
  // 3)".
  shown(QStringLiteral("ShowProc"),
        name + QStringLiteral(", ") + container + QStringLiteral(", ") + QString::number(kind));
}
void TPropertyPage::ShowView(const QString& name) { shown(QStringLiteral("ShowView"), name); }
void TPropertyPage::ShowTrigger(const QString& name) { shown(QStringLiteral("ShowTrigger"), name); }
void TPropertyPage::ShowTablespace(const QString& name) { shown(QStringLiteral("ShowTablespace"), name); }
void TPropertyPage::ShowType(const QString& name) { shown(QStringLiteral("ShowType"), name); }
void TPropertyPage::ShowIndex(const QString& name) { shown(QStringLiteral("ShowIndex"), name); }
void TPropertyPage::ShowSequence(const QString& name) { shown(QStringLiteral("ShowSequence"), name); }

namespace {

// The map is a function-local static, so it is built on first use.
QHash<int, PageFactory>& factories() {
  static QHash<int, PageFactory> map;
  return map;
}

}  // namespace

void RegisterPageFactory(PageClass pageClass, PageFactory factory) {
  // An empty factory removes any registration, so the class goes back to its built-in page.
  if (factory)
    factories().insert(int(pageClass), std::move(factory));
  else
    factories().remove(int(pageClass));
}

TPropertyPage* CreatePropertyPage(PageClass pageClass, QWidget* owner) {
  // None creates no page and is never looked up in the map.
  if (pageClass == PageClass::None) return nullptr;
  const auto it = factories().constFind(int(pageClass));
  // A registered, non-empty factory takes precedence over the built-in pages below.
  if (it != factories().constEnd() && *it) return (*it)(owner);
  switch (pageClass) {
    case PageClass::Table: return new TfraTableProperties(owner);
    case PageClass::Procs: return new TfraProcsProperties(owner);
    case PageClass::Triggers: return new TfraTriggersProperties(owner);
    case PageClass::Views: return new TfraViewsProperties(owner);
    case PageClass::TBS: return new TfraTBSProperties(owner);
    case PageClass::AD: return new TfraADProperties(owner);
    case PageClass::Index: return new TfraIndexProperties(owner);
    case PageClass::Sequence: return new TfraSequence(owner);
    case PageClass::None: break;
  }
  // Only a value outside the listed classes gets here.
  return nullptr;
}

}  // namespace qm::explorer
