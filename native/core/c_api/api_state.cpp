/*
 * Keeps the C interface's shared state in function-local statics, built on first use;
 * set_last_error locks the mutex itself, so its callers must not hold it.
 */
#include "core/c_api/api_state.h"

namespace qv::api {

std::mutex& api_mutex() {
  static std::mutex mutex;
  return mutex;
}

Identity& identity() {
  static Identity loaded;
  return loaded;
}

std::string& last_error() {
  static std::string text;
  return text;
}

void set_last_error(const std::string& text) {
  std::lock_guard<std::mutex> lock(api_mutex());
  last_error() = text;
}

}  // namespace qv::api
