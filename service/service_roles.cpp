/*
 * Works out what a member of a space may do and carries out the requests that change roles, badges
 * and the space record. member_rights_view and room_rights_view copy facts from the model into
 * plain views, and the resolvers declared for the client turn these into a mask and a rank, afresh
 * on each call. apply_access_request takes membership first, then rights and rank, and reports
 * through AccessOutcome, whose refresh set names the users due a new state. Roles, badges and the
 * audit log share model.access, which to_document and from_document save and load and
 * add_access_to_state reads for the client.
 */
#include "service_roles.h"

#include <algorithm>

#include "json_fields.h"
#include "service_limits.h"
#include "service_model.h"

using nlohmann::json;
using namespace service_rights;

namespace {
// A space icon arrives as Base64 JPEG data of 192 x 192 pixels; anything
// much larger is refused rather than sent to every member.
constexpr std::size_t MAX_ICON_TEXT = 200'000;
// Counted in bytes, not letters: a Cyrillic letter takes two bytes in UTF-8, so 200 bytes hold 100
// of them.
constexpr std::size_t MAX_ROLE_NAME_BYTES = 200;
// A longer space name is ignored and the present one stays, while the rest of the request goes on.
constexpr std::size_t MAX_SPACE_NAME_BYTES = 200;
constexpr std::int64_t PRIORITY_MAX = 999;
constexpr const char* NO_RIGHT = "Недостаточно прав";
// Counts the entries of all spaces together, since the model holds a single log.
constexpr std::size_t AUDIT_KEPT = 500;

// An end time equal to `now` has already passed: a badge with `until` 1000 is live at 999 and over
// at 1000.
bool badge_live(const ServiceBadge& b, std::int64_t now) { return b.until <= 0 || b.until > now; }

// The pointer leads into the roles vector, so adding or erasing a role can leave it dangling. Ids
// run across all spaces; a caller that means one space has to compare role->space as well as test
// for null.
const ServiceRole* find_role(const ServiceAccess& access, std::int64_t id) {
  for (const auto& r : access.roles)
    if (r.id == id) return &r;
  return nullptr;
}
ServiceRole* find_role(ServiceAccess& access, std::int64_t id) {
  for (auto& r : access.roles)
    if (r.id == id) return &r;
  return nullptr;
}

std::string login_of(const ServiceModel& model, std::int64_t uid) {
  const auto* u = model.user(uid);
  return u ? u->login : std::string();
}

void audit(ServiceModel& model, std::int64_t space, std::int64_t uid, std::int64_t now, std::string event,
           std::string detail) {
  record_audit(model, space, uid, now, std::move(event), std::move(detail));
}

// A copy taken at the moment of the call; an unknown space gives an empty set.
std::set<std::int64_t> members_of(const ServiceModel& model, std::int64_t space) {
  const auto* s = model.space(space);
  return s ? std::set<std::int64_t>(s->members.begin(), s->members.end()) : std::set<std::int64_t>{};
}

json refusal(const std::string& message) { return {{"t", "error"}, {"message", message}}; }

// A role the acting user may change, give or take: below their rank, and
// nothing in it the user does not hold.
bool manageable(const ServiceRole& role, std::int64_t rights, std::int64_t position) {
  // The resolver takes the position before the rights, the reverse of this function's own
  // parameters. Both are 64-bit integers here, so a swap in a call would compile without a
  // warning.
  return role_within_reach(role.priority, static_cast<Permissions>(role.grant), static_cast<Permissions>(role.deny),
                           position, static_cast<Permissions>(rights));
}
}  // namespace

void record_audit(ServiceModel& model, std::int64_t space, std::int64_t uid, std::int64_t now, std::string event,
                  std::string detail) {
  auto& log = model.access.audit;
  log.push_back({space, uid, now, std::move(event), std::move(detail)});
  // Entries are appended, so the first is the oldest. One call adds one entry and removes at most
  // one: the 501st pushes out the first.
  if (log.size() > AUDIT_KEPT) log.erase(log.begin());
}

