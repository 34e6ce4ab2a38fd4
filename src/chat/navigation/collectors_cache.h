// Lists derived from the big arrays of the server state, kept between frames
// in the record while the state is unchanged. A walk over 20,000 JSON members
// costs several milliseconds, so the screens rebuild a list only when the
// record's change counter, the open space or one of the arrays themselves
// (storage and size) differ from when it was built.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "chat/navigation/collectors.h"

struct AppState;

// What a derived list was built from.
struct StateStamp {
  std::uint64_t state_changes = 0;
  std::uint64_t state_replacements = 0;
  std::uint64_t presence_changes = 0;
  std::size_t arrays = 0;  // storage and sizes of the arrays it reads
  std::int64_t key = 0;    // the open space, a tab, ...
  bool operator==(const StateStamp&) const = default;
};

// What a list reads, which decides when it is rebuilt.
enum class Reads {
  state,      // anything of the server state, read marks included
  structure,  // the server state apart from the read marks, the calendar and security
  presence,   // the presence list only
  state_and_presence,
  structure_and_presence,
};
StateStamp state_stamp(const AppState& app, std::int64_t key = 0, Reads reads = Reads::state);

// One kept list: `get` rebuilds it with `build` when the stamp moved.
template <typename T>
struct KeptList {
  std::optional<StateStamp> stamp;
  T value{};
  template <typename Build>
  const T& get(const StateStamp& now, Build&& build) {
    if (!stamp || !(*stamp == now)) {
      value = build();
      stamp = now;
    }
    return value;
  }
};

// The record's store of kept lists; each screen keeps its own entries there.
struct DerivedLists {
  KeptList<std::unordered_map<std::int64_t, std::size_t>> people_positions;
  KeptList<std::unordered_map<std::int64_t, std::size_t>> profile_positions;  // by space and user
  KeptList<std::unordered_map<std::int64_t, std::size_t>> presence_positions;
  KeptList<IdSet> online;
  KeptList<IdSet> unread_spaces;
  std::shared_ptr<void> rail, side_bar, side_bar_voice, members, member_sections, friends, switcher;
};
// Readers that hold the record as const use it too: the lists are a cache,
// not part of the record's meaning.
DerivedLists& derived_lists(const AppState& app);

// The key under which (space, user) is kept in profile_positions.
std::int64_t profile_key(std::int64_t space, std::int64_t user);

// A screen's own entry of type T in one of the slots above.
template <typename T>
T& kept(std::shared_ptr<void>& slot) {
  if (!slot) slot = std::make_shared<T>();
  return *std::static_pointer_cast<T>(slot);
}
