/*
 * Couples the options view model to one modal showing: the constructor gives it the callback that
 * applies a theme, and Show binds it into the layout.
 */
#include "app/Views/OptionsWindow.h"

#include <QQuickWindow>

#include "app/Themes/Theme.h"
#include "app/ViewModels/MainViewModel.h"
#include "app/Views/ModalWindow.h"

namespace Quorvelle::App::Views {

OptionsWindow::OptionsWindow(QQmlEngine& engine, ViewModels::MainViewModel& main, QObject* parent)
    : QObject(parent),
      engine_(engine),
      options_(main, [](const QString& theme) { Themes::Theme::Instance().ApplyTheme(theme); }) {}

OptionsWindow::~OptionsWindow() {
  // A window dropped without closing still stops the meter and the test.
  options_.Closed();
}

void OptionsWindow::Show(QWindow* owner, std::function<void()> closed) {
  window_ =
      BuildAndShowModal(engine_, "OptionsWindow.qml", {{QStringLiteral("options"), QVariant::fromValue(&options_)}},
                        owner, *this, [this, closed = std::move(closed)] {
                          // The view model is closed before the caller hears of it; the destructor
                          // calls Closed() again later, so it must bear a second call.
                          options_.Closed();
                          closed();
                        });
}

}  // namespace Quorvelle::App::Views
