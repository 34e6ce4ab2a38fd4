/*
 * Loads a hand-written state document into StateModel, applies presence messages beside it, and
 * checks what the lookups and derived lists answer. A state load replaces the records of the
 * previous state, while presence is kept apart and survives it. Several lookups return positions
 * in the model's own lists, which the tests turn back into ids before comparing. Member sections
 * depend on both inputs, so a model updated by presence messages is compared with one built
 * afresh.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "state/model/model.h"

using Json = nlohmann::json;

namespace {
// Returns a new document on each call, so a test may add members or badges to its own copy. Some
// fields hold the wrong type, such as the text role and float mask of space 6. Bob's badge in
// space 6 names role 40, a role of space 5, and the member sections of space 6 depend on that
// mismatch.
Json community() {
  return Json::parse(R"({
    "t": "state",
    "spaces": [{"id": 5, "name": "Клуб", "icon": "", "other": 0, "owner": 1, "role": 2, "position": 1000, "perms": 255},
               {"id": 6, "name": "Боб", "other": 2, "role": "2", "perms": 3.0},
               "not a record"],
    "rooms": [{"id": 10, "gid": 5, "name": "общий", "voice": 0, "latest": 4, "seen": 4},
              {"id": 11, "gid": 5, "name": "новости", "locked": 1, "latest": 9, "seen": 3, "perms": 31},
              {"id": 12, "gid": 5, "name": "голос", "voice": 1, "stage": 1},
              {"id": 20, "gid": 6, "name": "личное", "latest": 2, "seen": 2, "perms": 18446744073709551615}],
    "people": [{"id": 1, "login": "alice", "name": "Алиса", "color": 3, "decor": 2, "avatar": "a1"},
               {"id": 2, "login": "bob", "name": "Боб", "status": "занят"},
               {"id": 3, "login": "carol", "name": 7}],
    "profiles": [{"gid": 5, "uid": 2, "name": "Бобби", "color": 5}],
    "members": [{"gid": 5, "uid": 1}, {"gid": 5, "uid": 2, "timeout": 99, "server_mute": 1},
                {"gid": 6, "uid": 1}, {"gid": 6, "uid": 2}, {"gid": 5, "uid": 3}],
    "roles": [{"id": 40, "gid": 5, "name": "Модераторы", "hoist": 1, "priority": 2, "color": 4},
              {"id": 41, "gid": 5, "name": "Все", "hoist": true, "priority": 1},
              {"id": 42, "gid": 5, "name": "Гости", "hoist": 1, "priority": 0}],
    "badges": [{"gid": 5, "uid": 2, "role_id": 40}, {"gid": 5, "uid": 2, "role_id": 41}, {"gid": 6, "uid": 2, "role_id": 40}],
    "blocked": [3, "4", 5.0],
    "contacts": [{"sender": 1, "target": 2, "accepted": 1}],
    "calendar": [{"id": 1, "gid": 5, "rid": 12, "name": "Встреча", "at": 100, "minutes": 60}],
    "sounds": [{"id": "s-1", "gid": 5, "name": "Гонг"}, {"id": 7, "gid": 5}]
  })");
}

Json online(const Json& people) { return Json{{"t", "online"}, {"people", people}}; }
}  // namespace

TEST(StateModel, ReadsEveryRecordOfAStateWithItsTypesAndSkipsWhatIsNotARecord) {
  StateModel model;
  EXPECT_FALSE(model.has_state());
  model.rebuild(community());
  EXPECT_TRUE(model.has_state());

  ASSERT_EQ(model.spaces().size(), 2u);
  EXPECT_FALSE(model.space(5)->is_conversation());
  EXPECT_TRUE(model.space(6)->is_conversation());
  EXPECT_EQ(model.space(7), nullptr);
  // The own rights and rank; a mask or role of another type reads as none.
  EXPECT_EQ(model.space(5)->perms, 255);
  EXPECT_EQ(model.space(5)->role, 2);
  EXPECT_EQ(model.space(5)->position, 1000);
  // An absent mask is kept apart from a mask of 0: 3.0 is not an integer, so the optional stays
  // empty, while the text role "2" becomes plain 0.
  EXPECT_FALSE(model.space(6)->perms.has_value());
  EXPECT_EQ(model.space(6)->role, 0);

  const ModelRoom* news = model.room(11);
  ASSERT_NE(news, nullptr);
  EXPECT_EQ(news->space, 5);
  EXPECT_TRUE(news->locked);
  EXPECT_FALSE(news->voice);
  EXPECT_EQ(news->perms, 31);
  EXPECT_TRUE(model.room(12)->voice);
  EXPECT_TRUE(model.room(12)->stage);
  // A missing mask and one above the signed range both grant everything.
  EXPECT_FALSE(model.room(10)->perms.has_value());
  EXPECT_FALSE(model.room(20)->perms.has_value());

  EXPECT_EQ(model.person(1)->look.color, 3);
  EXPECT_EQ(model.person(1)->look.decor, 2);
  EXPECT_EQ(model.login(2), "bob");
  EXPECT_EQ(model.login(99), "");
  EXPECT_EQ(model.person(3)->look.name, "");  // a name that is not text reads empty

  EXPECT_EQ(model.member(5, 2)->timeout, 99);
  EXPECT_TRUE(model.member(5, 2)->server_mute);
  EXPECT_EQ(model.member(7, 2), nullptr);
  EXPECT_TRUE(model.role(40)->hoist);
  EXPECT_FALSE(model.role(41)->hoist);  // only the integer 1 sets a flag

  // Only integers are blocked ids.
  EXPECT_EQ(std::vector<ModelId>(model.blocked().begin(), model.blocked().end()), std::vector<ModelId>{3});
  EXPECT_TRUE(model.is_blocked(3));
  EXPECT_FALSE(model.is_blocked(4));
  EXPECT_TRUE(model.contacts()[0].accepted);
  EXPECT_EQ(model.calendar()[0].room, 12);
  // A sound's id goes back to the service as it came, text or number.
  ASSERT_EQ(model.sounds().size(), 2u);
  EXPECT_EQ(model.sounds()[0].key, "s-1");
  EXPECT_EQ(model.sounds()[1].key, 7);
  EXPECT_EQ(model.sounds()[1].name, "");
}

TEST(StateModel, APersonLooksAsTheirProfileInItsSpaceAndAsThemselvesElsewhere) {
  StateModel model;
  model.rebuild(community());
  struct Case {
    ModelId user, space;
    const char* name;
    std::int64_t color;
  } cases[] = {
      {2, 5, "Бобби", 5},  // the profile stands for the whole look: no status from the person
      {2, 6, "Боб", 0},
      {2, 0, "Боб", 0},
      {1, 5, "Алиса", 3},
  };
  for (const Case& c : cases) {
    // look() prefers the profile stored for this user and space and falls back to the person.
    // Space 0 has no profile, so it yields the person's own look.
    const ModelLook* look = model.look(c.user, c.space);
    ASSERT_NE(look, nullptr) << c.user << " in " << c.space;
    EXPECT_EQ(look->name, c.name) << c.user << " in " << c.space;
    EXPECT_EQ(look->color, c.color) << c.user << " in " << c.space;
  }
  // The profile has no status, and the person's is not merged in: the status is empty in space 5
  // and filled in space 6.
  EXPECT_EQ(model.look(2, 5)->status, "");
  EXPECT_EQ(model.look(2, 6)->status, "занят");
  EXPECT_EQ(model.look(42, 5), nullptr);
}

TEST(StateModel, LooksUpRoomsMembersAndRolesOfASpaceInDocumentOrder) {
  StateModel model;
  model.rebuild(community());
  std::vector<ModelId> rooms, members;
  for (std::size_t at : model.rooms_of(5)) rooms.push_back(model.rooms()[at].id);
  for (std::size_t at : model.members_of(5)) members.push_back(model.members()[at].user);
  EXPECT_EQ(rooms, (std::vector<ModelId>{10, 11, 12}));
  EXPECT_EQ(members, (std::vector<ModelId>{1, 2, 3}));
  EXPECT_EQ(model.roles_of(5).size(), 3u);
  EXPECT_TRUE(model.roles_of(6).empty());
  auto held = model.roles_of_member(5, 2);
  EXPECT_EQ(std::vector<ModelId>(held.begin(), held.end()), (std::vector<ModelId>{40, 41}));
  EXPECT_TRUE(model.roles_of_member(5, 1).empty());
  EXPECT_EQ(model.first_room(5, false), 10);
  // The flag picks voice rooms: 10 is the first text room of the space and 12 its first voice
  // room. Space 6 has no voice room, and 0 means none was found.
  EXPECT_EQ(model.first_room(5, true), 12);
  EXPECT_EQ(model.first_room(6, true), 0);
}

TEST(StateModel, ASpaceIsUnreadWhileOneOfItsRoomsHasANewerMessageThanItsReadMark) {
  StateModel model;
  model.rebuild(community());
  EXPECT_TRUE(model.space_unread(5));  // room 11: 9 > 3
  EXPECT_FALSE(model.space_unread(6));

  // Marking raises seen from 3 to the room's latest, 9. Room 10 is at 4 and 4 and room 12 has
  // neither value, so the whole space turns read.
  model.mark_room_read(11);
  EXPECT_EQ(model.room(11)->seen, 9);
  EXPECT_FALSE(model.space_unread(5));

  model.set_room_latest(20, 3);
  EXPECT_TRUE(model.space_unread(6));
  model.set_room_latest(99, 3);  // no such room: nothing changes
  model.mark_room_read(20);
  EXPECT_FALSE(model.space_unread(6));
}

TEST(StateModel, PresenceIndexesOccupantsOfEachVoiceRoomAndOutlivesANewState) {
  StateModel model;
  model.apply_presence(online(Json::parse(R"([
    {"id": 2, "voice": 12, "share": true, "hand": 1700000000},
    {"id": 1, "voice": 0, "game": "Шахматы"},
    {"id": 3, "voice": 12, "mute": 1, "hand": true, "presenter": true},
    {"id": 4, "voice": 12.0}
  ])")));
  // The state arrives after presence here. Loading it must leave the presence list and the
  // occupants of room 12 untouched.
  model.rebuild(community());

  std::vector<ModelId> in_room;
  for (std::size_t at : model.occupants_of(12)) in_room.push_back(model.presence()[at].id);
  EXPECT_EQ(in_room, (std::vector<ModelId>{2, 3}));  // a float room is no room
  EXPECT_TRUE(model.occupants_of(0).empty());

  const ModelPresence* two = model.presence_of(2);
  ASSERT_NE(two, nullptr);
  EXPECT_TRUE(two->share);
  EXPECT_TRUE(two->hand);
  EXPECT_EQ(two->hand_order, 1700000000);
  const ModelPresence* three = model.presence_of(3);
  // The same 1 sets a flag such as server_mute in a state record: the two documents have different
  // flag rules.
  EXPECT_FALSE(three->mute);  // only a boolean counts
  EXPECT_TRUE(three->hand);
  EXPECT_TRUE(three->presenter);
  EXPECT_EQ(model.presence_of(1)->game, "Шахматы");
  EXPECT_TRUE(model.is_online(1));
  EXPECT_FALSE(model.is_online(9));

  model.apply_presence(online(Json::array()));
  EXPECT_TRUE(model.occupants_of(12).empty());
  EXPECT_EQ(model.presence_of(2), nullptr);
  EXPECT_EQ(model.person(2)->login, "bob");
}

TEST(StateModel, ADocumentOfAnotherShapeLeavesAnEmptyModel) {
  for (const Json& state : {Json(), Json::array({1}), Json("state"),
                            Json{{"spaces", "x"}, {"rooms", Json::object()}, {"people", 5}}}) {
    StateModel model;
    // The model is filled first, so a record or derived answer that outlived the second load would
    // show. Space 5 starts unread through room 11, which the last check relies on.
    model.rebuild(community());
    model.rebuild(state);
    EXPECT_TRUE(model.spaces().empty()) << state.dump();
    EXPECT_TRUE(model.rooms().empty()) << state.dump();
    EXPECT_EQ(model.person(1), nullptr) << state.dump();
    EXPECT_FALSE(model.space_unread(5)) << state.dump();
  }
}

namespace {
struct Shown {
  ModelId section;
  std::vector<ModelId> users;
  bool operator==(const Shown&) const = default;
};
// Reduces the sections to ids and users so they compare with ==. A section id is a role id or one
// of the two MODEL_ constants for online and offline members.
std::vector<Shown> shown(const StateModel& model, ModelId space) {
  std::vector<Shown> out;
  for (const ModelMemberSection& section : model.member_sections(space)) {
    Shown s{section.id, {}};
    for (const ModelMemberRow& row : section.rows) s.users.push_back(row.user);
    out.push_back(s);
  }
  return out;
}
}  // namespace

TEST(StateModel, MemberSectionsPutOnlineMembersUnderTheirTopHoistedRoleAndFollowPresence) {
  Json state = community();
  // 3 holds both hoisted roles: the higher priority (40) places them; 1 holds none.
  state["badges"].push_back({{"gid", 5}, {"uid", 3}, {"role_id", 42}});
  // The higher role is added second, so taking the first badge would place user 3 under 42.
  state["badges"].push_back({{"gid", 5}, {"uid", 3}, {"role_id", 40}});
  StateModel model;
  model.rebuild(state);
  model.apply_presence(online(Json::parse(R"([{"id": 3}, {"id": 1}])")));

  // Sections run by falling priority, 2 for role 40 and 0 for 42, then online, then offline. Role
  // 41 gets none, as its hoist is not the integer 1; 42 stays although empty.
  EXPECT_EQ(shown(model, 5), (std::vector<Shown>{{40, {3}}, {42, {}}, {MODEL_ONLINE_SECTION, {1}},
                                                  {MODEL_OFFLINE_SECTION, {2}}}));
  // This reference points into sections the model keeps, so member_sections must not return a
  // copy. It is used before the next presence message moves the rows.
  const ModelMemberRow& three = model.member_sections(5)[0].rows[0];
  EXPECT_EQ(model.roles()[three.top_role].id, 40);

  // Bob comes online, Alice leaves: only their rows move, and they keep document order.
  model.apply_presence(online(Json::parse(R"([{"id": 3}, {"id": 2}])")));
  // Bob's badges are 40 and 41, and only 40 is hoisted. He goes ahead of user 3 because the
  // members list has him first.
  EXPECT_EQ(shown(model, 5), (std::vector<Shown>{{40, {2, 3}}, {42, {}}, {MODEL_ONLINE_SECTION, {}},
                                                  {MODEL_OFFLINE_SECTION, {1}}}));

  // The same sections as a fresh build from the same documents.
  StateModel fresh;
  fresh.rebuild(state);
  fresh.apply_presence(online(Json::parse(R"([{"id": 3}, {"id": 2}])")));
  EXPECT_EQ(shown(fresh, 5), shown(model, 5));

  // In the conversation Bob's badge names a hoisted role of another space:
  // online he is listed nowhere there, offline Alice is.
  EXPECT_EQ(shown(model, 6), (std::vector<Shown>{{MODEL_ONLINE_SECTION, {}}, {MODEL_OFFLINE_SECTION, {1}}}));
}

TEST(StateModel, MemberSectionsMovedRowByRowMatchAFreshBuildAfterRandomPresenceChanges) {
  Json state = community();
  // Users divisible by 3 get role 40 and those divisible by 4 get role 42, so 12, 24, 36 and 48
  // hold both and the priority decides.
  for (int user = 10; user < 60; ++user) {
    state["members"].push_back({{"gid", 5}, {"uid", user}});
    if (user % 3 == 0) state["badges"].push_back({{"gid", 5}, {"uid", user}, {"role_id", 40 + user % 3}});
    if (user % 4 == 0) state["badges"].push_back({{"gid", 5}, {"uid", user}, {"role_id", 42}});
  }
  StateModel kept;
  kept.rebuild(state);
  // Asking once before presence arrives gives this model sections to keep, so the rounds exercise
  // their update and not a first build.
  kept.member_sections(5);
  std::uint32_t seed = 12345;
  for (int round = 0; round < 40; ++round) {
    Json people = Json::array();
    for (int user = 1; user < 60; ++user) {
      // A fixed seed and unsigned arithmetic, which wraps by definition, give the same sequence on
      // each run. The top bit puts about half the users online; the low bits of such a generator
      // repeat after few steps.
      seed = seed * 1664525u + 1013904223u;
      if (seed >> 31) people.push_back({{"id", user}});
    }
    kept.apply_presence(online(people));
    StateModel fresh;
    fresh.rebuild(state);
    fresh.apply_presence(online(people));
    ASSERT_EQ(shown(kept, 5), shown(fresh, 5)) << "round " << round;
  }
}
