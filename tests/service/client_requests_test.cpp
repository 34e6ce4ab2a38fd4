// Every request the client's protocol builders can produce reaches a
// handler of the demo service: a request nothing answers is a button that
// does nothing on the newcomer's screen.
#include <gtest/gtest.h>

#include <set>

#include "demo_people.h"

namespace {

// One request from every builder, and one per type for the builders that
// take the type as a parameter (the types their callers pass).
std::vector<Json> every_builders_request() {
  const Json card_message = 1000, action = "/help", sound = 1, member = 102;
  RoleSave role;
  role.space = 1;
  role.name = "Игроки";
  std::vector<Json> out{
      availability_request(2),
      factor_confirm_request("000000"),
      activity_request("Шахматы"),
      art_request({"a" + std::string(64, '0')}),
      history_request(10),
      history_before_request(10, 1001, 1001),
      thread_request(10, 1000),
      thread_before_request(10, 1000, 1003),
      pins_request(10),
      locate_request(10, 1001),
      find_posts_request(10, true, "привет", 0),
      read_request(10),
      read_all_request(1),
      typing_request(10),
      send_request_message(10, "из композера", 0),
      send_quick_message(10, "из быстрой панели", 0),
      send_emote_message(10, "party", "a" + std::string(64, '1'), true, 0),
      send_poll_message(10, "Второй опрос?", {"Да", "Нет"}, 0),
      send_file_message(10, "файл", "missing-file", 0),
      send_voice_note_message(10, "missing-file", 0),
      edit_request(10, "правка", 0, 1000),
      vote_request(10, 1000, 0),
      react_request(10, 1000, "👍"),
      save_post_request(1000, false),
      save_post_request(1000, true),
      saved_request(),
      bot_button_request(card_message, 10, action),
      dm_request(101),
      group_request({101, 102}, "Беседа"),
      group_name_request(3, "Беседа"),
      group_add_request(3, 102),
      group_remove_request(3, 102),
      group_leave_request(3),
      friend_by_login_request("vera"),
      friend_request(102, "vera"),
      remove_friend_request(102, "vera"),
      join_voice_request(12, false, false, false),
      voice_state_request(12, VoiceStateFlags{}),
      call_reaction_request(12, "👍"),
      decline_call_request("1", 101, 31),
      cameras_request({101}),
      watch_request(0, {}),
      stage_moderate_request("allow", 102, 13),
      stage_self_request("ask", 13),
      sound_play_request(12, sound),
      sound_add_request(1, "гонг", ""),
      sound_drop_request(1, sound),
      create_space_request("Новый сервер"),
      join_request("kestrune://join/GameNight202"),
      space_request(1, "Кестрел-клуб", nullptr),
      transfer_request(1, 102, "vera"),
      room_settings_request("channel", 1, "новый", "", Json::object(), false, false),
      room_settings_request("rename", 1, "общий", "", Json{{"id", 10}}, false, false),
      drop_room_request(1, 999),
      emote_add_request(1, "party", "a" + std::string(64, '1')),
      emote_remove_request(1, "party"),
      member_profile_reset_request(1, 102),
      own_profile_reset_request(1),
      timeout_request(1, 102, 60),
      voice_limit_request(1, 102, true, false),
      invite_add_request(1, 1, 600, 0),
      invite_revoke_request("nothing", 1),
      event_drop_request(999, 1),
      attend_request(1, 999, true),
      moderator_role_request(1, 102, 1),
      overwrite_request(1, 10, 0, 0, 0),
      overwrite_reset_request(1, 10, 0),
      role_save_request(role),
      role_delete_request(1, 999),
      role_pick_request(1, 999, false),
      assign_request(1, 102, 999, 0, true),
      bot_save_request(0, 1, 10, "Робот", Json::object()),
      bot_rotate_request(9000, 1),
      bot_delete_request(9999, 1),
      automod_request(1, "", Json::object()),
      make_request("event_save", Json{{"space", 1}, {"room", 10}, {"name", "Встреча"}}),
      make_request("watch", Json{{"user", 0}}),
  };
  for (const char* t : {"factor_begin", "factor_disable", "factor_replace", "recovery_key"})
    out.push_back(factor_request(t, "wrong", ""));
  for (const char* t : {"delete", "pin", "end_poll"}) out.push_back(message_action_request(t, 10, 1001));
  for (const char* t : {"remove", "accept", "block", "unblock"}) out.push_back(person_request(t, 102));
  for (const char* t : {"audit", "invite_list", "invite", "leave", "drop_space"})
    out.push_back(space_action_request(t, 2));
  for (const char* t : {"effective", "disconnect", "kick", "ban", "unban"})
    out.push_back(member_action_request(t, 1, member));
  // Last: a new password forgets the session's token.
  out.push_back(password_request("alice-pass-1", "alice-pass-1", ""));
  return out;
}

class ClientRequests : public DemoPeople {};

}  // namespace

TEST_F(ClientRequests, EveryTypeTheBuildersSendIsAnsweredByTheService) {
  Client& alice = as("alice");
  std::set<std::string> types;
  for (const Json& r : every_builders_request()) {
    types.insert(std::string(message_type(r)));
    ASSERT_TRUE(alice.send(r)) << r.dump();
  }
  // A type no builder makes shows that an unanswered one is noticed.
  alice.send(make_request("no_such_request"));
  // Requests of one connection are handled in order: once the second mark
  // arrived, everything before the first one was handled.
  for (int i = 0; i < 2; ++i) alice.send(typing_request(-1));
  ASSERT_TRUE(service_->wait_until(
      [&] {
        std::size_t marks = 0;
        for (const auto& r : service_->requests("typing")) marks += r.value("room", 0) == -1;
        return marks == 2;
      },
      10s)) << [&] {
    std::string got;
    for (const auto& r : service_->requests()) got += std::string(message_type(r)) + " ";
    return got;
  }();
  EXPECT_EQ(service_->unhandled_requests(), std::vector<std::string>{"no_such_request"})
      << "of " << types.size() << " types";

  // The sign-in and connection types are answered before sign-in; the
  // session speaks them in every test. Signing out ends the session.
  alice.send(logout_request());
  EXPECT_TRUE(service_->wait_until([&] { return service_->open_sessions() == 0; }, 5s));
}
