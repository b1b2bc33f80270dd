// Any line either fails to parse or gives a loaded identity whose own line
// reads back to the same keys and counter.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/identity.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  qv::Identity identity;
  if (!qv::Identity::parse(line, identity)) {
    if (!identity.public_key.empty() || !identity.secret_key.empty() || identity.counter != 0) std::abort();
    return 0;
  }
  if (!identity.loaded()) std::abort();
  if (!std::equal(identity.public_key.begin(), identity.public_key.end(), identity.secret_key.begin() + 32)) {
    std::abort();
  }
  qv::Identity again;
  if (!qv::Identity::parse(identity.serialize(), again)) std::abort();
  if (again.secret_key != identity.secret_key || again.counter != identity.counter) std::abort();
  if (identity.uid().size() != qv::kIdentityUidLength) std::abort();
  const int level = identity.security_level();
  if (level < 0 || level > 256) std::abort();
  return 0;
}
