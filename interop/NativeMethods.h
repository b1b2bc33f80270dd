#pragma once
// The native entries that take text. Each converts its texts to UTF-8 copies
// that live for the call, passes an absent text (an empty optional) as a
// null pointer, and returns the entry's result unchanged. Entries that take
// only numbers have no wrapper: callers use NativeApi::Current() with
// NativeClient::Handle() themselves.

#include <QString>
#include <cstdint>
#include <optional>

#include "native/core/quorvelle_native.h"

namespace Quorvelle::Interop {

using OptionalText = std::optional<QString>;

class NativeMethods {
 public:
  // 1 loaded or created, 0 failed.
  static int IdentityLoad(const OptionalText& path);
  // The security level reached. The one call made from a background task.
  static int IdentityImprove(const OptionalText& path, int target_level, int64_t try_budget);
  // 1 started, 0 failed (the reason is NativeClient::LastError()).
  static int ClientConnect(qv_client* handle, const OptionalText& host, uint16_t port, const OptionalText& nickname,
                           const OptionalText& password);
  static void ClientDisconnect(qv_client* handle, const OptionalText& reason);
  // 1 queued.
  static int ClientSend(qv_client* handle, const OptionalText& command);
  static int AudioSetInputDevice(qv_client* handle, const OptionalText& device_id);
  static int AudioSetOutputDevice(qv_client* handle, const OptionalText& device_id);
  // 1 queued for playing.
  static int AudioPlayFile(qv_client* handle, const OptionalText& path, float volume);
  static void ClientSetTicket(qv_client* handle, const OptionalText& ticket);
  static void SetLogFile(const OptionalText& path, int level);
};

}  // namespace Quorvelle::Interop
