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

}  // namespace qv::desktop
