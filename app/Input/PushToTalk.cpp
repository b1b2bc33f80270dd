#include "app/Input/PushToTalk.h"

#include <QGuiApplication>
#include <QKeyEvent>

#include "app/Input/PushToTalkKey.h"
#include "app/Services/Settings/AppSettings.h"
#include "interop/NativeApi.h"
#include "interop/NativeClient.h"

namespace Quorvelle::App::Input {

using Services::AppSettings;

PushToTalk::PushToTalk(QObject* parent) : QObject(parent) {
  qApp->installEventFilter(this);
  connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state != Qt::ApplicationActive) Release();
  });
}

PushToTalk::~PushToTalk() {
  if (qApp != nullptr) qApp->removeEventFilter(this);
}

void PushToTalk::SetMainWindow(QWindow* window) {
  disconnect(mainWindowVisible_);
  mainWindow_ = window;
  if (window == nullptr) return;
  mainWindowVisible_ = connect(window, &QWindow::visibleChanged, this, [this](bool visible) {
    if (!visible) Release();
  });
}

void PushToTalk::Release() {
  if (!held_) return;
  held_ = false;
  Tell(false);
}

bool PushToTalk::eventFilter(QObject* watched, QEvent* event) {
  // A key event reaches its window first and then the focused item inside
  // it; only the window's copy counts.
  if (watched->isWindowType()) {
    if (event->type() == QEvent::KeyPress) OnKeyDown(*static_cast<QKeyEvent*>(event));
    if (event->type() == QEvent::KeyRelease) OnKeyUp(*static_cast<QKeyEvent*>(event));
  }
  return false;
}

void PushToTalk::OnKeyDown(const QKeyEvent& event) {
  if (client_ == nullptr || event.isAutoRepeat() || held_) return;
  const AppSettings& settings = AppSettings::Current();
  if (settings.InputMode != Interop::InputMode::PushToTalk) return;
  const std::optional<int> key = ParsePushToTalkKey(settings.PushToTalkKey);
  if (!key || !KeyEventIs(*key, event)) return;
  held_ = true;
  Tell(true);
}

void PushToTalk::OnKeyUp(const QKeyEvent& event) {
  // The transmit mode is not looked at: a key held while the mode changed
  // must still stop transmitting when it is let go.
  if (client_ == nullptr || event.isAutoRepeat() || !held_) return;
  const std::optional<int> key = ParsePushToTalkKey(AppSettings::Current().PushToTalkKey);
  if (!key || !KeyEventIs(*key, event)) return;
  held_ = false;
  Tell(false);
}

void PushToTalk::Tell(bool pressed) {
  if (client_ == nullptr) return;
  Interop::NativeApi::Current().audio_set_push_to_talk(client_->Handle(), pressed ? 1 : 0);
}

}  // namespace Quorvelle::App::Input
