/*
 * Answers the account requests of a signed-in user by changing a ServiceModel in place and filling
 * an AccountOutcome with replies, the people whose view needs a refresh, and flags such as changed
 * and secret_refused. handle_account_request offers each request in turn to the second-factor and
 * password code, to profiles, servers and contacts, and to group chats; the first that knows the
 * type takes it, even when it answers with a refusal. The document functions turn parts of the
 * model into JSON and back. Presence, at the end, works on its own ServicePresence and leaves the
 * model alone. Nothing here locks the model or the presence, so calls that share one must not
 * overlap.
 */
#include "service_account.h"

#include <liboath/oath.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <set>
#include <stdexcept>

#include "json_fields.h"
#include "service_limits.h"
#include "service_random.h"

using nlohmann::json;

namespace {
// 20 bytes are 160 bits, which Base32 writes as exactly 32 characters with no padding.
constexpr std::size_t TOTP_SECRET_BYTES = 20;
constexpr std::size_t MIN_PASSWORD_BYTES = 8;
// For server and group names, counted in bytes: 50 Cyrillic letters of two bytes each fill it.
// Profile names are counted in characters instead.
constexpr std::size_t MAX_NAME_BYTES = 100;
// The creator is not counted here, so a new group has 3 to 10 members; group_add allows for that
// with GROUP_MAX_FRIENDS + 1.
constexpr std::size_t GROUP_MIN_FRIENDS = 2, GROUP_MAX_FRIENDS = 9;
// 32 symbols, without I, O, 0 and 1, which are easily misread when a code is copied by hand.
constexpr const char* KEY_ALPHABET = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";

// Each function here that calls liboath calls this first. call_once makes threads that arrive
// together wait until the one initialisation is done.
void init_oath() {
  static std::once_flag once;
  std::call_once(once, [] { oath_init(); });
}

// Strips spaces, tabs and line ends from both ends. A blank text must return before the substr,
// which would throw for a start of npos.
std::string trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so "Я", two bytes long,
// counts once. It does not check that the text is valid UTF-8.
std::size_t utf8_chars(const std::string& s) {
  std::size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

// A fresh random secret in Base32, the form in which the model keeps it and the client receives
// it. Throws when the random generator fails; a failed encoding gives an empty text.
std::string new_totp_secret() {
  init_oath();
  unsigned char raw[TOTP_SECRET_BYTES];
  if (RAND_bytes(raw, sizeof raw) != 1) throw std::runtime_error("the CSPRNG gave no bytes");
  char* encoded = nullptr;
  size_t length = 0;
  std::string out;
  if (oath_base32_encode(reinterpret_cast<const char*>(raw), sizeof raw, &encoded, &length) == OATH_OK && encoded)
    out.assign(encoded, length);
  // liboath allocates the buffer and leaves it to the caller; free accepts the null that a failed
  // encoding may leave.
  std::free(encoded);
  return out;
}

// Replaces the whole set, so codes left from an earlier one stop working. The user keeps a salted
// digest of each; the returned list is the one place where the plain codes, shaped like
// "ABCD-2345", can be read, so it has to go into the reply.
std::vector<std::string> issue_backup_codes(ServiceUser& user) {
  std::vector<std::string> codes;
  user.backup_codes.clear();
  for (std::size_t i = 0; i < BACKUP_CODE_COUNT; ++i) {
    std::string code = random_text(4, KEY_ALPHABET) + "-" + random_text(4, KEY_ALPHABET);
    user.backup_codes.push_back(make_secret(code));
    codes.push_back(code);
  }
  return codes;
}

// The time step whose code `otp` is (this step or one either side), or -1.
std::int64_t totp_step_of(const std::string& secret, const std::string& otp, std::int64_t now) {
  init_oath();
  // liboath takes the number of digits from the text it is given, so the length is fixed here
  // first. This also turns away backup codes of another length before any decoding.
  if (otp.size() != TOTP_DIGITS || secret.empty()) return -1;
  char* raw = nullptr;
  size_t length = 0;
  if (oath_base32_decode(secret.data(), secret.size(), &raw, &length) != OATH_OK || !raw) return -1;
  int offset = 0;
  // The return value tells just how far away the matching step is; the sign comes in offset. With
  // steps of 30 seconds and now = 1000 the current step is 33, and a code from the step before
  // gives offset -1 and the result 32.
  const int found =
      oath_totp_validate2(raw, length, static_cast<time_t>(now), TOTP_STEP_SECONDS, 0, 1, &offset, otp.c_str());
  std::free(raw);
  if (found < 0) return -1;
  return now / TOTP_STEP_SECONDS + offset;
}

// A fresh code of the secret: a step after the last one taken.
bool take_totp_code(ServiceUser& user, const std::string& secret, const std::string& otp, std::int64_t now) {
  const std::int64_t step = totp_step_of(secret, otp, now);
  // Once step 33 was taken, codes of steps 33 and 32 are refused and 34 passes, so one code cannot
  // be used twice. The last step belongs to the user, not to the secret: it stays when the factor
  // is turned off, and a new secret also needs a later step.
  if (step < 0 || step <= user.totp_last_step) return false;
  user.totp_last_step = step;
  return true;
}

json error(const std::string& message) { return {{"t", "error"}, {"message", message}}; }

// Null when there is no such server. The pointer goes into model.spaces, so adding or erasing a
// server there makes it invalid.
ServiceSpace* space_of(ServiceModel& model, std::int64_t id) {
  for (auto& s : model.spaces)
    if (s.id == id) return &s;
  return nullptr;
}
// Null for an unknown id; the pointer holds until model.users grows or shrinks.
ServiceUser* user_of(ServiceModel& model, std::int64_t id) {
  for (auto& u : model.users)
    if (u.id == id) return &u;
  return nullptr;
}
// One above the highest id in use: 1, 2 and 5 give 6, an empty list gives 1. Deleting the newest
// server frees its number for the next one, so whatever drop_space left behind under that id would
// turn up in a new server.
std::int64_t next_space_id(const ServiceModel& model) {
  std::int64_t id = 1;
  for (const auto& s : model.spaces) id = std::max(id, s.id + 1);
  return id;
}
// Room ids start at 10 and, like server ids, can come back after the highest was deleted.
std::int64_t next_room_id(const ServiceModel& model) {
  std::int64_t id = 10;
  for (const auto& r : model.rooms) id = std::max(id, r.id + 1);
  return id;
}
// A contact is stored once, in the direction of the request, so both directions are tried. A
// request not yet accepted does not make friends.
bool are_friends(const ServiceModel& model, std::int64_t a, std::int64_t b) {
  for (const auto& c : model.contacts)
    if (c.accepted && ((c.sender == a && c.target == b) || (c.sender == b && c.target == a))) return true;
  return false;
}

// A member leaves a server: their standing, roles and look there go with them.
void leave_space(ServiceModel& model, std::int64_t space, std::int64_t uid) {
  // Drops the membership itself; the person's messages stay in the rooms.
  if (ServiceSpace* s = space_of(model, space)) std::erase(s->members, uid);
  std::erase_if(model.access.badges, [&](const ServiceBadge& b) { return b.space == space && b.uid == uid; });
  std::erase_if(model.profiles, [&](const ServiceProfile& p) { return p.space == space && p.user == uid; });
  model.moderation.moderators.erase({space, uid});
  model.community.badges.erase({space, uid});
}

// A deleted server takes its rooms, their history and everything set up for it.
void drop_space(ServiceModel& model, std::int64_t space) {
  // Messages, overrides and room flags know their room but not their server. The ids must
  // therefore be gathered while model.rooms still holds the rooms.
  std::set<std::int64_t> rooms;
  for (const auto& r : model.rooms)
    if (r.space == space) rooms.insert(r.id);
  std::erase_if(model.spaces, [&](const ServiceSpace& s) { return s.id == space; });
  std::erase_if(model.rooms, [&](const ServiceRoom& r) { return r.space == space; });
  // Polls and cards are keyed by message id, so they go before the messages that lead to them.
  for (const auto& m : model.messages)
    if (rooms.count(m.room)) {
      model.community.polls.erase(m.id);
      model.community.closed_polls.erase(m.id);
      model.moderation.cards.erase(m.id);
    }
  std::erase_if(model.messages, [&](const ServiceMessage& m) { return rooms.count(m.room) > 0; });
  std::erase_if(model.profiles, [&](const ServiceProfile& p) { return p.space == space; });
  std::erase_if(model.access.roles, [&](const ServiceRole& r) { return r.space == space; });
  std::erase_if(model.access.badges, [&](const ServiceBadge& b) { return b.space == space; });
  std::erase_if(model.access.audit, [&](const ServiceAuditEntry& e) { return e.space == space; });
  ServiceCommunity& c = model.community;
  c.codes.erase(space);
  std::erase_if(c.invites, [&](const ServiceInvite& i) { return i.space == space; });
  std::erase_if(c.events, [&](const ServiceEvent& e) { return e.space == space; });
  std::erase_if(c.emotes, [&](const ServiceEmote& e) { return e.space == space; });
  // Keys here and in the timeouts are pairs that begin with the server id, hence first.first; in
  // bans and moderators the entry's own first is the server.
  std::erase_if(c.badges, [&](const auto& entry) { return entry.first.first == space; });
  ServiceModeration& mod = model.moderation;
  std::erase_if(mod.bots, [&](const ServiceBot& b) { return b.space == space; });
  std::erase_if(mod.overrides, [&](const ServiceOverride& o) { return rooms.count(o.room) > 0; });
  std::erase_if(mod.room_flags, [&](const auto& entry) { return rooms.count(entry.first) > 0; });
  std::erase_if(mod.bans, [&](const auto& entry) { return entry.first == space; });
  std::erase_if(mod.timeouts, [&](const auto& entry) { return entry.first.first == space; });
  std::erase_if(mod.moderators, [&](const auto& entry) { return entry.first == space; });
  mod.filters.erase(space);
}

// The look keys a profile request may change.
struct Look {
  std::string name, bio, status, avatar, banner;
  std::int64_t color = 0, decor = 0;
};
// Fills look from the request and returns the refusal to show, or an empty text when it may be
// used. Callers must not store look after a refusal, as it is filled before the checks run. Texts
// are measured in characters, the two images in bytes.
std::string look_refusal(const json& m, Look& look) {
  look.name = trimmed(text_of(m, "name"));
  look.bio = text_of(m, "bio");
  look.status = text_of(m, "status");
  look.avatar = text_of(m, "avatar");
  look.banner = text_of(m, "banner");
  // The colour wraps into 0 to 7, so 9 becomes 1 and -1 becomes 7, while decor is clamped: 9
  // becomes 3 and -1 becomes 0.
  look.color = int_of(m, "color") & 7;
  look.decor = std::clamp<std::int64_t>(int_of(m, "decor"), 0, 3);
  namespace limit = service_limits;
  if (look.name.empty() || utf8_chars(look.name) > limit::NAME_CHARS) return "Укажите имя до 100 символов";
  if (utf8_chars(look.bio) > limit::BIO_CHARS) return "Раздел «О себе» длиннее 200 символов";
  if (auto refusal = length_refusal(look.status, limit::STATUS_CHARS, "Статус"); !refusal.empty()) return refusal;
  if (look.avatar.size() > limit::AVATAR_CHARS || look.banner.size() > limit::BANNER_CHARS)
    return "Изображение слишком большое";
  return {};
}

// The refresh list for a change of the global look, which is not bound to one server.
std::vector<std::int64_t> everybody(const ServiceModel& model) {
  std::vector<std::int64_t> ids;
  for (const auto& u : model.users) ids.push_back(u.id);
  return ids;
}

// The password (and the second factor when it is on) of a request of the signed-in user.
std::string check_password(ServiceUser& user, const std::string& password, const std::string& otp, std::int64_t now) {
  // The password comes first, so a wrong one uses up neither a TOTP step nor a backup code.
  if (!secret_matches(user.password, password)) return "Неверный пароль";
  return second_factor_refusal(user, otp, now);
}

// Takes the second-factor requests, the recovery key and the password change. Returns false, with
// nothing touched, for any other type, so the next handler can try.
bool handle_factor(ServiceModel& model, ServiceUser& user, const std::string& t, const json& m, std::int64_t now,
                   AccountOutcome& out) {
  if (t == "factor_begin" || t == "factor_disable" || t == "factor_replace" || t == "recovery_key") {
    // Whether the request fits the present state is settled before the password check, so a
    // pointless request costs the user no code.
    if (t == "factor_begin" && !user.totp_secret.empty()) {
      out.replies.push_back(error("Двухфакторный вход уже включён"));
      return true;
    }
    if ((t == "factor_disable" || t == "factor_replace") && user.totp_secret.empty()) {
      out.replies.push_back(error("Двухфакторный вход не включён"));
      return true;
    }
    if (std::string refusal = check_password(user, text_of(m, "password"), text_of(m, "otp"), now); !refusal.empty()) {
      out.replies.push_back(error(refusal));
      out.changed = true;  // a backup code may have been used up
      // A missing code merely asks the client to send one. A wrong password or a wrong code counts
      // as a refused secret.
      out.secret_refused = refusal != SECOND_FACTOR_NEEDED;
      return true;
    }
    out.changed = true;
    if (t == "factor_begin") {
      // The new secret waits in totp_pending and is not asked for until factor_confirm proves that
      // the user's app has it. Asking again replaces the pending secret and restarts its time.
      user.totp_pending = new_totp_secret();
      user.totp_pending_at = now;
      out.replies.push_back({{"t", "factor_setup"}, {"secret", user.totp_pending}, {"security", security_of(user)}});
    } else if (t == "factor_disable") {
      // Backup codes stand in for the second factor and go with it; the recovery key is separate
      // and stays.
      user.totp_secret.clear();
      user.backup_codes.clear();
      out.replies.push_back({{"t", "factor_off"}, {"security", security_of(user)}});
    } else if (t == "factor_replace") {
      json codes = issue_backup_codes(user);
      out.replies.push_back(
          {{"t", "factor_codes"}, {"codes", codes}, {"recovery", false}, {"security", security_of(user)}});
    } else {
      // Stored as a salted digest like the backup codes, so this reply is the one chance to see
      // the key. A new key replaces the former one; "recovery" tells the client which kind of code
      // it received.
      std::string key = random_text(RECOVERY_KEY_CHARS, KEY_ALPHABET);
      user.recovery = make_secret(key);
      out.replies.push_back(
          {{"t", "factor_codes"}, {"codes", json::array({key})}, {"recovery", true}, {"security", security_of(user)}});
    }
    return true;
  }
  if (t == "factor_confirm") {
    // A setup is still good at an age of exactly TOTP_SETUP_SECONDS and stale one second later.
    const bool fresh = !user.totp_pending.empty() && now - user.totp_pending_at <= TOTP_SETUP_SECONDS;
    if (!fresh) {
      out.replies.push_back(error("Настройка устарела, начните заново"));
      return true;
    }
    // Checked against the pending secret, as totp_secret is still empty here in a first setup.
    // Success also records the step, so the code just typed cannot serve again for the next
    // sign-in.
    if (!take_totp_code(user, user.totp_pending, text_of(m, "otp"), now)) {
      out.replies.push_back(error("Неверный код подтверждения"));
      out.secret_refused = true;
      return true;
    }
    user.totp_secret = std::move(user.totp_pending);
    // A moved-from string has an unspecified value; clearing it makes sure the setup cannot be
    // confirmed a second time.
    user.totp_pending.clear();
    json codes = issue_backup_codes(user);
    out.changed = true;
    out.replies.push_back(
        {{"t", "factor_codes"}, {"codes", codes}, {"recovery", false}, {"security", security_of(user)}});
    return true;
  }
  if (t == "password") {
    // The current password is needed even though the user is signed in, and the second factor as
    // well when it is on.
    if (std::string refusal = check_password(user, text_of(m, "old"), text_of(m, "otp"), now); !refusal.empty()) {
      out.replies.push_back(error(refusal));
      out.changed = true;
      out.secret_refused = refusal != SECOND_FACTOR_NEEDED;
      return true;
    }
    if (text_of(m, "new").size() < MIN_PASSWORD_BYTES) {
      out.replies.push_back(error("Пароль должен содержать не менее 8 символов"));
      return true;
    }
    user.password = make_secret(text_of(m, "new"));
    out.changed = true;
    // Among the requests handled here, this one alone asks for sessions to end. The notice is
    // addressed to the user's id through to_users and not put among the replies.
    out.end_sessions = true;
    out.to_users.push_back({{user.id}, {{"t", "password_changed"}}});
    return true;
  }
  (void)model;
  return false;
}

// Takes profiles, servers and contacts. uid must be an existing user, which handle_account_request
// has checked; the global profile relies on it when it writes through self.
bool handle_people(ServiceModel& model, std::int64_t uid, const std::string& t, const json& m, AccountOutcome& out) {
  if (t == "profile" || t == "guild_profile") {
    ServiceUser* self = user_of(model, uid);
    const std::int64_t space = int_of(m, "space");
    if (t == "guild_profile") {
      if (!model.is_member(uid, space)) {
        out.replies.push_back(error("Нет доступа к серверу"));
        return true;
      }
      // Another member's override is only taken away, by whoever may manage
      // the server and outranks them.
      const std::int64_t user = int_of(m, "user") != 0 ? int_of(m, "user") : uid;
      const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
      // Members may always change their own override. For someone else's, three things must hold
      // together: the request is a removal, the sender has MANAGE_SERVER, and the sender stands
      // higher. A manager who sends a new look for another member is refused.
      if (user != uid && (!flag_of(m, "remove") || !(space_rights(model, uid, space, now) & service_rights::MANAGE_SERVER) ||
                          !outranks(space_position(model, uid, space, now), space_position(model, user, space, now)))) {
        out.replies.push_back(error("Недостаточно прав"));
        return true;
      }
      // Taking the old entry out first keeps at most one override per server and member.
      std::erase_if(model.profiles, [&](const ServiceProfile& p) { return p.space == space && p.user == user; });
      if (user != uid) {
        const ServiceUser* reset = model.user(user);
        record_audit(model, space, uid, now, "profile_reset", "@" + (reset ? reset->login : std::string()));
      }
      // The check above lets a request without "remove" through just for the sender's own profile,
      // so the new entry can be filed under uid.
      if (!flag_of(m, "remove")) {
        Look look;
        if (std::string refusal = look_refusal(m, look); !refusal.empty()) {
          out.replies.push_back(error(refusal));
          return true;
        }
        model.profiles.push_back(
            {space, uid, look.name, look.bio, look.status, look.avatar, look.banner, look.color, look.decor});
      }
      // An override shows in this server alone, so its members are refreshed and not everybody.
      const ServiceSpace* s = model.space(space);
      out.refresh = s ? s->members : std::vector<std::int64_t>{uid};
    } else {
      Look look;
      if (std::string refusal = look_refusal(m, look); !refusal.empty()) {
        out.replies.push_back(error(refusal));
        return true;
      }
      // The whole look is replaced, not merged: all seven fields come from this request.
      self->name = look.name;
      self->bio = look.bio;
      self->status = look.status;
      self->avatar = look.avatar;
      self->banner = look.banner;
      self->color = look.color;
      self->decor = look.decor;
      out.refresh = everybody(model);
    }
    out.changed = true;
    return true;
  }
  if (t == "create") {
    const std::string name = trimmed(text_of(m, "name"));
    if (name.empty() || name.size() > MAX_NAME_BYTES) {
      out.replies.push_back(error("Укажите название сервера"));
      return true;
    }
    ServiceSpace s;
    s.id = next_space_id(model);
    s.name = name;
    s.owner = uid;
    s.members = {uid};
    model.spaces.push_back(s);
    // Read once, before either room is added: with 14 as the highest id the text room gets 15 and
    // the voice room 16.
    const std::int64_t room = next_room_id(model);
    // No category: the side bar's sections already name text and voice rooms.
    model.rooms.push_back({room, s.id, "общий", "", "", false});
    model.rooms.push_back({room + 1, s.id, "Голосовой", "", "", true});
    out.changed = true;
    out.refresh = {uid};
    out.replies.push_back({{"t", "open"}, {"space", s.id}});
    return true;
  }
  if (t == "leave" || t == "drop_space") {
    const std::int64_t id = int_of(m, "space");
    const ServiceSpace* s = model.space(id);
    // Conversations and groups share the list of servers but are not left or deleted here; groups
    // have group_leave. Someone who is no member gets the same answer as for an id that does not
    // exist.
    if (!s || s->conversation || s->group || !model.is_member(uid, id)) {
      out.replies.push_back(error("Сервер не найден"));
      return true;
    }
    // A copy, because drop_space erases the server s points to and leave_space shortens its list.
    // The person leaving and the members of a deleted server still have to be refreshed.
    const std::vector<std::int64_t> members = s->members;
    if (t == "leave") {
      // The owner hands the server over or deletes it; leaving would orphan it.
      if (s->owner == uid) {
        out.replies.push_back(error("Владелец не может покинуть сервер: передайте его или удалите"));
        return true;
      }
      leave_space(model, id, uid);
    } else {
      if (!model.owns_server(uid, id)) {
        out.replies.push_back(error("Удалить сервер может только владелец"));
        return true;
      }
      drop_space(model, id);
    }
    out.changed = true;
    out.refresh = members;
    return true;
  }
  if (t == "join") {
    // Known codes are answered with the invitations; this one is none of them.
    out.replies.push_back(error("Приглашение не найдено"));
    return true;
  }
  if (t == "friend") {
    // A non-zero user id wins; the login is looked up just without one.
    const ServiceUser* other =
        int_of(m, "user") ? model.user(int_of(m, "user")) : model.user_by_login(text_of(m, "login"));
    if (!other) {
      out.replies.push_back(error("Пользователь не найден"));
      return true;
    }
    if (other->id == uid) {
      out.replies.push_back(error("Нельзя добавить себя"));
      return true;
    }
    // Someone the other person has blocked gets the same answer as for an unknown user, so the
    // reply does not give the block away.
    for (const auto& [who, whom] : model.blocks)
      if (who == other->id && whom == uid) {
        out.replies.push_back(error("Пользователь не найден"));
        return true;
      }
    // A request that crosses one from the other side accepts it, and a repeated one adds nothing.
    // If 5 has asked 7 and 7 now asks 5, the existing contact becomes accepted and no second one
    // appears.
    bool done = false;
    for (auto& c : model.contacts) {
      if (c.sender == other->id && c.target == uid) {
        c.accepted = true;  // answering their request
        done = true;
      } else if (c.sender == uid && c.target == other->id) {
        done = true;
      }
    }
    if (!done) model.contacts.push_back({uid, other->id, false});
    out.changed = true;
    out.refresh = {uid, other->id};
    return true;
  }
  if (t == "remove" || t == "block" || t == "unblock" || t == "accept") {
    const std::int64_t other = int_of(m, "user");
    if (!model.user(other) || other == uid) {
      out.replies.push_back(error("Пользователь не найден"));
      return true;
    }
    // Matches the contact in either direction, whoever asked first and whether or not it was
    // accepted.
    auto between = [&](const ServiceContact& c) {
      return (c.sender == uid && c.target == other) || (c.sender == other && c.target == uid);
    };
    // Only a request made by the other person can be accepted, so nobody can accept their own.
    // Without such a request the contacts stay as they are.
    if (t == "accept") {
      for (auto& c : model.contacts)
        if (c.sender == other && c.target == uid) c.accepted = true;
    } else if (t == "remove") {
      std::erase_if(model.contacts, between);
    } else if (t == "block") {
      // Blocking also ends a friendship or an open request. Unblocking does not bring it back; the
      // two have to ask again.
      std::erase_if(model.contacts, between);
      if (std::find(model.blocks.begin(), model.blocks.end(), std::pair{uid, other}) == model.blocks.end())
        model.blocks.emplace_back(uid, other);
    } else {
      std::erase(model.blocks, std::pair{uid, other});
    }
    out.changed = true;
    out.refresh = {uid, other};
    return true;
  }
  return false;
}

// Group chats are servers with the group flag set: the creator owns them and they start with one
// unnamed room. All requests but "group" and "group_leave" are for the owner.
bool handle_group(ServiceModel& model, std::int64_t uid, const std::string& t, const json& m, AccountOutcome& out) {
  if (t == "group") {
    // Duplicates and entries that are not integers are dropped before counting, so [5, 5, 7] is
    // two friends and enough for a group.
    std::vector<std::int64_t> users;
    if (auto it = m.find("users"); it != m.end() && it->is_array())
      for (const auto& u : *it)
        if (u.is_number_integer() && std::find(users.begin(), users.end(), u.get<std::int64_t>()) == users.end())
          users.push_back(u.get<std::int64_t>());
    const std::string name = trimmed(text_of(m, "name"));
    if (users.size() < GROUP_MIN_FRIENDS || users.size() > GROUP_MAX_FRIENDS) {
      out.replies.push_back(error("Выберите от 2 до 9 друзей"));
      return true;
    }
    // Refusing uid here, together with the dropped duplicates, means each person is listed once
    // when the creator is put in front.
    for (std::int64_t u : users)
      if (u == uid || !are_friends(model, uid, u)) {
        out.replies.push_back(error("В беседу можно позвать только друзей"));
        return true;
      }
    if (name.empty() || name.size() > MAX_NAME_BYTES) {
      out.replies.push_back(error("Укажите название беседы"));
      return true;
    }
    ServiceSpace s;
    s.id = next_space_id(model);
    s.name = name;
    s.owner = uid;
    s.group = true;
    s.members = {uid};
    s.members.insert(s.members.end(), users.begin(), users.end());
    model.spaces.push_back(s);
    model.rooms.push_back({next_room_id(model), s.id, "", "", "", false});
    out.changed = true;
    out.refresh = s.members;
    out.replies.push_back({{"t", "open"}, {"space", s.id}});
    return true;
  }
  if (t == "group_name" || t == "group_add" || t == "group_remove" || t == "group_leave") {
    ServiceSpace* s = space_of(model, int_of(m, "space"));
    if (!s || !s->group || !model.is_member(uid, s->id)) {
      out.replies.push_back(error("Беседа не найдена"));
      return true;
    }
    // Kept from before the change, so a person who leaves or is removed is refreshed too and sees
    // the group go.
    const std::vector<std::int64_t> before = s->members;
    // Tested before the owner check because every member may leave. When the owner of {1, 5, 7}
    // goes, ownership passes to 5, the first one left.
    if (t == "group_leave") {
      std::erase(s->members, uid);
      if (s->owner == uid && !s->members.empty()) s->owner = s->members.front();
    } else if (s->owner != uid) {
      out.replies.push_back(error("Недостаточно прав"));
      return true;
    } else if (t == "group_name") {
      const std::string name = trimmed(text_of(m, "name"));
      if (name.empty() || name.size() > MAX_NAME_BYTES) {
        out.replies.push_back(error("Укажите название беседы"));
        return true;
      }
      s->name = name;
    } else if (t == "group_add") {
      const std::int64_t other = int_of(m, "user");
      if (!are_friends(model, uid, other)) {
        out.replies.push_back(error("В беседу можно позвать только друзей"));
        return true;
      }
      // Ten people in all, the owner included.
      if (s->members.size() >= GROUP_MAX_FRIENDS + 1) {
        out.replies.push_back(error("В беседе уже 10 участников"));
        return true;
      }
      if (std::find(s->members.begin(), s->members.end(), other) == s->members.end()) s->members.push_back(other);
    } else {
      const std::int64_t other = int_of(m, "user");
      // Ownership is handed on in group_leave alone; removing oneself here would leave the group
      // with an owner who is no member.
      if (other == uid) {
        out.replies.push_back(error("Чтобы выйти, покиньте беседу"));
        return true;
      }
      std::erase(s->members, other);
    }
    out.changed = true;
    out.refresh = before;
    // Together with the earlier members this covers both those who went and those who came, each
    // once.
    for (std::int64_t member : s->members)
      if (std::find(out.refresh.begin(), out.refresh.end(), member) == out.refresh.end()) out.refresh.push_back(member);
    return true;
  }
  return false;
}

json secret_json(const ServiceSecret& s) { return {{"salt", s.salt}, {"digest", s.digest}}; }
// Anything but an object gives a secret with an empty salt and digest.
ServiceSecret secret_from_json(const json& o) {
  if (!o.is_object()) return {};
  return {text_of(o, "salt"), text_of(o, "digest")};
}
}  // namespace

// Uses the same step length and start as totp_step_of, so a code made for now is found there with
// offset 0. Empty when the secret cannot be decoded or the code cannot be made.
std::string totp_code(const std::string& base32_secret, std::int64_t now) {
  init_oath();
  char* raw = nullptr;
  size_t length = 0;
  if (oath_base32_decode(base32_secret.data(), base32_secret.size(), &raw, &length) != OATH_OK || !raw) return {};
  // One byte more than the digits, for the terminating zero liboath writes.
  char code[TOTP_DIGITS + 1] = {};
  const int result = oath_totp_generate(raw, length, static_cast<time_t>(now), TOTP_STEP_SECONDS, 0, TOTP_DIGITS, code);
  std::free(raw);
  return result == OATH_OK ? std::string(code) : std::string();
}

// Empty when the factor is off or the code was right, SECOND_FACTOR_NEEDED when none was sent. A
// right code is spent at once: the TOTP step is recorded or the backup code erased, so the changed
// user must be saved, and a second call with the same code fails.
std::string second_factor_refusal(ServiceUser& user, const std::string& otp, std::int64_t now) {
  if (user.totp_secret.empty()) return {};
  const std::string code = trimmed(otp);
  if (code.empty()) return SECOND_FACTOR_NEEDED;
  if (take_totp_code(user, user.totp_secret, code, now)) return {};
  for (auto it = user.backup_codes.begin(); it != user.backup_codes.end(); ++it)
    if (secret_matches(*it, code)) {
      // The erase invalidates the iterator, so the loop has to end here.
      user.backup_codes.erase(it);
      return {};
    }
  return "Неверный код 2FA";
}

// What the client may know of the sign-in settings: whether they are on and how many backup codes
// remain, without any secret.
json security_of(const ServiceUser& user) {
  return {{"mfa", !user.totp_secret.empty()},
          {"backups", static_cast<std::int64_t>(user.backup_codes.size())},
          {"recovery", !user.recovery.empty()}};
}

// Must list the same types as handle_factor, which holds the checks of passwords and codes; a new
// one there has to be added here too.
bool account_request_checks_secret(const std::string& type) {
  return type == "factor_begin" || type == "factor_disable" || type == "factor_replace" || type == "recovery_key" ||
         type == "factor_confirm" || type == "password";
}

// False means that the user is unknown or that no handler knows the type. True does not mean
// success, as a refusal counts as handled; the result is in out.
bool handle_account_request(ServiceModel& model, std::int64_t uid, const json& message, std::int64_t now,
                            AccountOutcome& out) {
  const std::string t = text_of(message, "t");
  ServiceUser* user = user_of(model, uid);
  if (!user) return false;
  return handle_factor(model, *user, t, message, now, out) || handle_people(model, uid, t, message, out) ||
         handle_group(model, uid, t, message, out);
}

// Keys must match read_account_document. The last TOTP step is written so that a used code stays
// used after loading. A pending setup is not, so it has to be started again.
json account_document(const ServiceUser& u) {
  json codes = json::array();
  for (const auto& c : u.backup_codes) codes.push_back(secret_json(c));
  return {{"bio", u.bio},         {"avatar", u.avatar},           {"banner", u.banner},
          {"decor", u.decor},     {"totp_secret", u.totp_secret}, {"totp_last_step", u.totp_last_step},
          {"backup_codes", codes}};
}

// Expects a freshly made user: the backup codes are added to those already there, so reading twice
// would double them. Anything but an object leaves the user as it is.
void read_account_document(const json& o, ServiceUser& u) {
  if (!o.is_object()) return;
  u.bio = text_of(o, "bio");
  u.avatar = text_of(o, "avatar");
  u.banner = text_of(o, "banner");
  u.decor = int_of(o, "decor");
  u.totp_secret = text_of(o, "totp_secret");
  u.totp_last_step = int_of(o, "totp_last_step");
  if (auto it = o.find("backup_codes"); it != o.end() && it->is_array())
    for (const auto& c : *it) u.backup_codes.push_back(secret_from_json(c));
}

json people_document(const ServiceModel& model) {
  json profiles = json::array(), blocks = json::array();
  for (const auto& p : model.profiles)
    profiles.push_back({{"space", p.space},
                        {"user", p.user},
                        {"name", p.name},
                        {"bio", p.bio},
                        {"status", p.status},
                        {"avatar", p.avatar},
                        {"banner", p.banner},
                        {"color", p.color},
                        {"decor", p.decor}});
  // Two numbers in braces become a JSON array such as [5, 7], blocker first, which is the shape
  // read_people_document looks for.
  for (const auto& [who, whom] : model.blocks) blocks.push_back({who, whom});
  return {{"profiles", profiles}, {"blocks", blocks}};
}

// Adds to what the model already holds, so it is meant for a model without profiles and blocks.
// Malformed entries are skipped one by one and the rest still loads.
void read_people_document(const json& o, ServiceModel& model) {
  if (!o.is_object()) return;
  if (auto it = o.find("profiles"); it != o.end() && it->is_array())
    for (const auto& p : *it)
      if (p.is_object())
        model.profiles.push_back({int_of(p, "space"), int_of(p, "user"), text_of(p, "name"), text_of(p, "bio"),
                                  text_of(p, "status"), text_of(p, "avatar"), text_of(p, "banner"), int_of(p, "color"),
                                  int_of(p, "decor")});
  if (auto it = o.find("blocks"); it != o.end() && it->is_array())
    for (const auto& b : *it)
      if (b.is_array() && b.size() == 2 && b[0].is_number_integer() && b[1].is_number_integer())
        model.blocks.emplace_back(b[0].get<std::int64_t>(), b[1].get<std::int64_t>());
}

// ---- Presence ----

namespace {
// A missing mode or one that is no integer counts as 0. Other values are clamped, so -1 gives 0
// and 7 gives 3, which is INVISIBLE.
std::int64_t mode_of(const json& message) {
  auto it = message.find("mode");
  if (it == message.end() || !it->is_number_integer()) return 0;
  return std::clamp<std::int64_t>(it->get<std::int64_t>(), 0, 3);
}

// The first `count` characters of a UTF-8 text.
std::string first_chars(const std::string& text, std::size_t count) {
  // Stops at the first byte of the character after the last wanted one, so no character is cut in
  // half. For "Яя!" and 2 characters, first bytes stand at 0, 2 and 4; at 4 two have been seen,
  // and the first 4 bytes are returned.
  std::size_t seen = 0, end = 0;
  for (; end < text.size(); ++end)
    if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80 && seen++ == count) break;
  return text.substr(0, end);
}
constexpr std::int64_t INVISIBLE = 3;
}  // namespace

