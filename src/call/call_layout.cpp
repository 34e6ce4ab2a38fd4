/*
 * Turns widths, heights, counts and flags into the numbers and entries the call screens are drawn
 * from. The functions keep no state between calls, so the same arguments give the same result
 * every frame. Larger results build on smaller ones: the strip pages its tiles through list_page,
 * and the toolbar's total width adds up the entry widths. The toolbar's entries and its sizes
 * switch at the same width limit, so both must be given the same width.
 */
#include "call/call_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
constexpr float ASPECT = 16.0f / 9.0f;
constexpr float STRIP_TILE_STEP = 112;
constexpr float STRIP_ARROWS = 64;
constexpr float WIDE_TOOLBAR = 710;
constexpr float BOARD_TOOLBAR = 940;

int clamp_channel(double v) { return static_cast<int>(std::clamp(v, 0.0, 255.0)); }

Rgb8 mix(Rgb8 a, Rgb8 b, double t) {
  return {clamp_channel(a.r + t * (b.r - a.r)), clamp_channel(a.g + t * (b.g - a.g)),
          clamp_channel(a.b + t * (b.b - a.b))};
}
}  // namespace

// Tries every column count from 1 to n and keeps the widest tile that fits. Three tiles in 1000 x
// 600: one column allows a width of about 346, two allow 496, three allow 328, so two columns win
// with tiles 496 x 279.
std::vector<GridRect> layout_video_grid(float left, float top, float right, float bottom, std::size_t n) {
  std::vector<GridRect> out;
  if (n == 0) return out;
  const double W = right - left, H = bottom - top;
  double best = 0, width = 1;
  std::size_t columns = 1, rows = n;
  for (std::size_t c = 1; c <= n; ++c) {
    // Rounds up, so a partly filled last row counts as a row.
    const std::size_t r = (n + c - 1) / c;
    const double wc = (W - TILE_GAP * static_cast<double>(c - 1)) / static_cast<double>(c);
    const double wr = (H - TILE_GAP * static_cast<double>(r - 1)) / static_cast<double>(r) * ASPECT;
    double t = std::isnan(wr) ? wc : std::min(wc, wr);
    // At least one pixel, so the first column count already beats best = 0, even in an area too
    // small for its gaps.
    t = std::max(t, 1.0);
    if (t * t > best) {
      best = t * t;
      width = t;
      columns = c;
      rows = r;
    }
  }
  const double h = width / ASPECT;
  const double first_top = (top + bottom) / 2.0 - ((h + TILE_GAP) * static_cast<double>(rows) - TILE_GAP) / 2.0;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t k = i / columns, j = i % columns;
    // The last row may hold fewer tiles and is centred by its own count: the third of three tiles
    // above starts at 500 - 248 = 252.
    const std::size_t m = std::min(n - columns * k, columns);
    const double row_left = (left + right) / 2.0 - ((width + TILE_GAP) * static_cast<double>(m) - TILE_GAP) / 2.0;
    out.push_back({static_cast<float>(row_left + (width + TILE_GAP) * static_cast<double>(j)),
                   static_cast<float>(first_top + (h + TILE_GAP) * static_cast<double>(k)), static_cast<float>(width),
                   static_cast<float>(h)});
  }
  return out;
}

