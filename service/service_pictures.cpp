/*
 * Swaps the pictures inside a state for short keys and remembers each picture under its key for
 * `find`. name_pictures_by_key walks the lists and key_of hashes and stores, while is_picture_name
 * lets values that are already names pass unchanged.
 */
#include "service_pictures.h"

#include <openssl/sha.h>

#include <array>
#include <cstdio>

const std::string* ServicePictures::find(const std::string& key) const {
  auto it = by_key.find(key);
  return it == by_key.end() ? nullptr : &it->second;
}

std::string ServicePictures::key_of(const std::string& value) {
  if (is_picture_name(value)) return value;
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(value.data()), value.size(), digest.data());
  // The 32 digest bytes give 64 digits, and with the "a" the 65 characters that is_picture_name
  // expects.
  std::string key = "a";
  char hex[3];
  for (unsigned char b : digest) {
    std::snprintf(hex, sizeof hex, "%02x", b);
    key += hex;
  }
  if (!by_key.count(key)) {
    // Emptying the full map also ends the life of every pointer that `find` has returned.
    if (by_key.size() >= MAX_PICTURES) by_key.clear();
    by_key.emplace(key, value);
  }
  return key;
}

bool is_picture_name(const std::string& value) {
  if (value.empty()) return true;
  // A "pet8" fails here and, being no key either, would be hashed like a picture.
  if (value.size() == 4 && value.rfind("pet", 0) == 0 && value[3] >= '0' && value[3] <= '7') return true;
  if (value.size() != PICTURE_KEY_CHARS || value.front() != 'a') return false;
  for (std::size_t i = 1; i < value.size(); ++i) {
    const char c = value[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  }
  return true;
}

void name_pictures_by_key(nlohmann::json& state, ServicePictures& pictures) {
  auto rename = [&](const char* list, std::initializer_list<const char*> keys) {
    auto it = state.find(list);
    if (it == state.end() || !it->is_array()) return;
    for (auto& record : *it) {
      if (!record.is_object()) continue;
      for (const char* key : keys)
        if (auto value = record.find(key); value != record.end() && value->is_string())
          *value = pictures.key_of(value->get<std::string>());
    }
  };
  rename("people", {"avatar", "banner"});
  rename("profiles", {"avatar", "banner"});
  rename("spaces", {"icon"});
  rename("emotes", {"image"});
}
