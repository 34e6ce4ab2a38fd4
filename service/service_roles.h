// Roles, rights and the administration requests of the loopback service:
// what an owner, a moderator or a member of a space may do, decided by the
// client's own rule (admin/member_rights.h) over what the model holds, and
// the requests that change roles, badges and the space itself, each written
// to the space's audit log.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "admin/member_rights.h"

struct ServiceModel;

struct ServiceRole {
  std::int64_t id = 0, space = 0;
  std::string name;
  std::int64_t color = 0, priority = 1;
  bool open = false, auto_assign = false, hoist = false;
  std::int64_t grant = 0, deny = 0;
};

// One role held by one member; `until` 0 for good, else Unix seconds.
struct ServiceBadge {
  std::int64_t space = 0, uid = 0, role = 0, until = 0;
};

struct ServiceAuditEntry {
  std::int64_t space = 0, uid = 0, at = 0;
  std::string event, detail;
};

struct ServiceAccess {
  std::vector<ServiceRole> roles;
  std::vector<ServiceBadge> badges;
  std::vector<ServiceAuditEntry> audit;
  std::int64_t next_role = 500;

  nlohmann::json to_document() const;
  void from_document(const nlohmann::json& document);
};

namespace service_rights {
// The rights of admin/permissions.h as the model's signed masks.
constexpr std::int64_t mask(Permissions p) { return static_cast<std::int64_t>(p); }
inline constexpr std::int64_t VIEW = mask(PERM_VIEW), SEND = mask(PERM_SEND), ATTACH = mask(PERM_ATTACH),
                              REACT = mask(PERM_REACT), CONNECT = mask(PERM_CONNECT), SPEAK = mask(PERM_SPEAK),
                              VIDEO = mask(PERM_VIDEO), PIN = mask(PERM_PIN),
                              MODERATE_MESSAGES = mask(PERM_MODERATE_MESSAGES), KICK = mask(PERM_KICK),
                              BAN = mask(PERM_BAN), INVITES = mask(PERM_INVITES), MANAGE_ROLES = mask(PERM_MANAGE_ROLES),
                              MODERATE_VOICE = mask(PERM_MODERATE_VOICE), VIEW_AUDIT = mask(PERM_VIEW_AUDIT),
                              MANAGE_SERVER = mask(PERM_MANAGE_SERVER);
inline constexpr std::int64_t DEFAULT = mask(PERMS_DEFAULT);
inline constexpr std::int64_t ALL = mask(PERMS_ALL);
}  // namespace service_rights

// What the rights of `uid` in a space and in one of its rooms depend on, as
// the model holds it at Unix time `now`.
MemberRightsView member_rights_view(const ServiceModel& model, std::int64_t uid, std::int64_t space, std::int64_t now);
RoomRightsView room_rights_view(const ServiceModel& model, std::int64_t uid, std::int64_t room);

// The rights and rank of `uid` in a space at Unix time `now`; 0 for
// someone who is not a member.
std::int64_t space_rights(const ServiceModel& model, std::int64_t uid, std::int64_t space, std::int64_t now);
std::int64_t space_position(const ServiceModel& model, std::int64_t uid, std::int64_t space, std::int64_t now);

// Writes one action of `uid` to the space's audit log.
void record_audit(ServiceModel& model, std::int64_t space, std::int64_t uid, std::int64_t now, std::string event,
                  std::string detail);

// What one administration request did.
struct AccessOutcome {
  std::vector<nlohmann::json> replies;  // to the sender
  std::set<std::int64_t> refresh;       // users who get a fresh "state"
  bool changed = false;                 // the model changed and is to be kept
};

// The types handled here.
bool is_access_request(std::string_view type);
// Applies one request of `uid` at Unix time `now`.
AccessOutcome apply_access_request(ServiceModel& model, std::int64_t uid, const nlohmann::json& request,
                                   std::int64_t now);

// The keys the state message gains: the space record's "role", "position",
// "perms" and "icon"; each room's "perms";
// each member's "position"; the spaces' "roles" and "badges".
void add_access_to_state(const ServiceModel& model, std::int64_t uid, std::int64_t now, nlohmann::json& state);

// A member who just joined `space` gets its roles marked "auto" and the role
// of the invitation (0: none).
void give_joining_roles(ServiceModel& model, std::int64_t space, std::int64_t uid, std::int64_t invite_role);

// The demo community's roles.
void load_demo_roles(ServiceModel& model);
