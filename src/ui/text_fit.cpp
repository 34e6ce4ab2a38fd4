/*
 * Shortens UTF-8 text by character count or by measured width, cutting between characters.
 * `fit_text_to_width` hands a bold-font measurement to `fit_text_with`, which starts from
 * `ellipsize`; `elide_to_width` bisects over the character count instead.
 */
#include "ui/text_fit.h"

#include <algorithm>

#include "ui/fonts.h"

namespace {
// Title cut applied before measuring.
constexpr std::size_t FIT_MAX_CHARS = 36;
}  // namespace

std::string ellipsize(std::string_view text, std::size_t max_chars) {
  std::size_t cut = utf8_prefix_bytes(text, max_chars);
  if (cut == text.size()) return std::string(text);
  std::string out(text.substr(0, cut));
  out += ELLIPSIS;
  return out;
}

std::string elide_to_width(std::string_view text, float max_width, const TextWidth& width) {
  max_width = std::max(max_width, 0.0f);
  if (width(text) <= max_width) return std::string(text);
  // Widths grow with every character, so the longest start that fits is found by halving.
  std::size_t lo = 0, hi = utf8_length(text);
  std::string candidate;
  while (lo < hi) {
    // Rounded up so that `lo = mid` always moves on: with lo 3 and hi 4, rounding down would give
    // 3 again without end.
    std::size_t mid = (lo + hi + 1) / 2;
    candidate.assign(text.substr(0, utf8_prefix_bytes(text, mid)));
    candidate += ELLIPSIS;
    if (width(candidate) <= max_width) lo = mid;
    else hi = mid - 1;
  }
  std::string out(text.substr(0, utf8_prefix_bytes(text, lo)));
  out += ELLIPSIS;
  return out;
}

std::string fit_text_with(std::string_view text, float max_width, float font_size, const TextWidth& width) {
  std::string current = ellipsize(text, FIT_MAX_CHARS);
  bool removed = false;
  // Room for the "…" is demanded only once a character has gone, so text that fits exactly stays
  // whole.
  while (!current.empty() && width(current) > max_width - (removed ? font_size : 0.0f)) {
    current.resize(utf8_drop_last(current).size());
    removed = true;
  }
  // When `ellipsize` has already cut the text, its "…" is the first character dropped above, so
  // this one does not double it.
  if (removed) current += ELLIPSIS;
  return current;
}

std::string fit_text_to_width(std::string_view text, float max_width, float font_size) {
  return fit_text_with(text, max_width, font_size,
                       [font_size](std::string_view t) { return measure_text(FontFamily::bold, font_size, t).x; });
}
