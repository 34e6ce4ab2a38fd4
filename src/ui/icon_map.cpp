/*
 * Builds a table of icon names and numbers from an embedded JSON document and answers lookups from
 * it. Parsing keeps numbers that are no valid character, and the lookup is the step that turns
 * those into ICON_NONE. The shared table is built by the first call that needs it and stays
 * unchanged afterwards.
 */
#include "ui/icon_map.h"

#include <cstdio>
#include <cstdlib>
#include <limits>

#include <nlohmann/json.hpp>

#include "base/json_parse.h"
#include "embedded.h"

namespace {
// 0xD800 to 0xDFFF are the halves of UTF-16 pairs, not characters: 0xD7FF passes, 0xD800 does not.
bool is_scalar_value(std::uint32_t code) { return code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF); }
}  // namespace

std::optional<IconMap> parse_icon_map(std::string_view document) {
  std::optional<nlohmann::json> parsed = parse_json_bounded(document);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const nlohmann::json& doc = *parsed;
  IconMap map;
  map.reserve(doc.size());
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    const nlohmann::json& value = it.value();
    std::uint64_t code = 0;
    if (value.is_number_unsigned()) {
      code = value.get<std::uint64_t>();
    } else if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
      code = static_cast<std::uint64_t>(value.get<std::int64_t>());
    } else {
      continue;
    }
    // A plain cast would wrap 0x100000041 to 0x41 and draw an A. Held at 0xFFFFFFFF, it fails
    // is_scalar_value at lookup.
    map.emplace(it.key(), code > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                                           : static_cast<std::uint32_t>(code));
  }
  return map;
}

const IconMap& icon_map() {
  static const IconMap map = [] {
    std::optional<IconMap> parsed = parse_icon_map(embedded_assets().icon_map);
    if (!parsed) {
      std::fputs("kestrune: the embedded icon map is damaged\n", stderr);
      std::abort();
    }
    return std::move(*parsed);
  }();
  return map;
}

char32_t icon_codepoint(const IconMap& map, std::string_view name) {
  auto it = map.find(name);
  if (it == map.end() || !is_scalar_value(it->second)) return ICON_NONE;
  return static_cast<char32_t>(it->second);
}

char32_t icon_codepoint(std::string_view name) { return icon_codepoint(icon_map(), name); }
