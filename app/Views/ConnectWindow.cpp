/*
 * Binds a form read from the settings to a modal QML window.
 */
#include "app/Views/ConnectWindow.h"

#include <QQmlEngine>
#include <QQuickWindow>

#include "app/Views/ModalWindow.h"

namespace Quorvelle::App::Views {

ConnectWindow::ConnectWindow(QQmlEngine& engine, const Services::AppSettings& settings, QObject* parent)
    : QObject(parent), engine_(engine), form_(settings) {}

ConnectWindow::~ConnectWindow() = default;

void ConnectWindow::Show(QWindow* owner, std::function<void()> closed) {
  // QML gets a pointer to the member form, so this object must outlive the window it shows.
  window_ = BuildAndShowModal(engine_, "ConnectWindow.qml", {{QStringLiteral("form"), QVariant::fromValue(&form_)}},
                              owner, *this, std::move(closed));
}

}  // namespace Quorvelle::App::Views
