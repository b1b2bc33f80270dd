#pragma once
// The time limits and size caps of the sign-in and update services, in one
// place. Each time limit covers a whole exchange, not a pause in the data.

#include <QtGlobal>
#include <chrono>

#include "app/Services/Shared/HttpGet.h"

namespace Quorvelle::App::Services {

// The profile check at start: a user who is offline must not wait long.
inline constexpr HttpLimits kProfileCheckLimits{std::chrono::seconds(5), 64 * 1024};
// The update manifest is one short line of text.
inline constexpr HttpLimits kManifestLimits{std::chrono::seconds(5), 64 * 1024};
// The new executable.
inline constexpr HttpLimits kDownloadLimits{std::chrono::seconds(300), qint64{256} * 1024 * 1024};

// The loopback callback of a sign-in: how long a browser's silent speculative
// connection is kept before it is dropped uncounted, how long the request may
// take to arrive and the reply to be written, how large the request may be,
// and how many connections one attempt accepts.
inline constexpr std::chrono::milliseconds kCallbackSilentGrace{2000};
inline constexpr std::chrono::milliseconds kCallbackRequestTime{10000};
inline constexpr std::chrono::milliseconds kCallbackReplyTime{10000};
inline constexpr qsizetype kCallbackMaxRequestBytes = 16384;
inline constexpr int kCallbackMaxConnections = 4;

}  // namespace Quorvelle::App::Services
