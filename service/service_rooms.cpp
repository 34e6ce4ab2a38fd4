/*
 * Carries out the requests that create, edit and drop rooms, set a room's overrides and act on
 * members, and answers what a user may do in a room. handle_room_request checks membership and
 * passes the request to one handler, which finishes its checks before it changes the model, then
 * writes the audit log and names the members to refresh in the CommunityOutcome. room_rights joins
 * the two views built in service_roles.cpp, and posting, overrides and the state all rely on it.
 * add_room_state adds flags, masks, limits and bans to the state and leaves out rooms the reader
 * may not view.
 */
#include "service_rooms.h"

#include <algorithm>
#include <tuple>

#include "json_fields.h"
#include "service_model.h"
#include "service_limits.h"
#include "service_roles.h"

using nlohmann::json;

namespace {
constexpr const char* NO_RIGHTS = "Недостаточно прав";
constexpr const char* NO_ROOM = "Канал не найден";
constexpr const char* NO_MEMBER = "Участник не найден";
constexpr const char* NO_ACCESS = "Нет доступа к каналу";
constexpr const char* CANNOT_SEND = "Нет права писать в этом канале";
constexpr const char* TIMED_OUT = "Вы не можете писать до конца тайм-аута";
constexpr std::int64_t SLOW_MAX = 3600, CAPACITY_MAX = 100;
// 28 days, or 2,419,200 seconds.
constexpr std::int64_t TIMEOUT_MAX = 28 * 24 * 3600;
constexpr std::size_t ROOM_NAME_MAX_BYTES = 200;
// Tested against the result of space_rights, so KICK, BAN and MODERATE_VOICE have to equal the
// masks of the same names in service_rights.
constexpr std::int64_t MANAGE_CHANNELS = 0x400, KICK = 0x800, BAN = 0x1000, MODERATE_VOICE = 0x10000;
// The bits an override may carry: 0 to 9 and 22. MANAGE_CHANNELS, KICK, BAN and MODERATE_VOICE lie
// outside, so a room override cannot hand them out.
constexpr std::int64_t CHANNEL_MASK = 0x4003FF;

// A switch as the editor sends it: true, or an integer 1; null or missing keeps `fallback`.
bool switch_of(const json& o, const char* key, bool fallback) {
  auto it = o.find(key);
  if (it == o.end() || it->is_null()) return fallback;
  if (it->is_boolean()) return it->get<bool>();
  // Any other value, such as 2 or a string, counts as off and not as missing, so it does not keep
  // the fallback.
  return it->is_number_integer() && it->get<std::int64_t>() == 1;
}

void refresh_members(const ServiceModel& model, std::int64_t space, CommunityOutcome& out) {
  if (const ServiceSpace* s = model.space(space))
    for (std::int64_t member : s->members) out.fresh_state.insert(member);
}

std::string login_of(const ServiceModel& model, std::int64_t uid) {
  const ServiceUser* u = model.user(uid);
  return u ? u->login : std::string();
}

// Serves both "channel", which adds a room, and "rename", which edits one. The two differ in how
// they get `room`; the rest is shared.
void save_room(ServiceModel& model, std::int64_t uid, std::int64_t space, const std::string& t, const json& m,
               std::int64_t now, CommunityOutcome& out) {
  namespace limit = service_limits;
  // Runs before a room is added, so a text that is too long leaves no half-made room behind. The
  // first refusal ends the request.
  for (const auto& [key, max, what] : {std::tuple{"name", limit::NAME_CHARS, "Название канала"},
                                       std::tuple{"topic", limit::TOPIC_CHARS, "Тема канала"},
                                       std::tuple{"category", limit::CATEGORY_CHARS, "Категория"}})
    if (auto refusal = length_refusal(text_of(m, key), max, what); !refusal.empty()) return out.refuse(refusal.c_str());
  ServiceRoom* room = nullptr;
  // The room must match by id and by space, which keeps a manager of one space from editing the
  // rooms of another.
  if (t == "rename") {
    for (auto& r : model.rooms)
      if (r.id == int_of(m, "room") && r.space == space) room = &r;
    if (!room) return out.refuse(NO_ROOM);
  } else {
    if (std::count_if(model.rooms.begin(), model.rooms.end(), [&](const ServiceRoom& r) { return r.space == space; }) >=
        static_cast<std::ptrdiff_t>(limit::SPACE_ROOMS))
      return out.refuse(("На сервере уже " + std::to_string(limit::SPACE_ROOMS) + " каналов").c_str());
    // One above the highest id in all spaces: rooms 3 and 7 give 8. If 8 is then dropped, the next
    // room is 8 again.
    std::int64_t next = 1;
    for (const auto& r : model.rooms) next = std::max(next, r.id + 1);
    model.rooms.push_back({});
    room = &model.rooms.back();
    room->id = next;
    room->space = space;
    // Set at creation only; a later "rename" cannot turn a text room into a voice room.
    room->voice = switch_of(m, "voice", false);
  }
  std::string name = text_of(m, "name");
  if (name.size() > ROOM_NAME_MAX_BYTES) name.resize(ROOM_NAME_MAX_BYTES);
  // On "rename" an empty name keeps the present one; a new room has none and falls through to the
  // default for its kind.
  if (!name.empty()) room->name = name;
  if (room->name.empty()) room->name = room->voice ? "голосовой" : "общий";
  // The topic is replaced on every save, even if the request lacks it, while a missing or null
  // category stays as it was.
  room->topic = text_of(m, "topic");
  if (m.contains("category") && !m["category"].is_null()) room->category = text_of(m, "category");
  // `stage` and `forum` fall back to off when missing, whereas `private` and `locked` keep their
  // value; an editor has to send the first two each time.
  room->stage = room->voice && switch_of(m, "stage", false);
  // Creates a record with defaults for a room that has none, so the fallbacks below work for new
  // rooms too.
  ServiceRoomFlags& flags = model.moderation.room_flags[room->id];
  flags.is_private = switch_of(m, "private", flags.is_private);
  // Locking and the forum form are for text rooms; on a voice room both are forced off.
  flags.locked = !room->voice && switch_of(m, "locked", flags.locked);
  flags.forum = !room->voice && switch_of(m, "forum", false);
  // Out-of-range numbers are pulled in, not refused: 5000 becomes 3600 and -1 becomes 0. Without
  // an integer the old value stays.
  if (m.contains("slow") && m["slow"].is_number_integer())
    flags.slow = std::clamp(int_of(m, "slow"), std::int64_t{0}, SLOW_MAX);
  if (m.contains("capacity") && m["capacity"].is_number_integer())
    flags.capacity = std::clamp(int_of(m, "capacity"), std::int64_t{0}, CAPACITY_MAX);
  record_audit(model, space, uid, now, t, "#" + room->name);
  out.changed = true;
  refresh_members(model, space, out);
}

void drop_room(ServiceModel& model, std::int64_t uid, std::int64_t space, std::int64_t id, std::int64_t now,
               CommunityOutcome& out) {
  const ServiceRoom* room = model.room(id);
  if (!room || room->space != space) return out.refuse(NO_ROOM);
  // Copied for the audit line, because `room` points into the vector erased from next.
  const std::string name = room->name;
  std::erase_if(model.rooms, [&](const ServiceRoom& r) { return r.id == id; });
  // Messages, overrides and flags refer to the room by id, and a later room may get the same id,
  // so leftovers would turn up there.
  std::erase_if(model.messages, [&](const ServiceMessage& m) { return m.room == id; });
  std::erase_if(model.moderation.overrides, [&](const ServiceOverride& o) { return o.room == id; });
  model.moderation.room_flags.erase(id);
  record_audit(model, space, uid, now, "drop_room", "#" + name);
  out.changed = true;
  refresh_members(model, space, out);
}

// Sets, replaces or resets the override of one subject in one room. A positive subject is a role's
// id; the caller has already checked MANAGE_ROLES.
void overwrite(ServiceModel& model, std::int64_t uid, std::int64_t space, const json& m, std::int64_t now,
               CommunityOutcome& out) {
  const std::int64_t id = int_of(m, "room");
  const ServiceRoom* room = model.room(id);
  if (!room || room->space != space) return out.refuse(NO_ROOM);
  const std::int64_t subject = int_of(m, "subject");
  // Only the owner sets everybody's or a member's override; a role's needs
  // a role of this space below the acting user's rank.
  if (subject <= 0 && !model.is_owner(uid, space)) return out.refuse(NO_RIGHTS);
  if (subject > 0) {
    const auto role = std::find_if(model.access.roles.begin(), model.access.roles.end(),
                                   [&](const ServiceRole& r) { return r.id == subject && r.space == space; });
    if (role == model.access.roles.end() || !outranks(space_position(model, uid, space, now), role->priority))
      return out.refuse(NO_RIGHTS);
  }
  auto& list = model.moderation.overrides;
  // Leaves at most one override per room and subject. It also runs before room_rights is asked
  // below, so the rights held there are counted without the rule being replaced.
  std::erase_if(list, [&](const ServiceOverride& o) { return o.room == id && o.subject == subject; });
  // A request with neither mask is a reset: the old override is gone and no new one is added.
  const bool reset = !m.contains("grant") && !m.contains("deny");
  if (!reset) {
    // Nobody changes a right in a room that they do not hold there.
    const std::int64_t held = room_rights(model, uid, id, now) & CHANNEL_MASK;
    // Bits the sender does not hold are cut silently, where role_save would refuse: with 0011
    // held, a grant of 0110 is stored as 0010.
    list.push_back({id, subject, int_of(m, "grant") & held, int_of(m, "deny") & held});
  }
  record_audit(model, space, uid, now, "overwrite", "#" + room->name + (reset ? " · сброс" : ""));
  out.changed = true;
  refresh_members(model, space, out);
}

void act_on_member(ServiceModel& model, std::int64_t uid, std::int64_t space, const std::string& t, const json& m,
                   std::int64_t now, CommunityOutcome& out) {
  const std::int64_t user = int_of(m, "user");
  const std::int64_t rights = space_rights(model, uid, space, now);
  // Comes before the membership check, because a ban removes the person from the space and the
  // check would then refuse every unban.
  if (t == "unban") {
    if ((rights & BAN) == 0) return out.refuse(NO_RIGHTS);
    model.moderation.bans.erase({space, user});
    record_audit(model, space, uid, now, t, "@" + login_of(model, user));
    out.changed = true;
    refresh_members(model, space, out);
    return;
  }
  // Nobody acts on themselves here, so an owner cannot kick or demote their own account.
  if (user <= 0 || user == uid || !model.is_member(user, space)) return out.refuse(NO_MEMBER);
  // A member at or above the acting user's rank is out of reach.
  if (!outranks(space_position(model, uid, space, now), space_position(model, user, space, now)))
    return out.refuse(NO_RIGHTS);
  // MODERATE_VOICE stands for all the remaining types: timeout, voice_limit and disconnect. For
  // "role" the value is not used, as the next line asks for the owner instead.
  const std::int64_t needed = t == "kick" ? KICK : t == "ban" ? BAN : MODERATE_VOICE;
  if (t == "role" ? !model.is_owner(uid, space) : (rights & needed) == 0) return out.refuse(NO_RIGHTS);
  if (t == "role") {
    // 1 makes a moderator, and any other number takes the standing away.
    if (int_of(m, "role") == 1) model.moderation.moderators.insert({space, user});
    else model.moderation.moderators.erase({space, user});
  } else if (t == "kick" || t == "ban") {
    // Has to run before the removal: afterwards the person is no longer in the member list and
    // would get no fresh state. The call at the end covers those who remain.
    refresh_members(model, space, out);
    for (auto& s : model.spaces)
      if (s.id == space) std::erase(s.members, user);
    // Whoever comes back starts as a newcomer: no standing, no roles.
    model.moderation.moderators.erase({space, user});
    std::erase_if(model.access.badges, [&](const ServiceBadge& b) { return b.space == space && b.uid == user; });
    // A ban is a kick plus this entry, which remains until an unban.
    if (t == "ban") model.moderation.bans.insert({space, user});
    out.voice_actions.push_back({space, user, true});
  } else if (t == "timeout") {
    // Zero or a negative number lifts the timeout, and more than 28 days is cut to 28. What is
    // stored is the end time: 60 seconds at time 1000 give 1060.
    const std::int64_t seconds = std::clamp(int_of(m, "seconds"), std::int64_t{0}, TIMEOUT_MAX);
    if (seconds == 0) model.moderation.timeouts.erase({space, user});
    else model.moderation.timeouts[{space, user}] = now + seconds;
    out.voice_actions.push_back({space, user, false});
  } else if (t == "voice_limit") {
    const ServiceVoiceLimit limit{flag_of(m, "mute"), flag_of(m, "deaf")};
    // Stored only while at least one of the two is on, so a missing record means no limit. The
    // request sets both: muting without "deaf" ends a deafening.
    if (limit.mute || limit.deaf) model.moderation.voice_limits[{space, user}] = limit;
    else model.moderation.voice_limits.erase({space, user});
    out.voice_actions.push_back({space, user, false});
  } else {
    // Only "disconnect" gets here, and it changes nothing in the model but the audit log. The last
    // value is true as for a kick or a ban, and false for a timeout or a voice limit.
    out.voice_actions.push_back({space, user, true});
  }
  record_audit(model, space, uid, now, t, "@" + login_of(model, user));
  out.changed = true;
  refresh_members(model, space, out);
}
}  // namespace

