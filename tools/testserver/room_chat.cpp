// The room's chat: messages to the server, a channel or one partner, Echo's
// answers, and the private history of the run.
#include <algorithm>
#include <chrono>

#include "tools/testserver/room.h"

namespace qv::testserver {
namespace {

// Wall-clock time in whole seconds, so lines sent within the same second carry equal stamps.
int64_t unix_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The part every "chat" shares; the audience key follows.
Command chat_line(int64_t scope, const RoomMember& sender, int64_t ts, const std::string& msg) {
  Command line("chat");
  line.add_int("scope", scope);
  line.add("from", sender.name);
  line.add("fromuid", sender.uid);
  line.add_int("ts", ts);
  line.add("msg", msg);
  return line;
}

}  // namespace

// Scope 1 is a private chat, 2 the sender's channel and 3 the whole server; a command without a
// scope counts as 2. The text is checked first, so an empty message gets that error whatever its
// scope.
void Room::on_chat(RoomMember& member, const Command& command) {
  const auto scope = static_cast<int64_t>(command.get_int("scope", 0, 2));
  const std::string* msg = command.find("msg", 0);
  if (msg == nullptr || msg->empty()) {
    send_error(member.id, RoomError::BadRequest, "An empty message is not sent.");
    return;
  }
  if (scope == 1) {
    on_private_chat(member, *msg, command);
  } else if (scope == 2) {
    Command line = chat_line(scope, member, unix_seconds(), *msg);
    // The channel comes from the member's own state, not from the command, so nobody can write
    // into a channel they are not in.
    line.add_int("cid", static_cast<int64_t>(member.channel));
    const std::string text = line.serialize();
    for (const auto& [id, other] : members_) {
      if (other.channel == member.channel) link_.send(id, text);
    }
  } else if (scope == 3) {
    send_to_all(chat_line(scope, member, unix_seconds(), *msg).serialize());
  } else {
    send_error(member.id, RoomError::BadRequest, "There is no chat scope " + std::to_string(scope) + ".");
  }
}

void Room::on_private_chat(RoomMember& member, const std::string& msg, const Command& command) {
  const auto target_id = static_cast<uint16_t>(command.get_int("target", 0, 0));
  const auto target = members_.find(target_id);
  // Echo is matched by id before the lookup result counts, because it lives in echo_ and has no
  // connection of its own.
  const RoomMember* partner = target_id == kEchoClientId ? &echo_
                              : target == members_.end() ? nullptr
                                                         : &target->second;
  if (partner == nullptr) {
    send_error(member.id, RoomError::NoSuchClient, "No connected client has the id " + std::to_string(target_id) + ".");
    return;
  }
  // One stamp serves the sent line, Echo's answer and both history entries, so live chat and
  // history agree.
  const int64_t ts = unix_seconds();
  Command line = chat_line(1, member, ts, msg);
  line.add("targetuid", partner->uid);
  const std::string text = line.serialize();
  link_.send(member.id, text);
  // A member writing to itself has already had its copy from the line above; Echo has no link to
  // send to.
  if (partner != &echo_ && partner->id != member.id) link_.send(partner->id, text);
  history_.add(member.uid, partner->uid, {member.name, ts, msg});
  if (partner != &echo_) return;

  // Echo repeats the text with the roles swapped: "hi" brings the member its own line first, then
  // the same "hi" from Echo, and leaves two history entries. Those use the same uid pair in the
  // same order.
  Command answer = chat_line(1, echo_, ts, msg);
  answer.add("targetuid", member.uid);
  link_.send(member.id, answer.serialize());
  history_.add(member.uid, echo_.uid, {echo_.name, ts, msg});
}

void Room::on_history(RoomMember& member, const Command& command) {
  if (command.get_int("scope", 0, 0) != 1) {
    send_error(member.id, RoomError::BadRequest, "Only private chats keep a history here.");
    return;
  }
  const std::string* partner = command.find("partneruid", 0);
  const uint64_t limit = command.get_int("limit", 0, kPrivateHistoryLimit);
  // A request without a limit gets kPrivateHistoryLimit, and a larger one is cut to it. The
  // comparison is made in 64 bits, before the cast to size_t could shorten the value. A missing
  // partner is passed on as an empty uid.
  link_.send(member.id, history_.answer(member.uid, partner == nullptr ? "" : *partner,
                                        static_cast<size_t>(std::min<uint64_t>(limit, kPrivateHistoryLimit))));
}

}  // namespace qv::testserver
