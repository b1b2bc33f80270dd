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
  RendererProbe(int argc, char** argv);
  ~RendererProbe();
  RendererProbe(const RendererProbe&) = delete;
  RendererProbe& operator=(const RendererProbe&) = delete;

  // Waits (bounded) for the child's answer; none when it could not make a
  // context, failed or took too long.
  std::optional<QString> Renderer();

 private:
  pid_t child_ = -1;
  int answer_ = -1;  // read end of the child's pipe
};

}  // namespace Quorvelle::App::Startup