// A type added here without a branch of its own would end in the last case of act_on_member and be
// carried out as a disconnect.
bool is_room_request(const std::string& t) {
  return t == "channel" || t == "rename" || t == "drop_room" || t == "overwrite" || t == "role" || t == "kick" ||
         t == "ban" || t == "unban" || t == "timeout" || t == "voice_limit" || t == "disconnect";
}

void handle_room_request(ServiceModel& model, std::int64_t uid, const json& m, std::int64_t now,
                         CommunityOutcome& out) {
  const std::string t = text_of(m, "t");
  const std::int64_t space = int_of(m, "space");
  const ServiceSpace* s = model.space(space);
  // An unknown space, a conversation and a space the sender is not in all get the same refusal.
  if (!s || s->conversation || !model.is_member(uid, space)) return out.refuse(NO_RIGHTS);
  const std::int64_t rights = space_rights(model, uid, space, now);
  if (t == "channel" || t == "rename" || t == "drop_room") {
    if ((rights & MANAGE_CHANNELS) == 0) return out.refuse(NO_RIGHTS);
    if (t == "drop_room") return drop_room(model, uid, space, int_of(m, "room"), now, out);
    return save_room(model, uid, space, t, m, now, out);
  }
  if (t == "overwrite") {
    if ((rights & service_rights::MANAGE_ROLES) == 0) return out.refuse(NO_RIGHTS);
    return overwrite(model, uid, space, m, now, out);
  }
  // No right is checked on this path yet, because each action needs a different one; act_on_member
  // does it.
  act_on_member(model, uid, space, t, m, now, out);
}

