// Identity entries: the process-wide identity and its file.
#include <string>

#include "core/c_api/api_state.h"
#include "core/crypto.h"
#include "core/identity_file.h"
#include "core/log.h"
#include "core/quorvelle_native.h"
#include "core/text_result.h"

using qv::api::guarded;

namespace {

// Tries spent when the caller gives no budget of its own.
constexpr uint64_t kDefaultImproveTries = 1'000'000;

}  // namespace

extern "C" {

int qv_identity_load(const char* path) {
  if (path == nullptr) return 0;
  return guarded(0, [&] {
    qv::crypto_init();
    // Reading, generating and writing happen outside the mutex; only the
    // result is published under it.
    qv::Identity loaded;
    std::string error;
    if (!qv::load_identity_file(path, loaded, &error)) {
      if (qv::log_level() >= qv::kLogWarn) qv::log_write(qv::kLogWarn, "identity", error);
      qv::api::set_last_error(error);
      return 0;
    }
    std::lock_guard<std::mutex> lock(qv::api::api_mutex());
    qv::api::identity() = std::move(loaded);
    return 1;
  });
}

int qv_identity_improve(const char* path, int target_level, int64_t try_budget) {
  return guarded(0, [&] {
    // The search runs on a copy, without the lock: it takes seconds, and
    // every other entry that reads the identity or the last error would
    // wait that long.
    qv::Identity searched;
    {
      std::lock_guard<std::mutex> lock(qv::api::api_mutex());
      searched = qv::api::identity();
    }
    if (!searched.loaded()) return 0;
    const uint64_t started_from = searched.counter;
    const uint64_t tries = try_budget > 0 ? static_cast<uint64_t>(try_budget) : kDefaultImproveTries;
    const int level = searched.improve(target_level, tries);

    std::lock_guard<std::mutex> lock(qv::api::api_mutex());
    qv::Identity& current = qv::api::identity();
    // A load or another improvement replaced the identity meanwhile: it
    // stands, and this result is dropped.
    if (current.secret_key != searched.secret_key || current.counter != started_from) {
      return current.loaded() ? current.security_level() : 0;
    }
    current.counter = searched.counter;
    // The next call goes on from here: a caller may cut a long search into
    // slices to stay able to stop.
    current.searched_to = searched.searched_to;
    // The improved counter stays in use even when the file keeps the old one.
    std::string error;
    if (path != nullptr && !qv::write_identity_file(path, current, &error) && qv::log_level() >= qv::kLogWarn) {
      qv::log_write(qv::kLogWarn, "identity", error);
    }
    return level;
  });
}

int qv_identity_level(void) {
  return guarded(0, [] {
    std::lock_guard<std::mutex> lock(qv::api::api_mutex());
    const qv::Identity& identity = qv::api::identity();
    return identity.loaded() ? identity.security_level() : 0;
  });
}

int qv_identity_uid(char* buffer, int capacity) {
  return guarded(0, [&] {
    std::lock_guard<std::mutex> lock(qv::api::api_mutex());
    const qv::Identity& identity = qv::api::identity();
    if (!identity.loaded()) return 0;
    return qv::copy_text_result(identity.uid(), buffer, capacity);
  });
}

}  // extern "C"
