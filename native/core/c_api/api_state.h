#pragma once
// The little process-wide state of the C interface and the guard that keeps
// exceptions from crossing it.

#include <mutex>
#include <string>

#include "core/client.h"
#include "core/identity.h"

// The opaque handle is the client itself.
struct qv_client {
  qv::Client client;
};

namespace qv::api {

// Guards the identity and the last-error text.
std::mutex& api_mutex();
// The identity every connection copies; empty until a load succeeds.
Identity& identity();
// Never cleared; overwritten by the next failure that sets it.
std::string& last_error();

void set_last_error(const std::string& text);

// Runs body; an exception gives fallback instead of escaping to a C caller.
template <typename Result, typename Body>
Result guarded(Result fallback, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return fallback;
  }
}

template <typename Body>
void guarded_void(Body&& body) noexcept {
  try {
    body();
  } catch (...) {
  }
}

}  // namespace qv::api
