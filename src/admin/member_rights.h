// The one rule for what a member may do in a space and in each of its rooms,
// and how high the member ranks there. The demo service decides every
// request with it and the client's rank answers (which role or member is
// "Выше вас") come from the same functions. Pure functions over plain data:
// the caller gathers the member's standing, roles and the room's overrides.
#pragma once

#include <cstdint>
#include <vector>

#include "admin/permissions.h"

// Ranks: the owner's, a moderator's; a role ranks by its priority.
inline constexpr std::int64_t OWNER_POSITION = 2000;
inline constexpr std::int64_t MODERATOR_POSITION = 1000;

// What the moderator standing grants besides the default rights.
inline constexpr Permissions MODERATOR_RIGHTS =
    PERM_MODERATE_MESSAGES | PERM_KICK | PERM_BAN | PERM_MODERATE_VOICE | PERM_VIEW_AUDIT;
// A timed-out member still reads, but neither writes (posts, files, polls)
// nor reacts or votes, speaks or plays sounds.
inline constexpr Permissions TIMEOUT_SILENCED =
    PERM_SEND | PERM_ATTACH | PERM_REACT | PERM_POLLS | PERM_SPEAK | PERM_SOUNDBOARD;

// One role the member holds.
struct HeldRole {
  std::int64_t id = 0;
  std::int64_t priority = 0;
  bool open = false;       // anyone may pick it: it grants rights but no rank
  std::int64_t until = 0;  // Unix seconds the badge ends; 0 for good
  Permissions grant = 0, deny = 0;
};

// A room's override for everybody (subject 0), a role (its id) or a member
// (the negated user id).
struct RoomOverride {
  std::int64_t subject = 0;
  Permissions grant = 0, deny = 0;
};

// Everything the rights of one member in one space depend on.
struct MemberRightsView {
  std::int64_t uid = 0;
  bool member = false;  // belongs to the space
  bool owner = false;
  bool moderator = false;  // the moderator standing the owner hands out
  bool banned = false;
  std::int64_t timeout_until = 0;  // Unix seconds; 0 for none
  bool server_mute = false;        // silenced in voice by a moderator
  std::vector<HeldRole> roles;
  std::int64_t now = 0;  // Unix seconds
};

// The room a question is about.
struct RoomRightsView {
  bool private_room = false;     // only the administration sees it unless an override lets others in
  bool locked = false;           // only the administration writes unless an override lets others
  bool stage_moderator = false;  // the member gives the floor on this stage
  std::vector<RoomOverride> overrides;
};

bool role_live(const HeldRole& role, std::int64_t now);
bool timed_out(const MemberRightsView& view);

// Rights in the space: nothing for someone outside it or banned; everything
// for the owner; for anyone else PERMS_DEFAULT plus what the moderator
// standing and the live roles grant, less what any of them denies; less
// TIMEOUT_SILENCED during a time-out.
Permissions resolve_space_rights(const MemberRightsView& view);

// Rights in one room: the space rights (the administration is whoever holds
// the moderator standing or may manage channels; a private room hides itself
// and a locked one mutes everyone else), then the room's overrides, only on
// CHANNEL_PERMISSION_MASK: everybody's, then those of the member's live roles
// together (a denial among them wins), then the member's own. A stage's
// moderator holds PERM_MODERATE_VOICE there; a server mute takes PERM_SPEAK
// and a time-out TIMEOUT_SILENCED. The owner keeps everything.
Permissions resolve_room_rights(const MemberRightsView& view, const RoomRightsView& room);

// The member's rank: OWNER_POSITION for the owner, else the highest of
// MODERATOR_POSITION (with the standing) and the priorities of the live roles
// that are not open to everybody; 0 for someone outside the space.
std::int64_t resolve_rank(const MemberRightsView& view);

// Nobody acts on a member or a role at or above their own rank.
bool outranks(std::int64_t actor_rank, std::int64_t target_rank);
// A role the actor may edit, hand out, take or override: below the actor's
// rank and touching no right the actor lacks.
bool role_within_reach(std::int64_t role_priority, Permissions role_grant, Permissions role_deny,
                       std::int64_t actor_rank, Permissions actor_rights);
