#include "app/Views/ChatFollower.h"

#include <QAbstractItemModel>
#include <QMetaMethod>
#include <QQuickItem>
#include <QQuickWindow>

#include "app/ViewModels/MainViewModel.h"
#include "app/Views/MainWindow.h"

namespace Quorvelle::App::Views {

ChatFollower::ChatFollower(MainWindow& window, ViewModels::MainViewModel& viewModel, QObject* parent)
    : QObject(parent), window_(window), list_(window.Find(QStringLiteral("ChatLines"))) {
  if (!list_) return;
  const QMetaObject* list = list_->metaObject();
  connect(list_, list->property(list->indexOfProperty("model")).notifySignal(), this,
          metaObject()->method(metaObject()->indexOfSlot("FollowModel()")));
  FollowModel();
  const auto notify = [list](const char* property) {
    return list->property(list->indexOfProperty(property)).notifySignal();
  };
  const QMetaMethod moved = metaObject()->method(metaObject()->indexOfSlot("Moved()"));
  const QMetaMethod resized = metaObject()->method(metaObject()->indexOfSlot("Resized()"));
  connect(list_, notify("contentY"), this, moved);
  for (const char* property : {"height", "width", "contentHeight", "originY"}) connect(list_, notify(property), this, resized);
  // After the view has the new tab's lines.
  connect(&viewModel, &ViewModels::MainViewModel::ActiveTabChanged, this, &ChatFollower::ScrollToEnd,
          Qt::QueuedConnection);
  if (QQuickWindow* shown = window.Window()) {
    connect(shown, &QWindow::visibleChanged, this, [this](bool visible) {
      if (visible) ScrollToEnd();
    });
  }
}

void ChatFollower::FollowModel() {
  disconnect(inserted_);
  auto* lines = qobject_cast<QAbstractItemModel*>(list_->property("model").value<QObject*>());
  if (lines == nullptr) return;
  inserted_ = connect(lines, &QAbstractItemModel::rowsInserted, this, [this] {
    // A line that comes right after the user moved finds the move judged.
    if (checkQueued_ && !moving_) following_ = AtEnd();
    Resized();
  });
}

void ChatFollower::Moved() {
  if (moving_ || checkQueued_) return;
  // The view moves by itself too as it lays out changed lines, in the same
  // turn as the size changes that bring it back to the end: whether the
  // user left the end is judged once that turn is over.
  checkQueued_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        checkQueued_ = false;
        if (list_) following_ = AtEnd();
      },
      Qt::QueuedConnection);
}

void ChatFollower::Resized() {
  if (following_ && !moving_) ScrollToEnd();
}

void ChatFollower::ScrollToEnd() {
  if (!list_ || moving_) return;
  moving_ = true;
  // The list lays out new lines at the next frame; the end is only known
  // once they are laid out.
  QMetaObject::invokeMethod(list_, "forceLayout");
  window_.ScrollChatToEnd();
  moving_ = false;
  following_ = true;
}

bool ChatFollower::AtEnd() const {
  // Within the list's bottom margin counts as the end.
  const double bottom = list_->property("contentY").toDouble() + list_->height();
  const double end = list_->property("originY").toDouble() + list_->property("contentHeight").toDouble();
  return bottom >= end - 1.0;
}

}  // namespace Quorvelle::App::Views
