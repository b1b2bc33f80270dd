#pragma once
// Keeps the chat view at its newest line while the user is reading there,
// and leaves it alone once they have scrolled back. Whether the user is at
// the end is decided when the view moves, never when it changes size: a
// smaller window, wrapped lines or another theme leave the newest line out of
// sight without the user having scrolled, and the view goes back to it.
// Sending, switching tabs and the first showing bring it to the end. No
// timer, so scrolling back through history stays put. The list shows the
// active tab's own lines, so the follower moves to each new model the list
// gets.

#include <QMetaObject>
#include <QObject>
#include <QPointer>

class QAbstractItemModel;
class QQuickItem;

namespace Quorvelle::App::ViewModels {
class MainViewModel;
}

namespace Quorvelle::App::Views {

class MainWindow;

class ChatFollower : public QObject {
  Q_OBJECT

 public:
  // Watches the window's "ChatLines" list; does nothing when it has none.
  ChatFollower(MainWindow& window, ViewModels::MainViewModel& viewModel, QObject* parent = nullptr);

  // Lays the list out and shows its newest line.
  void ScrollToEnd();

 private slots:
  // Watches the model the list shows now.
  void FollowModel();
  // The view moved: by the user, or by the view itself.
  void Moved();
  // The view or its lines changed size.
  void Resized();

 private:
  // The newest line's bottom is in view.
  bool AtEnd() const;

  MainWindow& window_;
  QPointer<QQuickItem> list_;
  QMetaObject::Connection inserted_;
  // The user is reading at the end.
  bool following_ = true;
  // Set while the follower moves the view itself.
  bool moving_ = false;
  // A move waits to be judged.
  bool checkQueued_ = false;
};

}  // namespace Quorvelle::App::Views