// Collects facts without judging them: a ban, a timeout or a badge is copied even for someone who
// is not a member, and the resolver draws the conclusion.
MemberRightsView member_rights_view(const ServiceModel& model, std::int64_t uid, std::int64_t space,
                                    std::int64_t now) {
  MemberRightsView view;
  view.uid = uid;
  view.now = now;
  view.member = model.is_member(uid, space);
  view.owner = model.is_owner(uid, space);
  view.moderator = model.moderation.moderators.count({space, uid}) != 0;
  view.banned = model.moderation.bans.count({space, uid}) != 0;
  // A timeout that has run out is copied too; view.now travels along so that the reader of the
  // view can compare the two.
  if (auto t = model.moderation.timeouts.find({space, uid}); t != model.moderation.timeouts.end())
    view.timeout_until = t->second;
  if (auto v = model.moderation.voice_limits.find({space, uid}); v != model.moderation.voice_limits.end())
    view.server_mute = v->second.mute;
  // A badge counts only while its role exists and belongs to the same space. Badges past their end
  // are not dropped here, but carry `until` for the resolver.
  for (const auto& b : model.access.badges)
    if (b.space == space && b.uid == uid)
      if (const auto* r = find_role(model.access, b.role); r && r->space == space)
        view.roles.push_back({r->id, r->priority, r->open, b.until, static_cast<Permissions>(r->grant),
                              static_cast<Permissions>(r->deny)});
  return view;
}

// An unknown room, or one with no flags record, leaves the defaults of the view in place.
RoomRightsView room_rights_view(const ServiceModel& model, std::int64_t uid, std::int64_t room) {
  RoomRightsView view;
  const ServiceRoom* r = model.room(room);
  if (!r) return view;
  if (auto f = model.moderation.room_flags.find(room); f != model.moderation.room_flags.end()) {
    view.private_room = f->second.is_private;
    view.locked = f->second.locked;
  }
  // Being named as the room's moderator counts only while the room is a stage.
  view.stage_moderator = r->stage && r->moderator == uid;
  // Takes the overrides of every subject in the room, not just those that concern `uid`; the
  // subject goes along so that the resolver can pick.
  for (const auto& o : model.moderation.overrides)
    if (o.room == room)
      view.overrides.push_back({o.subject, static_cast<Permissions>(o.grant), static_cast<Permissions>(o.deny)});
  return view;
}

// Nothing is cached, so a changed role, badge or ban counts from the next call on.
std::int64_t space_rights(const ServiceModel& model, std::int64_t uid, std::int64_t space, std::int64_t now) {
  return static_cast<std::int64_t>(resolve_space_rights(member_rights_view(model, uid, space, now)));
}

std::int64_t space_position(const ServiceModel& model, std::int64_t uid, std::int64_t space, std::int64_t now) {
  return resolve_rank(member_rights_view(model, uid, space, now));
}

// Has to agree with the branches of apply_access_request: a type listed here but without a branch
// there would return an empty outcome, with no reply and no error.
bool is_access_request(std::string_view type) {
  return type == "role_save" || type == "role_delete" || type == "role_pick" || type == "assign" ||
         type == "effective" || type == "space" || type == "read_all" || type == "audit";
}

