#pragma once
// The sound library starts its callback threads at an ordinary priority, only
// reniced: when every core is busy they still wait their turn behind ordinary
// work, the playback buffer runs dry and the listener hears a gap. Under
// real-time scheduling a callback thread runs as soon as its device asks.

#include <atomic>

namespace qv {

// The two ways to real-time scheduling for the calling thread, a seam so that
// both a grant and a refusal can be shown whoever runs the tests.
struct RealtimeCalls {
  // First-in first-out real-time scheduling at priority: 0, or the errno of
  // the refusal (an ordinary user without the right to it).
  int (*scheduler)(int priority);
  // The desktop's real-time service, where one runs: true when it granted.
  bool (*desktop_service)();
};

// The kernel's scheduler and the desktop's service through the sound library.
RealtimeCalls system_realtime_calls();

enum class RealtimeGrant { scheduler, desktop_service, refused };

// Asks the scheduler, then the service, for kAudioRealtimePriority on the
// calling thread. When both refuse, the thread keeps its priority and the
// first refusal that finds refusal_told false (it sets it) is logged at
// information level, so the log tells it once however many threads ask.
RealtimeGrant raise_audio_thread(const RealtimeCalls& calls, std::atomic<bool>& refusal_told);

}  // namespace qv
