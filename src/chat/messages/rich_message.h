// The content column of one chat message: header, reply quote, body in its
// whole-body or line form, then the card, poll, thread link, edited mark,
// attachment and reaction chips.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

struct AppState;

// What the message row hands to the renderer.
struct MessageRowInputs {
  const nlohmann::json* message = nullptr;
  bool grouped = false;           // continues the author's group: no header, no trailing space
  bool is_bot = false;            // the message's "bot" is 1
  std::int64_t author_rank = 0;   // 0 member, 1 administrator, 2 owner
  nlohmann::json author_profile;  // the author's look in the current space; null when none
  std::int64_t author_uid = 0;
  std::int64_t message_id = 0;
  float row_width = 0;
};

void render_rich_message(AppState& app, const MessageRowInputs& row);

// [SECTION] derivations

struct ReactionGroup {
  std::string emoji;
  std::int64_t count = 0;
  bool mine = false;
  bool operator==(const ReactionGroup&) const = default;
};

// Entries grouped by emoji (byte for byte), in the order of each emoji's first entry.
std::vector<ReactionGroup> group_reactions(const nlohmann::json& reactions, std::int64_t own_uid);

// The text of the link into the message's thread, when one is shown.
std::optional<std::string> thread_link_text(const nlohmann::json& message, bool room_is_forum,
                                            std::int64_t open_thread_root);

// The first emote of `space` whose ":name:" is the whole body; null when none.
const nlohmann::json* find_space_emote(const nlohmann::json& emotes, std::int64_t space, std::string_view body);

// Spoilers of one message are revealed together. The flag belongs to the
// message's "id", "rid" and body: an edit gives it a new, hidden flag.
std::uint64_t spoiler_key(const nlohmann::json& message, std::string_view body);
bool spoilers_revealed(const AppState& app, std::uint64_t key);
void flip_spoilers(AppState& app, std::uint64_t key);
