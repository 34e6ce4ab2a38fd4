// The lists the screens ask of the model, over records read by its integer
// and flag rules.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "state/model/model.h"

using nlohmann::json;

namespace {
using Ids = std::vector<std::int64_t>;

// Loads the state, then presence, so both halves are filled. The people value is wrapped
// unchecked, which lets a test pass an object or text where a list belongs.
StateModel model_of(const json& state, const json& people = json::array()) {
  StateModel model;
  model.rebuild(state);
  model.apply_presence(json{{"t", "online"}, {"people", people}});
  return model;
}

// Dereferences the record pointers without a null test and keeps their order. Queries that return
// positions, such as occupants_of and roles_of, are looped by hand instead.
template <typename Records>
Ids ids_of(const Records& records) {
  Ids out;
  for (const auto* r : records) out.push_back(r->id);
  return out;
}
}  // namespace

TEST(ModelUnreadRule, ARoomIsUnreadOnlyWhenLatestIsGreaterThanSeen) {
  struct Case {
    json room;
    bool unread;
  };
  // Converting would turn two rows true: 5.0 as 5 and "9" as 9 are both greater than 1. An
  // unsigned comparison would turn the row with -2 false, since -2 would become a huge number.
  const Case cases[] = {
      {{{"latest", 5}, {"seen", 4}}, true},
      {{{"latest", 5}, {"seen", 5}}, false},
      {{{"latest", 5}, {"seen", 6}}, false},
      {{{"seen", 3}}, false},                                       // no "latest": never unread
      {{{"latest", 1}}, true},                                      // nothing seen yet
      {{{"latest", 5.0}, {"seen", 1}}, false},                      // a float reads as 0
      {{{"latest", "9"}, {"seen", 1}}, false},                      // so does text
      {{{"latest", 3}, {"seen", -2}}, true},                        // signed comparison
      {{{"latest", 18446744073709551615ull}, {"seen", 1}}, false},  // above the signed range reads 0
  };
  for (const Case& c : cases) {
    json room = c.room;
    room["id"] = 1;
    room["gid"] = 7;
    // No "spaces" list is given: space_unread(7) has to work from the room's gid alone.
    const StateModel model = model_of(json{{"rooms", json::array({room})}});
    EXPECT_EQ(model.room(1)->unread(), c.unread) << c.room.dump();
    EXPECT_EQ(model.space_unread(7), c.unread) << c.room.dump();
  }
}

TEST(ModelUnreadRule, ASpaceIsUnreadWhenOneOfItsOwnRoomsIsAndHomeWhenAConversationIs) {
  // Spaces 3 and 4 have a non-zero "other" and are conversations. Room 11 (9 > 1) makes server 2
  // unread. Room 14 is unread too, but no record exists for its space 99.
  const json state = {{"spaces", {{{"id", 1}}, {{"id", 2}}, {{"id", 3}, {"other", 9}}, {{"id", 4}, {"other", -1}}}},
                      {"rooms",
                       {{{"id", 10}, {"gid", 1}, {"latest", 2}, {"seen", 2}},
                        {{"id", 11}, {"gid", 2}, {"latest", 9}, {"seen", 1}},
                        {{"id", 12}, {"gid", 1}, {"latest", 3}, {"seen", 3}},
                        {{"id", 13}, {"gid", 3}, {"latest", 1}, {"seen", 1}},
                        {{"id", 14}, {"gid", 99}, {"latest", 2}}}}};
  StateModel model = model_of(state);
  EXPECT_FALSE(model.space_unread(1));
  EXPECT_TRUE(model.space_unread(2));
  EXPECT_FALSE(model.conversation_unread());  // a room of an unknown space marks no conversation
  // Now 2 > 1, so the conversation answer has to change without a rebuild; marking the room read
  // raises its mark to 2 and changes it back.
  model.set_room_latest(13, 2);
  EXPECT_TRUE(model.conversation_unread());
  model.mark_room_read(13);
  EXPECT_FALSE(model.conversation_unread());
  // The new state drops room 13, so only room 15 can answer: latest 1 against a missing mark.
  model.rebuild(json{{"spaces", state["spaces"]}, {"rooms", {{{"id", 15}, {"gid", 4}, {"latest", 1}}}}});
  EXPECT_TRUE(model.conversation_unread());  // a group conversation counts too
}

