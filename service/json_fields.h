// Reading the fields of the JSON the loopback service handles (a client's
// request, the stored document): a field that is missing or of another kind
// reads as false, 0, "" or an empty list.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

inline bool flag_of(const nlohmann::json& o, const char* key) {
  auto it = o.find(key);
  return it != o.end() && it->is_boolean() && it->get<bool>();
}

// A boolean field, or `fallback` when it is missing or of another kind.
inline bool flag_or(const nlohmann::json& o, const char* key, bool fallback) {
  auto it = o.find(key);
  return it != o.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

inline std::int64_t int_of(const nlohmann::json& o, const char* key) {
  auto it = o.find(key);
  return it != o.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

inline std::string text_of(const nlohmann::json& o, const char* key) {
  auto it = o.find(key);
  return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

inline const nlohmann::json& list_of(const nlohmann::json& o, const char* key) {
  static const nlohmann::json empty = nlohmann::json::array();
  auto it = o.find(key);
  return it != o.end() && it->is_array() ? *it : empty;
}
