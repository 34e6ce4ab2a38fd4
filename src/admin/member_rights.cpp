/*
 * Resolves a member's rights and rank from plain data. standing_rights gives the base for both
 * resolvers; the room resolver then narrows it by room kind and applies overrides from the general
 * to the personal. Mutes and time-outs come last, so no override can undo them.
 */
#include "admin/member_rights.h"

#include <algorithm>

namespace {
// Denies are cleared before grants are set, so a bit present in both ends up granted. Bits outside
// the channel mask stay as they were.
void apply_override(Permissions& rights, Permissions grant, Permissions deny) {
  rights = (rights & ~(deny & CHANNEL_PERMISSION_MASK)) | (grant & CHANNEL_PERMISSION_MASK);
}

// Rights in the space before a time-out takes its share.
Permissions standing_rights(const MemberRightsView& view) {
  if (!view.member || view.banned) return 0;
  if (view.owner) return PERMS_ALL;
  Permissions grant = view.moderator ? MODERATOR_RIGHTS : 0, deny = 0;
  for (const HeldRole& role : view.roles)
    if (role_live(role, view.now)) {
      grant |= role.grant;
      deny |= role.deny;
    }
  // Denial is applied last, so one live role's deny beats the defaults, the moderator standing and
  // other roles' grants.
  return (PERMS_DEFAULT | grant) & ~deny & PERMS_ALL;
}
}  // namespace

// The end second itself no longer counts: with until 100, the role is live at 99 and not at 100.
bool role_live(const HeldRole& role, std::int64_t now) { return role.until <= 0 || role.until > now; }

bool timed_out(const MemberRightsView& view) { return view.timeout_until > view.now; }

Permissions resolve_space_rights(const MemberRightsView& view) {
  Permissions rights = standing_rights(view);
  if (!view.owner && timed_out(view)) rights &= ~TIMEOUT_SILENCED;
  return rights;
}

Permissions resolve_room_rights(const MemberRightsView& view, const RoomRightsView& room) {
  Permissions rights = standing_rights(view);
  // Leaving here on zero keeps a room override from giving rights to someone banned or outside the
  // space.
  if (rights == 0 || view.owner) return rights;
  const bool administration = view.moderator || (rights & PERM_MANAGE_CHANNELS) != 0;
  // Taken away before the overrides, so that one of them can give it back.
  if (room.private_room && !administration) rights &= ~PERM_VIEW;
  if (room.locked && !administration) rights &= ~PERM_SEND;
  for (const RoomOverride& o : room.overrides)
    if (o.subject == 0) apply_override(rights, o.grant, o.deny);
  Permissions role_grant = 0, role_deny = 0;
  for (const HeldRole& role : view.roles)
    if (role_live(role, view.now))
      for (const RoomOverride& o : room.overrides)
        if (o.subject > 0 && o.subject == role.id) {
          role_grant |= o.grant;
          role_deny |= o.deny;
        }
  // Unlike apply_override, grants come first here: if one role grants a bit and another denies it,
  // the bit is denied, whatever the role order.
  rights = (rights | (role_grant & CHANNEL_PERMISSION_MASK)) & ~(role_deny & CHANNEL_PERMISSION_MASK);
  for (const RoomOverride& o : room.overrides)
    if (o.subject < 0 && o.subject == -view.uid) apply_override(rights, o.grant, o.deny);
  if (room.stage_moderator) rights |= PERM_MODERATE_VOICE;
  if (view.server_mute) rights &= ~PERM_SPEAK;
  if (timed_out(view)) rights &= ~TIMEOUT_SILENCED;
  return rights;
}

std::int64_t resolve_rank(const MemberRightsView& view) {
  if (!view.member) return 0;
  if (view.owner) return OWNER_POSITION;
  std::int64_t rank = view.moderator ? MODERATOR_POSITION : 0;
  for (const HeldRole& role : view.roles)
    if (!role.open && role_live(role, view.now)) rank = std::max(rank, role.priority);
  return rank;
}

bool outranks(std::int64_t actor_rank, std::int64_t target_rank) { return actor_rank > target_rank; }

// Equal priority is out of reach, and denied bits count like granted ones: the actor must hold
// each right the role touches.
bool role_within_reach(std::int64_t role_priority, Permissions role_grant, Permissions role_deny,
                       std::int64_t actor_rank, Permissions actor_rights) {
  return role_priority < actor_rank && ((role_grant | role_deny) & ~actor_rights) == 0;
}
