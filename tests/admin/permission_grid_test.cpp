/*
 * Checks the rights editor's logic without any window: which rows a tab shows and in what state,
 * how a choice changes the two masks, and what the summary counts. Grant and deny masks are the
 * whole state; a row's value is read from them as 1, -1 or 0, and a choice writes the same three
 * values back. Role mode covers all rights, room mode only the channel subset.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "admin/permission_grid.h"

namespace {
// The part of a grid row that the tests compare; the defaulted equality lets whole vectors be
// compared, so a missing, extra or reordered row fails too.
struct Shown {
  Permissions bit;
  int value;
  bool enabled;
  bool operator==(const Shown&) const = default;
};
std::vector<Shown> shown(Permissions grant, Permissions deny, Permissions enable, PermissionMode mode, int tab) {
  std::vector<Shown> out;
  for (const auto& row : permission_grid(grant, deny, enable, mode, tab))
    out.push_back({row.bit, row.value, row.enabled});
  return out;
}
}  // namespace

// The enable mask affects only whether a row can be changed, never whether it is listed: with the
// defaults enabled, the voice tab still lists moderating voice and managing sounds, but disabled.
// Room mode instead leaves those two rows out, even with PERMS_ALL enabled.
TEST(PermissionGrid, RowsShowTheirStateAndAreEnabledOnlyForRightsTheEditorHolds) {
  struct Case {
    const char* what;
    Permissions grant, deny, enable;
    PermissionMode mode;
    int tab;
    std::vector<Shown> rows;
  } cases[] = {
      {"role mode, the voice tab, nothing set",
       0,
       0,
       PERMS_DEFAULT,
       PermissionMode::role,
       1,
       {{PERM_CONNECT, 0, true},
        {PERM_SPEAK, 0, true},
        {PERM_VIDEO, 0, true},
        {PERM_MODERATE_VOICE, 0, false},
        {PERM_SOUNDBOARD, 0, true},
        {PERM_MANAGE_SOUNDS, 0, false}}},
      {"room mode hides the rights outside the channel subset",
       PERM_CONNECT,
       PERM_SPEAK,
       PERMS_ALL,
       PermissionMode::room,
       1,
       {{PERM_CONNECT, 1, true}, {PERM_SPEAK, -1, true}, {PERM_VIDEO, 0, true}, {PERM_SOUNDBOARD, 0, true}}},
      {"a bit in both masks shows as granted",
       PERM_INVITES,
       PERM_INVITES,
       0,
       PermissionMode::role,
       3,
       {{PERM_INVITES, 1, false},
        {PERM_EMOJI, 0, false},
        {PERM_MANAGE_BOTS, 0, false},
        {PERM_EVENTS, 0, false},
        {PERM_MANAGE_SERVER, 0, false}}},
      {"room mode has no moderation tab", 0, 0, PERMS_ALL, PermissionMode::room, 2, {}},
      {"room mode has no server tab", PERMS_ALL, 0, PERMS_ALL, PermissionMode::room, 3, {}},
      {"a tab outside the table shows nothing", 0, 0, PERMS_ALL, PermissionMode::role, 7, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(shown(c.grant, c.deny, c.enable, c.mode, c.tab), c.rows) << c.what;
  // Room mode's two tabs together hold exactly the channel subset.
  Permissions room_rows = 0;
  // Walks the tabs room mode offers. A channel right placed on a tab beyond them could not be
  // edited for a room, and would be absent from the union here.
  for (int tab = 0; tab < permission_tab_count(PermissionMode::room); ++tab)
    for (const auto& row : permission_grid(0, 0, 0, PermissionMode::room, tab)) room_rows |= row.bit;
  EXPECT_EQ(room_rows, CHANNEL_PERMISSION_MASK);
}

// A choice first has to take the bit out of both masks, then set it in at most one: denying pin
// with pin and send granted leaves send granted and pin denied. Other bits, such as ban in the
// inherit row, must come through unchanged.
TEST(PermissionGrid, AChoiceMovesTheBitBetweenTheMasks) {
  struct Case {
    const char* what;
    Permissions grant, deny;
    int value;
    Permissions grant_after, deny_after;
  } cases[] = {
      {"grant", 0, 0, 1, PERM_PIN, 0},
      {"deny a granted right", PERM_PIN | PERM_SEND, 0, -1, PERM_SEND, PERM_PIN},
      {"deny a right in both masks", PERM_PIN, PERM_PIN, -1, 0, PERM_PIN},
      {"inherit clears both", PERM_PIN, PERM_PIN | PERM_BAN, 0, 0, PERM_BAN},
      {"grant a denied right", 0, PERM_PIN, 1, PERM_PIN, 0},
  };
  for (const Case& c : cases) {
    // Copies, because the function changes both masks in place.
    Permissions grant = c.grant, deny = c.deny;
    apply_permission_choice(grant, deny, PERM_PIN, c.value);
    EXPECT_EQ(grant, c.grant_after) << c.what;
    EXPECT_EQ(deny, c.deny_after) << c.what;
  }
}

// Inherited is the mode's total, 24 or 11, less the rights in either mask. Pin granted with pin
// and ban denied gives 1 and 2, yet 24 - 2 = 22 inherited, as pin is taken off once. Masks are not
// cut to the mode: PERMS_ALL in room mode counts 24 granted, and inherited is 0 rather than 11 -
// 24.
TEST(PermissionGrid, TheSummaryCountsTheWholeMasks) {
  struct Case {
    const char* what;
    Permissions grant, deny;
    PermissionMode mode;
    int granted, denied, inherited;
  } cases[] = {
      {"nothing set, role mode", 0, 0, PermissionMode::role, 0, 0, 24},
      {"nothing set, room mode", 0, 0, PermissionMode::room, 0, 0, 11},
      {"everything granted in room mode", PERMS_ALL, 0, PermissionMode::room, 24, 0, 0},
      {"a bit in both masks is counted twice but left once", PERM_PIN, PERM_PIN | PERM_BAN, PermissionMode::role, 1, 2,
       22},
      {"rights off the other tabs count too", PERM_INVITES, PERM_SPEAK, PermissionMode::role, 1, 1, 22},
  };
  for (const Case& c : cases) {
    const PermissionSummary s = summarize_permissions(c.grant, c.deny, c.mode);
    EXPECT_EQ(s.granted, c.granted) << c.what;
    EXPECT_EQ(s.denied, c.denied) << c.what;
    EXPECT_EQ(s.inherited, c.inherited) << c.what;
  }
}
