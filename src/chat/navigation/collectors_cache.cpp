/*
 * Decides when a list derived from the state is out of date and gives access to the store of kept
 * lists. A caller makes a stamp for what its list reads and hands it to KeptList::get, which
 * rebuilds when the stamp differs from the stored one.
 */
#include "chat/navigation/collectors_cache.h"

#include <functional>

#include "state/app_state.h"
#include "base/json_access.h"

using nlohmann::json;

namespace {
std::size_t mix(std::size_t seed, std::size_t value) {
  return seed ^ (value + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2));
}

// Looks at the address of the first element and the size, not at the contents; edits in place have
// to show through the counters in the stamp.
std::size_t array_print(const json& array) {
  if (!array.is_array() || array.empty()) return 0x51ED;
  return mix(std::hash<const void*>{}(&array[0]), array.size());
}
}  // namespace

StateStamp state_stamp(const AppState& app, std::int64_t key, Reads reads) {
  StateStamp stamp;
  stamp.key = key;
  std::size_t arrays = std::hash<const void*>{}(&app);
  const bool presence =
      reads == Reads::presence || reads == Reads::state_and_presence || reads == Reads::structure_and_presence;
  const bool edits = reads == Reads::state || reads == Reads::state_and_presence;
  const bool structure = reads != Reads::presence;
  if (structure) {
    stamp.state_replacements = app.state_replacements;
    // Left at 0 for the structure kinds, so their lists survive a move of this counter alone.
    if (edits) stamp.state_changes = app.state_changes;
    for (const char* name :
         {"spaces", "rooms", "people", "profiles", "members", "roles", "badges", "contacts", "blocked", "calendar"})
      arrays = mix(arrays, array_print(json_at(app.server_state, name)));
  }
  if (presence) {
    stamp.presence_changes = app.presence_changes;
    arrays = mix(arrays, array_print(json_at(app.presence, "people")));
  }
  stamp.arrays = arrays;
  return stamp;
}

DerivedLists& derived_lists(const AppState& app) {
  // Created on first use. The record's own pointer keeps the store alive, so the returned
  // reference outlasts the temporary made by the cast.
  if (!app.derived_lists) app.derived_lists = std::make_shared<DerivedLists>();
  return *std::static_pointer_cast<DerivedLists>(app.derived_lists);
}

// Multiplied as unsigned, where overflow wraps by definition. Space 0 gives the user id itself.
// Two pairs that differ in both parts can still share a key, so a hit must be checked against
// "gid" and "uid".
std::int64_t profile_key(std::int64_t space, std::int64_t user) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(space) * 0x9E3779B97F4A7C15ull ^
                                   static_cast<std::uint64_t>(user));
}
