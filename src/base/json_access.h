// Tolerant readers of the dynamic JSON values the client keeps (server state,
// presence, settings, dialog data, messages). They never throw and never
// change the value: a missing key, a key looked up in a non-object or a value
// of the wrong type reads as the default.
//
// Integer rule: only a number stored as an integer within the signed 64-bit
// range is an integer; 3.0, "7", true and 18446744073709551615 read as missing.
// String rule: only a string is text. Boolean rule: only a boolean.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "base/civil_time.h"

// The value under `key`, or a shared null when `value` is not an object or
// lacks the key.
const nlohmann::json& json_at(const nlohmann::json& value, std::string_view key);

// The integer rule applied to a value itself.
std::optional<std::int64_t> json_as_i64(const nlohmann::json& value);

// The view points into `value` and lives as long as it is left unchanged.
std::string_view json_str(const nlohmann::json& value, std::string_view key);
std::int64_t json_i64(const nlohmann::json& value, std::string_view key);
std::int64_t json_i64_or(const nlohmann::json& value, std::string_view key, std::int64_t fallback);
// Boolean rule with the caller's default.
bool json_bool_or(const nlohmann::json& value, std::string_view key, bool fallback);

// Settings-key reading: the integer under the key (or the default when it is
// not an integer), then clamped to lo..hi. The stored value is left as it is.
std::int64_t json_i64_clamped(const nlohmann::json& value, std::string_view key, std::int64_t fallback, std::int64_t lo,
                              std::int64_t hi);
// A text key as an owned string ("" for anything but a string).
std::string json_text(const nlohmann::json& value, std::string_view key);

// The first element of the array under `key` whose "id" reads equal to `id`
// (an element without an integer "id" counts as 0); a shared null when the key
// is missing, is not an array or holds no such element. The reference lives
// as long as `value` is left unchanged; screens read it every frame, so it is
// never a copy.
const nlohmann::json& find_by_id(const nlohmann::json& value, std::string_view key, std::int64_t id);
// The same search over an array already in hand.
const nlohmann::json& find_element_by_id(const nlohmann::json& list, std::int64_t id);

// Inserts the "id" of every person whose "voice" equals `room`; room 0
// collects everybody who is in no voice room.
void collect_voice_member_ids(const nlohmann::json& people, std::int64_t room, std::unordered_set<std::int64_t>& out);
// Inserts the "role_id" of every badge record of `user` in `space`.
void collect_member_role_ids(const nlohmann::json& badges, std::int64_t space, std::int64_t user,
                             std::unordered_set<std::int64_t>& out);

// The key "at" (Unix seconds, integer rule; missing gives the epoch) as local
// time, by the rules of local_date_time.
LocalDateTime read_at_timestamp(const nlohmann::json& value);
