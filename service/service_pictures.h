// The pictures people set (avatars, banners, space icons, emoji) reach the
// client by key: a "state" carries "a" and 64 hex digits of the picture's
// SHA-256 in place of the picture, and "art" answers the picture itself. A
// state of many members with pictures thus stays a small fraction of what
// the client accepts, and the keys of stored pictures stay the same across
// restarts, as they come from the pictures themselves.
#pragma once

#include <cstddef>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

inline constexpr std::size_t PICTURE_KEY_CHARS = 65;

// The pictures the states sent name, by key. Kept in memory only, and
// bounded: past its size it starts again, and the next states refill it.
struct ServicePictures {
  static constexpr std::size_t MAX_PICTURES = 20'000;
  std::map<std::string, std::string> by_key;

  const std::string* find(const std::string& key) const;
  // The key of a picture value; a value that only names a picture (empty,
  // "pet0".."pet7", a key) is its own key.
  std::string key_of(const std::string& value);
};

// Whether `value` names a picture without carrying it.
bool is_picture_name(const std::string& value);

// Puts keys in place of the pictures a "state" carries ("people" and
// "profiles": "avatar", "banner"; "spaces": "icon"; "emotes": "image").
void name_pictures_by_key(nlohmann::json& state, ServicePictures& pictures);
