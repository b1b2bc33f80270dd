// Process-wide entries: initialisation, version, log file, last error.
#include "core/c_api/api_state.h"
#include "core/crypto.h"
#include "core/log.h"
#include "core/quorvelle_native.h"
#include "core/session_commands.h"
#include "core/text_result.h"

using qv::api::guarded;
using qv::api::guarded_void;

extern "C" {

int qv_init(void) {
  return guarded(0, [] {
    // Shared with qv_client_create, so the two do not run crypto_init at the same time.
    std::lock_guard<std::mutex> lock(qv::api::api_mutex());
    return qv::crypto_init() ? 1 : 0;
  });
}

const char* qv_version(void) { return qv::kClientVersion.data(); }

void qv_set_log_file(const char* path, int level) {
  guarded_void([&] { qv::log_set_file(path != nullptr ? path : "", level, false); });
}

int qv_last_error(char* buffer, int capacity) {
  return guarded(0, [&] {
    // Held through the copy, so no other thread can replace the text halfway. Reading does not
    // clear it: a second call can fetch it again.
    std::lock_guard<std::mutex> lock(qv::api::api_mutex());
    return qv::copy_text_result(qv::api::last_error(), buffer, capacity);
  });
}

}  // extern "C"
