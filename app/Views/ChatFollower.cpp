#include "app/Views/ChatFollower.h"

#include <QAbstractItemModel>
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
  disconnect(aboutToInsert_);
  disconnect(inserted_);
  auto* lines = qobject_cast<QAbstractItemModel*>(list_->property("model").value<QObject*>());
  if (lines == nullptr) return;
  aboutToInsert_ = connect(lines, &QAbstractItemModel::rowsAboutToBeInserted, this, [this] { wasAtEnd_ = AtEnd(); });
  inserted_ = connect(lines, &QAbstractItemModel::rowsInserted, this, [this] {
    if (wasAtEnd_) ScrollToEnd();
  });
}

void ChatFollower::ScrollToEnd() {
  if (!list_) return;
  // The list lays out new lines at the next frame; the end is only known
  // once they are laid out.
  QMetaObject::invokeMethod(list_, "forceLayout");
  window_.ScrollChatToEnd();
}

bool ChatFollower::AtEnd() const {
  // Within the list's bottom margin counts as the end.
  const double bottom = list_->property("contentY").toDouble() + list_->height();
  const double end = list_->property("originY").toDouble() + list_->property("contentHeight").toDouble();
  return bottom >= end - 1.0;
}

}  // namespace Quorvelle::App::Views
