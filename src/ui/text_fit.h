// Shortening of names and titles to a number of characters or to a width.
// Characters are Unicode scalar values of UTF-8 text.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "base/utf8.h"

inline constexpr std::string_view ELLIPSIS = "…";

// The first `max_chars` characters, with "…" appended when anything was cut.
std::string ellipsize(std::string_view text, std::size_t max_chars);

// Measures one line of text in pixels.
using TextWidth = std::function<float(std::string_view)>;

// One line cut to `max_width`: the whole text when it fits, else the longest
// start that fits together with "…" ("…" alone when nothing does).
std::string elide_to_width(std::string_view text, float max_width, const TextWidth& width);

// Header titles: first cut to 36 characters, then characters come off the end
// until the text fits `max_width` less one font size of room for the "…" that
// ends any text that lost characters here.
std::string fit_text_with(std::string_view text, float max_width, float font_size, const TextWidth& width);
// The same measured in the bold family at `font_size` (needs the fonts).
std::string fit_text_to_width(std::string_view text, float max_width, float font_size);
