/*
 * Lays out and paints settings rows as custom toolkit items and writes the user's changes into the
 * JSON object a row is bound to. Values are read from that object again on every call, so apart
 * from the switch knob's animation no row keeps state of its own. The slider comes in layers:
 * setting_slider_row reads and stores the key, labelled_slider_row adds the caption, and
 * draw_slider_control handles input, snapping and painting. All drawing functions need a current
 * toolkit window, and they reserve their layout space before registering the item, so a row
 * scrolled out of view still takes up its room.
 */
#include "ui/keyboard_focus.h"
#include "ui/setting_rows.h"

#include <algorithm>
#include <string>

#include "imgui.h"
#include "imgui_internal.h"
#include "ui/fonts.h"
#include "base/json_access.h"
#include "ui/repaint.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace {
constexpr float SWITCH_LABEL_SIZE = 14.0f;
// 38 px of track leave a gap of 16 between label and switch.
constexpr float SWITCH_LABEL_ROOM = 54.0f;  // track and gap at the right
constexpr float SWITCH_LABEL_MIN_WRAP = 60.0f;
constexpr float SWITCH_MIN_HEIGHT = 33.0f;
constexpr ImVec2 TRACK_SIZE{38.0f, 22.0f};
constexpr float TRACK_ROUNDING = 11.0f;
constexpr float FOCUS_ROUNDING = 12.0f;
constexpr float KNOB_RADIUS = 8.0f;
// The knob's centre runs from 11 to 11 + 16 = 27, which is 11 short of the track's 38, so both
// ends look alike. With a radius of 8 that leaves a margin of 3 px.
constexpr float KNOB_INSET = 11.0f;
constexpr float KNOB_TRAVEL = 16.0f;
constexpr float KNOB_SECONDS = 0.12f;
constexpr double ANIMATION_REPAINT_SECONDS = 1.0 / 60.0;

constexpr float SLIDER_ROW_HEIGHT = 21.0f;
constexpr float SLIDER_CAPTION_SIZE = 13.5f;
constexpr float SLIDER_VALUE_SIZE = 13.0f;
constexpr float SLIDER_CAPTION_ROOM = 75.0f;  // the value text at the right
constexpr float SLIDER_HEIGHT = SLIDER_CONTROL_HEIGHT;
constexpr float RAIL_THICKNESS = 5.0f;
constexpr float HANDLE_RADIUS = 7.8f;

// Writing a key turns a null into an object, but on a number, string or array the JSON library
// throws. Every write in these rows checks this first.
bool writable(const nlohmann::json& object) { return object.is_object() || object.is_null(); }

// Multiplies in the style's current alpha, so a row in a disabled or fading area dims with it.
ImU32 faded(ImU32 color) { return ImGui::GetColorU32(color); }
}  // namespace

// Moves at constant speed: a frame of 0.03 s covers 0.03 / 0.12 = a quarter of the way. A long
// frame ends exactly on the target and a negative dt counts as no time.
float switch_knob_step(float t, bool on, float dt) {
  float target = on ? 1.0f : 0.0f;
  float step = std::max(dt, 0.0f) / KNOB_SECONDS;
  if (t < target) return std::min(t + step, target);
  return std::max(t - step, target);
}

// Rounds to the nearest step, halves upwards: with lo 0 and step 4, 5 becomes 4 and 6 becomes 8. A
// range that is no multiple of the step ends at its last full step, so with hi 10 the value 10
// becomes 8.
std::int64_t snap_to_step(std::int64_t value, std::int64_t lo, std::int64_t hi, std::int64_t step) {
  if (hi < lo) hi = lo;
  value = std::clamp(value, lo, hi);
  if (step <= 1) return value;
  // Offsets and halves in unsigned arithmetic: lo..hi may span the whole range.
  std::uint64_t offset = static_cast<std::uint64_t>(value) - static_cast<std::uint64_t>(lo);
  std::uint64_t s = static_cast<std::uint64_t>(step);
  std::uint64_t down = offset / s * s;
  // (s + 1) / 2 rounds the half up for odd steps: with step 5 a remainder of 2 goes down and 3
  // goes up.
  std::uint64_t snapped = offset - down >= (s + 1) / 2 ? down + s : down;
  std::uint64_t span = static_cast<std::uint64_t>(hi) - static_cast<std::uint64_t>(lo);
  if (snapped > span || snapped < down) snapped = down;  // past hi (or wrapped): stay below
  // The sum may wrap in unsigned arithmetic, which is what brings a negative lo back to the right
  // signed value: lo -10 and offset 4 give -6.
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(lo) + snapped);
}

