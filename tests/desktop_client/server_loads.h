#pragma once
// What a server can send a client in one go: the normal floods (joins, chat)
// and the hostile ones (huge texts, huge histories, huge user lists, many
// private senders), each as the command texts the server sends in order.

#include <cstdint>
#include <string>
#include <vector>

namespace qv::desktop {

using Commands = std::vector<std::string>;

// One chat line from a user in channel_id.
std::string ChannelChat(uint64_t channel_id, const std::string& text);
// count users joining channel_id, ids from first_id on.
Commands Joins(int count, uint16_t first_id, uint64_t channel_id);
// A chat line of size bytes without a space.
Commands HugeChatLine(uint64_t channel_id, size_t size);
// A user whose name is size bytes joins channel_id and says one line.
Commands HugeNickname(uint16_t user_id, uint64_t channel_id, size_t size);
// A history of rows lines for channel_id.
Commands History(uint64_t channel_id, int rows);
// The whole user list with count users besides the client itself, twice.
Commands UserListTwice(int count, uint16_t self_id, uint64_t channel_id);
// count different users each send one private line.
Commands PrivateSenders(int count);
// Names that differ only by invisible characters, a name of stacked marks,
// a server name far wider than the window, and chat lines taller than the
// chat: users from first_id on in channel_id.
Commands LookalikesAndTallLines(uint16_t first_id, uint64_t channel_id);
// The channel list with ids 1..count; named: each with a short name of the
// given prefix, else ids alone (so 100,000 rows stay within a command).
Commands ChannelList(int count, const char* prefix = nullptr);
// count channels, the client moved through each of them, then a line
// into each.
Commands OwnMovesThenChats(int count, uint16_t self_id);
// count users besides the client in channel_id, each renamed, then each
// moved to to_channel_id.
Commands RenamesThenMoves(int count, uint16_t self_id, uint64_t channel_id, uint64_t to_channel_id);
// The channel list with ids 1..channels, then people users (ids from 1000
// on) in channels picked at random, the client in channel 1: as lists
// user lists each placing everyone again.
Commands ScatteredUserLists(int channels, int people, int lists, uint16_t self_id);
// channels channels with people scattered over them, then the channel
// list switching to the first channel alone and back, rounds times.
Commands ChannelListSwitching(int channels, int people, int rounds, uint16_t self_id);
// channels channels with people scattered over them, then moves of them
// to channels picked at random.
Commands ScatteredMoves(int channels, int people, int moves, uint16_t self_id);
// A user joins channel_id, then is renamed count times, a new name of
// size bytes each time.
Commands RenamesToNewNames(uint16_t user_id, uint64_t channel_id, int count, size_t size);

}  // namespace qv::desktop
