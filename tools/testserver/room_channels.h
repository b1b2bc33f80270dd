#pragma once
// The room's channels: three fixed ones that every run starts with, and those
// the clients create, rename and delete. Nothing is kept after the run.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv::testserver {

struct RoomChannel {
  uint64_t id = 0;
  std::string name;
  std::string topic;
  std::string password;    // empty: anyone may join
  uint32_t max_users = 0;  // 0: no limit
};

// Where every client starts; it cannot be deleted, so there always is one.
inline constexpr uint64_t kLobbyChannelId = 1;
inline constexpr uint64_t kLimitedChannelId = 2;
inline constexpr uint64_t kLockedChannelId = 3;
inline constexpr uint32_t kLimitedChannelUsers = 8;
// Printed by the program and known to the tests: the room is for trying the
// client, so its one password protects nothing.
inline constexpr std::string_view kLockedChannelPassword = "letmein";

class RoomChannels {
 public:
  RoomChannels();

  const RoomChannel* find(uint64_t id) const;
  // Appends a channel with the next free id; returns that id.
  uint64_t create(std::string name, std::string topic);
  bool rename(uint64_t id, std::string name);
  // False for an unknown id and for the lobby.
  bool remove(uint64_t id);

  // "channellist" with one record per channel, every key in every record:
  // a key a record lacks would be read from the first one.
  std::string channel_list() const;

 private:
  RoomChannel* find_mutable(uint64_t id);

  std::vector<RoomChannel> channels_;
  uint64_t next_id_ = kLockedChannelId + 1;
};

}  // namespace qv::testserver
