// The three processing profiles of the voice page and the fine-tuning
// section below its cards. A profile is a click that writes a whole set of
// processing keys; the active one is recognised from the settings each frame.
#pragma once

#include <array>
#include <cstddef>

#include <nlohmann/json.hpp>

struct VoiceProfile {
  const char* icon;
  const char* title;
  const char* subtitle;
};
inline constexpr std::array<VoiceProfile, 3> VOICE_PROFILES{{
    {"mic", "Речь", "Обычный разговор"},
    {"audio-lines", "Шумное место", "Клавиши и фон"},
    {"music-2", "Музыка", "Без обработки"},
}};
inline constexpr std::size_t PROFILE_SPEECH = 0, PROFILE_NOISY = 1, PROFILE_MUSIC = 2;

// "music" true: music; else "speech" an integer of at least 40: noisy place; else speech.
std::size_t active_voice_profile(const nlohmann::json& settings);
// Writes the profile's keys (booleans and integers) into the settings.
void apply_voice_profile(nlohmann::json& settings, std::size_t profile);

// Which controls of the fine-tuning section the settings call for.
struct FineTuningRows {
  bool speech = false;      // "Порог распознавания речи"
  bool lead = false;        // the help line and "Запас начала фразы"
  bool background = false;  // "Приглушать фон между словами"
  bool max_gain = false;    // "Предел усиления"
};
FineTuningRows fine_tuning_rows(const nlohmann::json& settings);
// The hum option shown selected: 0 "Выкл.", 1 "50 Гц", 2 "60 Гц".
std::size_t hum_option(const nlohmann::json& settings);

void draw_voice_profile_picker(nlohmann::json& settings);
void draw_voice_fine_tuning(nlohmann::json& settings);
