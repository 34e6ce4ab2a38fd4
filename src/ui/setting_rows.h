// Rows bound to keys of a JSON object (the settings document, a dialog's
// data). They change the object at the moment of the user's action and never
// save: the code holding the rows saves the settings when it is done.
// A null object becomes an object at the first write; a value of any other
// kind than an object is never written to.
#pragma once

#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

// An on/off switch for a boolean key: the whole row is the click target, and
// a click stores the flipped value at once (creating the key when missing).
void setting_switch_row(nlohmann::json& object, std::string_view key, std::string_view label, bool fallback);

// An integer slider over 0..max for an integer key. The key is written only
// when the user moves the slider, so a missing key stays missing and an
// out-of-range stored value stays stored (the slider shows it clamped).
void setting_slider_row(nlohmann::json& object, std::string_view key, std::string_view label, std::int64_t fallback,
                        std::int64_t max);

// A caption with the value and suffix at the right, and a full-width slider
// below. Returns whether the slider changed `value` in this frame.
bool labelled_slider_row(std::string_view label, std::int64_t& value, std::int64_t lo, std::int64_t hi,
                         std::int64_t step, std::string_view suffix);

// The slider inside labelled_slider_row: `width` wide (the full available
// width when 0), 17 px tall, a 5 px rail. Returns whether it changed the value.
inline constexpr float SLIDER_CONTROL_HEIGHT = 17.0f;
bool draw_slider_control(const char* id, std::int64_t& value, std::int64_t lo, std::int64_t hi, std::int64_t step,
                         float width = 0);

// A captioned text field for a string key; stores the text only when the user
// edits it (a non-string value shows as empty and stays until then).
void json_text_field(nlohmann::json& object, std::string_view key, std::string_view caption, std::string_view hint);

// A card's header row: the icon in the accent colour and the bold title.
void draw_settings_card_header(std::string_view icon, std::string_view title);
// A one-pixel line across the card in the separator colour.
void draw_settings_card_separator();

// The switch knob's travel: moves t (0 off, 1 on) towards the value by dt over
// a 0.12 s run, never past it.
float switch_knob_step(float t, bool on, float dt);
// Snaps a slider value to lo + k * step inside lo..hi (step <= 1: clamp only).
std::int64_t snap_to_step(std::int64_t value, std::int64_t lo, std::int64_t hi, std::int64_t step);
