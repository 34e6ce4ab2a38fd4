// Lookups by id into the big arrays of the server state ("people",
// "profiles", the presence list) for screens that ask for many records every
// frame: a linear search of 20,000 people per avatar would cost a millisecond
// each. The record keeps a position index per array between frames (see
// collectors_cache.h); every hit is checked against the record it points at.
#pragma once

#include <cstdint>

#include <nlohmann/json.hpp>

#include "chat/navigation/collectors.h"

struct AppState;

// The first element of `records` whose "id" reads `id`, or null (same answer
// as find_by_id, without the copy). Any array: its index lives as long as the
// array looks the same, a miss is confirmed by a search.
const nlohmann::json* find_record_by_id(const nlohmann::json& records, std::int64_t id);

// The person's look in `space`: the same record as space_profile.
nlohmann::json person_in_space(const AppState& app, std::int64_t user, std::int64_t space);

// The presence entry of `user` (the "people" array of the last "online"), or null.
const nlohmann::json* presence_entry(const AppState& app, std::int64_t user);

// The ids of everybody in the presence list.
const IdSet& online_ids(const AppState& app);

// The "gid" of every unread room.
const IdSet& unread_space_ids(const AppState& app);
