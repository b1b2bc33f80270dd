#include "core/text_result.h"

#include <climits>
#include <cstring>

namespace qv {

int copy_text_result(std::string_view text, char* buffer, int capacity) {
  // ~length must stay representable, so a text cannot report more than INT_MAX - 1.
  const int length = text.size() < static_cast<size_t>(INT_MAX) ? static_cast<int>(text.size()) : INT_MAX - 1;
  if (buffer == nullptr || capacity <= length || text.size() >= static_cast<size_t>(INT_MAX)) return ~length;
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
  return length;
}

}  // namespace qv
