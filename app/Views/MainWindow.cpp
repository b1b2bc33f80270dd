/*
 * Builds the main layout from QML and reaches into it by method name and object name. If the build
 * failed the window stays null, and the methods that use it do nothing or return null.
 */
#include "app/Views/MainWindow.h"

#include <QIcon>
#include <QQuickItem>
#include <QQuickWindow>

#include "app/ViewModels/MainViewModel.h"
#include "app/Views/MainWindowActions.h"
#include "app/Views/ModalWindow.h"

namespace Quorvelle::App::Views {

namespace {

// Searches depth first and returns the first match, starting with the item itself. A null item
// comes back as null, the same result as no match.
QQuickItem* FindUnder(QQuickItem* item, const QString& object_name) {
  if (item == nullptr || item->objectName() == object_name) return item;
  // Through the visual tree: items made by views have no QObject parent.
  for (QQuickItem* child : item->childItems()) {
    if (QQuickItem* found = FindUnder(child, object_name)) return found;
  }
  return nullptr;
}

}  // namespace

MainWindow::MainWindow(QQmlEngine& engine, ViewModels::MainViewModel& view_model, MainWindowActions& actions) {
  window_ = BuildWindow(engine, "MainWindow.qml",
                        {{QStringLiteral("viewModel"), QVariant::fromValue(&view_model)},
                         {QStringLiteral("actions"), QVariant::fromValue(&actions)}});
  if (!window_) return;
  window_->setIcon(QIcon(QStringLiteral(":/Quorvelle/Assets/logo-64.png")));
}

MainWindow::~MainWindow() = default;

void MainWindow::Show() {
  if (window_) window_->show();
}

void MainWindow::ScrollChatToEnd() {
  // Called by name, so the QML root must keep a function spelled exactly like this.
  if (window_) QMetaObject::invokeMethod(window_.get(), "scrollChatToEnd");
}

void MainWindow::FocusChatInput() {
  if (window_) QMetaObject::invokeMethod(window_.get(), "focusChatInput");
}

QQuickItem* MainWindow::Find(const QString& object_name) const {
  return window_ ? FindUnder(window_->contentItem(), object_name) : nullptr;
}

}  // namespace Quorvelle::App::Views
