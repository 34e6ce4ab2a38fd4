// Completion of the word that ends the draft: "@" mentions of the space's
// people (and "@everyone" / "@here" for those allowed to ping everyone) and
// "/" commands of the room's bots.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

inline constexpr std::size_t MAX_SUGGESTIONS = 5;

struct Suggestion {
  std::string insert;  // the text that replaces the word
  std::string label;   // shown beside it
  bool operator==(const Suggestion&) const = default;
};

// The last run of characters that are not white space, when it ends the
// draft; empty when the draft is empty or ends in white space.
std::string_view trailing_word(std::string_view draft);

struct SuggestionInputs {
  const nlohmann::json* server_state = nullptr;
  std::int64_t current_space = 0;
  std::int64_t current_room = 0;
  bool mention_everyone = false;  // the user may ping everyone in this space
};

// At most five suggestions for the word that ends `draft`.
std::vector<Suggestion> composer_suggestions(std::string_view draft, const SuggestionInputs& in);

// The draft with its final word replaced by `insert` and one space.
std::string apply_suggestion(std::string_view draft, std::string_view insert);
