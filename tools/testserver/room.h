#pragma once
// The test server's room mode: the channels, the connected users and the
// resident user Echo, and the server's side of the commands the client
// application sends (chat, history, joining channels, status, channel
// commands, kick and ban). It knows clients by id only and reaches them
// through RoomLink, so it runs on the server's thread without sockets.

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/command.h"
#include "tools/testserver/private_history.h"
#include "tools/testserver/room_channels.h"

namespace qv::testserver {

// Far above the ids the server hands out from 1 up, so no client takes it.
inline constexpr uint16_t kEchoClientId = 0xFFFF;
inline constexpr std::string_view kEchoName = "Echo";
inline constexpr std::string_view kEchoUid = "echo";
// A talker whose voice stops without an end of talk (lost on the way, or the
// client gone quiet) is shown as no longer talking after this long. Longer
// than the hiccups of a loaded machine, so a row does not flicker mid-word.
inline constexpr int64_t kTalkingSilenceMs = 500;

// The values of "error" replies; each is non-zero, as the client shows only those.
enum class RoomError : int {
  NoSuchChannel = 1,
  WrongPassword = 2,
  ChannelFull = 3,
  NoSuchClient = 4,
  BadRequest = 5,
};

struct RoomLink {
  std::function<void(uint16_t client_id, const std::string& text)> send;
  // Ends the client's connection once what was sent to it has arrived.
  std::function<void(uint16_t client_id)> close;
};

struct RoomMember {
  uint16_t id = 0;
  std::string name;
  std::string uid;
  uint64_t channel = kLobbyChannelId;
  bool admin = false;
  bool mic_muted = false;
  bool speakers_muted = false;
  bool away = false;
  bool talking = false;
  int64_t last_voice_ms = 0;  // of the last audio while talking
};

class Room {
 public:
  explicit Room(RoomLink link);

  // The "welcome" for a client whose keys are in place; the first client of
  // the run is the admin.
  std::string welcome_for(uint16_t client_id);
  // A command from a client; uid is the one its handshake key gives. Only
  // "clientinit" is heard before the client has joined.
  void on_command(uint16_t client_id, std::string_view uid, const Command& command);
  // The client is gone (disconnected, timed out, replaced): the others get
  // "userleft". Nothing happens for a client that is not in the room.
  void leave(uint16_t client_id, std::string_view reason);
  // The clients that hear this talker: the others in its channel.
  std::vector<uint16_t> voice_audience(uint16_t talker_id) const;
  // A voice payload of the client at now (end_of_talk: the one without
  // audio): its audience is told when its talking starts and ends.
  void on_voice(uint16_t talker_id, bool end_of_talk, int64_t now);
  // Ends the talking of those whose voice has stopped for kTalkingSilenceMs.
  void tick(int64_t now);

 private:
  void join(uint16_t client_id, std::string_view uid, const Command& clientinit);
  void on_join_channel(RoomMember& member, const Command& command);
  void on_set_status(RoomMember& member, const Command& command);
  void on_create_channel(RoomMember& member, const Command& command);
  void on_rename_channel(RoomMember& member, const Command& command);
  void on_delete_channel(RoomMember& member, const Command& command);
  void on_remove(RoomMember& member, const Command& command, std::string_view event);
  // In room_chat.cpp.
  void on_chat(RoomMember& member, const Command& command);
  void on_private_chat(RoomMember& member, const std::string& msg, const Command& command);
  void on_history(RoomMember& member, const Command& command);

  // Puts a member in a channel and tells everyone.
  void move(RoomMember& member, uint64_t channel_id);
  // Tells the member's audience that it talks or no longer does.
  void set_talking(RoomMember& member, bool talking);
  void send_error(uint16_t client_id, RoomError error, std::string_view text);
  void send_to_all(const std::string& text, uint16_t except = 0);
  size_t users_in(uint64_t channel_id) const;

  RoomLink link_;
  RoomChannels channels_;
  PrivateHistory history_;
  RoomMember echo_;
  std::map<uint16_t, RoomMember> members_;
  std::set<uint16_t> admitted_;  // every id that joined; a second "clientinit" is ignored
  uint16_t admin_id_ = 0;
};

}  // namespace qv::testserver
