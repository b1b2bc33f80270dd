#pragma once
// The native session's connection status as qv_client_state returns it and
// "notifyconnectstatus" carries it. Any int is carried unchanged.

namespace Quorvelle::Interop {

enum class ConnectState : int { Disconnected = 0, Connecting = 1, Connected = 2 };

}  // namespace Quorvelle::Interop
