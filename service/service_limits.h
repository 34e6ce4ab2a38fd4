// The sizes of what members store in the service: every text and picture a
// member sets, and how many of each a space holds. They keep one maximal
// space's "state" well inside what the client accepts (8 MB), and an
// over-size request is refused with a notice rather than stored.
#pragma once

#include <cstddef>
#include <string>

namespace service_limits {
// Texts, in characters (UTF-8 code points).
inline constexpr std::size_t NAME_CHARS = 100;  // people, spaces, rooms, roles, bots, events, groups
inline constexpr std::size_t STATUS_CHARS = 128;
inline constexpr std::size_t BIO_CHARS = 200;     // the profile editor's hint says so
inline constexpr std::size_t TOPIC_CHARS = 1024;  // room and event topics
inline constexpr std::size_t CATEGORY_CHARS = 100;
inline constexpr std::size_t EMOJI_NAME_CHARS = 32;
inline constexpr std::size_t BOT_COMMAND_CHARS = 32;  // the editor takes 28 for extra commands
inline constexpr std::size_t BOT_TEXT_CHARS = 500;    // answers and greetings
inline constexpr std::size_t MESSAGE_CHARS = 8000;    // what the composer sends at most
inline constexpr std::size_t FILTER_TERMS_CHARS = 4000;
// Pictures, in Base64 characters: the largest the client's picker makes
// (an avatar GIF of 52,000 bytes, a banner JPEG under 94,000 bytes).
inline constexpr std::size_t AVATAR_CHARS = 69'336;
inline constexpr std::size_t BANNER_CHARS = 125'336;
inline constexpr std::size_t ICON_CHARS = 69'336;
// How many a space holds.
inline constexpr std::size_t SPACE_MEMBERS = 500;
inline constexpr std::size_t SPACE_ROOMS = 200;
inline constexpr std::size_t SPACE_ROLES = 25;  // every member may hold them all
inline constexpr std::size_t SPACE_EMOJI = 50;
inline constexpr std::size_t SPACE_EVENTS = 50;
inline constexpr std::size_t SPACE_BOTS = 10;
}  // namespace service_limits

std::size_t utf8_length(const std::string& text);

// "{what} — не длиннее {max} символов" when `text` is longer than `max`
// characters; empty when it fits.
std::string length_refusal(const std::string& text, std::size_t max, const std::string& what);