// Takes "availability" and "activity" and returns false for other types. Both are kept per user,
// not per connection, so the latest request replaces what was there.
bool handle_presence_request(ServicePresence& presence, std::int64_t uid, const json& message) {
  const std::string t = text_of(message, "t");
  if (t == "availability") {
    presence.modes[uid] = mode_of(message);
    return true;
  }
  if (t == "activity") {
    // Trimmed before it is cut, so leading blanks do not use up the allowance. A blank label ends
    // the activity instead of storing an empty one.
    const std::string label = first_chars(trimmed(text_of(message, "label")), ACTIVITY_CHARS);
    if (label.empty()) presence.games.erase(uid);
    else presence.games[uid] = label;
    return true;
  }
  return false;
}

// Each sign-in sets the mode anew: a request without one resets an earlier choice to 0.
void note_sign_in_mode(ServicePresence& presence, std::int64_t uid, const json& request) {
  presence.modes[uid] = mode_of(request);
}

// Leaves the mode in place, so an invisible user does not become visible by this.
void forget_activity(ServicePresence& presence, std::int64_t uid) { presence.games.erase(uid); }

// Writes the two presence keys into a person's entry; someone without a stored mode gets 0. The
// mode is given as it is, INVISIBLE included, so whether the viewer may see the person has to be
// decided with shows_presence.
void add_presence_entry(const ServicePresence& presence, std::int64_t uid, json& entry) {
  auto mode = presence.modes.find(uid);
  const std::int64_t m = mode == presence.modes.end() ? 0 : mode->second;
  auto game = presence.games.find(uid);
  entry["mode"] = m;
  // An invisible person plays nothing anyone can see.
  entry["game"] = game == presence.games.end() || m == INVISIBLE ? std::string() : game->second;
}

// An invisible person still shows to themselves, and to others while in a voice room (voice_room
// not 0). Someone without a stored mode is visible.
bool shows_presence(const ServicePresence& presence, std::int64_t uid, std::int64_t viewer, std::int64_t voice_room) {
  auto mode = presence.modes.find(uid);
  return uid == viewer || voice_room != 0 || mode == presence.modes.end() || mode->second != INVISIBLE;
}
