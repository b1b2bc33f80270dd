#include "app/Startup/SceneBackend.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <array>
#include <cerrno>
#include <string>
#include <vector>

namespace Quorvelle::App::Startup {
namespace {

// A driver that hangs must not hold the window back for long.
constexpr int kProbeTimeoutMs = 5000;

// Mesa's renderers that draw on the processor.
bool IsSoftwareRasteriser(const QString& renderer) {
  static constexpr std::array<const char*, 3> kNames = {"llvmpipe", "softpipe", "swrast"};
  for (const char* name : kNames) {
    if (renderer.contains(QLatin1String(name), Qt::CaseInsensitive)) return true;
  }
  return false;
}

std::optional<QString> OpenGlRenderer() {
  QOffscreenSurface surface;
  surface.create();
  QOpenGLContext context;
  if (!surface.isValid() || !context.create() || !context.makeCurrent(&surface)) return std::nullopt;
  const auto* name = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
  std::optional<QString> renderer;
  if (name != nullptr) renderer = QString::fromLatin1(name);
  context.doneCurrent();
  return renderer;
}

// The parent says all a failed start has to say; the child's own words
// would only repeat it. A fatal message ends the child without Qt's abort.
void SilentInChild(QtMsgType type, const QMessageLogContext&, const QString&) {
  if (type == QtFatalMsg) _exit(1);
}

// The child's answer: its own application object on the same display, the
// renderer's name down the pipe, and an exit that runs no destructor of the
// state it shares with its parent.
[[noreturn]] void AnswerWithOpenGl(int argc, char** argv, int answer) {
  qInstallMessageHandler(SilentInChild);
  int child_argc = argc;
  QGuiApplication application(child_argc, argv);
  const std::optional<QString> renderer = OpenGlRenderer();
  if (!renderer) _exit(0);
  const QByteArray name = renderer->toUtf8();
  _exit(write(answer, name.constData(), static_cast<size_t>(name.size())) == name.size() ? 0 : 1);
}

}  // namespace

SceneBackendChoice DecideSceneBackend(const QString& quick_backend, const QString& rhi_backend,
                                      const std::function<std::optional<QString>()>& renderer) {
  if (!quick_backend.isEmpty()) {
    return {false, QStringLiteral("QT_QUICK_BACKEND=%1 chooses the scene backend").arg(quick_backend)};
  }
  if (!rhi_backend.isEmpty()) {
    return {false, QStringLiteral("QSG_RHI_BACKEND=%1 chooses the scene backend").arg(rhi_backend)};
  }
  const std::optional<QString> name = renderer();
  if (!name) return {true, QStringLiteral("no OpenGL context: drawing with Qt Quick's software backend")};
  if (IsSoftwareRasteriser(*name)) {
    return {true,
            QStringLiteral("OpenGL renderer \"%1\" draws on the processor: drawing with Qt Quick's software backend")
                .arg(*name)};
  }
  return {false, QStringLiteral("OpenGL renderer \"%1\": drawing with Qt Quick's default backend").arg(*name)};
}

bool SceneBackendChosenByUser() {
  return !qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") || !qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND");
}

RendererProbe::RendererProbe(int argc, char** argv)
    : RendererProbe([argc, argv](int answer) { AnswerWithOpenGl(argc, argv, answer); }, kProbeTimeoutMs) {}

RendererProbe::RendererProbe(const Answer& answer, int timeout_ms) : timeout_ms_(timeout_ms) {
  std::array<int, 2> pipe_ends{};
  if (pipe(pipe_ends.data()) != 0) return;
  const pid_t child = fork();
  if (child == 0) {
    close(pipe_ends[0]);
    answer(pipe_ends[1]);
    _exit(0);
  }
  close(pipe_ends[1]);
  if (child < 0) {
    close(pipe_ends[0]);
    return;
  }
  child_ = child;
  answer_ = pipe_ends[0];
}

RendererProbe::~RendererProbe() { Stop(); }

void RendererProbe::Stop() noexcept {
  if (answer_ >= 0) close(answer_);
  answer_ = -1;
  if (child_ > 0) kill(child_, SIGKILL);
  Reap();
}

int RendererProbe::Reap() noexcept {
  int status = 0;
  if (child_ <= 0) return status;
  while (waitpid(child_, &status, 0) < 0 && errno == EINTR) {
  }
  child_ = -1;
  return status;
}

std::optional<QString> RendererProbe::Renderer() {
  if (answer_ < 0) return std::nullopt;
  QByteArray name;
  pollfd readable{answer_, POLLIN, 0};
  std::array<char, 256> chunk{};
  const QDeadlineTimer deadline(timeout_ms_);
  bool closed = false;
  // Until the child closes its end (it is exiting) or the time is up; a
  // signal that interrupts the wait is not an answer.
  for (;;) {
    const int ready = poll(&readable, 1, static_cast<int>(deadline.remainingTime()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    const ssize_t got = read(answer_, chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    closed = got == 0;
    if (got <= 0) break;
    name.append(chunk.data(), static_cast<qsizetype>(got));
  }
  close(answer_);
  answer_ = -1;
  // A child that closed its end is on its way out: its status is waited
  // for, not cut short by a kill. One that did not is ended.
  if (!closed && child_ > 0) kill(child_, SIGKILL);
  const int status = Reap();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || name.isEmpty()) return std::nullopt;
  return QString::fromUtf8(name);
}

}  // namespace Quorvelle::App::Startup
