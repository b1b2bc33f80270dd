#include "core/thread_priority.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace qv {

bool prepare_voice_thread(const char* name) {
  // On Linux a nice value belongs to the thread named by its id. Named after,
  // so whoever finds the thread by its name finds its priority already set.
  const auto thread_id = static_cast<id_t>(syscall(SYS_gettid));
  const bool raised = setpriority(PRIO_PROCESS, thread_id, kVoiceThreadNice) == 0;
  pthread_setname_np(pthread_self(), name);
  return raised;
}

}  // namespace qv
