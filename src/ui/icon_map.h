// Icon names of the embedded Lucide font and their code points.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

struct IconNameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view name) const noexcept { return std::hash<std::string_view>{}(name); }
};
using IconMap = std::unordered_map<std::string, std::uint32_t, IconNameHash, std::equal_to<>>;

// The code point drawn for a name the map lacks: a space, so nothing shows.
inline constexpr char32_t ICON_NONE = U' ';

// Reads a JSON object of name -> code point. Entries whose value is not a
// non-negative integer are left out; values beyond 32 bits are kept as an
// invalid code point. Not an object, or not JSON: nullopt.
std::optional<IconMap> parse_icon_map(std::string_view document);

// The map of the embedded font, parsed on first use (thread-safe) and kept for
// the whole run. The embedded document is part of the program: if it does not
// parse, the program stops.
const IconMap& icon_map();

// The code point of an icon, or ICON_NONE when the name is missing or its
// value is not a Unicode scalar value.
char32_t icon_codepoint(const IconMap& map, std::string_view name);
char32_t icon_codepoint(std::string_view name);
