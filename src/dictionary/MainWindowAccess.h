// What the dictionary routines and the editors reach in the main window:
// its code-insight lists and actions, and its explorer images. The main
// window registers itself for its lifetime; without it the lists read empty
// and the actions do nothing.
#pragma once

#include <QIcon>
#include <Qt>
#include <QStringList>

namespace qm::dict {

class IMainServices {
public:
  virtual ~IMainServices() = default;
  virtual const QStringList& StandardMethods() const = 0;
  virtual const QStringList& UserObjects() const = 0;
  virtual const QStringList& ObjectMembers() const = 0;
  // As if the user had invoked the actions Complete and Parameters.
  virtual void RunComplete() = 0;
  virtual void RunParameters() = 0;
  // An image of the explorer's image list by its index.
  virtual QIcon ExplorerImage(int index) const = 0;
};

// Not owned; null when the main window goes.
void SetMainServices(IMainServices* services);
IMainServices* MainServices();

// The main window's lists themselves; callers read them and keep no copy
// beyond the main window's life.
const QStringList& GetMainStandardMethods();
const QStringList& GetMainUserObjects();
const QStringList& GetMainObjectMembers();
void RunCompleteAction();
void RunParametersAction();

// The debugger window marks itself open for its lifetime.
void SetDebuggerOpen(bool open);
bool IsDebuggerOpen();

// Image indexes of the explorer's image list that the fillers set.
enum ExplorerImageIndex {
  imgColumn = 3,
  imgReferencedTable = 8,
  imgUser = 9,
  imgKeyColumn = 23,
};

// The item data role that carries an item's image index.
constexpr int ImageIndexRole = Qt::UserRole + 77;

}  // namespace qm::dict