void setting_switch_row(nlohmann::json& object, std::string_view key, std::string_view label, bool fallback) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (window->SkipItems) return;
  // A missing key shows the fallback, so the first click stores the opposite of the fallback.
  bool value = json_bool_or(object, key, fallback);

  const float width = ImGui::GetContentRegionAvail().x;
  // In a very narrow window the label still wraps at 60 px rather than at a width near or below
  // zero.
  const float wrap = std::max(width - SWITCH_LABEL_ROOM, SWITCH_LABEL_MIN_WRAP);
  ImFont* font = family_font(FontFamily::regular, SWITCH_LABEL_SIZE);
  const char* begin = label.data();
  const char* end = begin + label.size();
  const ImVec2 label_size = font->CalcTextSizeA(SWITCH_LABEL_SIZE, FLT_MAX, wrap, begin, end);
  const ImVec2 size(width, std::max(label_size.y + 10.0f, SWITCH_MIN_HEIGHT));

  const ImGuiID id = window->GetID(key.data(), key.data() + key.size());
  const ImRect row(window->DC.CursorPos, window->DC.CursorPos + size);
  ImGui::ItemSize(size);
  if (!ImGui::ItemAdd(row, id)) return;
  bool hovered = false, held = false;
  // ButtonBehavior stands first so that it runs, and fills in `hovered`, even when the object
  // cannot be written. In that case a click leaves the value as it is.
  if (ImGui::ButtonBehavior(row, id, &hovered, &held) && writable(object)) {
    value = !value;
    object[std::string(key)] = value;
  }
  // What assistive and test tooling learn of the row: its label and state.
  ImGuiContext& g = *GImGui;
  IMGUI_TEST_ENGINE_ITEM_INFO(
      id, std::string(label).c_str(),
      g.LastItemData.StatusFlags | ImGuiItemStatusFlags_Checkable | (value ? ImGuiItemStatusFlags_Checked : 0));

  // The knob's position lives under the row's identity, starting where the value is.
  ImGuiStorage* storage = ImGui::GetStateStorage();
  const ImGuiID anim_id = ImHashStr("knob", 0, id);
  // Without a stored position the knob starts at its end, so a row shown for the first time does
  // not animate. After a click the position from the frame before is still stored, and the knob
  // travels from there.
  float t = storage->GetFloat(anim_id, value ? 1.0f : 0.0f);
  t = switch_knob_step(t, value, ImGui::GetIO().DeltaTime);
  storage->SetFloat(anim_id, t);
  // The exact comparison works because switch_knob_step ends on precisely 0 or 1. Once it is there
  // the requests stop, and the frame loop can sleep again.
  if (t != (value ? 1.0f : 0.0f)) request_repaint_after(ANIMATION_REPAINT_SECONDS);

  ImDrawList* dl = window->DrawList;
  const float cy = row.GetCenter().y;
  const ImRect track(ImVec2(row.Max.x - TRACK_SIZE.x, cy - TRACK_SIZE.y * 0.5f),
                     ImVec2(row.Max.x, cy + TRACK_SIZE.y * 0.5f));
  const ImU32 fill = value ? theme_accent_strong_color() : hovered ? SWITCH_TRACK_OFF_HOVERED : SWITCH_TRACK_OFF;
  dl->AddRectFilled(track.Min, track.Max, faded(fill), TRACK_ROUNDING);
  if (keyboard_focused(id)) {
    dl->AddRect(track.Min - ImVec2(2, 2), track.Max + ImVec2(2, 2), faded(theme_accent_color()), FOCUS_ROUNDING, 0,
                1.0f);
  }
  dl->AddCircleFilled(ImVec2(track.Min.x + KNOB_INSET + KNOB_TRAVEL * t, cy), KNOB_RADIUS, faded(TEXT_BRIGHT));
  draw_text(dl, FontFamily::regular, SWITCH_LABEL_SIZE, ImVec2(row.Min.x, cy - label_size.y * 0.5f), faded(TEXT_NORMAL),
            label, wrap);
}

