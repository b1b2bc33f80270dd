/*
 * Holds the state of the test server's room and turns what clients send into messages for the
 * others. welcome_for() has to run before a client's clientinit, because it settles who is admin
 * and join() relies on that. After that on_command() hands a member's commands to their handlers,
 * which change members_ or channels_ and report over link_. on_voice() and tick() keep the talking
 * marks and need times from the same clock. Echo stands outside members_: it is listed and
 * counted, but no broadcast goes to it.
 */
#include "tools/testserver/room.h"

#include <utility>

#include "core/text_util.h"

namespace qv::testserver {
namespace {

constexpr std::string_view kServerName = "Quorvelle test room";
constexpr std::string_view kWelcomeText = "Welcome to the test room. Echo repeats private messages.";
constexpr int kMaxUsers = 32;
constexpr std::string_view kEveryonesPerms = "speak=1,createchannel=1";

// Read as the client reads a flag: a bare key is set, a number is set unless 0.
void apply_flag(const Command& command, std::string_view key, bool& flag) {
  if (const std::string* value = command.find(key, 0)) flag = value->empty() || parse_unsigned(*value, 0) != 0;
}

// A missing key reads like an empty one, so a join without a password is checked as one with an
// empty password.
std::string text_of(const Command& command, std::string_view key) {
  const std::string* value = command.find(key, 0);
  return value == nullptr ? std::string() : *value;
}

// Every key in every row: a key a row lacks would be read from the first one.
void add_member(Command& command, const RoomMember& member) {
  command.add_int("clid", member.id);
  command.add("name", member.name);
  command.add_int("cid", static_cast<int64_t>(member.channel));
  command.add("uid", member.uid);
  command.add_int("admin", member.admin ? 1 : 0);
  command.add_int("mic_muted", member.mic_muted ? 1 : 0);
  command.add_int("speakers_muted", member.speakers_muted ? 1 : 0);
  command.add_int("away", member.away ? 1 : 0);
}

// Used by set_talking() for the listeners and by move() for the mover, so both send the same form.
std::string talking_update(uint16_t client_id, bool talking) {
  Command updated("userupdated");
  updated.add_int("clid", client_id);
  updated.add_int("talking", talking ? 1 : 0);
  return updated.serialize();
}

}  // namespace

Room::Room(RoomLink link) : link_(std::move(link)) {
  echo_.id = kEchoClientId;
  echo_.name = kEchoName;
  echo_.uid = kEchoUid;
}

std::string Room::welcome_for(uint16_t client_id) {
  // The first client to be welcomed becomes the admin, and 0 stands for none yet. leave() does not
  // clear the id, so the role does not pass on to the next client.
  if (admin_id_ == 0) admin_id_ = client_id;
  Command welcome("welcome");
  welcome.add("server", kServerName);
  welcome.add("motd", kWelcomeText);
  welcome.add_int("max_users", kMaxUsers);
  if (client_id == admin_id_) welcome.add_int("admin", 1);
  welcome.add("perms", kEveryonesPerms);
  return welcome.serialize();
}

void Room::on_command(uint16_t client_id, std::string_view uid, const Command& command) {
  // The one command taken from a client that is not yet a member. Others from an unknown id are
  // ignored, as are unknown names from members.
  if (command.name == "clientinit") {
    join(client_id, uid, command);
    return;
  }
  const auto found = members_.find(client_id);
  if (found == members_.end()) return;
  RoomMember& member = found->second;
  const std::string& name = command.name;
  if (name == "disconnect") {
    // This erases the member, so the reference and the iterator above must not be used after it.
    leave(client_id, text_of(command, "msg"));
  } else if (name == "chat") {
    on_chat(member, command);
  } else if (name == "history") {
    on_history(member, command);
  } else if (name == "joinchannel") {
    on_join_channel(member, command);
  } else if (name == "setstatus") {
    on_set_status(member, command);
  } else if (name == "createchannel") {
    on_create_channel(member, command);
  } else if (name == "renamechannel") {
    on_rename_channel(member, command);
  } else if (name == "deletechannel") {
    on_delete_channel(member, command);
  } else if (name == "kick") {
    on_remove(member, command, "kicked");
  } else if (name == "ban") {
    on_remove(member, command, "banned");
  }
}

void Room::join(uint16_t client_id, std::string_view uid, const Command& clientinit) {
  // Each id is admitted once. leave() does not take it out of the set, so a repeated clientinit
  // neither sends the lists again nor brings back a client that has left.
  if (!admitted_.insert(client_id).second) return;
  RoomMember member;
  member.id = client_id;
  member.name = trim_text(text_of(clientinit, "name"));
  // A name of nothing but blanks counts as missing: client 7 becomes "Client 7".
  if (member.name.empty()) member.name = "Client " + std::to_string(client_id);
  member.uid = uid;
  member.admin = client_id == admin_id_;
  // Stored before the list is built, so the newcomer finds itself in its own userlist.
  const RoomMember& joined = members_.emplace(client_id, std::move(member)).first->second;

  Command users("userlist");
  // Echo fills the record the command starts with; each member after it needs a new one.
  add_member(users, echo_);
  for (const auto& [id, other] : members_) {
    users.new_record();
    add_member(users, other);
  }
  // Channels go first, so that the cids in the user rows name channels the client has already been
  // sent. The others get only the new row.
  link_.send(client_id, channels_.channel_list());
  link_.send(client_id, users.serialize());
  Command arrival("userjoined");
  add_member(arrival, joined);
  send_to_all(arrival.serialize(), client_id);
}

void Room::leave(uint16_t client_id, std::string_view reason) {
  // Erased before the broadcast, so the leaver is not among the receivers. A second call for the
  // same id finds nothing and sends no second "userleft".
  if (members_.erase(client_id) == 0) return;
  Command left("userleft");
  left.add_int("clid", client_id);
  left.add("msg", reason);
  send_to_all(left.serialize());
}

std::vector<uint16_t> Room::voice_audience(uint16_t talker_id) const {
  std::vector<uint16_t> audience;
  const auto talker = members_.find(talker_id);
  if (talker == members_.end()) return audience;
  for (const auto& [id, member] : members_) {
    // The talker does not hear itself. Its channel is read at the time of the call, which is why
    // move() ends the talking before it changes the channel.
    if (id != talker_id && member.channel == talker->second.channel) audience.push_back(id);
  }
  return audience;
}

void Room::on_voice(uint16_t talker_id, bool end_of_talk, int64_t now) {
  const auto found = members_.find(talker_id);
  if (found == members_.end()) return;
  RoomMember& talker = found->second;
  // Refreshed by every voice datagram, even when the mark stays as it is, or tick() would end a
  // long talk in the middle.
  if (!end_of_talk) talker.last_voice_ms = now;
  // Only a change is sent: many datagrams in a row give one message, and an end without a start
  // gives none.
  if (talker.talking == !end_of_talk) return;
  set_talking(talker, !end_of_talk);
}

void Room::tick(int64_t now) {
  for (auto& [id, member] : members_) {
    // Ends a talk whose closing datagram never arrived, once the silence has lasted
    // kTalkingSilenceMs.
    if (member.talking && now - member.last_voice_ms >= kTalkingSilenceMs) set_talking(member, false);
  }
}

// Tells the others in the member's present channel, not the member itself.
void Room::set_talking(RoomMember& member, bool talking) {
  member.talking = talking;
  const std::string text = talking_update(member.id, talking);
  for (uint16_t listener : voice_audience(member.id)) link_.send(listener, text);
}

void Room::on_join_channel(RoomMember& member, const Command& command) {
  const uint64_t channel_id = command.get_int("cid", 0, 0);
  const RoomChannel* channel = channels_.find(channel_id);
  if (channel == nullptr) {
    send_error(member.id, RoomError::NoSuchChannel, "There is no channel " + std::to_string(channel_id) + ".");
    return;
  }
  // Admins pass locked channels, which is why the client asks them for no password.
  if (!channel->password.empty() && !member.admin && text_of(command, "password") != channel->password) {
    send_error(member.id, RoomError::WrongPassword, "Wrong password for '" + channel->name + "'.");
    return;
  }
  // A limit of 0 means none. Someone already inside may join again even when the channel is full.
  // Echo takes a place too, and admins are held to the limit like everyone else.
  if (channel->max_users > 0 && member.channel != channel_id && users_in(channel_id) >= channel->max_users) {
    send_error(member.id, RoomError::ChannelFull, "'" + channel->name + "' is full.");
    return;
  }
  move(member, channel_id);
}

void Room::on_set_status(RoomMember& member, const Command& command) {
  // A flag the command leaves out keeps its value; the update below still carries all three, and
  // the sender gets it as well.
  apply_flag(command, "mic_muted", member.mic_muted);
  apply_flag(command, "speakers_muted", member.speakers_muted);
  apply_flag(command, "away", member.away);
  Command updated("userupdated");
  updated.add_int("clid", member.id);
  updated.add_int("mic_muted", member.mic_muted ? 1 : 0);
  updated.add_int("speakers_muted", member.speakers_muted ? 1 : 0);
  updated.add_int("away", member.away ? 1 : 0);
  send_to_all(updated.serialize());
}

void Room::on_create_channel(RoomMember& member, const Command& command) {
  std::string name = trim_text(text_of(command, "name"));
  if (name.empty()) {
    send_error(member.id, RoomError::BadRequest, "A channel needs a name.");
    return;
  }
  channels_.create(std::move(name), trim_text(text_of(command, "topic")));
  // Every change to the channels sends the whole list to all members, so clients need not piece it
  // together from single changes.
  send_to_all(channels_.channel_list());
}

void Room::on_rename_channel(RoomMember& member, const Command& command) {
  const uint64_t channel_id = command.get_int("cid", 0, 0);
  std::string name = trim_text(text_of(command, "name"));
  // The name is checked first, so an empty name for an unknown channel is reported as a bad
  // request.
  if (name.empty()) {
    send_error(member.id, RoomError::BadRequest, "A channel needs a name.");
  } else if (!channels_.rename(channel_id, std::move(name))) {
    send_error(member.id, RoomError::NoSuchChannel, "There is no channel " + std::to_string(channel_id) + ".");
  } else {
    send_to_all(channels_.channel_list());
  }
}

void Room::on_delete_channel(RoomMember& member, const Command& command) {
  const uint64_t channel_id = command.get_int("cid", 0, 0);
  // The lobby must stay, because the members of a deleted channel are moved there.
  if (channel_id == kLobbyChannelId) {
    send_error(member.id, RoomError::BadRequest, "The lobby stays.");
    return;
  }
  if (channels_.find(channel_id) == nullptr) {
    send_error(member.id, RoomError::NoSuchChannel, "There is no channel " + std::to_string(channel_id) + ".");
    return;
  }
  // Moved out first, so no client is ever in a channel the others no longer list.
  for (auto& [id, inside] : members_) {
    // move() changes the member in place and leaves the map alone, so the loop may go on. It also
    // skips the password and limit checks of on_join_channel().
    if (inside.channel == channel_id) move(inside, kLobbyChannelId);
  }
  channels_.remove(channel_id);
  send_to_all(channels_.channel_list());
}

void Room::on_remove(RoomMember& member, const Command& command, std::string_view event) {
  const auto target_id = static_cast<uint16_t>(command.get_int("clid", 0, 0));
  if (members_.count(target_id) == 0) {
    send_error(member.id, RoomError::NoSuchClient, "No connected client has the id " + std::to_string(target_id) + ".");
    return;
  }
  const std::string reason = text_of(command, "reason");
  Command removed{std::string(event)};
  removed.add("reason", reason);
  // The target has to be told before its link is closed.
  link_.send(target_id, removed.serialize());
  link_.close(target_id);
  // Comes last, because a member may remove itself and its reference is gone after this. The
  // others read "kicked: bye" with a reason, plain "kicked" without one.
  leave(target_id, std::string(event) + (reason.empty() ? "" : ": " + reason));
}

void Room::move(RoomMember& member, uint64_t channel_id) {
  // The old channel stops hearing the talker, so its rows must not stay lit;
  // the next voice lights the row in the new channel.
  if (member.talking && member.channel != channel_id) set_talking(member, false);
  // Likewise the mover stops hearing whoever talks in the channel it leaves,
  // and the talking end only ever goes to a talker's channel.
  if (member.channel != channel_id) {
    for (const auto& [id, other] : members_) {
      if (id != member.id && other.talking && other.channel == member.channel) {
        link_.send(member.id, talking_update(id, false));
      }
    }
  }
  // Changed only after the talking updates, which still need the old channel to find their
  // receivers. The mover gets "usermoved" too, and so learns that its join went through.
  member.channel = channel_id;
  Command moved("usermoved");
  moved.add_int("clid", member.id);
  moved.add_int("cid", static_cast<int64_t>(channel_id));
  send_to_all(moved.serialize());
}

void Room::send_error(uint16_t client_id, RoomError error, std::string_view text) {
  Command reply("error");
  reply.add_int("id", static_cast<int>(error));
  reply.add("msg", text);
  link_.send(client_id, reply.serialize());
}

void Room::send_to_all(const std::string& text, uint16_t except) {
  for (const auto& [id, member] : members_) {
    if (id != except) link_.send(id, text);
  }
}

size_t Room::users_in(uint64_t channel_id) const {
  // Echo is not in members_ and has to be added by hand: two members beside it make three.
  size_t count = echo_.channel == channel_id ? 1 : 0;
  for (const auto& [id, member] : members_) count += member.channel == channel_id ? 1 : 0;
  return count;
}

}  // namespace qv::testserver