Rgb8 rgb_of(std::uint32_t c) {
  return {static_cast<int>((c >> 16) & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>(c & 0xFF)};
}
// Both ends stay nearer to a than to b. For a channel going from 0 to 100 the start is 44 and the
// end 23.
Rgb8 band_start_color(Rgb8 a, Rgb8 b) { return mix(a, b, 0.44); }
Rgb8 band_end_color(Rgb8 a, Rgb8 b) { return mix(a, b, 0.23); }
// Divides by the number of bands, so the last band, 23, stops at 23/24 of the way and the end
// colour itself is not reached.
Rgb8 band_color(Rgb8 start, Rgb8 end, int band) {
  return mix(start, end, static_cast<double>(band) / static_cast<double>(BAND_COUNT));
}

// An empty list still has one page, of size 0. With 13 items, 6 a page and page 5 asked for, there
// are 3 pages, the index becomes 2, and the page starts at item 12 and holds 1.
Page list_page(std::size_t items, std::size_t per_page, std::size_t page) {
  per_page = std::max<std::size_t>(per_page, 1);
  Page out;
  out.count = std::max<std::size_t>(1, (items + per_page - 1) / per_page);
  out.index = std::min(page, out.count - 1);
  out.first = out.index * per_page;
  out.size = out.first < items ? std::min(per_page, items - out.first) : 0;
  return out;
}

std::size_t grid_page_size(float body_width) { return body_width < 650 ? 6 : 12; }

StripLayout strip_layout(float body_width, float body_height, std::size_t others, std::size_t page) {
  StripLayout s;
  s.height = std::min(std::max(0.2f * body_height, 74.0f), 124.0f);
  // Raised to 1 before the conversion, because a negative float cannot be converted to an unsigned
  // count.
  std::size_t per = static_cast<std::size_t>(std::max(std::floor((body_width - 48) / STRIP_TILE_STEP), 1.0f));
  per = std::max<std::size_t>(std::min(per, others), 1);
  s.page = list_page(others, per, page);
  s.arrows = s.page.count >= 2;
  // The tiles a page were counted on the full width, so the arrows make the tiles narrower, not
  // fewer. At width 1000 with 12 others, 8 fit a page; the arrows leave 936, and each tile gets at
  // most 944 / 8 - 8 = 110.
  s.usable = body_width - (s.arrows ? STRIP_ARROWS : 0);
  const float k = static_cast<float>(std::max<std::size_t>(s.page.size, 1));
  s.tile_width = std::min((s.usable + TILE_GAP) / k - TILE_GAP, s.height * ASPECT);
  return s;
}

// Only a wide window gives up room to the chat: at 1200 the chat takes 384 and the call ends 384
// before x1. When narrow, call_right stays at x1 and the two areas overlap.
CallAreas call_areas(float x0, float x1, bool chat_open) {
  CallAreas a;
  const float w = x1 - x0;
  a.call_right = x1;
  if (!chat_open) return a;
  a.chat_width = std::min(420.0f, std::max(355.0f, 0.32f * w));
  a.narrow = w < NARROW_CALL_WIDTH;
  if (!a.narrow) a.call_right = x1 - a.chat_width;
  return a;
}

// Counts 10 px a character after the reserve, which gives 6 to 25 characters. A width of 500
// leaves 246 px, so 24.
std::size_t call_title_chars(float W) {
  const float reserve = W > 685 ? 420 : 254;
  const float chars = std::max(W - reserve, 65.0f) / 10.0f;
  return std::min<std::size_t>(static_cast<std::size_t>(chars), 25);
}

std::string format_call_duration(std::int64_t seconds) {
  seconds = std::max<std::int64_t>(seconds, 0);
  char text[32];
  const long long h = seconds / 3600, m = (seconds / 60) % 60, s = seconds % 60;
  if (seconds < 3600) std::snprintf(text, sizeof text, "%02lld:%02lld", m, s);
  else std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", h, m, s);
  return text;
}

// The order of the pushes is the order on screen. An active "mic" means the microphone is off,
// which being deafened also causes.
std::vector<CallToolbarEntry> build_call_toolbar(const ToolbarInputs& in) {
  const bool wide = in.width > WIDE_TOOLBAR;
  const bool mic_off = in.muted || in.deafened;
  std::vector<CallToolbarEntry> out;
  out.push_back(
      {"mic", mic_off ? "mic-off" : "mic", mic_off ? "Включить микрофон" : "Выключить микрофон", mic_off, true});
  out.push_back({"cam", in.camera ? "video" : "video-off", in.camera ? "Выключить камеру" : "Камера", in.camera, wide});
  out.push_back({"share", in.sharing ? "screen-share-off" : "screen-share",
                 in.sharing ? "Остановить показ" : "Демонстрация экрана", in.sharing, true});
  if (wide)
    out.push_back({"sound", "headphones", in.deafened ? "Включить звук" : "Отключить звук", in.deafened, false});
  // The stage button survives on a narrow toolbar; the reaction button, whose place it takes, does
  // not.
  if (in.stage) out.push_back({"stage", "hand", "Управление сценой", false, false});
  else if (wide) out.push_back({"react", "smile-plus", "Реакция", false, false});
  if (in.width > BOARD_TOOLBAR && in.soundboard) out.push_back({"board", "audio-lines", "Панель звуков", false, false});
  out.push_back({"more", "ellipsis", "Ещё", false, false});
  out.push_back({"end", "phone-off", "Завершить звонок", false, false});
  return out;
}

ToolbarSizes toolbar_sizes(float width) {
  const bool wide = width > WIDE_TOOLBAR;
  ToolbarSizes s;
  s.height = wide ? 52 : 46;
  s.gap = wide ? 10 : 8;
  s.options = wide ? 24 : 20;
  s.radius = std::floor(0.46f * s.height);
  return s;
}

float toolbar_entry_width(const CallToolbarEntry& entry, const ToolbarSizes& sizes) {
  return sizes.height + (entry.split ? sizes.options : 0);
}

float toolbar_total_width(const std::vector<CallToolbarEntry>& entries, const ToolbarSizes& sizes) {
  float total = 0;
  for (const auto& e : entries) total += toolbar_entry_width(e, sizes);
  // Gaps lie only between entries; for an empty list size() - 1 would wrap round to a huge number.
  if (!entries.empty()) total += sizes.gap * static_cast<float>(entries.size() - 1);
  return total;
}