TEST(ModelQueries, VoiceRoomsReadMissingAndFloatVoiceAsNoRoom) {
  const json people = {{{"id", 1}},
                       {{"id", 2}, {"voice", 5}},
                       {{"id", 3}, {"voice", 5.0}},
                       {{"id", 4}, {"voice", "5"}},
                       {{"id", 5}, {"voice", 5}}};
  const StateModel model = model_of(json::object(), people);
  Ids in_room;
  // occupants_of gives positions in presence(), not user ids. Only users 2 and 5 carry the integer
  // 5; 5.0 and "5" put nobody in the room.
  for (std::size_t at : model.occupants_of(5)) in_room.push_back(model.presence()[at].id);
  EXPECT_EQ(in_room, (Ids{2, 5}));
  // Users 1, 3 and 4 read as room 0; listing them would show people outside voice as sharing a
  // room.
  EXPECT_TRUE(model.occupants_of(0).empty());  // nobody "sits" in no room
  EXPECT_TRUE(model_of(json::object(), json::object()).presence().empty());
  EXPECT_TRUE(model_of(json::object(), json("x")).presence().empty());
}

TEST(ModelQueries, HandsCountAsRaisedByTrueOrAPositiveTimeAndPresentersNeedJsonTrue) {
  // A hand accepts the boolean true or an integer above 0, so 0, -4, 2.5 and false stay down. A
  // presenter accepts only the boolean: the integer 1 and the text "true" don't count.
  const json people = {{{"id", 1}, {"hand", 1}},      {{"id", 2}, {"hand", 0}},
                       {{"id", 3}, {"hand", -4}},     {{"id", 4}, {"hand", 2.5}},
                       {{"id", 5}, {"hand", 7}},      {{"id", 6}, {"presenter", true}},
                       {{"id", 7}, {"presenter", 1}}, {{"id", 8}, {"presenter", "true"}},
                       {{"id", 9}, {"hand", true}},   {{"id", 10}, {"hand", false}}};
  const StateModel model = model_of(json::object(), people);
  EXPECT_EQ(ids_of(model.raised_hands()), (Ids{1, 5, 9}));
  EXPECT_EQ(ids_of(model.presenters()), (Ids{6}));
}

TEST(ModelQueries, ServersLeaveOutDirectAndGroupConversations) {
  const json spaces = {{{"id", 1}},
                       {{"id", 2}, {"other", 40}},
                       {{"id", 3}, {"other", -1}},
                       {{"id", 4}, {"other", 0}},
                       {{"id", 5}, {"other", 1.5}}};  // not an integer: reads 0
  const StateModel model = model_of(json{{"spaces", spaces}});
  Ids servers;
  // is_conversation() holds for a user id and for -1 alike; a missing, zero or float "other" reads
  // 0 and leaves a server.
  for (const ModelSpace& space : model.spaces())
    if (!space.is_conversation()) servers.push_back(space.id);
  EXPECT_EQ(servers, (Ids{1, 4, 5}));
}

TEST(ModelQueries, CalendarKeepsEventsUntilTheirEnd) {
  const std::int64_t now = 1'000'000;
  // An event ends at its start plus minutes * 60 seconds and stays while that end is later than
  // now. Event 1 ends at now + 60 and stays; event 2 ends exactly at now and goes. Event 4 has no
  // length but starts 10 seconds ahead. For event 5 the plain sum would overflow a signed 64-bit
  // integer, yet it must count as coming.
  const json calendar = {{{"id", 1}, {"gid", 3}, {"at", now - 59 * 60}, {"minutes", 60}},
                         {{"id", 2}, {"gid", 3}, {"at", now - 60 * 60}, {"minutes", 60}},
                         {{"id", 3}, {"gid", 4}, {"at", now}, {"minutes", 60}},
                         {{"id", 4}, {"gid", 3}, {"at", now + 10}},
                         {{"id", 5}, {"gid", 3}, {"at", INT64_MAX}, {"minutes", INT64_MAX}}};
  StateModel model = model_of(json{{"calendar", calendar}});
  EXPECT_EQ(ids_of(model.coming_events(3, now)), (Ids{1, 4, 5}));
  // A "calendar" message replaces the list.
  model.apply_calendar(json::array({calendar[2]}));
  EXPECT_TRUE(model.coming_events(3, now).empty());
  EXPECT_EQ(ids_of(model.coming_events(4, now)), (Ids{3}));
  // A value that is not a list empties the calendar rather than leaving event 3 in place.
  model.apply_calendar(json("not a list"));
  EXPECT_TRUE(model.calendar().empty());
}

