/*
 * Reads, shows and edits integer settings held in JSON, and provides the card, column and level
 * meter layouts around them. The rows follow one pattern: read a value with a fallback, draw it,
 * and write it back only on a user action and only where the JSON can take a key. Cards and
 * columns lay their content out in an oversized rectangle, measure how far it reached and then
 * report the true size to ImGui. The meter's numeric helpers do no drawing, and the segments and
 * the marker share the same left and right margins.
 */
#include "call/setting_widgets.h"

#include <algorithm>
#include <cmath>

#include "audio/voice_engine.h"
#include "imgui_internal.h"
#include "ui/fonts.h"
#include "ui/keyboard_focus.h"
#include "ui/setting_rows.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace {
constexpr float CARD_ROUNDING = 15.0f;
constexpr ImVec2 CARD_ITEM_SPACING{8.0f, 6.0f};
// A card or column is laid out in a rectangle this tall and then sized to its content.
constexpr float CARD_LAYOUT_HEIGHT = 100000.0f;

constexpr float METER_HEIGHT = 18.0f;
constexpr float METER_LABEL_SIZE = 12.0f;
// Space kept for the label on the left and the percentage on the right; the segments share what
// remains.
constexpr float METER_LEFT = 67.0f;
constexpr float METER_RIGHT = 46.0f;
constexpr float SEGMENT_HEIGHT = 9.0f;
constexpr float SEGMENT_ROUNDING = 2.0f;
constexpr float MARKER_WIDTH = 2.0f;
constexpr float MARKER_HEIGHT = 16.0f;
constexpr float METER_FIGURE_SIZE = 12.0f;
constexpr ImU32 METER_GREEN = COLOR_GREEN;
constexpr ImU32 METER_ORANGE = LEVEL_METER_LOUD;
// Segments above 90 % of full scale are orange.
constexpr int FIRST_ORANGE_SEGMENT = 44;

// Null is accepted because nlohmann's operator[] with a string key turns it into an object; on an
// array, string or number the same call throws.
bool writable(const nlohmann::json& object) { return object.is_object() || object.is_null(); }
}  // namespace

std::int64_t setting_integer(const nlohmann::json& object, std::string_view key, std::int64_t fallback) {
  // The view need not end in a null character, so the key is copied before it is passed as a C
  // string.
  return read_setting_int(object, std::string(key).c_str(), fallback);
}

// Limits only what is shown: with a range of 0..100 a stored 150 shows as 100, and the JSON keeps
// 150 until the slider is moved. The upper bound is raised to min if it lies below, since
// std::clamp is undefined for reversed bounds.
std::int64_t slider_shown_value(const nlohmann::json& object, std::string_view key, const SliderRange& range) {
  return std::clamp(setting_integer(object, key, range.fallback), range.min, std::max(range.min, range.max));
}

// Looks for an exact match, and the first of equal values wins. A stored value that is not on
// offer gives 5, one past the last index, instead of the nearest choice.
std::size_t choice_row_selection(const nlohmann::json& object, std::string_view key, std::int64_t fallback,
                                 std::span<const std::int64_t, 5> values) {
  const std::int64_t current = setting_integer(object, key, fallback);
  for (std::size_t i = 0; i < values.size(); ++i)
    if (values[i] == current) return i;
  return values.size();
}

std::string choice_label(std::int64_t value, std::string_view suffix) {
  std::string out = std::to_string(value);
  out.append(suffix);
  return out;
}

// Segment i lights when the level is above i / METER_SEGMENT_COUNT, so the smallest positive level
// lights one segment and full scale lights them all.
int lit_meter_segments(float level) {
  if (!(level > 0.0f)) return 0;  // NaN lights nothing
  level = std::min(level, 1.0f);
  int lit = 0;
  for (int i = 0; i < METER_SEGMENT_COUNT; ++i)
    if (level > static_cast<float>(i) / METER_SEGMENT_COUNT) lit = i + 1;
  return lit;
}

bool meter_segment_is_orange(int index) { return index >= FIRST_ORANGE_SEGMENT; }

