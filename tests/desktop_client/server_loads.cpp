/*
 * Builds loads as serialized command texts and sends nothing itself; the order of the returned
 * vector is the order in which the commands are meant to arrive. Loads that need users or channels
 * to exist put the joins or lists ahead of the chats, renames and moves that refer to them.
 * AddUser and ChatFrom keep the common fields alike across loads. The scattered loads draw from
 * generators with fixed seeds, so a load repeats from run to run with the same standard library.
 */
#include "tests/desktop_client/server_loads.h"

#include <algorithm>
#include <random>

#include "core/command.h"

namespace qv::desktop {
namespace {

// Writes into the command's current record, so a caller building a list calls new_record() before
// each further user. The uid follows from the id (1000 gives "user-1000"), and a chat line from
// the same user has to carry that same string.
void AddUser(Command& command, uint16_t id, const std::string& name, uint64_t channel_id) {
  command.add_int("clid", id);
  command.add("name", name);
  command.add_int("cid", static_cast<int64_t>(channel_id));
  command.add("uid", "user-" + std::to_string(id));
}

std::string ChatFrom(const std::string& name, const std::string& uid, uint64_t channel_id, const std::string& text) {
  Command chat("chat");
  chat.add_int("scope", 2);
  chat.add_int("cid", static_cast<int64_t>(channel_id));
  chat.add("from", name);
  chat.add("fromuid", uid);
  chat.add("msg", text);
  return chat.serialize();
}

}  // namespace

// The sender is the same "Talker" for every line, and no join is sent for it.
std::string ChannelChat(uint64_t channel_id, const std::string& text) {
  return ChatFrom("Talker", "talker", channel_id, text);
}

Commands Joins(int count, uint16_t first_id, uint64_t channel_id) {
  Commands commands;
  for (int i = 0; i < count; ++i) {
    // Ids are 16 bits wide and wrap after 65535: from first_id 1000, at most 64536 users get
    // distinct ids.
    const auto id = static_cast<uint16_t>(first_id + i);
    Command joined("userjoined");
    AddUser(joined, id, "User " + std::to_string(id), channel_id);
    commands.push_back(joined.serialize());
  }
  return commands;
}

Commands HugeChatLine(uint64_t channel_id, size_t size) {
  return {ChatFrom("Talker", "talker", channel_id, std::string(size, 'w'))};
}

Commands HugeNickname(uint16_t user_id, uint64_t channel_id, size_t size) {
  const std::string name(size, 'n');
  Command joined("userjoined");
  AddUser(joined, user_id, name, channel_id);
  // The name travels twice, once in the join and once as the chat's sender, so a size of 1,000,000
  // makes about 2 MB in all.
  return {joined.serialize(), ChatFrom(name, "user-" + std::to_string(user_id), channel_id, "hello")};
}

Commands LookalikesAndTallLines(uint16_t first_id, uint64_t channel_id) {
  std::string zalgo = "Z";
  for (int i = 0; i < 300; ++i) zalgo += "\xCC\x81";  // U+0301, stacked on the Z
  std::string ligatures;
  for (int i = 0; i < 3840; ++i) ligatures += "\xEF\xB7\xBD";  // U+FDFD
  std::string rows;
  for (int i = 0; i < 101; ++i) rows += "row " + std::to_string(i) + "\n";
  const std::string zero_width_space = "\xE2\x80\x8B";
  const std::string zero_width_non_joiner = "\xE2\x80\x8C";
  // In order: a plain name, its lookalike, a name with an invisible character inside, a name of
  // invisible characters alone, and the 601-byte stack of marks. They take five ids, so first_id
  // 2000 uses 2000 to 2004.
  const std::string names[] = {"admin", "admin" + zero_width_space, "Lob" + zero_width_space + "by",
                               zero_width_space + zero_width_non_joiner, zalgo};
  Command server("serverupdated");
  server.add("server", std::string(200000, 'S'));
  Commands commands = {server.serialize()};
  uint16_t id = first_id;
  for (const std::string& name : names) {
    Command joined("userjoined");
    AddUser(joined, id, name, channel_id);
    commands.push_back(joined.serialize());
    // Each user also says their own name, which puts the odd text in the message as well as in the
    // sender.
    commands.push_back(ChatFrom(name, "user-" + std::to_string(id), channel_id, name));
    ++id;
  }
  for (const std::string* text : {&ligatures, &rows, &zalgo}) commands.push_back(ChannelChat(channel_id, *text));
  return commands;
}

Commands History(uint64_t channel_id, int rows) {
  Command history("history");
  history.add_int("scope", 2);
  history.add_int("cid", static_cast<int64_t>(channel_id));
  for (int i = 0; i < rows; ++i) {
    // A new record starts before the first row too, so scope and cid stay alone in the leading
    // record.
    history.new_record();
    // Short rows, so 30,000 of them stay within the command size limit.
    history.add("msg", "h" + std::to_string(i));
    history.add("from", "S");
  }
  return {history.serialize()};
}

Commands UserListTwice(int count, uint16_t self_id, uint64_t channel_id) {
  Command list("userlist");
  AddUser(list, self_id, "smoke", channel_id);
  // Starting above self_id keeps the client's own id from being listed twice: self_id 5 gives
  // 1000, self_id 1500 gives 1501.
  const int first = std::max(1000, self_id + 1);
  for (int i = 0; i < count; ++i) {
    const auto id = static_cast<uint16_t>(first + i);
    list.new_record();
    AddUser(list, id, "User " + std::to_string(id), channel_id);
  }
  const std::string text = list.serialize();
  return {text, text};
}

Commands PrivateSenders(int count) {
  Commands commands;
  for (int i = 0; i < count; ++i) {
    Command chat("chat");
    // Scope 1 goes without a cid, unlike the channel lines of ChatFrom; the differing fromuid
    // makes each line come from another sender.
    chat.add_int("scope", 1);
    chat.add("from", "Sender " + std::to_string(i));
    chat.add("fromuid", "sender-" + std::to_string(i));
    chat.add("msg", "psst");
    commands.push_back(chat.serialize());
  }
  return commands;
}

Commands ChannelList(int count, const char* prefix) {
  Command list("channellist");
  for (int id = 1; id <= count; ++id) {
    // The first channel goes into the record the command starts with; a new_record() here would
    // leave that one empty.
    if (id > 1) list.new_record();
    list.add_int("cid", id);
    if (prefix != nullptr) list.add("name", prefix + std::to_string(id));
  }
  return {list.serialize()};
}

Commands OwnMovesThenChats(int count, uint16_t self_id) {
  Commands commands = ChannelList(count, "c");
  for (int id = 1; id <= count; ++id) {
    Command moved("usermoved");
    moved.add_int("clid", self_id);
    moved.add_int("cid", id);
    commands.push_back(moved.serialize());
  }
  // The chats wait until all moves are done, so the client was last moved to channel count while
  // lines go to every channel. A count of 5000 makes 10,001 commands.
  for (int id = 1; id <= count; ++id) commands.push_back(ChannelChat(static_cast<uint64_t>(id), "line"));
  return commands;
}

Commands RenamesThenMoves(int count, uint16_t self_id, uint64_t channel_id, uint64_t to_channel_id) {
  // Short keys, so the whole list stays within one command.
  Command list("userlist");
  list.add_int("clid", self_id);
  list.add("name", "smoke");
  list.add_int("cid", static_cast<int64_t>(channel_id));
  const int first = std::max(1000, self_id + 1);
  for (int i = 0; i < count; ++i) {
    list.new_record();
    list.add_int("clid", first + i);
    list.add("name", "u" + std::to_string(first + i));
    list.add_int("cid", static_cast<int64_t>(channel_id));
  }
  Commands commands = {list.serialize()};
  for (int i = 0; i < count; ++i) {
    Command renamed("userupdated");
    renamed.add_int("clid", first + i);
    // Multiplying by 7919 modulo 100003 scatters the names, so neighbouring ids do not stay
    // neighbours by name: 1000 becomes "r18763" and 1001 "r26682". The two numbers share no
    // factor, so ids below 100003 get distinct names.
    renamed.add("name", "r" + std::to_string((first + i) * 7919 % 100003));
    commands.push_back(renamed.serialize());
  }
  for (int i = 0; i < count; ++i) {
    Command moved("usermoved");
    moved.add_int("clid", first + i);
    moved.add_int("cid", static_cast<int64_t>(to_channel_id));
    commands.push_back(moved.serialize());
  }
  return commands;
}

namespace {

constexpr int kFirstScatteredId = 1000;

// The client in channel 1 and people more in channels picked by random.
std::string ScatteredUserList(int channels, int people, uint16_t self_id, std::mt19937& random) {
  // The distribution needs channels to be at least 1. The generator comes in by reference, so
  // successive lists continue its sequence instead of repeating the same placement.
  std::uniform_int_distribution<int> channel(1, channels);
  Command list("userlist");
  AddUser(list, self_id, "smoke", 1);
  for (int i = 0; i < people; ++i) {
    list.new_record();
    const auto id = static_cast<uint16_t>(kFirstScatteredId + i);
    AddUser(list, id, "User " + std::to_string(id), static_cast<uint64_t>(channel(random)));
  }
  return list.serialize();
}

}  // namespace

Commands ScatteredUserLists(int channels, int people, int lists, uint16_t self_id) {
  std::mt19937 random(1);
  Commands commands = ChannelList(channels);
  for (int i = 0; i < lists; ++i) commands.push_back(ScatteredUserList(channels, people, self_id, random));
  return commands;
}

Commands ChannelListSwitching(int channels, int people, int rounds, uint16_t self_id) {
  std::mt19937 random(2);
  // Both lists are serialized once and reused. The sequence ends on the full list: two rounds give
  // many, users, one, many, one, many.
  const std::string many = ChannelList(channels).front();
  const std::string one = ChannelList(1).front();
  Commands commands = {many, ScatteredUserList(channels, people, self_id, random)};
  for (int i = 0; i < rounds; ++i) {
    commands.push_back(one);
    commands.push_back(many);
  }
  return commands;
}

Commands ScatteredMoves(int channels, int people, int moves, uint16_t self_id) {
  std::mt19937 random(3);
  Commands commands = {ChannelList(channels).front(), ScatteredUserList(channels, people, self_id, random)};
  std::uniform_int_distribution<int> channel(1, channels);
  // Bounds are inclusive, hence people - 1, and people must be at least 1. A draw may pick the
  // channel the user is already in.
  std::uniform_int_distribution<int> person(0, people - 1);
  for (int i = 0; i < moves; ++i) {
    Command moved("usermoved");
    moved.add_int("clid", kFirstScatteredId + person(random));
    moved.add_int("cid", channel(random));
    commands.push_back(moved.serialize());
  }
  return commands;
}

Commands RenamesToNewNames(uint16_t user_id, uint64_t channel_id, int count, size_t size) {
  Commands commands = Joins(1, user_id, channel_id);
  for (int i = 0; i < count; ++i) {
    Command renamed("userupdated");
    renamed.add_int("clid", user_id);
    const std::string number = std::to_string(i);
    // The number replaces the tail of the padding, so names keep their length and differ only at
    // the end: size 8 and number 12 give "nnnnnn12". The min keeps the unsigned subtraction from
    // wrapping when the number has more digits than size; the name is then the number alone.
    renamed.add("name", std::string(size - std::min(size, number.size()), 'n') + number);
    commands.push_back(renamed.serialize());
  }
  return commands;
}

}  // namespace qv::desktop
