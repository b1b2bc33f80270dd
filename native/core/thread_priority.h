#pragma once
// The network thread carries the voice between the sound card's threads and
// the socket: when a busy machine keeps it waiting, the talker's frames leave
// late and the listener's buffer runs dry, however promptly the sound
// library's own (raised) threads run. So it asks for the priority the sound
// library gives its capture thread, where the system allows it.

namespace qv {

// Lowers the calling thread's nice value to kVoiceThreadNice and names it
// (as "top -H" and debuggers show it); false, priority unchanged, when the
// system does not allow it (an ordinary user without the right to raise
// priorities).
bool prepare_voice_thread(const char* name);

inline constexpr int kVoiceThreadNice = -10;

}  // namespace qv
