#include "app/Views/ChatFollower.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include "app/ViewModels/MainViewModel.h"
#include "app/Views/MainWindow.h"

namespace Quorvelle::App::Views {

ChatFollower::ChatFollower(MainWindow& window, ViewModels::MainViewModel& viewModel, QObject* parent)
    : QObject(parent), window_(window), list_(window.Find(QStringLiteral("ChatLines"))) {
  if (!list_) return;
  // The list's own signals, by name: its class is not public API.
  connect(list_, SIGNAL(contentYChanged()), this, SLOT(OnScrolled()));
  connect(list_, SIGNAL(countChanged()), this, SLOT(OnGrown()));
  connect(list_, SIGNAL(contentHeightChanged()), this, SLOT(OnGrown()));
  connect(list_, &QQuickItem::heightChanged, this, &ChatFollower::OnGrown);
  // After the view has its new tab's lines.
  connect(&viewModel, &ViewModels::MainViewModel::ActiveTabChanged, this, &ChatFollower::ScrollToEnd,
          Qt::QueuedConnection);
  if (QQuickWindow* shown = window.Window()) {
    connect(shown, &QWindow::visibleChanged, this, [this](bool visible) {
      if (visible) ScrollToEnd();
    });
  }
}

void ChatFollower::ScrollToEnd() {
  following_ = true;
  if (!list_) return;
  moving_ = true;
  QMetaObject::invokeMethod(list_, "positionViewAtEnd");
  moving_ = false;
}

void ChatFollower::OnScrolled() {
  // Only the user's scrolling decides; our own moves keep following on.
  if (moving_ || !list_) return;
  following_ = list_->property("atYEnd").toBool();
}

void ChatFollower::OnGrown() {
  if (following_ && !moving_) ScrollToEnd();
}

}  // namespace Quorvelle::App::Views
