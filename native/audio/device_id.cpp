#include "audio/device_id.h"

#include <algorithm>
#include <vector>

#include "core/text_util.h"

namespace qv {

std::string encode_device_id(std::string_view device_name) {
  DeviceIdentifier identifier{};
  const size_t length = std::min(device_name.size(), kDeviceIdentifierBytes - 1);
  std::copy_n(device_name.begin(), length, identifier.begin());
  return hex_encode(identifier.data(), identifier.size());
}

bool decode_device_id(std::string_view id, DeviceIdentifier& identifier) {
  // hex_decode stops at a bad pair and ignores an odd last digit, so the
  // length of the text is checked as well as the bytes made.
  if (id.size() != 2 * kDeviceIdentifierBytes) return false;
  const std::vector<uint8_t> bytes = hex_decode(id);
  if (bytes.size() != kDeviceIdentifierBytes) return false;
  std::copy(bytes.begin(), bytes.end(), identifier.begin());
  return true;
}

std::string device_name_from_id(std::string_view id) {
  DeviceIdentifier identifier{};
  if (!decode_device_id(id, identifier)) return {};
  const auto end = std::find(identifier.begin(), identifier.end(), uint8_t{0});
  return std::string(identifier.begin(), end);
}

}  // namespace qv
