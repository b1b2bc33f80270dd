/*
 * Holds the channels in one vector, fixed ones first and created ones after them in order of
 * creation; lookups, renames and removals search it by id. The pointers handed out point into that
 * vector, so a later create or remove can leave them dangling.
 */
#include "tools/testserver/room_channels.h"

#include <algorithm>
#include <utility>

#include "core/command.h"

namespace qv::testserver {

RoomChannels::RoomChannels() {
  channels_.push_back({kLobbyChannelId, "Lobby", "", "", 0});
  channels_.push_back({kLimitedChannelId, "Meeting room", "Planning, eight seats", "", kLimitedChannelUsers});
  channels_.push_back({kLockedChannelId, "Locked", "", std::string(kLockedChannelPassword), 0});
}

namespace {

// One search serves both finds: a const vector yields a const pointer, a mutable one a pointer
// that rename can write through.
template <typename Channels>
auto* find_in(Channels& channels, uint64_t id) {
  const auto found = std::find_if(channels.begin(), channels.end(), [id](const RoomChannel& c) { return c.id == id; });
  return found == channels.end() ? nullptr : &*found;
}

}  // namespace

const RoomChannel* RoomChannels::find(uint64_t id) const { return find_in(channels_, id); }

RoomChannel* RoomChannels::find_mutable(uint64_t id) { return find_in(channels_, id); }

uint64_t RoomChannels::create(std::string name, std::string topic) {
  // The id is raised only after use, so the first created channel gets 4 and the next 5. A removed
  // channel's id is not given out again.
  channels_.push_back({next_id_, std::move(name), std::move(topic), "", 0});
  return next_id_++;
}

bool RoomChannels::rename(uint64_t id, std::string name) {
  RoomChannel* channel = find_mutable(id);
  if (channel == nullptr) return false;
  channel->name = std::move(name);
  return true;
}

bool RoomChannels::remove(uint64_t id) {
  if (id == kLobbyChannelId) return false;
  return std::erase_if(channels_, [id](const RoomChannel& c) { return c.id == id; }) > 0;
}

std::string RoomChannels::channel_list() const {
  Command list("channellist");
  bool first = true;
  for (const RoomChannel& channel : channels_) {
    if (!first) list.new_record();
    first = false;
    list.add_int("cid", static_cast<int64_t>(channel.id));
    list.add("name", channel.name);
    list.add("topic", channel.topic);
    // Tells only whether a password is set; the password itself stays out of the list.
    list.add_int("locked", channel.password.empty() ? 0 : 1);
    list.add_int("max_users", channel.max_users);
  }
  return list.serialize();
}

}  // namespace qv::testserver
