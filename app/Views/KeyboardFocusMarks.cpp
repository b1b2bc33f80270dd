/*
 * An application-wide event filter remembers whether the last input was a key. While it was, a
 * focus event with a reason that draws no ring is replaced by one with the shortcut reason.
 */
#include "app/Views/KeyboardFocusMarks.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QQuickItem>

namespace Quorvelle::App::Views {

namespace {

bool ShowsRing(Qt::FocusReason reason) {
  return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
}

}  // namespace

bool KeyboardFocusMarks::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
      lastInputWasKey_ = true;
      break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
    case QEvent::Wheel:
      lastInputWasKey_ = false;
      break;
    case QEvent::FocusIn: {
      const auto* focus = static_cast<QFocusEvent*>(event);
      // The event sent below passes through this filter as well; its shortcut reason ends it here,
      // which prevents endless recursion.
      if (!lastInputWasKey_ || ShowsRing(focus->reason()) || qobject_cast<QQuickItem*>(watched) == nullptr) break;
      QFocusEvent byKey(QEvent::FocusIn, Qt::ShortcutFocusReason);
      QCoreApplication::sendEvent(watched, &byKey);
      // Swallows the original, since the item has already received its replacement.
      return true;
    }
    default:
      break;
  }
  return false;
}

void InstallKeyboardFocusMarks() {
  QCoreApplication* application = QCoreApplication::instance();
  // The installed filter is a direct child of the application, so finding one there means an
  // earlier call did the work.
  if (application == nullptr ||
      application->findChild<KeyboardFocusMarks*>(QString(), Qt::FindDirectChildrenOnly) != nullptr) {
    return;
  }
  application->installEventFilter(new KeyboardFocusMarks(application));
}

}  // namespace Quorvelle::App::Views
