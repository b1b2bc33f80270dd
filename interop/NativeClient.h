#pragma once
// Owns one native client handle and turns the text-buffer results of the
// native interface into texts, device lists and commands. Interface thread
// only. Disposed (handle null, buffer freed) after the first Dispose or on
// destruction; a disposed client answers as one without a handle.

#include <QList>
#include <QString>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "interop/AudioDeviceInfo.h"
#include "interop/ConnectState.h"
#include "interop/QvCommand.h"
#include "native/core/quorvelle_native.h"

namespace Quorvelle::Interop {

class NativeClient {
 public:
  // What construction fails with when the native side makes no client.
  static constexpr const char* kCreateError = "cannot create the native client";
  static constexpr int kInitialCapacity = 16384;

  // qv_init (its result is not looked at), then qv_client_create. Nothing,
  // with kCreateError in *error, when no handle comes back.
  static std::unique_ptr<NativeClient> Create(QString* error = nullptr);

  ~NativeClient();
  NativeClient(const NativeClient&) = delete;
  NativeClient& operator=(const NativeClient&) = delete;

  // The native version text; "unknown" when the library gives none.
  static QString Version();
  // Read with fixed buffers of 256 and 1024 bytes; "" when there is nothing
  // or the text does not fit.
  static QString IdentityUid();
  static QString LastError();
  // The playback or capture devices in the order of the list; rows without
  // a name are left out; empty when the list cannot be read.
  static QList<AudioDeviceInfo> Devices(bool playback);

  qv_client* Handle() const { return handle_; }
  bool Disposed() const { return disposed_; }
  int Capacity() const { return static_cast<int>(buffer_.size()); }

  ConnectState State() const;
  uint16_t ClientId() const;
  int Ping() const;
  float InputLevelDb() const;
  bool IsTransmitting() const;

  // The longest command text, in UTF-8 bytes, that the native half queues;
  // it refuses longer ones.
  static constexpr qsizetype kMaxCommandBytes = 1024 * 1024;

  // True only when a handle exists and the command was queued.
  bool Send(const QString& command);

  // The next event, read by its returned length (it may hold NUL bytes).
  // An event larger than the buffer grows it once to exactly its size and is
  // read again; an event that still does not fit stays queued. At most
  // max_rows of its rows are parsed; the rest wait in it (QvCommand::ReadRows).
  std::optional<QvCommand> Poll(qsizetype max_rows = std::numeric_limits<qsizetype>::max());

  // Destroys the native client (which disconnects) and frees the buffer; a
  // second call does nothing.
  void Dispose();

 private:
  explicit NativeClient(qv_client* handle);

  // Only ever grows, to exactly the size asked; the old content is dropped.
  void Grow(int size);

  qv_client* handle_;
  std::vector<char> buffer_;
  bool disposed_ = false;
};

}  // namespace Quorvelle::Interop
