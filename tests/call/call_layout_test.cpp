/*
 * Checks the layout arithmetic and text formatting of the call view with fixed numbers, from tile
 * grids and band colours to paging, the chat split and the toolbar. Nothing is drawn: a test
 * passes sizes in and compares the returned values. The cases sit on both sides of the width
 * breakpoints and at the clamps, so a changed gap, minimum or rounding shows up as a wrong number
 * here.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "call/call_layout.h"

namespace {
void expect_rect(const GridRect& r, float x, float y, float w, float h) {
  EXPECT_NEAR(r.x, x, 0.01);
  EXPECT_NEAR(r.y, y, 0.01);
  EXPECT_NEAR(r.w, w, 0.01);
  EXPECT_NEAR(r.h, h, 0.01);
}
}  // namespace

TEST(VideoGrid, PlacesTilesAtTheLargest16By9SizeWithCentredRows) {
  {
    // The last two coordinates are the right and bottom edges, not a size, as the offset case
    // below shows. One tile is bound by the width: 1000 * 9 / 16 = 562.5, and half of the
    // remaining 37.5 goes above it.
    auto one = layout_video_grid(0, 0, 1000, 600, 1);
    ASSERT_EQ(one.size(), 1u);
    expect_rect(one[0], 0, 18.75f, 1000, 562.5f);
  }
  {
    auto four = layout_video_grid(0, 0, 1000, 600, 4);
    ASSERT_EQ(four.size(), 4u);
    // Two columns with a gap of 8 give (1000 - 8) / 2 = 496 by 279. Two rows take 566, so the
    // first starts at (600 - 566) / 2 = 17 and the second at 17 + 279 + 8 = 304.
    expect_rect(four[0], 0, 17, 496, 279);
    expect_rect(four[1], 504, 17, 496, 279);
    expect_rect(four[2], 0, 304, 496, 279);
    expect_rect(four[3], 504, 304, 496, 279);
  }
  {
    // Two columns; the lone tile of the last row is centred.
    auto three = layout_video_grid(0, 0, 1000, 600, 3);
    ASSERT_EQ(three.size(), 3u);
    EXPECT_NEAR(three[0].w, 496, 0.01);
    EXPECT_NEAR(three[2].x, 500 - 496.0f / 2, 0.01);
    EXPECT_GT(three[2].y, three[0].y);
  }
  {
    // Offset areas keep their offsets.
    auto moved = layout_video_grid(100, 50, 1100, 650, 1);
    expect_rect(moved[0], 100, 68.75f, 1000, 562.5f);
  }
}

TEST(VideoGrid, TinyAreasGiveOnePixelTilesAndNothingForNoTiles) {
  EXPECT_TRUE(layout_video_grid(0, 0, 1000, 600, 0).empty());
  // The gap of 8 alone is wider than this area, so without the floor of one pixel the tile size
  // would come out negative.
  auto tiny = layout_video_grid(0, 0, 5, 5, 3);
  ASSERT_EQ(tiny.size(), 3u);
  for (const auto& r : tiny) {
    EXPECT_FLOAT_EQ(r.w, 1);
    EXPECT_TRUE(std::isfinite(r.x) && std::isfinite(r.y));
  }
  auto flat = layout_video_grid(0, 0, 0, 0, 12);
  EXPECT_EQ(flat.size(), 12u);
}

TEST(BandGradient, MixesTowardsThePersonColourAndStopsShortOfTheEnd) {
  const Rgb8 base = rgb_of(0x171922), person = rgb_of(0x7961EE);
  const Rgb8 start = band_start_color(base, person), end = band_end_color(base, person);
  // Red moves from 0x17 towards 0x79: the start colour covers about 44% of that way, the end
  // colour about 22%.
  EXPECT_EQ(start, rgb_of(0x42387B));
  EXPECT_EQ(end, rgb_of(0x2D2950));
  EXPECT_EQ(band_color(start, end, 0), start);
  // One blue level above the end colour: 123 - 43 * 23 / 24 = 81.8, cut to 81, which is 0x51.
  EXPECT_EQ(band_color(start, end, 23), rgb_of(0x2D2951));
}

TEST(CallPaging, PagesNeverRunEmptyAndWrapAtTheEnds) {
  struct Case {
    std::size_t items, per_page, page;
    std::size_t index, count, first, size;
  } cases[] = {
      {13, 12, 0, 0, 2, 0, 12}, {13, 12, 1, 1, 2, 12, 1}, {13, 12, 7, 1, 2, 12, 1},
      {0, 12, 3, 0, 1, 0, 0},   {5, 0, 0, 0, 5, 0, 1},    {12, 12, 1, 0, 1, 0, 12},
  };
  // A page number past the end becomes the last page, no items still make one empty page, and a
  // page size of 0 counts as 1.
  for (const auto& c : cases) {
    const Page p = list_page(c.items, c.per_page, c.page);
    EXPECT_EQ(p.index, c.index) << c.items << "/" << c.per_page;
    EXPECT_EQ(p.count, c.count) << c.items << "/" << c.per_page;
    EXPECT_EQ(p.first, c.first) << c.items << "/" << c.per_page;
    EXPECT_EQ(p.size, c.size) << c.items << "/" << c.per_page;
  }
  EXPECT_EQ(grid_page_size(800), 12u);
  EXPECT_EQ(grid_page_size(640), 6u);
}

TEST(CallPaging, StripMakesRoomForArrowsWhenItHasPages) {
  StripLayout nine = strip_layout(700, 400, 9, 0);
  EXPECT_EQ(nine.page.size, 5u);
  EXPECT_EQ(nine.page.count, 2u);
  EXPECT_TRUE(nine.arrows);
  EXPECT_FLOAT_EQ(nine.usable, 636);
  EXPECT_FLOAT_EQ(nine.height, 80);
  // Five tiles and four gaps of 8 fill 636 at a width of 120.8. That is less than the 142.2 a 16:9
  // tile of height 80 would take, so the room decides.
  EXPECT_FLOAT_EQ(nine.tile_width, std::min((636.0f + 8) / 5 - 8, 80 * 16.0f / 9));

  StripLayout one = strip_layout(700, 1000, 1, 4);
  EXPECT_FALSE(one.arrows);
  EXPECT_EQ(one.page.index, 0u);
  EXPECT_FLOAT_EQ(one.height, 124);
  EXPECT_FLOAT_EQ(one.tile_width, 124 * 16.0f / 9);
}

TEST(CallAreas, ChatSitsBesideTheCallFrom840PixelsAndOverItBelow) {
  struct Case {
    float width;
    float chat, call_right;
    bool narrow;
  } cases[] = {
      {839, 355, 839, true},   {840, 355, 840 - 355, false}, {1000, 355, 645, false},
      {1300, 416, 884, false}, {1400, 420, 980, false},
  };
  // The chat takes 32% of the width, held between 355 and 420: 1300 gives 416, while 1400 would
  // give 448 and gets 420. In the narrow class the call keeps the full width because the chat lies
  // over it.
  for (const auto& c : cases) {
    const CallAreas a = call_areas(0, c.width, true);
    EXPECT_FLOAT_EQ(a.chat_width, c.chat) << c.width;
    EXPECT_FLOAT_EQ(a.call_right, c.call_right) << c.width;
    EXPECT_EQ(a.narrow, c.narrow) << c.width;
  }
  const CallAreas closed = call_areas(10, 700, false);
  EXPECT_FLOAT_EQ(closed.call_right, 700);
  EXPECT_FLOAT_EQ(closed.chat_width, 0);
}

TEST(CallHeader, DurationAndTitleLimits) {
  EXPECT_EQ(format_call_duration(0), "00:00");
  EXPECT_EQ(format_call_duration(65), "01:05");
  EXPECT_EQ(format_call_duration(3599), "59:59");
  EXPECT_EQ(format_call_duration(3600), "1:00:00");
  EXPECT_EQ(format_call_duration(3725), "1:02:05");
  EXPECT_EQ(format_call_duration(-4), "00:00");
  EXPECT_EQ(call_title_chars(1200), 25u);
  EXPECT_EQ(call_title_chars(700), 25u);  // 280 / 10, at most 25
  EXPECT_EQ(call_title_chars(450), 19u);  // (450 - 254) / 10, truncated
  EXPECT_EQ(call_title_chars(100), 6u);   // at least 65 / 10
}

TEST(CallToolbar, ButtonsFollowTheWidthClassAndTheRoom) {
  auto keys = [](const ToolbarInputs& in) {
    std::string out;
    for (const auto& e : build_call_toolbar(in)) out += e.key + " ";
    return out;
  };
  ToolbarInputs in;
  in.width = 700;
  EXPECT_EQ(keys(in), "mic cam share more end ");
  in.stage = true;
  EXPECT_EQ(keys(in), "mic cam share stage more end ");
  in.stage = false;
  in.width = 800;
  EXPECT_EQ(keys(in), "mic cam share sound react more end ");
  // The soundboard flag alone adds nothing at 800; its button also needs the wider window tried
  // next.
  in.soundboard = true;
  EXPECT_EQ(keys(in), "mic cam share sound react more end ");
  in.width = 1000;
  EXPECT_EQ(keys(in), "mic cam share sound react board more end ");

  in.deafened = true;
  in.camera = true;
  const auto entries = build_call_toolbar(in);
  // Being deafened shows the microphone as off too, although no mute was set.
  EXPECT_EQ(entries[0].icon, "mic-off");
  EXPECT_TRUE(entries[0].active);
  EXPECT_EQ(entries[1].tooltip, "Выключить камеру");
  EXPECT_TRUE(entries[1].split);
  EXPECT_EQ(entries[3].tooltip, "Включить звук");

  const ToolbarSizes narrow = toolbar_sizes(700), wide = toolbar_sizes(1000);
  EXPECT_FLOAT_EQ(narrow.radius, 21);
  EXPECT_FLOAT_EQ(wide.radius, 23);
  in.width = 700;
  in.deafened = in.camera = false;
  // mic and share split (46 + 20), cam plain in the narrow class, three more plain, four gaps of 8.
  EXPECT_FLOAT_EQ(toolbar_total_width(build_call_toolbar(in), narrow), 66 + 46 + 66 + 46 + 46 + 4 * 8);
}
