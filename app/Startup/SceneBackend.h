#pragma once
// Which of Qt Quick's scene backends draws the windows. Without a graphics
// processor the OpenGL path runs on a software rasteriser that costs far more
// memory, threads and processor time than Qt Quick's own software backend, so
// that one is taken; with a real graphics processor Qt's default stays. Qt's
// own variables (QT_QUICK_BACKEND, QSG_RHI_BACKEND) still decide when set.

#include <sys/types.h>

#include <QString>
#include <functional>
#include <optional>

namespace Quorvelle::App::Startup {

struct SceneBackendChoice {
  bool software = false;
  QString note;  // why, for the start-up notes
};

// quick_backend, rhi_backend: the values of Qt's variables ("" when unset).
// renderer gives the OpenGL renderer's name ("llvmpipe (LLVM 15.0.6, 256
// bits)", ...) or none when no context can be made; it is asked only when
// neither variable is set.
SceneBackendChoice DecideSceneBackend(const QString& quick_backend, const QString& rhi_backend,
                                      const std::function<std::optional<QString>()>& renderer);

// True when Qt's variables choose the backend, so no probe is needed.
bool SceneBackendChosenByUser();

// Learns the OpenGL renderer's name in a child process: loading a software
// rasteriser in this one would keep its tens of megabytes and its thread pool
// for the whole run. The child starts at once and works while this process
// starts up. Construct before QGuiApplication and before any thread starts.
class RendererProbe {
 public:
  // What the child does with the write end of its pipe: writes the
  // renderer's name, or nothing when it has none, and returns; the child
  // then exits.
  using Answer = std::function<void(int answer_fd)>;

  // The child makes an application object of its own on the same display,
  // with its Qt messages silenced (this process says the same things).
  RendererProbe(int argc, char** argv);
  // Any child and time-out (the tests' outcomes).
  RendererProbe(const Answer& answer, int timeout_ms);
  ~RendererProbe();
  RendererProbe(const RendererProbe&) = delete;
  RendererProbe& operator=(const RendererProbe&) = delete;

  // Waits (bounded) for the child's answer; none when it could not make a
  // context, failed, was killed or took too long. Signals that interrupt
  // the wait do not end it.
  std::optional<QString> Renderer();

  // Ends a child that still runs and reaps it; Renderer then gives none.
  // Only system calls: safe in a fatal-message handler.
  void Stop() noexcept;

 private:
  // Waits for the child to end; its exit status.
  int Reap() noexcept;

  pid_t child_ = -1;
  int answer_ = -1;  // read end of the child's pipe
  int timeout_ms_;
};

}  // namespace Quorvelle::App::Startup
