/*
 * Answers lookups by id through hash maps from key to array position instead of searching the
 * arrays. For arrays of the record, the maps and id sets live in derived_lists and are rebuilt
 * when their state_stamp changes; for other arrays, find_record_by_id keeps a small per-thread set
 * of indexes. Positions are never trusted blindly: at_position rereads the key at the spot before
 * it returns a record. Returned pointers and set references point into the state or the cache, so
 * they last no longer than the array or list behind them.
 */
#include "chat/navigation/collectors_index.h"

#include <array>
#include <unordered_map>

#include "state/app_state.h"
#include "chat/navigation/collectors_cache.h"
#include "base/json_access.h"

using nlohmann::json;

namespace {
using Positions = std::unordered_map<std::int64_t, std::size_t>;
using KeyOf = std::int64_t (*)(const json&);

std::int64_t id_key(const json& record) { return json_i64(record, "id"); }
std::int64_t profile_record_key(const json& record) {
  return profile_key(json_i64(record, "gid"), json_i64(record, "uid"));
}

Positions index_of(const json& array, KeyOf key) {
  Positions positions;
  if (!array.is_array()) return positions;
  positions.reserve(array.size());
  for (std::size_t i = 0; i < array.size(); ++i) positions.emplace(key(array[i]), i);  // the first one wins
  return positions;
}

// If the index puts id 7 at position 3 but that record now reads 9, the answer is null rather than
// the wrong record. The size test covers an array that has shrunk.
const json* at_position(const json& array, const Positions& positions, std::int64_t wanted, KeyOf key) {
  auto it = positions.find(wanted);
  if (it == positions.end() || it->second >= array.size()) return nullptr;
  const json& record = array[it->second];
  return key(record) == wanted ? &record : nullptr;
}

// For arrays outside the record: a few slots, each valid while its array has
// the same storage, size and end keys.
struct LooseIndex {
  const json* array = nullptr;
  const json* data = nullptr;
  std::size_t size = 0;
  std::int64_t first = 0, last = 0;
  Positions positions;
  // Clock value of the last lookup; 0 marks a slot not used yet, which is therefore taken before a
  // used one.
  std::uint64_t used = 0;
};
}  // namespace

const json* find_record_by_id(const json& records, std::int64_t id) {
  // The empty case has to leave here, since front(), back() and records[0] below need an element.
  if (!records.is_array() || records.empty()) return nullptr;
  // Per thread, so the slots need no lock.
  thread_local std::array<LooseIndex, 4> slots;
  thread_local std::uint64_t clock = 0;
  LooseIndex* slot = nullptr;
  for (LooseIndex& s : slots)
    if (s.array == &records) slot = &s;
  if (!slot) {
    // No slot belongs to this array: take the one least recently used.
    slot = &slots[0];
    for (LooseIndex& s : slots)
      if (s.used < slot->used) slot = &s;
    slot->array = &records;
    // Forces the rebuild below, because the address of an element is never null.
    slot->data = nullptr;
  }
  slot->used = ++clock;
  // The end ids help to notice an array that was refilled with the same length in the same
  // storage.
  const std::int64_t first = id_key(records.front()), last = id_key(records.back());
  if (slot->data != &records[0] || slot->size != records.size() || slot->first != first || slot->last != last) {
    slot->data = &records[0];
    slot->size = records.size();
    slot->first = first;
    slot->last = last;
    slot->positions = index_of(records, id_key);
  }
  if (const json* hit = at_position(records, slot->positions, id, id_key)) return hit;
  // A miss is rare (a conversation partner without a record): confirm it.
  for (const json& record : records)
    if (id_key(record) == id) return &record;
  return nullptr;
}

// Returns a copy that the caller may change. Without a person the result starts as null, and it
// stays null when no profile is found either.
json person_in_space(const AppState& app, std::int64_t user, std::int64_t space) {
  DerivedLists& lists = derived_lists(app);
  // Only a new state moves people and profiles.
  const StateStamp stamp = state_stamp(app, 0, Reads::structure);
  const json& people = json_at(app.server_state, "people");
  const Positions& people_at = lists.people_positions.get(stamp, [&] { return index_of(people, id_key); });
  const json* person = at_position(people, people_at, user, id_key);
  json out = person ? *person : json();
  // Outside a space there is no profile to apply, so the account record is returned as it is.
  if (space <= 0) return out;
  const json& profiles = json_at(app.server_state, "profiles");
  const Positions& profile_at =
      lists.profile_positions.get(stamp, [&] { return index_of(profiles, profile_record_key); });
  const json* profile = at_position(profiles, profile_at, profile_key(space, user), profile_record_key);
  // The combined key can coincide for two different pairs, so both parts are compared before the
  // profile is used.
  if (!profile || json_i64(*profile, "gid") != space || json_i64(*profile, "uid") != user) return out;
  if (!out.is_object()) out = json::object();
  // These keys are overwritten by the profile; the others, such as "login", stay as the people
  // record has them.
  for (const char* key : {"name", "bio", "status", "color", "decor", "avatar", "banner"})
    out[key] = json_at(*profile, key);
  return out;
}

const json* presence_entry(const AppState& app, std::int64_t user) {
  const json& people = json_at(app.presence, "people");
  const Positions& at = derived_lists(app).presence_positions.get(state_stamp(app, 0, Reads::presence),
                                                                  [&] { return index_of(people, id_key); });
  return at_position(people, at, user, id_key);
}

// The reference is to the kept set, which is refilled when the presence stamp changes; copy it to
// hold it longer.
const IdSet& online_ids(const AppState& app) {
  return derived_lists(app).online.get(state_stamp(app, 0, Reads::presence), [&] {
    IdSet ids;
    const json& people = json_at(app.presence, "people");
    if (people.is_array()) {
      ids.reserve(people.size());
      for (const json& entry : people) ids.insert(json_i64(entry, "id"));
    }
    return ids;
  });
}

// Stamped with Reads::state because reading a room changes the answer without replacing the state.
// Several unread rooms of one space leave a single entry.
const IdSet& unread_space_ids(const AppState& app) {
  return derived_lists(app).unread_spaces.get(state_stamp(app, 0, Reads::state), [&] {
    IdSet gids;
    const json& rooms = json_at(app.server_state, "rooms");
    if (rooms.is_array())
      for (const json& room : rooms)
        if (is_room_unread(room)) gids.insert(json_i64(room, "gid"));
    return gids;
  });
}
