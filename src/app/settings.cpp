#include "app/settings.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <limits>

#include "app/app_state.h"
#include "platform/app_data.h"

namespace {
const nlohmann::json* member(const nlohmann::json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}
}  // namespace

std::filesystem::path settings_path() { return app_data_folder() / "settings.json"; }

nlohmann::json parse_settings_document(std::string_view bytes) {
  auto parsed = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, /*allow_exceptions=*/false);
  return parsed.is_object() ? parsed : nlohmann::json::object();
}

nlohmann::json read_settings_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return nlohmann::json::object();
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return parse_settings_document(bytes);
}

std::string serialize_settings(const nlohmann::json& settings) {
  return settings.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool write_settings_file(const std::filesystem::path& path, const nlohmann::json& settings) {
  return write_file_atomically(path, serialize_settings(settings));
}

void save_settings(AppState& app) { write_settings_file(settings_path(), app.settings); }

std::optional<std::int64_t> setting_integer(const nlohmann::json& settings, std::string_view key) {
  const auto* v = member(settings, key);
  if (!v) return std::nullopt;
  if (v->is_number_unsigned()) {
    auto u = v->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (v->is_number_integer()) return v->get<std::int64_t>();
  return std::nullopt;
}

std::int64_t setting_int(const nlohmann::json& settings, std::string_view key, std::int64_t fallback,
                         std::int64_t lo, std::int64_t hi) {
  return std::clamp(setting_integer(settings, key).value_or(fallback), lo, hi);
}

bool setting_bool(const nlohmann::json& settings, std::string_view key, bool fallback) {
  const auto* v = member(settings, key);
  return v && v->is_boolean() ? v->get<bool>() : fallback;
}

std::string setting_text(const nlohmann::json& settings, std::string_view key) {
  const auto* v = member(settings, key);
  return v && v->is_string() ? v->get<std::string>() : std::string();
}

int buffer_frames_setting(const nlohmann::json& settings) {
  auto ms = setting_integer(settings, "buffer");
  if (!ms) return 2;
  return static_cast<int>(std::clamp<std::int64_t>(*ms / 20, 1, 5));
}

int lead_frames_setting(const nlohmann::json& settings) {
  std::int64_t ms = setting_int(settings, "lead", 120, 0, 120);
  return static_cast<int>(ms * 103 / 2048);
}

std::string per_user_key(std::int64_t own_uid, std::int64_t room) {
  return std::to_string(own_uid) + "-" + std::to_string(room);
}
