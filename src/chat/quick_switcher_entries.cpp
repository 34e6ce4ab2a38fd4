/*
 * Builds the rows of the quick switcher from the server state and the settings, and works out how
 * the selection moves through them. Typed text goes through switcher_query, which folds it with
 * unicode_lower; build_switcher_entries folds the text of a row the same way and looks for the
 * query in it. Folding decodes UTF-8 to code points, lowers them and encodes them again. Apart
 * from one cached locale, nothing is kept between calls.
 */
#include "chat/quick_switcher_entries.h"

#include <algorithm>
#include <clocale>
#include <cwctype>
#include <locale.h>

#include "chat/search_query.h"
#include "ui/json_access.h"

namespace {
// The C.UTF-8 locale knows the case mapping of all of Unicode, whatever the
// process's own locale is.
locale_t utf8_locale() {
  // Created on the first call and kept for the life of the process. A failed newlocale gives a
  // null handle, which unicode_lower tests for.
  static locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return loc;
}

// Reads the code point at `i`, which must be inside `s`, and moves `i` past it. Bytes D0 96 give
// (0x10 << 6) | 0x16 = 0x416.
char32_t decode(std::string_view s, std::size_t& i) {
  auto c = static_cast<unsigned char>(s[i]);
  auto cont = [&](std::size_t k) {
    return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) & 0x3Fu : 0u;
  };
  if (c < 0x80) {
    i += 1;
    return c;
  }
  if ((c >> 5) == 0x6 && i + 1 < s.size()) {
    char32_t r = ((c & 0x1Fu) << 6) | cont(1);
    i += 2;
    return r;
  }
  if ((c >> 4) == 0xE && i + 2 < s.size()) {
    char32_t r = ((c & 0x0Fu) << 12) | (cont(1) << 6) | cont(2);
    i += 3;
    return r;
  }
  if ((c >> 3) == 0x1E && i + 3 < s.size()) {
    char32_t r = ((c & 0x07u) << 18) | (cont(1) << 12) | (cont(2) << 6) | cont(3);
    i += 4;
    return r;
  }
  // A stray continuation byte or a sequence cut off by the end still moves one byte on, so the
  // loop in unicode_lower ends on malformed input too.
  i += 1;
  return 0xFFFD;
}

void encode(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}
}  // namespace

std::string unicode_lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  locale_t loc = utf8_locale();
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = decode(text, i);
    if (c < 0x80) {
      out += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
      continue;
    }
    if (loc) c = static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), loc));
    encode(c, out);
  }
  return out;
}

// Dropping the leading marks lets "#General" become "general", which is found in the label "#
// General" despite the space after its mark.
std::string switcher_query(std::string_view typed) {
  std::size_t start = 0;
  while (start < typed.size() && (typed[start] == '@' || typed[start] == '#')) ++start;
  return unicode_lower(trim_unicode_space(typed.substr(start)));
}

// `query` must already be lower-cased, as switcher_query returns it, because only the row's text
// is folded here.
std::vector<SwitcherEntry> build_switcher_entries(const nlohmann::json& server_state, const nlohmann::json& settings,
                                                  std::int64_t own_uid, std::string_view query, bool unread_only) {
  std::vector<SwitcherEntry> entries;
  const auto& rooms = json_at(server_state, "rooms");
  if (!rooms.is_array()) return entries;
  const auto& favourites = json_at(settings, "favorites");
  for (const auto& room : rooms) {
    if (json_i64(room, "voice") == 1) continue;
    nlohmann::json space = find_by_id(server_state, "spaces", json_i64(room, "gid"));
    std::int64_t other = json_i64(space, "other");
    SwitcherEntry entry;
    if (other >= 1) {
      nlohmann::json person = find_by_id(server_state, "people", other);
      entry.label = std::string(json_str(person, "name")) + "  @" + std::string(json_str(person, "login"));
      entry.place = "Личные сообщения";
    } else if (other < 0) {
      entry.label = std::string(json_str(space, "name"));
      entry.place = "Групповая беседа";
    } else {
      entry.label = "# " + std::string(json_str(room, "name"));
      entry.place = std::string(json_str(space, "name"));
    }
    entry.room = json_i64(room, "id");
    entry.read = json_i64(room, "seen") >= json_i64(room, "latest");
    entry.key = std::to_string(own_uid) + "-" + std::to_string(entry.room);
    entry.not_favourite = !json_bool_or(favourites, entry.key, false);
    if (unread_only && entry.read) continue;
    if (!query.empty() && unicode_lower(entry.label + " " + entry.place).find(query) == std::string::npos) continue;
    entries.push_back(std::move(entry));
  }
  // false sorts before true, so favourites come first and unread rooms lead within each group;
  // equal rows keep the server's order.
  std::stable_sort(entries.begin(), entries.end(), [](const SwitcherEntry& a, const SwitcherEntry& b) {
    return std::tie(a.not_favourite, a.read) < std::tie(b.not_favourite, b.read);
  });
  return entries;
}

// The index is clamped first, as the list may have shrunk since it was stored. With 3 rows, down
// from 2 gives 0 and up from 0 gives (0 + 3 - 1) % 3 = 2; adding `count` keeps the unsigned value
// from wrapping below zero.
std::size_t move_switcher_selection(std::int64_t index, std::size_t count, bool down, bool up) {
  if (count == 0) return 0;
  auto sel = static_cast<std::size_t>(std::clamp<std::int64_t>(index, 0, static_cast<std::int64_t>(count) - 1));
  if (down) sel = (sel + 1) % count;
  if (up) sel = (sel + count - 1) % count;
  return sel;
}

// Keeps the selection no lower than the seventh row of the window: selection 9 starts it at 3.
std::size_t switcher_window_start(std::size_t selection) { return selection > 6 ? selection - 6 : 0; }
