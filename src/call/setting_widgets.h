// The widgets the settings pages are built from: a card frame with its
// header and separator, an integer slider with a unit, a row of five fixed
// choices, a segmented choice and the level meter of the microphone test.
// They bind to keys of a JSON object (usually the settings document) and
// write it at the moment of the user's action; nothing here saves.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "imgui.h"
#include "ui/segmented_choice.h"
#include "ui/setting_rows.h"

// Inner margins of a card and the width its content loses to them.
inline constexpr float CARD_MARGIN_X = 17.0f;
inline constexpr float CARD_MARGIN_Y = 14.0f;
inline constexpr float CARD_CONTENT_INSET = 36.0f;
inline constexpr float METER_SEGMENT_COUNT = 48;

struct SliderRange {
  std::int64_t fallback = 0;
  std::int64_t min = 0;
  std::int64_t max = 0;
  std::int64_t step = 1;
};

// ---- What the widgets show, apart from drawing ----

// The key read as an integer: a JSON integer that fits 64 signed bits, else `fallback`.
std::int64_t setting_integer(const nlohmann::json& object, std::string_view key, std::int64_t fallback);
// What a value slider shows: the stored integer (or the default) clamped to the range.
std::int64_t slider_shown_value(const nlohmann::json& object, std::string_view key, const SliderRange& range);
// The option a choice row marks: the first value equal to the stored one.
// A stored value no option offers (set by hand, or by an older version)
// marks none, so the row never claims a value the engine does not use;
// the result is then 5.
std::size_t choice_row_selection(const nlohmann::json& object, std::string_view key, std::int64_t fallback,
                                 std::span<const std::int64_t, 5> values);
// The label of a choice: the value and its unit ("96 кбит/с").
std::string choice_label(std::int64_t value, std::string_view suffix);
// How many of the meter's 48 segments a level lights (a segment i is lit
// while the level is above i / 48), and whether segment i is one of the
// orange ones at the top of the scale.
int lit_meter_segments(float level);
bool meter_segment_is_orange(int index);
// The figure at the meter's right: the level clamped to 0..1, times 100, truncated.
int meter_percent(float level);
// The marker's left edge, kept inside the meter's row [left, right - 2].
float meter_marker_x(float left, float right, float marker);

// ---- Widgets ----

// A row of `count` equal columns, each laid out on its own under its index's
// identity; the row is as tall as the tallest column.
void equal_columns(int count, const std::function<void(int column, float width)>& body);
// The frame of a card: the content gets the card's inner width.
void settings_card(const std::function<void(float inner_width)>& content);
// An integer slider bound to `key`. A stored value outside the range is shown
// clamped and stays stored until the user moves the slider. True when the
// user changed the value.
bool setting_value_slider(nlohmann::json& object, std::string_view key, std::string_view caption,
                          const SliderRange& range, std::string_view suffix);
// Five fixed values as a segmented row; a click writes the value. A stored
// value that no option offers marks none and is kept until a click.
void setting_choice_row(nlohmann::json& object, std::string_view key, std::int64_t fallback,
                        std::span<const std::int64_t, 5> values, std::string_view suffix);
// A labelled 48-segment meter with an optional marker.
void draw_level_meter(float level, bool marker_shown, float marker, std::string_view label);
