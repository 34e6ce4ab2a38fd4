// The soundboard ("soundboard"), the space's sound management
// ("sound_manage") and the voice-message recorder ("record"): one screen
// function for the three dialog kinds.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/audio_host.h"
#include "state/model/model.h"

struct AppState;

struct BuiltinSound {
  const char* label;
  std::int64_t id;  // sent as "sound"; a receiver plays preset -1 - id
};
// Title of the file dialog that picks a WAV file for a new sound.
inline constexpr const char* SOUND_FILE_DIALOG_TITLE = "Выберите звук WAV";
inline constexpr std::array<BuiltinSound, 6> BUILTIN_SOUNDS{{
    {"Старт", -1},
    {"Победа", -2},
    {"Сигнал", -3},
    {"Упс", -4},
    {"Пружинка", -5},
    {"Волна", -6},
}};

// A voice message lasts at most this long.
constexpr double RECORDING_MAX_SECONDS = 60.0;
// A recording of fewer packets (under 200 ms) is not kept.
constexpr std::size_t RECORDING_MIN_PACKETS = 10;
// A picked WAV file above this size is refused before it is read.
constexpr std::size_t SOUND_FILE_MAX_BYTES = 4'999'999;

// The sounds of `space`, in the order the service lists them.
std::vector<const ModelSound*> space_sounds(const StateModel& model, std::int64_t space);
// "Запись    ·    12.3 / 60 с".
std::string recording_time_text(double elapsed_seconds);
// "Opus 48 кГц   ·   12 КБ".
std::string recording_size_text(std::size_t bytes);

void draw_soundboard_dialog(AppState& app, AudioHost& host, std::string_view kind, float width);

// Ends a running recording: keeps it when it is long enough, restores the
// call's audio when in a call.
void stop_voice_recording(AppState& app);