bool draw_slider_control(const char* id_text, std::int64_t& value, std::int64_t lo, std::int64_t hi, std::int64_t step,
                         float width) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (window->SkipItems) return false;
  if (hi < lo) hi = lo;
  const ImGuiID id = window->GetID(id_text);
  const ImVec2 size(width > 0 ? width : ImGui::GetContentRegionAvail().x, SLIDER_HEIGHT);
  const ImRect bb(window->DC.CursorPos, window->DC.CursorPos + size);
  ImGui::ItemSize(size);
  if (!ImGui::ItemAdd(bb, id)) return false;

  const bool hovered = ImGui::ItemHoverable(bb, id, GImGui->LastItemData.InFlags);
  const bool clicked = hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left, id);
  ImGuiContext& g = *GImGui;
  // SliderBehavior moves the value only while its item is the active one, so a click or keyboard
  // activation has to claim that here first. The direction mask keeps the left and right arrows
  // for the slider instead of moving the focus to another item.
  if (clicked || g.NavActivateId == id) {
    ImGui::SetActiveID(id, window);
    ImGui::SetFocusID(id, window);
    ImGui::FocusWindow(window);
    g.ActiveIdUsingNavDirMask |= (1 << ImGuiDir_Left) | (1 << ImGuiDir_Right);
  }

  // The handle is a circle: its centre travels between the rail's rounded ends.
  ImGui::PushStyleVar(ImGuiStyleVar_GrabMinSize, HANDLE_RADIUS * 2.0f);
  // The toolkit edits a copy, so the caller never sees a value between two steps.
  std::int64_t edited = value;
  ImRect grab;
  bool changed =
      ImGui::SliderBehavior(bb, id, ImGuiDataType_S64, &edited, &lo, &hi, "%lld", ImGuiSliderFlags_NoInput, &grab);
  ImGui::PopStyleVar();
  if (changed) {
    // A drag can move the raw value and still snap back: with lo 0, step 10 and value 20, a raw 23
    // becomes 20 again. Comparing after the snap keeps that from being reported as an edit.
    edited = snap_to_step(edited, lo, hi, step);
    changed = edited != value;
    value = edited;
    if (changed) ImGui::MarkItemEdited(id);
  }

  ImDrawList* dl = window->DrawList;
  const float cy = bb.GetCenter().y;
  const ImRect rail(ImVec2(bb.Min.x, cy - RAIL_THICKNESS * 0.5f), ImVec2(bb.Max.x, cy + RAIL_THICKNESS * 0.5f));
  const bool lit = hovered || g.ActiveId == id || keyboard_focused(id);
  dl->AddRectFilled(rail.Min, rail.Max, faded(SLIDER_RAIL), RAIL_THICKNESS * 0.5f);
  // Hovered, dragged or focused: the rail gets the theme's separator outline.
  if (lit) dl->AddRect(rail.Min, rail.Max, faded(theme_color(ThemeRole::separator)), RAIL_THICKNESS * 0.5f, 0, 1.0f);
  // A rail too short for the handle yields an empty grab rectangle; the handle then stands at the
  // left end.
  float handle_x = grab.Max.x > grab.Min.x ? grab.GetCenter().x : bb.Min.x + HANDLE_RADIUS;
  dl->AddRectFilled(rail.Min, ImVec2(handle_x, rail.Max.y), faded(theme_accent_strong_color()), RAIL_THICKNESS * 0.5f);
  dl->AddCircleFilled(ImVec2(handle_x, cy), HANDLE_RADIUS, faded(TEXT_BRIGHT));
  return changed;
}