int meter_percent(float level) {
  if (!(level > 0.0f)) return 0;
  return static_cast<int>(std::min(level, 1.0f) * 100.0f);
}

// Uses the segment spacing of draw_level_meter, so the marker lines up with the same level on the
// bar. From 0 to 313 there are 200 units for segments: marker 0.25 lands at 67 + 50 = 117, and
// marker 2 would land at 467 but is held at 311.
float meter_marker_x(float left, float right, float marker) {
  const float g = (right - left - METER_LEFT - METER_RIGHT) / METER_SEGMENT_COUNT;
  // A NaN would pass through the clamp below, so a value that is not finite is placed at zero.
  float x = left + METER_LEFT + (std::isfinite(marker) ? marker : 0.0f) * METER_SEGMENT_COUNT * g;
  return std::clamp(x, left, std::max(left, right - MARKER_WIDTH));
}

// Places the columns side by side from the same top edge and advances the layout by the tallest.
// Width 308 with spacing 8 and two columns gives 150 each, the second starting at 158. The count
// must be at least 1, since the width is divided by it.
void equal_columns(int count, const std::function<void(int column, float width)>& body) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (window->SkipItems) return;
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  const float width = ImGui::GetContentRegionAvail().x;
  const float column = (width - spacing * static_cast<float>(count - 1)) / static_cast<float>(count);
  const ImVec2 start = window->DC.CursorPos;
  float bottom = start.y;
  for (int i = 0; i < count; ++i) {
    const float left = start.x + static_cast<float>(i) * (column + spacing);
    ChildUi area = child_ui_in_rect(ImRect(ImVec2(left, start.y), ImVec2(left + column, start.y + CARD_LAYOUT_HEIGHT)));
    // Gives each column its own ID scope, so the body may use the same widget labels in all of
    // them.
    ImGui::PushID(i);
    body(i, column);
    ImGui::PopID();
    bottom = std::max(bottom, window->DC.CursorMaxPos.y);
  }
  // Returns to the start and reports a single item, so what follows goes below the tallest column
  // and not below the last one.
  window->DC.CursorPos = start;
  ImGui::ItemSize(ImVec2(width, bottom - start.y));
}

// The background's height is known only after the content has been laid out, yet it must lie
// beneath it. The content is therefore drawn first into channel 1, the background afterwards into
// channel 0, and the merge puts them in the right order.
void settings_card(const std::function<void(float inner_width)>& content) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (window->SkipItems) return;
  const float width = ImGui::GetContentRegionAvail().x;
  const ImVec2 start = window->DC.CursorPos;
  const float inner = std::max(width - CARD_CONTENT_INSET, 1.0f);
  ImDrawList* dl = window->DrawList;
  // ImGui does not allow nested splits of one draw list, so the content must not open another
  // settings_card in the same window or split this list itself.
  dl->ChannelsSplit(2);
  dl->ChannelsSetCurrent(1);
  // The smallest height is the two vertical margins, which is what an empty card gets.
  float bottom = start.y + 2 * CARD_MARGIN_Y;
  {
    const ImVec2 origin(start.x + CARD_MARGIN_X, start.y + CARD_MARGIN_Y);
    ChildUi area = child_ui_in_rect(ImRect(origin, ImVec2(origin.x + inner, origin.y + CARD_LAYOUT_HEIGHT)));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, CARD_ITEM_SPACING);
    ImGui::PushItemWidth(inner);
    content(inner);
    ImGui::PopItemWidth();
    ImGui::PopStyleVar();
    // Measured inside the block, while the child layout still exists; the outer cursor is set
    // again only after the block.
    bottom = std::max(bottom, window->DC.CursorMaxPos.y + CARD_MARGIN_Y);
  }
  dl->ChannelsSetCurrent(0);
  const ImVec2 end(start.x + width, bottom);
  dl->AddRectFilled(start, end, theme_color(ThemeRole::panel), CARD_ROUNDING);
  dl->AddRect(start, end, theme_color(ThemeRole::separator), CARD_ROUNDING, 0, 1.0f);
  dl->ChannelsMerge();
  window->DC.CursorPos = start;
  ImGui::ItemSize(ImVec2(width, bottom - start.y));
}

