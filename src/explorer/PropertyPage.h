// The explorer's side of its property pages: which page class shows which
// kind of node, what the explorer sets on a page before it shows it, and a
// factory through which the real pages take the place of the stand-ins.
#pragma once

#include <QFrame>
#include <QString>
#include <functional>

class QLabel;
class QMenu;

namespace qm::oda {
class TOraSession;
}

namespace qm::explorer {

enum class PageClass { None, Table, Procs, Triggers, Views, TBS, AD, Index, Sequence };

// The page class of a node kind; None for kinds without a page.
PageClass PageClassOfKind(int kind);
// "TfraTableProperties" and so on.
QString PageClassName(PageClass pageClass);

class TPropertyPage : public QFrame {
  Q_OBJECT
public:
  explicit TPropertyPage(QWidget* owner);

  virtual PageClass pageClass() const = 0;

  // The page's session; the explorer gives it its own when it is empty.
  oda::TOraSession* Session = nullptr;
  // Objects reached through a synonym are read from the ALL_ views for Owner.
  bool UseOwner = false;
  // TableOwner, ViewOwner, ObjectOwner or the page's owner, by page class.
  QString Owner;

  // The popup items the explorer copies into its tree's popup menu (table,
  // view and procedure pages); null when the page has none. Items a
  // procedure page may make its default are named "ediPackage" and
  // "EditSource".
  virtual QMenu* pomeActions() const { return nullptr; }

  virtual void ShowTable(const QString& name);
  virtual void ShowProc(const QString& name, const QString& container, int kind);
  virtual void ShowView(const QString& name);
  virtual void ShowTrigger(const QString& name);
  virtual void ShowTablespace(const QString& name);
  virtual void ShowType(const QString& name);
  virtual void ShowIndex(const QString& name);
  virtual void ShowSequence(const QString& name);

  // The last show operation and its arguments: "ShowTable(EMP)".
  QString LastShown;

protected:
  // Every show operation ends here.
  virtual void shown(const QString& operation, const QString& args);
};

using PageFactory = std::function<TPropertyPage*(QWidget* owner)>;
// Makes `factory` create the pages of `pageClass`; an empty factory brings
// back the page of the class.
void RegisterPageFactory(PageClass pageClass, PageFactory factory);
TPropertyPage* CreatePropertyPage(PageClass pageClass, QWidget* owner);

}  // namespace qm::explorer
