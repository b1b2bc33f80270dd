/*
 * Calls the native library for one owned handle through the table in use and turns the answers
 * into Qt values. Create initialises the library before asking for a handle, and Poll reads events
 * into a member buffer that later calls reuse at its grown size. The static readers need no handle
 * and use buffers of their own. Dispose clears the handle, and the instance methods that call the
 * library test it first.
 */
#include "interop/NativeClient.h"

#include <limits>

#include "interop/InvariantNumber.h"
#include "interop/NativeApi.h"
#include "interop/NativeMethods.h"

namespace Quorvelle::Interop {

namespace {

constexpr int kIdentityUidCapacity = 256;
constexpr int kLastErrorCapacity = 1024;
constexpr int kDeviceListCapacity = 32768;

// -result of a text entry is the capacity a second call needs, except for
// INT_MIN, which no int capacity can satisfy.
bool CanRetry(int result) { return result < 0 && result != std::numeric_limits<int>::min(); }

// A text read into a fixed buffer in one try.
QString ReadFixedText(int (*entry)(char*, int), int capacity) {
  std::vector<char> buffer(static_cast<size_t>(capacity));
  const int n = entry(buffer.data(), capacity);
  // A result of -300 asks for a larger buffer, but this reader gives up; the caller cannot tell
  // that from an absent text.
  if (n <= 0 || n >= capacity) return QString();
  return QString::fromUtf8(buffer.data(), n);
}

// The "default" flag of a device row: present and empty, or an integer that
// is not 0.
bool ReadDefaultFlag(const std::optional<QString>& value) {
  if (!value) return false;
  if (value->isEmpty()) return true;
  // "2" and "-1" set the flag; "0" and text that is no integer, such as "yes", leave it false.
  const auto number = ParseInvariantLong(*value);
  return number.has_value() && *number != 0;
}

}  // namespace

std::unique_ptr<NativeClient> NativeClient::Create(QString* error) {
  const NativeApi& api = NativeApi::Current();
  api.init();
  qv_client* handle = api.client_create();
  if (handle == nullptr) {
    if (error) *error = QString::fromLatin1(kCreateError);
    return nullptr;
  }
  return std::unique_ptr<NativeClient>(new NativeClient(handle));
}

NativeClient::NativeClient(qv_client* handle) : handle_(handle), buffer_(kInitialCapacity) {}

NativeClient::~NativeClient() { Dispose(); }

QString NativeClient::Version() {
  const char* version = NativeApi::Current().version();
  return version == nullptr ? QStringLiteral("unknown") : QString::fromUtf8(version);
}

QString NativeClient::IdentityUid() { return ReadFixedText(NativeApi::Current().identity_uid, kIdentityUidCapacity); }

QString NativeClient::LastError() { return ReadFixedText(NativeApi::Current().last_error, kLastErrorCapacity); }

QList<AudioDeviceInfo> NativeClient::Devices(bool playback) {
  const NativeApi& api = NativeApi::Current();
  std::vector<char> buffer(kDeviceListCapacity);
  int n = api.audio_devices(playback ? 1 : 0, buffer.data(), static_cast<int>(buffer.size()));
  if (CanRetry(n)) {
    // The list is enumerated again, so the second answer may differ; one try only.
    buffer.assign(static_cast<size_t>(-n), '\0');
    n = api.audio_devices(playback ? 1 : 0, buffer.data(), static_cast<int>(buffer.size()));
  }
  QList<AudioDeviceInfo> devices;
  // Also ends a second try that failed again. A length equal to the buffer size is refused, since
  // a text that fits leaves room for its NUL.
  if (n <= 0 || static_cast<size_t>(n) >= buffer.size()) return devices;

  const QvCommand list = QvCommand::Parse(QString::fromUtf8(buffer.data(), n));
  for (int row = 0; row < list.Rows.size(); ++row) {
    const QString name = list.Find(QStringLiteral("name"), row).value_or(QString());
    if (name.isEmpty()) continue;
    const QString id = list.Find(QStringLiteral("id"), row).value_or(QString());
    devices.append(AudioDeviceInfo(id, name, ReadDefaultFlag(list.Find(QStringLiteral("default"), row))));
  }
  return devices;
}

ConnectState NativeClient::State() const {
  if (handle_ == nullptr) return ConnectState::Disconnected;
  return static_cast<ConnectState>(NativeApi::Current().client_state(handle_));
}

uint16_t NativeClient::ClientId() const { return handle_ == nullptr ? 0 : NativeApi::Current().client_id(handle_); }

int NativeClient::Ping() const { return handle_ == nullptr ? 0 : NativeApi::Current().client_ping(handle_); }

float NativeClient::InputLevelDb() const {
  return handle_ == nullptr ? -96.0f : NativeApi::Current().audio_input_level_db(handle_);
}

bool NativeClient::IsTransmitting() const {
  return handle_ != nullptr && NativeApi::Current().audio_is_transmitting(handle_) != 0;
}

bool NativeClient::Send(const QString& command) {
  return handle_ != nullptr && NativeMethods::ClientSend(handle_, command) == 1;
}

void NativeClient::Grow(int size) {
  if (size <= Capacity()) return;
  // A new vector instead of a resize, which would copy bytes that the next read overwrites anyway.
  buffer_ = std::vector<char>(static_cast<size_t>(size));
}

// An empty result means an empty queue as well as a failed read, so a caller that drains events
// stops at either.
std::optional<QvCommand> NativeClient::Poll(qsizetype max_rows) {
  if (handle_ == nullptr) return std::nullopt;
  const NativeApi& api = NativeApi::Current();
  int n = api.client_poll(handle_, buffer_.data(), Capacity());
  if (n == 0) return std::nullopt;
  if (n < 0) {
    // Keeps INT_MIN away from the negation below, which would overflow.
    if (!CanRetry(n)) return std::nullopt;
    // -n is the event's length plus its NUL.
    Grow(-n);
    // With the first capacity of 16384, an event of 20000 bytes answers -20001; the buffer grows
    // to 20001 and this read returns 20000, which passes the check below.
    n = api.client_poll(handle_, buffer_.data(), Capacity());
    if (n <= 0) return std::nullopt;
  }
  if (n >= Capacity()) return std::nullopt;
  return QvCommand::ParseFirstRows(QString::fromUtf8(buffer_.data(), n), max_rows);
}

void NativeClient::Dispose() {
  if (disposed_) return;
  disposed_ = true;
  if (handle_ != nullptr) {
    // Goes through the table in use now, so a replacement that made this handle must still be in
    // place here.
    NativeApi::Current().client_destroy(handle_);
    handle_ = nullptr;
  }
  // Assigning an empty vector gives the memory back, which clear() would not; Capacity() is 0 from
  // here on.
  buffer_ = std::vector<char>();
}

}  // namespace Quorvelle::Interop
