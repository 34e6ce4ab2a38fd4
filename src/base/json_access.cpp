/*
 * Reads JSON fields so that a missing key or a wrong type gives an ordinary result instead of an
 * exception. json_at supplies a shared null for a failed lookup, and the typed readers turn that
 * null into an empty string, a fallback or no value. Lookups can therefore be chained without
 * checks in between. Returned references and views point into the caller's document and hold only
 * while it is alive and unchanged.
 */
#include "base/json_access.h"

#include <algorithm>
#include <limits>

namespace {
// Static storage lets a failed lookup return a reference that outlives the call.
const nlohmann::json NULL_VALUE;

}  // namespace

const nlohmann::json& json_at(const nlohmann::json& value, std::string_view key) {
  if (!value.is_object()) return NULL_VALUE;
  auto it = value.find(key);
  return it == value.end() ? NULL_VALUE : *it;
}

std::optional<std::int64_t> json_as_i64(const nlohmann::json& value) {
  // Tested first because is_number_integer is also true for unsigned values; one above the signed
  // maximum gives none here instead of turning negative.
  if (value.is_number_unsigned()) {
    auto u = value.get_ref<const nlohmann::json::number_unsigned_t&>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (value.is_number_integer()) return value.get_ref<const nlohmann::json::number_integer_t&>();
  // Floating-point numbers end here too, so 3.0 is not taken as 3.
  return std::nullopt;
}

std::string_view json_str(const nlohmann::json& value, std::string_view key) {
  const nlohmann::json& v = json_at(value, key);
  if (!v.is_string()) return {};
  return v.get_ref<const std::string&>();
}

std::int64_t json_i64(const nlohmann::json& value, std::string_view key) { return json_i64_or(value, key, 0); }

std::int64_t json_i64_or(const nlohmann::json& value, std::string_view key, std::int64_t fallback) {
  return json_as_i64(json_at(value, key)).value_or(fallback);
}

bool json_bool_or(const nlohmann::json& value, std::string_view key, bool fallback) {
  const nlohmann::json& v = json_at(value, key);
  return v.is_boolean() ? v.get<bool>() : fallback;
}

std::int64_t json_i64_clamped(const nlohmann::json& value, std::string_view key, std::int64_t fallback, std::int64_t lo,
                              std::int64_t hi) {
  // The fallback is clamped as well: with fallback 0 and bounds 1..10, a missing key gives 1.
  std::int64_t v = json_i64_or(value, key, fallback);
  // std::clamp is undefined when hi is below lo, so crossed bounds settle on lo.
  if (hi < lo) return lo;
  return std::clamp(v, lo, hi);
}

std::string json_text(const nlohmann::json& value, std::string_view key) { return std::string(json_str(value, key)); }

const nlohmann::json& find_by_id(const nlohmann::json& value, std::string_view key, std::int64_t id) {
  return find_element_by_id(json_at(value, key), id);
}

const nlohmann::json& find_element_by_id(const nlohmann::json& list, std::int64_t id) {
  if (!list.is_array()) return NULL_VALUE;
  for (const nlohmann::json& element : list) {
    // The first match wins if ids repeat.
    if (json_i64(element, "id") == id) return element;
  }
  return NULL_VALUE;
}

// Adds to the set without clearing it, so several lists can be gathered into one.
void collect_voice_member_ids(const nlohmann::json& people, std::int64_t room, std::unordered_set<std::int64_t>& out) {
  if (!people.is_array()) return;
  for (const nlohmann::json& person : people) {
    if (json_i64(person, "voice") == room) out.insert(json_i64(person, "id"));
  }
}

void collect_member_role_ids(const nlohmann::json& badges, std::int64_t space, std::int64_t user,
                             std::unordered_set<std::int64_t>& out) {
  if (!badges.is_array()) return;
  for (const nlohmann::json& badge : badges) {
    if (json_i64(badge, "gid") == space && json_i64(badge, "uid") == user) out.insert(json_i64(badge, "role_id"));
  }
}

// A missing or non-integer "at" reads as 0, the local time of 1970-01-01 00:00 UTC.
LocalDateTime read_at_timestamp(const nlohmann::json& value) { return local_date_time(json_i64(value, "at")); }
