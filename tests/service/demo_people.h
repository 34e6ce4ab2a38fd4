// Several demo people signed in at once, each from an app-data folder of
// their own (as on their own computers), against one loopback service.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "service_model.h"
#include "session_harness.h"

class DemoPeople : public SessionTest {
 protected:
  // Signs `login` in with the demo password and waits for "ready".
  Client& as(const std::string& login) {
    auto& slot = people_[login];
    if (slot) return *slot;
    std::string password;
    for (const auto& a : demo_accounts())
      if (login == a.login) password = a.password;
    // A loaded machine may answer slowly; these tests are not about silence.
    SessionConfig c = config();
    c.timing.ping_interval = 1000ms;
    c.timing.silence_limit = 10000ms;
    slot = std::make_unique<Client>(home_.path() / ("computer-" + login), std::move(c));
    EXPECT_FALSE(slot->events().next_type("login").is_null()) << login;
    slot->send(login_request(login, password, "", ""));
    EXPECT_FALSE(slot->events().next_type("ready").is_null()) << login;
    return *slot;
  }
  std::int64_t id_of(const std::string& login) const { return service_->user_id(login); }

  // The next event of `type` (and, when given, for `room`); null on time-out.
  static nlohmann::json next(Client& client, const std::string& type, std::int64_t room = 0) {
    return client.events().next([&](const nlohmann::json& e) {
      return EventLog::type_of(e) == type && (room == 0 || e.value("room", std::int64_t{0}) == room);
    });
  }
  // The next "post" of a room, or null.
  static nlohmann::json next_post(Client& client, std::int64_t room) { return next(client, "post", room); }
  // The next "state" that satisfies `holds`, or null.
  static nlohmann::json next_state(Client& client, const std::function<bool(const nlohmann::json&)>& holds) {
    return client.events().next([&](const nlohmann::json& e) { return EventLog::type_of(e) == "state" && holds(e); });
  }
  // The next presence list in which the entry of `user` satisfies `holds`, or null.
  static nlohmann::json next_presence(Client& client, std::int64_t user,
                                      const std::function<bool(const nlohmann::json&)>& holds) {
    nlohmann::json found;
    client.events().next([&](const nlohmann::json& e) {
      if (EventLog::type_of(e) != "online") return false;
      for (const auto& p : e.value("people", nlohmann::json::array()))
        if (p.value("id", std::int64_t{0}) == user && holds(p)) {
          found = p;
          return true;
        }
      return false;
    });
    return found;
  }
  static bool has_space(const nlohmann::json& state, std::int64_t space) {
    for (const auto& s : state.value("spaces", nlohmann::json::array()))
      if (s.value("id", std::int64_t{0}) == space) return true;
    return false;
  }

 private:
  std::map<std::string, std::unique_ptr<Client>> people_;
};
