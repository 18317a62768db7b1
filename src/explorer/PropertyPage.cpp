#include "explorer/PropertyPage.h"

#include <QAction>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

#include "explorer/ExplorerNodes.h"
#include "explorer/FrameTableProperties.h"

namespace qm::explorer {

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
    case PageClass::Sequence: return QStringLiteral("TfraSequence");
    case PageClass::None: break;
  }
  return {};
}

TPropertyPage::TPropertyPage(QWidget* owner) : QFrame(owner) {}

void TPropertyPage::shown(const QString& operation, const QString& args) {
  LastShown = operation + QLatin1Char('(') + args + QLatin1Char(')');
}

void TPropertyPage::ShowTable(const QString& name) { shown(QStringLiteral("ShowTable"), name); }
void TPropertyPage::ShowProc(const QString& name, const QString& container, int kind) {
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

QAction* pageAction(QMenu* menu, const char* name, const QString& caption) {
  auto* a = new QAction(caption, menu);
  a->setObjectName(QLatin1String(name));
  a->setToolTip(caption);
  menu->addAction(a);
  return a;
}

}  // namespace

TPlaceholderPage::TPlaceholderPage(PageClass pageClass, QWidget* owner)
    : TPropertyPage(owner), class_(pageClass) {
  setObjectName(PageClassName(pageClass));
  setFrameShape(QFrame::NoFrame);
  labObject = new QLabel(this);
  labObject->setObjectName(QStringLiteral("labObject"));
  labObject->setAlignment(Qt::AlignCenter);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(labObject);
  // The commands the tree reaches through the page; the real page does the work.
  switch (pageClass) {
    case PageClass::Table: {
      pomeActions_ = new QMenu(this);
      pomeActions_->setDefaultAction(pageAction(pomeActions_, "Data", QStringLiteral("View Data ...")));
      pomeActions_->addSeparator();
      break;
    }
    case PageClass::Procs:
      pomeActions_ = new QMenu(this);
      pomeActions_->setDefaultAction(pageAction(pomeActions_, "ediPackage", QStringLiteral("Edit Package")));
      pageAction(pomeActions_, "EditSource", QStringLiteral("Edit ..."));
      pomeActions_->addSeparator();
      break;
    case PageClass::Views:
      pomeActions_ = new QMenu(this);
      pageAction(pomeActions_, "ViewData", QStringLiteral("View Data"));
      pomeActions_->addSeparator();
      break;
    default: break;
  }
}

void TPlaceholderPage::shown(const QString& operation, const QString& args) {
  TPropertyPage::shown(operation, args);
  labObject->setText(PageClassName(class_) + QLatin1Char('\n') + LastShown);
}

namespace {

QHash<int, PageFactory>& factories() {
  static QHash<int, PageFactory> map;
  return map;
}

}  // namespace

void RegisterPageFactory(PageClass pageClass, PageFactory factory) {
  if (factory)
    factories().insert(int(pageClass), std::move(factory));
  else
    factories().remove(int(pageClass));
}

TPropertyPage* CreatePropertyPage(PageClass pageClass, QWidget* owner) {
  if (pageClass == PageClass::None) return nullptr;
  const auto it = factories().constFind(int(pageClass));
  if (it != factories().constEnd() && *it) return (*it)(owner);
  switch (pageClass) {
    case PageClass::Table: return new TfraTableProperties(owner);
    default: return new TPlaceholderPage(pageClass, owner);
  }
}

}  // namespace qm::explorer
