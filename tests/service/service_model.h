// The loopback service's data: people, spaces, rooms and messages, kept in
// memory. Plain records so the demo community and the tests can fill them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

struct ServiceUser {
  std::int64_t id = 0;
  std::string login, password, name, recovery;
  std::int64_t color = 0;
  std::string status;
};

struct ServiceSpace {
  std::int64_t id = 0;
  std::string name;
  std::int64_t owner = 0;
  std::vector<std::int64_t> members;
  bool conversation = false;  // a direct conversation between its two members
};

struct ServiceRoom {
  std::int64_t id = 0;
  std::int64_t space = 0;
  std::string name, topic, category;
  bool voice = false;
};

struct ServiceMessage {
  std::int64_t id = 0, room = 0, uid = 0, at = 0, reply = 0;
  std::string body, file, filename;
  bool edited = false;
  bool deleted = false;
};

struct ServiceModel {
  std::vector<ServiceUser> users;
  std::vector<ServiceSpace> spaces;
  std::vector<ServiceRoom> rooms;
  std::vector<ServiceMessage> messages;
  std::map<std::pair<std::int64_t, std::int64_t>, std::int64_t> seen;  // (user, room) -> message id
  std::int64_t next_user = 100, next_message = 1000;

  const ServiceUser* user(std::int64_t id) const;
  const ServiceUser* user_by_login(const std::string& login) const;
  const ServiceRoom* room(std::int64_t id) const;
  const ServiceSpace* space(std::int64_t id) const;
  bool is_member(std::int64_t uid, std::int64_t space) const;
  bool can_see_room(std::int64_t uid, std::int64_t room) const;
  std::vector<std::int64_t> room_audience(std::int64_t room) const;

  ServiceUser& add_user(const std::string& login, const std::string& password, const std::string& name);
  ServiceMessage& add_message(std::int64_t room, std::int64_t uid, const std::string& body, std::int64_t at = 0);

  nlohmann::json message_record(const ServiceMessage& m) const;
  // The "state" message as `uid` sees it.
  nlohmann::json state_for(std::int64_t uid) const;
  // Up to 60 messages of a room older than `before` (0: the newest), oldest first.
  nlohmann::json history(std::int64_t room, std::int64_t before) const;
  // "found": up to 40 messages whose body or file name contains the query
  // (its "from:me" and "has:file" tokens understood), newest first, older than `before`.
  nlohmann::json search(std::int64_t uid, std::int64_t room, bool all, const std::string& query,
                        std::int64_t before) const;
};

// The demo community that the service program and the tests start with.
// Its accounts, with their passwords, are listed in demo_community.cpp.
struct DemoAccount {
  const char* login;
  const char* password;
  const char* name;
  const char* recovery;
};
const std::vector<DemoAccount>& demo_accounts();
void load_demo_community(ServiceModel& model);
