// What others see of a person online: the availability they chose, the
// game they play, and the reactions they show in a call.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "demo_people.h"

namespace {

// Checks how one person's availability, game and call reactions show up in the event logs of
// others. The tests change something as one person and then wait in a viewer's log for a presence
// list, or a call reaction, that shows it. Viewers sign in first so that they are connected when
// the change goes out, and waiting moves on past older lists, so a state seen earlier cannot
// satisfy a later check.
class PresenceAndReactions : public DemoPeople {
 protected:
  Json entry_of(Client& viewer, const std::string& login, const std::function<bool(const Json&)>& holds) {
    return next_presence(viewer, id_of(login), holds);
  }
  static bool listed(const Json& online, std::int64_t user) {
    for (const auto& p : online["people"])
      if (p["id"] == user) return true;
    return false;
  }
};

}  // namespace

TEST_F(PresenceAndReactions, TheChosenAvailabilityReachesEveryoneAndTheOwnEntry) {
  Client& alice = as("alice");
  // The saved availability goes out with the sign-in.
  std::filesystem::create_directories(home_.path() / "computer-boris");
  // The folder name has to match the one as() builds, and the file has to exist before as("boris")
  // creates the client that reads it.
  std::ofstream(home_.path() / "computer-boris" / "settings.json") << R"({"availability": 1})";
  Client& boris = as("boris");
  EXPECT_FALSE(entry_of(alice, "boris", [](const Json& p) { return p["mode"] == 1; }).is_null());
  // Boris starts at 1 from his settings, so 2, 1 and 0 each change the current value.
  for (std::int64_t mode : {2, 1, 0}) {
    boris.send(availability_request(mode));
    EXPECT_FALSE(entry_of(alice, "boris", [&](const Json& p) { return p["mode"] == mode; }).is_null()) << mode;
    EXPECT_FALSE(entry_of(boris, "boris", [&](const Json& p) { return p["mode"] == mode; }).is_null()) << mode;
  }
}

TEST_F(PresenceAndReactions, AnInvisiblePersonIsListedOnlyToThemselves) {
  Client& alice = as("alice");
  Client& boris = as("boris");
  boris.send(activity_request("Шахматы"));
  // Besides giving him a game to hide, this moves alice's log past any list from before boris
  // signed in. Such a list lacks him too and would satisfy the last check too early.
  ASSERT_FALSE(entry_of(alice, "boris", [](const Json& p) { return p["game"] == "Шахматы"; }).is_null());
  boris.send(availability_request(3));
  const Json own = entry_of(boris, "boris", [](const Json& p) { return p["mode"] == 3; });
  EXPECT_EQ(own["game"], "") << "an invisible person plays nothing anyone sees";
  // Being absent from the list is what counts here, so the whole event is searched instead of
  // waiting for an entry.
  const Json seen = alice.events().next([&](const Json& e) {
    return EventLog::type_of(e) == "online" && !listed(e, id_of("boris"));
  });
  EXPECT_FALSE(seen.is_null());
}

TEST_F(PresenceAndReactions, TheDetectedGameReachesOthersCutAndIsGoneWithTheLastConnection) {
  Client& alice = as("alice");
  struct Case {
    std::string label, shown;
  };
  std::string fifty;
  for (int i = 0; i < 50; ++i) fifty += "ы";
  // Each label replaces the one before. Fifty letters are 100 bytes, and the expected text is the
  // first 80 bytes, which are 40 whole letters; the empty label clears the game.
  const Case cases[] = {
      {"  Шахматы  ", "Шахматы"},
      {fifty, fifty.substr(0, 40 * 2)},  // 40 letters of two bytes each
      {"", ""},
  };
  for (const auto& c : cases) {
    as("boris").send(activity_request(c.label));
    EXPECT_FALSE(entry_of(alice, "boris", [&](const Json& p) { return p["game"] == c.shown; }).is_null())
        << c.label;
  }
  // The last case cleared the game, so it is set again to have something to lose.
  as("boris").send(activity_request("Шахматы"));
  ASSERT_FALSE(entry_of(alice, "boris", [](const Json& p) { return p["game"] == "Шахматы"; }).is_null());
  service_->drop_connections();  // everyone comes back; boris's game does not
  // The "ready" of the first sign-in was already taken by as(), so this one belongs to the new
  // connection, which the client makes by itself.
  ASSERT_FALSE(next(as("boris"), "ready").is_null());
  EXPECT_FALSE(entry_of(alice, "boris", [](const Json& p) { return p["game"] == ""; }).is_null());
}

TEST_F(PresenceAndReactions, ACallReactionReachesEveryoneInTheCallOnly) {
  Client& alice = as("alice");
  Client& boris = as("boris");
  Client& vera = as("vera");
  for (Client* c : {&alice, &boris}) {
    c->send(join_voice_request(12, false, false, false));
    // Both must be in the call before the reaction is sent, since it goes only to those already
    // there.
    ASSERT_FALSE(next(*c, "voice", 12).is_null());
  }
  alice.send(call_reaction_request(12, "👍"));
  for (Client* c : {&alice, &boris}) {
    const Json reaction = next(*c, "call_reaction", 12);
    EXPECT_EQ(reaction["user"], id_of("alice"));
    EXPECT_EQ(reaction["emoji"], "👍");
  }
  // From outside the call, or for another room, nothing goes out.
  vera.send(call_reaction_request(12, "🔥"));
  alice.send(call_reaction_request(13, "🔥"));
  alice.send(call_reaction_request(12, std::string(40, 'x')));
  boris.send(call_reaction_request(12, "🎉"));
  // Had vera's reaction or the 40-character one reached alice ahead of boris's, it would be
  // returned here instead of "🎉".
  EXPECT_EQ(next(alice, "call_reaction", 12)["emoji"], "🎉");
  for (const auto& e : vera.events().all()) EXPECT_NE(EventLog::type_of(e), "call_reaction");
}