bool labelled_slider_row(std::string_view label, std::int64_t& value, std::int64_t lo, std::int64_t hi,
                         std::int64_t step, std::string_view suffix) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (window->SkipItems) return false;
  const float width = ImGui::GetContentRegionAvail().x;
  const ImVec2 size(width, SLIDER_ROW_HEIGHT);
  const ImRect row(window->DC.CursorPos, window->DC.CursorPos + size);
  ImGui::ItemSize(size);
  // When the caption is clipped only its painting is skipped. The slider below has its own
  // visibility check and still runs.
  if (ImGui::ItemAdd(row, 0)) {
    ImDrawList* dl = window->DrawList;
    const float cy = row.GetCenter().y;
    paint_elided_text(dl, row.Min.x, cy, label, width - SLIDER_CAPTION_ROOM, SLIDER_CAPTION_SIZE, TEXT_NORMAL, false);
    // Painted before the slider runs, so the number follows a drag one frame later.
    std::string shown = std::to_string(value);
    shown.append(suffix);
    ImVec2 shown_size = measure_text(FontFamily::bold, SLIDER_VALUE_SIZE, shown);
    draw_text(dl, FontFamily::bold, SLIDER_VALUE_SIZE, ImVec2(row.Max.x - shown_size.x, cy - shown_size.y * 0.5f),
              faded(theme_accent_color()), shown);
  }
  // The inner slider has the same "slider" ID in each row, and the label tells them apart. Rows
  // with equal labels need an outer ID, which setting_slider_row supplies from its key.
  ImGui::PushID(label.data(), label.data() + label.size());
  bool changed = draw_slider_control("slider", value, lo, hi, step);
  ImGui::PopID();
  return changed;
}

void setting_slider_row(nlohmann::json& object, std::string_view key, std::string_view label, std::int64_t fallback,
                        std::int64_t max) {
  max = std::max<std::int64_t>(max, 0);
  // Only this local copy is clamped. With max 100 a stored 150 shows as 100 and remains 150 until
  // the slider reports a change.
  std::int64_t value = std::clamp(json_i64_or(object, key, fallback), std::int64_t{0}, max);
  ImGui::PushID(key.data(), key.data() + key.size());
  bool changed = labelled_slider_row(label, value, 0, max, 1, "");
  ImGui::PopID();
  if (changed && writable(object)) object[std::string(key)] = value;
}

void json_text_field(nlohmann::json& object, std::string_view key, std::string_view caption, std::string_view hint) {
  std::string text = json_text(object, key);
  // The field edits a local copy, which reaches the object only through the write below.
  TextFieldResponse response = captioned_field(caption, text, hint, false);
  if (response.changed && writable(object)) object[std::string(key)] = std::move(text);
}

namespace {
constexpr float HEADER_HEIGHT = 27.0f;
constexpr float HEADER_ICON_SIZE = 18.0f;
constexpr float HEADER_TITLE_SIZE = 15.0f;
}  // namespace

void draw_settings_card_header(std::string_view icon, std::string_view title) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (window->SkipItems) return;
  const ImVec2 size(ImGui::GetContentRegionAvail().x, HEADER_HEIGHT);
  const ImRect row(window->DC.CursorPos, window->DC.CursorPos + size);
  ImGui::ItemSize(size);
  if (!ImGui::ItemAdd(row, 0)) return;
  const float cy = row.GetCenter().y;
  paint_icon(window->DrawList, row.Min.x + 10.0f, cy, icon, HEADER_ICON_SIZE, theme_accent_color());
  // The title gives up the 29 px it is indented by, so a 300 px row leaves it 271 before it is
  // shortened.
  paint_elided_text(window->DrawList, row.Min.x + 29.0f, cy, title, size.x - 29.0f, HEADER_TITLE_SIZE, TEXT_BRIGHT,
                    true);
}

void draw_settings_card_separator() {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (window->SkipItems) return;
  const ImVec2 size(ImGui::GetContentRegionAvail().x, 1.0f);
  const ImRect row(window->DC.CursorPos, window->DC.CursorPos + size);
  ImGui::ItemSize(size);
  if (!ImGui::ItemAdd(row, 0)) return;
  window->DrawList->AddRectFilled(row.Min, row.Max, theme_color(ThemeRole::separator));
}
