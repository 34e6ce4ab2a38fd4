/*
 * Maps three voice presets onto individual keys of the settings JSON and draws the controls for
 * them. No preset name is stored: apply_voice_profile writes a set of values, and
 * active_voice_profile works the preset back out from "music" and "speech", so the two must agree.
 * The picker uses both, while the fine-tuning part edits single keys and shows only the rows that
 * fine_tuning_rows allows for the current values.
 */
#include "call/voice_profiles.h"

#include <string>

#include "base/json_access.h"
#include "call/setting_widgets.h"
#include "imgui_internal.h"
#include "ui/fonts.h"
#include "ui/setting_rows.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace {
constexpr float TILE_HEIGHT = 101.0f;
constexpr float TILE_ROUNDING = 14.0f;
constexpr float TILE_ICON_SIZE = 20.0f;
constexpr float TILE_CHECK_SIZE = 16.0f;
constexpr float TILE_TITLE_SIZE = 15.0f;
constexpr float TILE_SUBTITLE_SIZE = 12.0f;
// A "speech" threshold from here up is the noisy-place profile's.
constexpr std::int64_t NOISY_SPEECH_THRESHOLD = 40;

constexpr const char* LEAD_HELP = "Если пропадают тихие слоги, уменьшите порог или увеличьте запас начала фразы.";
const std::string HUM_LABELS[3] = {"Выкл.", "50 Гц", "60 Гц"};
// Runs parallel to HUM_LABELS: the index of the clicked segment picks the value stored, and
// hum_option maps it back.
constexpr std::int64_t HUM_VALUES[3] = {0, 50, 60};

// The key holds an integer (one that fits 64 signed bits) that satisfies `test`.
template <typename Test>
bool integer_where(const nlohmann::json& settings, const char* key, Test test) {
  const nlohmann::json& v = json_at(settings, key);
  if (!v.is_number_integer()) return false;
  // JSON integers may be unsigned 64-bit. One above INT64_MAX would turn negative when read as
  // signed and pass tests such as v <= 0.
  if (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) return false;
  return test(v.get<std::int64_t>());
}
}  // namespace

std::size_t active_voice_profile(const nlohmann::json& settings) {
  // Music is tested first, so it wins whatever the speech threshold is.
  if (json_bool_or(settings, "music", false)) return PROFILE_MUSIC;
  // The noisy preset writes 44 and the speech preset 0, so each is recognised after being applied.
  // Moving the slider by hand also moves the mark: 39 reads as speech, 40 as noisy.
  if (integer_where(settings, "speech", [](std::int64_t v) { return v >= NOISY_SPEECH_THRESHOLD; }))
    return PROFILE_NOISY;
  return PROFILE_SPEECH;
}

void apply_voice_profile(nlohmann::json& settings, std::size_t profile) {
  if (!settings.is_object()) {
    // Null counts as settings not yet filled in and becomes an object; any other non-object is
    // left untouched.
    if (!settings.is_null()) return;
    settings = nlohmann::json::object();
  }
  const bool speech = profile == PROFILE_SPEECH, noisy = profile == PROFILE_NOISY, music = profile == PROFILE_MUSIC;
  if (!speech && !noisy && !music) return;
  const bool processed = !music;
  settings["noise"] = processed;
  settings["music"] = music;
  settings["highpass"] = processed;
  settings["auto"] = processed;
  settings["adaptive"] = processed;
  settings["echo"] = processed;
  // The noisy value must stay at or above NOISY_SPEECH_THRESHOLD, or the picker would mark the
  // speech tile after a click on the noisy one.
  settings["speech"] = noisy ? 44 : 0;
  settings["lead"] = 120;
  settings["background"] = speech ? 6 : noisy ? 18 : 0;
  settings["max_gain"] = speech ? 12 : noisy ? 6 : 0;
  // Only music resets the hum filter; the other two presets keep the user's 50 or 60.
  if (music) settings["hum"] = 0;
  settings["gate"] = speech ? 3 : noisy ? 8 : 0;
  settings["strength"] = speech ? 85 : noisy ? 100 : 0;
  settings["kbps"] = music ? 160 : 96;
  settings["hold"] = speech ? 280 : noisy ? 180 : 400;
}

FineTuningRows fine_tuning_rows(const nlohmann::json& settings) {
  FineTuningRows rows;
  // A strength that is missing or not an integer does not count as off; only an integer of 0 or
  // less hides these rows.
  const bool block = json_bool_or(settings, "noise", true) && !json_bool_or(settings, "music", false) &&
                     !integer_where(settings, "strength", [](std::int64_t v) { return v <= 0; });
  if (block) {
    rows.speech = !integer_where(settings, "gate", [](std::int64_t v) { return v <= 0; });
    // The phrase lead is offered only with a threshold above 0. Right after the speech preset
    // (gate 3, speech 0) the threshold row shows without it; after the noisy one (gate 8, speech
    // 44) both show.
    rows.lead = rows.speech && integer_where(settings, "speech", [](std::int64_t v) { return v > 0; });
    rows.background = true;
  }
  rows.max_gain = json_bool_or(settings, "auto", true);
  return rows;
}

