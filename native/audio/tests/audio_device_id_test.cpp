// Device ids: a device name as 512 lowercase hex characters, and back.

#include <gtest/gtest.h>

#include <string>

#include "audio/device_id.h"
#include "audio/tests/audio_test_util.h"

namespace qv {
namespace {

// Pins down the device id format and what happens to ids that break it. The first tests fix the
// layout: the name's bytes, zero-padded to 256 and written as two lowercase hex digits each, with
// a round trip back to the name. The table then runs each id through both decode_device_id and
// device_name_from_id, which must agree. A malformed id and an all-zero id both give an empty
// name, so only the result of decode_device_id tells them apart.
TEST(DeviceId, IsTheNamesBytesZeroPaddedTo256) {
  const std::string id = encode_device_id("Speakers");
  ASSERT_EQ(id.size(), 512u);
  EXPECT_EQ(id.substr(0, 16), "537065616b657273");  // "Speakers"
  // The 8 bytes of the name take 16 digits, which leaves 512 - 16 = 496 digits of padding.
  EXPECT_EQ(id.substr(16), std::string(496, '0'));
  EXPECT_EQ(id.find_first_of("ABCDEF"), std::string::npos);
}

TEST(DeviceId, KeepsUtf8Names) {
  const std::string name = "Casque \xc3\xa9\xc3\xa9 USB";
  EXPECT_EQ(device_name_from_id(encode_device_id(name)), name);
}

TEST(DeviceId, ALongNameIsCutTo255Bytes) {
  const std::string name(300, 'a');
  const std::string id = encode_device_id(name);
  ASSERT_EQ(id.size(), 512u);
  // Digits 510 and 511 are the 256th byte. It stays zero even for a 300-byte name, so the decoded
  // name always has a terminator.
  EXPECT_EQ(id.substr(510), "00");
  EXPECT_EQ(device_name_from_id(id), std::string(255, 'a'));
}

struct IdCase {
  const char* name;
  std::string id;
  bool decodes;
  std::string device_name;  // empty: the system default
};

void PrintTo(const IdCase& row, std::ostream* os) { *os << row.name; }

class DeviceIdDecodeTest : public ::testing::TestWithParam<IdCase> {};

TEST_P(DeviceIdDecodeTest, SelectsADeviceOrTheDefault) {
  const IdCase& c = GetParam();
  DeviceIdentifier identifier{};
  EXPECT_EQ(decode_device_id(c.id, identifier), c.decodes);
  EXPECT_EQ(device_name_from_id(c.id), c.device_name);
}

// The id is taken by value, so the caller's string is untouched. The index counts hex digits, not
// bytes: 1 is the low digit of the first byte, 511 the last digit of the padding.
std::string with_char_at(std::string id, size_t index, char c) {
  id[index] = c;
  return id;
}

// The uppercase row puts "4D" (M) before the id of "ic" and drops that id's last two padding
// digits, so 2 + 510 keeps the length at 512 and only the letter case is unusual.
INSTANTIATE_TEST_SUITE_P(
    Ids, DeviceIdDecodeTest,
    ::testing::Values(IdCase{"named", encode_device_id("Mic"), true, "Mic"},
                      IdCase{"uppercase_digits_decode", "4D" + encode_device_id("ic").substr(0, 510), true, "Mic"},
                      IdCase{"empty", "", false, ""}, IdCase{"all_zero", std::string(512, '0'), true, ""},
                      IdCase{"odd_length", encode_device_id("Mic") + "0", false, ""},
                      IdCase{"too_short", encode_device_id("Mic").substr(0, 510), false, ""},
                      IdCase{"too_long", encode_device_id("Mic") + "00", false, ""},
                      IdCase{"not_hex_at_the_end", with_char_at(encode_device_id("Mic"), 511, 'g'), false, ""},
                      IdCase{"not_hex_in_the_name", with_char_at(encode_device_id("Mic"), 1, 'x'), false, ""}),
    test::CaseName());

}  // namespace
}  // namespace qv
