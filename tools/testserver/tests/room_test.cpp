// The room on its own, with a recording link in place of the sockets: the
// cases that need more clients, or more messages, than the loopback tests use.
#include "tools/testserver/room.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/command.h"

namespace qv::testserver {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

class RecordedRoom {
 public:
  RecordedRoom()
      : room_(RoomLink{[this](uint16_t id, const std::string& text) { sent_.emplace_back(id, text); },
                       [this](uint16_t id) { closed_.push_back(id); }}) {}

  // Welcomed and joined under the name "c<id>" and the uid "u<id>".
  void join(uint16_t id) {
    room_.welcome_for(id);
    say(id, "clientinit name=c" + std::to_string(id));
  }

  void say(uint16_t id, const std::string& text) {
    Command command;
    Command::parse(text, command);
    room_.on_command(id, "u" + std::to_string(id), command);
  }

  // What went to one client since the last call, in order.
  std::vector<std::string> sent_to(uint16_t id) {
    std::vector<std::string> texts;
    for (const auto& [to, text] : sent_) {
      if (to == id) texts.push_back(text);
    }
    std::erase_if(sent_, [id](const auto& entry) { return entry.first == id; });
    return texts;
  }

  void forget_sent() { sent_.clear(); }

  Room& room() { return room_; }
  const std::vector<uint16_t>& closed() const { return closed_; }