std::size_t hum_option(const nlohmann::json& settings) {
  const std::int64_t hum = setting_integer(settings, "hum", 0);
  // Any value other than 50 or 60 is shown as off.
  return hum == 60 ? 2 : hum == 50 ? 1 : 0;
}

void draw_voice_profile_picker(nlohmann::json& settings) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (window->SkipItems) return;
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  const float row_w = ImGui::GetContentRegionAvail().x;
  // Three tiles share the row with two gaps: a width of 496 with spacing 8 gives 160 each.
  const float t = (row_w - 2 * spacing) / 3.0f;
  // Read before the loop, so a click changes the marked tile from the next frame on and two tiles
  // are never marked at once.
  const std::size_t active = active_voice_profile(settings);
  const ImVec2 start = window->DC.CursorPos;
  ImDrawList* dl = window->DrawList;
  for (std::size_t i = 0; i < VOICE_PROFILES.size(); ++i) {
    const VoiceProfile& profile = VOICE_PROFILES[i];
    const float left = start.x + static_cast<float>(i) * (t + spacing);
    const ImRect tile(ImVec2(left, start.y), ImVec2(left + t, start.y + TILE_HEIGHT));
    const ImGuiID id = window->GetID(profile.title);
    // ImGui returns false for a tile that is clipped away, which then needs neither input nor
    // drawing.
    if (!ImGui::ItemAdd(tile, id)) continue;
    bool hovered = false, held = false;
    // The tile's index is used as the preset number, so the order of VOICE_PROFILES must match the
    // PROFILE_ constants.
    if (ImGui::ButtonBehavior(tile, id, &hovered, &held)) apply_voice_profile(settings, i);
    const bool on = i == active;
    const ImU32 fill = on        ? theme_color(ThemeRole::selected)
                       : hovered ? theme_color(ThemeRole::hover)
                                 : theme_color(ThemeRole::panel);
    dl->AddRectFilled(tile.Min, tile.Max, fill, TILE_ROUNDING);
    dl->AddRect(tile.Min, tile.Max, on ? theme_accent_color() : theme_color(ThemeRole::separator), TILE_ROUNDING, 0,
                1.0f);
    paint_icon(dl, tile.Min.x + 25.0f, tile.Min.y + 23.0f, profile.icon, TILE_ICON_SIZE,
               on ? theme_accent_color() : TEXT_MUTED);
    if (on)
      paint_icon(dl, tile.Max.x - 20.0f, tile.Min.y + 22.0f, "circle-check", TILE_CHECK_SIZE, theme_accent_color());
    // Text starts 16 in and may take t - 24, leaving 8 free on the right: in a tile 160 wide it
    // runs from 16 to 152.
    paint_elided_text(dl, tile.Min.x + 16.0f, tile.Min.y + 54.0f, profile.title, t - 24.0f, TILE_TITLE_SIZE,
                      TEXT_BRIGHT, true);
    paint_elided_text(dl, tile.Min.x + 16.0f, tile.Min.y + 76.0f, profile.subtitle, t - 24.0f, TILE_SUBTITLE_SIZE,
                      TEXT_MUTED, false);
  }
  // The tiles were placed by hand without moving the layout, so the whole row is reported to ImGui
  // as one item from its starting point.
  window->DC.CursorPos = start;
  ImGui::ItemSize(ImVec2(row_w, TILE_HEIGHT));
}

void draw_voice_fine_tuning(nlohmann::json& settings) {
  add_space(6.0f);
  // Decided once per frame: a slider moved below shows or hides its dependent rows in the next
  // frame.
  const FineTuningRows rows = fine_tuning_rows(settings);
  if (rows.speech) setting_value_slider(settings, "speech", "Порог распознавания речи", SliderRange{0, 0, 95, 1}, " %");
  if (rows.lead) {
    label(sized_text(LEAD_HELP, 12.0f, TEXT_MUTED));
    setting_value_slider(settings, "lead", "Запас начала фразы", SliderRange{120, 0, 120, 20}, " мс");
  }
  if (rows.background)
    setting_value_slider(settings, "background", "Приглушать фон между словами", SliderRange{0, 0, 24, 1}, " дБ");
  if (rows.max_gain) setting_value_slider(settings, "max_gain", "Предел усиления", SliderRange{12, 0, 18, 1}, " дБ");
  setting_value_slider(settings, "hold", "Удержание микрофона после речи", SliderRange{280, 20, 1000, 20}, " мс");
  label(sized_text("Сетевой гул", 13.0f, TEXT_NORMAL));
  const SegmentedClick hum = segmented_choice(HUM_LABELS, hum_option(settings));
  // Assigning by key to a JSON value such as an array or a number throws, hence the object test.
  if (hum.clicked && hum.index < 3 && settings.is_object()) settings["hum"] = HUM_VALUES[hum.index];
  // Shares the "music" key that active_voice_profile tests first, so while it is on the music tile
  // is marked whatever the other values are.
  setting_switch_row(settings, "music", "Профиль Opus для музыки", false);
}
