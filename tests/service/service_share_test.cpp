// The demo service's side of screen sharing as clients meet it: a sharer
// learns who watches, also after switching to another source.
#include <gtest/gtest.h>

#include "session_harness.h"

namespace {
constexpr std::int64_t VOICE_ROOM = 12;

nlohmann::json voice(bool share, bool mute = false) {
  VoiceStateFlags flags;
  flags.share = share;
  flags.mute = mute;
  return voice_state_request(VOICE_ROOM, flags);
}

bool is_viewers_of(const nlohmann::json& e, std::int64_t watcher) {
  if (EventLog::type_of(e) != "viewers") return false;
  const auto users = e.value("users", nlohmann::json::array());
  return users.size() == 1 && users[0] == watcher;
}
}  // namespace

TEST_F(SessionTest, ASharerWhoSwitchesSourceIsToldItsViewersAgain) {
  auto alice = signed_in("alice", "alice-pass-1");
  TempFolder other;
  auto boris = std::make_unique<Client>(other.path(), config());
  ASSERT_FALSE(boris->events().next_type("login").is_null());
  boris->send(login_request("boris", "boris-pass-2", "", ""));
  ASSERT_FALSE(boris->events().next_type("ready").is_null());
  const std::int64_t a = service_->user_id("alice"), b = service_->user_id("boris");

  alice->send(voice(true));
  boris->send(voice(false));
  boris->send(watch_request(a, {}));
  ASSERT_FALSE(alice->events().next([&](const auto& e) { return is_viewers_of(e, b); }).is_null());
  ASSERT_FALSE(alice->events().next_type("video_key").is_null());

  // The new source's share starts without viewers; its voice state brings them back.
  alice->send(voice(true));
  EXPECT_FALSE(alice->events().next([&](const auto& e) { return is_viewers_of(e, b); }).is_null())
      << "the new share is not told that boris still watches";

  // Nobody watches boris: his voice states bring him no viewers.
  boris->send(voice(true));
  boris->send(voice(true, true));
  EXPECT_TRUE(boris->events().next_type("viewers", 1500ms).is_null());
}
