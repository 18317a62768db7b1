/*
 * Keeps a process-wide list of extra properties, each a class, a name and text callbacks. The list
 * is filled once with a combo box's current index, a tool bar's position and a main window's
 * normal bounds. Lookups trigger that filling first, strip one leading '*' or '+', and match by
 * name and by the object's class. Main-window setters change one side of the frame-based normal
 * rectangle, then move and resize. Tool-bar setters only stash the loaded value in dynamic
 * properties, which ArrangeToolBars later reads, clears and uses to rebuild the top tool-bar area.
 */
#include "settings/PropsSaverNonPublishedProps.h"

#include <QComboBox>
#include <QMainWindow>
#include <QToolBar>
#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

namespace qm {

namespace {

std::vector<std::unique_ptr<TNonPublishedProperty>>& records() {
  // Records are held by unique_ptr, so pointers handed out stay valid while the vector grows.
  static std::vector<std::unique_ptr<TNonPublishedProperty>> list;
  return list;
}

int integerText(const QString& text) {
  bool ok = false;
  const int v = text.trimmed().toInt(&ok);
  // Surrounding spaces are allowed, so " 12 " gives 12, while "12px" throws.
  if (!ok) throw std::runtime_error(("'" + text + "' is not a valid integer value").toStdString());
  return v;
}

QString bare(const QString& name) {
  // Only one marker is removed: "*Left" and "+Left" give "Left", but "**Left" gives "*Left".
  return name.startsWith(QLatin1Char('*')) || name.startsWith(QLatin1Char('+')) ? name.mid(1) : name;
}

// A window's bounds as the user left them (not maximised or minimised): the
// place of its frame, which is what move() takes, and its inner size. Taking
// the inner place would move the window by its title bar at every start.
QRect normalBounds(const QMainWindow* w) {
  const QRect n = w->normalGeometry();
  // When normalGeometry is invalid or empty, the current geometry is used instead.
  QRect r = n.isValid() && !n.isEmpty() ? n : w->geometry();
  // The inner area's offset within the frame is subtracted. For example, geometry at (108,131) in
  // a frame at (100,100) gives an offset of (8,31), so a normal rect at (108,131) becomes
  // (100,100).
  r.moveTopLeft(r.topLeft() - (w->geometry().topLeft() - w->frameGeometry().topLeft()));
  return r;
}

void setBounds(QMainWindow* w, const std::function<void(QRect&)>& change) {
  QRect r = normalBounds(w);
  change(r);
  // A width or height of zero or less leaves the window as it is: a stored Width of 0 neither
  // moves nor resizes it.
  if (r.width() <= 0 || r.height() <= 0) return;
  w->move(r.topLeft());
  w->resize(r.size());
}

constexpr char kLeft[] = "qmLoadedLeft";
constexpr char kTop[] = "qmLoadedTop";

}  // namespace

TNonPublishedProperty* RegisterNonPublishedProperty(const QMetaObject* cls, const QString& name,
                                                    std::function<QString(QObject*)> getText,
                                                    std::function<void(QObject*, const QString&)> setText,
                                                    std::function<QObject*(QObject*)> getObject,
                                                    std::function<void(QObject*, QObject*)> setObject) {
  // The search is linear on exact class and name. A duplicate keeps the first record's callbacks
  // and only raises Count.
  for (auto& r : records())
    if (r->Class == cls && r->Name == name) {
      ++r->Count;
      return r.get();
    }
  records().push_back(std::make_unique<TNonPublishedProperty>(TNonPublishedProperty{
      cls, name, std::move(getText), std::move(setText), std::move(getObject), std::move(setObject), 0}));
  return nullptr;
}

TNonPublishedProperty* FindNonPublishedProperty(const QObject* object, const QString& name) {
  RegisterNonPublishedProps();
  if (!object) return nullptr;
  const QString n = bare(name);
  for (auto& r : records())
    if (r->Name == n && object->metaObject()->inherits(r->Class)) return r.get();
  return nullptr;
}

TNonPublishedProperty* FindNonPublishedPropertyExact(const QObject* object, const QString& name) {
  RegisterNonPublishedProps();
  if (!object) return nullptr;
  const QString n = bare(name);
  for (auto& r : records())
    if (r->Name == n && object->metaObject() == r->Class) return r.get();
  return nullptr;
}

// Duplicates add no record and so are not counted here.
int NonPublishedPropertyCount() { return static_cast<int>(records().size()); }

void RegisterNonPublishedProps() {
  static bool done = false;
  if (done) return;
  // Every later call, including the one each lookup makes, returns here.
  done = true;
  RegisterNonPublishedProperty(
      &QComboBox::staticMetaObject, QStringLiteral("ItemIndex"),
      [](QObject* o) { return QString::number(static_cast<QComboBox*>(o)->currentIndex()); },
      [](QObject* o, const QString& t) { static_cast<QComboBox*>(o)->setCurrentIndex(integerText(t)); });
  // A tool bar's place in its window; loaded places are applied together by
  // ArrangeToolBars once every bar has its own.
  RegisterNonPublishedProperty(
      &QToolBar::staticMetaObject, QStringLiteral("Left"),
      [](QObject* o) { return QString::number(static_cast<QToolBar*>(o)->x()); },
      [](QObject* o, const QString& t) { o->setProperty(kLeft, integerText(t)); });
  RegisterNonPublishedProperty(
      &QToolBar::staticMetaObject, QStringLiteral("Top"),
      [](QObject* o) { return QString::number(static_cast<QToolBar*>(o)->y()); },
      [](QObject* o, const QString& t) { o->setProperty(kTop, integerText(t)); });
  RegisterNonPublishedProperty(
      &QMainWindow::staticMetaObject, QStringLiteral("Left"),
      [](QObject* o) { return QString::number(normalBounds(static_cast<QMainWindow*>(o)).x()); },
      [](QObject* o, const QString& t) {
        const int v = integerText(t);
        // moveLeft shifts the rectangle, so width and height stay. Each setter starts from the
        // current normal bounds, so Left, Top, Width and Height can load in any order.
        setBounds(static_cast<QMainWindow*>(o), [v](QRect& r) { r.moveLeft(v); });
      });
  RegisterNonPublishedProperty(
      &QMainWindow::staticMetaObject, QStringLiteral("Top"),
      [](QObject* o) { return QString::number(normalBounds(static_cast<QMainWindow*>(o)).y()); },
      [](QObject* o, const QString& t) {
        const int v = integerText(t);
        setBounds(static_cast<QMainWindow*>(o), [v](QRect& r) { r.moveTop(v); });
      });
  RegisterNonPublishedProperty(
      &QMainWindow::staticMetaObject, QStringLiteral("Width"),
      [](QObject* o) { return QString::number(normalBounds(static_cast<QMainWindow*>(o)).width()); },
      [](QObject* o, const QString& t) {
        const int v = integerText(t);
        // setWidth keeps the left edge and changes only the right.
        setBounds(static_cast<QMainWindow*>(o), [v](QRect& r) { r.setWidth(v); });
      });
  RegisterNonPublishedProperty(
      &QMainWindow::staticMetaObject, QStringLiteral("Height"),
      [](QObject* o) { return QString::number(normalBounds(static_cast<QMainWindow*>(o)).height()); },
      [](QObject* o, const QString& t) {
        const int v = integerText(t);
        setBounds(static_cast<QMainWindow*>(o), [v](QRect& r) { r.setHeight(v); });
      });
}

void ArrangeToolBars(QMainWindow* window) {
  struct Bar {
    QToolBar* bar;
    int top, left, order;
    bool shown;
  };
  std::vector<Bar> bars;
  bool anyLoaded = false;
  int order = 0;
  for (QToolBar* b : window->findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly)) {
    // Only bars in the top area take part. Bars elsewhere keep their place and any stashed values.
    if (window->toolBarArea(b) != Qt::TopToolBarArea) continue;
    const QVariant l = b->property(kLeft), t = b->property(kTop);
    anyLoaded = anyLoaded || l.isValid() || t.isValid();
    // A side with no loaded value takes the bar's current position, and order records the order in
    // which bars were found.
    bars.push_back(
        {b, t.isValid() ? t.toInt() : b->y(), l.isValid() ? l.toInt() : b->x(), order++, !b->isHidden()});
    // Clearing the stashes makes a second call without a new load return early.
    b->setProperty(kLeft, QVariant());
    b->setProperty(kTop, QVariant());
  }
  // Places saved by a window that was never laid out say nothing.
  const bool allZero =
      std::all_of(bars.begin(), bars.end(), [](const Bar& b) { return b.top == 0 && b.left == 0; });
  // For example, bars all loaded at (0,0) leave the layout as it is.
  if (!anyLoaded || allZero) return;
  // stable_sort keeps the order of discovery for bars with equal places.
  std::stable_sort(bars.begin(), bars.end(), [](const Bar& a, const Bar& b) {
    return a.top != b.top ? a.top < b.top : a.left < b.left;
  });
  // Every bar is taken out first so that all can be added back in sorted order.
  for (const Bar& b : bars) window->removeToolBar(b.bar);
  for (std::size_t i = 0; i < bars.size(); ++i) {
    // A larger Top starts a new row.
    if (i > 0 && bars[i].top > bars[i - 1].top) window->addToolBarBreak(Qt::TopToolBarArea);
    window->addToolBar(Qt::TopToolBarArea, bars[i].bar);
    bars[i].bar->setVisible(bars[i].shown);  // taking a bar out hid it
  }
}

}  // namespace qm
