#pragma once
// Keeps the chat view at its newest line while the user is reading there,
// and leaves it alone once they have scrolled back: a new line moves the view
// only when the view was at its end just before the line came. Sending,
// switching tabs and the first showing bring it to the end. No timer, so
// scrolling back through history stays put. The list shows the active
// tab's own lines, so the follower moves to each new model the list gets.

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

 private:
  // The newest line's bottom is in view.
  bool AtEnd() const;

  MainWindow& window_;
  QPointer<QQuickItem> list_;
  QMetaObject::Connection aboutToInsert_;
  QMetaObject::Connection inserted_;
  bool wasAtEnd_ = true;
};

}  // namespace Quorvelle::App::Views