// Reads the sender's rights, rank and ownership once, before a branch runs, so each branch judges
// by the state the request met and not by what it has itself just changed.
AccessOutcome apply_access_request(ServiceModel& model, std::int64_t uid, const json& request, std::int64_t now) {
  AccessOutcome out;
  const std::string type = text_of(request, "t");
  const std::int64_t space = int_of(request, "space");
  const ServiceSpace* s = model.space(space);
  // A conversation is answered like an unknown space, and so is a space the sender does not belong
  // to; the reply does not tell these cases apart.
  if (!s || s->conversation || !model.is_member(uid, space)) {
    out.replies.push_back(refusal("Сервер не найден"));
    return out;
  }
  const std::int64_t rights = space_rights(model, uid, space, now);
  const std::int64_t position = space_position(model, uid, space, now);
  const bool owner = model.is_owner(uid, space);
  // Call it after the change. Roles and ranks appear in the state of each member, so the whole
  // space is refreshed and not just the sender.
  auto changed_for_members = [&] {
    out.changed = true;
    out.refresh = members_of(model, space);
  };

  if (type == "read_all") {
    for (const auto& r : model.rooms) {
      if (r.space != space) continue;
      // Ends as the highest id among the room's messages that are not deleted: with 4, 7 and a
      // deleted 9 it is 7. A room without messages stores 0.
      std::int64_t latest = 0;
      for (const auto& m : model.messages)
        if (m.room == r.id && !m.deleted) latest = std::max(latest, m.id);
      model.seen[{uid, r.id}] = latest;
    }
    out.changed = true;
    // Read marks are kept per user, so nobody else's state changes.
    out.refresh = {uid};
  } else if (type == "audit") {
    if (!(rights & VIEW_AUDIT)) {
      out.replies.push_back(refusal(NO_RIGHT));
      return out;
    }
    json list = json::array();
    // Walks backwards because record_audit appends: the newest entry comes first in the reply.
    for (auto it = model.access.audit.rbegin(); it != model.access.audit.rend(); ++it)
      if (it->space == space)
        list.push_back(
            {{"event", it->event}, {"login", login_of(model, it->uid)}, {"detail", it->detail}, {"at", it->at}});
    out.replies.push_back({{"t", "audit"}, {"space", space}, {"list", list}});
  } else if (type == "effective") {
    const std::int64_t user = int_of(request, "user");
    // Members may ask about themselves; looking at somebody else takes MANAGE_ROLES.
    if (user != uid && !(rights & MANAGE_ROLES)) {
      out.replies.push_back(refusal(NO_RIGHT));
      return out;
    }
    if (!model.is_member(user, space)) {
      out.replies.push_back(refusal("Участник не найден"));
      return out;
    }
    // The masks are those of `user`, not of the sender, from the same room_rights that decides on
    // posting.
    json list = json::array();
    for (const auto& r : model.rooms)
      if (r.space == space) list.push_back({{"id", r.id}, {"perms", room_rights(model, user, r.id, now)}});
    out.replies.push_back({{"t", "effective"}, {"space", space}, {"id", user}, {"list", list}});
  } else if (type == "space") {
    if (!(rights & MANAGE_SERVER)) {
      out.replies.push_back(refusal(NO_RIGHT));
      return out;
    }
    ServiceSpace* target = nullptr;
    // `s` is read-only, so the record is looked up again for writing. The check at the top has
    // shown that the space exists, so target is set after the loop.
    for (auto& each : model.spaces)
      if (each.id == space) target = &each;
    const std::string name = text_of(request, "name");
    if (!name.empty() && name.size() <= MAX_SPACE_NAME_BYTES) target->name = name;
    if (auto icon = request.find("icon"); icon != request.end() && icon->is_string()) {
      if (icon->get<std::string>().size() > MAX_ICON_TEXT) {
        out.replies.push_back(refusal("Значок слишком большой"));
        return out;
      }
      target->icon = icon->get<std::string>();
    }
    audit(model, space, uid, now, "space", target->name);
    changed_for_members();
  } else if (type == "role_save") {
    if (!(rights & MANAGE_ROLES)) {
      out.replies.push_back(refusal(NO_RIGHT));
      return out;
    }
    // Bits outside ALL are dropped silently, before the comparison with the sender's own rights.
    const std::int64_t grant = int_of(request, "grant") & ALL, deny = int_of(request, "deny") & ALL;
    // Denying a right takes holding it, just as granting does. With rights 0110, grant 0010 and
    // deny 1000, the union 1010 leaves 1000 outside the rights, and the request is refused.
    if (((grant | deny) & ~rights) != 0) {
      out.replies.push_back(refusal(NO_RIGHT));
      return out;
    }
    // The highest priority this sender may give: strictly below their own rank, strictly below the
    // moderators' position and at most 999. For a sender of rank 20 the first bound is 19.
    const std::int64_t highest = std::min({position - 1, PRIORITY_MAX, MODERATOR_POSITION - 1});
    // Rank 1 would leave 0, and no role goes under 1. The check also keeps std::clamp below valid,
    // which needs its lower bound not to exceed the upper one.
    if (highest < 1) {
      out.replies.push_back(refusal(NO_RIGHT));
      return out;
    }
    const std::int64_t role_id = int_of(request, "role_id");
    ServiceRole* role = nullptr;
    // An existing role is judged as it stands, before the edit: one that holds a right the sender
    // lacks cannot be touched, even to take that right away.
    if (role_id != 0) {
      role = find_role(model.access, role_id);
      if (!role || role->space != space || !manageable(*role, rights, position)) {
        out.replies.push_back(refusal(NO_RIGHT));
        return out;
      }
    } else {
      // The limit applies to new roles only, so a full space can still edit those it has.
      if (std::count_if(model.access.roles.begin(), model.access.roles.end(),
                        [&](const ServiceRole& r) { return r.space == space; }) >=
          static_cast<std::ptrdiff_t>(service_limits::SPACE_ROLES)) {
        out.replies.push_back(refusal("На сервере уже " + std::to_string(service_limits::SPACE_ROLES) + " ролей"));
        return out;
      }
      // The pointer is taken after push_back, which may move the whole vector. next_role is shared
      // by all spaces and only goes up here, so a deleted role's id is not given out again.
      model.access.roles.push_back({});
      role = &model.access.roles.back();
      role->id = model.access.next_role++;
      role->space = space;
    }
    std::string name = text_of(request, "name");
    if (name.size() > MAX_ROLE_NAME_BYTES) name.resize(MAX_ROLE_NAME_BYTES);
    // Applies to edits as well: saving an existing role with an empty name gives it the default,
    // so a client has to send the name each time.
    role->name = name.empty() ? "Новая роль" : name;
    // Color and hoist keep their present value when the request leaves them out; priority and both
    // masks are written on every save.
    if (auto color = request.find("color"); color != request.end() && color->is_number_integer())
      role->color = color->get<std::int64_t>();
    // With highest 19, a priority of 50 becomes 19 and 0 becomes 1.
    role->priority = std::clamp<std::int64_t>(int_of(request, "priority"), 1, highest);
    role->hoist = flag_or(request, "hoist", role->hoist);
    // Only the owner opens a role to everybody.
    if (owner) {
      // `open` has to be set first, because `auto_assign` depends on its new value: closing a role
      // also ends its giving to newcomers.
      role->open = flag_or(request, "open", role->open);
      role->auto_assign = role->open && flag_or(request, "auto", role->auto_assign);
    }
    role->grant = grant;
    role->deny = deny;
    audit(model, space, uid, now, "role_save", role->name);
    changed_for_members();
  } else if (type == "role_delete") {
    const ServiceRole* role = find_role(model.access, int_of(request, "role_id"));
    if (!(rights & MANAGE_ROLES) || !role || role->space != space || !manageable(*role, rights, position)) {
      out.replies.push_back(refusal(NO_RIGHT));
      return out;
    }
    // Id and name are copied because `role` points into the vector that the next statement
    // shrinks.
    const std::int64_t id = role->id;
    const std::string name = role->name;
    std::erase_if(model.access.roles, [&](const ServiceRole& r) { return r.id == id; });
    // Badges refer to a role by id alone, so they go together with it.
    std::erase_if(model.access.badges, [&](const ServiceBadge& b) { return b.role == id; });
    audit(model, space, uid, now, "role_delete", name);
    changed_for_members();
  } else if (type == "role_pick" || type == "assign") {
    const ServiceRole* role = find_role(model.access, int_of(request, "role_id"));
    // role_pick acts on the sender, whatever "user" the request carries.
    const std::int64_t user = type == "assign" ? int_of(request, "user") : uid;
    bool allowed = role && role->space == space && model.is_member(user, space);
    // Picking checks neither rank nor masks; the owner's decision in role_save to open the role
    // stands in for both. Dropping a role this way also works for open ones only.
    if (allowed && type == "role_pick") allowed = role->open;
    // A member at or above the moderator's own rank keeps their roles.
    if (allowed && type == "assign")
      allowed = (rights & MANAGE_ROLES) && manageable(*role, rights, position) && !model.is_owner(user, space) &&
                (user == uid || outranks(position, space_position(model, user, space, now)));
    if (!allowed) {
      out.replies.push_back(refusal(NO_RIGHT));
      return out;
    }
    const std::int64_t role_id = role->id;
    const bool remove = flag_of(request, "remove");
    // The old badge goes first in either case, so giving a role twice leaves one badge, and a new
    // term replaces the old one instead of adding to it.
    std::erase_if(model.access.badges,
                  [&](const ServiceBadge& b) { return b.space == space && b.uid == user && b.role == role_id; });
    if (!remove) {
      // A picked role has no end. For an assigned one, zero or negative seconds also mean for
      // good; 60 seconds at time 1000 give `until` 1060.
      const std::int64_t seconds = type == "assign" ? std::max<std::int64_t>(int_of(request, "seconds"), 0) : 0;
      model.access.badges.push_back({space, user, role_id, seconds > 0 ? now + seconds : 0});
    }
    // `role` is still valid, since only badges have changed. The detail reads "+", the role's name
    // and, for an assignment, " @" with the login.
    audit(model, space, uid, now, type,
          (remove ? "−" : "+") + role->name + (type == "assign" ? " @" + login_of(model, user) : ""));
    changed_for_members();
  }
  return out;
}

