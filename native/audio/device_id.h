#pragma once
// Device ids: the backend names devices by text, so a device's identifier is
// its name's UTF-8 bytes zero-padded to 256 bytes (longer names are cut to 255
// so one zero always ends them), written everywhere above the engine as 512
// lowercase hex characters.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "audio/audio_constants.h"

namespace qv {

using DeviceIdentifier = std::array<uint8_t, kDeviceIdentifierBytes>;

// The id of the device with this name.
std::string encode_device_id(std::string_view device_name);

// True and identifier filled when id is exactly 512 hex digits; false for any
// other text (the caller then uses the system default).
bool decode_device_id(std::string_view id, DeviceIdentifier& identifier);

// The device name an id selects; empty (the system default) when the id does
// not decode or decodes to zero bytes only.
std::string device_name_from_id(std::string_view id);

}  // namespace qv
