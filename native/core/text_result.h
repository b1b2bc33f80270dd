#pragma once
// The rule by which the C interface hands out text: with a non-null buffer
// that holds the text and its NUL, copy both and return the length; otherwise
// copy nothing and return ~length, so -result is the capacity a retry needs.

#include <string_view>

namespace qv {

int copy_text_result(std::string_view text, char* buffer, int capacity);

}  // namespace qv
