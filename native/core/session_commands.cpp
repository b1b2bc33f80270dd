/*
 * Builds the session's own command and event texts, each by filling a Command and serializing it.
 * The event names are shared constants, so names_core_event tests for the same names the builders
 * write.
 */
#include "core/session_commands.h"

#include "core/command.h"

namespace qv {
namespace {

constexpr std::string_view kStatusEvent = "notifyconnectstatus";
constexpr std::string_view kErrorEvent = "notifyconnecterror";
constexpr std::string_view kLostEvent = "notifyconnectionlost";
constexpr std::string_view kAudioEvent = "notifyaudiounavailable";
constexpr std::string_view kEventsLostEvent = "notifyeventslost";

}  // namespace

std::string clientinit_text(const std::string& nickname, const std::string& password, const std::string& ticket) {
  Command command("clientinit");
  command.add("name", nickname);
  command.add("password", password);
  command.add("version", kClientVersion);
  // An empty ticket leaves the key out altogether instead of sending it without a value.
  if (!ticket.empty()) command.add("ticket", ticket);
  return command.serialize();
}

std::string disconnect_text(const std::string& reason) {
  Command command("disconnect");
  command.add("msg", reason);
  return command.serialize();
}

std::string connect_status_text(int32_t status) {
  Command command(std::string{kStatusEvent});
  command.add_int("status", status);
  return command.serialize();
}

std::string connect_error_text(int32_t id, const std::string& message) {
  Command command(std::string{kErrorEvent});
  command.add_int("id", id);
  command.add("msg", message);
  return command.serialize();
}

std::string connection_lost_text(const std::string& reason) {
  Command command(std::string{kLostEvent});
  command.add("reasonmsg", reason);
  return command.serialize();
}

std::string audio_unavailable_text(const std::string& reason) {
  Command command(std::string{kAudioEvent});
  command.add("msg", reason);
  return command.serialize();
}

std::string events_lost_text(uint64_t count) {
  Command command(std::string{kEventsLostEvent});
  // Written from the unsigned value, since a count above the signed 64-bit maximum would not
  // survive as an int64_t.
  command.add("count", std::to_string(count));
  return command.serialize();
}

bool names_core_event(std::string_view event_text) {
  const size_t start = event_text.find_first_not_of(' ');
  if (start == std::string_view::npos) return false;
  const std::string_view rest = event_text.substr(start);
  // Without a separator the search gives npos and substr keeps the whole rest. The token is
  // compared whole, so " notifyconnectstatus|x" matches but "notifyconnectstatus2" does not.
  const std::string_view first_token = rest.substr(0, rest.find_first_of(" |"));
  return first_token == kStatusEvent || first_token == kErrorEvent || first_token == kLostEvent ||
         first_token == kAudioEvent || first_token == kEventsLostEvent;
}

}  // namespace qv
