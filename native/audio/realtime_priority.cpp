#include "audio/realtime_priority.h"

#include <SDL2/SDL.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "audio/audio_constants.h"
#include "core/log.h"

namespace qv {
namespace {

int ask_scheduler(int priority) {
  sched_param parameters{};
  parameters.sched_priority = priority;
  // Processes the client starts (a browser for signing in) begin at an
  // ordinary priority.
  return pthread_setschedparam(pthread_self(), SCHED_FIFO | SCHED_RESET_ON_FORK, &parameters);
}

bool ask_desktop_service() {
  // The sound library speaks to the desktop's real-time service and stays
  // within the priority that service allows.
  const auto thread_id = static_cast<Sint64>(syscall(SYS_gettid));
  return SDL_LinuxSetThreadPriorityAndPolicy(thread_id, SDL_THREAD_PRIORITY_HIGH, SCHED_RR) == 0;
}

}  // namespace

RealtimeCalls system_realtime_calls() { return {&ask_scheduler, &ask_desktop_service}; }

RealtimeGrant raise_audio_thread(const RealtimeCalls& calls, std::atomic<bool>& refusal_told) {
  if (calls.scheduler(kAudioRealtimePriority) == 0) return RealtimeGrant::scheduler;
  if (calls.desktop_service()) return RealtimeGrant::desktop_service;
  if (!refusal_told.exchange(true) && log_level() >= kLogInfo) {
    log_write(kLogInfo, "audio",
              "real-time priority was refused; the sound threads run at ordinary priority and may drop out on a "
              "busy machine");
  }
  return RealtimeGrant::refused;
}

}  // namespace qv
