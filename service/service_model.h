// The loopback service's data: people, spaces, rooms, messages and uploads.
// Plain records so the demo community and the tests can fill them; the
// program keeps them in its state folder (service_store.h).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "service_pictures.h"
#include "service_community.h"
#include "service_roles.h"
#include "service_moderation.h"

// Passwords and recovery keys are kept only as salted PBKDF2 digests, so the
// stored community never holds them in the clear.
struct ServiceSecret {
  std::string salt, digest;  // hex; both empty: no secret set
  bool empty() const { return digest.empty(); }
};
ServiceSecret make_secret(const std::string& plain);
bool secret_matches(const ServiceSecret& secret, const std::string& plain);

struct ServiceUser {
  std::int64_t id = 0;
  std::string login, name;
  ServiceSecret password, recovery;
  std::int64_t color = 0;
  std::string status;
  // The look others see ("avatar" and "banner" as the client sent them).
  std::string bio, avatar, banner;
  std::int64_t decor = 0;
  // The second factor: the Base32 TOTP secret while it is on, the one being
  // set up (and when that began), the last time step a code was taken for,
  // and the unused backup codes as digests.
  std::string totp_secret, totp_pending;
  std::int64_t totp_pending_at = 0, totp_last_step = 0;
  std::vector<ServiceSecret> backup_codes;
};

// A person's look in one space, overriding the account-wide one there.
struct ServiceProfile {
  std::int64_t space = 0, user = 0;
  std::string name, bio, status, avatar, banner;
  std::int64_t color = 0, decor = 0;
};

struct ServiceContact {
  std::int64_t sender = 0, target = 0;
  bool accepted = false;
};

struct ServiceSpace {
  std::int64_t id = 0;
  std::string name;
  std::int64_t owner = 0;
  std::vector<std::int64_t> members;
  bool conversation = false;  // a direct conversation between its two members
  bool group = false;         // a group conversation of friends
  std::string icon;           // "" or Base64 picture data
};

struct ServiceRoom {
  std::int64_t id = 0;
  std::int64_t space = 0;
  std::string name, topic, category;
  bool voice = false;
  bool stage = false;          // a voice room where only presenters speak
  std::int64_t moderator = 0;  // who gives the floor on a stage
};

struct ServiceReaction {
  std::string emoji;
  std::int64_t uid = 0;
};

struct ServiceMessage {
  std::int64_t id = 0, room = 0, uid = 0, at = 0, reply = 0;
  std::string body, file, filename;
  std::int64_t size = 0;  // the attached file's bytes
  std::string emote;      // a server emoji's image key, posted as a sticker
  bool large = false;
  bool edited = false;
  bool pinned = false;
  bool deleted = false;
  std::vector<ServiceReaction> reactions;
};

// What the service knows of one uploaded file; its bytes are kept apart.
struct ServiceUpload {
  std::string name;
  std::int64_t size = 0;
  std::int64_t owner = 0;  // who sent it, counted against their quota
};

struct ServiceModel {
  std::vector<ServiceUser> users;
  std::vector<ServiceSpace> spaces;
  std::vector<ServiceRoom> rooms;
  std::vector<ServiceMessage> messages;
  std::vector<ServiceContact> contacts;
  std::vector<ServiceProfile> profiles;
  std::vector<std::pair<std::int64_t, std::int64_t>> blocks;           // (who blocked, whom)
  std::map<std::string, ServiceUpload> uploads;                        // by file id
  std::map<std::pair<std::int64_t, std::int64_t>, std::int64_t> seen;  // (user, room) -> message id
  ServiceAccess access;                                                // roles, badges, audit log
  std::int64_t next_user = 100, next_message = 1000;
  ServiceCommunity community;
  ServiceModeration moderation;
  // Messages changed since the store last wrote them: every mutable lookup
  // and every new message marks its id, so a request writes only those rows.
  std::set<std::int64_t> changed_messages;
  // The digests of bots' tokens as stored; a bot's token itself is handed to
  // its owner once and never kept (by the bot's user id).
  std::map<std::int64_t, std::string> bot_token_digests;
  // The pictures the states sent name by key, for "art" to answer; kept in
  // memory only, as the keys are digests of the stored pictures.
  mutable ServicePictures pictures;

  const ServiceUser* user(std::int64_t id) const;
  const ServiceUser* user_by_login(const std::string& login) const;
  ServiceUser* user_by_login(const std::string& login);
  const ServiceRoom* room(std::int64_t id) const;
  const ServiceMessage* message(std::int64_t id) const;
  // Marks the message changed (see `changed_messages`).
  ServiceMessage* message(std::int64_t id);
  void mark_message(std::int64_t id) { changed_messages.insert(id); }
  const ServiceSpace* space(std::int64_t id) const;
  bool is_member(std::int64_t uid, std::int64_t space) const;
  // `uid` made the space (a conversation's starter too).
  bool is_owner(std::int64_t uid, std::int64_t space) const;
  // `uid` owns the space and it is a server, not a conversation.
  bool owns_server(std::int64_t uid, std::int64_t space) const;
  // `uid` holds PERM_VIEW in the room now.
  bool can_see_room(std::int64_t uid, std::int64_t room) const;
  // The members who may view the room: whom its posts, typing and edits reach.
  std::vector<std::int64_t> room_audience(std::int64_t room) const;

  ServiceUser& add_user(const std::string& login, const std::string& password, const std::string& name);
  ServiceMessage& add_message(std::int64_t room, std::int64_t uid, const std::string& body, std::int64_t at = 0);

  // Adds the emoji of `uid` to a message, or takes it away when it is there.
  void toggle_reaction(ServiceMessage& m, std::int64_t uid, const std::string& emoji);

  // The record every list and "post" carries, with each key the client reads:
  // "quote" is the answered message's text, "size" the attachment's bytes.
  nlohmann::json message_record(const ServiceMessage& m) const;
  // The "state" message as `uid` sees it.
  nlohmann::json state_for(std::int64_t uid) const;
  // Up to 60 messages of a room older than `before` (0: the newest), oldest first.
  nlohmann::json history(std::int64_t room, std::int64_t before) const;
  // "found": up to 40 messages whose body or file name contains the query
  // (its "from:me" and "has:file" tokens understood), newest first, older than `before`.
  nlohmann::json search(std::int64_t uid, std::int64_t room, bool all, const std::string& query,
                        std::int64_t before) const;
  // "pins": the pinned messages of a room, oldest first.
  nlohmann::json pins(std::int64_t room) const;

  // The whole model as one document and back; `from_document` leaves the
  // model untouched and answers false when the document does not read whole.
  // Without messages the document is small: the store writes messages row by
  // row (message_document) and everything else from this.
  nlohmann::json to_document(bool with_messages = true) const;
  bool from_document(const nlohmann::json& document);
  static nlohmann::json message_document(const ServiceMessage& m);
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