TEST(ModelQueries, CamerasAndSharersLeaveOutTheOwnAndBlockedUsers) {
  const json people = {{{"id", 1}, {"voice", 7}, {"camera", true}},
                       {{"id", 2}, {"voice", 7}, {"camera", true}, {"share", true}},
                       {{"id", 3}, {"voice", 7}, {"camera", true}},
                       {{"id", 4}, {"voice", 8}, {"camera", true}, {"share", true}},
                       {{"id", 5}, {"voice", 7}, {"camera", 1}, {"share", true}}};
  const StateModel model = model_of(json{{"blocked", {3}}}, people);
  // User 1 is passed as the own user, 3 is blocked by the state, 4 sits in another room, and a
  // camera of 1 is not the boolean true, so only 2 remains.
  EXPECT_EQ(model.visible_cameras(7, 1), (Ids{2}));
  EXPECT_EQ(model.sharers_in(7, 2), (Ids{5}));
  // No user has id 0, so nobody is left out as the own user.
  EXPECT_EQ(model.sharers_in(7, 0), (Ids{2, 5}));
}

TEST(ModelQueries, SoundsRolesAndMentionsKeepServerOrderWithinTheirSpace) {
  const json state = json::parse(R"({
    "sounds": [{"id": 1, "gid": 5, "name": "гонг"}, {"id": 2, "gid": 6}, {"id": 3, "gid": 5}],
    "roles": [{"id": 1, "gid": 5, "name": "Админ"}, {"id": 3, "gid": 6}, {"id": 2, "gid": 5}],
    "people": [{"id": 1, "login": "me"}, {"id": 2, "login": "ann", "name": "Аня"}, {"id": 4, "login": "eve"}],
    "profiles": [{"gid": 5, "uid": 4, "name": "ева"}],
    "members": [{"gid": 5, "uid": 2}, {"gid": 6, "uid": 9}, {"gid": 5, "uid": 1}, {"gid": 5, "uid": 4},
                {"gid": 5, "uid": 8}]})");
  const StateModel model = model_of(state);
  EXPECT_EQ(ids_of(model.sounds_of(5)), (Ids{1, 3}));
  Ids roles;
  for (std::size_t at : model.roles_of(5)) roles.push_back(model.roles()[at].id);
  EXPECT_EQ(roles, (Ids{1, 2}));
  // User 1 is the own user and is skipped; user 9 belongs to space 6. Members 2, 4 and 8 remain,
  // in the order of the "members" list.
  const auto mentions = model.member_mentions(5, 1);
  ASSERT_EQ(mentions.size(), 3u);
  EXPECT_EQ(mentions[0].user, 2);
  EXPECT_EQ(mentions[0].name, "Аня");
  EXPECT_EQ(mentions[1].name, "ева");  // the look in that space
  EXPECT_EQ(mentions[1].login, "eve");
  EXPECT_EQ(mentions[2].user, 8);  // a member without a person record: no name, no login
  EXPECT_EQ(mentions[2].login, "");
}

TEST(ModelQueries, RoomTitlesNameConversationsByTheirPeopleAndServerRoomsByTheirServer) {
  const json state = json::parse(R"({
    "spaces": [{"id": 5, "name": "Клуб"}, {"id": 6, "other": 2}, {"id": 8, "name": "Друзья", "other": -1},
               {"id": 9, "other": 77}],
    "people": [{"id": 2, "login": "ann", "name": "Аня"}],
    "rooms": [{"id": 10, "gid": 5, "name": "Общий"}, {"id": 11, "gid": 5, "name": "голос", "voice": 1},
              {"id": 20, "gid": 6}, {"id": 30, "gid": 8}, {"id": 40, "gid": 9}, {"id": 50, "gid": 404, "name": "x"}]})");
  const StateModel model = model_of(state);
  struct Shown {
    std::int64_t room;
    std::string label, place, haystack;
    bool operator==(const Shown&) const = default;
  };
  std::vector<Shown> shown;
  for (const auto& title : model.room_titles())
    shown.push_back({model.rooms()[title.room].id, title.label, title.place, title.haystack});
  // Voice room 11 gets no title. The haystack is the label and the place in lower case, Cyrillic
  // included, joined by one space, so it ends in a space when room 50's unknown space leaves the
  // place empty. A direct conversation's label is the name, two spaces, "@" and the login.
  EXPECT_EQ(shown, (std::vector<Shown>{
                       {10, "# Общий", "Клуб", "# общий клуб"},
                       {20, "Аня  @ann", "Личные сообщения", "аня  @ann личные сообщения"},
                       {30, "Друзья", "Групповая беседа", "друзья групповая беседа"},
                       {40, "  @", "Личные сообщения", "  @ личные сообщения"},  // a partner the state does not know
                       {50, "# x", "", "# x "},
                   }));
}