 private:
  std::vector<std::pair<uint16_t, std::string>> sent_;
  std::vector<uint16_t> closed_;
  Room room_;
};

TEST(RoomTest, TheChannelWithALimitTakesEightAndRefusesTheNinth) {
  RecordedRoom room;
  for (uint16_t id = 1; id <= 9; ++id) room.join(id);
  for (uint16_t id = 1; id <= 8; ++id) room.say(id, "joinchannel cid=2");
  room.forget_sent();
  room.say(9, "joinchannel cid=2");
  EXPECT_THAT(room.sent_to(9), ElementsAre("error id=3 msg='Meeting\\sroom'\\sis\\sfull."));
  // One already inside may join it again.
  room.say(8, "joinchannel cid=2");
  EXPECT_THAT(room.sent_to(9), ElementsAre("usermoved clid=8 cid=2"));
  // Once one leaves, a seat is free.
  room.say(1, "joinchannel cid=1");
  room.say(9, "joinchannel cid=2");
  EXPECT_THAT(room.sent_to(9), ElementsAre("usermoved clid=1 cid=1", "usermoved clid=9 cid=2"));
}

TEST(RoomTest, OnlyAClientThatJoinedOnceIsHeard) {
  RecordedRoom room;
  room.room().welcome_for(1);
  room.say(1, "chat scope=3 msg=early");
  EXPECT_THAT(room.sent_to(1), IsEmpty()) << "nothing before clientinit";
  room.say(1, "clientinit name=first");
  room.say(1, "clientinit name=second");
  const std::vector<std::string> joined = room.sent_to(1);
  ASSERT_EQ(joined.size(), 2u) << "the list of channels and the list of users, once";
  EXPECT_THAT(joined[1], StartsWith("userlist clid=65535 name=Echo"));

  // Kicked, it is closed and stays out, whatever it sends next.
  room.join(2);
  room.say(2, "kick clid=1 reason");
  EXPECT_THAT(room.closed(), ElementsAre(1));
  room.forget_sent();
  room.say(1, "clientinit name=again");
  room.say(1, "chat scope=3 msg=back");
  EXPECT_THAT(room.sent_to(1), IsEmpty());
  EXPECT_THAT(room.sent_to(2), IsEmpty());
  EXPECT_THAT(room.room().voice_audience(1), IsEmpty());
}

TEST(RoomTest, VoiceAudienceIsTheOthersInTheTalkersChannel) {
  RecordedRoom room;
  for (uint16_t id = 1; id <= 4; ++id) room.join(id);
  room.say(4, "joinchannel cid=2");
  EXPECT_THAT(room.room().voice_audience(1), ElementsAre(2, 3));
  EXPECT_THAT(room.room().voice_audience(4), IsEmpty());
  EXPECT_THAT(room.room().voice_audience(kEchoClientId), IsEmpty());
}

TEST(RoomTest, PrivateHistoryKeepsTheLastHundredLinesOfAPair) {
  RecordedRoom room;
  room.join(1);
  room.join(2);
  for (int i = 0; i < 101; ++i) room.say(1, "chat scope=1 target=2 msg=m" + std::to_string(i));
  // A message to oneself arrives once.
  room.forget_sent();
  room.say(1, "chat scope=1 target=1 msg=note");
  ASSERT_EQ(room.sent_to(1).size(), 1u);

  room.say(2, "history scope=1 partneruid=u1 limit=500");
  const std::vector<std::string> answer = room.sent_to(2);
  ASSERT_EQ(answer.size(), 1u);
  Command history;
  Command::parse(answer[0], history);
  ASSERT_EQ(history.records.size(), 101u);
  EXPECT_EQ(*history.find("msg", 1), "m1") << "the oldest line went";
  EXPECT_EQ(*history.find("msg", 100), "m100");
}

// Who is told of a talker's voice, and when. Clients 1 to 3 in the lobby,
// 4 in the meeting room (until the last steps); 1 talks. Each step is played in order on one room,
// and every text to every client is compared, so a stray update shows up.
TEST(RoomTest, TheTalkersChannelSeesItsTalkingStartAndEnd) {
  struct Step {
    const char* name;
    std::function<void(RecordedRoom&, int64_t&)> act;
    std::vector<std::string> lobby_sees;  // each of clients 2 and 3
    std::vector<std::string> meeting_sees;
  };
  const std::string starts = "userupdated clid=1 talking=1";
  const std::string ends = "userupdated clid=1 talking=0";
  const auto audio = [](RecordedRoom& room, int64_t& now) { room.room().on_voice(1, false, now); };
  const auto end_of_talk = [](RecordedRoom& room, int64_t& now) { room.room().on_voice(1, true, now); };
  const auto after = [](int64_t ms) {
    return [ms](RecordedRoom& room, int64_t& now) {
      now += ms;
      room.room().tick(now);
    };
  };
  const std::vector<Step> steps = {
      {"the first audio starts the talking", audio, {starts}, {}},
      {"more audio says nothing new", audio, {}, {}},
      {"its end of talk ends it", end_of_talk, {ends}, {}},
      {"a second end of talk says nothing", end_of_talk, {}, {}},
      {"audio after the end starts it again", audio, {starts}, {}},
      {"audio keeps it going short of the silence time", after(kTalkingSilenceMs - 1), {}, {}},
      {"audio just before the silence time", audio, {}, {}},
      {"still talking short of the silence time after that audio", after(kTalkingSilenceMs - 1), {}, {}},
      {"the silence time without voice ends it", after(1), {ends}, {}},
      {"no voice after the end says nothing", after(kTalkingSilenceMs), {}, {}},
      {"audio starts it again", audio, {starts}, {}},
      {"a talker leaving its channel ends it there",
       [](RecordedRoom& room, int64_t&) { room.say(1, "joinchannel cid=2"); },
       {ends, "usermoved clid=1 cid=2"},
       {"usermoved clid=1 cid=2"}},
      {"its voice starts it in the new channel", audio, {}, {starts}},
      {"a listener leaving the talker's channel is told it ended there",
       [](RecordedRoom& room, int64_t&) { room.say(4, "joinchannel cid=1"); },
       {"usermoved clid=4 cid=1"},
       {ends, "usermoved clid=4 cid=1"}},
  };
  RecordedRoom room;
  for (uint16_t id = 1; id <= 4; ++id) room.join(id);
  room.say(4, "joinchannel cid=2");
  room.forget_sent();
  int64_t now = 1'000'000;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.act(room, now);
    for (const std::string& text : room.sent_to(1)) EXPECT_THAT(text, Not(HasSubstr("talking"))) << "told of itself";
    EXPECT_THAT(room.sent_to(2), ElementsAreArray(step.lobby_sees));
    EXPECT_THAT(room.sent_to(3), ElementsAreArray(step.lobby_sees));
    EXPECT_THAT(room.sent_to(4), ElementsAreArray(step.meeting_sees));
  }
}

TEST(RoomTest, ATalkerThatLeavesIsForgotten) {
  RecordedRoom room;
  room.join(1);
  room.join(2);
  int64_t now = 1'000'000;
  room.room().on_voice(1, false, now);
  room.say(1, "disconnect msg=bye");
  room.forget_sent();
  room.room().tick(now + kTalkingSilenceMs);
  room.room().on_voice(1, true, now + kTalkingSilenceMs);
  EXPECT_THAT(room.sent_to(2), IsEmpty()) << "no update for a client that has gone";
  // Voice of a client not in the room (never joined, or gone) lights nothing.
  room.room().on_voice(3, false, now);
  EXPECT_THAT(room.sent_to(2), IsEmpty());
}

}  // namespace
}  // namespace qv::testserver
