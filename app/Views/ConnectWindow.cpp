#include "app/Views/ConnectWindow.h"

#include <QQmlEngine>
#include <QQuickWindow>
#include <QTimer>

#include "app/Views/ModalWindow.h"

namespace Quorvelle::App::Views {

ConnectWindow::ConnectWindow(QQmlEngine& engine, const Services::AppSettings& settings, QObject* parent)
    : QObject(parent), engine_(engine), form_(settings) {}

ConnectWindow::~ConnectWindow() = default;

void ConnectWindow::Show(QWindow* owner, std::function<void()> closed) {
  window_ = BuildWindow(engine_, "ConnectWindow.qml", {{QStringLiteral("form"), QVariant::fromValue(&form_)}});
  if (!window_) {
    QTimer::singleShot(0, this, std::move(closed));
    return;
  }
  ShowModal(*window_, owner, [closed](QQuickWindow&) { closed(); });
}

}  // namespace Quorvelle::App::Views