// Adds to records that must already be in the state with their ids. The spaces go first, because
// the set they fill decides which roles and badges are sent.
void add_access_to_state(const ServiceModel& model, std::int64_t uid, std::int64_t now, json& state) {
  std::set<std::int64_t> spaces;
  for (json& record : state["spaces"]) {
    const std::int64_t id = int_of(record, "id");
    const ServiceSpace* s = model.space(id);
    if (!s) continue;
    spaces.insert(id);
    const std::int64_t rights = space_rights(model, uid, id, now);
    record["role"] = model.is_owner(uid, id) ? 2 : 0;
    record["position"] = space_position(model, uid, id, now);
    record["perms"] = rights;
    record["icon"] = s->icon;
  }
  for (json& room : state["rooms"]) room["perms"] = room_rights(model, uid, int_of(room, "id"), now);
  // The rank of the listed member in that member's space, not of the user who receives the state.
  for (json& member : state["members"])
    member["position"] = space_position(model, int_of(member, "uid"), int_of(member, "gid"), now);
  json roles = json::array(), badges = json::array();
  // The client gets other keys and forms than the saved document: "gid" for "space", "grant_mask"
  // for "grant", and 0 or 1 for booleans.
  for (const auto& r : model.access.roles)
    if (spaces.count(r.space))
      roles.push_back({{"id", r.id},
                       {"gid", r.space},
                       {"name", r.name},
                       {"color", r.color},
                       {"priority", r.priority},
                       {"open", r.open ? 1 : 0},
                       {"auto", r.auto_assign ? 1 : 0},
                       {"hoist", r.hoist ? 1 : 0},
                       {"grant_mask", r.grant},
                       {"deny_mask", r.deny}});
  // Badges past their end are left out of the message but stay in the model.
  for (const auto& b : model.access.badges)
    if (spaces.count(b.space) && badge_live(b, now))
      badges.push_back({{"gid", b.space}, {"uid", b.uid}, {"role_id", b.role}, {"until", b.until}});
  state["roles"] = roles;
  state["badges"] = badges;
}

