#pragma once
// Keeps the chat view at its newest line while the user is reading there,
// and leaves it alone once they have scrolled back: a new line moves the view
// only when it was at the end. Sending, switching tabs and the first showing
// bring it to the end. No timer: scrolling back through history stays put.

#include <QObject>
#include <QPointer>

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

  // Moves to the newest line and follows from there.
  void ScrollToEnd();
  // Whether new lines will bring the view along.
  bool Following() const { return following_; }

 private slots:
  void OnScrolled();
  void OnGrown();

 private:
  MainWindow& window_;
  QPointer<QQuickItem> list_;
  bool following_ = true;
  bool moving_ = false;
};

}  // namespace Quorvelle::App::Views
