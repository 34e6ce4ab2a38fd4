// The bodies the dialog layer draws, by dialog kind. The record owns one set:
// its builder registers the body of every kind built in other folders before
// the first frame, and tests register their own on their own record.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

struct AppState;

// What a body gets besides the record: its content width, the screen height,
// the data's "id" and the current space's record, read before the body runs.
struct DialogFrame {
  float width = 0;
  float height = 0;
  std::int64_t id = 0;
  nlohmann::json space;
  nlohmann::json data;  // a copy of the data as it was when the frame began; bodies write the live one
};

using DialogBody = std::function<void(AppState&, const DialogFrame&)>;

struct DialogBodies {
  std::map<std::string, DialogBody, std::less<>> by_kind;
  // Draws every kind nobody registered (the administration dialogs).
  DialogBody fallback;
};
