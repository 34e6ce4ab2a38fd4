// Reading the fields of a client's request as the loopback service does: a
// field that is missing or of another kind reads as false, 0 or "".
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

inline bool request_flag(const nlohmann::json& request, const char* key) {
  auto it = request.find(key);
  return it != request.end() && it->is_boolean() && it->get<bool>();
}

inline std::int64_t request_integer(const nlohmann::json& request, const char* key) {
  auto it = request.find(key);
  return it != request.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

inline std::string request_text(const nlohmann::json& request, const char* key) {
  auto it = request.find(key);
  return it != request.end() && it->is_string() ? it->get<std::string>() : std::string();
}
