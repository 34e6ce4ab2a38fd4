// The numbers of the call screens, computed without drawing: the tile grid,
// the band background's colours, the pages of the grid and of the focus
// strip, the window's areas, the toolbar's buttons and the header's texts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct GridRect {
  float x = 0, y = 0, w = 0, h = 0;
  bool operator==(const GridRect&) const = default;
};

// Gap between tiles of the grid and of the strip.
inline constexpr float TILE_GAP = 8;

// Places n 16:9 tiles in the area (left, top, right, bottom), choosing the
// column count that gives the largest tiles (the fewest columns on a tie);
// rows are centred, a short last row too.
std::vector<GridRect> layout_video_grid(float left, float top, float right, float bottom, std::size_t n);

struct Rgb8 {
  int r = 0, g = 0, b = 0;
  bool operator==(const Rgb8&) const = default;
};
inline constexpr int BAND_COUNT = 24;
// The start and end colours of the band background from `a` towards `b`.
Rgb8 band_start_color(Rgb8 a, Rgb8 b);
Rgb8 band_end_color(Rgb8 a, Rgb8 b);
// The colour of band i (0..23) between the start and the end colour.
Rgb8 band_color(Rgb8 start, Rgb8 end, int band);
Rgb8 rgb_of(std::uint32_t rrggbb);

// One page of a list: which items it shows and how many pages there are.
struct Page {
  std::size_t index = 0, count = 1, first = 0, size = 0;
};
// `page` is clamped to the last page; `per_page` counts as at least 1.
Page list_page(std::size_t items, std::size_t per_page, std::size_t page);
// The grid shows 6 tiles a page on a body narrower than 650 px, else 12.
std::size_t grid_page_size(float body_width);

// The strip of the focus layout.
struct StripLayout {
  float height = 0;      // s
  Page page;             // the tiles shown
  float usable = 0;      // width for the tiles (64 px less with arrows)
  float tile_width = 0;  // each tile
  bool arrows = false;
};
StripLayout strip_layout(float body_width, float body_height, std::size_t others, std::size_t page);

// The areas of the call window inside the rectangle x0..x1.
struct CallAreas {
  float call_right = 0;  // the call area's right edge
  float chat_width = 0;  // 0 without the chat
  bool narrow = false;   // the chat lies over the greyed call
};
inline constexpr float NARROW_CALL_WIDTH = 840;
CallAreas call_areas(float x0, float x1, bool chat_open);

// The header title's length limit at call-area width W.
std::size_t call_title_chars(float W);
// "05:07" below an hour, "1:05:07" from an hour on.
std::string format_call_duration(std::int64_t seconds);

// One button of the toolbar, built anew every frame.
struct CallToolbarEntry {
  std::string key;  // "mic", "cam", "share", "sound", "react", "stage", "board", "more", "end"
  std::string icon;
  std::string tooltip;
  bool active = false;
  bool split = false;  // has an options part on its right
};
struct ToolbarInputs {
  float width = 0;  // W
  bool muted = false, deafened = false, camera = false, sharing = false;
  bool stage = false, soundboard = false;
};
std::vector<CallToolbarEntry> build_call_toolbar(const ToolbarInputs& in);
struct ToolbarSizes {
  float height = 0, gap = 0, options = 0, radius = 0;
};
ToolbarSizes toolbar_sizes(float width);
float toolbar_entry_width(const CallToolbarEntry& entry, const ToolbarSizes& sizes);
float toolbar_total_width(const std::vector<CallToolbarEntry>& entries, const ToolbarSizes& sizes);
