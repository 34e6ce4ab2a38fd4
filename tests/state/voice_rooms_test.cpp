#include "state/voice_rooms.h"

#include <gtest/gtest.h>

#include <utility>

#include "app/app_fixture.h"

using nlohmann::json;

TEST(VoiceRooms, JoinableVoiceRoomsNeedTheConnectRightWhenAMaskIsSent) {
  // (room, joinable in space 1)
  const std::pair<json, bool> cases[] = {
      {{{"gid", 1}, {"voice", 1}}, true},
      {{{"gid", 1}, {"voice", 1}, {"perms", 0x10}}, true},
      {{{"gid", 1}, {"voice", 1}, {"perms", 0xEF}}, false},
      {{{"gid", 1}, {"voice", 1}, {"perms", "0"}}, true},  // not an integer: no mask
      {{{"gid", 1}, {"voice", 1}, {"perms", 18446744073709551615ull}}, true},
      {{{"gid", 2}, {"voice", 1}}, false},
      {{{"gid", 1}, {"voice", 0}}, false},
  };
  for (const auto& [room, joinable] : cases) EXPECT_EQ(is_joinable_voice_room(room, 1), joinable) << room.dump();
}

class VoiceSpeaking : public AppFixture {};

TEST_F(VoiceSpeaking, TheOwnUserSpeaksAboveTheOwnLevelAndOnlyInACall) {
  app->own_uid = 1;
  app->voice_engine->output_level = OWN_SPEAKING_LEVEL + 1;
  EXPECT_FALSE(speaking_in_call(*app, 1)) << "not in a call";
  app->call_room = 12;
  EXPECT_TRUE(speaking_in_call(*app, 1));
  app->voice_engine->output_level = OWN_SPEAKING_LEVEL;
  EXPECT_FALSE(speaking_in_call(*app, 1));
  // Someone the engine has heard nothing from.
  EXPECT_FALSE(speaking_in_call(*app, 2));
}
