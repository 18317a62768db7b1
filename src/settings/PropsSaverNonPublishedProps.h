// Values the saver can keep that are no published property: a combo box's
// ItemIndex, and the places of tool bars and main windows.
#pragma once

#include <QMetaObject>
#include <QString>
#include <functional>

class QMainWindow;
class QObject;

namespace qm {

struct TNonPublishedProperty {
  const QMetaObject* Class;
  QString Name;
  std::function<QString(QObject*)> GetText;
  std::function<void(QObject*, const QString&)> SetText;
  std::function<QObject*(QObject*)> GetObject;
  std::function<void(QObject*, QObject*)> SetObject;
  int Count = 0;  // registrations after the first
};

// A second registration of the same class and name counts up and answers the
// existing record; a new one is appended and the answer is null.
TNonPublishedProperty* RegisterNonPublishedProperty(const QMetaObject* cls, const QString& name,
                                                    std::function<QString(QObject*)> getText,
                                                    std::function<void(QObject*, const QString&)> setText,
                                                    std::function<QObject*(QObject*)> getObject = {},
                                                    std::function<void(QObject*, QObject*)> setObject = {});
// The name without a leading "*" or "+"; the class or a base of the object's,
// and the exact name (letter case counts). Exact: the object's class itself.
TNonPublishedProperty* FindNonPublishedProperty(const QObject* object, const QString& name);
TNonPublishedProperty* FindNonPublishedPropertyExact(const QObject* object, const QString& name);
int NonPublishedPropertyCount();

// Registers QComboBox "ItemIndex" (decimal, -1 for none), the tool bars'
// "Left" and "Top" and the main window's "Left", "Top", "Width" and "Height".
void RegisterNonPublishedProps();

// Puts the top tool bars of a window in the places loaded for them: rows by
// Top, in each row by Left; bars without a loaded place keep theirs.
void ArrangeToolBars(QMainWindow* window);

}  // namespace qm
