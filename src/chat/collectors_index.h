// Lookups by id into the big arrays of the server state ("people",
// "profiles", the presence list) for screens that ask for many records every
// frame. A linear search of 20,000 people per avatar would cost a
// millisecond each, so each array gets a position index that is kept across
// frames while the array looks the same (same storage, size and end ids) and
// rebuilt otherwise. Every hit is checked against the record itself, and a
// person not in the index is searched for linearly, so a stale index can slow
// a lookup down but never give a wrong answer. Interface thread only.
#pragma once

#include <cstdint>

#include <nlohmann/json.hpp>

#include "chat/collectors.h"

struct AppState;

// The first element of `records` whose "id" reads `id`, or null (same answer
// as find_by_id, without the copy).
const nlohmann::json* find_record_by_id(const nlohmann::json& records, std::int64_t id);

// The person's look in `space`: the same record as space_profile.
nlohmann::json person_in_space(const AppState& app, std::int64_t user, std::int64_t space);

// The presence entry of `user` (the "people" array of the last "online"), or null.
const nlohmann::json* presence_entry(const AppState& app, std::int64_t user);

// The ids of everybody in the presence list.
IdSet online_ids(const AppState& app);
