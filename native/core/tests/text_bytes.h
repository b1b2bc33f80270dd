#pragma once
// A text's bytes, for tests that feed text to code working on bytes.

#include <string_view>

#include "core/crypto.h"

namespace qv {

inline Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

}  // namespace qv
