#pragma once
// Push to talk for the whole program: one event filter on the application
// sees the key events of every window before they are delivered, starts
// transmitting on the configured key's press and stops on its release. It
// never consumes a key, so a push-to-talk key that types still types.
//
// X11 delivers a held ordinary key as release-and-press pairs, so auto-
// repeated events are ignored both ways. A release the program never sees
// (the key let go while another program has the focus) would leave the
// microphone open, so losing the focus or the main window going away while
// the key is held also stops transmitting.

#include <QObject>
#include <QPointer>
#include <QWindow>

namespace Quorvelle::Interop {
class NativeClient;
}

namespace Quorvelle::App::Input {

class PushToTalk : public QObject {
  Q_OBJECT

 public:
  // Installs itself on the application.
  explicit PushToTalk(QObject* parent = nullptr);
  ~PushToTalk() override;

  // The client whose engine is told; none: keys are ignored (no view model
  // yet). It must outlive its use here.
  void SetClient(Interop::NativeClient* client) { client_ = client; }
  // When this window is hidden or closed while the key is held, transmitting
  // stops.
  void SetMainWindow(QWindow* window);

  // The key is down as far as the program has seen.
  bool Held() const { return held_; }

  // Stops transmitting when the key is held; nothing otherwise.
  void Release();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void OnKeyDown(const class QKeyEvent& event);
  void OnKeyUp(const class QKeyEvent& event);
  void Tell(bool pressed);

  Interop::NativeClient* client_ = nullptr;
  QPointer<QWindow> mainWindow_;
  QMetaObject::Connection mainWindowVisible_;
  bool held_ = false;
};

}  // namespace Quorvelle::App::Input
