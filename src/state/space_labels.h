// The labels screens of several folders give spaces and people: the chat
// choice of the quick panel, the viewers line of the broadcast panel, the
// poll's voters.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "state/app_state.h"

// "@{name}" for a direct conversation (the other person's global name), else the space's name.
std::vector<std::pair<std::int64_t, std::string>> chat_labels(const AppState& app, const Json& spaces);
// Each id's name in the current space, or an empty text.
std::vector<std::string> names_of_ids(const AppState& app, const std::vector<std::int64_t>& ids);
