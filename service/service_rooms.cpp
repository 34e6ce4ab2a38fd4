#include "service_rooms.h"

#include <algorithm>

#include "json_fields.h"
#include "service_model.h"
#include "service_roles.h"

using nlohmann::json;

namespace {
constexpr const char* NO_RIGHTS = "Недостаточно прав";
constexpr const char* NO_ROOM = "Канал не найден";
constexpr const char* NO_MEMBER = "Участник не найден";
constexpr const char* CANNOT_SEND = "Нет права писать в этом канале";
constexpr const char* TIMED_OUT = "Вы не можете писать до конца тайм-аута";
constexpr std::int64_t SLOW_MAX = 3600, CAPACITY_MAX = 100;
constexpr std::int64_t TIMEOUT_MAX = 28 * 24 * 3600;
constexpr std::size_t ROOM_NAME_MAX_BYTES = 200;
constexpr std::int64_t MANAGE_CHANNELS = 0x400, KICK = 0x800, BAN = 0x1000, MODERATE_VOICE = 0x10000;
constexpr std::int64_t CHANNEL_MASK = 0x4003FF;

// A switch as the editor sends it: true, or an integer 1; null or missing keeps `fallback`.
bool switch_of(const json& o, const char* key, bool fallback) {
  auto it = o.find(key);
  if (it == o.end() || it->is_null()) return fallback;
  if (it->is_boolean()) return it->get<bool>();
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

void apply(std::int64_t& rights, const ServiceOverride& o) { rights = (rights & ~o.deny) | o.grant; }

void save_room(ServiceModel& model, std::int64_t uid, std::int64_t space, const std::string& t, const json& m,
               std::int64_t now, CommunityOutcome& out) {
  ServiceRoom* room = nullptr;
  if (t == "rename") {
    for (auto& r : model.rooms)
      if (r.id == int_of(m, "room") && r.space == space) room = &r;
    if (!room) return out.refuse(NO_ROOM);
  } else {
    std::int64_t next = 1;
    for (const auto& r : model.rooms) next = std::max(next, r.id + 1);
    model.rooms.push_back({});
    room = &model.rooms.back();
    room->id = next;
    room->space = space;
    room->voice = switch_of(m, "voice", false);
  }
  std::string name = text_of(m, "name");
  if (name.size() > ROOM_NAME_MAX_BYTES) name.resize(ROOM_NAME_MAX_BYTES);
  if (!name.empty()) room->name = name;
  if (room->name.empty()) room->name = room->voice ? "голосовой" : "общий";
  room->topic = text_of(m, "topic");
  if (m.contains("category") && !m["category"].is_null()) room->category = text_of(m, "category");
  room->stage = room->voice && switch_of(m, "stage", false);
  ServiceRoomFlags& flags = model.moderation.room_flags[room->id];
  flags.is_private = switch_of(m, "private", flags.is_private);
  flags.locked = !room->voice && switch_of(m, "locked", flags.locked);
  flags.forum = !room->voice && switch_of(m, "forum", false);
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
  const std::string name = room->name;
  std::erase_if(model.rooms, [&](const ServiceRoom& r) { return r.id == id; });
  std::erase_if(model.messages, [&](const ServiceMessage& m) { return m.room == id; });
  std::erase_if(model.moderation.overrides, [&](const ServiceOverride& o) { return o.room == id; });
  model.moderation.room_flags.erase(id);
  record_audit(model, space, uid, now, "drop_room", "#" + name);
  out.changed = true;
  refresh_members(model, space, out);
}

void overwrite(ServiceModel& model, std::int64_t uid, std::int64_t space, const json& m, std::int64_t now,
               CommunityOutcome& out) {
  const std::int64_t id = int_of(m, "room");
  const ServiceRoom* room = model.room(id);
  if (!room || room->space != space) return out.refuse(NO_ROOM);
  const std::int64_t subject = int_of(m, "subject");
  // Only the owner sets everybody's or a member's override.
  if (subject <= 0 && !model.is_owner(uid, space)) return out.refuse(NO_RIGHTS);
  auto& list = model.moderation.overrides;
  std::erase_if(list, [&](const ServiceOverride& o) { return o.room == id && o.subject == subject; });
  const bool reset = !m.contains("grant") && !m.contains("deny");
  if (!reset) {
    // Nobody changes a right in a room that they do not hold there.
    const std::int64_t held = room_rights(model, uid, id, now) & CHANNEL_MASK;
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
  if (t == "unban") {
    if ((rights & BAN) == 0) return out.refuse(NO_RIGHTS);
    model.moderation.bans.erase({space, user});
    record_audit(model, space, uid, now, t, "@" + login_of(model, user));
    out.changed = true;
    refresh_members(model, space, out);
    return;
  }
  if (user <= 0 || user == uid || !model.is_member(user, space)) return out.refuse(NO_MEMBER);
  // A member at or above the acting user's rank is out of reach.
  if (space_position(model, user, space, now) >= space_position(model, uid, space, now)) return out.refuse(NO_RIGHTS);
  const std::int64_t needed = t == "kick" ? KICK : t == "ban" ? BAN : t == "timeout" ? KICK : MODERATE_VOICE;
  if (t == "role" ? !model.is_owner(uid, space) : (rights & needed) == 0) return out.refuse(NO_RIGHTS);
  if (t == "role") {
    if (int_of(m, "role") == 1) model.moderation.moderators.insert({space, user});
    else model.moderation.moderators.erase({space, user});
  } else if (t == "kick" || t == "ban") {
    refresh_members(model, space, out);
    for (auto& s : model.spaces)
      if (s.id == space) std::erase(s.members, user);
    model.moderation.moderators.erase({space, user});
    if (t == "ban") model.moderation.bans.insert({space, user});
  } else if (t == "timeout") {
    const std::int64_t seconds = std::clamp(int_of(m, "seconds"), std::int64_t{0}, TIMEOUT_MAX);
    if (seconds == 0) model.moderation.timeouts.erase({space, user});
    else model.moderation.timeouts[{space, user}] = now + seconds;
  }
  record_audit(model, space, uid, now, t, "@" + login_of(model, user));
  out.changed = true;
  refresh_members(model, space, out);
}
}  // namespace

bool is_room_request(const std::string& t) {
  return t == "channel" || t == "rename" || t == "drop_room" || t == "overwrite" || t == "role" || t == "kick" ||
         t == "ban" || t == "unban" || t == "timeout" || t == "voice_limit" || t == "disconnect";
}

void handle_room_request(ServiceModel& model, std::int64_t uid, const json& m, std::int64_t now,
                         CommunityOutcome& out) {
  const std::string t = text_of(m, "t");
  const std::int64_t space = int_of(m, "space");
  const ServiceSpace* s = model.space(space);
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
  act_on_member(model, uid, space, t, m, now, out);
}

std::int64_t room_rights(const ServiceModel& model, std::int64_t uid, std::int64_t room, std::int64_t now) {
  const ServiceRoom* r = model.room(room);
  if (!r) return 0;
  std::int64_t rights = space_rights(model, uid, r->space, now);
  if (model.is_owner(uid, r->space) || rights == 0) return rights;
  const auto& list = model.moderation.overrides;
  for (const auto& o : list)
    if (o.room == room && o.subject == 0) apply(rights, o);
  ServiceOverride roles{room, 0, 0, 0};
  for (const auto& b : model.access.badges)
    if (b.space == r->space && b.uid == uid && (b.until <= 0 || b.until > now))
      for (const auto& o : list)
        if (o.room == room && o.subject == b.role) {
          roles.grant |= o.grant;
          roles.deny |= o.deny;
        }
  apply(rights, roles);
  for (const auto& o : list)
    if (o.room == room && o.subject == -uid) apply(rights, o);
  return rights;
}

std::string posting_refusal(const ServiceModel& model, std::int64_t uid, std::int64_t room, std::int64_t now) {
  const ServiceRoom* r = model.room(room);
  if (!r || !model.is_member(uid, r->space)) return {};
  if ((room_rights(model, uid, room, now) & service_rights::SEND) == 0) return CANNOT_SEND;
  auto timeout = model.moderation.timeouts.find({r->space, uid});
  if (timeout != model.moderation.timeouts.end() && timeout->second > now) return TIMED_OUT;
  return {};
}

void add_room_state(const ServiceModel& model, std::int64_t uid, std::int64_t now, json& state) {
  if (auto rooms = state.find("rooms"); rooms != state.end() && rooms->is_array())
    for (json& record : *rooms) {
      const std::int64_t id = int_of(record, "id");
      const ServiceRoom* r = model.room(id);
      if (!r) continue;
      auto flags = model.moderation.room_flags.find(id);
      const ServiceRoomFlags f = flags == model.moderation.room_flags.end() ? ServiceRoomFlags{} : flags->second;
      record["private"] = f.is_private ? 1 : 0;
      record["locked"] = f.locked ? 1 : 0;
      record["forum"] = f.forum ? 1 : 0;
      record["slow"] = f.slow;
      record["capacity"] = f.capacity;
      std::int64_t rights = room_rights(model, uid, id, now);
      // A stage's moderator keeps the voice moderation the base state gave.
      if (int_of(record, "perms") & MODERATE_VOICE & ~space_rights(model, uid, r->space, now)) rights |= MODERATE_VOICE;
      record["perms"] = rights;
    }
  json rules = json::array();
  for (const auto& o : model.moderation.overrides)
    if (const ServiceRoom* r = model.room(o.room); r && model.is_member(uid, r->space))
      rules.push_back({{"rid", o.room}, {"subject", o.subject}, {"grant_mask", o.grant}, {"deny_mask", o.deny}});
  state["rules"] = std::move(rules);
  if (auto members = state.find("members"); members != state.end() && members->is_array())
    for (json& member : *members) {
      const std::int64_t gid = int_of(member, "gid"), who = int_of(member, "uid");
      member["role"] = model.is_owner(who, gid) ? 2 : model.moderation.moderators.count({gid, who}) ? 1 : 0;
      auto timeout = model.moderation.timeouts.find({gid, who});
      if (timeout != model.moderation.timeouts.end() && timeout->second > now) member["until"] = timeout->second;
    }
  json bans = json::array();
  for (const auto& [space, user] : model.moderation.bans)
    if (space_rights(model, uid, space, now) & BAN)
      bans.push_back({{"gid", space}, {"uid", user}, {"login", login_of(model, user)}});
  state["bans"] = std::move(bans);
}
