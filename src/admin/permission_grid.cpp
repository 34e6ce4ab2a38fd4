/*
 * Turns a pair of grant and deny masks into the rows of one editor tab, and turns a click back
 * into masks. PERMISSION_TABLE drives the rows, and permission_value gives the state of each one.
 * Nothing is kept between calls, so after apply_permission_choice has changed the caller's masks
 * the grid and the summary have to be computed again.
 */
#include "admin/permission_grid.h"

#include <algorithm>
#include <bit>

namespace {
// Counted by hand: PERMISSION_TABLE has 24 entries, and CHANNEL_PERMISSION_MASK (0x4003FF) has ten
// low bits plus one high bit, so 11. Changing either means changing these.
constexpr int ROLE_MODE_ROWS = 24;
constexpr int ROOM_MODE_ROWS = 11;
// Only the rights PERMISSION_TABLE holds take part in the counts.
constexpr Permissions TABLE_MASK = PERMS_ALL;

int bits(Permissions mask) { return std::popcount(mask & TABLE_MASK); }
}  // namespace

int permission_tab_count(PermissionMode mode) { return mode == PermissionMode::room ? 2 : 4; }

int permission_value(Permissions grant, Permissions deny, Permissions bit) {
  if (grant & bit) return 1;
  if (deny & bit) return -1;
  return 0;
}

void apply_permission_choice(Permissions& grant, Permissions& deny, Permissions bit, int value) {
  // Clearing both masks first matters when a granted right becomes denied: left in grant, it would
  // still read as granted, since permission_value tests grant first.
  grant &= ~bit;
  deny &= ~bit;
  if (value > 0) grant |= bit;
  else if (value < 0) deny |= bit;
}

std::vector<PermissionGridRow> permission_grid(Permissions grant, Permissions deny, Permissions enable,
                                               PermissionMode mode, int tab) {
  std::vector<PermissionGridRow> rows;
  for (const PermissionRow& row : PERMISSION_TABLE) {
    // In room mode this also drops single rows of the first two tabs, such as
    // PERM_MENTION_EVERYONE on tab 0, because they lie outside the channel mask.
    if (mode == PermissionMode::room && (row.bit & CHANNEL_PERMISSION_MASK) == 0) continue;
    if (row.tab != tab) continue;
    rows.push_back({row.bit, row.label, permission_value(grant, deny, row.bit), (enable & row.bit) != 0});
  }
  return rows;
}

PermissionSummary summarize_permissions(Permissions grant, Permissions deny, PermissionMode mode) {
  const int total = mode == PermissionMode::room ? ROOM_MODE_ROWS : ROLE_MODE_ROWS;
  // The union subtracts a right set in both masks once: grant 0x3 and deny 0x6 in role mode give 2
  // granted, 2 denied and 24 - 3 = 21 inherited.
  return {bits(grant), bits(deny), std::max(total - bits(grant | deny), 0)};
}
