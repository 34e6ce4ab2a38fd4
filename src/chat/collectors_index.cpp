/*
 * Finds records by hashing their keys to array positions. index_for supplies the map for an array,
 * indexed_find checks the position against the live record, and the public functions choose the
 * key and whether a miss deserves a linear search. The maps sit in a few slots per thread.
 * Returned pointers lead into the searched array itself, so they last only until that array
 * changes.
 */
#include "chat/collectors_index.h"

#include <array>
#include <unordered_map>

#include "app/app_state.h"
#include "ui/json_access.h"

using nlohmann::json;

namespace {
// What identifies one array between frames.
struct Fingerprint {
  // Both addresses are only compared, never followed, so a print may outlive its array. The first
  // element's address reveals storage that has moved.
  const json* array = nullptr;
  const json* data = nullptr;
  std::size_t size = 0;
  std::int64_t first_key = 0, last_key = 0;
  bool operator==(const Fingerprint&) const = default;
};

struct PositionIndex {
  Fingerprint print;
  std::unordered_map<std::int64_t, std::size_t> positions;  // key -> first position
};

using KeyOf = std::int64_t (*)(const json&);

std::int64_t id_key(const json& record) { return json_i64(record, "id"); }

// Per-space profiles are found by (space, user); both fold into one key.
std::int64_t profile_key(std::int64_t gid, std::int64_t uid) {
  // Multiplied as unsigned because the product may wrap, which is undefined for signed integers.
  // Two different pairs can still fold into one key, so a hit has to be checked against both ids.
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(gid) * 0x9E3779B97F4A7C15ull ^
                                   static_cast<std::uint64_t>(uid));
}
std::int64_t profile_record_key(const json& record) {
  return profile_key(json_i64(record, "gid"), json_i64(record, "uid"));
}

// Costs the same for any array size, as it reads only the two end records. A record replaced in
// the middle goes unnoticed here and is caught by the key check in indexed_find.
Fingerprint fingerprint(const json& array, KeyOf key) {
  Fingerprint f;
  f.array = &array;
  f.size = array.size();
  if (f.size > 0) {
    f.data = &array[0];
    f.first_key = key(array[0]);
    f.last_key = key(array[f.size - 1]);
  }
  return f;
}

// A few arrays are looked up per frame; each keeps its own slot.
PositionIndex& index_for(const json& array, KeyOf key) {
  struct Slot {
    KeyOf key = nullptr;
    PositionIndex index;
    std::uint64_t used = 0;
  };
  thread_local std::array<Slot, 6> slots;
  thread_local std::uint64_t clock = 0;
  const Fingerprint print = fingerprint(array, key);
  Slot* target = nullptr;
  for (Slot& slot : slots)
    if (slot.key == key && slot.index.print.array == &array) target = &slot;
  if (!target) {
    // Takes the slot unused for longest; slots never used have 0 and go first.
    target = &slots[0];
    for (Slot& slot : slots)
      if (slot.used < target->used) target = &slot;
    target->key = key;
    target->index.print = Fingerprint{};
    target->index.positions.clear();
  }
  target->used = ++clock;
  // A blank print has a null array address and never equals a real one, so resetting the print is
  // enough to force a rebuild.
  if (!(target->index.print == print) || (print.size > 0 && target->index.positions.empty())) {
    target->index.print = print;
    target->index.positions.clear();
    target->index.positions.reserve(print.size);
    // emplace keeps an existing entry: ids 7, 9, 7 give 7 -> 0 and 9 -> 1, matching what a search
    // from the front would find.
    for (std::size_t i = 0; i < print.size; ++i) target->index.positions.emplace(key(array[i]), i);
  }
  return target->index;
}

const json* indexed_find(const json& array, KeyOf key, std::int64_t wanted, bool search_on_miss) {
  if (!array.is_array() || array.empty()) return nullptr;
  for (int attempt = 0; attempt < 2; ++attempt) {
    PositionIndex& index = index_for(array, key);
    auto it = index.positions.find(wanted);
    // A miss leaves the loop at once; only a hit that fails its check earns the second attempt.
    if (it == index.positions.end()) break;
    if (it->second < array.size() && key(array[it->second]) == wanted) return &array[it->second];
    index.print = Fingerprint{};  // stale: rebuild once
  }
  if (!search_on_miss) return nullptr;
  for (const json& record : array)
    if (key(record) == wanted) return &record;
  return nullptr;
}

const json& people_of_presence(const AppState& app) { return json_at(app.presence, "people"); }
}  // namespace

const json* find_record_by_id(const json& records, std::int64_t id) {
  // A missing id is rare (a conversation partner without a record), so
  // confirming it with a search costs little.
  return indexed_find(records, id_key, id, true);
}

json person_in_space(const AppState& app, std::int64_t user, std::int64_t space) {
  const json* person = find_record_by_id(json_at(app.server_state, "people"), user);
  // A copy, so the profile fields written below do not touch the server state.
  json out = person ? *person : json();
  if (space <= 0) return out;
  // Most people have no profile of their own in a space: trust the index there.
  const json* profile =
      indexed_find(json_at(app.server_state, "profiles"), profile_record_key, profile_key(space, user), false);
  if (!profile || json_i64(*profile, "gid") != space || json_i64(*profile, "uid") != user) return out;
  // Without a person record the result is still null and starts here as an empty object.
  if (!out.is_object()) out = json::object();
  for (const char* key : {"name", "bio", "status", "color", "decor", "avatar", "banner"})
    out[key] = json_at(*profile, key);
  return out;
}

const json* presence_entry(const AppState& app, std::int64_t user) {
  return indexed_find(people_of_presence(app), id_key, user, true);
}

IdSet online_ids(const AppState& app) {
  IdSet ids;
  const json& people = people_of_presence(app);
  if (!people.is_array()) return ids;
  ids.reserve(people.size());
  for (const json& entry : people) ids.insert(json_i64(entry, "id"));
  return ids;
}
