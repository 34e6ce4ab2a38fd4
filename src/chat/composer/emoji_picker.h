// The emoji dialogs: "emoji" reacts to a message (its data carries the
// message "id") or, opened from the composer, adds an emoji to the room's
// draft and offers the custom emoji of the user's spaces as stickers;
// "reactions" sends a reaction into the running call.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

struct AppState;
struct DialogFrame;

// The emoji both pickers offer, in their order.
inline constexpr std::array<const char*, 24> QUICK_EMOJI = {
    "\U0001F44D", "\u2764",     "\U0001F525", "\U0001F602", "\U0001F389", "\U0001F440", "\U0001F680", "\U0001F44F",
    "\U0001F49C", "\U0001F60E", "\u2728",     "\U0001F4AF", "\U0001F605", "\U0001F914", "\U0001F64C", "\U0001F4AA",
    "\u2615",     "\U0001F3AE", "\U0001F601", "\U0001F622", "\U0001F608", "\U0001F44B", "\U0001F91D", "\u2705"};

inline constexpr const char* CALL_REACTION_NOTE = "Реакция появится в звонке на три секунды.";

// The custom emoji of one space that match the search, in the order of "emotes".
struct StickerGroup {
  std::int64_t space = 0;
  std::vector<nlohmann::json> records;
};
// The groups of "emotes": one per distinct "gid" (0 when missing) in order
// of first appearance, the current space's first; only records whose name,
// lower-cased, contains the trimmed, lower-cased search; groups without a
// match left out.
std::vector<StickerGroup> sticker_groups(const nlohmann::json& emotes, std::int64_t current_space,
                                         std::string_view search);

// The "send" of a sticker: its name as ":name:", its picture value and the
// "large" switch as the dialog holds them (null while never touched).
nlohmann::json sticker_request(std::int64_t room, const nlohmann::json& record, const nlohmann::json& large,
                               std::int64_t reply);

void draw_emoji_dialog(AppState& app, const DialogFrame& frame);
void draw_call_reactions_dialog(AppState& app, const DialogFrame& frame);
