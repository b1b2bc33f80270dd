#pragma once
// The texts a client session writes itself: the commands it sends ("clientinit",
// "disconnect") and the events it raises, plus the rule that keeps a server
// from raising those events in the core's name.

#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

constexpr std::string_view kClientVersion = "0.3.0";

// "clientinit" with name, password, version and, when not empty, ticket.
std::string clientinit_text(const std::string& nickname, const std::string& password, const std::string& ticket);
// "disconnect msg=<reason>".
std::string disconnect_text(const std::string& reason);

// "notifyconnectstatus status=<n>".
std::string connect_status_text(int32_t status);
// "notifyconnecterror id=<id> msg=<message>".
std::string connect_error_text(int32_t id, const std::string& message);
// "notifyconnectionlost reasonmsg=<reason>".
std::string connection_lost_text(const std::string& reason);

// "notifyaudiounavailable msg=<reason>": a sound device that did not open.
std::string audio_unavailable_text(const std::string& reason);
// "notifyeventslost count=<n>": events the full queue pushed out.
std::string events_lost_text(uint64_t count);

// True when an event text, read as the application reads it (leading spaces
// skipped, first token up to a space or "|"), is named like one of the
// core's own events. A server command written that way would pass for the
// core's status, error, loss, sound or queue report.
bool names_core_event(std::string_view event_text);

}  // namespace qv