// Returns true whenever the user moved the slider, even if the JSON could not take the value.
// Drawing alone writes nothing, so a missing key stays missing.
bool setting_value_slider(nlohmann::json& object, std::string_view key, std::string_view caption,
                          const SliderRange& range, std::string_view suffix) {
  std::int64_t value = slider_shown_value(object, key, range);
  // Passing both ends hashes exactly the key's characters, without relying on a terminating null.
  ImGui::PushID(key.data(), key.data() + key.size());
  const bool changed =
      labelled_slider_row(caption, value, range.min, std::max(range.min, range.max), range.step, suffix);
  ImGui::PopID();
  if (changed && writable(object)) object[std::string(key)] = value;
  return changed;
}

void setting_choice_row(nlohmann::json& object, std::string_view key, std::int64_t fallback,
                        std::span<const std::int64_t, 5> values, std::string_view suffix) {
  std::string labels[5];
  for (std::size_t i = 0; i < values.size(); ++i) labels[i] = choice_label(values[i], suffix);
  ImGui::PushID(key.data(), key.data() + key.size());
  const SegmentedClick click = segmented_choice(labels, choice_row_selection(object, key, fallback, values));
  ImGui::PopID();
  // The value is written even if it was already selected; the index check keeps the array access
  // within the five values.
  if (click.clicked && click.index < values.size() && writable(object)) object[std::string(key)] = values[click.index];
}

void draw_level_meter(float level, bool marker_shown, float marker, std::string_view label) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (window->SkipItems) return;
  const ImVec2 size(ImGui::GetContentRegionAvail().x, METER_HEIGHT);
  const ImRect row(window->DC.CursorPos, window->DC.CursorPos + size);
  ImGui::ItemSize(size);
  // The row's space was already taken by ItemSize, so a meter scrolled out of view skips its
  // drawing without moving the rows below.
  if (!ImGui::ItemAdd(row, 0)) return;
  ImDrawList* dl = window->DrawList;
  const float cy = row.GetCenter().y;
  const ImVec2 label_size = measure_text(FontFamily::regular, METER_LABEL_SIZE, label);
  draw_text(dl, FontFamily::regular, METER_LABEL_SIZE, ImVec2(row.Min.x, cy - label_size.y * 0.5f), TEXT_MUTED, label);

  const int lit = lit_meter_segments(level);
  const float g = (size.x - METER_LEFT - METER_RIGHT) / METER_SEGMENT_COUNT;
  for (int i = 0; i < METER_SEGMENT_COUNT; ++i) {
    const float x = row.Min.x + METER_LEFT + static_cast<float>(i) * g;
    const ImU32 color =
        i < lit ? (meter_segment_is_orange(i) ? METER_ORANGE : METER_GREEN) : theme_color(ThemeRole::separator);
    // Each segment is drawn 2 narrower than its slot, which leaves the gap to the next one.
    dl->AddRectFilled(ImVec2(x, cy - SEGMENT_HEIGHT * 0.5f), ImVec2(x + g - 2.0f, cy + SEGMENT_HEIGHT * 0.5f), color,
                      SEGMENT_ROUNDING);
  }
  if (marker_shown) {
    // A marker beyond full scale (a threshold above 100 %) stays on the row.
    const float x = meter_marker_x(row.Min.x, row.Max.x, marker);
    dl->AddRectFilled(ImVec2(x, row.Min.y + 1.0f), ImVec2(x + MARKER_WIDTH, row.Min.y + 1.0f + MARKER_HEIGHT),
                      theme_accent_color(), 1.0f);
  }
  const std::string figure = std::to_string(meter_percent(level)) + " %";
  const ImVec2 figure_size = measure_text(FontFamily::bold, METER_FIGURE_SIZE, figure);
  // Aligned to the right edge by its measured width, so the percent sign stays put as the number
  // of digits changes.
  draw_text(dl, FontFamily::bold, METER_FIGURE_SIZE, ImVec2(row.Max.x - figure_size.x, cy - figure_size.y * 0.5f),
            TEXT_NORMAL, figure);
}