// An unknown room gives 0, which reads as no rights at all.
std::int64_t room_rights(const ServiceModel& model, std::int64_t uid, std::int64_t room, std::int64_t now) {
  const ServiceRoom* r = model.room(room);
  if (!r) return 0;
  return static_cast<std::int64_t>(
      resolve_room_rights(member_rights_view(model, uid, r->space, now), room_rights_view(model, uid, room)));
}

// Returns the reason a member may not post, or an empty string. An unknown room or a non-member
// also gives an empty string, so an empty result alone does not prove that the user may post.
std::string posting_refusal(const ServiceModel& model, std::int64_t uid, std::int64_t room, std::int64_t now) {
  const ServiceRoom* r = model.room(room);
  if (!r || !model.is_member(uid, r->space)) return {};
  // Asked before the rights, so that a member in a timeout learns this reason and not a general
  // one. Likewise a room they cannot view is reported before the missing right to send.
  if (timed_out(member_rights_view(model, uid, r->space, now))) return TIMED_OUT;
  const std::int64_t rights = room_rights(model, uid, room, now);
  if ((rights & service_rights::VIEW) == 0) return NO_ACCESS;
  if ((rights & service_rights::SEND) == 0) return CANNOT_SEND;
  return {};
}

// Expects rooms and members to be in the state already. The masks are written in the first loop,
// since the filter after it reads them.
void add_room_state(const ServiceModel& model, std::int64_t uid, std::int64_t now, json& state) {
  if (auto rooms = state.find("rooms"); rooms != state.end() && rooms->is_array()) {
    for (json& record : *rooms) {
      const std::int64_t id = int_of(record, "id");
      const ServiceRoom* r = model.room(id);
      if (!r) continue;
      auto flags = model.moderation.room_flags.find(id);
      // A room without a flags record is sent with the defaults, so the client finds the keys in
      // either case.
      const ServiceRoomFlags f = flags == model.moderation.room_flags.end() ? ServiceRoomFlags{} : flags->second;
      record["private"] = f.is_private ? 1 : 0;
      record["locked"] = f.locked ? 1 : 0;
      record["forum"] = f.forum ? 1 : 0;
      record["slow"] = f.slow;
      record["capacity"] = f.capacity;
      record["perms"] = room_rights(model, uid, id, now);
      // The limit of the user who receives the state, in the room's space; it is repeated on each
      // of the space's rooms.
      auto limit = model.moderation.voice_limits.find({r->space, uid});
      record["server_deaf"] = limit != model.moderation.voice_limits.end() && limit->second.deaf ? 1 : 0;
    }
    // A room the member may not view is not listed at all.
    json visible = json::array();
    // Kept records are moved, not copied; the old array is replaced right after and not read
    // again.
    for (json& record : *rooms)
      if (int_of(record, "perms") & service_rights::VIEW) visible.push_back(std::move(record));
    *rooms = std::move(visible);
  }
  json rules = json::array();
  for (const auto& o : model.moderation.overrides)
    if (const ServiceRoom* r = model.room(o.room); r && model.is_member(uid, r->space))
      rules.push_back({{"rid", o.room}, {"subject", o.subject}, {"grant_mask", o.grant}, {"deny_mask", o.deny}});
  state["rules"] = std::move(rules);
  if (auto members = state.find("members"); members != state.end() && members->is_array())
    for (json& member : *members) {
      const std::int64_t gid = int_of(member, "gid"), who = int_of(member, "uid");
      // Ownership wins over a moderator entry: 2 for the owner, 1 for a moderator, 0 for the rest.
      member["role"] = model.is_owner(who, gid) ? 2 : model.moderation.moderators.count({gid, who}) ? 1 : 0;
      auto timeout = model.moderation.timeouts.find({gid, who});
      // A timeout that has run out stays in the model but is sent as 0: an end of 1000 already
      // gives 0 at time 1000.
      member["timeout"] = timeout != model.moderation.timeouts.end() && timeout->second > now ? timeout->second : 0;
      auto limit = model.moderation.voice_limits.find({gid, who});
      const bool limited = limit != model.moderation.voice_limits.end();
      member["server_mute"] = limited && limit->second.mute ? 1 : 0;
      member["server_deaf"] = limited && limit->second.deaf ? 1 : 0;
    }
  json bans = json::array();
  // A ban is listed only for readers who hold BAN in its space, so one state may show the bans of
  // one space and not of another.
  for (const auto& [space, user] : model.moderation.bans)
    if (space_rights(model, uid, space, now) & BAN)
      bans.push_back({{"gid", space}, {"uid", user}, {"login", login_of(model, user)}});
  state["bans"] = std::move(bans);
}
