// The native bridge against a fake library: the poll buffer's growth and
// retry edges, the device list, the fixed-buffer texts, the version, the
// answers without a handle, dispose, and how texts are handed down.
#include <gtest/gtest.h>

#include "interop/NativeClient.h"
#include "interop/NativeMethods.h"
#include "interop/tests/fake_native_api.h"

namespace Quorvelle::Interop {
namespace {

using Testing::Fake;
using Testing::ScopedFakeNative;

// Pads "chat msg=" (9 bytes) with x up to the asked length, so 16383 gives a msg of 16374. The
// length must be at least 9: the subtraction is unsigned and would wrap below that.
std::string EventOfLength(size_t length) {
  std::string text = "chat msg=";
  text.append(length - text.size(), 'x');
  return text;
}

// Each test gets a new fixture, so the fake's answers and records start fresh. A client made in a
// test body is destroyed before native_, so its destroy call still lands in the fake.
class NativeClientTest : public testing::Test {
 protected:
  // Uses EXPECT because gtest's ASSERT macros need a function returning void. A failed creation is
  // therefore reported, but the null pointer still goes back to the caller.
  std::unique_ptr<NativeClient> Make() {
    auto client = NativeClient::Create();
    EXPECT_NE(client, nullptr);
    return client;
  }

  ScopedFakeNative native_;
};

TEST_F(NativeClientTest, CreationInitialisesThenTakesAHandleAndTheFirstBuffer) {
  auto client = Make();
  EXPECT_EQ(Fake().init_calls, 1);
  EXPECT_EQ(client->Handle(), native_.handle());
  EXPECT_EQ(client->Capacity(), 16384);
  EXPECT_FALSE(client->Disposed());
}

TEST_F(NativeClientTest, NoHandleFailsTheCreationWithTheMessage) {
  // The fixture's constructor has already set a usable handle, so the failure must be arranged
  // here, before Create runs.
  Fake().handle_to_create = nullptr;
  QString error;
  EXPECT_EQ(NativeClient::Create(&error), nullptr);
  EXPECT_EQ(error, "cannot create the native client");
}

// The upper edge of the first buffer: 16383 bytes plus the NUL are exactly 16384, so one call is
// enough and nothing grows.
TEST_F(NativeClientTest, AnEventOf16383BytesFitsTheFirstBuffer) {
  auto client = Make();
  Fake().events.push_back(EventOfLength(16383));
  const auto event = client->Poll();
  ASSERT_TRUE(event.has_value());
  EXPECT_EQ(event->Name, "chat");
  EXPECT_EQ(event->Find(QStringLiteral("msg"))->size(), 16383 - 9);
  EXPECT_EQ(Fake().poll_capacities, std::vector<int>({16384}));
  EXPECT_EQ(client->Capacity(), 16384);
}

TEST_F(NativeClientTest, AnEventOf16384BytesGrowsTheBufferTo16385AndIsReadByTheSecondCall) {
  auto client = Make();
  // One byte too long: the fake answers ~16384, which is -16385, and negating that gives the
  // capacity needed, text and NUL together. The refused event stays at the front of the queue, so
  // the second call reads it and not "welcome".
  Fake().events.push_back(EventOfLength(16384));
  Fake().events.push_back("welcome");
  const auto event = client->Poll();
  ASSERT_TRUE(event.has_value());
  EXPECT_EQ(event->Find(QStringLiteral("msg"))->size(), 16384 - 9);
  EXPECT_EQ(Fake().poll_capacities, std::vector<int>({16384, 16385}));
  // The larger buffer stays for later, shorter events.
  EXPECT_EQ(client->Poll()->Name, "welcome");
  EXPECT_EQ(client->Capacity(), 16385);
  // An empty queue must leave the grown buffer alone as well.
  EXPECT_EQ(client->Poll(), std::nullopt);
  EXPECT_EQ(client->Capacity(), 16385);
}

TEST_F(NativeClientTest, AnEventThatStillDoesNotFitStaysQueuedAndThisPollGivesNothing) {
  // The event grew between the two calls (the native queue moved on): one retry only.
  static int calls = 0;
  // The lambda below has to convert to a plain function pointer, so it cannot capture and counts
  // in a static. The reset keeps the numbers right when the test is repeated in one process.
  calls = 0;
  NativeApi growing = Testing::FakeNativeTable();
  growing.client_poll = [](qv_client*, char*, int capacity) {
    Fake().poll_capacities.push_back(capacity);
    // Always asks for more than it was offered: 16384 + 10 + 1 = 16395 at the first call, then
    // 16395 + 20 + 1 = 16416 at the second. The capacity checked below stays 16395, so the second
    // answer must not grow the buffer.
    return ~(capacity + 10 * ++calls);
  };
  // Laid over the fixture's table for this test; the entries not replaced still answer from
  // Fake().
  NativeApi::ScopedReplacement replacement(growing);
  auto client = Make();
  EXPECT_EQ(client->Poll(), std::nullopt);
  EXPECT_EQ(Fake().poll_capacities, std::vector<int>({16384, 16395}));
  EXPECT_EQ(client->Capacity(), 16395);
}

TEST_F(NativeClientTest, AnEventIsReadByItsLengthNulBytesAndAll) {
  auto client = Make();
  // The length 19 is given because building from the bare literal would stop at the NUL. The final
  // 0xFF is not valid UTF-8 and is expected back as U+FFFD.
  Fake().events.push_back(std::string("chat msg=a\0b from=\xFF", 19));
  const auto event = client->Poll();
  ASSERT_TRUE(event.has_value());
  EXPECT_EQ(event->Find(QStringLiteral("msg")), QString::fromUtf16(u"a\0b", 3));
  EXPECT_EQ(event->Find(QStringLiteral("from")), QString(QChar(0xFFFD)));
}

// An answer of 0 is not a request for room, so it must not cause a retry.
TEST_F(NativeClientTest, NoEventMeansOnePollAndNothing) {
  auto client = Make();
  EXPECT_EQ(client->Poll(), std::nullopt);
  EXPECT_EQ(Fake().poll_capacities.size(), 1u);
}

TEST_F(NativeClientTest, GettersPassTheLibrarysAnswersThrough) {
  auto client = Make();
  Fake().state = 7;  // any number is carried unchanged
  EXPECT_EQ(static_cast<int>(client->State()), 7);
  EXPECT_EQ(client->ClientId(), 42);
  EXPECT_EQ(client->Ping(), 17);
  EXPECT_EQ(client->InputLevelDb(), -12.5f);
  // The fake answers 5, so this holds that a non-zero number other than 1 counts as true.
  EXPECT_TRUE(client->IsTransmitting());
}

TEST_F(NativeClientTest, DisposeTwiceDestroysOnceAndLeavesTheNoHandleAnswers) {
  auto client = Make();
  Fake().state = 2;
  // With an event waiting, the empty Poll below cannot be explained by an empty queue. The fake's
  // client id 42, ping 17 and level -12.5 likewise differ from the answers expected after Dispose.
  Fake().events.push_back("welcome");
  client->Dispose();
  client->Dispose();
  EXPECT_EQ(Fake().destroyed, std::vector<qv_client*>({native_.handle()}));
  EXPECT_TRUE(client->Disposed());
  EXPECT_EQ(client->Handle(), nullptr);
  EXPECT_EQ(client->Capacity(), 0);
  EXPECT_EQ(client->State(), ConnectState::Disconnected);
  EXPECT_EQ(client->ClientId(), 0);
  EXPECT_EQ(client->Ping(), 0);
  EXPECT_EQ(client->InputLevelDb(), -96.0f);
  EXPECT_FALSE(client->IsTransmitting());
  EXPECT_FALSE(client->Send(QStringLiteral("x")));
  EXPECT_EQ(client->Poll(), std::nullopt);
  // No capacity was recorded, so Poll returned without calling the library.
  EXPECT_TRUE(Fake().poll_capacities.empty());
  // The destructor runs on an already disposed client and must not destroy the handle again.
  client.reset();
  EXPECT_EQ(Fake().destroyed.size(), 1u);
}

TEST_F(NativeClientTest, DestroyingWithoutDisposeDisposes) {
  Make().reset();
  EXPECT_EQ(Fake().destroyed, std::vector<qv_client*>({native_.handle()}));
}

TEST_F(NativeClientTest, SendIsTrueOnlyWhenQueuedAndHandsDownUtf8) {
  auto client = Make();
  EXPECT_TRUE(client->Send(QString::fromUtf8("chat msg=Zo\xC3\xAB")));
  // A null QString is refused and leaves no entry in the sent list.
  EXPECT_FALSE(client->Send(QString()));
  EXPECT_EQ(Fake().sent, std::vector<std::string>({"chat msg=Zo\xC3\xAB"}));
}

TEST_F(NativeClientTest, VersionIsTheLibrarysTextOrUnknown) {
  EXPECT_EQ(NativeClient::Version(), "9.8.7");
  Fake().version = nullptr;
  EXPECT_EQ(NativeClient::Version(), "unknown");
}

TEST_F(NativeClientTest, UidAndLastErrorAreReadOnceWithFixedBuffers) {
  // A null and an empty QString compare equal in Qt, so these checks do not tell the two apart.
  EXPECT_EQ(NativeClient::IdentityUid(), QString());
  Fake().identity_uid = std::string(28, 'u');
  EXPECT_EQ(NativeClient::IdentityUid(), QString(28, u'u'));
  // 255 characters and the NUL fill 256 bytes, the largest uid that is read. A longer one gives an
  // empty text, with no second try in a larger buffer.
  Fake().identity_uid = std::string(255, 'u');
  EXPECT_EQ(NativeClient::IdentityUid(), QString(255, u'u'));
  Fake().identity_uid = std::string(256, 'u');  // needs 257 bytes
  EXPECT_EQ(NativeClient::IdentityUid(), QString());

  Fake().last_error = "call qv_identity_load first";
  EXPECT_EQ(NativeClient::LastError(), "call qv_identity_load first");
  // With its NUL this needs 1025 bytes, which is already too many for the error buffer.
  Fake().last_error = std::string(1024, 'e');
  EXPECT_EQ(NativeClient::LastError(), QString());
}

// The expected devices follow the row 0 fallback of QvCommand. In the list "id=aa name=A
// default=1|name=B|id=cc" the last row becomes cc, A, true, while a bare "name" is present but
// empty, so it does not fall back and its row is left out.
struct DeviceCase {
  const char* label;
  std::string text;
  QList<AudioDeviceInfo> devices;
};

// gtest finds this by argument-dependent lookup and shows the label in failure messages in place
// of the raw bytes of the struct.
void PrintTo(const DeviceCase& row, std::ostream* os) { *os << row.label; }

class NativeClientDevicesTest : public testing::TestWithParam<DeviceCase> {
 protected:
  ScopedFakeNative native_;
};

TEST_P(NativeClientDevicesTest, ReadsTheListInItsOrder) {
  // Devices is static, so no client is made. The fake ignores the direction flag and gives the
  // same list for both.
  Fake().devices_text = GetParam().text;
  EXPECT_EQ(NativeClient::Devices(true), GetParam().devices);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Lists, NativeClientDevicesTest, testing::Values(
    DeviceCase{"no_devices", "devicelist", {}},
    DeviceCase{"two_devices",
               R"(devicelist id=0a1b name=Speakers default=1|id=2c3d name=Headset\sout default=0)",
               {AudioDeviceInfo("0a1b", "Speakers", true), AudioDeviceInfo("2c3d", "Headset out", false)}},
    DeviceCase{"rows_without_a_name_left_out",
               "devicelist id=aa name=A default=0|id=bb name default=1|id=dd name=D default=0",
               {AudioDeviceInfo("aa", "A", false), AudioDeviceInfo("dd", "D", false)}},
    DeviceCase{"default_flag_forms",
               "devicelist name=one default=1|name=bare default|name=zero default=0|name=word default=yes"
               "|name=spaced default=\\s2\\s|name=negative default=-1",
               {AudioDeviceInfo("", "one", true), AudioDeviceInfo("", "bare", true),
                AudioDeviceInfo("", "zero", false), AudioDeviceInfo("", "word", false),
                AudioDeviceInfo("", "spaced", true), AudioDeviceInfo("", "negative", true)}},
    DeviceCase{"missing_keys_fall_back_to_the_first_row",
               "devicelist id=aa name=A default=1|name=B|id=cc",
               {AudioDeviceInfo("aa", "A", true), AudioDeviceInfo("aa", "B", true),
                AudioDeviceInfo("cc", "A", true)}},
    DeviceCase{"missing_default_is_false", "devicelist id=aa name=A",
               {AudioDeviceInfo("aa", "A", false)}}),
    [](const testing::TestParamInfo<DeviceCase>& row) { return std::string(row.param.label); });
// clang-format on

TEST_F(NativeClientTest, ALongDeviceListIsReadWithABufferOfExactlyItsSize) {
  std::string text = "devicelist";
  // Each row starts with the bar, so row 0 is empty, has no name and is left out: 2000 devices,
  // not 2001. The text comes to 106900 bytes, well past the first buffer of 32768.
  for (int i = 0; i < 2000; ++i) text += "|name=Device\\s" + std::to_string(i) + " id=" + std::string(32, 'f');
  ASSERT_GT(text.size(), 32768u);
  Fake().devices_text = text;
  const auto devices = NativeClient::Devices(false);
  EXPECT_EQ(devices.size(), 2000);
  EXPECT_EQ(devices.last().Name(), "Device 1999");
  EXPECT_EQ(Fake().device_capacities, std::vector<int>({32768, static_cast<int>(text.size()) + 1}));
}

TEST_F(NativeClientTest, ADeviceListThatCannotBeReadIsEmpty) {
  NativeApi failing = Testing::FakeNativeTable();
  // Claims a text as long as the buffer offered, which is one byte short because of the NUL, so no
  // capacity is ever enough.
  failing.audio_devices = [](int, char*, int capacity) { return ~capacity; };
  NativeApi::ScopedReplacement replacement(failing);
  EXPECT_TRUE(NativeClient::Devices(true).isEmpty());
}

TEST(AudioDeviceInfoTest, ComparesAllThreeFieldsAndShowsItsName) {
  const AudioDeviceInfo a("ab", "Mic", true);
  EXPECT_EQ(a, AudioDeviceInfo("ab", "Mic", true));
  EXPECT_NE(a, AudioDeviceInfo("ab", "Mic", false));
  EXPECT_NE(a, AudioDeviceInfo("ac", "Mic", true));
  // Equal values must hash alike, or hashed containers would miss them.
  EXPECT_EQ(qHash(a), qHash(AudioDeviceInfo("ab", "Mic", true)));
  EXPECT_EQ(a.ToString(), "Mic");
}

TEST_F(NativeClientTest, NativeMethodsPassAnAbsentTextAsNullAndAnEmptyOneAsText) {
  auto client = Make();
  NativeMethods::ClientConnect(client->Handle(), QStringLiteral("host"), 9987, QString(), std::nullopt);
  NativeMethods::ClientDisconnect(client->Handle(), std::nullopt);
  NativeMethods::ClientSetTicket(client->Handle(), QString());
  NativeMethods::SetLogFile(std::nullopt, 2);
  // In call order: host, nickname, password, reason, ticket, log path. The null QStrings given as
  // nickname and ticket arrive as empty text; the three nullopt arguments arrive as null pointers.
  EXPECT_EQ(Fake().null_arguments, std::vector<bool>({false, false, true, true, false, true}));
  // Comes after the check above because this call records an argument too. With no improve
  // function set, the fake hands back the target level.
  EXPECT_EQ(NativeMethods::IdentityImprove(std::nullopt, 12, -5), 12);
  NativeMethods::AudioPlayFile(client->Handle(), QString::fromUtf8("/tmp/\xC3\xAB.mp3"), 0.5f);
  ASSERT_EQ(Fake().played.size(), 1u);
  EXPECT_EQ(Fake().played[0].path, "/tmp/\xC3\xAB.mp3");
  EXPECT_EQ(Fake().played[0].volume, 0.5f);
}

}  // namespace
}  // namespace Quorvelle::Interop