// The keys are the ones from_document reads, so a key renamed on one side only would lose that
// field at the next load.
json ServiceAccess::to_document() const {
  json out{{"next_role", next_role}};
  json& rs = out["roles"] = json::array();
  for (const auto& r : roles)
    rs.push_back({{"id", r.id},
                  {"space", r.space},
                  {"name", r.name},
                  {"color", r.color},
                  {"priority", r.priority},
                  {"open", r.open},
                  {"auto", r.auto_assign},
                  {"hoist", r.hoist},
                  {"grant", r.grant},
                  {"deny", r.deny}});
  json& bs = out["badges"] = json::array();
  for (const auto& b : badges) bs.push_back({{"space", b.space}, {"uid", b.uid}, {"role", b.role}, {"until", b.until}});
  json& as = out["audit"] = json::array();
  for (const auto& a : audit)
    as.push_back({{"space", a.space}, {"uid", a.uid}, {"at", a.at}, {"event", a.event}, {"detail", a.detail}});
  return out;
}

// Clears everything first, so a document that is not an object leaves no roles and next_role at
// 500. Entries that are not objects are skipped.
void ServiceAccess::from_document(const json& doc) {
  *this = {};
  if (!doc.is_object()) return;
  // Values are matched to ServiceRole by position. Swapping two integer fields in the struct would
  // still compile and mix up, say, color and priority.
  for (const auto& o : list_of(doc, "roles"))
    if (o.is_object())
      roles.push_back({int_of(o, "id"), int_of(o, "space"), text_of(o, "name"), int_of(o, "color"),
                       int_of(o, "priority"), flag_of(o, "open"), flag_of(o, "auto"), flag_of(o, "hoist"),
                       int_of(o, "grant"), int_of(o, "deny")});
  for (const auto& o : list_of(doc, "badges"))
    if (o.is_object()) badges.push_back({int_of(o, "space"), int_of(o, "uid"), int_of(o, "role"), int_of(o, "until")});
  for (const auto& o : list_of(doc, "audit"))
    if (o.is_object())
      audit.push_back(
          {int_of(o, "space"), int_of(o, "uid"), int_of(o, "at"), text_of(o, "event"), text_of(o, "detail")});
  // Never under 500, which keeps new ids clear of the demo roles 1 to 3.
  next_role = std::max<std::int64_t>(int_of(doc, "next_role"), 500);
  // Also moves past every loaded id: a stored 510 with a role 620 gives 621, so a new role cannot
  // share an id with an old one.
  for (const auto& r : roles) next_role = std::max(next_role, r.id + 1);
}

// An invitation's role counts only if it belongs to this space. One that is also marked "auto"
// gives a single badge, because both conditions are tested in one pass; the badge has no end.
void give_joining_roles(ServiceModel& model, std::int64_t space, std::int64_t uid, std::int64_t invite_role) {
  for (const auto& r : model.access.roles)
    if (r.space == space && (r.auto_assign || r.id == invite_role))
      model.access.badges.push_back({space, uid, r.id, 0});
}

void load_demo_roles(ServiceModel& model) {
  const ServiceUser* vera = model.user_by_login("vera");
  ServiceAccess& access = model.access;
  // Filled by position: id, space, name, color, priority, open, auto, hoist, grant, deny. The
  // fixed id matters, as the badge below refers to role 1.
  access.roles.push_back({1, 1, "Ветераны", 2, 20, false, false, true, PIN | 0x80, 0});
  access.roles.push_back({2, 1, "Шахматисты", 5, 8, true, false, false, 0, 0});
  access.roles.push_back({3, 2, "Регулярные", 6, 10, false, false, false, 0, 0});
  if (vera) access.badges.push_back({1, vera->id, 1, 0});
}
